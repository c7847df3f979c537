// The OBD adapter's module beside the gas ECU's, against the simulated ECU and adapter over a real
// pseudo-terminal: identification and identity checks, every answer decoded whole and refused
// short with its message, the info fields of newer releases, the adapter's state with its
// internal link and ECU detection, a refused block of the internal link, and the older adapter
// that is looked for only when the new one is absent.

#include "framework/manager.h"
#include "link/fenwa_protocol.h"
#include "link/w5_protocol.h"
#include "devices/adapter/module.h"
#include "devices/ecu/module.h"
#include "sim/adapter_device.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

using namespace w5;

namespace {

// Fixture that puts the simulated ECU on a pseudo-terminal, adds the new adapter and the older one
// as each test asks, and builds the ECU module and both adapter modules over one manager. Every
// test must call Start first, since nothing is attached or identified before it.
class AdapterSession : public ::testing::Test {
protected:
    // What is on the line: the new adapter (with these options) and/or the older one.
    void Start(bool WithAdapter, bool WithAdapterV1, const sim::TSimAdapterOptions& Options = {}) {
        // The ECU is always on the line and is created with its manual clock option on. The
        // adapters are added only when asked for.
        sim::TSimEcuOptions ecu;
        ecu.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(ecu);
        Simulator.Devices().Register(Ecu);
        // The simulated adapter is built with the simulated ECU. That is what lets a test detach
        // it later with SetEcu(nullptr) and then see the ECU no longer detected.
        if (WithAdapter) SimAdapter = sim::AddSimAdapter(Simulator.Devices(), Options, Ecu);
        if (WithAdapterV1) {
            SimAdapterV1 = std::make_shared<sim::TSimAdapterV1>();
            Simulator.Devices().Register(SimAdapterV1);
        }
        test::StartListedSimulator(Simulator, Port);
        // A fatal failure inside the simulator start ends Start here, before any protocol or
        // module touches the port.
        if (HasFatalFailure()) return;
        test::AttachLogic(Mgr, Logic, {&EcuProtocol, &AdapterProtocol, &V1Protocol});
        test::UseShortTimeouts(Mgr.ComPort());
        // The three modules share the manager's internal device state and the test's UI, but each
        // talks through its own protocol object.
        Ecu5 = std::make_unique<TModuleW5>(&EcuProtocol, Mgr.InternalDevState(), &Logic.UI);
        Adapter = std::make_unique<TModuleAdapter>(&AdapterProtocol, Mgr.InternalDevState(), &Logic.UI);
        V1 = std::make_unique<TModuleAdapterV1>(&V1Protocol, Mgr.InternalDevState(), &Logic.UI);
        // Both adapter modules hang under the ECU module, and the older one is also handed the new
        // adapter's module. The first test shows that the older one is then left unasked while the
        // new one answers.
        Adapter->SetParent(Ecu5.get());
        V1->SetParent(Ecu5.get());
        V1->SetAdapter(Adapter.get());
        // Modules are merged before ChangePort, which opens the port and runs identification, so
        // every module takes part in it. The assertion stops Start if the device as a whole was
        // not found compatible.
        test::MergeModules(Mgr, Logic);
        Mgr.ChangePort(uint32_t(Port), true);
        ASSERT_TRUE(Mgr.DeviceCompatible());
    }
    // Waits for the manager's timer thread first, then closes the port, then stops the simulator,
    // in that order.
    void TearDown() override {
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }
    // The requests of a frame family seen by the simulator.
    int RequestsWithPreamble(uint8_t Preamble) const {
        // Counts every request the simulator saw whose first byte equals the preamble. For example
        // 0xC2, the first byte given to V1Protocol, counts the requests meant for the older
        // adapter.
        int n = 0;
        for (const QByteArray& r : Simulator.Requests()) n += uint8_t(r.at(0)) == Preamble;
        return n;
    }
    QStringList Errors() const { return Mgr.SessionCommandErrors(); }
    // A flag variable counts as shown when its value, read under its lock, is not zero.
    bool View(TVariable* V) const { return V->LockedIntValue() != 0; }

    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    std::shared_ptr<sim::TSimAdapter> SimAdapter;
    std::shared_ptr<sim::TSimAdapterV1> SimAdapterV1;
    int Port = 0;
    test::TTestLogic Logic;
    TManager Mgr;
    // All three protocols share the manager's port and differ only in their byte arguments and
    // their last number.
    TW5Protocol EcuProtocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TAdapterProtocol AdapterProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    TAdapterTesterProtocol V1Protocol{&Mgr.ComPort(), 0xC2, 0xD2, 0xEE, 4};
    std::unique_ptr<TModuleW5> Ecu5;
    std::unique_ptr<TModuleAdapter> Adapter;
    std::unique_ptr<TModuleAdapterV1> V1;
};

TEST_F(AdapterSession, IdentifiesBesideTheEcuAndTheOlderAdapterIsNeverAsked) {
    Start(true, true);
    EXPECT_TRUE(Ecu5->GetModuleCompatible());
    ASSERT_TRUE(Adapter->GetModuleCompatible());
    EXPECT_TRUE(Adapter->PresentInSession());
    EXPECT_EQ(Adapter->UIState().TestAdapterSupportedModules()->LockedIntValue(), 1);
    EXPECT_EQ(Adapter->UIState().TestAdapterReleaseVersion()->Formatted(), "B");
    EXPECT_EQ(Adapter->ReleaseLetter(), "B");
    EXPECT_EQ(Adapter->Info().TesterProductName()->Formatted(), "DWA");
    EXPECT_EQ(Adapter->UIState().AdapterDeviceType()->Formatted(), "XDG128");
    // The full version string is compared whole, trailing space included.
    EXPECT_EQ(Adapter->GetFullVersionString(false), "111 1111 10B AdOBDv1 [2] ");
    QString supported;
    // CheckProductNameValid and CheckApplicationTypeValid both write into the same string, so
    // after both calls it holds what the application type check left, "OBD v2".
    EXPECT_TRUE(Adapter->CheckProductNameValid(supported));
    EXPECT_TRUE(Adapter->CheckApplicationTypeValid(supported));
    EXPECT_EQ(supported, "OBD v2");
    // Identification reconfigures the adapter under its module name "Adapter".
    EXPECT_TRUE(Logic.ReconfiguredNames().contains("Adapter"));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();

    // The older adapter is on the line too, but with the new one present it is not asked, not
    // even when the cycle runs and the ECU is identified again.
    Mgr.ChangePort(uint32_t(Port), true);
    // Identifying again through ChangePort still sends nothing with the older adapter's preamble,
    // and the older simulated adapter counts no test.
    EXPECT_EQ(RequestsWithPreamble(0xC2), 0);
    EXPECT_EQ(SimAdapterV1->Tests(), 0);
    EXPECT_FALSE(V1->PresentInSession());
}

// Without the new adapter, the older one is tested exactly once during identification and takes
// its place in the session. The new adapter's module stays incompatible.
TEST_F(AdapterSession, TheOlderAdapterAloneBesideTheEcuIsDetected) {
    Start(false, true);
    EXPECT_FALSE(Adapter->GetModuleCompatible());
    EXPECT_TRUE(V1->GetModuleCompatible());
    EXPECT_TRUE(V1->PresentInSession());
    EXPECT_TRUE(Logic.ReconfiguredNames().contains("AdapterV1"));
    EXPECT_EQ(SimAdapterV1->Tests(), 1);
}

TEST_F(AdapterSession, EveryAnswerIsDecodedWholeAndRefusedShortWithItsMessage) {
    Start(true, false);
    // One row per request: its frame command, its action code, the call that sends it, and the
    // exact session message expected when its answer comes back short.
    struct Case {
        const char* name;
        uint8_t command;
        int action; // the action code of command 0x04, -1 for the others
        std::function<bool()> request;
        const char* shortError;
    };
    const Case cases[] = {
        {"info", 0x02, -1, [&] { return Adapter->GetInfo(); },
         "[Adapter] Decode_GetInfo: [Answer] = 38, Offset = 3, Len = 38, Expected = 68"},
        {"allow", 0x04, 1, [&] { return Adapter->DoAction(doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU); },
         "[A] Decode_DoAction {INTERNAL_COMM}: Param = 1, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
        {"block", 0x04, 2, [&] { return Adapter->DoAction(doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU); },
         "[A] Decode_DoAction {INTERNAL_COMM}: Param = 2, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
        {"state", 0x04, 3, [&] { return Adapter->DoAction(doACT_ADAPTER_GET_STATE); },
         "[A] Decode_DoAction {doACT_ADAPTER_GET_STATE}: Param = 3, [Answer] = 9, Offset = 4, Len = 9, Expected = 15"},
        {"test mode", 0x04, 7, [&] { return Adapter->DoAction(doACT_ADAPTER_TEST_MODE_REQUEST); },
         "[A] Decode_DoAction {TEST_MODE}: Param = 7, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
    };
    // For each row the request first succeeds with no session error. The same request is then sent
    // again with the simulator shortening only the answer matching this command and action, and it
    // must fail with exactly its one message. Clearing the session errors at the top keeps earlier
    // rows' messages out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mgr.ClearSessionErrors();
        EXPECT_TRUE(c.request());
        EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
        sim::TSimFaults half;
        half.ShortAnswer = true;
        half.OnlyCommand = c.command;
        half.OnlyBlock = c.action;
        Simulator.SetFaults(half, 1);
        EXPECT_FALSE(c.request());
        EXPECT_EQ(Errors(), QStringList{c.shortError});
        // Faults are cleared after every row so the next row's first request gets a whole answer.
        Simulator.ClearFaults();
    }
    // The reset's answer carries nothing but its code; an action the adapter does not know is
    // still sent, named in the session's report, and its answer is no success.
    Mgr.ClearSessionErrors();
    EXPECT_TRUE(Adapter->DoAction(doACT_ADAPTER_RESET_EEPROM_FIRMWARE));
    // Decoded directly, a five-byte answer to action 9 is enough. Four bytes fall one short and
    // produce the message below, Len = 4 against Expected = 5.
    EXPECT_TRUE(Adapter->Decode_DoAction({0xD4, 0x05, 0x04, 0x09, 0xE6}));
    EXPECT_FALSE(Adapter->Decode_DoAction({0xD4, 0x04, 0x04, 0x09}));
    EXPECT_EQ(Errors().value(0),
              "[A] Decode_DoAction {0B}: Param = 9, [Answer] = 4, Offset = 4, Len = 4, Expected = 5");
    Mgr.ClearSessionErrors();
    // Action 12 has no case in the module. DoAction returns false, and the only message is the one
    // from building the request.
    EXPECT_FALSE(Adapter->DoAction(TDoActionAdapter(12)));
    EXPECT_EQ(Errors().value(0), "[A] Prepare_DoAction {case}: Param = 12");
}

TEST_F(AdapterSession, InfoOfReleaseBCarriesServiceModeAndTheProgramItNeeds) {
    sim::TSimAdapterOptions options;
    options.ServiceMode = 1;
    options.MinSoftVersion[0] = 1, options.MinSoftVersion[1] = 2, options.MinSoftVersion[2] = 10;
    Start(true, false, options);
    EXPECT_TRUE(Adapter->ServiceModeActive());
    QString firmware, software;
    // Compared number by number: 1.2.10.0 is above 1.2.9.0, and equal is no reason to warn.
    EXPECT_TRUE(Adapter->IncompatibleFirmwareSoftware(firmware, software, "1.2.9.0"));
    EXPECT_EQ(firmware, "1.2.10.0");
    EXPECT_FALSE(Adapter->IncompatibleFirmwareSoftware(firmware, software, "1.2.10.0"));
    EXPECT_FALSE(Adapter->IncompatibleFirmwareSoftware(firmware, software, "1.10.0.0"));
}

TEST_F(AdapterSession, InfoOfAnOlderReleaseLeavesServiceModeOff) {
    sim::TSimAdapterOptions options;
    options.Release = 'A';
    options.ServiceMode = 1;
    options.MinSoftVersion[0] = 9;
    Start(true, false, options);
    ASSERT_TRUE(Adapter->GetModuleCompatible());
    EXPECT_EQ(Adapter->Info().TesterSerialNumber()->LockedIntValue(), 4711) << "the identity itself was read";
    EXPECT_FALSE(Adapter->ServiceModeActive());
    QString firmware, software;
    EXPECT_FALSE(Adapter->IncompatibleFirmwareSoftware(firmware, software, "0.0.0.1"));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
}

TEST_F(AdapterSession, StateShowsTheInternalLinkTheDetectedEcuAndTheTestMode) {
    Start(true, false);
    TUIStateAdapter& ui = Adapter->UIState();
    // The first state read shows the internal link allowed, the ECU version detected, nothing
    // waiting and normal mode on.
    ASSERT_TRUE(Adapter->DoAction(doACT_ADAPTER_GET_STATE));
    EXPECT_TRUE(View(ui.IsAllowInternalCommunicationWithECU()));
    EXPECT_TRUE(View(ui.IsGasECUversionDetected()));
    EXPECT_FALSE(View(ui.IsWaitingForGasECU()));
    EXPECT_TRUE(Adapter->IsNormalModeActive());

    ASSERT_TRUE(Adapter->DoAction(doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU));
    EXPECT_FALSE(SimAdapter->InternalLinkAllowed());
    // The simulator's test mode flags are set to 0x89. The next state read returns that byte
    // unchanged as the global result, and the four mode predicates below are checked against it.
    SimAdapter->SetTestModeFlags(0x89);
    ASSERT_TRUE(Adapter->DoAction(doACT_ADAPTER_GET_STATE));
    EXPECT_FALSE(View(ui.IsAllowInternalCommunicationWithECU()));
    EXPECT_EQ(ui.AdapterTestModeGlobalResult()->LockedIntValue(), 0x89);
    EXPECT_TRUE(Adapter->IsTestModeRequest());
    EXPECT_FALSE(Adapter->IsTestModeInit());
    EXPECT_FALSE(Adapter->IsTestModeInitCanErr());
    EXPECT_TRUE(Adapter->IsTestModeActive());
    EXPECT_TRUE(Adapter->IsNormalModeActive());

    // The worker's step reads the state while a view asks for it.
    SimAdapter->SetEcu(nullptr);
    // With the ECU detached, optAdapterState makes the worker step read the adapter state. The
    // options are cleared again right after, so later steps of the timer thread run without it.
    TThreadOptions options;
    options.Include(optAdapterState);
    Mgr.SetThreadOptions(options);
    Adapter->TimerThreadWorkStep();
    Mgr.SetThreadOptions({});
    EXPECT_FALSE(View(ui.IsGasECUversionDetected()));
    EXPECT_TRUE(View(ui.IsWaitingForGasECU()));
}

TEST_F(AdapterSession, ARefusedBlockOfTheInternalLinkIsNoSuccess) {
    Start(true, false);
    // The simulator refuses one block, so DoAction reports failure and the link stays allowed. The
    // next block and the following allow both succeed and change the link.
    SimAdapter->RefuseBlockActions(1);
    EXPECT_FALSE(Adapter->DoAction(doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU)) << "answered 0xA4";
    EXPECT_TRUE(SimAdapter->InternalLinkAllowed());
    EXPECT_TRUE(Adapter->DoAction(doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU));
    EXPECT_FALSE(SimAdapter->InternalLinkAllowed());
    EXPECT_TRUE(Adapter->DoAction(doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU));
    EXPECT_TRUE(SimAdapter->InternalLinkAllowed());
}

TEST_F(AdapterSession, AnAdapterOfAnotherProductIsNotValid) {
    // With product name 1 and application type 2, the product check fails and leaves "2" in the
    // string, and the application type check fails too. The product name is then shown as "*1*".
    sim::TSimAdapterOptions options;
    options.ProductName = 1;
    options.ApplicationType = 2;
    Start(true, false, options);
    QString supported;
    EXPECT_FALSE(Adapter->CheckProductNameValid(supported));
    EXPECT_EQ(supported, "2");
    EXPECT_FALSE(Adapter->CheckApplicationTypeValid(supported));
    EXPECT_EQ(Adapter->Info().TesterProductName()->Formatted(), "*1*");
    EXPECT_EQ(TModuleAdapter::GetApplicationTypeString(2, false), "ERROR[2]");
}

} // namespace
