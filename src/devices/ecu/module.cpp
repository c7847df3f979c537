// The ECU's requests: request layouts, answer minimums, decoding into the device state and the
// section copies into the UI state. Payload byte k of a frame is frame byte 3 + k; block requests
// and actions carry the block or action number in payload byte 0 and their data from byte 1 on,
// and the number the ECU repeats in its answer, not the one asked for, decides where the data go.

#include "devices/ecu/module.h"

#include "text/conversions.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/rounding.h"
#include "text/translation.h"
#include "platform/pc_identity.h"
#include "platform/tick_counter.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <span>

namespace w5 {

namespace {

// Every payload offset in the field tables below is added to this. For example, RealRPM at payload
// 32 is read from frame byte 35, and a block number in payload byte 0 sits at frame byte 3.
constexpr int kPayload = 3; // frame byte of payload byte 0

// A signed byte into a two-byte small integer: its sign extension.
bool StoreS8(TVariable* v, const TAnswerArray& a, int Frame) {
    // A negative frame, or one whose byte lies at or beyond AnswerDataEnd, leaves the variable
    // untouched and returns false. The caller then keeps the previous value.
    if (Frame < 0 || size_t(Frame) + 1 > AnswerDataEnd(a)) return false;
    const uint8_t b = a[size_t(Frame)];
    // Every byte except the last is filled with the sign of b. For a two-byte variable, 0xFE gives
    // raw FF FE, which is -2, and 0x05 gives 00 05, which is 5.
    TBytes raw(v->DataLength(), (b & 0x80) ? 0xFF : 0x00);
    raw.back() = b;
    v->SetRawData(raw, true);
    return true;
}

// Copies the variable's raw bytes in storage order, starting at Frame. The last byte of the
// request is never written: a value that would reach it is cut short. With an 8-byte request and
// Frame 5, at most frames 5 and 6 are filled.
void Put(TCommandArray& c, int Frame, const TVariable* v) {
    const TBytes& raw = v->RawData();
    for (size_t i = 0; i < raw.size() && size_t(Frame) + i + 1 < c.size(); ++i) c[size_t(Frame) + i] = raw[i];
}

// Only the low byte of the integer value is sent, so -2 goes out as 0xFE. Values outside -128 …
// 127 wrap. Like Put, it never writes the request's last byte.
void PutS8(TCommandArray& c, int Frame, const TVariable* v) {
    if (size_t(Frame) + 1 < c.size()) c[size_t(Frame)] = static_cast<uint8_t>(v->IntValue() & 0xFF);
}

// Puts the high byte first, so 0x1234 at frame 4 gives c[4] = 0x12 and c[5] = 0x34. The caller
// must size the request so that Frame + 1 lies inside it.
void PutWord(TCommandArray& c, int Frame, uint16_t w) {
    c[size_t(Frame)] = static_cast<uint8_t>(w >> 8);
    c[size_t(Frame) + 1] = static_cast<uint8_t>(w & 0xFF);
}

// Puts the most significant byte first: 0x01020304 at frame 3 fills frames 3 … 6 with 01 02 03 04.
// Frame + 3 must lie inside the request.
void PutLong(TCommandArray& c, int Frame, uint32_t v) {
    for (int i = 0; i < 4; ++i) c[size_t(Frame + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A time in ms as ECU ticks of 1/187 ms, truncated and kept within a word.
uint16_t TicksTruncated(double ms) {
    // 2.5 ms gives 467.5 ticks, which is sent as 467. NaN and any value at or below zero give 0,
    // because !(t > 0) is true for both. From about 350.45 ms up, the result stays at 65535.
    const double t = ms * 187.0;
    if (!(t > 0)) return 0;
    if (t >= 65535.0) return 65535;
    return static_cast<uint16_t>(t);
}

// One field of a payload layout: payload index, variable, signed byte into a small integer, and
// the first release that exchanges it.
struct TFieldW5 {
    // The offset counts from payload byte 0. The field is therefore exchanged at frame byte
    // kPayload + Payload.
    int Payload;
    // Resolved once in ResolveVariables. The field's position in its table is also its index in
    // the matching FVars vector, so the table order must not change independently of that vector.
    const char* Name;
    // Set for a signed one-byte value. It is then decoded with StoreS8 and encoded with PutS8
    // rather than copied raw.
    bool S8 = false;
    // Only the readings and configuration code compares this letter through ReleaseFrom. The ATD
    // decoder only tells 'A' from any other letter, and it uses the release-C test. 'A' is never
    // compared, so those fields are exchanged with every release.
    char Release = 'A';
};

// clang-format off
const TFieldW5 kReadingsFields[] = {
    {0, "RealTimePetrol_1"}, {2, "RealTimePetrol_2"}, {4, "RealTimePetrol_3"}, {6, "RealTimePetrol_4"},
    {8, "RealTimePetrol_5"}, {10, "RealTimePetrol_6"}, {12, "RealTimePetrol_7"}, {14, "RealTimePetrol_8"},
    // 16 … 31: gas times, stored after the rest (ComputeGasTimesFromModel)
    {32, "RealRPM"}, {34, "RealAvgTb"}, {36, "RealAvgTg"}, {38, "RealPcol"}, {40, "RealPsys"}, {42, "RealPred"},
    {44, "RealTred"}, {46, "RealTgas"},
    {48, "RealLoadTb"}, {49, "RealLoadTg"}, {50, "RealSupplyVoltage"},
    {52, "RealTankLevel"}, {53, "RealLightLevelSensor"}, {54, "RealPanelOutputs"}, {55, "RealSystemState"},
    {56, "RealSystemWorkType"}, {57, "RealEmulatorLatch"}, {58, "RealEmulatorTransistorPort"},
    {59, "RealEmulatorRelayPort"}, {60, "RealValvePin"},
    {61, "RealWorkTimeOnPetrol"}, {65, "RealWorkTimeOnGas"},
    {69, "RealActualErrorsCount"}, {70, "RealEepromErrorsCount"}, {71, "RealLastPetrolMapPointIdx"},
    {72, "RealLastGasMapPointIdx"}, {73, "RealActualInjectionSystem"}, {74, "RealFoundInjectionSystem"},
    {75, "RealCalibrationState"}, {76, "RealCalibrationStatus"}, {77, "RealCalibrationStep"},
    {79, "RealAutoSetupState"}, {80, "RealAutoSetupStatus"}, {81, "RealAutoSetupStep"}, {82, "RealBitsInfoToSoft"},
    {83, "RealPetrolMapPointsCount2000"}, {84, "RealPetrolMapPointsCount3000"}, {85, "RealPetrolMapPointsCount4000"},
    {86, "RealPetrolMapPointsCount5000"}, {87, "RealPetrolMapPointsCount6000"},
    {88, "RealGasMapPointsCount2000"}, {89, "RealGasMapPointsCount3000"}, {90, "RealGasMapPointsCount4000"},
    {91, "RealGasMapPointsCount5000"}, {92, "RealGasMapPointsCount6000"},
    {93, "RealSystemStateFlags1"}, {94, "RealSystemStateFlags2"}, {95, "RealSystemStateFlags3"},
    {96, "RealSystemStateFlags4"},
    {97, "RealNumOfEmergencyStarts"}, {98, "RealNumOfResets"}, {99, "RealTempPCB"}, {101, "RealHighestTempPCB"},
    {103, "RealActualPsysCorrVal", true}, {104, "RealActualTgasCorrVal", true}, {105, "RealActualRpmCorrVal", true},
    {106, "RealActualPcolCorrVal", true}, {107, "RealActualMapAdaptCorrVal", true},
    {108, "RealEmulatorsOnOffMask"}, {109, "RealEngineLoad"}, {110, "RealTransistorEmulatorOnOffMask"},
    {111, "LeftInspectionDistance", false, 'B'},
    {113, "RealActualMapCorrsBank1Val", true, 'B'}, {114, "RealActualMapCorrsBank2Val", true, 'B'},
    {115, "RealActualOBDAdaptCorrValB1", true, 'C'}, {116, "RealActualOBDAdaptCorrValB2", true, 'C'},
    {117, "RealActualTredCorrVal", true, 'C'},
    {118, "RealBitsInfoToSoft2", false, 'C'},
    {119, "RealSystemStateHelper1", false, 'E'},
};

// The configuration decoder and Prepare_WriteConfiguration both walk this one table. A field is
// therefore read and written at the same payload offset. Two-byte fields advance the next offset
// by 2, for example ConfigWorkingPressure at 11 followed by ConfigSwitchingTemp at 13.
const TFieldW5 kConfigurationFields[] = {
    {0, "ConfigFuelType"}, {1, "ConfigGasInjectors"}, {2, "ConfigGasInjFullOpenTime"},
    {4, "ConfigGasInjPwmFrequency"}, {5, "ConfigGasInjPwmDuty"}, {6, "ConfigCylindersCount"},
    {7, "ConfigInjectionSystem"}, {8, "ConfigInjectionSystemCorr", true},
    {9, "ConfigRpmSource"}, {10, "ConfigIgnitionSystem"},
    {11, "ConfigWorkingPressure"}, {13, "ConfigSwitchingTemp"}, {15, "ConfigSwitchingRpm"},
    {17, "ConfigSwitchingDelay"}, {19, "ConfigValveOpenTime"}, {21, "ConfigCylinderSwitchTime"},
    {23, "ConfigFuelOverlapCycles"},
    {24, "ConfigFuelOverlapTime"}, {26, "ConfigInjectorsHeatingTemp"}, {28, "ConfigMinimalPressure"},
    {30, "ConfigMinimalPressureDelay"},
    {31, "ConfigPetrolSeqReturnTime"}, {33, "ConfigMicroInjectionTime"},
    {35, "ConfigGasLevelSensor"}, {36, "ConfigReducerTempSensor"}, {37, "ConfigPressureSensor"},
    {38, "PanelLedThreshold0"}, {39, "PanelLedThreshold1"}, {40, "PanelLedThreshold2"}, {41, "PanelLedThreshold3"},
    {42, "PanelDarkAtdValue"},
    {43, "ConfigNozzleSize"}, {44, "ConfigEnginePower"}, {46, "ConfigEngineCubicCapacity"},
    {48, "ConfigAccelerationCorrect"},
    {49, "ConfigPetrolAddRpmMin"}, {51, "ConfigPetrolAddRpmMax"}, {53, "ConfigPetrolAddTbMin"},
    {55, "ConfigPetrolAddTbValue"}, {57, "ConfigCutOffPressLettingOff"}, {59, "ConfigCutOffEnrichTg"},
    {61, "ConfigCutOffEnrichRpm"}, {63, "ConfigMinInjectionTime"}, {65, "ConfigMaxInjectionTime"},
    {67, "ConfigAutoRetRpmMin"}, {69, "ConfigAutoRetRpmMax"}, {71, "ConfigAutoRetTbMax"},
    {73, "ConfigAutoRetLoadTbMax"}, {74, "ConfigAutoRetLoadEngineMax"}, {75, "ConfigAutoRetPcolMin"},
    {76, "ConfigAutoRetTgasMin"}, {78, "ConfigAutoRetTgasLoadType"}, {79, "ConfigAutoRetTgasLoadValue"},
    {80, "ConfigAutoRetTredMin"}, {82, "ConfigAutoRetTredLoadType"}, {83, "ConfigAutoRetTredLoadValue"},
    {84, "ConfigAutoRetLongCutOffTime"}, {86, "ConfigAutoRetLongCutOffCylTime"},
    {88, "BankInjectorBits"}, {89, "PanelLinBitOptions"}, {90, "ConfigBasicBitOptions"},
    {91, "ConfigStrategiesBitOptions"}, {92, "ConfigAccelerationAggressiveness"},
    {93, "ConfigPetrolAddPetrolTimeDiv"}, {94, "PanelBuzzerVolume"},
    {95, "ConfigInjectorCorrection1", true, 'B'}, {96, "ConfigInjectorCorrection2", true, 'B'},
    {97, "ConfigInjectorCorrection3", true, 'B'}, {98, "ConfigInjectorCorrection4", true, 'B'},
    {99, "ConfigInjectorCorrection5", true, 'B'}, {100, "ConfigInjectorCorrection6", true, 'B'},
    {101, "ConfigInjectorCorrection7", true, 'B'}, {102, "ConfigInjectorCorrection8", true, 'B'},
    {103, "ConfigNumberOfShiftedIgnitions", false, 'B'},
    {104, "ConfigBank2CorrMult", false, 'B'}, {106, "ConfigBank2CorrOffset", false, 'B'},
    {108, "ConfigIgnitionSequence_1_", false, 'C'}, {109, "ConfigIgnitionSequence_2_", false, 'C'},
    {110, "ConfigIgnitionSequence_3_", false, 'C'}, {111, "ConfigIgnitionSequence_4_", false, 'C'},
    {112, "ConfigIgnitionSequence_5_", false, 'C'}, {113, "ConfigIgnitionSequence_6_", false, 'C'},
    {114, "ConfigIgnitionSequence_7_", false, 'C'}, {115, "ConfigIgnitionSequence_8_", false, 'C'},
    {116, "ConfigPollPetrolReadingsFilter", false, 'D'}, {117, "CamshaftRpmDivider", false, 'D'},
    {118, "PanelLowGasLevelIndicMethod", false, 'E'}, {119, "PanelLinBitOptions2", false, 'E'},
};

// Read and written as a whole, with no release check. The write request also sets payload byte 14,
// just past IdlePointIsReady, to 1.
const TFieldW5 kCalibrationParamsFields[] = {
    {0, "MinRpmForMap"}, {2, "MaxRpmForMap"}, {4, "MapCollectingPointsDelay"}, {5, "ModelBitOptions"},
    {6, "MapBitOptions"}, {7, "CorrsMapBitOptions"}, {8, "IdlePointTb"}, {10, "IdlePointRpm"},
    {12, "IdlePointPcol"}, {13, "IdlePointIsReady"},
};

// Only read, never written, and with no release check. StoreMinInterestingRpm, RpmClassStep,
// PcolClassStep and MinInterestingPcol from here turn map-point classes into local rpm and
// pressure values in StoreMapPoint.
const TFieldW5 kSessionFields[] = {
    {0, "SessionInjectorsCountHW"}, {1, "SessionMinInterestingPcol"}, {2, "SessionMaxInterestingPcol"},
    {3, "SessionPcolClassStep"}, {4, "SessionPcolClassCount"}, {5, "SessionMinInterestingRpm"},
    {7, "SessionMaxInterestingRpm"}, {9, "SessionRpmClassStep"}, {10, "SessionRpmClassCount"},
    {11, "SessionAutoSetupMaxStep"}, {12, "SessionCalibrationMaxStep"},
};

// Starts at payload 2, so payload bytes 0, 1, 3 and 5 … 7 of the answer are never stored. The
// fields marked 'C' are stored only when the longer release-C minimum length was met.
const TFieldW5 kATDFields[] = {
    {2, "SupplyVoltageATD"}, {4, "TankLevelATD"}, {8, "LinPcolATD"}, {9, "LinPredATD"}, {10, "LinTgasATD"},
    {11, "LinTredATD"}, {12, "AnalogIn1ATD"}, {13, "AnalogIn2ATD"},
    {14, "AnalogIn3ATD", false, 'C'}, {15, "AnalogIn4ATD", false, 'C'},
    {16, "DetectGasInj1ATD", false, 'C'}, {17, "DetectGasInj2ATD", false, 'C'}, {18, "DetectGasInj3ATD", false, 'C'},
    {19, "DetectGasInj4ATD", false, 'C'}, {20, "DetectGasInj5ATD", false, 'C'}, {21, "DetectGasInj6ATD", false, 'C'},
    {22, "DetectGasInj7ATD", false, 'C'}, {23, "DetectGasInj8ATD", false, 'C'},
};

// Several names repeat the readings fields, such as RealRPM and RealSystemState. The test answer
// therefore refreshes those variables too. Result tables take 4 bytes per injector and cycle
// counts take 2.
const TFieldW5 kGasInjTestFields[] = {
    {0, "RealSystemWorkType"}, {1, "RealSystemState"}, {2, "RealRPM"}, {4, "RealPcol"}, {6, "RealPsys"},
    {8, "RealTred"}, {10, "GasInjsTestState"}, {11, "GasInjsTestActiveGasInj"},
    {12, "GasInjsTestASelectedCylindersMask"}, {13, "GasInjsTestFinished"}, {14, "GasInjTestProgress"},
    {15, "GasInjsTestResultTable0_"}, {19, "GasInjsTestResultTable1_"}, {23, "GasInjsTestResultTable2_"},
    {27, "GasInjsTestResultTable3_"}, {31, "GasInjsTestResultTable4_"}, {35, "GasInjsTestResultTable5_"},
    {39, "GasInjsTestResultTable6_"}, {43, "GasInjsTestResultTable7_"},
    {47, "GasInjsTestCyclesCountTable0_"}, {49, "GasInjsTestCyclesCountTable1_"},
    {51, "GasInjsTestCyclesCountTable2_"}, {53, "GasInjsTestCyclesCountTable3_"},
    {55, "GasInjsTestCyclesCountTable4_"}, {57, "GasInjsTestCyclesCountTable5_"},
    {59, "GasInjsTestCyclesCountTable6_"}, {61, "GasInjsTestCyclesCountTable7_"},
};
// clang-format on

// The 5 x 5 tables' variables as the requests number the tables.
const char* const kTablePatterns[] = {"AdaptCorrsB1_%d%d", "OBDAdaptTableB1_%d%d", "OBDAdaptTableB2_%d%d"};

} // namespace

// Turns every field name into a variable pointer once, so each decoder can index by position
// instead of looking up names on each answer.
void TModuleW5::ResolveVariables() {
    // Builds a vector in table order, so FVars.X[i] always belongs to table entry i. Each name is
    // looked up with D.
    const auto layout = [this](std::span<const TFieldW5> Fields) {
        std::vector<TVariable*> vars;
        vars.reserve(Fields.size());
        for (const TFieldW5& f : Fields) vars.push_back(D(f.Name));
        return vars;
    };
    FVars.Readings = layout(kReadingsFields);
    FVars.Configuration = layout(kConfigurationFields);
    FVars.CalibrationParams = layout(kCalibrationParamsFields);
    FVars.Session = layout(kSessionFields);
    FVars.ATD = layout(kATDFields);
    FVars.GasInjTest = layout(kGasInjTestFields);
    // Collects the injector-test fields whose UI variable lies in the app readings section. A name
    // that UI state does not have is skipped. ReadingsState uses this list to decide which
    // readings still count as received while the test runs.
    for (const TFieldW5& f : kGasInjTestFields)
        if (TVariable* v = FUIState.Var(QString::fromLatin1(f.Name)); v && v->Section() == SectionNameText(snAppReadings))
            FVars.GasInjTestReadings.push_back(v);
    // Builds 25 variables per table in row-major order. For k = 7, Format gets 1 and 2, which
    // gives AdaptCorrsB1_12. The index t selects a pattern from kTablePatterns, so Tables must not
    // have more entries than there are patterns.
    for (size_t t = 0; t < FVars.Tables.size(); ++t)
        for (int k = 0; k < 25; ++k)
            FVars.Tables[t].push_back(FDevState.V(Format(QString::fromLatin1(kTablePatterns[t]), {k / 5, k % 5})));
    // Five rpm bands. b = 0 names RealPetrolMapPointsCount2000 and b = 4 names …6000. The
    // change-list entries use the plain indices 0 … 4.
    for (int b = 0; b < 5; ++b) {
        FVars.PetrolBandCounts[size_t(b)] = FDevState.V(Format("RealPetrolMapPointsCount%d000", {b + 2}));
        FVars.GasBandCounts[size_t(b)] = FDevState.V(Format("RealGasMapPointsCount%d000", {b + 2}));
        FVars.ChangeCodes[size_t(b)] = FDevState.V(Format("LastChangesPCcomputerCode_%d_", {b}));
        FVars.ChangeDates[size_t(b)] = FDevState.V(Format("LastChangesPCtimeAndDate_%d_", {b}));
    }
    // This order matches the six result bytes at frames 8 … 13 of the doACT_APP_GET_STATE answer,
    // which are stored by index.
    static const char* const results[] = {"W5TestModeStatus",    "W5TestModeNrOfCanErr",  "W5TestModeKlineResult",
                                          "W5TestModeCanResult", "W5TestModeLlineResult", "W5TestModeAioResult"};
    // TestModeResults must not have more entries than the six names above, because they are
    // indexed by the same i.
    for (size_t i = 0; i < FVars.TestModeResults.size(); ++i) FVars.TestModeResults[i] = D(results[i]);
    FVars.SystemState = D("RealSystemState");
    FVars.ModelBitOptions = D("ModelBitOptions");
    FVars.IdlePointIsReady = D("IdlePointIsReady");
    FVars.PanelOutputs = D("RealPanelOutputs");
    FVars.SystemStateFlags3 = D("RealSystemStateFlags3");
    FVars.DiagnosticBitOptions = D("DiagnosticBitOptions");
    FVars.FirstPCcomputerCode = D("FirstPCcomputerCode");
    FVars.FirstPCtimeAndDate = D("FirstPCtimeAndDate");
    FVars.LastModificationIdx = D("LastModificationIdx");
    FVars.InspectionTimeDistRatio = D("InspectionTimeDistRatio");
    FVars.NextInspectionDistance = D("NextInspectionDistance");
    FVars.SoftwareMarkers = D("SoftwareMarkers");
    FVars.TestModeGlobalResult = D("W5TestModeGlobalResult");
    FVars.MinInterestingRpm = U("SessionMinInterestingRpm");
    FVars.RpmClassStep = U("SessionRpmClassStep");
    FVars.PcolClassStep = U("SessionPcolClassStep");
    FVars.MinInterestingPcol = U("SessionMinInterestingPcol");
    FVars.LastPetrolMapPointIdx = U("RealLastPetrolMapPointIdx");
    FVars.LastGasMapPointIdx = U("RealLastGasMapPointIdx");
    FVars.SystemWorkType = U("RealSystemWorkType");
    FVars.ConfigurationChanged = U("RealConfigurationChanged");
    FVars.ModelWasAutoChanged = U("RealModelWasAutoChanged");
    FVars.AutoVerifyChanged = U("RealAutoVerifyChanged");
    FVars.ErrorsStateChanged = U("RealErrorsStateChanged");
    FVars.PetrolMapWasAutoCleared = U("RealPetrolMapWasAutoCleared");
    FVars.GasMapWasAutoCleared = U("RealGasMapWasAutoCleared");
    FVars.MapAdaptationChanged = U("RealMapAdaptationChanged");
}

// ---------------------------------------------------------------- plumbing


std::optional<uint16_t> TModuleW5::DeviceLockCodeFromText(const QString& Text) {
    // Exactly four decimal digits are required. "0042" gives 42. "0000" is rejected by the range
    // check, and "12a4" or " 123" are rejected by the digit test.
    if (Text.size() != 4) return std::nullopt;
    for (const QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int code = Text.toInt();
    if (code < 1 || code > 9999) return std::nullopt;
    return uint16_t(code);
}

// ---------------------------------------------------------------- settings blocks read in this session

namespace {

// The way a settings block is asked for and named. ReadCode is the request code. Numbered means
// the request carries a block number in payload byte 0, and that read blocks are recorded per
// number. Name is the untranslated text marked with N_ for BlockName.
struct TBlockW5 {
    uint8_t ReadCode;
    bool Numbered;
    const char* Name;
};

} // namespace

// An enumerator not listed here yields code 0, not numbered, and an empty name.
static TBlockW5 BlockOf(TSettingsBlockW5 Block) {
    switch (Block) {
    case blkConfiguration: return {TModuleW5::cmdReadConfiguration, false, N_("configuration")};
    case blkCalibrationParams: return {TModuleW5::cmdReadCalibrationParams, false, N_("calibration parameters")};
    case blkModel: return {TModuleW5::cmdReadModel, false, N_("calibration model")};
    case blkCorrection: return {TModuleW5::cmdReadCorrectionBlock, true, N_("correction curve")};
    case blkMapCorrsRanges: return {TModuleW5::cmdReadMapCorrsRanges, false, N_("correction map ranges")};
    case blkMapCorrsValuesB1: return {TModuleW5::cmdReadMapCorrsValuesB1Block, true, N_("correction map of bank 1")};
    case blkMapCorrsValuesB2: return {TModuleW5::cmdReadMapCorrsValuesB2Block, true, N_("correction map of bank 2")};
    case blkDiagnosticParams: return {TModuleW5::cmdReadDiagnosticParams, false, N_("diagnostic settings")};
    case blkAdaptCorrsB1: return {TModuleW5::cmdReadAdaptCorrsB1, false, N_("adaptation corrections")};
    case blkOBDAdaptTableB1: return {TModuleW5::cmdReadOBDAdaptTableB1, false, N_("OBD adaptation table of bank 1")};
    case blkOBDAdaptTableB2: return {TModuleW5::cmdReadOBDAdaptTableB2, false, N_("OBD adaptation table of bank 2")};
    }
    return {0, false, ""};
}

// Returns nullptr for an enumerator not listed. RequestBlock calls the result directly, so every
// block passed there needs a case here.
static TModuleW5::TDecoderW5 BlockDecoder(TSettingsBlockW5 Block) {
    switch (Block) {
    case blkConfiguration: return &TModuleW5::Decode_ReadConfiguration;
    case blkCalibrationParams: return &TModuleW5::Decode_ReadCalibrationParams;
    case blkModel: return &TModuleW5::Decode_ReadModel;
    case blkCorrection: return &TModuleW5::Decode_ReadCorrection;
    case blkMapCorrsRanges: return &TModuleW5::Decode_ReadMapCorrsRanges;
    case blkMapCorrsValuesB1: return &TModuleW5::Decode_ReadMapCorrsValuesB1;
    case blkMapCorrsValuesB2: return &TModuleW5::Decode_ReadMapCorrsValuesB2;
    case blkDiagnosticParams: return &TModuleW5::Decode_ReadDiagnosticParams;
    case blkAdaptCorrsB1: return &TModuleW5::Decode_ReadAdaptCorrsB1;
    case blkOBDAdaptTableB1: return &TModuleW5::Decode_ReadOBDAdaptTableB1;
    case blkOBDAdaptTableB2: return &TModuleW5::Decode_ReadOBDAdaptTableB2;
    }
    return nullptr;
}

// Combines block and number into one set key: block value 3 with number 4 gives 3 * 256 + 4 = 772.
// Numbers are taken modulo 256, so 260 and 4 share a key.
static int BlockKey(TSettingsBlockW5 Block, int Number) { return int(Block) * 256 + (Number & 0xFF); }

// Numbers are shown counting from 1. Correction curve 0 is named "<name> 1", and a numbered block
// with part 0 is named "<name> (part 1)". Unnumbered blocks show their name alone.
QString TModuleW5::BlockName(TSettingsBlockW5 Block, int Number) {
    const TBlockW5 b = BlockOf(Block);
    const QString name = Gettext(b.Name);
    if (Block == blkCorrection) return QStringLiteral("%1 %2").arg(name).arg(Number + 1);
    if (b.Numbered) return QStringLiteral("%1 (%2 %3)").arg(name, Gettext("part")).arg(Number + 1);
    return name;
}

// An unnumbered block is always looked up under number 0, whatever Number the caller passes. This
// matches the 0 that RequestBlock records for it.
bool TModuleW5::BlockRead(TSettingsBlockW5 Block, int Number) const {
    std::lock_guard lock(FBlocksMutex);
    return FBlocksRead.count(BlockKey(Block, BlockOf(Block).Numbered ? Number : 0)) > 0;
}

// Read under FBlocksMutex, because GetInfo sets the flag from the request path while pages may ask
// from another thread.
bool TModuleW5::InfoRead() const {
    std::lock_guard lock(FBlocksMutex);
    return FInfoRead;
}

// Returns a copy taken under the lock. PrepareBlockWrite clears the text at the start of each
// write and sets it when a write is refused.
QString TModuleW5::LastWriteRefusal() const {
    std::lock_guard lock(FBlocksMutex);
    return FLastWriteRefusal;
}

// Drops everything learned this session. Because FInitialBlocksExpected becomes false,
// UnreadBlocks reports nothing until that flag is set again.
void TModuleW5::ForgetReadBlocks() {
    std::lock_guard lock(FBlocksMutex);
    FBlocksRead.clear();
    FLastWriteRefusal.clear();
    FInitialBlocksExpected = false;
    FInfoRead = false;
}

// The blocks a session should have read, in the order ReadUnreadBlocks reads them. Configuration
// comes first. The Psys … Pcol curves are added through the enum range. The Tred curve needs
// release C. The correction-map ranges and blocks 0 … 1 of both banks need release B. The OBD
// tables are never included.
std::vector<std::pair<TSettingsBlockW5, int>> TModuleW5::InitialBlocks() const {
    std::vector<std::pair<TSettingsBlockW5, int>> blocks{
        {blkConfiguration, 0}, {blkCalibrationParams, 0}, {blkModel, 0}, {blkDiagnosticParams, 0}, {blkAdaptCorrsB1, 0}};
    for (int c = CORRECTION_BLOCK_Psys; c <= CORRECTION_BLOCK_Pcol; ++c) blocks.emplace_back(blkCorrection, c);
    if (ReleaseFrom('C')) blocks.emplace_back(blkCorrection, CORRECTION_BLOCK_Tred);
    if (ReleaseFrom('B')) {
        blocks.emplace_back(blkMapCorrsRanges, 0);
        for (int b = CORRS_MAP_BLOCK_0; b <= CORRS_MAP_BLOCK_1; ++b) {
            blocks.emplace_back(blkMapCorrsValuesB1, b);
            blocks.emplace_back(blkMapCorrsValuesB2, b);
        }
    }
    return blocks;
}

// The lock is held only to test the flag. Its scope ends before InfoRead and BlockRead, which take
// FBlocksMutex again themselves.
QStringList TModuleW5::UnreadBlocks() const {
    {
        std::lock_guard lock(FBlocksMutex);
        if (!FInitialBlocksExpected) return {};
    }
    QStringList names;
    if (!InfoRead()) names << Gettext("device information");
    for (const auto& [block, number] : InitialBlocks())
        if (!BlockRead(block, number)) names << BlockName(block, number);
    return names;
}

// A failure does not stop the loop: every other unread block is still tried, and the result is
// false if any failed. Compatibility is checked again before each block. Each block read is copied
// to the UI immediately, so a later failure cannot lose it.
bool TModuleW5::ReadUnreadBlocks() {
    bool all = true;
    if (!InfoRead() && !GetInfo()) all = false;
    for (const auto& [block, number] : InitialBlocks()) {
        if (BlockRead(block, number)) continue;
        if (!GetModuleCompatible() || !ReadBlockIntoDevState(block, number)) {
            all = false;
            continue;
        }
        CopySectionsFrom(BlockSections(block, number));
    }
    return all;
}

// The UI sections a block's variables belong to. A correction block maps through CorrectionSection
// by its number. An unknown block gives no sections.
TSectionNames TModuleW5::BlockSections(TSettingsBlockW5 Block, int Number) const {
    switch (Block) {
    case blkConfiguration: return ConfigurationSections();
    case blkCalibrationParams: return CalibrationSections();
    case blkModel: return {snAppModel};
    case blkCorrection: return {CorrectionSection(TCorrectionBlockW5(Number))};
    case blkMapCorrsRanges: return {snAppMapCorrsRanges};
    case blkMapCorrsValuesB1: return {snAppMapCorrsValuesB1};
    case blkMapCorrsValuesB2: return {snAppMapCorrsValuesB2};
    case blkDiagnosticParams: return DiagnosticsSections();
    case blkAdaptCorrsB1: return {snAppAdaptCorrsB1};
    case blkOBDAdaptTableB1: return {snAppOBDAdaptTableB1};
    case blkOBDAdaptTableB2: return {snAppOBDAdaptTableB2};
    }
    return {};
}

// The decoder stores the answer into the device state before the block is marked as read. If the
// exchange or the decode fails, the block stays unread, so PrepareBlockWrite will read it before a
// later write.
bool TModuleW5::RequestBlock(TSettingsBlockW5 Block, TCommandArray Command) {
    TAnswerArray answer;
    if (!Exchange(Command, answer)) return false;
    if (!(this->*BlockDecoder(Block))(answer)) return false;
    // A numbered block is recorded under the number the ECU put in its answer. An unnumbered block
    // is always recorded under 0.
    const int number = BlockOf(Block).Numbered && answer.size() > size_t(kPayload) ? answer[kPayload] : 0;
    std::lock_guard lock(FBlocksMutex);
    FBlocksRead.insert(BlockKey(Block, number));
    return true;
}

// A numbered request is one byte longer to carry Number in payload byte 0. The final BlockRead
// check means an answer for another block number counts as a failure here, even though
// RequestBlock has marked that other block as read.
bool TModuleW5::ReadBlockIntoDevState(TSettingsBlockW5 Block, int Number) {
    const TBlockW5 b = BlockOf(Block);
    TCommandArray c = NewRequest(b.ReadCode, b.Numbered ? 5 : 4);
    if (b.Numbered) c[kPayload] = static_cast<uint8_t>(Number);
    return RequestBlock(Block, c) && BlockRead(Block, Number);
}

bool TModuleW5::PrepareBlockWrite(TSettingsBlockW5 Block, int Number, const TSectionNames& Sections) {
    {
        std::lock_guard lock(FBlocksMutex);
        FLastWriteRefusal.clear();
    }
    // Once the block has been read this session, the UI values can replace the device state as a
    // whole. An incompatible module gets the same copy but returns false.
    if (!GetModuleCompatible() || BlockRead(Block, Number)) {
        CopySectionsTo(Sections);
        return GetModuleCompatible();
    }
    // The device state holds standard values for this block. The fields the caller changed are
    // those whose UI value differs from the device state (every copy makes the two equal); they
    // are kept, everything else comes from the ECU.
    std::vector<std::pair<int, TBytes>> edits;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Pairs the two states by index, which assumes both list the same variables in the same
        // order. The min guards against the counts differing.
        const int n = std::min(FUIState.VariableCount(), FDevState.VariableCount());
        for (int i = 0; i < n; ++i) {
            const TVariable* u = FUIState.Variable(i);
            const std::optional<TSectionName> section = SectionNameFromText(u->Section());
            // Only writable variables of the sections being written can count as edits. A variable
            // whose section name does not parse is skipped.
            if (!section || !Sections.Contains(*section) || u->ReadOnly()) continue;
            // For example, if only ConfigSwitchingTemp was changed in the UI, this is the one
            // entry kept. After the read below, every other configuration field holds the ECU's
            // value.
            if (u->RawData() != FDevState.Variable(i)->RawData()) edits.emplace_back(i, u->RawData());
        }
    }
    // The read overwrites the device state for the block with the ECU's values. It must come after
    // the edits are collected and before they are reapplied. If it fails, the write is refused,
    // the reason is kept for LastWriteRefusal, and it is registered as an error.
    if (!ReadBlockIntoDevState(Block, Number)) {
        const QString text =
            Format(Gettext("The %s could not be read from the ECU, so it was not written: the settings that "
                           "were not read would have been replaced with standard values."),
                   {BlockName(Block, Number)});
        {
            std::lock_guard lock(FBlocksMutex);
            FLastWriteRefusal = text;
        }
        RegisterError(text);
        return false;
    }
    // The edits are reapplied under the same variable lock as the comparison, so no reader on
    // another thread sees the block half restored.
    std::lock_guard lock(TVariable::AtomicSection());
    for (const auto& [index, raw] : edits) FDevState.Variable(index)->SetRawData(raw, true);
    return true;
}


// This is a minimum only: a longer answer passes. The error text reports the length both as
// [Answer] and as Len, together with the Offset the caller names.
bool TModuleW5::LengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder, int Offset) {
    const int len = static_cast<int>(Answer.size());
    if (len >= Expected) return true;
    RegisterError(Format(QStringLiteral("[W5] %s: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                         {Decoder, len, Offset, len, Expected}));
    return false;
}

// For block answers, the error names the block number the ECU sent (0 if the answer does not reach
// payload byte 0) and reports kPayload + 1, the first data byte, as the offset.
bool TModuleW5::BlockLengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder) {
    const int len = static_cast<int>(Answer.size());
    if (len >= Expected) return true;
    const int block = Answer.size() > size_t(kPayload) ? Answer[kPayload] : 0;
    RegisterError(Format(QStringLiteral("[W5] %s: Block = %d, [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                         {Decoder, block, len, kPayload + 1, len, Expected}));
    return false;
}


// Empty while no identity is known.
QString TModuleW5::Release() const { return FIdentity ? FIdentity->ReleaseLetter() : QString(); }

// A release byte of 0 means unknown, and then every letter, 'A' included, gives false. The
// comparison ignores case: release 'd' satisfies ReleaseFrom('C') but not ReleaseFrom('E').
bool TModuleW5::ReleaseFrom(char Letter) const {
    // Asked for many fields of every answer: the release byte is compared as it is, as
    // ReleaseAtLeast compares the two one-letter texts. Pages ask too, on the user-interface
    // thread, while an identification may be writing the identity on another: under the lock.
    uint8_t release = 0;
    if (FIdentity) {
        std::lock_guard lock(TVariable::AtomicSection());
        release = FDeviceInfo->AppReleaseVersion()->RawData(0);
    }
    return release != 0 && QChar::fromLatin1(char(release)).toUpper() >= QChar::fromLatin1(Letter).toUpper();
}

// Any value other than the five curves maps to snUnknown.
TSectionName TModuleW5::CorrectionSection(TCorrectionBlockW5 Block) {
    switch (Block) {
    case CORRECTION_BLOCK_Psys:
        return snAppCorrPsys;
    case CORRECTION_BLOCK_Tgas:
        return snAppCorrTgas;
    case CORRECTION_BLOCK_Rpm:
        return snAppCorrRpm;
    case CORRECTION_BLOCK_Pcol:
        return snAppCorrPcol;
    case CORRECTION_BLOCK_Tred:
        return snAppCorrTred;
    }
    return snUnknown;
}

// The block is clamped to 0 … 4, so an out-of-range value cannot index past the arrays. A value of
// 7 gives the 6000 section.
TSectionName TModuleW5::RpmMapSection(bool Gas, TRpmMapBlockW5 Block) {
    static const TSectionName petrol[] = {snAppMapPetrol2000, snAppMapPetrol3000, snAppMapPetrol4000,
                                          snAppMapPetrol5000, snAppMapPetrol6000};
    static const TSectionName gas[] = {snAppMapGas2000, snAppMapGas3000, snAppMapGas4000, snAppMapGas5000,
                                       snAppMapGas6000};
    const int b = std::clamp<int>(Block, 0, 4);
    return Gas ? gas[b] : petrol[b];
}

// ---------------------------------------------------------------- identification (0x01 … 0x03)

bool TModuleW5::GetTest(bool RepeatCommandIfError) {
    // The test request goes through TestRequest, which may repeat the command on error when
    // RepeatCommandIfError is set.
    TAnswerArray answer;
    if (!TestRequest(cmdGetTest, RepeatCommandIfError, answer)) return false;
    // A short answer keeps the previous identity (the decoder registers it); the link itself works.
    FIdentity->DecodeTest(answer, [this](const QString& t) { RegisterError(t); });
    // These run in this order only after an answer arrived: the module is marked present, the test
    // section is copied to the UI, and then ModuleDetected is called.
    SetPresentInSession(true);
    CopyFrom(snAppTest);
    ModuleDetected();
    return true;
}

bool TModuleW5::GetInfo() {
    if (!GetModuleCompatible()) return false;
    TCommandArray command = NewRequest(cmdGetInfo);
    TAnswerArray answer;
    // An information answer refused or cut short is asked for again, as an unread settings block
    // is: it says nothing about the firmware, so it is not reported as the device's fault (that
    // report offers an update). The identity stays unread, and visibly so, until then.
    const TManager::TCommandErrorsWithheld withheld(Manager);
    // Any failure leaves FInfoRead false. UnreadBlocks then lists the device information, and
    // ReadUnreadBlocks asks for it again.
    const bool exchanged = Exchange(command, answer);
    if (!exchanged || !FIdentity->DecodeInfo(answer, [](const QString&) {
            if (Manager) Manager->RegisterSessionIncompleteAnswer();
        }))
        return false;
    {
        std::lock_guard lock(FBlocksMutex);
        FInfoRead = true;
    }
    // The identity is copied to both the device-information and the app-information sections only
    // after a complete decode.
    CopyFrom(snDevInfo);
    CopyFrom(snAppInfo);
    return true;
}

// The bootloader request is sent only to a compatible module.
bool TModuleW5::GoToBootloader() { return GetModuleCompatible() && BootloaderRequest(cmdGoToBootloader); }

// ---------------------------------------------------------------- actions (0x04)

TCommandArray TModuleW5::Prepare_DoAction(TDoActionW5 Param) {
    // Every action request carries the action number in frame byte 3, payload byte 0. Its data
    // follow from frame byte 4.
    const auto request = [&](int length) {
        TCommandArray c = NewRequest(cmdDoAction, length);
        c[3] = Param;
        return c;
    };
    switch (Param) {
    case doACT_APP_autoCalibration_START:
    case doACT_APP_autoSetupWithAutoCalibration_START: {
        // A 10-byte request. Payload bytes 1 and 2 carry the initial offset in ticks, byte 3 the
        // two option bits (bit 0 all cylinders, bit 1 the other option), and bytes 4 and 5 the
        // minimum injection time. An InitialOffset of 1.0 ms is sent as 187, that is 0x00 0xBB.
        TCommandArray c = request(10);
        const TAutoCalibrationParams& p = FAutoCalibrationParams;
        PutWord(c, 4, TicksTruncated(p.InitialOffset));
        c[6] = static_cast<uint8_t>((p.OptionAllCylinders ? 1 : 0) | (p.OptionMazdaCar ? 2 : 0));
        PutWord(c, 7, TicksTruncated(p.MinInjTime));
        return c;
    }
    case doACT_APP_gasInjectorsTest_START: {
        TCommandArray c = request(6);
        // The mask is the one the caller set in FGasInjsTestSelectedCylindersMask before calling
        // DoAction.
        c[4] = FGasInjsTestSelectedCylindersMask;
        return c;
    }
    case doACT_APP_setGasEmulatorState:
    case doACT_APP_setGasValveState:
    case doACT_APP_setGasTransistorEmulatorState: {
        // The readings section is copied first, so the mask read next holds the state the user set
        // in the UI.
        CopyTo(snAppReadings);
        TCommandArray c = request(6);
        const char* name = Param == doACT_APP_setGasEmulatorState ? "RealEmulatorsOnOffMask"
                           : Param == doACT_APP_setGasValveState  ? "RealValvePin"
                                                                  : "RealTransistorEmulatorOnOffMask";
        // Only the variable's first raw byte is sent, in payload byte 1.
        c[4] = D(name)->RawData(0);
        return c;
    }
    case doACT_APP_lockDevice:
    case doACT_APP_unLockDevice: {
        TCommandArray c = request(7);
        // The lock code goes high byte first into payload bytes 1 and 2: 1234 is sent as 0x04
        // 0xD2.
        PutWord(c, 4, FDeviceLockCode);
        return c;
    }
    case doACT_APP_writeSoftwareMarkers: {
        // The markers section is copied from the UI before its byte is taken.
        CopyTo(snSoftMarkers);
        TCommandArray c = request(6);
        c[4] = D("SoftwareMarkers")->RawData(0);
        return c;
    }
    case doACT_APP_setNextInspection: {
        CopyTo(snAppChanges);
        // An 8-byte request: the ratio goes in payload byte 1, and the distance's raw bytes start
        // at payload byte 2. Because Put never writes the last byte, at most two distance bytes
        // fit.
        TCommandArray c = request(8);
        c[4] = D("InspectionTimeDistRatio")->RawData(0);
        Put(c, 5, D("NextInspectionDistance"));
        return c;
    }
    case doACT_APP_setGasRelayEmulatorState: {
        TCommandArray c = request(6);
        // Sends the mask last stored by doACT_APP_getGasRelayEmulatorState, or as changed by the
        // caller since.
        c[4] = FRelayEmulatorOnOffMask;
        return c;
    }
    case doACT_APP_determineCamshaftRpmDivider: {
        TCommandArray c = request(7);
        // The rpm value goes high byte first into payload bytes 1 and 2.
        PutWord(c, 4, FSetRpmFromCamshaft);
        return c;
    }
    default:
        break;
    }
    // Actions with no data, as well as unknown ones, are sent as a bare 5-byte request. Only an
    // unknown or out-of-range number is also reported.
    if (Param == doACT_UNKNOWN || Param >= DoActionCountW5)
        RegisterError(Format(QStringLiteral("[W5] Prepare_DoAction {case}: Param = %d"), {int(Param)}));
    return request(5);
}

bool TModuleW5::Decode_DoAction(const TAnswerArray& Answer) {
    // Cases are chosen by the action number the ECU echoes, not by the one that was sent. A frame
    // too short to hold it counts as 0.
    const int param = Answer.size() > size_t(kPayload) ? Answer[kPayload] : 0;
    const auto lengthOk = [&](int expected, const char* caseName) {
        const int len = static_cast<int>(Answer.size());
        if (len >= expected) return true;
        RegisterError(Format(QStringLiteral("[W5] Decode_DoAction %s: Param = %d, [Answer] = %d, Offset = %d, Len = %d, "
                                            "Expected = %d"),
                             {caseName, param, len, kPayload + 1, len, expected}));
        return false;
    };
    // Reads without a bounds check. Every case calls lengthOk first with a minimum that covers the
    // highest byte it reads.
    const auto byte = [&](int frame) { return Answer[size_t(frame)]; };
    switch (param) {
    case doACT_APP_autoCalibration_START:
    case doACT_APP_autoCalibration_STOP:
    case doACT_APP_autoSetup_START:
    case doACT_APP_autoSetup_STOP:
    case doACT_APP_autoVerification_START:
    case doACT_APP_autoVerification_STOP:
    case doACT_APP_mapAdaptation_START:
    case doACT_APP_mapAdaptation_STOP:
    case doACT_APP_gasInjectorsTest_START:
    case doACT_APP_gasInjectorsTest_STOP:
    case doACT_APP_autoSetupWithAutoCalibration_START:
        // Besides the length, payload byte 1 must equal 0xA5 exactly. Any other value returns
        // false.
        if (!lengthOk(6, "{1B}")) return false;
        return byte(4) == 0xA5;
    case doACT_APP_lockDevice:
        // No status byte is checked. Any answer long enough counts as success and asks the manager
        // to refresh the hardware-lock state.
        if (!lengthOk(5, "{doACT_APP_LockDevice}")) return false;
        if (Manager) Manager->SetRefreshHardwareLockRequired(true);
        return true;
    case doACT_APP_unLockDevice:
        // The refresh is requested even when the status in payload byte 1 is non-zero, and then
        // the result is false.
        if (!lengthOk(6, "{doACT_APP_unLockDevice}")) return false;
        if (Manager) Manager->SetRefreshHardwareLockRequired(true);
        return byte(4) == 0;
    case doACT_APP_readSoftwareMarkers:
    case doACT_APP_writeSoftwareMarkers:
        if (!lengthOk(6, "{doACT_APP_xSoftwareMarkers}")) return false;
        // The read answer and the write answer both carry the markers byte. Both are stored the
        // same way and shown in the UI.
        FVars.SoftwareMarkers->SetRawData({byte(4)}, true);
        CopyFrom(snSoftMarkers);
        return true;
    case doACT_APP_GET_STATE: {
        if (!lengthOk(15, "{doACT_APP_GET_STATE}")) return false;
        // The global result is payload byte 4. Bits 0, 1, 2, 3 and 7 become the flags below. For
        // example, 0x09 sets the request and active flags and clears the others.
        const uint8_t global = byte(7);
        FVars.TestModeGlobalResult->SetRawData({global}, true);
        FIsTestModeRequest = (global & 0x01) != 0;
        FIsTestModeInit = (global & 0x02) != 0;
        FIsTestModeInitCanErr = (global & 0x04) != 0;
        FIsTestModeActive = (global & 0x08) != 0;
        FIsNormalModeActive = (global & 0x80) != 0;
        for (int i = 0; i < 6; ++i) FVars.TestModeResults[size_t(i)]->SetRawData({byte(8 + i)}, true);
        CopyFrom(snTestMode);
        return true;
    }
    case doACT_APP_TEST_MODE_INIT_1:
    case doACT_APP_TEST_MODE_INIT_2:
    case doACT_APP_TEST_MODE_INIT_3:
    case doACT_APP_TEST_MODE_REQUEST:
    case doACT_APP_TEST_MODE_EXIT:
        if (!lengthOk(6, "{TEST_MODE}")) return false;
        // Any value is stored and the decode succeeds. The caller judges FTestModeInitResult.
        FTestModeInitResult = byte(4);
        return true;
    case doACT_APP_getGasRelayEmulatorState:
        if (!lengthOk(6, "{doACT_APP_getGasRelayEmulatorState}")) return false;
        // The stored mask is what doACT_APP_setGasRelayEmulatorState sends back later.
        FRelayEmulatorOnOffMask = byte(4);
        return true;
    case doACT_APP_getRpmWithoutAverage:
        // Two data bytes after the action number: the frame needs 7 bytes with its checksum.
        if (!lengthOk(7, "{doACT_APP_getRpmWithoutAverage}")) return false;
        // The first byte is the high one: bytes 0x03 0xE8 give 1000.
        FRpmWithoutAverage = static_cast<uint16_t>(byte(4) * 256 + byte(5));
        return true;
    default:
        break;
    }
    // Actions that carry no answer data need only the 5-byte echo. The test relies on these
    // actions keeping consecutive enum values between the two named ones.
    if (param >= doACT_APP_toGasWithConditions && param <= doACT_APP_determineCamshaftRpmDivider)
        return lengthOk(5, "{0B}");
    RegisterError(Format(QStringLiteral("[W5] Decode_DoAction {case}: Param = %d"), {param}));
    return false;
}

bool TModuleW5::DoAction(TDoActionW5 Param) {
    if (!GetModuleCompatible()) return false;
    TCommandArray command = Prepare_DoAction(Param);
    TAnswerArray answer;
    if (!Exchange(command, answer)) return false;
    // FWriteSettingsPerformed is set after any exchanged answer, even when the decode fails. It is
    // not set when the exchange itself fails.
    const bool result = Decode_DoAction(answer);
    // Any answered action may have changed the ECU: the cycle reads the changes list again.
    FWriteSettingsPerformed = true;
    return result;
}

// ---------------------------------------------------------------- session variables (0x05)

bool TModuleW5::Decode_GetSessionVariables(const TAnswerArray& Answer) {
    // Session fields are stored without any release check.
    if (!LengthOk(Answer, MinSessionVariables, "Decode_GetSessionVariables")) return false;
    for (size_t i = 0; i < std::size(kSessionFields); ++i)
        StoreAnswerField(FVars.Session[i], Answer, kPayload + kSessionFields[i].Payload);
    return true;
}

bool TModuleW5::GetSessionVariables() {
    if (!GetModuleCompatible()) return false;
    if (!Request(NewRequest(cmdGetSessionVariables), &TModuleW5::Decode_GetSessionVariables)) return false;
    CopyFrom(snAppSession);
    return true;
}

// ---------------------------------------------------------------- readings (0x06)

TCommandArray TModuleW5::Prepare_GetReadings(uint32_t Code, uint32_t TimeAndDate) const {
    // A 12-byte request. Payload bytes 0 … 3 carry the computer code and 4 … 7 the time stamp,
    // both high byte first.
    TCommandArray c = NewRequest(cmdGetReadings, 12);
    PutLong(c, 3, Code);
    PutLong(c, 7, TimeAndDate);
    return c;
}

bool TModuleW5::Decode_GetReadings(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinReadings, "Decode_GetReadings")) return false;
    for (size_t i = 0; i < std::size(kReadingsFields); ++i) {
        const TFieldW5& f = kReadingsFields[i];
        // A field from a later release is skipped, so its variable keeps whatever it held before.
        if (f.Release != 'A' && !ReleaseFrom(f.Release)) continue;
        TVariable* v = FVars.Readings[i];
        f.S8 ? StoreS8(v, Answer, kPayload + f.Payload) : StoreAnswerField(v, Answer, kPayload + f.Payload);
    }
    // This must run after the loop. Its test reads RealSystemState, RealPanelOutputs,
    // RealSystemStateFlags3 and the petrol times that this answer has just stored.
    ComputeGasTimesFromModel(Answer);
    return true;
}

void TModuleW5::ComputeGasTimesFromModel(const TAnswerArray& Answer) {
    // At idle on gas, with the idle point learned and the model in use, the ECU's own gas times
    // are not the ones it injects: they follow from the model.
    const bool fromModel = FVars.SystemState->IntValue() == 3 && (FVars.ModelBitOptions->IntValue() & 0x02) &&
                           FVars.IdlePointIsReady->IntValue() >= 1 && (FVars.PanelOutputs->IntValue() & 0x1E) &&
                           !(FVars.SystemStateFlags3->IntValue() & 0x10);
    const auto& model = FDevState.FModelPoints;
    // One gas time per cylinder. Cylinder n's own value sits at payload 16 + 2(n-1), so cylinder 1
    // is at frame 19.
    for (int n = 1; n <= 8; ++n) {
        TVariable* gasVar = FDevState.FRealTimeGas[size_t(n - 1)];
        const int frame = kPayload + 16 + 2 * (n - 1);
        if (fromModel) {
            const double tb = FDevState.FRealTimePetrol[size_t(n - 1)]->DoubleValue();
            // j is the first of the 15 model points whose petrol time exceeds this cylinder's. If
            // none does, the last point, 14, is used.
            int j = 14;
            for (int i = 0; i < 15; ++i)
                if (model[size_t(i)]->Tb()->DoubleValue() > tb) {
                    j = i;
                    break;
                }
            const double divisor = model[size_t(j)]->Tb()->DoubleValue();
            // For example, with tb = 4 ms, point j at Tb 5 and Tg 6, and point 0 at Tg 0.5, the
            // gas time is 0.5 + 4 * 6 / 5 = 5.3 ms. That is about 991.1 ticks, stored as 991
            // (0x03DF).
            const double gas = model[0]->Tg()->DoubleValue() + tb * model[size_t(j)]->Tg()->DoubleValue() / divisor;
            const double raw = RoundHalfEven(gas * 187.0);
            // A model point without a petrol time has no slope: keep the ECU's own value then.
            if (divisor > 0 && std::isfinite(raw) && std::fabs(raw) < 1e15) {
                // Only the low 16 bits of the rounded value are kept, so a negative result wraps.
                const auto word = static_cast<uint16_t>(static_cast<int64_t>(raw) & 0xFFFF);
                gasVar->SetRawData({uint8_t(word >> 8), uint8_t(word & 0xFF)}, true);
                continue;
            }
        }
        StoreAnswerField(gasVar, Answer, frame);
    }
}

uint32_t TModuleW5::TimeAndDateNow() {
    // The stamp counts minutes, and reading the wall clock looks the time zone up each time: it is
    // read again only once a second has passed on the monotonic tick counter.
    const uint32_t now = GetTickCount();
    // The first call always encodes the clock. After that, a cached stamp is reused for up to 1000
    // ticks.
    if (!FTimeAndDateKnown || TicksBetween(FTimeAndDateTick, now) >= 1000) {
        FTimeAndDate = EncodeTimeAndDate(QDateTime::currentDateTime());
        FTimeAndDateTick = now;
        FTimeAndDateKnown = true;
    }
    return FTimeAndDate;
}

uint32_t TModuleW5::ComputerCode() {
    // The code never changes while the program runs; finding it reads the file system.
    if (!FComputerCodeKnown) {
        // The known-flag, not a zero test, marks the cache, so a serial number of 0 is also read
        // only once.
        FComputerCode = GetSystemVolumeSerialNumber();
        FComputerCodeKnown = true;
    }
    return FComputerCode;
}

bool TModuleW5::GetReadings() {
    if (!GetModuleCompatible()) return false;
    // The mark is taken before the request, and ReadingsReceived gets it only after a successful
    // decode and copy. A failed request leaves the readings unmarked.
    const uint32_t mark = ReadingsMark();
    TCommandArray command = Prepare_GetReadings(ComputerCode(), TimeAndDateNow());
    if (!Request(command, &TModuleW5::Decode_GetReadings)) return false;
    CopyFrom(snAppReadings);
    ReadingsReceived(mark);
    return true;
}

TReadingsState TModuleW5::ReadingsState(const TVariable* Variable) const {
    const TReadingsState state = TBaseModule::ReadingsState(Variable);
    // While the injector test runs only its own answer is read, and it carries a few readings:
    // the others are not measured then.
    if (state == rsNotReceived || !WorkTypeGasInjsEfficiencyTestActive()) return state;
    const auto& carried = FVars.GasInjTestReadings;
    return std::find(carried.begin(), carried.end(), Variable) != carried.end() ? state : rsNotReceived;
}

// ---------------------------------------------------------------- configuration (0x07, 0x08)

bool TModuleW5::Decode_ReadConfiguration(const TAnswerArray& Answer) {
    // The decode only stores into the device state. ReadConfiguration or WriteConfiguration copies
    // the sections to the UI afterwards.
    if (!LengthOk(Answer, MinConfiguration, "Decode_ReadConfiguration")) return false;
    for (size_t i = 0; i < std::size(kConfigurationFields); ++i) {
        const TFieldW5& f = kConfigurationFields[i];
        if (f.Release != 'A' && !ReleaseFrom(f.Release)) continue;
        TVariable* v = FVars.Configuration[i];
        f.S8 ? StoreS8(v, Answer, kPayload + f.Payload) : StoreAnswerField(v, Answer, kPayload + f.Payload);
    }
    return true;
}

// Fields from a later release than the ECU's are not written, so their bytes stay as NewRequest
// made them.
TCommandArray TModuleW5::Prepare_WriteConfiguration() const {
    TCommandArray c = NewRequest(cmdWriteConfiguration, WriteConfigurationLength);
    for (size_t i = 0; i < std::size(kConfigurationFields); ++i) {
        const TFieldW5& f = kConfigurationFields[i];
        if (f.Release != 'A' && !ReleaseFrom(f.Release)) continue;
        const TVariable* v = FVars.Configuration[i];
        f.S8 ? PutS8(c, kPayload + f.Payload, v) : Put(c, kPayload + f.Payload, v);
    }
    return c;
}

bool TModuleW5::ReadConfiguration(const TSectionNames& Sections) {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkConfiguration, NewRequest(cmdReadConfiguration))) return false;
    CopySectionsFrom(Sections);
    return true;
}

bool TModuleW5::WriteConfiguration(const TSectionNames& Sections) {
    // The ECU recomputes its pressure correction when the working pressure changes. The value is
    // the UI state's: read under the variable lock, since this may run on the worker.
    const auto pressure = [this] {
        std::lock_guard lock(TVariable::AtomicSection());
        return U("ConfigWorkingPressure")->DoubleValue();
    };
    // Read before PrepareBlockWrite, which may re-read the block or copy the UI into the device
    // state.
    const double pressureBefore = pressure();
    if (!PrepareBlockWrite(blkConfiguration, 0, Sections)) return false;
    if (!RequestBlock(blkConfiguration, Prepare_WriteConfiguration())) return false;
    CopySectionsFrom(Sections);
    // The UI now holds the ECU's answer. If its working pressure differs from the value before,
    // the Psys curve is read again. A failure of that read does not change the result.
    if (pressure() != pressureBefore) ReadCorrectionBlock(CORRECTION_BLOCK_Psys);
    return true;
}

// ---------------------------------------------------------------- calibration parameters (0x09, 0x0A)

bool TModuleW5::Decode_ReadCalibrationParams(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinCalibrationParams, "Decode_ReadCalibrationParams")) return false;
    for (size_t i = 0; i < std::size(kCalibrationParamsFields); ++i)
        StoreAnswerField(FVars.CalibrationParams[i], Answer, kPayload + kCalibrationParamsFields[i].Payload);
    return true;
}

TCommandArray TModuleW5::Prepare_WriteCalibrationParams() const {
    // A 19-byte request: the ten fields occupy payload 0 … 13, and payload 14 is then set to 1.
    TCommandArray c = NewRequest(cmdWriteCalibrationParams, 19);
    for (size_t i = 0; i < std::size(kCalibrationParamsFields); ++i)
        Put(c, kPayload + kCalibrationParamsFields[i].Payload, FVars.CalibrationParams[i]);
    c[kPayload + 14] = 1;
    return c;
}

bool TModuleW5::ReadCalibrationParams(const TSectionNames& Sections) {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkCalibrationParams, NewRequest(cmdReadCalibrationParams))) return false;
    CopySectionsFrom(Sections);
    return true;
}

