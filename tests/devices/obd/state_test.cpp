// The OBD data model on its own: the connection status and its views, the texts that depend on
// the PIDs the car supports and the user permits, and the protocol found by a detection.

#include "devices/obd/state.h"

#include <gtest/gtest.h>

using namespace w5;

namespace {

// Context that the state objects query; each test sets the three public fields directly to choose
// whether the module is connected and whether the user's read and clear operations are shown.
class TFakeContext : public IDevStateContextOBD {
public:
    bool ModuleConnected() const override { return Connected; }
    bool UserReadErrorsShown() const override { return ReadShown; }
    bool UserClearErrorsShown() const override { return ClearShown; }
    bool Connected = true, ReadShown = false, ClearShown = false;
};

// Dev and UI are built on the same Global and Context, and UI also gets Dev, so members are
// initialised in declaration order: Context and Global must stay declared above Dev, and Dev above
// UI.
class ObdState : public ::testing::Test {
protected:
    TVariable* V(const char* name) { return UI.V(QString::fromLatin1(name)); }
    // V dereferences the looked-up pointer unchecked, so every name passed to Set must be a
    // variable of the UI state.
    void Set(const char* name, int value) { V(name)->SetIntValue(value); }
    // Main action 4 is the value the status table maps to obdconn_HIDDEN in its "Connected" row,
    // and the value the permission tests treat as a connected car.
    void ConnectCar() { Set("OBDactionMain", 4); }

