// The manager with the gas ECU's module and the bootloader module over a real pseudo-terminal:
// a simulated bootloader puts the manager into bootloader mode with the bootloader's identity read
// into the ECU's device information; the simulated application keeps the bootloader module out.

#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"
#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace w5;

namespace {

class BootLink : public ::testing::Test {
protected:
    void Start(std::shared_ptr<sim::TSimDevice> Device) {
        Simulator.Devices().Register(std::move(Device));
        test::StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;
        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic, {&W5Protocol, &BootProtocol});
        test::UseShortTimeouts(Mgr.ComPort());
        W5 = std::make_unique<TModuleW5>(&W5Protocol, Mgr.InternalDevState(), &Logic.UI);
        Boot = std::make_unique<TModuleBootloader>(&BootProtocol, Mgr.InternalDevState(), &Logic.UI);
        Boot->SetDevice(&W5->Info());
        test::MergeModules(Mgr, Logic);
        Mgr.ChangePort(uint32_t(Port), true);
    }
    void TearDown() override {
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }
    // Requests received on the bootloader's frame family.
    int BootRequests() const {
        int n = 0;
        for (const QByteArray& r : Simulator.Requests()) n += uint8_t(r.at(0)) == 0xBE;
        return n;
    }

    sim::TSimulator Simulator;
    int Port = 0;
    test::TTestLogic Logic;
    TManager Mgr;
    TW5Protocol W5Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TW5Protocol BootProtocol{&Mgr.ComPort(), 0xBE, 0xBF, 0xEE, 6};
    std::unique_ptr<TModuleW5> W5;
    std::unique_ptr<TModuleBootloader> Boot;
};

TEST_F(BootLink, ABootloaderOnTheLinePutsTheManagerIntoBootloaderMode) {
    auto device = std::make_shared<sim::TSimBootloader>();
    const sim::TSimEcuIdentity id = device->Identity();
    Start(device);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_FALSE(W5->GetModuleCompatible());
    EXPECT_TRUE(Boot->GetModuleCompatible());
    EXPECT_TRUE(Boot->PresentInSession());
    EXPECT_TRUE(Logic.BootloaderWarning);
    EXPECT_EQ(Logic.ReconfiguredNames(), QStringList{"Bootloader"});

    // The test answer, copied into the UI state.
    EXPECT_EQ(Boot->UIState().TestBootMainVersion()->IntValue(), id.BootMainVersion);
    EXPECT_EQ(Boot->UIState().TestBootReleaseVersion()->IntValue(), id.BootReleaseVersion);
    EXPECT_EQ(Boot->UIState().TestCompatibleApplicationFamily()->IntValue(), id.BootCompatAppFamily);
    // The information block, in the ECU's device information.
    TDeviceInfo& info = W5->Info();
    EXPECT_EQ(info.BootMainVersion()->IntValue(), id.BootMainVersion);
    EXPECT_EQ(info.BootCompatAppFamily()->IntValue(), id.BootCompatAppFamily);
    EXPECT_EQ(info.AppMainVersion()->IntValue(), id.MainVersion);
    EXPECT_EQ(info.TesterSerialNumber()->IntValue(), id.SerialNumber);
    EXPECT_EQ(info.TesterProductionDay()->IntValue(), id.ProductionDay);
    EXPECT_EQ(info.HardwareType()->IntValue(), id.HardwareVersion);
    EXPECT_EQ(Boot->GetEmergencyActiveStatus(), " [1/0/0]") << "no runnable application";
    // Every answer had the length its decoder expects.
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();

    // The two actions over the link.
    ASSERT_TRUE(Boot->DoAction(doACT_BOOT_clearEmergencyActive));
    EXPECT_EQ(Boot->GetEmergencyActiveStatus(), " [0/0/0]");
    EXPECT_EQ(device->InfoBits(), 0);
    ASSERT_TRUE(Boot->DoAction(doACT_BOOT_readEmergencyActive));
    EXPECT_EQ(Boot->UIState().BootInfoBitOptions()->IntValue(), 0);
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(BootLink, AnApplicationThatFailsItsCheckStaysInEmergency) {
    sim::TSimBootloaderOptions options;
    options.InfoBits = 0x81;
    auto device = std::make_shared<sim::TSimBootloader>(options);
    Start(device);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Mgr.BootloaderMode());
    ASSERT_TRUE(Boot->DoAction(doACT_BOOT_clearEmergencyActive));
    EXPECT_EQ(Boot->GetEmergencyActiveStatus(), " [1/0/1]");
}

TEST_F(BootLink, AgainstTheApplicationTheBootloaderModuleStaysOut) {
    Start(std::make_shared<sim::TSimEcu>());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_TRUE(W5->GetModuleCompatible());
    EXPECT_FALSE(Boot->GetModuleCompatible());
    EXPECT_FALSE(Boot->PresentInSession());
    EXPECT_EQ(BootRequests(), 0) << "nothing is sent to a bootloader while the application answers";
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_EQ(BootRequests(), 0);
}

} // namespace

TEST_F(BootLink, ABootloaderAnsweringWhileGoingOffLineLeavesNothingHeld) {
    Start(std::make_shared<sim::TSimBootloader>());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Mgr.BootloaderMode());

    // The user goes off-line while an exchange of the worker is still on the line; its answer
    // reports the bootloader after the switch.
    Mgr.SetOffLineMode(true);
    std::thread worker([&] { EXPECT_NO_THROW(Boot->GetTest(false)); });
    worker.join();
    EXPECT_FALSE(Mgr.BootloaderMode()) << "off-line wins";
    EXPECT_FALSE(Mgr.InitCommunicationInProgress());

    // Another thread closes the port: the exchange left no lock behind.
    auto closed = std::async(std::launch::async, [&] { Mgr.ComPort().Close(); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the port lock is still held";
    EXPECT_FALSE(Mgr.ComPort().IsOpen());

    // Back on-line, a new identification finds the bootloader again.
    Mgr.SetOffLineMode(false);
    Mgr.ChangePort(uint32_t(Port), true);
    EXPECT_TRUE(Mgr.BootloaderMode());
}