bool TModuleW5::WriteCalibrationParams(const TSectionNames& Sections) {
    if (!PrepareBlockWrite(blkCalibrationParams, 0, Sections)) return false;
    if (!RequestBlock(blkCalibrationParams, Prepare_WriteCalibrationParams())) return false;
    CopySectionsFrom(Sections);
    return true;
}

// ---------------------------------------------------------------- calibration model (0x0B, 0x0C)

namespace {
// The model's 34 times in the order they travel.
std::vector<TVariable*> ModelTimes(const TDevStateW5& s) {
    // Two idle points' petrol times, then their gas times, then all model petrol times, then all
    // model gas times. At 2 bytes each, 34 times fill frames 3 … 70 of the 72-byte write request.
    std::vector<TVariable*> t{s.FIdlePoints[0]->Tb(), s.FIdlePoints[1]->Tb(), s.FIdlePoints[0]->Tg(),
                              s.FIdlePoints[1]->Tg()};
    for (const auto& p : s.FModelPoints) t.push_back(p->Tb());
    for (const auto& p : s.FModelPoints) t.push_back(p->Tg());
    return t;
}
} // namespace

bool TModuleW5::Decode_ReadModel(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinModel, "Decode_ReadModel")) return false;
    int frame = kPayload;
    for (TVariable* v : ModelTimes(FDevState)) {
        StoreAnswerField(v, Answer, frame);
        frame += 2;
    }
    // The UI state is told the model came from the device, in addition to the device state being
    // filled.
    FUIState.ModelReadFromDevice();
    return true;
}

