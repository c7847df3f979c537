// The OBD module under the adapter's module beside the gas ECU's, against the simulated ECU,
// adapter and OBD function over a real pseudo-terminal: initial reads, live readings that follow
// the engine, trouble codes read and cleared step by step, a settings write read back, the
// fields an older adapter does not have, a connection with the protocol chosen on screen, and the
// internal-link bracket round the live read.

#include "devices/adapter/module.h"
#include "devices/ecu/module.h"
#include "devices/obd/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "sim/adapter_device.h"
#include "sim/ecu_device.h"
#include "sim/obd_device.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace w5;

namespace {

class ObdSession : public ::testing::Test {
protected:
    // Builds the whole chain for one test, with the adapter release given to both the simulated
    // adapter and the simulated OBD function. Tests call it from their body, so its ASSERTs end
    // only this helper and not the test.
    void Start(char AdapterRelease = 'C', sim::TSimObdOptions Obd = {}) {
        sim::TSimEcuOptions ecu;
        // With a manual clock the simulated engine moves only when Advance is called, so readings
        // change only as the test drives them.
        ecu.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(ecu); // release D: the live read is bracketed
        // Runs the engine 3000 ms forward before anything connects, so the first reads already
        // meet a running engine.
        Ecu->Advance(3000);
        Simulator.Devices().Register(Ecu);
        sim::TSimAdapterOptions adapter;
        adapter.Release = AdapterRelease;
        SimAdapter = sim::AddSimAdapter(Simulator.Devices(), adapter, Ecu);
        // The OBD function gets the adapter's release too, so the simulated device and the adapter
        // agree on which requests and bytes exist.
        Obd.AdapterRelease = AdapterRelease;
        SimObd = std::make_shared<sim::TSimObd>(Obd, Ecu);
        Simulator.Devices().Register(SimObd);
        test::StartListedSimulator(Simulator, Port);
        // A fatal failure inside the helper only returns from the helper, so this checks for it
        // before the manager is wired to a simulator that did not start.
        if (HasFatalFailure()) return;
        test::AttachLogic(Mgr, Logic, {&EcuProtocol, &AdapterProtocol, &ObdProtocol});
        test::UseShortTimeouts(Mgr.ComPort());
        // The modules form a tree, ECU above adapter above OBD, and all three share the manager's
        // internal device state and the test logic's UI.
        Ecu5 = std::make_unique<TModuleW5>(&EcuProtocol, Mgr.InternalDevState(), &Logic.UI);
        Adapter = std::make_unique<TModuleAdapter>(&AdapterProtocol, Mgr.InternalDevState(), &Logic.UI);
        Module = std::make_unique<TModuleOBD>(&ObdProtocol, Mgr.InternalDevState(), &Logic.UI);
        Adapter->SetParent(Ecu5.get());
        Module->SetParent(Adapter.get());
        Module->FUsedOBDwithAdapter = true;
        // Besides the parent link, the OBD module is handed both upper modules directly.
        Module->SetModules(Ecu5.get(), Adapter.get());
        test::MergeModules(Mgr, Logic);
        // Opening the port runs identification, which the two asserts below depend on.
        Mgr.ChangePort(uint32_t(Port), true);
        ASSERT_TRUE(Mgr.DeviceCompatible());
        ASSERT_TRUE(Module->GetModuleCompatible());
    }
    void TearDown() override {
        // Waits for the timer thread, then closes the port, then stops the simulator.
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }
    // The OBD function's command codes (frames of the adapter family from 0xB0 on) received.
    std::vector<int> ObdCodes() const {
        // Collects codes in the order received, with repeats, so callers can count them as well as
        // compare sets.
        std::vector<int> codes;
        for (const QByteArray& r : Simulator.Requests())
            if (uint8_t(r.at(0)) == 0xC4 && uint8_t(r.at(2)) >= 0xB0) codes.push_back(uint8_t(r.at(2)));
        return codes;
    }
    // Returns the most recent frame with the 0xC4 preamble and the given code at byte 2, or an
    // empty array when none was sent.
    QByteArray LastRequest(uint8_t Code) const {
        QByteArray last;
        for (const QByteArray& r : Simulator.Requests())
            if (uint8_t(r.at(0)) == 0xC4 && uint8_t(r.at(2)) == Code) last = r;
        return last;
    }
    // One worker step of the module, as the manager runs it.
    void Step() {
        // Holds the manager's atomic section for the whole step, the way the manager's own run
        // does.
        std::lock_guard atomic(Mgr.AtomicSection());
        Module->TimerThreadWorkStep();
    }
    // Looks a UI variable up by its Latin-1 name in the OBD module's UI state.
    TVariable* U(const char* name) { return Module->UIState().V(QString::fromLatin1(name)); }
    // The formatted text is taken under the variable's own lock.
    QString Text(const char* name) { return U(name)->LockedFormatted(); }

    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    std::shared_ptr<sim::TSimAdapter> SimAdapter;
    std::shared_ptr<sim::TSimObd> SimObd;
    int Port = 0;
    test::TTestLogic Logic;
    // Members are built in declaration order, so the manager exists before the three protocols
    // take its port's address.
    TManager Mgr;
    TW5Protocol EcuProtocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TAdapterProtocol AdapterProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    // The adapter and the OBD function share the 0xC4 preamble; ObdCodes and LastRequest tell them
    // apart by the code at byte 2.
    TAdapterProtocol ObdProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    // Declared last, the modules are destroyed first, before the protocols and manager they point
    // to.
    std::unique_ptr<TModuleW5> Ecu5;
    std::unique_ptr<TModuleAdapter> Adapter;
    std::unique_ptr<TModuleOBD> Module;
};

TEST_F(ObdSession, ReadsEverythingAtTheStartAndKeepsReadingsFlowing) {
    Start('C');
    const std::vector<int> codes = ObdCodes();
    const std::set<int> seen(codes.begin(), codes.end());
    EXPECT_EQ(seen, (std::set<int>{0xB1, 0xB2, 0xB3, 0xB6})) << "the debug state is not read at the start";
    // The clear-required flag is consumed by reading it: true on the first call, false on the
    // second.
    EXPECT_TRUE(Module->GetMemOBDClearRequired());
    EXPECT_FALSE(Module->GetMemOBDClearRequired()) << "read once";
    EXPECT_EQ(Text("OBDactionMain"), QStringLiteral("Connected (CAN_11_500k)"));
    EXPECT_EQ(U("OBDConnectionStatus")->LockedIntValue(), obdconn_HIDDEN);

    std::set<int> rpms;
    Mgr.TimerThread().SetEnabled(true);
    // At least 50 rounds, and up to 400, until four distinct rpm values were seen; each advances
    // the engine 250 ms and sleeps 20 ms of real time so the enabled timer thread can read.
    for (int i = 0; i < 400 && (i < 50 || rpms.size() < 4); ++i) {
        Ecu->Advance(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // IntValue is the unlocked getter, so the manager's atomic section is held around it.
        std::lock_guard atomic(Mgr.AtomicSection());
        rpms.insert(U("OBDRPM")->IntValue());
    }
    // Execution is skipped before the thread is disabled, so no further step changes values while
    // the checks below run.
    Mgr.SetTimerThreadSkipExecute(true);
    Mgr.TimerThread().SetEnabled(false);
    EXPECT_GE(rpms.size(), 4u) << "the car's rpm follows the engine";
    EXPECT_NE(Text("OBDRPM"), QStringLiteral("-----")) << "PID 0x0C is permitted and supported";
    EXPECT_EQ(Text("OBDSpeed"), QStringLiteral("-----")) << "PID 0x0D is not permitted by default";
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(ObdSession, TroubleCodesAreReadAndClearedStepByStep) {
    sim::TSimObdOptions obd;
    // The stored codes should come back in this order as recorded errors 0 and 1, and the first
    // one as the freeze frame's code.
    obd.StoredCodes = {0x0301, 0x0171};
    Start('C', obd);
    EXPECT_EQ(U("OBDRecordedError_0")->LockedIntValue(), 0x0301);
    EXPECT_EQ(U("OBDRecordedError_1")->LockedIntValue(), 0x0171);
    EXPECT_EQ(U("OBDFreezeFrame_0_ErrorCode")->LockedIntValue(), 0x0301);

    // What the controller does: the started flag once the device accepted the read.
    ASSERT_TRUE(Module->DoAction(doACT_OBD_READ_ALL_ERRORS));
    Module->FInternalReadErrorsStarted = true;
    std::set<int> statuses;
    // Up to ten steps until the module reports the read finished; each step's connection status is
    // kept to see that the reading status was shown at some point.
    for (int i = 0; i < 10 && !Module->FInternalReadErrorsFinished; ++i) {
        Step();
        statuses.insert(U("OBDConnectionStatus")->LockedIntValue());
    }
    EXPECT_TRUE(Module->FInternalReadErrorsFinished);
    EXPECT_TRUE(statuses.count(obdconn_READING_TROUBLE_CODES));
    EXPECT_EQ(Text("OBDstateReadTroubleCodes"), QStringLiteral("OK"));

    ASSERT_TRUE(Module->DoAction(doACT_OBD_CLEAR_ERRORS));
    Module->FInternalClearErrorsStarted = true;
    for (int i = 0; i < 10 && !Module->FInternalClearErrorsFinished; ++i) Step();
    EXPECT_TRUE(Module->FInternalClearErrorsFinished);
    EXPECT_EQ(Text("OBDstateClearErrors"), QStringLiteral("OK"));
    // The tables are read again after the clear, so the zeros below come from the device and not
    // only from the module's state.
    ASSERT_TRUE(Module->GetAllErrorsTables());
    EXPECT_EQ(U("OBDRecordedError_0")->LockedIntValue(), 0);
    EXPECT_EQ(U("OBDFreezeFrame_0_ErrorCode")->LockedIntValue(), 0);
    EXPECT_TRUE(SimObd->StoredCodes().empty());
}

TEST_F(ObdSession, ASettingsWriteIsReadBackEqual) {
    Start('B');
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Each field gets a value unlike its default so it can be found in the stored bytes below.
        U("OBDAdaptMaxCorr_EE")->SetIntValue(30);
        U("OBDAdaptStFtBase_EE")->SetDoubleValue(-7);
        U("OBDAdaptType")->SetIntValue(5);
        U("OBDAllows09to10")->SetIntValue(0xB0 | 0x40);
        U("OBDAllows41to48")->SetIntValue(0x44);
        U("OBDAutoClearErrorsType")->SetIntValue(2);
    }
    ASSERT_TRUE(Module->WriteConfig(TModuleOBD::ConfigSections()));
    const QByteArray stored = SimObd->Settings();
    // OBDAllows09to10 was set to 0xB0 | 0x40, which is 0xF0.
    EXPECT_EQ(uint8_t(stored[1]), 0xF0);
    // The adapt type 5 is checked in the low three bits only.
    EXPECT_EQ(uint8_t(stored[10]) & 7, 5);
    EXPECT_EQ(uint8_t(stored[11]), 0xF9);
    EXPECT_EQ(uint8_t(stored[16]), 30);
    EXPECT_EQ(uint8_t(stored[19]), 0x44);
    EXPECT_EQ(uint8_t(stored[23]), 2);
    const QByteArray write = LastRequest(0xB4);
    // Ten bytes of the write frame, starting 24 bytes after the frame's first three bytes, must
    // match this fixed byte string.
    EXPECT_EQ(write.mid(3 + 24, 10), QByteArray::fromHex("04200430060007000000"));

    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Other values overwrite the written ones, so equal values after ReadConfig prove they
        // came from the device.
        U("OBDAdaptMaxCorr_EE")->SetIntValue(1);
        U("OBDAdaptType")->SetIntValue(0);
    }
    ASSERT_TRUE(Module->ReadConfig(TModuleOBD::ConfigSections()));
    EXPECT_EQ(U("OBDAdaptMaxCorr_EE")->LockedIntValue(), 30);
    EXPECT_EQ(U("OBDAdaptStFtBase_EE")->LockedDoubleValue(), -7);
    EXPECT_EQ(U("OBDAdaptType")->LockedIntValue(), 5);
    EXPECT_EQ(U("OBDAutoClearErrorsType")->LockedIntValue(), 2);
    // Now permitted, and the car supports it.
    ASSERT_TRUE(Module->GetReadings());
    EXPECT_EQ(Text("OBDFuelPressure"), QStringLiteral("3.00"));
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(ObdSession, AnAdapterOfReleaseANeverGetsTheNewerRequestsOrBytes) {
    Start('A');
    // The option that asks for the extended readings is turned on, yet three steps later neither
    // extended readings nor the debug state can be got from a release A adapter.
    Mgr.SetThreadOptions(Mgr.ThreadOptions() + TThreadOptions{optOBDExtdRealVariables});
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(Module->GetExtdReadings());
    EXPECT_FALSE(Module->GetDebugState());
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // All bits set and a nonzero type, so any of them reaching the write frame would show as
        // nonzero bytes below.
        U("OBDAllows41to48")->SetIntValue(0xFF);
        U("OBDAutoClearErrorsType")->SetIntValue(3);
    }
    ASSERT_TRUE(Module->WriteConfig(TModuleOBD::ConfigSections()));
    const std::vector<int> codes = ObdCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xB6), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xB7), 0);
    // For release A the 15 bytes from offset 19 of the frame's data stay zero whatever the screen
    // holds.
    EXPECT_EQ(LastRequest(0xB4).mid(3 + 19, 15), QByteArray(15, '\0'));
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(ObdSession, TheConnectionUsesTheProtocolChosenOnScreen) {
    sim::TSimObdOptions obd;
    obd.StartConnected = false;
    // The car answers only on protocol 5 and is not connected at start.
    obd.CarProtocol = 5;
    Start('C', obd);
    EXPECT_EQ(U("OBDConnectionStatus")->LockedIntValue(), obdconn_DISCONNECTED);
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Only the screen value changes; the connect request below must carry it.
        U("OBDProtocol_EE")->SetIntValue(5); // not written to the device
    }
    ASSERT_TRUE(Module->DoAction(doACT_OBD_CONNECT));
    // Byte 4 of the connect request holds the chosen protocol.
    EXPECT_EQ(uint8_t(LastRequest(0xB0).at(4)), 5);
    std::set<int> statuses;
    // Up to ten steps until the main action shows the connected value; the statuses passed on the
    // way are kept.
    for (int i = 0; i < 10 && U("OBDactionMain")->LockedIntValue() != 4; ++i) {
        Step();
        statuses.insert(U("OBDConnectionStatus")->LockedIntValue());
    }
    EXPECT_EQ(U("OBDactionMain")->LockedIntValue(), 4);
    EXPECT_TRUE(statuses.count(obdconn_CONNECTING));
    EXPECT_EQ(Text("OBDactionMain"), QStringLiteral("Connected (CAN_29_500k)"));
}

