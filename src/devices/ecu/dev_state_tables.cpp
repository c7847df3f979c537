// The ECU's variables, one row per variable (or numbered family). To add a variable, add its row
// to the table of its section; records have their member tables below. Columns:
//   section, name, type, default (`reading`: none), unit, conversion, minimum release, display
//   format, display handler, colour rule, flags, first number, count, columns, description, hint.

#include "devices/ecu/dev_state.h"

#include "text/format.h"
#include "text/translation.h"

namespace w5 {

namespace {

using enum TVarKindW5;
using enum TConvW5;
using enum TDisplayW5;
using enum TColorRuleW5;
// Short alias for the flags column, so that rows such as SoftwareMarkers, InspectionTimeDistRatio
// and NextInspectionDistance keep to the table's column layout.
constexpr uint8_t NP = vfNotPersistable;

// clang-format off
const TVarRowW5 kTestAndInfo[] = {
    // identity of the running application, from the test command
    {snAppTest, "TestAppMainVersion",        Byte, reading},
    {snAppTest, "TestAppReleaseVersion",     Byte, reading},
    {snAppTest, "TestAppCompatBootVersion",  Byte, reading},
    {snAppTest, "TestAppProductFamilyName",  Byte, reading},
    {snAppTest, "TestAppApplicationType",    Byte, reading},
    {snAppTest, "TestAppSupportedModules",   Byte, reading},
    {snAppTest, "TestAppOBDMainVersion",     Byte, reading},
    {snAppTest, "TestAppOBDReleaseVersion",  Byte, reading},
    {snAppTest, "TestAppOBDRevisionVersion", Byte, reading},
    {snAppTest, "TestAppAIOMainVersion",     Byte, reading},
    {snAppTest, "TestAppAIOReleaseVersion",  Byte, reading},
    {snAppTest, "TestAppAIORevisionVersion", Byte, reading},
    // hardware identity, from the info command
    {snAppInfo, "AppDeviceType",      Byte, reading, "", None, 'A', nullptr, dispDeviceType},
    {snAppInfo, "AppSoftOptions",     Byte, reading, "", None, 'A', nullptr, dispSoftOptions},
    {snAppInfo, "AppHardwareOptions", Byte, reading, "", None, 'A', nullptr, dispHardwareOptions},
    {snAppInfo, "AppHardwareVersion", Byte, reading, "", None, 'A', nullptr, dispHardwareVersion},
    {snSoftMarkers, "SoftwareMarkers", Bool, 0, "", None, 'A', nullptr, dispNone, colNone, NP},
};

// Each row stops after the last column it needs, and the remaining members take TVarRowW5's
// defaults. A family row creates one variable per number: ConfigIgnitionSequence_%d_ with first
// number 1 and count 8 gives ConfigIgnitionSequence_1_ … ConfigIgnitionSequence_8_.
// CreateVariables later gathers these with Family using the same pattern, first number and count,
// so the row and that call must change together.
const TVarRowW5 kSettings[] = {
    // section          name                             type   default  unit      conv  min
    {snAppBasic, "ConfigFuelType",                   Byte,  1,     "",       None, 'A', nullptr, dispFuelType},
    {snAppBasic, "ConfigGasInjectors",               Byte,  2},
    {snAppBasic, "ConfigGasInjFullOpenTime",         Dbl2,  5,     "ms",     TR},
    {snAppBasic, "ConfigGasInjPwmFrequency",         Byte,  63},
    {snAppBasic, "ConfigGasInjPwmDuty",              Byte,  38},
    {snAppBasic, "ConfigCylindersCount",             Byte,  4},
    {snAppBasic, "ConfigInjectionSystem",            Byte,  1},
    {snAppBasic, "ConfigRpmSource",                  Byte,  1},
    {snAppBasic, "ConfigIgnitionSystem",             Byte,  1},
    {snAppBasic, "CamshaftRpmDivider",               Byte,  1,     "",       None, 'D'},
    {snAppBasic, "ConfigWorkingPressure",            Dbl2,  1.0,   "bar",    W100},
    {snAppBasic, "ConfigSwitchingTemp",              Dbl2,  25,    "C.deg",  W100},
    {snAppBasic, "ConfigSwitchingRpm",               Word,  400,   "r/min"},
    {snAppBasic, "ConfigSwitchingDelay",             Word,  0,     "sec"},
    {snAppBasic, "ConfigValveOpenTime",              Word,  1000,  "ms"},
    {snAppBasic, "ConfigCylinderSwitchTime",         Word,  500,   "ms"},
    {snAppBasic, "ConfigFuelOverlapCycles",          Byte,  255,   "cycles"},
    {snAppBasic, "ConfigFuelOverlapTime",            Dbl2,  3,     "ms",     T},
    {snAppBasic, "ConfigInjectorsHeatingTemp",       Dbl2,  15,    "C.deg",  W100D},
    {snAppBasic, "ConfigMinimalPressure",            Dbl2,  0.5,   "bar",    W100},
    {snAppBasic, "ConfigMinimalPressureDelay",       Dbl1,  400,   "ms",     Bx100},
    {snAppBasic, "ConfigPetrolSeqReturnTime",        Word,  65535, "ms"},
    {snAppBasic, "ConfigMicroInjectionTime",         Dbl2,  1.1,   "sec",    TD},
    {snAppBasic, "ConfigReducerTempSensor",          Byte,  1},
    {snAppBasic, "ConfigPressureSensor",             Byte,  1},
    {snAppBasic, "ConfigBasicBitOptions",            Bool,  0},

    {snAppStrategies, "ConfigInjectionSystemCorr",        SmallInt, 0,     "%"},
    {snAppStrategies, "ConfigAccelerationCorrect",        Dbl1,     0,     "%",      SB,    'A', "%.0f"},
    {snAppStrategies, "ConfigPetrolAddRpmMin",            Word,     65535, "r/min"},
    {snAppStrategies, "ConfigPetrolAddRpmMax",            Word,     8000,  "r/min"},
    {snAppStrategies, "ConfigPetrolAddTbMin",             Dbl2,     7.0,   "ms",     T},
    {snAppStrategies, "ConfigPetrolAddTbValue",           Dbl2,     2.0,   "ms",     T},
    {snAppStrategies, "ConfigCutOffPressLettingOff",      Dbl2,     2.5,   "bar",    W100D},
    {snAppStrategies, "ConfigCutOffEnrichTg",             Dbl2,     65535, "ms",     TD},
    {snAppStrategies, "ConfigCutOffEnrichRpm",            Word,     1000,  "r/min"},
    {snAppStrategies, "ConfigMinInjectionTime",           Dbl2,     65535, "ms",     TD},
    {snAppStrategies, "ConfigMaxInjectionTime",           Dbl2,     65535, "ms",     TD},
    {snAppStrategies, "ConfigAutoRetRpmMin",              Word,     65535, "r/min"},
    {snAppStrategies, "ConfigAutoRetRpmMax",              Word,     65535, "r/min"},
    {snAppStrategies, "ConfigAutoRetTbMax",               Dbl2,     65535, "ms",     TD},
    {snAppStrategies, "ConfigAutoRetLoadTbMax",           Byte,     255,   "%"},
    {snAppStrategies, "ConfigAutoRetLoadEngineMax",       Byte,     255,   "%"},
    {snAppStrategies, "ConfigAutoRetPcolMin",             Dbl1,     255,   "bar",    B100D},
    {snAppStrategies, "ConfigAutoRetTgasMin",             Dbl2,     65535, "C.deg",  W100D},
    {snAppStrategies, "ConfigAutoRetTredMin",             Dbl2,     65535, "C.deg",  W100D},
    {snAppStrategies, "ConfigAutoRetTgasLoadType",        Byte,     1},
    {snAppStrategies, "ConfigAutoRetTredLoadType",        Byte,     1},
    {snAppStrategies, "ConfigAutoRetTgasLoadValue",       Byte,     90,    "%"},
    {snAppStrategies, "ConfigAutoRetTredLoadValue",       Byte,     90,    "%"},
    {snAppStrategies, "ConfigAutoRetLongCutOffTime",      Word,     65535, "ms"},
    {snAppStrategies, "ConfigAutoRetLongCutOffCylTime",   Word,     500,   "ms"},
    {snAppStrategies, "ConfigAccelerationAggressiveness", Byte,     5},
    {snAppStrategies, "ConfigPetrolAddPetrolTimeDiv",     Byte,     0},
    {snAppStrategies, "ConfigNumberOfShiftedIgnitions",   Byte,     255,   "",       None,  'B'},
    {snAppStrategies, "ConfigIgnitionSequence_%d_",       Byte,     0,     "",       None,  'C', nullptr, dispNone, colNone, vfDefaultPlusIndex, 1, 8},
    {snAppStrategies, "ConfigPollPetrolReadingsFilter",   Byte,     5,     "",       None,  'D'},
    {snAppStrategies, "ConfigStrategiesBitOptions",       Bool,     0},

    {snAppPanel, "ConfigGasLevelSensor",        Byte, 2},
    {snAppPanel, "PanelLedThreshold0",          Byte, 200, "ATD", None, 'A', "%.2f V", dispGasLevel},
    {snAppPanel, "PanelLedThreshold1",          Byte, 143, "ATD", None, 'A', "%.2f V", dispGasLevel},
    {snAppPanel, "PanelLedThreshold2",          Byte, 92,  "ATD", None, 'A', "%.2f V", dispGasLevel},
    {snAppPanel, "PanelLedThreshold3",          Byte, 40,  "ATD", None, 'A', "%.2f V", dispGasLevel},
    {snAppPanel, "PanelDarkAtdValue",           Byte, 210, "ATD"},
    {snAppPanel, "PanelBuzzerVolume",           Byte, 20},
    {snAppPanel, "PanelLowGasLevelIndicMethod", Byte, 1,   "",    None, 'E'},
    {snAppPanel, "PanelLinBitOptions",          Bool, 0x55},
    {snAppPanel, "PanelLinBitOptions2",         Bool, 0,   "",    None, 'E'},

    {snAppBank, "ConfigInjectorCorrection%d", SmallInt, 0, "%",  None, 'B', nullptr, dispNone, colNone, 0, 1, 8},
    {snAppBank, "ConfigBank2CorrMult",        SmallInt, 0, "%",  MULT},
    {snAppBank, "ConfigBank2CorrOffset",      Dbl2,     0, "ms", T,    'B', "%.2f"},
    {snAppBank, "BankInjectorBits",           Bool,     0},

    {snAppNozzle, "ConfigNozzleSize",           Dbl1, 1.5, "mm", B100},
    {snAppNozzle, "ConfigEnginePower",          Word, 0,   "kW"},
    {snAppNozzle, "ConfigEngineCubicCapacity",  Word, 0,   "ccm"},
};

// Rows here have no default (`reading`). RealTimePetrol_%d, with first number 1 and count 8,
// yields RealTimePetrol_1 … RealTimePetrol_8, and its description and hint take the same number
// ("Tb3"). RealPetrolMapPointsCount%d000, with first number 2 and count 5, yields
// RealPetrolMapPointsCount2000 … RealPetrolMapPointsCount6000, one per rpm band of the maps.
const TVarRowW5 kReadings[] = {
    {snAppReadings, "RealTimePetrol_%d", Dbl2, reading, "ms", T, 'A', nullptr, dispNone, colNone, 0, 1, 8, 0,
     "Tb%d", N_("Petrol injection time - cylinder %d")},
    {snAppReadings, "RealTimeLPG_%d",    Dbl2, reading, "ms", T, 'A', nullptr, dispNone, colNone, 0, 1, 8, 0,
     "Tg%d", N_("Gas injection time - cylinder %d")},
    {snAppReadings, "RealRPM",              Word, reading, "rpm",   None, 'A', nullptr, dispNone, colRpm},
    {snAppReadings, "RealAvgTb",            Dbl2, reading, "ms",    T},
    {snAppReadings, "RealAvgTg",            Dbl2, reading, "ms",    T},
    {snAppReadings, "RealPcol",             Dbl2, reading, "bar",   W100, 'A', nullptr, dispNone, colPcol},
    {snAppReadings, "RealPsys",             Dbl2, reading, "bar",   W100, 'A', nullptr, dispNone, colPsys},
    {snAppReadings, "RealPred",             Dbl2, reading, "bar",   W100},
    {snAppReadings, "RealTred",             Dbl2, reading, "C.deg", W100, 'A', "%.1f",  dispNone, colTred},
    {snAppReadings, "RealTgas",             Dbl2, reading, "C.deg", W100, 'A', "%.1f",  dispNone, colTgas},
    {snAppReadings, "RealLoadTb",           Byte, reading, "%"},
    {snAppReadings, "RealLoadTg",           Byte, reading, "%"},
    {snAppReadings, "RealEngineLoad",       Byte, reading, "%"},
    {snAppReadings, "RealSupplyVoltage",    Dbl2, reading, "V",     W100, 'A', "%.1f",  dispNone, colSupplyVol},
    {snAppReadings, "RealTankLevel",        Byte, reading, "V",     None, 'A', "%.2f V", dispGasLevel},
    {snAppReadings, "RealWorkTimeOnPetrol", Int,  reading, "s",     None, 'A', nullptr, dispLongTime},
    {snAppReadings, "RealWorkTimeOnGas",    Int,  reading, "s",     None, 'A', nullptr, dispLongTime},
    {snAppReadings, "LocalTotalWorkTime",   Int,  reading, "s",     None, 'A', nullptr, dispLongTime},
    {snAppReadings, "RealTempPCB",          Dbl2, reading, "C.deg", W100, 'A', "%.1f",  dispNone, colTempPCB},
    {snAppReadings, "RealHighestTempPCB",   Dbl2, reading, "C.deg", W100},
    {snAppReadings, "RealCalibrationStep",  Word, reading},
    {snAppReadings, "LeftInspectionDistance", Word, reading, "",    None, 'B'},
    {snAppReadings, "RealActualPsysCorrVal",       SmallInt, reading, "%"},
    {snAppReadings, "RealActualTgasCorrVal",       SmallInt, reading, "%"},
    {snAppReadings, "RealActualRpmCorrVal",        SmallInt, reading, "%"},
    {snAppReadings, "RealActualPcolCorrVal",       SmallInt, reading, "%"},
    {snAppReadings, "RealActualMapAdaptCorrVal",   SmallInt, reading, "%"},
    {snAppReadings, "RealActualMapCorrsBank1Val",  SmallInt, reading, "%"},
    {snAppReadings, "RealActualMapCorrsBank2Val",  SmallInt, reading, "%"},
    {snAppReadings, "RealActualOBDAdaptCorrValB1", SmallInt, reading, "%"},
    {snAppReadings, "RealActualOBDAdaptCorrValB2", SmallInt, reading, "%"},
    {snAppReadings, "RealActualTredCorrVal",       SmallInt, reading, "%"},
    {snAppReadings, "RealLightLevelSensor",       Byte, reading},
    {snAppReadings, "RealSystemState",            Byte, reading},
    {snAppReadings, "RealSystemWorkType",         Byte, reading},
    {snAppReadings, "RealEmulatorLatch",          Byte, reading},
    {snAppReadings, "RealEmulatorTransistorPort", Byte, reading},
    {snAppReadings, "RealEmulatorRelayPort",      Byte, reading},
    {snAppReadings, "RealValvePin",               Byte, reading},
    {snAppReadings, "RealActualErrorsCount",      Byte, reading},
    {snAppReadings, "RealEepromErrorsCount",      Byte, reading},
    {snAppReadings, "RealLastPetrolMapPointIdx",  Byte, reading},
    {snAppReadings, "RealLastGasMapPointIdx",     Byte, reading},
    {snAppReadings, "RealActualInjectionSystem",  Byte, reading},
    {snAppReadings, "RealFoundInjectionSystem",   Byte, reading},
    {snAppReadings, "RealCalibrationState",       Byte, reading},
    {snAppReadings, "RealCalibrationStatus",      Byte, reading},
    {snAppReadings, "RealAutoSetupState",         Byte, reading},
    {snAppReadings, "RealAutoSetupStatus",        Byte, reading},
    {snAppReadings, "RealAutoSetupStep",          Byte, reading},
    {snAppReadings, "RealPetrolMapPointsCount%d000", Byte, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 2, 5},
    {snAppReadings, "RealGasMapPointsCount%d000",    Byte, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 2, 5},
    {snAppReadings, "RealNumOfEmergencyStarts",   Byte, reading},
    {snAppReadings, "RealNumOfResets",            Byte, reading},
    {snAppReadings, "RealPanelOutputs",           Bool, reading},
    {snAppReadings, "RealBitsInfoToSoft",         Bool, reading},
    {snAppReadings, "RealSystemStateFlags%d",     Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 1, 4},
    {snAppReadings, "RealEmulatorsOnOffMask",     Bool, reading},
    {snAppReadings, "RealTransistorEmulatorOnOffMask", Bool, reading},
    {snAppReadings, "RealBitsInfoToSoft2",        Bool, reading},
    {snAppReadings, "RealSystemStateHelper1",     Bool, reading},

    // limits the ECU reports for the session
    {snAppSession, "SessionInjectorsCountHW",   Byte, reading},
    {snAppSession, "SessionMinInterestingPcol", Dbl1, reading, "bar",   B100},
    {snAppSession, "SessionMaxInterestingPcol", Dbl1, reading, "bar",   B100},
    {snAppSession, "SessionPcolClassStep",      Dbl1, reading, "",      B100},
    {snAppSession, "SessionPcolClassCount",     Byte, reading},
    {snAppSession, "SessionMinInterestingRpm",  Word, reading, "r/min"},
    {snAppSession, "SessionMaxInterestingRpm",  Word, reading, "r/min"},
    {snAppSession, "SessionRpmClassStep",       Byte, reading},
    {snAppSession, "SessionRpmClassCount",      Byte, reading},
    {snAppSession, "SessionAutoSetupMaxStep",   Byte, reading},
    {snAppSession, "SessionCalibrationMaxStep", Word, reading},
};

// IdlePointIsReady and ModelBitOptions carry the same names as fields of the colour-rule lookup,
// which finds its variables by name, so renaming these rows affects the colour rules.
const TVarRowW5 kCalibration[] = {
    {snAppCalibrModel, "IdlePointTb",       Dbl2, 0, "ms",    T},
    {snAppCalibrModel, "IdlePointRpm",      Word, 0, "r/min"},
    {snAppCalibrModel, "IdlePointPcol",     Dbl1, 0, "bar",   B100D},
    {snAppCalibrModel, "IdlePointIsReady",  Byte, 0},
    {snAppCalibrModel, "ModelBitOptions",   Bool, 0},
    {snAppCalibrMap, "MinRpmForMap",             Word, 1500},
    {snAppCalibrMap, "MaxRpmForMap",             Word, 3000},
    {snAppCalibrMap, "MapCollectingPointsDelay", Byte, 15},
    {snAppCalibrMap, "MapBitOptions",            Bool, 0},
    {snAppCalibrCorrsMap, "CorrsMapBitOptions",  Bool, 3},
    {snAppDiagnInjsTest, "DiagnosticBitOptions", Bool, 0},
};

// ActualErrorsByte_%d_ starts at 0 with count 4, giving _0_ … _3_, as Family expects at the end of
// CreateVariables. AdaptCorrsB1_%d%d has 25 variables in 5 columns. CreateVariables then looks up
// every name AdaptCorrsB1_00 … AdaptCorrsB1_44 through V, which treats a missing name as a
// programming error, so these names must keep the row-then-column form. The two OBD adapt tables
// have the same 5 × 5 shape from release C.
const TVarRowW5 kDiagnostics[] = {
    {snAppErrors, "ActualErrorsByte_%d_", Byte, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 4},

    // raw 8-bit converter readings
    {snAppATDvalues, "SupplyVoltageATD",  Byte, reading},
    {snAppATDvalues, "TankLevelATD",      Byte, reading},
    {snAppATDvalues, "LinPcolATD",        Byte, reading},
    {snAppATDvalues, "LinPredATD",        Byte, reading},
    {snAppATDvalues, "LinTgasATD",        Byte, reading},
    {snAppATDvalues, "LinTredATD",        Byte, reading},
    {snAppATDvalues, "AnalogIn%dATD",     Byte, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 1, 4},
    {snAppATDvalues, "DetectGasInj%dATD", Byte, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 1, 8},

    {snAppAdaptCorrsB1, "AdaptCorrsB1_%d%d", SmallInt, 0, "%", None, 'A', nullptr, dispNone, colNone, 0, 0, 25, 5},

    // who changed the settings, and when
    {snAppChanges, "FirstPCcomputerCode",             Int,  reading, "", None, 'A', nullptr, dispPCcode},
    {snAppChanges, "LastChangesPCcomputerCode_%d_",   Int,  reading, "", None, 'A', nullptr, dispPCcode,     colNone, 0, 0, 5},
    {snAppChanges, "FirstPCtimeAndDate",              Int,  reading, "", None, 'A', nullptr, dispPCtimeDate},
    {snAppChanges, "LastChangesPCtimeAndDate_%d_",    Int,  reading, "", None, 'A', nullptr, dispPCtimeDate, colNone, 0, 0, 5},
    {snAppChanges, "LastModificationIdx",             Byte, reading, "", None, 'B'},
    {snAppChanges, "InspectionTimeDistRatio",         Byte, 50,      "", None, 'B', nullptr, dispNone, colNone, NP},
    {snAppChanges, "NextInspectionDistance",          Word, 1000,    "", None, 'B', nullptr, dispNone, colNone, NP},

    {snAppGasInjTest, "GasInjsTestState",            Byte, reading, "", None, 'B'},
    {snAppGasInjTest, "GasInjsTestActiveGasInj",     Byte, reading, "", None, 'B'},
    {snAppGasInjTest, "GasInjTestProgress",          Byte, reading, "", None, 'B'},
    {snAppGasInjTest, "GasInjsTestResultTable%d_",   Int,  reading, "", None, 'B', nullptr, dispNone, colNone, 0, 0, 8},
    {snAppGasInjTest, "GasInjsTestCyclesCountTable%d_", Word, reading, "", None, 'B', nullptr, dispNone, colNone, 0, 0, 8},
    {snAppGasInjTest, "GasInjsTestASelectedCylindersMask", Bool, reading, "", None, 'B'},
    {snAppGasInjTest, "GasInjsTestFinished",         Bool, reading, "", None, 'B'},

    {snAppOBDAdaptTableB1, "OBDAdaptTableB1_%d%d", SmallInt, 0, "%", None, 'C', nullptr, dispNone, colNone, 0, 0, 25, 5},
    {snAppOBDAdaptTableB2, "OBDAdaptTableB2_%d%d", SmallInt, 0, "%", None, 'C', nullptr, dispNone, colNone, 0, 0, 25, 5},

    // factory test results
    {snTestMode, "W5TestModeGlobalResult", Byte, reading},
    {snTestMode, "W5TestModeStatus",       Byte, reading},
    {snTestMode, "W5TestModeNrOfCanErr",   Byte, reading},
    {snTestMode, "W5TestModeKlineResult",  Byte, reading},
    {snTestMode, "W5TestModeCanResult",    Byte, reading},
    {snTestMode, "W5TestModeLlineResult",  Byte, reading},
    {snTestMode, "W5TestModeAioResult",    Byte, reading},
};
// How far the program has read each map: the worker keeps it with the maps it reads, and the
// copy of the map's section brings it to the UI state.
const TVarRowW5 kMapProgress[] = {
    {snAppMapPetrol, "LocalLastPetrolMapPointIdx", Byte, reading, "", None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snAppMapGas,    "LocalLastGasMapPointIdx",    Byte, reading, "", None, 'A', nullptr, dispNone, colNone, vfLocal},
};
// clang-format on

template <class R, class... A>
void MakeRecords(TDevStateW5& s, std::vector<std::unique_ptr<R>>& list, const char* pattern, int count,
                 A&&... args) {
    // The record is named by the pattern with its index from 0: "ModelPoint_%d_" with count 15
    // gives ModelPoint_0_ … ModelPoint_14_, whose members are then ModelPoint_3_Tb and so on. The
    // same extra arguments reach every record's constructor after the state and the name. The list
    // is appended to and never cleared, so calling this twice on one list doubles it.
    for (int i = 0; i < count; ++i) list.push_back(std::make_unique<R>(s, Format(pattern, {i}), args...));
}

} // namespace

// Order matters here. Every Family call and the AdaptCorrsB1 lookups run last, because they find
// variables by name and those variables must already exist. Records are created between the plain
// tables, and the map-progress and diagnostics rows come after them.
void TDevStateW5::CreateVariables() {
    // Plain rows first: identity, settings, readings and calibration values, each row creating one
    // variable or a numbered family.
    for (const auto& row : kTestAndInfo) CreateRow(row);
    for (const auto& row : kSettings) CreateRow(row);
    for (const auto& row : kReadings) CreateRow(row);
    for (const auto& row : kCalibration) CreateRow(row);

    // calibration model: two idle points and fifteen model points (Disabled marks an unused point)
    MakeRecords(*this, FIdlePoints, "IdlePoint_%d_", 2, TConvW5::TR);
    // TModelPoint replaces the conversion of kModelPoint's rows with the one given here: the
    // rounded time conversion for the idle points, and its Disabled variant for the model points.
    MakeRecords(*this, FModelPoints, "ModelPoint_%d_", 15, TConvW5::TRD);

    // petrol and gas maps, whole and by rpm band
    MakeRecords(*this, FMapPetrol, "MapPetrolPoint_%d_", 80, snAppMapPetrol);
    // The section given here replaces kMapPoint's snUnknown, so each of the 80 gas points lands in
    // snAppMapGas.
    MakeRecords(*this, FMapGas, "MapGasPoint_%d_", 80, snAppMapGas);
    // Indexed like FMapPetrolRpm: band b has section petrolBands[b].
    const TSectionName petrolBands[] = {snAppMapPetrol2000, snAppMapPetrol3000, snAppMapPetrol4000,
                                        snAppMapPetrol5000, snAppMapPetrol6000};
    const TSectionName gasBands[] = {snAppMapGas2000, snAppMapGas3000, snAppMapGas4000, snAppMapGas5000,
                                     snAppMapGas6000};
    // Sized first, so that FMapPetrolRpm[b] exists as an empty list for MakeRecords to append to.
    FMapPetrolRpm.resize(5);
    FMapGasRpm.resize(5);
    for (int b = 0; b < 5; ++b) {
        // b = 0 gives "2000" and b = 4 gives "6000", matching the band sections and the index rule
        // on FMapPetrolRpm.
        const QString rpm = QString::number((b + 2) * 1000);
        // For b = 1 the pattern is "MapPetrolPoint3000_%d_", giving MapPetrolPoint3000_0_ …
        // MapPetrolPoint3000_9_. The text from qPrintable belongs to a temporary that lasts until
        // the end of this statement, which covers its use inside MakeRecords.
        MakeRecords(*this, FMapPetrolRpm[b], qPrintable("MapPetrolPoint" + rpm + "_%d_"), 10, petrolBands[b]);
        MakeRecords(*this, FMapGasRpm[b], qPrintable("MapGasPoint" + rpm + "_%d_"), 10, gasBands[b]);
    }
    // The two map-progress counters go into the map sections only after the 80 points of each map
    // exist. Being vfLocal, they sit with the points' local values as program-side data.
    for (const auto& row : kMapProgress) CreateRow(row);

    // correction curves: section, range unit, conversion and format, minimum release
    MakeRecords(*this, FCorrectionPsys, "CorrPsys_%d_", 20, snAppCorrPsys, "bar", TConvW5::B100, "%.1f", 'A');
    // Temperature curve ranges take the signed-byte conversion and whole-number format. The Tred
    // curve below exists only from release C, while the others start at release A.
    MakeRecords(*this, FCorrectionTgas, "CorrTgas_%d_", 20, snAppCorrTgas, "C.deg", TConvW5::SB, "%d", 'A');
    MakeRecords(*this, FCorrectionTred, "CorrTred_%d_", 20, snAppCorrTred, "C.deg", TConvW5::SB, "%d", 'C');
    MakeRecords(*this, FCorrectionRpm, "CorrRpm_%d_", 20, snAppCorrRpm, "r/min", TConvW5::Bx100, "%d", 'A');
    MakeRecords(*this, FCorrectionPcol, "CorrPcol_%d_", 20, snAppCorrPcol, "bar", TConvW5::B100, "%.1f", 'A');

    // Both banks put their type and axes in the one shared ranges section, and only the values
    // differ by section. The prefix keeps the names apart (ConfigMapCorrsBank1… against
    // ConfigMapCorrsBank2…). Both exist only from release B.
    ConfigMapCorrsBank1 = std::make_unique<TMapCorrs>(*this, 'B', QStringLiteral("ConfigMapCorrsBank1"),
                                                      snAppMapCorrsRanges, snAppMapCorrsValuesB1);
    ConfigMapCorrsBank2 = std::make_unique<TMapCorrs>(*this, 'B', QStringLiteral("ConfigMapCorrsBank2"),
                                                      snAppMapCorrsRanges, snAppMapCorrsValuesB2);

    // error memory: errors 0 … 28 are known to every release, 29 … 31 from release B
    for (int i = 0; i < 32; ++i)
        FEepromErrors.push_back(std::make_unique<TEepromError>(*this, Format("EepromError_%d_", {i}), i < 29 ? 'A' : 'B'));
    // No extra arguments: TFreezeFrame takes only the state and the name, and its rows carry their
    // own sections.
    MakeRecords(*this, FFreezeFrames, "FreezeFrame_%d_", 4);

    // Diagnostics come after the records but before the Family and V lookups below, which need
    // ActualErrorsByte and AdaptCorrsB1 to exist.
    for (const auto& row : kDiagnostics) CreateRow(row);

    // Gathers the variables a family row created, numbered from the first number on. Pattern,
    // first number and count must match the row exactly: the gas family is RealTimeLPG_%d, not a
    // Gas name.
    FRealTimePetrol = Family(QStringLiteral("RealTimePetrol_%d"), 1, 8);
    FRealTimeGas = Family(QStringLiteral("RealTimeLPG_%d"), 1, 8);
    FConfigIgnitionSequence = Family(QStringLiteral("ConfigIgnitionSequence_%d_"), 1, 8);
    FConfigInjectorCorrection = Family(QStringLiteral("ConfigInjectorCorrection%d"), 1, 8);
    // Starts at 0, unlike the families above, because its row numbers from 0.
    FActualErrorsByte = Family(QStringLiteral("ActualErrorsByte_%d_"), 0, 4);
    // Row-major order: FAdaptCorrsB1[r * 5 + c] is AdaptCorrsB1_rc, so index 7 is AdaptCorrsB1_12.
    // V fails on a missing name instead of returning nullptr.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) FAdaptCorrsB1.push_back(V(Format("AdaptCorrsB1_%d%d", {r, c})));
}

// ---------------------------------------------------------------- record member tables

namespace {
// clang-format off
const TVarRowW5 kModelPoint[] = {
    {snAppModel, "Tb", Dbl2, DisabledValue, "ms", None, 'A', "%.1f"},
    {snAppModel, "Tg", Dbl2, DisabledValue, "ms", None, 'A', "%.1f"},
};
// The section stays snUnknown because TMapPoint always passes its map's section, which replaces
// it. Row order fixes the accessors: Tb = 0, RpmClass = 1, PcolClass = 2, LocalRpm = 3, LocalPcol
// = 4.
const TVarRowW5 kMapPoint[] = {
    {snUnknown, "Tb",        Dbl2,   0,       "ms",    T},
    {snUnknown, "RpmClass",  Byte,   0},
    {snUnknown, "PcolClass", Byte,   0},
    {snUnknown, "LocalRpm",  Single, reading, "r/min", None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snUnknown, "LocalPcol", Single, reading, "bar",   None, 'A', nullptr, dispNone, colNone, vfLocal},
};
// Row 0 is the range, with no unit and no conversion of its own: TCorrectionPoint fills its
// section, unit, conversion and format per curve. Row 1 is the value. The constructor uses the
// rows by index, so they cannot be reordered.
const TVarRowW5 kCorrectionPoint[] = {
    {snUnknown, "Range", Dbl1, 0, ""},
    {snUnknown, "Value", Dbl1, 0, "%", SB, 'A', "%d"},
};
// The section is fixed here, since TEepromError passes snUnknown and so keeps it. Row order fixes
// the Member indexes 0 to 4 used by the accessors.
const TVarRowW5 kEepromError[] = {
    {snAppErrors, "RecordingActive",         Byte, 1},
    {snAppErrors, "Action",                  Byte, 0},
    {snAppErrors, "OccursCount",             Byte, reading},
    {snAppErrors, "TimeOfLastOccurOverflow", Byte, reading},
    {snAppErrors, "TimeOfLastOccur",         Byte, reading, "hour"},
};
// Row order fixes the accessor indexes 0 to 11. The last four rows carry release C as their own
// minimum, while the first eight carry release A.
const TVarRowW5 kFreezeFrame[] = {
    {snAppFreezeFrame, "ErrorCode",   Byte, reading},
    {snAppFreezeFrame, "Rpm",         Word, reading, "r/min"},
    {snAppFreezeFrame, "Tb",          Dbl2, reading, "ms",    T},
    {snAppFreezeFrame, "Tg",          Dbl2, reading, "ms",    T},
    {snAppFreezeFrame, "Psys",        Dbl2, reading, "bar",   W100},
    {snAppFreezeFrame, "Pcol",        Dbl2, reading, "bar",   W100},
    {snAppFreezeFrame, "SupplyVolt",  Dbl2, reading, "V",     W100},
    {snAppFreezeFrame, "OccursCount", Byte, reading},
    {snAppFreezeFrame, "Tred",        Dbl2, reading, "C.deg", W100, 'C', "%.1f"},
    {snAppFreezeFrame, "Tgas",        Dbl2, reading, "C.deg", W100, 'C', "%.1f"},
    {snAppFreezeFrame, "LoadTb",      Byte, reading, "%",     None, 'C'},
    {snAppFreezeFrame, "LoadTg",      Byte, reading, "%",     None, 'C'},
};
// The range members are in the ranges section, the values in the bank's values section.
const TVarRowW5 kMapCorrsRanges[] = {
    {snUnknown, "MapCorrsType",  Byte,   1},
    {snUnknown, "RangeX_%d",     Byte,   0,       "",      None, 'A', nullptr, dispNone, colNone, 0, 0, 12},
    {snUnknown, "LocalRangeX_%d", Single, reading, "ms",   None, 'A', "%.01f", dispNone, colNone, vfLocal, 0, 12},
    {snUnknown, "RangeY_%d",     Byte,   0,       "",      None, 'A', nullptr, dispNone, colNone, 0, 0, 12},
    {snUnknown, "LocalRangeY_%d", Single, reading, "r/min", None, 'A', "%.0f", dispNone, colNone, vfLocal, 0, 12},
};
// 144 values in 12 columns. TMapCorrs::Value reads index Row * 12 + Column, so the family must be
// created row by row.
const TVarRowW5 kMapCorrsValues[] = {
    {snUnknown, "MapCorrValue_%d_%d", SmallInt, 0, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 144, 12},
};
// clang-format on

TVarRowW5 InSection(TVarRowW5 row, TSectionName section) {
    // The row is copied by value, so the const tables stay untouched and only the section of the
    // copy changes.
    row.Section = section;
    return row;
}
} // namespace

// With snUnknown each row keeps its own section; any other section moves every row into it.
// Members are appended in table order, and a family row appends all its variables in turn, so
// Member(i) is the i-th variable created. Subclasses that pass an empty span create their members
// themselves.
TRecordW5::TRecordW5(TDevStateW5& State, const QString& Name, TSectionName Section, std::span<const TVarRowW5> Rows,
                     char MinRelease)
    : FName(Name) {
    for (const TVarRowW5& row : Rows) {
        const TVarRowW5 r = Section == snUnknown ? row : InSection(row, Section);
        // The record's name is the prefix of every member's name, and its minimum release goes
        // with every row.
        for (TVariable* v : State.CreateRow(r, Name, MinRelease)) FMembers.push_back(v);
    }
}

// The empty span makes the base create no members. The rows are then created here with the
// caller's conversion, and they keep kModelPoint's snAppModel section.
TModelPoint::TModelPoint(TDevStateW5& State, const QString& Name, TConvW5 Conv)
    : TRecordW5(State, Name, snUnknown, {}) {
    for (const TVarRowW5& row : kModelPoint) {
        TVarRowW5 r = row;
        r.Conv = Conv;
        for (TVariable* v : State.CreateRow(r, Name)) FMembers.push_back(v);
    }
}

TMapPoint::TMapPoint(TDevStateW5& State, const QString& Name, TSectionName Section)
    : TRecordW5(State, Name, Section, kMapPoint) {}

TCorrectionPoint::TCorrectionPoint(TDevStateW5& State, const QString& Name, TSectionName Section,
                                   const char* RangeUnit, TConvW5 RangeConv, const char* RangeFormat, char MinRelease)
    : TRecordW5(State, Name, snUnknown, {}) {
    // The range is created first, so that Member(0) is Range and Member(1) is Value. The curve's
    // minimum release applies to both.
    TVarRowW5 range = InSection(kCorrectionPoint[0], Section);
    range.Unit = RangeUnit;
    range.Conv = RangeConv;
    range.Format = RangeFormat;
    for (TVariable* v : State.CreateRow(range, Name, MinRelease)) FMembers.push_back(v);
    for (TVariable* v : State.CreateRow(InSection(kCorrectionPoint[1], Section), Name, MinRelease))
        FMembers.push_back(v);
}

// Passes the minimum release through: CreateVariables gives errors 29 to 31 release B and the
// others release A.
TEepromError::TEepromError(TDevStateW5& State, const QString& Name, char MinRelease)
    : TRecordW5(State, Name, snUnknown, kEepromError, MinRelease) {}

TFreezeFrame::TFreezeFrame(TDevStateW5& State, const QString& Name)
    : TRecordW5(State, Name, snUnknown, kFreezeFrame) {}

// TMapCorrs is not a TRecordW5: it keeps each row's variables in its own vector, so RangeX(i) and
// Value(r, c) index those vectors and not a single member list.
TMapCorrs::TMapCorrs(TDevStateW5& State, char MinRelease, const QString& Prefix, TSectionName RangeSection,
                     TSectionName ValueSection) {
    // The type row is a single variable with no count, so front() is that variable.
    FCorrsType = State.CreateRow(InSection(kMapCorrsRanges[0], RangeSection), Prefix, MinRelease).front();
    // Twelve raw axis bytes, RangeX_0 … RangeX_11, matching AxisCount for the range-checked
    // RangeX(i).
    FRangeX = State.CreateRow(InSection(kMapCorrsRanges[1], RangeSection), Prefix, MinRelease);
    // The local axis values are vfLocal Single variables, kept next to the raw bytes and filled by
    // UpdateLocalValues.
    FLocalRangeX = State.CreateRow(InSection(kMapCorrsRanges[2], RangeSection), Prefix, MinRelease);
    FRangeY = State.CreateRow(InSection(kMapCorrsRanges[3], RangeSection), Prefix, MinRelease);
    FLocalRangeY = State.CreateRow(InSection(kMapCorrsRanges[4], RangeSection), Prefix, MinRelease);
    // Only the 144 correction values go into the bank's own values section; everything above
    // shares the ranges section.
    FValues = State.CreateRow(InSection(kMapCorrsValues[0], ValueSection), Prefix, MinRelease);
}

} // namespace w5