TCommandArray TModuleW5::Prepare_WriteModel() const {
    TCommandArray c = NewRequest(cmdWriteModel, 72);
    int frame = kPayload;
    for (TVariable* v : ModelTimes(FDevState)) {
        Put(c, frame, v);
        frame += 2;
    }
    return c;
}

bool TModuleW5::ReadModel() {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkModel, NewRequest(cmdReadModel))) return false;
    CopyFrom(snAppModel);
    return true;
}

bool TModuleW5::WriteModel() {
    // The model is one unnumbered block, so the read-before-write rule of PrepareBlockWrite
    // applies to it as a whole.
    if (!PrepareBlockWrite(blkModel, 0, {snAppModel})) return false;
    if (!RequestBlock(blkModel, Prepare_WriteModel())) return false;
    CopyFrom(snAppModel);
    return true;
}

// ---------------------------------------------------------------- petrol and gas maps (0x0D, 0x0E, 0x0F, 0x26)

void TModuleW5::ClearMapPoint(TMapPoint& Point) {
    // Zeros both the raw fields and the derived local values. PutMapPoint then treats the point as
    // unused.
    Point.Tb()->SetRawData({0, 0}, true);
    Point.RpmClass()->SetRawData({0}, true);
    Point.PcolClass()->SetRawData({0}, true);
    Point.LocalRpm()->SetDoubleValue(0);
    Point.LocalPcol()->SetDoubleValue(0);
}

