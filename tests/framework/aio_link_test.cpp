// The analog in/out module over a real pseudo-terminal against the simulated function: it is
// served once its parent answers, reads the readings and all settings, keeps the readings flowing
// in the cycle while they are asked for, writes settings that read back equal, and switches the
// function's pins.

#include "devices/aio/module.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "sim/aio_device.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <set>

using namespace w5;

namespace {

// The simulated ECU runs on a manual clock and feeds its rpm to the simulated analog function. The
// ECU module is made the parent of the analog module. Both protocols share one port, on frame
// families 0xC3 and 0xC4.
class AioSession : public ::testing::Test {
protected:
    void SetUp() override {
        sim::TSimEcuOptions options;
        options.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(options);
        Ecu->Advance(3000); // the engine is running: the probes swing
        // The lambda holds its own copy of the shared pointer, so the rpm source keeps the
        // simulated ECU alive as long as Aio does.
        Aio->SetRpmSource([ecu = Ecu] { return ecu->Rpm(); });
        Simulator.Devices().Register(Ecu);
        Simulator.Devices().Register(Aio);
        // A failed start is a fatal failure; returning here skips attaching modules to a simulator
        // that is not running.
        test::StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;

        test::AttachLogic(Mgr, Logic, {&EcuProtocol, &AioProtocol});
        test::UseShortTimeouts(Mgr.ComPort());
        Parent = std::make_unique<TModuleW5>(&EcuProtocol, Mgr.InternalDevState(), &Logic.UI);
        Module = std::make_unique<TModuleAIO>(&AioProtocol, Mgr.InternalDevState(), &Logic.UI);
        // The analog module is served only once this parent is compatible, as the last test shows.
        Module->SetParent(Parent.get());
        test::MergeModules(Mgr, Logic);
    }
    void TearDown() override {
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }
    void Connect() {
        Mgr.ChangePort(uint32_t(Port), true);
        ASSERT_TRUE(Parent->GetModuleCompatible());
        ASSERT_TRUE(Module->GetModuleCompatible());
    }
    // A request counts when its first byte is the analog family 0xC4 and its third byte is the
    // given command code.
    int AioRequests(uint8_t code) const {
        int n = 0;
        for (const QByteArray& r : Simulator.Requests())
            if (uint8_t(r.at(0)) == 0xC4 && uint8_t(r.at(2)) == code) ++n;
        return n;
    }

    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    std::shared_ptr<sim::TSimAio> Aio = std::make_shared<sim::TSimAio>();
    int Port = 0;
    test::TTestLogic Logic;
    TManager Mgr;
    TW5Protocol EcuProtocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TAdapterProtocol AioProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    std::unique_ptr<TModuleW5> Parent;
    std::unique_ptr<TModuleAIO> Module;
};

TEST_F(AioSession, ReadsEverythingOnConnectAndKeepsTheReadingsFlowing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Connecting sends one 0xD1 and one 0xD2.
    EXPECT_EQ(AioRequests(0xD1), 1);
    EXPECT_EQ(AioRequests(0xD2), 1);
    EXPECT_TRUE(Module->PresentInSession());
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0);
    TUIStateAIO& ui = Module->UIState();
    for (TVariable* t : ui.AnalogInputType) EXPECT_EQ(t->LockedIntValue(), 1);

    // Without the option the cycle reads nothing of the function.
    Mgr.SetThreadOptions({});
    Module->TimerThreadWorkStep();
    EXPECT_EQ(AioRequests(0xD1), 1);

    // With the option, each of the six steps reads once, so 1 + 6 gives 7.
    Mgr.SetThreadOptions({optAIORealVariables});
    std::set<double> seen;
    for (int i = 0; i < 6; ++i) {
        Module->TimerThreadWorkStep();
        seen.insert(ui.RealAnalogInput[0]->LockedDoubleValue());
    }
    EXPECT_EQ(AioRequests(0xD1), 7);
    EXPECT_GT(seen.size(), 2u); // the probe swings between lean and rich
    for (double v : seen) {
        // Every reading seen stays within 0.1 to 0.9.
        EXPECT_GE(v, 0.1);
        EXPECT_LE(v, 0.9);
    }
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0);
}