    TFakeContext Context;
    TGlobalDevState Global;
    TDevStateOBD Dev{&Global, &Context};
    TUIStateOBD UI{&Global, &Dev, &Context};
};

// One row of the status table: the eight integers go into the eight UI variables set by the test,
// Connected goes into the context, and Status is the expected result.
struct TStatusCase {
    const char* Name;
    int Main, Detect, Connecting, InitErrors, SendErrors, RecvErrors, Clear, Read;
    bool Connected;
    TOBDConnectionStatus Status;
};

// Rows show which input wins: with detect 3 the error counts 4/3/2 still give DETECTING, main 15
// with 3/2/1 errors gives DISCONNECTED while 4 init errors alone give CONNECTING_ERRORS, and with
// the module not connected the panel is hidden whatever else is set.
const TStatusCase kStatusCases[] = {
    {"Disconnecting", 6, 0, 0, 0, 0, 0, 0, 0, true, obdconn_DISCONNECTING},
    {"DelayConnect", 25, 0, 0, 0, 0, 0, 0, 0, true, obdconn_DELAY_CONNECT},
    {"DetectingWait", 24, 2, 0, 0, 0, 0, 0, 0, true, obdconn_DETECTING_WAIT},
    {"Detecting", 24, 5, 0, 0, 0, 0, 0, 0, true, obdconn_DETECTING},
    {"DetectingDespiteErrors", 24, 3, 0, 4, 3, 2, 0, 0, true, obdconn_DETECTING},
    {"DetectionOver", 24, 8, 0, 0, 0, 0, 0, 0, true, obdconn_HIDDEN},
    {"ConnectingWait", 2, 0, 2, 0, 0, 0, 0, 0, true, obdconn_CONNECTING_WAIT},
    {"Connecting", 3, 0, 5, 0, 0, 0, 0, 0, true, obdconn_CONNECTING},
    {"InitErrorsBeforeDisconnected", 1, 0, 0, 4, 0, 0, 0, 0, true, obdconn_CONNECTING_ERRORS},
    {"SendErrors", 23, 0, 0, 0, 3, 0, 0, 0, true, obdconn_CONNECTING_ERRORS},
    {"ReceiveErrors", 15, 0, 0, 0, 0, 2, 0, 0, true, obdconn_CONNECTING_ERRORS},
    {"FewErrors", 15, 0, 0, 3, 2, 1, 0, 0, true, obdconn_DISCONNECTED},
    {"Clearing", 4, 0, 0, 0, 0, 0, 2, 0, true, obdconn_CLEARING_ERRORS},
    {"Reading", 4, 0, 0, 0, 0, 0, 0, 2, true, obdconn_READING_TROUBLE_CODES},
    {"ReasonFive", 19, 0, 0, 0, 0, 0, 0, 0, true, obdconn_DISCONNECTED},
    {"Idle", 1, 0, 0, 0, 0, 0, 0, 0, true, obdconn_DISCONNECTED},
    {"Connected", 4, 0, 0, 0, 0, 0, 0, 0, true, obdconn_HIDDEN},
    {"ModuleNotConnected", 15, 0, 0, 4, 0, 0, 2, 0, false, obdconn_HIDDEN},
};

class ObdStatus : public ObdState, public ::testing::WithParamInterface<TStatusCase> {};

// Checks the status three ways: the computed value, the copy into OBDConnectionStatus, and the
// panel view built from that variable, which is visible exactly when the status is not
// obdconn_HIDDEN.
TEST_P(ObdStatus, TheFirstTestThatHoldsGivesTheStatus) {
    const TStatusCase& c = GetParam();
    Context.Connected = c.Connected;
    Set("OBDactionMain", c.Main);
    Set("OBDactionDetect", c.Detect);
    Set("OBDactionConnecting", c.Connecting);
    Set("OBDnrOfInitErrors", c.InitErrors);
    Set("OBDnrOfSendControlFrameErrors", c.SendErrors);
    Set("OBDnrOfRecvControlFrameErrors", c.RecvErrors);
    Set("OBDstateClearErrors", c.Clear);
    Set("OBDstateReadTroubleCodes", c.Read);
    EXPECT_EQ(UI.OBDSystemConnectionStatus(), c.Status);
    // The panel view reads OBDConnectionStatus, so this copy must come before
    // OBDConnectionStatusChanged is called.
    UI.CopyExtraFromDevState();
    EXPECT_EQ(UI.OBDConnectionStatus->IntValue(), c.Status) << "every copy puts the status in place";
    const TOBDStatusPanelView panel = UI.OBDConnectionStatusChanged(UI.OBDConnectionStatus);
    EXPECT_EQ(panel.PanelVisible, c.Status != obdconn_HIDDEN);
}

INSTANTIATE_TEST_SUITE_P(Tests, ObdStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Main value 19 is the same one the "ReasonFive" row maps to DISCONNECTED; its text carries the
// bracketed number, and once the module is not connected the same value gives only "Unknown
// state".
TEST_F(ObdState, ADisconnectionShowsItsReasonNumber) {
    Set("OBDactionMain", 19);
    const TOBDActionMainView view = UI.OBDActionMainChange(V("OBDactionMain"));
    EXPECT_EQ(view.Text, QStringLiteral("Disconnected [5]"));
    EXPECT_EQ(view.Background, 0xF0F0F0u);
    Context.Connected = false;
    EXPECT_EQ(UI.OBDActionMainChange(V("OBDactionMain")).Text, QStringLiteral("Unknown state"));
}

// The label ends with the three error counters as [init/send/recv], here [4/1/2]; the connecting
// label names protocol 4, and the hidden status falls back to the plain caption and label.
TEST_F(ObdState, StatusPanelTexts) {
    Set("OBDactualProtocol", 4);
    Set("OBDnrOfInitErrors", 4);
    Set("OBDnrOfSendControlFrameErrors", 1);
    Set("OBDnrOfRecvControlFrameErrors", 2);
    Set("OBDConnectionStatus", obdconn_CONNECTING_ERRORS);
    TOBDStatusPanelView v = UI.OBDConnectionStatusChanged(V("OBDConnectionStatus"));
    EXPECT_EQ(v.Caption, QStringLiteral("Error!"));
    EXPECT_TRUE(v.Label.endsWith(QStringLiteral("connector.  [4/1/2]")));
    EXPECT_EQ(v.Color, 0xBFBFFFu);
    EXPECT_EQ(v.ColorTo, 0xAAAAF0u);
    EXPECT_EQ(v.ColorMirrorTo, 0xBFBFFFu);
    EXPECT_TRUE(v.ImageVisible && !v.ProgressVisible);
    Set("OBDConnectionStatus", obdconn_CONNECTING);
    v = UI.OBDConnectionStatusChanged(V("OBDConnectionStatus"));
    EXPECT_EQ(v.Label, QStringLiteral("Connecting to OBD (CAN_11_500k)..."));
    Set("OBDConnectionStatus", obdconn_HIDDEN);
    v = UI.OBDConnectionStatusChanged(V("OBDConnectionStatus"));
    EXPECT_EQ(v.Caption, QStringLiteral("OBD Connection"));
    EXPECT_EQ(v.Label, QStringLiteral("OBD Connection"));
}

// Main 2 formats with the actual protocol number in brackets; once the connecting step is 2, the
// main-change view prefixes "* ", while 40 and 151 (128 + 23) show the fixed texts checked below.
TEST_F(ObdState, MainStateTexts) {
    Set("OBDactualProtocol", 9);
    Set("OBDactionMain", 2);
    EXPECT_EQ(V("OBDactionMain")->Formatted(), QStringLiteral("Connecting (OBD protocol [9])..."));
    Set("OBDactionConnecting", 2);
    EXPECT_EQ(UI.OBDActionMainChange(V("OBDactionMain")).Text,
              QStringLiteral("* Connecting (OBD protocol [9])..."));
    Set("OBDactionMain", 40);
    EXPECT_EQ(V("OBDactionMain")->Formatted(), QStringLiteral("UNHANDLED"));
    Set("OBDactionMain", 128 + 23);
    EXPECT_EQ(V("OBDactionMain")->Formatted(), QStringLiteral("Unable to connect to OBD"));
}

// A value shows only when the user permits it and the car supports it, while connected.
TEST_F(ObdState, FuelPressureNeedsThePermissionAsWellAsTheCar) {
    ConnectCar();
    Set("OBDPIDs09to10", 0x40); // the car supports PID 0x0A
    V("OBDFuelPressure")->SetRawData({100}, true);
    EXPECT_EQ(V("OBDFuelPressure")->Formatted(), QStringLiteral("-----")) << "not permitted by default";
    // 0xB0 | 0x40 is 0xF0, so the permission byte now has the 0x40 bit that matches the supported
    // PID bit in OBDPIDs09to10.
    Set("OBDAllows09to10", 0xB0 | 0x40);
    // The new text only appears after Refresh, so the permission change alone does not reformat
    // the value.
    V("OBDFuelPressure")->Refresh(false);
    EXPECT_EQ(V("OBDFuelPressure")->Formatted(), QStringLiteral("3.00"));
    // Main 15 counts as not connected, so the value hides again even though permission and support
    // stay set.
    Set("OBDactionMain", 15);
    V("OBDFuelPressure")->Refresh(false);
    EXPECT_EQ(V("OBDFuelPressure")->Formatted(), QStringLiteral("-----")) << "the car is not connected";
}

// One row for the freeze-frame fuel status: the connection choice, the permission and support
// bytes, and the text expected for value 2.
struct TFuelCase {
    const char* Name;
    bool Connected;
    int Allows, Pids;
    const char* Text;
};
// Bit 0x20 must be set in both OBDAllows01to08 and OBDPIDs01to08, and the car connected; each
// hidden row clears exactly one of these three conditions.
const TFuelCase kFuelCases[] = {
    {"Shown", true, 0x20, 0x20, "Closed loop"},
    {"NotPermitted", true, 0x00, 0x20, "-----"},
    {"NotSupported", true, 0x20, 0x00, "-----"},
    {"NotConnected", false, 0x20, 0x20, "-----"},
};
class ObdFreezeFuel : public ObdState, public ::testing::WithParamInterface<TFuelCase> {};
TEST_P(ObdFreezeFuel, TheFreezeFrameFuelStatusFollowsPid3) {
    const TFuelCase& c = GetParam();
    Set("OBDactionMain", c.Connected ? 4 : 1);
    Set("OBDAllows01to08", c.Allows);
    Set("OBDPIDs01to08", c.Pids);
    // Value 2 shows as "Closed loop" only in the row where all three conditions hold.
    V("OBDFreezeFrame_0_FuelSysStatB1")->SetIntValue(2);
    V("OBDFreezeFrame_0_FuelSysStatB1")->Refresh(false);
    EXPECT_EQ(V("OBDFreezeFrame_0_FuelSysStatB1")->Formatted(), QString::fromLatin1(c.Text));
}
INSTANTIATE_TEST_SUITE_P(Pid3, ObdFreezeFuel, ::testing::ValuesIn(kFuelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The colour for an unsupported PID is the same through the view and through the variable's own
// OnValueToColor callback; once supported, 16 and 4 get their own colours and 3 takes the parent's
// colour.
TEST_F(ObdState, FuelStatusColours) {
    ConnectCar();
    TVariable* fuel = V("OBDFuelSystemStatusB1");
    Set("OBDAllows01to08", 0x20);
    Set("OBDPIDs01to08", 0x00);
    EXPECT_EQ(UI.OBDFuelSystemStatusChangeColor(fuel).Color, 0x0000F2u) << "the car does not support it";
    TColor c = clNone;
    fuel->OnValueToColor()(fuel, c);
    EXPECT_EQ(c, 0x0000F2u);
    Set("OBDPIDs01to08", 0x20);
    fuel->SetIntValue(16);
    EXPECT_EQ(UI.OBDFuelSystemStatusChangeColor(fuel).Color, 0x00EA00u);
    fuel->SetIntValue(4);
    EXPECT_EQ(UI.OBDFuelSystemStatusChangeColor(fuel).Color, 0xAAAA00u);
    fuel->SetIntValue(3);
    EXPECT_TRUE(UI.OBDFuelSystemStatusChangeColor(fuel).ParentColor);
}

// Detect 3 names the actual protocol while detecting; detect 8 reports it as detected and copies
// actual protocol 5 into OBDProtocol_EE, and a later call with detect still at 8 copies nothing.
TEST_F(ObdState, ADetectedProtocolIsTakenOnceForTheNextConnection) {
    TVariable* detect = V("OBDactionDetect");
    Set("OBDactualProtocol", 3);
    detect->SetIntValue(3);
    EXPECT_EQ(UI.OBDActionDetectChanged(detect), QStringLiteral("Detecting (KWP2000fast)..."));
    Set("OBDactualProtocol", 5);
    detect->SetIntValue(8);
    EXPECT_EQ(UI.OBDActionDetectChanged(detect), QStringLiteral("Detected (CAN_29_500k)"));
    EXPECT_EQ(V("OBDProtocol_EE")->IntValue(), 5);
    Set("OBDProtocol_EE", 1);
    Set("OBDactualProtocol", 6);
    UI.OBDActionDetectChanged(detect);
    EXPECT_EQ(V("OBDProtocol_EE")->IntValue(), 1) << "no new detection, no new protocol";
}

// A step value shows only when the user's own operation is shown in the context: clear step 6
// reads "-----" until ClearShown is set, while read step 6 reads "Error".
TEST_F(ObdState, StepTextsShowOnlyTheUsersOwnOperation) {
    ConnectCar();
    Set("OBDstateClearErrors", 6);
    EXPECT_EQ(V("OBDstateClearErrors")->Formatted(), QStringLiteral("-----"));
    Context.ClearShown = true;
    V("OBDstateClearErrors")->Refresh(false);
    EXPECT_EQ(V("OBDstateClearErrors")->Formatted(), QStringLiteral("Warning: Ignition only!"));
    Context.ReadShown = true;
    Set("OBDstateReadFreezeFrame", 6);
    EXPECT_EQ(V("OBDstateReadFreezeFrame")->Formatted(), QStringLiteral("Error"));
}

TEST_F(ObdState, ViewsLookAtTheirBits) {
    Set("OBDFlags2", 0x10); // flag 13
    Set("OBDFlags4", 0x40); // flag 31
    EXPECT_TRUE(UI.IsFlag(TUIStateOBD::flgIsReadErrorsFinished));
    // 128 + 31 gives the same answer as flag 31, since the flag number is taken modulo 128.
    EXPECT_TRUE(UI.IsFlag(128 + 31)) << "taken modulo 128";
    EXPECT_FALSE(UI.IsFlag(TUIStateOBD::flgIsClearErrorsFinished));
    // The flag, PID and permission views are checked without any Refresh, so they read their bits
    // when asked.
    EXPECT_TRUE(static_cast<TBoolVariable*>(V("OBD_flg_isConnectionBroken"))->Enabled());
    Set("OBDPIDs31to38", 0x10); // PID 0x34
    EXPECT_TRUE(UI.IsPID(0x34));
    EXPECT_FALSE(UI.IsPID(0x33));
    EXPECT_TRUE(static_cast<TBoolVariable*>(V("OBD_pid_readOxygenSensorUEGOCurrent1"))->Enabled());
    // Engine RPM is permitted with no permission byte set, vehicle speed is not.
    EXPECT_TRUE(static_cast<TBoolVariable*>(V("OBD_alw_readEngineRPM"))->Enabled()) << "permitted by default";
    EXPECT_FALSE(static_cast<TBoolVariable*>(V("OBD_alw_readVehicleSpeed"))->Enabled());
    EXPECT_EQ(V("OBD_alw_getCarPIDs_60")->Section(), QStringLiteral("OBDAllows"));
    EXPECT_EQ(QString::fromLatin1(TUIStateOBD::PidName(0x5A)), QStringLiteral("UNKNOWN_5A"));
}

// Fixed defaults, which variables persist (the protocol setting does, the permission bytes do
// not), the minimum device versions, and indexed names such as [2][3] that resolve through UI.Var.
TEST_F(ObdState, SettingsDefaultsAndVersions) {
    EXPECT_EQ(V("OBDConfig_1_EE")->IntValue(), 8);
    EXPECT_EQ(V("OBDAdaptMinRPM_EE")->IntValue(), 1200);
    EXPECT_EQ(V("OBDAdaptType")->IntValue(), 2);
    EXPECT_TRUE(V("OBDProtocol_EE")->Persistable());
    EXPECT_FALSE(V("OBDAllows01to08")->Persistable());
    EXPECT_EQ(V("OBDAllows59to60")->MinimumVersion(), QStringLiteral("D/B"));
    EXPECT_EQ(V("OBDLiveCommandTable__[47]")->MinimumVersion(), QStringLiteral("F/C"));
    EXPECT_NE(UI.Var(QStringLiteral("OBDTEMPidOfControllers_CAN__[2][3]")), nullptr);
    EXPECT_EQ(V("OBDConfig_1_EE_isAdaptationEnabled")->VarDesc(), QStringLiteral("OSA*"));
    EXPECT_EQ(V("OBDLtFtB2")->DblHint(), QStringLiteral("Long term fuel trim (LTFT) - Bank 1 / Bank 2"));
}

} // namespace