// Each point is 4 bytes: the petrol time word, then an rpm class byte, then a pressure class byte.
void TModuleW5::StoreMapPoint(TMapPoint& Point, const TAnswerArray& Answer, int Frame) {
    StoreAnswerField(Point.Tb(), Answer, Frame);
    StoreAnswerField(Point.RpmClass(), Answer, Frame + 2);
    StoreAnswerField(Point.PcolClass(), Answer, Frame + 3);
    // The class becomes an rpm value: with a minimum of 800, a step of 250 and class 6, the rpm is
    // 2300. The pressure is derived the same way but without rounding.
    const double rpm = D("SessionMinInterestingRpm")->DoubleValue() +
                       Point.RpmClass()->IntValue() * D("SessionRpmClassStep")->DoubleValue();
    Point.LocalRpm()->SetDoubleValue(RoundHalfEven(rpm));
    Point.LocalPcol()->SetDoubleValue(Point.PcolClass()->IntValue() * D("SessionPcolClassStep")->DoubleValue() +
                                      D("SessionMinInterestingPcol")->DoubleValue());
}

bool TModuleW5::Decode_MapBlock(const TAnswerArray& Answer, bool Gas, const char* Decoder) {
    if (!BlockLengthOk(Answer, MinMapBlock, Decoder)) return false;
    // Decoding is guided by the block number echoed in payload byte 0. Blocks 0 … 3 each cover 20
    // of the 80 map points.
    const int block = Answer[kPayload];
    if (block > MAP_BLOCK_3) return false;
    const int last = D(Gas ? "RealLastGasMapPointIdx" : "RealLastPetrolMapPointIdx")->IntValue();
    auto& map = Gas ? FDevState.FMapGas : FDevState.FMapPetrol;
    for (int pos = 0; pos < 20; ++pos) {
        const int index = 20 * block + pos;
        TMapPoint& point = *map[size_t(index)];
        // Points beyond the ECU's last index are cleared. With last = 25, block 1 stores indices
        // 20 … 25 and clears 26 … 39, and block 2 clears all its points.
        if (index > last)
            ClearMapPoint(point);
        else
            StoreMapPoint(point, Answer, kPayload + 1 + 4 * pos);
    }
    return true;
}

