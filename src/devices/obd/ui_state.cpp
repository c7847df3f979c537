// The user interface's copy of the OBD state: the device state's variables again, single-bit views
// of the option, flag, PIDs and Allows bytes, the program-side variables, and what the views
// bound to them show.

#include "devices/obd/state.h"

#include "devices/obd/state_rows.h"
#include "text/format.h"
#include "text/translation.h"

namespace w5 {

using namespace obd;

namespace {

// One single-bit view: the variable named Source is looked up when the views are created, and the
// new variable, named Name and registered under Section, shows only the bits of Mask. Desc and
// Hint are optional and set only when given.
struct TViewRowOBD {
    // Must name a variable the device state already created, here the kBool rows OBDConfig_1_EE,
    // OBDConfig_2_EE and OBDhelper1 of kRows; the lookup uses this exact text.
    const char* Source;
    // One bit in every row of kViews: 1, 2, 4, 8, 64 or 128.
    uint8_t Mask;
    const char* Name;
    TSectionName Section;
    const char* Desc = nullptr;
    const char* Hint = nullptr;
};

// clang-format off
const TViewRowOBD kViews[] = {
    {"OBDConfig_1_EE",   1, "OBDConfig_1_EE_isAutoConnect",           snOBDSettings},
    {"OBDConfig_1_EE",   2, "OBDConfig_1_EE_isAdaptationEnabled",     snOBDSettings, N_("OSA*"), N_("OSA - OBD System Adaptation")},
    {"OBDConfig_1_EE",   4, "OBDConfig_1_EE_isCorrectionsInverted",   snOBDSettings},
    {"OBDConfig_1_EE",   8, "OBDConfig_1_EE_isAdaptControlLtFt",      snOBDSettings},
    {"OBDConfig_1_EE",  64, "OBDConfig_1_EE_isAdaptUseMinRPM",        snOBDSettings},
    {"OBDConfig_1_EE", 128, "OBDConfig_1_EE_isNotUseDivCorrs",        snOBDSettings},
    {"OBDConfig_2_EE",   1, "OBDConfig_2_EE_unused1",                 snOBDSettings},
    {"OBDConfig_2_EE",   2, "OBDConfig_2_EE_unused2",                 snOBDSettings},
    {"OBDConfig_2_EE",   4, "OBDConfig_2_EE_unused3",                 snOBDSettings},
    {"OBDConfig_2_EE", 128, "OBDWaitIfError",                         snOBDSettings},
    {"OBDhelper1",       1, "IsOBDSimActive",                         snOBDReadings},
    {"OBDhelper1",       2, "IsOBDTestPIDsActive",                    snOBDReadings},
    {"OBDhelper1",       4, "IsOBDSimCompiled",                       snOBDReadings},
};

// Index n names flag n; index 0 is a placeholder whose view reads no bit. The strings go verbatim
// into the view names after OBD_flg_ and are what FlagName returns, so renaming one renames its
// variable.
const char* const kFlagNames[33] = {
    "INVALID_00", "isAllowToUse", "isRequestToDetectProtocol", "isRequestToBreakDetectProtocol", "isRequestToConnect",
    "isRequestToDisconnect", "isSystemConnected", "isWaitingForTimeout", "isCanFlowControl", "isDataReadyTo",
    "isDataReadyFrom", "isFirstReading", "isSecondReading", "isReadErrorsFinished", "isRequestClearTroubleCodes",
    "isRequestReadTroubleCodes", "isRequestReadPendingTroubleCodes", "isRequestReadFreezeFrame", "isTroubleCodes",
    "isCheckEngine", "isFreezeFrame", "isInitInProgress", "isConnectionResumed", "isSendingInProgress",
    "isSendingRequest", "isClearErrorsFinished", "isReceivedByte", "isUnknownAction", "isUnknownProtocol",
    "isUnknownAddressing", "isUnknownIDorAddress", "isConnectionBroken", "isDelayConnect",
};

// One name per PID from 0x00 to 0x60, the index being the PID: kPidNames[0x0C] is readEngineRPM.
// Each name forms two view names, after OBD_pid_ and OBD_alw_, and is what PidName returns; the
// length must stay 97 for the loop in CreateViews that runs to 0x60.
const char* const kPidNames[97] = {
    "INVALID_00", "getNumberOfTroubleCodes", "UNAVAILABLE_02", "getFuelSystemStatus",
    "readCalculatedEngineLoad", "readEngineCoolantTemperature", "readShortTermFuelTrimBank1",
    "readLongTermFuelTrimBank1", "readShortTermFuelTrimBank2", "readLongTermFuelTrimBank2", "readFuelPressure",
    "readIntakeManifoldPressure", "readEngineRPM", "readVehicleSpeed", "readTimingAdvance",
    "readIntakeAirTemperature", "readMafAirFlow", "readAbsoluteThrottleSensorPosition", "getSecondaryAirStatus",
    "getOxygenSensorLocations",
    "readOxygenSensorVoltageBank1Sensor1", "readOxygenSensorVoltageBank1Sensor2",
    "readOxygenSensorVoltageBank1Sensor3", "readOxygenSensorVoltageBank1Sensor4",
    "readOxygenSensorVoltageBank2Sensor1", "readOxygenSensorVoltageBank2Sensor2",
    "readOxygenSensorVoltageBank2Sensor3", "readOxygenSensorVoltageBank2Sensor4",
    "getDesignOBDRequirements", "getAlternateOxygenSensorLocations", "getAuxilliaryInputStatus",
    "readRunTimeSinceEngineStart", "getCarPIDs_20", "readDistanceTraveledWithMILon", "readFuelRailPressure",
    "readFuelRailPressureDiesel",
    "readOxygenSensorUEGOVoltage1", "readOxygenSensorUEGOVoltage2", "readOxygenSensorUEGOVoltage3",
    "readOxygenSensorUEGOVoltage4", "readOxygenSensorUEGOVoltage5", "readOxygenSensorUEGOVoltage6",
    "readOxygenSensorUEGOVoltage7", "readOxygenSensorUEGOVoltage8",
    "readCommandedEGR", "readEGRerror", "readCommandedEvaporativePurge", "readFuelLevelInput",
    "readNrOfWarmUpsSinceCodesCleared", "readDistanceTraveledSinceCodesCleared", "readEvapSystemVaporPressure",
    "readBarometricPressure",
    "readOxygenSensorUEGOCurrent1", "readOxygenSensorUEGOCurrent2", "readOxygenSensorUEGOCurrent3",
    "readOxygenSensorUEGOCurrent4", "readOxygenSensorUEGOCurrent5", "readOxygenSensorUEGOCurrent6",
    "readOxygenSensorUEGOCurrent7", "readOxygenSensorUEGOCurrent8",
    "readCatalystTemperatureBank1Sensor1", "readCatalystTemperatureBank2Sensor1",
    "readCatalystTemperatureBank1Sensor2", "readCatalystTemperatureBank2Sensor2",
    "getCarPIDs_40", "getMonitorStatusThisDriveCycle", "readControlModuleVoltage", "readAbsoluteLoadValue",
    "readCommandEquivalenceRatio", "readRelativeThrottlePosition", "readAmbientAirTemperature",
    "readAbsoluteThrottlePositionB", "readAbsoluteThrottlePositionC", "readAcceleratorPedalPositionD",
    "readAcceleratorPedalPositionE", "readAcceleratorPedalPositionF", "readCommandedThrottleActuator",
    "readTimeRunWithMilOn", "readTimeSinceTroubleCodesCleared", "readFuelType", "ReadEthanolFuelPercent",
    "UNKNOWN_51", "UNKNOWN_52", "UNKNOWN_53", "UNKNOWN_54", "UNKNOWN_55", "UNKNOWN_56", "UNKNOWN_57", "UNKNOWN_58",
    "UNKNOWN_59", "UNKNOWN_5A", "UNKNOWN_5B", "UNKNOWN_5C", "UNKNOWN_5D", "UNKNOWN_5E", "UNKNOWN_5F",
    "getCarPIDs_60",
};
// clang-format on

} // namespace

// Outside 0–0x60 the result is an empty string instead of an index past the array: PidName(0x0C)
// is readEngineRPM, while PidName(0x61) and PidName(−1) are empty.
const char* TUIStateOBD::PidName(int Pid) { return Pid >= 0 && Pid <= 0x60 ? kPidNames[Pid] : ""; }
// The same guard for the flag names, 0–32; FlagName(0) returns the placeholder INVALID_00.
const char* TUIStateOBD::FlagName(int Index) { return Index >= 0 && Index <= 32 ? kFlagNames[Index] : ""; }

// The TDevStateOBD base is fully built before the body runs, so the variables CreateViews looks up
// by name already exist; DevState is kept in FDevState.
TUIStateOBD::TUIStateOBD(TGlobalDevState* AParent, TDevStateOBD* DevState, IDevStateContextOBD* Context)
    : TDevStateOBD(AParent, Context), FDevState(DevState) {
    CreateViews();
    // The local rows are created only in this UI copy, after the views, and must exist before the
    // two lookups below.
    for (const TRowOBD& row : LocalRows()) CreateRow(row);
    // Cached pointers to the program-side variables; CopyExtraFromDevState writes
    // OBDConnectionStatus on every call.
    OBDConnectionStatus = V(QStringLiteral("OBDConnectionStatus"));
    OBDExtraLiveDataType = V(QStringLiteral("OBDExtraLiveDataType"));
}

// Three groups of masked views are made: the rows of kViews, 33 flag views, and 97 PID views each
// paired with an Allows view. Every view is named after SectionNameText, a colon and its own name,
// and is registered, so it is found like any other variable.
void TUIStateOBD::CreateViews() {
    // Shared by all three groups so every view gets the same naming and registration.
    const auto masked = [this](TBoolVariable* Source, uint8_t Mask, TSectionName Section, const QString& Name) {
        TVariable* v = TBoolByteVariable::CreateMasked(this, SectionNameText(Section) + ':' + Name, {}, Source, Mask);
        Register(v);
        return v;
    };
    for (const TViewRowOBD& row : kViews) {
        // If the named variable is missing or is not a TBoolVariable, the cast yields null and
        // that is what CreateMasked receives.
        auto* source = dynamic_cast<TBoolVariable*>(V(QString::fromLatin1(row.Source)));
        TVariable* v = masked(source, row.Mask, row.Section, QString::fromLatin1(row.Name));
        if (row.Desc) v->SetVarDesc(QString::fromUtf8(row.Desc));
        if (row.Hint) v->SetVarHint(QString::fromUtf8(row.Hint));
    }
    // Flag n is bit (n − 1) mod 8 of flag byte (n − 1) div 8; index 0 looks at no bit.
    for (int n = 0; n <= 32; ++n) {
        // Worked: n = 1 reads FFlags[0] with mask 1; n = 9 reads FFlags[1] with mask 1; n = 32
        // reads FFlags[3] with mask 0x80. n = 0 uses FFlags[0] with mask 0, so the placeholder
        // view still has a source.
        TBoolVariable* source = FFlags[size_t(n == 0 ? 0 : (n - 1) / 8)];
        const uint8_t mask = n == 0 ? 0 : uint8_t(1u << ((n - 1) % 8));
        FFlagViews[size_t(n)] =
            masked(source, mask, snOBDReadings, QStringLiteral("OBD_flg_") + QLatin1String(kFlagNames[n]));
    }
    for (int pid = 0; pid <= 0x60; ++pid) {
        // PID 0 gets mask 0 and the first PIDs and Allows bytes as sources, like flag 0; every
        // other PID takes the byte from PIDsByte and AllowsByte and the bit from PidMask, the same
        // mask serving both views.
        const uint8_t mask = pid == 0 ? 0 : PidMask(pid);
        const QString name = QLatin1String(kPidNames[pid]);
        FPidViews[size_t(pid)] =
            masked(pid == 0 ? FPIDs[0] : PIDsByte(pid), mask, snOBDReadings, QStringLiteral("OBD_pid_") + name);
        FAllowViews[size_t(pid)] =
            masked(pid == 0 ? FAllows[0] : AllowsByte(pid), mask, snOBDAllows, QStringLiteral("OBD_alw_") + name);
        // Both views of a PID take its PIDs byte's minimum version only when that byte exists and
        // its version is neither empty nor "A"; otherwise they keep what CreateMasked gave them.
        if (PIDsByte(pid) && !PIDsByte(pid)->MinimumVersion().isEmpty() && PIDsByte(pid)->MinimumVersion() != "A") {
            FPidViews[size_t(pid)]->SetMinimumVersion(PIDsByte(pid)->MinimumVersion());
            FAllowViews[size_t(pid)]->SetMinimumVersion(PIDsByte(pid)->MinimumVersion());
        }
    }
}

// The number is reduced mod 128 first, so 129 reads flag 1; a negative n stays negative under C++
// % and, like 0 and anything above 32, gives false.
bool TUIStateOBD::IsFlag(int n) const {
    n %= 128;
    if (n <= 0 || n > 32) return false;
    // The static_cast relies on each flag view made in CreateViews being a TBoolVariable.
    return static_cast<TBoolVariable*>(FFlagViews[size_t(n)])->Enabled();
}

// The same reduction mod 128; PIDs 1–0x60 read their view, while PID 0 and anything else give
// false.
bool TUIStateOBD::IsPID(int n) const {
    n %= 128;
    if (n <= 0 || n > 0x60) return false;
    return static_cast<TBoolVariable*>(FPidViews[size_t(n)])->Enabled();
}

// ---------------------------------------------------------------- copy to the UI

void TUIStateOBD::RefreshSection(TSectionName Section) {
    // A section with no index list returns at once.
    const std::vector<int>* indexes = SectionIndexes(SectionNameText(Section));
    if (!indexes) return;
    for (int i : *indexes) {
        TVariable* v = Variable(i);
        // Only the texts with a rule of their own depend on other values.
        if (v->OnValueToString()) v->Refresh(true);
    }
}

// Each entry binds one section's Changed and Refresh flags by reference. Changed is only read
// here, never cleared; for a section whose Changed is set, the rule-bound texts are refreshed and
// its Refresh flag is set false. The connection status is rewritten and refreshed on every call,
// whatever the flags.
void TUIStateOBD::CopyExtraFromDevState() {
    const struct {
        std::atomic<bool>& Changed;
        std::atomic<bool>& Refresh;
        TSectionName Section;
    } sections[] = {
        {FsnOBDReadingsChanged, FsnOBDReadingsRefresh, snOBDReadings},
        {FsnOBDErrorsChanged, FsnOBDErrorsRefresh, snOBDErrors},
        {FsnOBDAllowsChanged, FsnOBDAllowsRefresh, snOBDAllows},
        {FsnOBDSettingsChanged, FsnOBDSettingsRefresh, snOBDSettings},
        {FsnOBDExtdReadingsChanged, FsnOBDExtdReadingsRefresh, snOBDExtdReadings},
        {FsnOBDDebugChanged, FsnOBDDebugRefresh, snOBDDebug},
    };
    for (const auto& s : sections) {
        if (!s.Changed.load()) continue;
        RefreshSection(s.Section);
        s.Refresh = false;
    }
    OBDConnectionStatus->SetIntValue(OBDSystemConnectionStatus());
    OBDConnectionStatus->Refresh(true);
}

// ---------------------------------------------------------------- views

TOBDActionMainView TUIStateOBD::OBDActionMainChange(TVariable*) {
    // Without a module the text is "Unknown state" on grey, and the font colour stays the default
    // because this early return skips the black font set at the end.
    TOBDActionMainView view;
    if (!ModuleConnected()) {
        view.Text = Gettext("Unknown state");
        view.Background = 0xC0C0C0;
        return view;
    }
    // Only the code mod 128 counts, so 130 is treated as 2.
    const int m = OBDactionMain->IntValue() % 128;
    const QString own = OBDactionMain->Formatted();
    // 0 and anything above 25 show the variable's own text; 1 and 24 take the detection text, 2
    // and 3 the connecting text with " *" added for 3; 4–15, 23 and 25 show the own text,
    // differing only in colour.
    if (m > 25 || m == 0) {
        view = {own, 0xC0C0C0};
    } else if (m == 1) {
        view = {DetectText(OBDactionDetect->IntValue()), 0xF0F0F0};
    } else if (m == 2) {
        view = {ConnectingText(OBDactionConnecting->IntValue()), 0x00AAAA};
    } else if (m == 3) {
        view = {ConnectingText(OBDactionConnecting->IntValue()) + QStringLiteral(" *"), 0x00AAAA};
    } else if (m == 4 || m == 5) {
        view = {own, 0x00F2F2};
    } else if (m <= 15 || m == 23) {
        view = {own, 0xF0F0F0};
    } else if (m <= 22) {
        // Codes 16–22 add a number counted from 2: m = 16 gives " [2]", m = 22 gives " [8]".
        view = {own + Format(" [%d]", {m - 14}), 0xF0F0F0};
    } else if (m == 24) {
        view = {DetectText(OBDactionDetect->IntValue()), 0x00BF00};
    } else {
        view = {own, 0x00AAAA};
    }
    view.FontColor = clBlack;
    return view;
}

TOBDStatusPanelView TUIStateOBD::OBDConnectionStatusChanged(TVariable* Variable) {
    TOBDStatusPanelView view;
    // Reduced mod 128 like the other codes; the protocol text is formatted once for the cases that
    // show it.
    const int status = Variable->IntValue() % 128;
    const QString caption = Gettext("OBD Status");
    const QString protocol = OBDactualProtocol->Formatted();
    // The mirror pair runs the gradient back from Second to First; the cases that pass equal
    // colours get a flat panel.
    const auto set = [&](const QString& Caption, const QString& Label, TColor First, TColor Second, bool Image,
                         bool Progress, bool Panel) {
        view.Caption = Caption;
        view.Label = Label;
        view.Color = First;
        view.ColorTo = Second;
        view.ColorMirror = Second;
        view.ColorMirrorTo = First;
        view.ImageVisible = Image;
        view.ProgressVisible = Progress;
        view.PanelVisible = Panel;
    };
    // Only the error and disconnected cases show the image and no progress; the other listed
    // states show progress; any other status hides the panel, with the same text as caption and
    // label.
    switch (status) {
    case obdconn_DISCONNECTING:
        set(caption, Gettext("Disconnecting from OBD..."), 0xF0F0F0, 0xFAFAFA, false, true, true);
        break;
    case obdconn_DELAY_CONNECT:
        set(caption, Format("%s (%s)...", {Gettext("DelayConnect"), OBDdelayConnectCounter->Formatted()}), 0x40F0F0,
            0x40F0F0, false, true, true);
        break;
    case obdconn_DETECTING_WAIT:
        set(caption, Gettext("Detecting OBD protocol..."), 0x40F040, 0x40F040, false, true, true);
        break;
    case obdconn_DETECTING:
        set(caption, Format("%s (%s)...", {Gettext("Detecting OBD protocol"), protocol}), 0x40F040, 0x40F040, false,
            true, true);
        break;
    case obdconn_CONNECTING_WAIT:
    case obdconn_CONNECTING:
        set(caption, Format("%s (%s)...", {Gettext("Connecting to OBD"), protocol}), 0x00F0F0, 0x00F0F0, false, true,
            true);
        break;
    // The label ends with the init, send and receive control-frame error counts as [a/b/c].
    case obdconn_CONNECTING_ERRORS:
        set(Gettext("Error!"),
            Format("%s  [%d/%d/%d]",
                   {Gettext("Unable to connect to OBD. Change the OBD protocol and/or check the wires to the OBD "
                            "connector."),
                    OBDnrOfInitErrors->IntValue(), OBDnrOfSendControlFrameErrors->IntValue(),
                    OBDnrOfRecvControlFrameErrors->IntValue()}),
            0xBFBFFF, 0xAAAAF0, true, false, true);
        break;
    case obdconn_CLEARING_ERRORS:
        set(caption, Gettext("Clearing OBD errors..."), 0xFF00FF, 0xFF00FF, false, true, true);
        break;
    case obdconn_READING_TROUBLE_CODES:
    case obdconn_READING_PENDING_TROUBLE_CODES:
    case obdconn_READING_FREEZE_FRAME:
        set(caption, Gettext("Reading OBD trouble codes and freeze frame..."), 0xFFFF00, 0xFFFF00, false, true, true);
        break;
    case obdconn_DISCONNECTED:
        set(caption, Gettext("No connection with OBD"), 0xF0F0F0, 0xFAFAFA, true, false, true);
        break;
    default: {
        const QString c = Gettext("OBD Connection");
        set(c, c, 0xC0C0C0, 0xC0C0C0, false, false, false);
        break;
    }
    }
    return view;
}

// The checks run in order: while disconnected the view is empty; an unsupported PID 0x03 gets the
// fixed colour even when not allowed, because support is tested before permission; a supported but
// not allowed PID gets the empty view; an allowed PID colours values 1, 4 and 8 one way and 2 and
// 16 another, and any other value gets the empty view.
TOBDFuelStatusView TUIStateOBD::OBDFuelSystemStatusChangeColor(TVariable* Variable) {
    if (!OBDSystemConnected()) return {};
    if (!PidSupported(0x03)) return {false, 0x0000F2};
    if (!PidAllowed(0x03)) return {};
    switch (Variable->IntValue()) {
    case 1:
    case 4:
    case 8: return {false, 0xAAAA00};
    case 2:
    case 16: return {false, 0x00EA00};
    default: return {};
    }
}

// The module check comes before the range check, so with no module every code gives "Unknown
// state"; codes 3–7 fall to the default text, which differs from code 2 only by lacking the
// leading "* ".
QString TUIStateOBD::ConnectingText(int Code) const {
    const int c = Code % 128;
    if (!ModuleConnected()) return Gettext("Unknown state");
    if (c > 8) return Gettext("UNHANDLED");
    switch (c) {
    case 0: return Gettext("Unknown state");
    case 1: return Gettext("Idle");
    case 2: return QStringLiteral("* ") + Format("%s (%s)...", {Gettext("Connecting"), OBDactualProtocol->Formatted()});
    case 8: return Gettext("Error");
    default: return Format("%s (%s)...", {Gettext("Connecting"), OBDactualProtocol->Formatted()});
    }
}

// The same order of checks; 3–7 fall to the default "Detecting (protocol)..." text, while 8 shows
// the detected protocol without the ellipsis.
QString TUIStateOBD::DetectText(int Code) const {
    const int c = Code % 128;
    if (!ModuleConnected()) return Gettext("Unknown state");
    if (c > 11) return Gettext("UNHANDLED");
    switch (c) {
    case 0: return Gettext("Unknown state");
    case 1: return Gettext("Idle");
    case 2: return QStringLiteral("* ") + Gettext("Detecting...");
    case 8: return Format("%s (%s)", {Gettext("Detected"), OBDactualProtocol->Formatted()});
    case 9: return Gettext("Not detected");
    case 10: return Gettext("Cancelled");
    case 11: return Gettext("Error");
    default: return Format("%s (%s)...", {Gettext("Detecting"), OBDactualProtocol->Formatted()});
    }
}

// ConnectingText does the reduction mod 128 and the module check.
QString TUIStateOBD::OBDActionConnectingChanged(TVariable* Variable) { return ConnectingText(Variable->IntValue()); }

// Codes 2–7 mark a detection in progress; a following 8 copies OBDactualProtocol into
// OBDProtocol_EE once, because exchange clears the mark in the same step. An 8 with no earlier
// 2–7, or a second 8, changes nothing, and while no module is connected the mark is neither set
// nor read.
QString TUIStateOBD::OBDActionDetectChanged(TVariable* Variable) {
    const int c = Variable->IntValue() % 128;
    if (ModuleConnected()) {
        if (c >= 2 && c <= 7) FOBDProtocolDetectionStarted = true;
        else if (c == 8 && FOBDProtocolDetectionStarted.exchange(false))
            // The detected protocol is the one the next connection uses.
            OBDProtocol_EE->SetIntValue(OBDactualProtocol->IntValue());
    }
    // c is already reduced, so DetectText's own mod 128 leaves it unchanged.
    return DetectText(c);
}

} // namespace w5
