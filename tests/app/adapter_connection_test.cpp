// The whole program with the OBD adapter beside the gas ECU on the simulated line: both are
// identified, the older adapter alone is reported as unsupported, and an adapter unplugged during
// the session leaves the ECU working and is shown as gone.

#include "main_window_fixture.h"

#include "devices/adapter/module.h"
#include "devices/obd/module.h"
#include "sim/obd_device.h"
#include "sim/adapter_device.h"

namespace w5::test {
namespace {

class AdapterConnection : public MainWindowFixture {
protected:
    // A line with the simulated ECU and, beside it, the new adapter and/or the older one.
    int AddLine(bool WithAdapter, bool WithAdapterV1) {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        simulator->Devices().Register(Ecu);
        if (WithAdapter) SimAdapter = sim::AddSimAdapter(simulator->Devices(), {}, Ecu);
        if (WithAdapterV1) {
            SimAdapterV1 = std::make_shared<sim::TSimAdapterV1>();
            simulator->Devices().Register(SimAdapterV1);
        }
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        return number;
    }
    TProductInfoArray ProductInfo() {
        TProductInfoArray info;
        Ctl->PrepareProductInfo(info);
        return info;
    }
    int ReadingsRequests() const {
        int n = 0;
        for (const QByteArray& r : Simulators.back()->Requests()) n += uint8_t(r.at(0)) == 0xC3 && uint8_t(r.at(2)) == 0x06;
        return n;
    }

    std::shared_ptr<sim::TSimAdapter> SimAdapter;
    std::shared_ptr<sim::TSimAdapterV1> SimAdapterV1;
};

TEST_F(AdapterConnection, TheProgramIdentifiesTheEcuAndTheAdapterBesideIt) {
    StartProgram(AddLine(true, true));
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(Ctl->AdapterConnected());
    TModuleAdapter* adapter = Logic.ModuleAdapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->Parent(), Logic.ModuleW5());
    EXPECT_TRUE(Logic.AdapterHostsOBD());
    EXPECT_FALSE(Logic.Module(TLogic::midAdapterV1)->Enabled()) << "the older adapter is not looked for";
    EXPECT_EQ(SimAdapterV1->Tests(), 0);
    const TProductInfoArray info = ProductInfo();
    EXPECT_TRUE(info[piADVer].Caption.startsWith("Adapter - DWA_2 OBDv2: 1.0B r3, ")) << info[piADVer].Caption.toStdString();
    EXPECT_TRUE(info[piADInfo].Caption.startsWith("Serial number: 04711020612")) << info[piADInfo].Caption.toStdString();
    EXPECT_TRUE(info[piADInfo].Caption.endsWith("  |  1 1 1"));
    // A supported adapter of the supported release: no error, warning or reminder of its own.
    EventsUntil([] { return false; }, 500);
    for (const QString& text : ShownTexts()) EXPECT_FALSE(text.contains("Adapter") || text.contains("adapter")) << text.toStdString();
    EXPECT_EQ(Terminations, 0);
}

TEST_F(AdapterConnection, TheOlderAdapterAloneBesideTheEcuIsReportedUnsupported) {
    StartProgram(AddLine(false, true));
    ASSERT_TRUE(ConnectedAndShown());
    const QString unsupported = "Unsupported version of OBD Adapter.\r\n\r\n"
                                "Disconnect this device or contact manufacturer for doing an upgrade.";
    ASSERT_TRUE(EventsUntil([&] { return ShownTexts().contains(unsupported); }));
    for (const TMessageRequest& r : Answers.Shown)
        if (r.Text == unsupported) { EXPECT_EQ(r.Caption, "Adapter OBD v1"); }
    EXPECT_FALSE(Ctl->AdapterConnected());
    const TProductInfoArray info = ProductInfo();
    EXPECT_EQ(info[piADVer].Caption, "Adapter OBD v1");
    EXPECT_EQ(info[piADVer].Color, QColor(Qt::red));
    EXPECT_EQ(info[piADInfo].Caption, "(unsupported version)");
    // Reported once per connection; beside an ECU the program goes on.
    EventsUntil([] { return false; }, 300);
    EXPECT_EQ(ShownTexts().count(unsupported), 1);
    EXPECT_EQ(Terminations, 0);
    EXPECT_TRUE(Mgr.DeviceCompatible());
}

TEST_F(AdapterConnection, AnAdapterUnpluggedMidSessionLeavesTheEcuWorkingAndIsShownGone) {
    StartProgram(AddLine(true, false));
    ASSERT_TRUE(ConnectedAndShown());
    ASSERT_TRUE(Ctl->AdapterConnected());
    SimAdapter->SetPresent(false);
    ASSERT_TRUE(EventsUntil([&] { return !Ctl->AdapterConnected(); }));
    EXPECT_EQ(ProductInfo()[piADVer].Caption, "(not connected)");
    // The ECU's readings go on.
    const int readings = ReadingsRequests();
    EXPECT_TRUE(EventsUntil([&] { return ReadingsRequests() > readings + 5; }));
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Mgr.OffLineMode());
    // Plugged in again, it is found again.
    SimAdapter->SetPresent(true);
    EXPECT_TRUE(EventsUntil([&] { return Ctl->AdapterConnected(); }));
    EXPECT_EQ(Terminations, 0);
}

// The adapter on its own, without a gas ECU on the line (stand-alone): it is looked for and found
// with no parent, hosts the OBD function that reads the car, and the ECU and the analog in/out
// function are neither asked for nor offered.
TEST_F(AdapterConnection, StandAloneTheAdapterIsFoundWithoutAnEcuAndItsObdReadsTheCar) {
    auto simulator = std::make_unique<sim::TSimulator>();
    SimAdapter = sim::AddSimAdapter(simulator->Devices(), {}, nullptr);
    auto car = std::make_shared<sim::TSimObd>(sim::TSimObdOptions{}, nullptr);
    simulator->Devices().Register(car);
    int number = 0;
    StartListedSimulator(*simulator, number);
    Simulators.push_back(std::move(simulator));
    Logic.SetAdapterStandalone(true);
    struct TWithEcuAgain {
        TLogicW5Zel& Logic;
        TController& Ctl;
        ~TWithEcuAgain() {
            Ctl.TimerThreadStop(); // the mode changes only while the worker rests
            Logic.SetAdapterStandalone(false);
        }
    } withEcu{Logic, *Ctl};

    StartProgram(number);
    ASSERT_TRUE(EventsUntil([&] { return Ctl->AdapterConnected(); }, 20000)) << ShownTexts().join(" | ").toStdString();
    TModuleAdapter* adapter = Logic.ModuleAdapter();
    EXPECT_EQ(adapter->Parent(), nullptr);
    EXPECT_FALSE(Logic.ModuleW5()->ModuleCompatible());
    auto* obd = static_cast<TModuleOBD*>(Logic.Module(TLogic::midOBD));
    ASSERT_TRUE(EventsUntil([&] { return obd->ModuleCompatible(); }));
    EXPECT_EQ(obd->Parent(), adapter);
    EXPECT_TRUE(EventsUntil([&] {
        std::lock_guard lock(TVariable::AtomicSection());
        TVariable* rpm = obd->UIState().Variable(QStringLiteral("OBDRPM"));
        return rpm && rpm->IntValue() > 0;
    })) << "the car's readings arrive";
    EXPECT_FALSE(Logic.Module(TLogic::midAIO)->Enabled());
    EXPECT_EQ(ReadingsRequests(), 0) << "no gas ECU is asked for";
    EXPECT_EQ(Terminations, 0);
}

} // namespace
} // namespace w5::test