bool TModuleW5::Decode_ReadMapPetrol(const TAnswerArray& Answer) {
    return Decode_MapBlock(Answer, false, "Decode_ReadMapPetrol");
}
bool TModuleW5::Decode_GetMapGas(const TAnswerArray& Answer) { return Decode_MapBlock(Answer, true, "Decode_GetMapGas"); }

namespace {
// A map point's four bytes as they travel; whether any of them is set.
bool PutMapPoint(TCommandArray& c, int Frame, const TMapPoint& p) {
    Put(c, Frame, p.Tb());
    Put(c, Frame + 2, p.RpmClass());
    Put(c, Frame + 3, p.PcolClass());
    // A point whose four bytes are all zero, as ClearMapPoint leaves it, is not counted as used.
    return c[size_t(Frame)] || c[size_t(Frame) + 1] || c[size_t(Frame) + 2] || c[size_t(Frame) + 3];
}
} // namespace

TCommandArray TModuleW5::Prepare_WriteMapBlock(uint8_t Code, bool Gas, uint8_t Block) const {
    // An 86-byte request: the block number at payload 0, 20 points of 4 bytes at payload 1 … 80,
    // and the used count at payload 81.
    TCommandArray c = NewRequest(Code, 86);
    // An out-of-range block returns the request without even its block byte set.
    if (Block > MAP_BLOCK_3) return c;
    c[kPayload] = Block;
    const auto& map = Gas ? FDevState.FMapGas : FDevState.FMapPetrol;
    int used = 0;
    for (int pos = 0; pos < 20; ++pos)
        if (PutMapPoint(c, kPayload + 1 + 4 * pos, *map[size_t(20 * Block + pos)])) ++used;
    c[kPayload + 81] = static_cast<uint8_t>(used);
    return c;
}