TEST_F(AioSession, ASettingsWriteReadsBackEqual) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TUIStateAIO& ui = Module->UIState();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        ui.AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Lambda_0_1V); // curve 1 becomes 0 .. 1 V
        ui.LamEmulationType[0]->SetIntValue(1);
        ui.LamEmuModelPoints[0][1]->Y()->SetDoubleValue(0.7);
        ui.PanelLambdaInput->SetIntValue(2);
        ui.Out12vParam[2]->SetIntValue(33);
    }
    // The simulator's stored settings are then checked byte by byte.
    ASSERT_TRUE(Module->WriteConfig(TModuleAIO::AllSections()));
    const QByteArray stored = Aio->Settings();
    EXPECT_EQ(uint8_t(stored[2]), 2);
    EXPECT_EQ(uint8_t(stored[7]), 2);
    EXPECT_EQ(uint8_t(stored[8]), 1);
    // The curve is stored as 16-bit big-endian values in thousandths: 0x01F4 is 500 and 0x02BC is
    // 700, giving the 0.5/0.7 point.
    EXPECT_EQ(stored.mid(10, 12), QByteArray::fromHex("0000000001F402BC03E803E8")); // 0/0, 0.5/0.7, 1/1
    EXPECT_EQ(uint8_t(stored[36]), 33);

    // A new session reads the same values back.
    const auto before = [&] {
        std::vector<TBytes> raws;
        for (int i = 0; i < ui.VariableCount(); ++i)
            if (ui.Variable(i)->Section() != QLatin1String("AIOReadings")) raws.push_back(ui.Variable(i)->RawData());
        return raws;
    }();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Resetting the settings to defaults first makes the read-back prove that the values came
        // from the function.
        Logic.UI.ResetDefaultValues(SectionNameText(snAIOSettings));
    }
    ASSERT_TRUE(Module->ReadConfig(TModuleAIO::AllSections()));
    std::vector<TBytes> after;
    for (int i = 0; i < ui.VariableCount(); ++i)
        if (ui.Variable(i)->Section() != QLatin1String("AIOReadings")) after.push_back(ui.Variable(i)->RawData());
    EXPECT_EQ(after, before);
    EXPECT_DOUBLE_EQ(ui.LamEmuModelPoints[0][1]->Y()->LockedDoubleValue(), 0.7);
    EXPECT_EQ(ui.LocalPanelLambdaInputActive->LockedIntValue(), 1);

    // The emulation now drives output 1 through the curve.
    Mgr.SetThreadOptions({optAIORealVariables});
    // One cycle step reads the readings, and through them the pin the emulation drives.
    Module->TimerThreadWorkStep();
    EXPECT_EQ(ui.OutLambda1Pin->LockedIntValue(), 1);
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0);
}

TEST_F(AioSession, ActionsSwitchThePins) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Mgr.SetThreadOptions({optAIORealVariables});
    TUIStateAIO& ui = Module->UIState();
    // A work step follows each action so that the pin is seen through the cycle. Each pin is set
    // first and then cleared.
    struct Case {
        TDoActionAIO Action;
        TVariable* Pin;
        int Expected;
    } cases[] = {
        {doACT_AIO_SET_EMU_RELAY_PIN, ui.AIORelayPin, 1},      {doACT_AIO_SET_12Vout_PIN, ui.Out12vPin, 1},
        {doACT_AIO_SET_AIN4_PULLUP_PIN, ui.AnalogInput4PullUpPin, 1}, {doACT_AIO_CLEAR_EMU_RELAY_PIN, ui.AIORelayPin, 0},
        {doACT_AIO_CLEAR_12Vout_PIN, ui.Out12vPin, 0},         {doACT_AIO_CLEAR_AIN4_PULLUP_PIN, ui.AnalogInput4PullUpPin, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Module->DoAction(c.Action)) << int(c.Action);
        Module->TimerThreadWorkStep();
        EXPECT_EQ(c.Pin->LockedIntValue(), c.Expected) << int(c.Action);
    }
    // The stored duties are what the start action sends; the simulator's PwmDuty shows them
    // received.
    Module->SetXgatePwmDuty(25, 75);
    ASSERT_TRUE(Module->DoAction(doACT_AIO_START_XGATE_PWM_DUTY));
    EXPECT_EQ(Aio->PwmDuty(), (std::array<uint8_t, 2>{25, 75}));
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0);
}

TEST_F(AioSession, NothingIsSentWithoutAConnectedParent) {
    // Only the test request 0x01 goes unanswered, so identification fails and the parent stays
    // incompatible.
    sim::TSimFaults silentEcu;
    silentEcu.NoAnswer = true;
    silentEcu.OnlyCommand = 0x01; // the ECU's test request: the parent is never found
    Simulator.SetFaults(silentEcu);
    Mgr.ChangePort(uint32_t(Port), true);
    ASSERT_FALSE(Parent->GetModuleCompatible());
    EXPECT_FALSE(Module->GetModuleCompatible());
    EXPECT_FALSE(Module->GetReadings());
    EXPECT_FALSE(Module->DoAction(doACT_AIO_SET_12Vout_PIN));
    // No request of any of the three analog codes reaches the line.
    EXPECT_EQ(AioRequests(0xD0) + AioRequests(0xD1) + AioRequests(0xD2), 0);
}

} // namespace