TEST_F(ObdSession, ADetectionFindsTheCarsProtocol) {
    sim::TSimObdOptions obd;
    obd.StartConnected = false;
    obd.CarProtocol = 3;
    Start('C', obd);
    ASSERT_TRUE(Module->DoAction(doACT_OBD_DETECT_PROTOCOL));
    TVariable* detect = U("OBDactionDetect");
    std::set<int> statuses;
    // Up to twelve steps until the detect action reaches 8; no view is bound in the test, so its
    // change handler is called by hand after each step.
    for (int i = 0; i < 12 && detect->LockedIntValue() != 8; ++i) {
        Step();
        std::lock_guard lock(TVariable::AtomicSection());
        statuses.insert(U("OBDConnectionStatus")->IntValue());
        Module->UIState().OBDActionDetectChanged(detect); // what the bound view runs on each change
    }
    EXPECT_TRUE(statuses.count(obdconn_DETECTING));
    // The car answers only on protocol 3, so detection must store 3 for the next connection.
    EXPECT_EQ(U("OBDProtocol_EE")->LockedIntValue(), 3) << "the next connection uses the protocol found";
}

// The live read runs while the adapter keeps the ECU's internal link blocked.
TEST_F(ObdSession, TheLiveReadIsBracketedByTheInternalLink) {
    Start('C');
    // Only requests made by the timer thread from here on are examined.
    Simulator.ClearRequests();
    const int before = SimObd->ReadingsCount();
    Mgr.TimerThread().SetEnabled(true);
    // Waits up to 1000 times 20 ms for at least five more live readings.
    for (int i = 0; i < 1000 && SimObd->ReadingsCount() < before + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Mgr.SetTimerThreadSkipExecute(true);
    Mgr.TimerThread().SetEnabled(false);
    // Between an allow and the block that follows it: the OBD function only, never the ECU.
    int allows = 0, blocks = 0, reads = 0;
    bool open = false;
    // Walks the requests in order, tracking whether the internal link is open; an allow while
    // already open fails the check.
    for (const QByteArray& r : Simulator.Requests()) {
        const uint8_t pre = uint8_t(r.at(0)), code = uint8_t(r.at(2));
        if (pre == 0xC4 && code == 0x04 && uint8_t(r.at(3)) == doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU) {
            EXPECT_FALSE(open);
            open = true;
            ++allows;
        } else if (pre == 0xC4 && code == 0x04 && uint8_t(r.at(3)) == doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU) {
            open = false;
            ++blocks;
        } else if (pre == 0xC4 && code == 0xB1) {
            EXPECT_TRUE(open) << "the live read inside the bracket";
            ++reads;
        } else {
            EXPECT_FALSE(open && pre == 0xC3) << "no ECU request inside the bracket";
        }
    }
    EXPECT_GE(reads, 5);
    // One allow and one block for every live read: each read has its own bracket.
    EXPECT_EQ(allows, reads);
    EXPECT_EQ(blocks, reads);
    // The last bracket closed, so the link is left blocked.
    EXPECT_FALSE(SimAdapter->InternalLinkAllowed());
}

struct TRefusalCase {
    int Refusals;
    // Refusals is how many block requests the simulated adapter refuses first.
    int Blocks; // block requests in the step
};
class ObdBlockRetries : public ObdSession, public ::testing::WithParamInterface<TRefusalCase> {};

// The block is asked once and repeated while refused, at most six times in all: 2 refusals give 3
// requests, 9 refusals stop at 6.
TEST_P(ObdBlockRetries, ARefusedBlockIsAskedAgainUpToFiveMoreTimes) {
    Start('C');
    SimAdapter->RefuseBlockActions(GetParam().Refusals);
    const int before = SimAdapter->BlockActions();
    Step();
    EXPECT_EQ(SimAdapter->BlockActions() - before, GetParam().Blocks);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ObdBlockRetries,
                         ::testing::Values(TRefusalCase{0, 1}, TRefusalCase{2, 3}, TRefusalCase{5, 6},
                                           TRefusalCase{9, 6}));

} // namespace