bool TModuleW5::ReadMapPetrolBlock(TMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdReadMapPetrolBlock, 5);
    c[kPayload] = Block;
    if (!Request(c, &TModuleW5::Decode_ReadMapPetrol)) return false;
    CopyFrom(snAppMapPetrol);
    return true;
}

bool TModuleW5::WriteMapPetrolBlock(TMapBlockW5 Block) {
    // The UI map goes into the device state before the compatibility check. The answer is decoded
    // as a read of the same block.
    CopyTo(snAppMapPetrol);
    if (!GetModuleCompatible()) return false;
    if (!Request(Prepare_WriteMapBlock(cmdWriteMapPetrolBlock, false, Block), &TModuleW5::Decode_ReadMapPetrol))
        return false;
    CopyFrom(snAppMapPetrol);
    return true;
}

bool TModuleW5::GetMapGasBlock(TMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdGetMapGasBlock, 5);
    c[kPayload] = Block;
    if (!Request(c, &TModuleW5::Decode_GetMapGas)) return false;
    CopyFrom(snAppMapGas);
    return true;
}

bool TModuleW5::TestWriteMapGasBlock(TMapBlockW5 Block) {
    CopyTo(snAppMapGas);
    if (!GetModuleCompatible()) return false;
    if (!Request(Prepare_WriteMapBlock(cmdTestWriteMapGasBlock, true, Block), &TModuleW5::Decode_GetMapGas))
        return false;
    CopyFrom(snAppMapGas);
    return true;
}

bool TModuleW5::ReadWholeMap(bool Gas) {
    // The counter holds the index up to which the map has already been read this session.
    TVariable* counter = D(Gas ? "LocalLastGasMapPointIdx" : "LocalLastPetrolMapPointIdx");
    const int last = D(Gas ? "RealLastGasMapPointIdx" : "RealLastPetrolMapPointIdx")->IntValue();
    std::atomic<bool>& readAll = Gas ? FReadAllGasMapBlocks : FReadAllPetrolMapBlocks;
    const TSectionName section = Gas ? snAppMapGas : snAppMapPetrol;
    // A requested full read takes the flag atomically, so a request made during this read is not
    // lost.
    if (readAll.exchange(false)) {
        counter->SetIntValue(0);
    } else {
        // A map that shrank (cleared by the ECU) is read whole; one that did not grow not at all.
        if (last < counter->IntValue()) counter->SetIntValue(0);
        if (counter->IntValue() == last) return true;
    }
    for (int block = MAP_BLOCK_0; block <= MAP_BLOCK_3; ++block) {
        const int start = 20 * block, end = start + 20;
        const int c = counter->IntValue();
        // Only the block holding the counter is read. Reading it moves the counter to min(last,
        // end), which brings the next block into range. With last = 45: block 0 moves it to 20,
        // block 1 to 40, block 2 to 45, and block 3 is skipped.
        if (c < start || c >= end) continue;
        const bool ok = Gas ? GetMapGasBlock(TMapBlockW5(block)) : ReadMapPetrolBlock(TMapBlockW5(block));
        // A failed block returns at once. The counter keeps the progress made so far, and the next
        // call resumes there.
        if (!ok) return false;
        counter->SetIntValue(std::min(last, end));
        CopyFrom(section);
    }
    auto& map = Gas ? FDevState.FMapGas : FDevState.FMapPetrol;
    // Points after the counter are cleared. With last = 45, indices 46 … 79 are cleared.
    for (int i = counter->IntValue() + 1; i < 80; ++i) ClearMapPoint(*map[size_t(i)]);
    CopyFrom(section);
    return true;
}

bool TModuleW5::ReadMapPetrol() { return ReadWholeMap(false); }
bool TModuleW5::GetMapGas() { return ReadWholeMap(true); }

bool TModuleW5::WriteMapPetrol() {
    bool result = false;
    // Stops at the first block that fails. The result is that of the last block attempted, so
    // false whenever any block fails.
    for (int b = MAP_BLOCK_0; b <= MAP_BLOCK_3; ++b)
        if (!(result = WriteMapPetrolBlock(TMapBlockW5(b)))) break;
    return result;
}

bool TModuleW5::TestWriteMapGas() {
    bool result = false;
    for (int b = MAP_BLOCK_0; b <= MAP_BLOCK_3; ++b)
        if (!(result = TestWriteMapGasBlock(TMapBlockW5(b)))) break;
    return result;
}

// ---------------------------------------------------------------- maps by rpm band (0x1D, 0x1E, 0x1F, 0x27)

bool TModuleW5::Decode_RpmMapBlock(const TAnswerArray& Answer, bool Gas, const char* Decoder) {
    // Rpm bands 2000 … 6000 each hold 10 points of 4 bytes after the block byte.
    if (!BlockLengthOk(Answer, MinRpmMapBlock, Decoder)) return false;
    const int block = Answer[kPayload];
    if (block > RPM_MAP_BLOCK_6000) return false;
    const int count = (Gas ? FVars.GasBandCounts : FVars.PetrolBandCounts)[size_t(block)]->IntValue();
    auto& band = Gas ? FDevState.FMapGasRpm[size_t(block)] : FDevState.FMapPetrolRpm[size_t(block)];
    for (int pos = 0; pos < 10; ++pos) {
        // A position is cleared only when it exceeds the band's count value. With a count of 3,
        // positions 0 … 3 are stored and 4 … 9 cleared.
        if (pos > count)
            ClearMapPoint(*band[size_t(pos)]);
        else
            StoreMapPoint(*band[size_t(pos)], Answer, kPayload + 1 + 4 * pos);
    }
    return true;
}

bool TModuleW5::Decode_ReadRpmMapPetrol(const TAnswerArray& Answer) {
    return Decode_RpmMapBlock(Answer, false, "Decode_ReadRpmMapPetrol");
}
bool TModuleW5::Decode_GetRpmMapGas(const TAnswerArray& Answer) {
    return Decode_RpmMapBlock(Answer, true, "Decode_GetRpmMapGas");
}

TCommandArray TModuleW5::Prepare_WriteRpmMapBlock(uint8_t Code, bool Gas, uint8_t Block) const {
    // A 46-byte request: the block byte, 40 point bytes at payload 1 … 40, and the used count at
    // payload 41. Unlike the 80-point map, the block byte is set even for an out-of-range block.
    TCommandArray c = NewRequest(Code, 46);
    c[kPayload] = Block;
    if (Block > RPM_MAP_BLOCK_6000) return c;
    const auto& band = Gas ? FDevState.FMapGasRpm[Block] : FDevState.FMapPetrolRpm[Block];
    int used = 0;
    for (int pos = 0; pos < 10; ++pos)
        if (PutMapPoint(c, kPayload + 1 + 4 * pos, *band[size_t(pos)])) ++used;
    c[kPayload + 41] = static_cast<uint8_t>(used);
    return c;
}

bool TModuleW5::ReadRpmMapPetrolBlock(TRpmMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdReadRpmMapPetrolBlock, 5);
    c[kPayload] = Block;
    if (!Request(c, &TModuleW5::Decode_ReadRpmMapPetrol)) return false;
    CopyFrom(RpmMapSection(false, Block));
    return true;
}

bool TModuleW5::WriteRpmMapPetrolBlock(TRpmMapBlockW5 Block) {
    // The band's UI section goes into the device state first. The answer is decoded as a read of
    // that band.
    CopyTo(RpmMapSection(false, Block));
    if (!GetModuleCompatible()) return false;
    if (!Request(Prepare_WriteRpmMapBlock(cmdWriteRpmMapPetrolBlock, false, Block), &TModuleW5::Decode_ReadRpmMapPetrol))
        return false;
    CopyFrom(RpmMapSection(false, Block));
    return true;
}

bool TModuleW5::GetRpmMapGasBlock(TRpmMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdGetRpmMapGasBlock, 5);
    c[kPayload] = Block;
    if (!Request(c, &TModuleW5::Decode_GetRpmMapGas)) return false;
    CopyFrom(RpmMapSection(true, Block));
    return true;
}

bool TModuleW5::TestWriteRpmMapGasBlock(TRpmMapBlockW5 Block) {
    CopyTo(RpmMapSection(true, Block));
    if (!GetModuleCompatible()) return false;
    if (!Request(Prepare_WriteRpmMapBlock(cmdTestWriteRpmMapGasBlock, true, Block), &TModuleW5::Decode_GetRpmMapGas))
        return false;
    CopyFrom(RpmMapSection(true, Block));
    return true;
}

namespace {
// Visits the bands 2000 … 6000 in order and stops at the first failure. It returns false if any
// band failed.
template <class F> bool EachRpmBlock(F f) {
    bool result = false;
    for (int b = RPM_MAP_BLOCK_2000; b <= RPM_MAP_BLOCK_6000; ++b)
        if (!(result = f(TRpmMapBlockW5(b)))) break;
    return result;
}
} // namespace

bool TModuleW5::ReadRpmMapPetrol() { return EachRpmBlock([this](TRpmMapBlockW5 b) { return ReadRpmMapPetrolBlock(b); }); }
bool TModuleW5::WriteRpmMapPetrol() { return EachRpmBlock([this](TRpmMapBlockW5 b) { return WriteRpmMapPetrolBlock(b); }); }
bool TModuleW5::GetRpmMapGas() { return EachRpmBlock([this](TRpmMapBlockW5 b) { return GetRpmMapGasBlock(b); }); }
bool TModuleW5::TestWriteRpmMapGas() {
    return EachRpmBlock([this](TRpmMapBlockW5 b) { return TestWriteRpmMapGasBlock(b); });
}

// ---------------------------------------------------------------- corrections (0x10, 0x11)

namespace {
// Any number other than the four named curves, including an out-of-range one, selects the Psys
// curve.
const std::vector<std::unique_ptr<TCorrectionPoint>>& Curve(const TDevStateW5& s, int Block) {
    switch (Block) {
    case CORRECTION_BLOCK_Tgas:
        return s.FCorrectionTgas;
    case CORRECTION_BLOCK_Rpm:
        return s.FCorrectionRpm;
    case CORRECTION_BLOCK_Pcol:
        return s.FCorrectionPcol;
    case CORRECTION_BLOCK_Tred:
        return s.FCorrectionTred;
    default:
        return s.FCorrectionPsys;
    }
}
} // namespace

bool TModuleW5::Decode_ReadCorrection(const TAnswerArray& Answer) {
    if (!BlockLengthOk(Answer, MinCorrection, "Decode_ReadCorrection")) return false;
    // Curves 0 … Tred are accepted. A larger echoed number fails the decode and leaves the block
    // unread.
    const int type = Answer[kPayload];
    if (type > CORRECTION_BLOCK_Tred) return false;
    const auto& curve = Curve(FDevState, type);
    // 19 range bytes at payload 1 … 19, then 20 value bytes at payload 20 … 39.
    for (int i = 0; i < 19; ++i) StoreAnswerField(curve[size_t(i)]->Range(), Answer, kPayload + 1 + i);
    for (int i = 0; i < 20; ++i) StoreAnswerField(curve[size_t(i)]->Value(), Answer, kPayload + 20 + i);
    return true;
}

TCommandArray TModuleW5::Prepare_WriteCorrectionBlock(uint8_t Block) const {
    // A 44-byte request with the same layout as the answer. An out-of-range curve leaves only the
    // block byte set.
    TCommandArray c = NewRequest(cmdWriteCorrectionBlock, 44);
    c[kPayload] = Block;
    if (Block > CORRECTION_BLOCK_Tred) return c;
    const auto& curve = Curve(FDevState, Block);
    for (int i = 0; i < 19; ++i) Put(c, kPayload + 1 + i, curve[size_t(i)]->Range());
    for (int i = 0; i < 20; ++i) Put(c, kPayload + 20 + i, curve[size_t(i)]->Value());
    return c;
}

bool TModuleW5::ReadCorrectionBlock(TCorrectionBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdReadCorrectionBlock, 5);
    c[kPayload] = Block;
    if (!RequestBlock(blkCorrection, c)) return false;
    CopyFrom(CorrectionSection(Block));
    return true;
}

bool TModuleW5::WriteCorrectionBlock(TCorrectionBlockW5 Block) {
    if (!PrepareBlockWrite(blkCorrection, Block, {CorrectionSection(Block)})) return false;
    if (!RequestBlock(blkCorrection, Prepare_WriteCorrectionBlock(Block))) return false;
    CopyFrom(CorrectionSection(Block));
    return true;
}

bool TModuleW5::ReadCorrectionBlocks(bool Write) {
    const auto one = [&](TCorrectionBlockW5 b) { return Write ? WriteCorrectionBlock(b) : ReadCorrectionBlock(b); };
    bool result = false;
    // The first failing base curve ends the loop with false. The Tred curve is attempted only from
    // release C, and its result then decides the return value.
    for (int b = CORRECTION_BLOCK_Psys; b <= CORRECTION_BLOCK_Pcol; ++b)
        if (!(result = one(TCorrectionBlockW5(b)))) return false;
    // The reducer-temperature curve came with release C.
    if (ReleaseFrom('C')) result = one(CORRECTION_BLOCK_Tred);
    return result;
}

bool TModuleW5::ReadCorrections() { return ReadCorrectionBlocks(false); }
bool TModuleW5::WriteCorrections() { return ReadCorrectionBlocks(true); }

// ---------------------------------------------------------------- correction maps (0x12 … 0x17)

bool TModuleW5::Decode_ReadMapCorrsRanges(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinMapCorrsRanges, "Decode_ReadMapCorrsRanges")) return false;
    // The one ranges answer is stored into both banks, and each recomputes its local values for
    // the current release.
    for (TMapCorrs* bank : {FDevState.ConfigMapCorrsBank1.get(), FDevState.ConfigMapCorrsBank2.get()}) {
        StoreAnswerField(bank->CorrsType(), Answer, kPayload);
        for (int i = 0; i < TMapCorrs::AxisCount; ++i) {
            StoreAnswerField(bank->RangeX(i), Answer, kPayload + 1 + i);
            StoreAnswerField(bank->RangeY(i), Answer, kPayload + 13 + i);
        }
        bank->UpdateLocalValues(Release());
    }
    return true;
}

TCommandArray TModuleW5::Prepare_WriteMapCorrsRanges() {
    // Only bank 1 is encoded. Its raw values are recomputed from the local ones before being sent,
    // which is why this method cannot be const.
    TMapCorrs& bank = *FDevState.ConfigMapCorrsBank1;
    bank.UpdateRawValues(Release());
    TCommandArray c = NewRequest(cmdWriteMapCorrsRanges, 29);
    Put(c, kPayload, bank.CorrsType());
    for (int i = 0; i < TMapCorrs::AxisCount; ++i) {
        Put(c, kPayload + 1 + i, bank.RangeX(i));
        Put(c, kPayload + 13 + i, bank.RangeY(i));
    }
    return c;
}

bool TModuleW5::ReadMapCorrsRanges() {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkMapCorrsRanges, NewRequest(cmdReadMapCorrsRanges))) return false;
    CopyFrom(snAppMapCorrsRanges);
    return true;
}

bool TModuleW5::WriteMapCorrsRanges() {
    if (!PrepareBlockWrite(blkMapCorrsRanges, 0, {snAppMapCorrsRanges})) return false;
    if (!RequestBlock(blkMapCorrsRanges, Prepare_WriteMapCorrsRanges())) return false;
    CopyFrom(snAppMapCorrsRanges);
    return true;
}

bool TModuleW5::Decode_MapCorrsValues(const TAnswerArray& Answer, int Bank, const char* Decoder) {
    if (!BlockLengthOk(Answer, MinMapCorrsValues, Decoder)) return false;
    const int block = Answer[kPayload];
    // The table has rows 0 … 11 only: another block number has nothing to fill.
    if (block > CORRS_MAP_BLOCK_1) return false;
    TMapCorrs& bank = Bank == 1 ? *FDevState.ConfigMapCorrsBank1 : *FDevState.ConfigMapCorrsBank2;
    // Each block carries 6 rows of 12 values. Block b fills rows 6b … 6b+5: in block 1, k = 13
    // goes to row 7, column 1.
    for (int k = 0; k < 72; ++k) StoreS8(bank.Value(6 * block + k / 12, k % 12), Answer, kPayload + 1 + k);
    return true;
}

bool TModuleW5::Decode_ReadMapCorrsValuesB1(const TAnswerArray& Answer) {
    return Decode_MapCorrsValues(Answer, 1, "Decode_ReadMapCorrsValuesB1");
}
bool TModuleW5::Decode_ReadMapCorrsValuesB2(const TAnswerArray& Answer) {
    return Decode_MapCorrsValues(Answer, 2, "Decode_ReadMapCorrsValuesB2");
}

TCommandArray TModuleW5::Prepare_WriteMapCorrsValuesBlock(int Bank, uint8_t Block) const {
    // A 77-byte request: the block byte, then 72 signed values in the same order as the answer.
    TCommandArray c = NewRequest(Bank == 1 ? cmdWriteMapCorrsValuesB1Block : cmdWriteMapCorrsValuesB2Block, 77);
    c[kPayload] = Block;
    if (Block > CORRS_MAP_BLOCK_1) return c;
    const TMapCorrs& bank = Bank == 1 ? *FDevState.ConfigMapCorrsBank1 : *FDevState.ConfigMapCorrsBank2;
    for (int k = 0; k < 72; ++k) PutS8(c, kPayload + 1 + k, bank.Value(6 * Block + k / 12, k % 12));
    return c;
}

bool TModuleW5::ReadMapCorrsValuesB1Block(TCorrsMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdReadMapCorrsValuesB1Block, 5);
    c[kPayload] = Block;
    if (!RequestBlock(blkMapCorrsValuesB1, c)) return false;
    CopyFrom(snAppMapCorrsValuesB1);
    return true;
}

bool TModuleW5::ReadMapCorrsValuesB2Block(TCorrsMapBlockW5 Block) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdReadMapCorrsValuesB2Block, 5);
    c[kPayload] = Block;
    if (!RequestBlock(blkMapCorrsValuesB2, c)) return false;
    CopyFrom(snAppMapCorrsValuesB2);
    return true;
}

bool TModuleW5::WriteMapCorrsValuesB1Block(TCorrsMapBlockW5 Block) {
    if (!PrepareBlockWrite(blkMapCorrsValuesB1, Block, {snAppMapCorrsValuesB1})) return false;
    if (!RequestBlock(blkMapCorrsValuesB1, Prepare_WriteMapCorrsValuesBlock(1, Block))) return false;
    CopyFrom(snAppMapCorrsValuesB1);
    return true;
}

bool TModuleW5::WriteMapCorrsValuesB2Block(TCorrsMapBlockW5 Block) {
    if (!PrepareBlockWrite(blkMapCorrsValuesB2, Block, {snAppMapCorrsValuesB2})) return false;
    if (!RequestBlock(blkMapCorrsValuesB2, Prepare_WriteMapCorrsValuesBlock(2, Block))) return false;
    CopyFrom(snAppMapCorrsValuesB2);
    return true;
}

bool TModuleW5::ReadMapCorrsValuesB1() {
    // The second half is not asked for if the first fails.
    return ReadMapCorrsValuesB1Block(CORRS_MAP_BLOCK_0) && ReadMapCorrsValuesB1Block(CORRS_MAP_BLOCK_1);
}
bool TModuleW5::ReadMapCorrsValuesB2() {
    return ReadMapCorrsValuesB2Block(CORRS_MAP_BLOCK_0) && ReadMapCorrsValuesB2Block(CORRS_MAP_BLOCK_1);
}
bool TModuleW5::WriteMapCorrsValuesB1() {
    return WriteMapCorrsValuesB1Block(CORRS_MAP_BLOCK_0) && WriteMapCorrsValuesB1Block(CORRS_MAP_BLOCK_1);
}
bool TModuleW5::WriteMapCorrsValuesB2() {
    return WriteMapCorrsValuesB2Block(CORRS_MAP_BLOCK_0) && WriteMapCorrsValuesB2Block(CORRS_MAP_BLOCK_1);
}

// ---------------------------------------------------------------- diagnostic parameters (0x18, 0x19)

bool TModuleW5::Decode_ReadDiagnosticParams(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinDiagnosticParams, "Decode_ReadDiagnosticParams")) return false;
    // The whole block is one option byte.
    StoreAnswerField(FVars.DiagnosticBitOptions, Answer, kPayload);
    return true;
}

TCommandArray TModuleW5::Prepare_WriteDiagnosticParams() const {
    TCommandArray c = NewRequest(cmdWriteDiagnosticParams, 5);
    Put(c, kPayload, FVars.DiagnosticBitOptions);
    return c;
}

bool TModuleW5::ReadDiagnosticParams(const TSectionNames& Sections) {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkDiagnosticParams, NewRequest(cmdReadDiagnosticParams))) return false;
    CopySectionsFrom(Sections);
    return true;
}

bool TModuleW5::WriteDiagnosticParams(const TSectionNames& Sections) {
    if (!PrepareBlockWrite(blkDiagnosticParams, 0, Sections)) return false;
    if (!RequestBlock(blkDiagnosticParams, Prepare_WriteDiagnosticParams())) return false;
    CopySectionsFrom(Sections);
    return true;
}

// ---------------------------------------------------------------- error memory (0x1A, 0x1B)

bool TModuleW5::Decode_ReadActualEepromErrors(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinEepromErrors, "Decode_ReadActualEepromErrors")) return false;
    // The four actual-error bytes come first. The error records follow them at 2 bytes each.
    for (int i = 0; i < 4; ++i) StoreAnswerField(FDevState.FActualErrorsByte[size_t(i)], Answer, kPayload + i);
    const int count = EepromErrorsCount();
    for (int i = 0; i < count; ++i) {
        const size_t frame = size_t(kPayload + 4 + 2 * i);
        // A shorter answer stops the loop, so errors past its end keep their previous values.
        if (frame + 2 > AnswerDataEnd(Answer)) break;
        // In byte a, bit 0 is the recording flag, bits 1-2 the action, bits 3-6 the count and bit
        // 7 the overflow. For 0x9B these are 1, 1, 3 and 1.
        const uint8_t a = Answer[frame], b = Answer[frame + 1];
        TEepromError& e = *FDevState.FEepromErrors[size_t(i)];
        e.RecordingActive()->SetRawData({uint8_t(a & 0x01)}, true);
        e.Action()->SetRawData({uint8_t((a >> 1) & 0x03)}, true);
        e.OccursCount()->SetRawData({uint8_t((a >> 3) & 0x0F)}, true);
        e.TimeOfLastOccurOverflow()->SetRawData({uint8_t(a >> 7)}, true);
        e.TimeOfLastOccur()->SetRawData({b}, true);
    }
    return true;
}

// The count depends on the release: 32 errors from E, 31 from B, and 29 before that.
int TModuleW5::EepromErrorsCount() const { return ReleaseFrom('E') ? 32 : ReleaseFrom('B') ? 31 : 29; }

TCommandArray TModuleW5::Prepare_WriteEepromErrors() const {
    // The request always has room for 32 errors; the bytes of errors this ECU's release does not
    // store stay 0: what the program holds for them is only its defaults, never the ECU's.
    TCommandArray c = NewRequest(cmdWriteEepromErrors, 36);
    const int count = EepromErrorsCount();
    for (int i = 0; i < count; ++i) {
        const TEepromError& e = *FDevState.FEepromErrors[size_t(i)];
        // The write packs differently from the read: action + 16 * recording. Action 2 with
        // recording on gives 0x12.
        c[size_t(kPayload + i)] = static_cast<uint8_t>((e.Action()->IntValue() + 16 * e.RecordingActive()->IntValue()) & 0xFF);
    }
    return c;
}

bool TModuleW5::ReadActualEepromErrors() {
    if (!GetModuleCompatible()) return false;
    if (!Request(NewRequest(cmdReadActualEepromErrors), &TModuleW5::Decode_ReadActualEepromErrors)) return false;
    CopyFrom(snAppErrors);
    return true;
}

bool TModuleW5::WriteEepromErrors() {
    CopyTo(snAppErrors);
    if (!GetModuleCompatible()) return false;
    // The answer has the read layout and refreshes the error section.
    if (!Request(Prepare_WriteEepromErrors(), &TModuleW5::Decode_ReadActualEepromErrors)) return false;
    CopyFrom(snAppErrors);
    return true;
}

// ---------------------------------------------------------------- freeze frames (0x1C)

bool TModuleW5::Decode_GetFreezeFrames(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinFreezeFrames, "Decode_GetFreezeFrames")) return false;
    for (int f = 0; f < 4; ++f) {
        const TFreezeFrame& ff = *FDevState.FFreezeFrames[size_t(f)];
        // Four frames of 14 bytes each, at payload 0, 14, 28 and 42.
        const int p = kPayload + 14 * f;
        StoreAnswerField(ff.ErrorCode(), Answer, p);
        StoreAnswerField(ff.Rpm(), Answer, p + 1);
        StoreAnswerField(ff.Tb(), Answer, p + 3);
        StoreAnswerField(ff.Tg(), Answer, p + 5);
        StoreAnswerField(ff.Psys(), Answer, p + 7);
        StoreAnswerField(ff.Pcol(), Answer, p + 9);
        StoreAnswerField(ff.SupplyVolt(), Answer, p + 11);
        StoreAnswerField(ff.OccursCount(), Answer, p + 13);
        if (ReleaseFrom('C')) {
            // From release C, each frame has 6 more bytes in a second area starting at payload 56.
            const int q = kPayload + 56 + 6 * f;
            StoreAnswerField(ff.Tgas(), Answer, q);
            StoreAnswerField(ff.Tred(), Answer, q + 2);
            StoreAnswerField(ff.LoadTb(), Answer, q + 4);
            StoreAnswerField(ff.LoadTg(), Answer, q + 5);
        }
    }
    return true;
}

bool TModuleW5::GetFreezeFrames() {
    if (!GetModuleCompatible()) return false;
    if (!Request(NewRequest(cmdGetFreezeFrames), &TModuleW5::Decode_GetFreezeFrames)) return false;
    CopyFrom(snAppFreezeFrame);
    return true;
}

// ---------------------------------------------------------------- converter readings (0x20)

bool TModuleW5::Decode_GetATDreadings(const TAnswerArray& Answer) {
    const bool fromC = ReleaseFrom('C');
    // The required length depends on the release, so an older ECU's shorter answer is still
    // accepted.
    if (!LengthOk(Answer, fromC ? MinATDreadingsFromC : MinATDreadings, "Decode_GetATDreadings")) return false;
    for (size_t i = 0; i < std::size(kATDFields); ++i) {
        const TFieldW5& f = kATDFields[i];
        if (f.Release != 'A' && !fromC) continue;
        StoreAnswerField(FVars.ATD[i], Answer, kPayload + f.Payload);
    }
    return true;
}

bool TModuleW5::GetATDreadings() {
    if (!GetModuleCompatible()) return false;
    if (!Request(NewRequest(cmdGetATDreadings), &TModuleW5::Decode_GetATDreadings)) return false;
    CopyFrom(snAppATDvalues);
    return true;
}

// ---------------------------------------------------------------- 5 x 5 tables (0x21, 0x23, 0x29 … 0x2C)

bool TModuleW5::Decode_AdaptTable(const TAnswerArray& Answer, int Table, const char* Decoder) {
    if (!LengthOk(Answer, MinAdaptTable, Decoder)) return false;
    // The answer holds 25 signed bytes in row-major order, matching the order of the variables in
    // ResolveVariables.
    for (int k = 0; k < 25; ++k) StoreS8(FVars.Tables[size_t(Table)][size_t(k)], Answer, kPayload + k);
    return true;
}

bool TModuleW5::Decode_ReadAdaptCorrsB1(const TAnswerArray& Answer) {
    return Decode_AdaptTable(Answer, 0, "Decode_ReadAdaptCorrsB1");
}
bool TModuleW5::Decode_ReadOBDAdaptTableB1(const TAnswerArray& Answer) {
    return Decode_AdaptTable(Answer, 1, "Decode_ReadOBDAdaptTableB1");
}
bool TModuleW5::Decode_ReadOBDAdaptTableB2(const TAnswerArray& Answer) {
    return Decode_AdaptTable(Answer, 2, "Decode_ReadOBDAdaptTableB2");
}

TCommandArray TModuleW5::Prepare_WriteAdaptTable(uint8_t Code, int Table) const {
    // A 29-byte request. The table index is clamped to 0 … 2 before it selects the variables.
    TCommandArray c = NewRequest(Code, 29);
    const std::vector<TVariable*>& table = FVars.Tables[size_t(std::clamp(Table, 0, 2))];
    for (int k = 0; k < 25; ++k) PutS8(c, kPayload + k, table[size_t(k)]);
    return c;
}

bool TModuleW5::ReadAdaptCorrsB1() {
    if (!GetModuleCompatible()) return false;
    if (!RequestBlock(blkAdaptCorrsB1, NewRequest(cmdReadAdaptCorrsB1))) return false;
    CopyFrom(snAppAdaptCorrsB1);
    return true;
}

bool TModuleW5::WriteAdaptCorrsB1() {
    if (!PrepareBlockWrite(blkAdaptCorrsB1, 0, {snAppAdaptCorrsB1})) return false;
    if (!RequestBlock(blkAdaptCorrsB1, Prepare_WriteAdaptTable(cmdWriteAdaptCorrsB1, 0))) return false;
    CopyFrom(snAppAdaptCorrsB1);
    return true;
}

bool TModuleW5::ReadOBDAdaptTableB1() {
    // Before release C, nothing is sent and the result is false.
    if (!ReleaseFrom('C') || !GetModuleCompatible()) return false;
    if (!RequestBlock(blkOBDAdaptTableB1, NewRequest(cmdReadOBDAdaptTableB1))) return false;
    CopyFrom(snAppOBDAdaptTableB1);
    return true;
}

bool TModuleW5::ReadOBDAdaptTableB2() {
    if (!ReleaseFrom('C') || !GetModuleCompatible()) return false;
    if (!RequestBlock(blkOBDAdaptTableB2, NewRequest(cmdReadOBDAdaptTableB2))) return false;
    CopyFrom(snAppOBDAdaptTableB2);
    return true;
}

bool TModuleW5::WriteOBDAdaptTableB1() {
    if (!ReleaseFrom('C')) return false;
    if (!PrepareBlockWrite(blkOBDAdaptTableB1, 0, {snAppOBDAdaptTableB1})) return false;
    if (!RequestBlock(blkOBDAdaptTableB1, Prepare_WriteAdaptTable(cmdWriteOBDAdaptTableB1, 1))) return false;
    CopyFrom(snAppOBDAdaptTableB1);
    return true;
}

bool TModuleW5::WriteOBDAdaptTableB2() {
    if (!ReleaseFrom('C')) return false;
    if (!PrepareBlockWrite(blkOBDAdaptTableB2, 0, {snAppOBDAdaptTableB2})) return false;
    if (!RequestBlock(blkOBDAdaptTableB2, Prepare_WriteAdaptTable(cmdWriteOBDAdaptTableB2, 2))) return false;
    CopyFrom(snAppOBDAdaptTableB2);
    return true;
}

// ---------------------------------------------------------------- changes list (0x25)

bool TModuleW5::Decode_GetChangesList(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinChangesList, "Decode_GetChangesList")) return false;
    TVariable* firstCode = FVars.FirstPCcomputerCode;
    TVariable* firstDate = FVars.FirstPCtimeAndDate;
    // The first computer code and date take payload 0 … 7. Five change entries of 8 bytes (code,
    // then date) follow from payload 8.
    StoreAnswerField(firstCode, Answer, kPayload);
    StoreAnswerField(firstDate, Answer, kPayload + 4);
    for (int k = 0; k < 5; ++k) {
        StoreAnswerField(FVars.ChangeCodes[size_t(k)], Answer, kPayload + 8 + 8 * k);
        StoreAnswerField(FVars.ChangeDates[size_t(k)], Answer, kPayload + 12 + 8 * k);
    }
    // From release B, the modification index, the ratio and the next distance follow at payload
    // 48, 49 and 50.
    if (ReleaseFrom('B')) {
        StoreAnswerField(FVars.LastModificationIdx, Answer, kPayload + 48);
        StoreAnswerField(FVars.InspectionTimeDistRatio, Answer, kPayload + 49);
        StoreAnswerField(FVars.NextInspectionDistance, Answer, kPayload + 50);
    }
    // An ECU that no PC has ever configured.
    if ((firstCode->RawDataContainsOnly(0) || firstDate->RawDataContainsOnly(0)) && Manager)
        Manager->SetEmptyDevice(true);
    return true;
}

bool TModuleW5::GetChangesList() {
    if (!GetModuleCompatible()) return false;
    if (!Request(NewRequest(cmdGetChangesList), &TModuleW5::Decode_GetChangesList)) return false;
    CopyFrom(snAppChanges);
    return true;
}

// ---------------------------------------------------------------- gas-injector test readings (0x28)

bool TModuleW5::Decode_GetGasInjEffTestReadings(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinGasInjEffTestReadings, "Decode_GetGasInjEffTestReadings")) return false;
    for (size_t i = 0; i < std::size(kGasInjTestFields); ++i)
        StoreAnswerField(FVars.GasInjTest[i], Answer, kPayload + kGasInjTestFields[i].Payload);
    return true;
}

bool TModuleW5::GetGasInjEffTestReadings() {
    if (!GetModuleCompatible()) return false;
    const uint32_t mark = ReadingsMark();
    // The mark is taken before the request. The shared readings are copied and marked before the
    // test's own section is copied.
    if (!Request(NewRequest(cmdGetGasInjEffTestReadings), &TModuleW5::Decode_GetGasInjEffTestReadings)) return false;
    CopyFrom(snAppReadings);
    ReadingsReceived(mark);
    CopyFrom(snAppGasInjTest);
    return true;
}

} // namespace w5
