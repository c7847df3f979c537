// The OBD function's variables: one row per variable (or numbered family), in the order the device
// state creates them, with the payload byte each takes in its answer. Conversions follow SAE J1979
// for the PID values, including those the function's documentation leaves open.

#include "devices/obd/state.h"
#include "devices/obd/state_rows.h"

#include "text/format.h"
#include "text/translation.h"

#include <memory>

namespace w5 {

namespace obd {

// clang-format off
const TConvOBD kConversions[] = {
    // Scale           Offset  Signed Quarter
    {1.0,               0.0,   false, false}, // cvNone
    {100.0 / 128.0,  -100.0,   false, false}, // cvFuelTrim  (A − 128) × 100 / 128
    {1.0,               0.0,   false, true},  // cvRpm       (A × 256 + B) shr 2
    {100.0 / 255.0,     0.0,   false, false}, // cvPercent255
    {1.0,             -40.0,   false, false}, // cvMinus40
    {0.01,              0.0,   false, false}, // cvDiv100
    {0.5,             -64.0,   false, false}, // cvTiming
    {0.005,             0.0,   false, false}, // cvLambda
    {0.0000305,         0.0,   false, false}, // cvRatio
    {1.0 / 256.0,    -128.0,   false, false}, // cvCurrent
    {2.0 / 1000.0,      0.0,   false, false}, // cvDelay
    {0.03,              0.0,   false, false}, // cvFuelPressure
    {0.079 / 100.0,     0.0,   false, false}, // cvRailPressure
    {0.1,               0.0,   false, false}, // cvRailDiesel (A × 2560 + B × 10) / 100
    {100.0 / 256.0,     0.0,   false, false}, // cvPercent256
    {0.1,             -40.0,   false, false}, // cvCatalyst
    {0.001,             0.0,   false, false}, // cvMillis
    {8.0 / 65536.0,     0.0,   false, false}, // cvUegoVoltage  J1979 PIDs 0x24–0x2B, bytes C and D
    {100.0 / 128.0,  -100.0,   false, false}, // cvEgrError     J1979 PID 0x2D
    {0.25,              0.0,   true,  false}, // cvVaporPressure J1979 PID 0x32, signed
    {2.0 / 65536.0,     0.0,   false, false}, // cvEquivalence  J1979 PID 0x44
    {1.0,               0.0,   true,  false}, // cvSigned
};
// The assert checks only the count, so a conversion added to TConvIdOBD without a row here (or the
// reverse) stops the build, but rows in the wrong order still compile; each row must sit at the
// index its trailing comment names. Worked numbers, by value = raw × Scale + Offset: cvFuelTrim
// raw 160 gives 160 × 100 / 128 − 100 = 25; cvMinus40 raw 90 gives 50; cvCatalyst raw 1000 gives
// 100 − 40 = 60; cvRpm bytes 0x1A 0xF8 give 6904, shifted right by two 1726; cvVaporPressure raw
// 0xFFFC is −4 when signed, so −1.
static_assert(std::size(kConversions) == cvCount);

// One-letter section names that keep each row on one line: R stands for snOBDReadings, the live
// readings, whose rows run without a gap from payload 0 to OBDBarometricPressure at 71. All these
// macros are undefined again after the tables, so they reach no code that follows. Two rows may
// share a Pid, as OBDLambdaUEGOCurrent1Ratio and OBDLambdaUEGOCurrent1 both do with 0x34, each
// taking its own payload bytes.
#define R  snOBDReadings
// X stands for snOBDExtdReadings, whose payload restarts at 0 in its own answer. Payload bytes 45
// and 49–62 belong to no row, which is why OBDTimeSinceTroubleCodesCleared ends at 44 while
// OBDAutoClearErrorsState sits at 46 and the OBDonBoardTestInfo family starts at 63.
#define X  snOBDExtdReadings
// E stands for snOBDErrors: seven recorded codes as words from payload 0 fill bytes 0–13, seven
// pending codes fill 14–27, and the freeze frame made by TOBDFreezeFrame begins at 28, so a change
// in either family's Count or Kind moves the frame.
#define E  snOBDErrors
// AL stands for snOBDAllows: those rows have Payload −1, so no answer fills them, and each carries
// an explicit default byte and vfNotPersistable.
#define AL snOBDAllows
// S stands for snOBDSettings: also Payload −1 with explicit defaults; the three cvSigned kDbl1
// rows read their single byte as two's complement, so raw 0xFF is −1.
#define S  snOBDSettings
// DB stands for snOBDDebug, in answer order: a two-number family with Count 12 and Columns 4 takes
// 12 bytes, so OBDTEMPavailablePIDs fills 0–11 and the next row starts at 12;
// OBDLiveCommandTable's 47 members fill 57–103.
#define DB snOBDDebug
// L stands for snLocal and is used only by kLocalRows.
#define L  snLocal

// Rows are filled positionally in TRowOBD field order, so a row that sets a late field such as
// Flags, the texts, First, Count or Columns must spell out every field before it; omitted fields
// keep the header's defaults. Within a section each Payload equals the previous row's Payload plus
// KindLength × Count: OBDFlags%d has four one-byte members from 0, so OBDactionMain is at 4;
// OBDRPM is a word at 28, so OBDSpeed is at 30. Payloads are written out, so changing one row's
// Kind or Count means changing the later Payloads of its section by hand.
const TRowOBD kRows[] = {
    // ---- live readings
    {R, "OBDFlags%d",               kBool, 0,  cvNone, 0, "", nullptr, dsNone, nullptr, reading, 0, nullptr, nullptr, nullptr, nullptr, 1, 4},
    {R, "OBDactionMain",            kByte, 4,  cvNone, 0, "", nullptr, dsActionMain},
    {R, "OBDactionDetect",          kByte, 5},
    {R, "OBDactionConnecting",      kByte, 6},
    {R, "OBDactionConnected",       kByte, 7},
    {R, "OBDstateClearErrors",      kByte, 8,  cvNone, 0, "", nullptr, dsStateClear},
    {R, "OBDstateReadTroubleCodes", kByte, 9,  cvNone, 0, "", nullptr, dsStateRead},
    {R, "OBDstateReadPendingTroubleCodes", kByte, 10, cvNone, 0, "", nullptr, dsStateRead},
    {R, "OBDstateReadFreezeFrame",  kByte, 11, cvNone, 0, "", nullptr, dsStateRead},
    {R, "OBDactualProtocol",        kByte, 12, cvNone, 0, "", nullptr, dsProtocol},
    {R, "OBDnumberOfControllers",   kByte, 13},
    {R, "OBDerrorProtocolCode",     kByte, 14},
    {R, "OBDPIDs01to08",            kBool, 15},
    {R, "OBDPIDs09to10",            kBool, 16},
    {R, "OBDPIDs11to18",            kBool, 17},
    {R, "OBDPIDs19to20",            kBool, 18},
    {R, "OBDPIDs21to28",            kBool, 19},
    {R, "OBDPIDs29to30",            kBool, 20},
    {R, "OBDPIDs31to38",            kBool, 21},
    {R, "OBDPIDs39to40",            kBool, 22},
    {R, "OBDnumberOfTroubleCodes",  kByte, 23},
    {R, "OBDStFtB1", kDblObd1, 24, cvFuelTrim, 0x06, "%", "%.1f", dsPid, nullptr, reading, 0,
     " " N_("STFT B1"), N_("Short term fuel trim (STFT) - Bank 1"), " " N_("STFT"), N_("Short term fuel trim (STFT) - Bank 1 / Bank 2")},
    {R, "OBDLtFtB1", kDblObd1, 25, cvFuelTrim, 0x07, "%", "%.1f", dsPid, nullptr, reading, 0,
     " " N_("LTFT B1"), N_("Long term fuel trim (LTFT) - Bank 1"), " " N_("LTFT"), N_("Long term fuel trim (LTFT) - Bank 1 / Bank 2")},
    {R, "OBDStFtB2", kDblObd1, 26, cvFuelTrim, 0x08, "%", "%.1f", dsPid, nullptr, reading, 0,
     " " N_("STFT B2"), N_("Short term fuel trim (STFT) - Bank 2"), " " N_("STFT B1/B2"), N_("Short term fuel trim (STFT) - Bank 1 / Bank 2")},
    {R, "OBDLtFtB2", kDblObd1, 27, cvFuelTrim, 0x09, "%", "%.1f", dsPid, nullptr, reading, 0,
     " " N_("LTFT B2"), N_("Long term fuel trim (LTFT) - Bank 2"), " " N_("LTFT B1/B2"), N_("Long term fuel trim (LTFT) - Bank 1 / Bank 2")},
    {R, "OBDRPM",   kWord, 28, cvRpm, 0x0C, N_("r/min"), "%d", dsPid, nullptr, reading, 0, " " N_("RPM"), N_("Engine revolutions per minute")},
    {R, "OBDSpeed", kByte, 30, cvNone, 0x0D, N_("km/h"), "%d", dsPid, nullptr, reading, 0, N_("Speed"), N_("Vehicle speed")},
    {R, "OBDLoad",  kDblObd1, 31, cvPercent255, 0x04, "%", "%.0f", dsPid, nullptr, reading, 0, N_("Load"), N_("Calculated engine load value")},
    {R, "OBDCoolantTemp", kDblObd1, 32, cvMinus40, 0x05, N_("C.deg"), "%.0f", dsPid, nullptr, reading, 0,
     N_("Coolant Temperature"), N_("Engine coolant temperature")},
    {R, "OBDMAP", kDblObd1, 33, cvDiv100, 0x0B, N_("bar"), "%.2f", dsPid, nullptr, reading, 0,
     " " N_("MAP"), N_("Absolute intake manifold pressure (MAP)")},
    {R, "OBDTimingAdvance", kDblObd1, 34, cvTiming, 0x0E, N_("deg"), "%.1f", dsPid, nullptr, reading, 0,
     N_("Timing Advance"), N_("Relative ignition timing advance for #1 cylinder")},
    {R, "OBDIntakeAirTemp", kDblObd1, 35, cvMinus40, 0x0F, N_("C.deg"), "%.0f", dsPid, nullptr, reading, 0,
     N_("Intake Air Temperature (IAT)"), N_("Intake Air Temperature (IAT)")},
    {R, "OBDMAF", kDblObd2, 36, cvDiv100, 0x10, N_("g/sec"), "%.2f", dsPid, nullptr, reading, 0,
     N_("Mass Air Flow (MAF)"), N_("Mass Air Flow (MAF)")},
    {R, "OBDAbslThrottlePos", kDblObd1, 38, cvPercent255, 0x11, "%", "%.0f", dsPid, nullptr, reading, 0,
     N_("Throttle Position Sensor (TPS)"), N_("Throttle Position Sensor (TPS)")},
    {R, "OBDFuelSystemStatusB1", kByte, 39, cvNone, 0x03, "", nullptr, dsFuel, nullptr, reading, 0,
     N_("Fuel status B1"), N_("Fuel System Status - Bank 1")},
    {R, "OBDFuelSystemStatusB2", kByte, 40, cvNone, 0x03, "", nullptr, dsFuel, nullptr, reading, 0,
     N_("Fuel status B2"), N_("Fuel System Status - Bank 2")},
    {R, "OBDLambda1B1", kDblObd1, 41, cvLambda, 0x14, N_("V"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("Lambda1 B1"), N_("Oxygen sensor voltage (Lambda1) - Bank 1"), " " N_("Lam1"), N_("Oxygen sensor voltage (Lambda1) - Bank 1 / Bank 2")},
    {R, "OBDLambda2B1", kDblObd1, 42, cvLambda, 0x15, N_("V"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("Lambda2 B1"), N_("Oxygen sensor voltage (Lambda2) - Bank 1"), " " N_("Lam2"), N_("Oxygen sensor voltage (Lambda2) - Bank 1 / Bank 2")},
    {R, "OBDLambda1B2", kDblObd1, 43, cvLambda, 0x18, N_("V"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("Lambda1 B2"), N_("Oxygen sensor voltage (Lambda1) - Bank 2"), " " N_("Lambda1 B1/B2"), N_("Oxygen sensor voltage (Lambda1) - Bank 1 / Bank 2")},
    {R, "OBDLambda2B2", kDblObd1, 44, cvLambda, 0x19, N_("V"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("Lambda2 B2"), N_("Oxygen sensor voltage (Lambda2) - Bank 2"), " " N_("Lambda2 B1/B2"), N_("Oxygen sensor voltage (Lambda2) - Bank 1 / Bank 2")},
    {R, "OBDLambdaUEGOCurrent1Ratio", kDblObd2, 45, cvRatio, 0x34, N_("lam"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("UEGO (lambda) B1"), N_("Wide band oxygen sensor (lambda) - Bank 1"), " " N_("UEGO"), N_("Wide band oxygen sensor (lambda) - Bank 1 / Bank 2")},
    {R, "OBDLambdaUEGOCurrent1", kDblObd2, 47, cvCurrent, 0x34, N_("mA"), "%.2f", dsPid, nullptr, reading, 0,
     " " N_("UEGO (current) B1"), N_("Wide band oxygen sensor (current) - Bank 1"), " " N_("UEGO-I B1/B2"), N_("Wide band oxygen sensor (current) - Bank 1 / Bank 2")},
    {R, "OBDLambdaUEGOCurrent5Ratio", kDblObd2, 49, cvRatio, 0x38, N_("lam"), "%.3f", dsPid, nullptr, reading, 0,
     " " N_("UEGO (lambda) B2"), N_("Wide band oxygen sensor (lambda) - Bank 2"), " " N_("UEGO B1/B2"), N_("Wide band oxygen sensor (lambda) - Bank 1 / Bank 2")},
    {R, "OBDLambdaUEGOCurrent5", kDblObd2, 51, cvCurrent, 0x38, N_("mA"), "%.2f", dsPid, nullptr, reading, 0,
     " " N_("UEGO (current) B2"), N_("Wide band oxygen sensor (current) - Bank 2")},
    {R, "OBDDistanceTraveledWithMILon", kWord, 53, cvNone, 0x21, N_("km"), "%d", dsPid},
    {R, "OBDversion",               kByte, 55},
    {R, "OBDdelayConnectCounter",   kDbl2, 56, cvDelay, 0, N_("s"), "%.0f"},
    {R, "OBDnrOfInitErrors",        kByte, 58},
    {R, "OBDnrOfSendControlFrameErrors", kByte, 59},
    {R, "OBDnrOfRecvControlFrameErrors", kByte, 60},
    {R, "OBDhelper1",               kBool, 61},
    {R, "OBDPIDs41to48",            kBool, 62, cvNone, 0, "", nullptr, dsNone, kDB},
    {R, "OBDPIDs49to50",            kBool, 63, cvNone, 0, "", nullptr, dsNone, kDB},
    {R, "OBDPIDs51to58",            kBool, 64, cvNone, 0, "", nullptr, dsNone, kDB},
    {R, "OBDPIDs59to60",            kBool, 65, cvNone, 0, "", nullptr, dsNone, kDB},
    {R, "OBDFuelPressure", kDblObd1, 66, cvFuelPressure, 0x0A, N_("bar"), "%.2f", dsPid, kDB, reading, 0,
     " " N_("Fuel Pressure"), N_("Fuel Pressure")},
    {R, "OBDFuelRailPressure", kDblObd2, 67, cvRailPressure, 0x22, N_("bar"), "%.2f", dsPid, kDB, reading, 0,
     " " N_("Fuel Rail Pressure"), N_("Fuel Rail Pressure")},
    {R, "OBDFuelRailPressureDiesel", kDblObd2, 69, cvRailDiesel, 0x23, N_("bar"), "%.1f", dsPid, kDB, reading, 0,
     " " N_("Fuel Rail Pressure (diesel)"), N_("Fuel Rail Pressure (diesel)")},
    {R, "OBDBarometricPressure", kDblObd1, 71, cvDiv100, 0x33, N_("bar"), "%.2f", dsPid, kDB, reading, 0,
     " " N_("Barometric Pressure"), N_("Barometric Pressure")},

    // ---- extended readings
    {X, "OBDRunTimeSinceEngineStart", kDblObd2, 0, cvNone, 0x1F, N_("sec"), "%.0f", dsPid, kDB, reading, 0, N_("Run time since engine start")},
    {X, "OBDLambdaUEGOVoltage1Ratio", kDblObd2, 2, cvRatio, 0x24, N_("lam"), "%.3f", dsPid, kDB, reading, 0, N_("Wide-band lambda 1 (ratio)")},
    {X, "OBDLambdaUEGOVoltage1",      kDblObd2, 4, cvUegoVoltage, 0x24, N_("V"), "%.3f", dsPid, kDB, reading, 0, N_("Wide-band lambda 1 (voltage)")},
    {X, "OBDLambdaUEGOVoltage5Ratio", kDblObd2, 6, cvRatio, 0x28, N_("lam"), "%.3f", dsPid, kDB, reading, 0, N_("Wide-band lambda 5 (ratio)")},
    {X, "OBDLambdaUEGOVoltage5",      kDblObd2, 8, cvUegoVoltage, 0x28, N_("V"), "%.3f", dsPid, kDB, reading, 0, N_("Wide-band lambda 5 (voltage)")},
    {X, "OBDCommandedEGR",            kDblObd1, 10, cvPercent255, 0x2C, "%", "%.0f", dsPid, kDB, reading, 0, N_("Commanded EGR")},
    {X, "OBDErrorEGR",                kDblObd1, 11, cvEgrError, 0x2D, "%", "%.0f", dsPid, kDB, reading, 0, N_("EGR error")},
    {X, "OBDCommandedEvaporativePurge", kDblObd1, 12, cvPercent255, 0x2E, "%", "%.0f", dsPid, kDB, reading, 0, N_("Commanded evaporative purge")},
    {X, "OBDFuelLevelInput",          kDblObd1, 13, cvPercent256, 0x2F, "%", "%.0f", dsPid, kDB, reading, 0, N_("Fuel tank level")},
    {X, "OBDNumberOfWarmUpsSinceCodesCleared", kDblObd1, 14, cvNone, 0x30, "", "%.0f", dsPid, kDB, reading, 0, N_("Warm-ups since codes cleared")},
    {X, "OBDDistanceTraveledSinceCodesCleared", kDblObd2, 15, cvNone, 0x31, N_("km"), "%.0f", dsPid, kDB, reading, 0, N_("Distance since codes cleared")},
    {X, "OBDEvapSystemVaporPressure", kDblObd2, 17, cvVaporPressure, 0x32, N_("Pa"), "%.0f", dsPid, kDB, reading, 0, N_("Fuel vapour pressure")},
    {X, "OBDCatalystTemperatureBank1Sensor1", kDblObd2, 19, cvCatalyst, 0x3C, N_("C.deg"), "%.0f", dsPid, kDB, reading, 0, N_("Catalyst temperature B1 S1")},
    {X, "OBDCatalystTemperatureBank2Sensor1", kDblObd2, 21, cvCatalyst, 0x3D, N_("C.deg"), "%.0f", dsPid, kDB, reading, 0, N_("Catalyst temperature B2 S1")},
    {X, "OBDCatalystTemperatureBank1Sensor2", kDblObd2, 23, cvCatalyst, 0x3E, N_("C.deg"), "%.0f", dsPid, kDB, reading, 0, N_("Catalyst temperature B1 S2")},
    {X, "OBDCatalystTemperatureBank2Sensor2", kDblObd2, 25, cvCatalyst, 0x3F, N_("C.deg"), "%.0f", dsPid, kDB, reading, 0, N_("Catalyst temperature B2 S2")},
    {X, "OBDControlModuleVoltage",    kDblObd2, 27, cvMillis, 0x42, N_("V"), "%.2f", dsPid, kDB, reading, 0, N_("Control module voltage")},
    {X, "OBDAbsoluteLoadValue",       kDblObd2, 29, cvPercent255, 0x43, "%", "%.0f", dsPid, kDB, reading, 0, N_("Absolute load")},
    {X, "OBDCommandedEquivalenceRatio", kDblObd2, 31, cvEquivalence, 0x44, "", "%.3f", dsPid, kDB, reading, 0, N_("Commanded equivalence ratio")},
    {X, "OBDRelativeThrottlePosition", kDblObd1, 33, cvPercent255, 0x45, "%", "%.0f", dsPid, kDB, reading, 0, N_("Relative throttle position")},
    {X, "OBDAmbientAirTemperature",   kDblObd1, 34, cvMinus40, 0x46, N_("C.deg"), "%.0f", dsPid, kDB, reading, 0, N_("Ambient air temperature")},
    {X, "OBDAbsoluteThrottlePositionB", kDblObd1, 35, cvPercent255, 0x47, "%", "%.0f", dsPid, kDB, reading, 0, N_("Absolute throttle position B")},
    {X, "OBDAbsoluteThrottlePositionC", kDblObd1, 36, cvPercent255, 0x48, "%", "%.0f", dsPid, kDB, reading, 0, N_("Absolute throttle position C")},
    {X, "OBDAcceleratorPedalPositionD", kDblObd1, 37, cvPercent255, 0x49, "%", "%.0f", dsPid, kDB, reading, 0, N_("Accelerator pedal position D")},
    {X, "OBDAcceleratorPedalPositionE", kDblObd1, 38, cvPercent255, 0x4A, "%", "%.0f", dsPid, kDB, reading, 0, N_("Accelerator pedal position E")},
    {X, "OBDAcceleratorPedalPositionF", kDblObd1, 39, cvPercent255, 0x4B, "%", "%.0f", dsPid, kDB, reading, 0, N_("Accelerator pedal position F")},
    {X, "OBDCommandedThrottleActuator", kDblObd1, 40, cvPercent255, 0x4C, "%", "%.0f", dsPid, kDB, reading, 0, N_("Commanded throttle actuator")},
    {X, "OBDTimeRunMILon",            kDblObd2, 41, cvNone, 0x4D, N_("min"), "%.0f", dsPid, kDB, reading, 0, N_("Time run with the MIL on")},
    {X, "OBDTimeSinceTroubleCodesCleared", kDblObd2, 43, cvNone, 0x4E, N_("min"), "%.0f", dsPid, kDB, reading, 0, N_("Time since codes cleared")},
    {X, "OBDAutoClearErrorsState",    kByte, 46, cvNone, 0, "", nullptr, dsAutoClear, kDB, reading, 0, N_("Automatic code clearing")},
    {X, "OBDAutoClearErrorsCountERR", kByte, 47, cvNone, 0, "", nullptr, dsNone, kDB, reading, 0, N_("Automatic clearings failed")},
    {X, "OBDAutoClearErrorsCountOK",  kByte, 48, cvNone, 0, "", nullptr, dsNone, kDB, reading, 0, N_("Automatic clearings done")},
    {X, "OBDonBoardTestInfo__[%d]",   kByte, 63, cvNone, 0, "", nullptr, dsNone, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 1, 3},

    // ---- trouble codes (the freeze frame follows, made by TOBDFreezeFrame)
    {E, "OBDRecordedError_%d", kWord, 0,  cvNone, 0, "", nullptr, dsNone, nullptr, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 7},
    {E, "OBDPendingError_%d",  kWord, 14, cvNone, 0, "", nullptr, dsNone, nullptr, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 7},

    // ---- what the user permits (settings answer payload 0–7 and 19–22)
    {AL, "OBDAllows01to08", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0x27, vfNotPersistable},
    {AL, "OBDAllows09to10", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0xB0, vfNotPersistable},
    {AL, "OBDAllows11to18", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0x19, vfNotPersistable},
    {AL, "OBDAllows19to20", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0x80, vfNotPersistable},
    {AL, "OBDAllows21to28", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0x80, vfNotPersistable},
    {AL, "OBDAllows29to30", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0, vfNotPersistable},
    {AL, "OBDAllows31to38", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0x11, vfNotPersistable},
    {AL, "OBDAllows39to40", kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0, vfNotPersistable},
    {AL, "OBDAllows41to48", kBool, -1, cvNone, 0, "", nullptr, dsNone, kDB, 0, vfNotPersistable},
    {AL, "OBDAllows49to50", kBool, -1, cvNone, 0, "", nullptr, dsNone, kDB, 0, vfNotPersistable},
    {AL, "OBDAllows51to58", kBool, -1, cvNone, 0, "", nullptr, dsNone, kDB, 0, vfNotPersistable},
    {AL, "OBDAllows59to60", kBool, -1, cvNone, 0, "", nullptr, dsNone, kDB, 0, vfNotPersistable},

    // ---- settings
    {S, "OBDProtocol_EE",          kByte, -1, cvNone, 0, "", nullptr, dsProtocol, nullptr, 0},
    {S, "OBDConfig_1_EE",          kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 8},
    {S, "OBDConfig_2_EE",          kBool, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 0},
    {S, "OBDAdaptStFtBase_EE",     kDbl1, -1, cvSigned, 0, "", "%.0f", dsNone, nullptr, 0},
    {S, "OBDAdaptStFtRange_EE",    kByte, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 2},
    {S, "OBDAdaptLtFtBaseB1_EE",   kDbl1, -1, cvSigned, 0, "", "%.0f", dsNone, nullptr, 0},
    {S, "OBDAdaptLtFtBaseB2_EE",   kDbl1, -1, cvSigned, 0, "", "%.0f", dsNone, nullptr, 0},
    {S, "OBDAdaptLtFtRange_EE",    kByte, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 2},
    {S, "OBDAdaptMaxCorr_EE",      kByte, -1, cvNone, 0, "%", nullptr, dsNone, nullptr, 25},
    {S, "OBDAdaptMinRPM_EE",       kWord, -1, cvNone, 0, N_("r/min"), nullptr, dsNone, nullptr, 1200},
    {S, "OBDAdaptType",            kByte, -1, cvNone, 0, "", nullptr, dsNone, nullptr, 2},
    {S, "OBDAutoClearErrorsType",  kByte, -1, cvNone, 0, "", nullptr, dsNone, kDB, 0},

    // ---- debug state, in answer order
    {DB, "OBDTEMPavailablePIDs_00__[%d][%d]", kByte, 0, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 12, 4},
    {DB, "OBDTEMPaddressOfControllers_ISO_KWP__[%d]", kByte, 12, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 3},
    {DB, "OBDTEMPidOfControllers_CAN__[%d][%d]", kByte, 15, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 12, 4},
    {DB, "OBDpreferredAddresses_ISO_KWP__[%d]", kByte, 27, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 3},
    {DB, "OBDaddressOfController_ISO_KWP", kByte, 30, cvNone, 0, "", "%.2x", dsHex2, kFC},
    {DB, "OBDpreferredNrOfIDstd_CAN__[%d]", kByte, 31, cvNone, 0, "", nullptr, dsNone, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 2},
    {DB, "OBDidOfController_CAN__[%d]", kByte, 33, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 4},
    {DB, "OBDpreferredAddresses29bit_CAN__[%d]", kByte, 37, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 0, 3},
    {DB, "OBDaddressID29bit_CAN",   kByte, 40, cvNone, 0, "", "%.2x", dsHex2, kFC},
    {DB, "OBDnumberOfSendingErrors", kByte, 41, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDnumberOfTransmissionTimeout", kByte, 42, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDliveCommandSize",      kByte, 43, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDliveCounter",          kByte, 44, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDstateReadLiveVar",     kByte, 45, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDstatusTest",           kByte, 46, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDhelpVar%d",            kByte, 47, cvNone, 0, "", nullptr, dsNone, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 1, 5},
    {DB, "OBDaddressing",           kByte, 52, cvNone, 0, "", nullptr, dsNone, kFC},
    {DB, "OBDkw1",                  kByte, 53, cvNone, 0, "", "%.2x", dsHex2, kFC},
    {DB, "OBDkw2",                  kByte, 54, cvNone, 0, "", "%.2x", dsHex2, kFC},
    {DB, "OBDLiveLEDs__[%d]",       kByte, 55, cvNone, 0, "", nullptr, dsNone, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 1, 2},
    {DB, "OBDLiveCommandTable__[%d]", kByte, 57, cvNone, 0, "", "%.2x", dsHex2, kFC, reading, 0, nullptr, nullptr, nullptr, nullptr, 1, 47},
};

// The freeze frame's members, payload relative to the frame's first byte (payload 28).
const TRowOBD kFreezeFrameRows[] = {
    {E, "ErrorCode",     kWord, 0,  cvNone, 0, "", nullptr, dsNone},
    {E, "FuelSysStatB1", kByte, 2,  cvNone, 0, "", nullptr, dsFreezeFuel},
    {E, "FuelSysStatB2", kByte, 3,  cvNone, 0, "", nullptr, dsFreezeFuel},
    {E, "Load",          kDbl1, 4,  cvPercent255, 0, "%", "%.0f"},
    {E, "CoolantTemp",   kDbl1, 5,  cvMinus40, 0, N_("C.deg"), "%.0f"},
    {E, "StFtB1",        kDbl1, 6,  cvFuelTrim, 0, "%", "%.1f"},
    {E, "LtFtB1",        kDbl1, 7,  cvFuelTrim, 0, "%", "%.1f"},
    {E, "StFtB2",        kDbl1, 8,  cvFuelTrim, 0, "%", "%.1f"},
    {E, "LtFtB2",        kDbl1, 9,  cvFuelTrim, 0, "%", "%.1f"},
    {E, "MAP",           kDbl1, 10, cvDiv100, 0, N_("bar"), "%.2f"},
    {E, "RPM",           kWord, 11, cvRpm, 0, N_("r/min"), "%d"},
    {E, "Speed",         kByte, 13, cvNone, 0, N_("km/h"), "%d"},
};
// The frame's members span 14 bytes: ErrorCode 0–1, single bytes 2–10, RPM as a word 11–12 and
// Speed 13, each Payload being the previous one plus its kind's length. The members use the plain
// kDbl1 kind and Pid 0, and only the two fuel-status members have a display rule. The assert ties
// the row count to TOBDFreezeFrame::MemberCount, so adding or dropping a member here also needs
// that constant changed.
static_assert(std::size(kFreezeFrameRows) == TOBDFreezeFrame::MemberCount);

// Program-side variables: Payload −1 keeps them out of every answer, vfLocal marks them, and with
// no default they start as reading values. TUIStateOBD's constructor creates them from LocalRows()
// and then looks both up by these exact names, so renaming a row here needs those lookups renamed
// too.
const TRowOBD kLocalRows[] = {
    {L, "OBDConnectionStatus",  kByte, -1, cvNone, 0, "", nullptr, dsNone, nullptr, reading, vfLocal},
    {L, "OBDExtraLiveDataType", kByte, -1, cvNone, 0, "", nullptr, dsNone, nullptr, reading, vfLocal},
};
// clang-format on

#undef R
#undef X
#undef E
#undef AL
#undef S
#undef DB
#undef L

// Each span covers the whole static array, its length taken from the array type, so it stays valid
// for the program's life and follows the table's size without other edits.
std::span<const TRowOBD> Rows() { return kRows; }
// The freeze-frame rows, whose Payload values count from the frame's first byte rather than from
// the answer's.
std::span<const TRowOBD> FreezeFrameRows() { return kFreezeFrameRows; }
// The two program-side rows, used by TUIStateOBD's constructor.
std::span<const TRowOBD> LocalRows() { return kLocalRows; }
// Plain array indexing with no range check: Id must be below cvCount, and cvCount itself is not a
// valid argument. The static_assert above makes every lower enum value land on a row.
const TConvOBD& Conversion(TConvIdOBD Id) { return kConversions[Id]; }

// Number of raw payload bytes one member of a kind takes, the step that lays out the Payload
// values in the tables. kWord, kDbl2 and kDblObd2 take two big-endian bytes; kByte, kBool, kDbl1
// and kDblObd1 fall to the default and take one. A new two-byte kind must be added to the two-byte
// cases, or it is counted as one byte.
int KindLength(TKindOBD Kind) {
    switch (Kind) {
    case kWord:
    case kDbl2:
    case kDblObd2: return 2;
    // Any value outside the enum also yields 1.
    default: return 1;
    }
}

} // namespace obd
} // namespace w5
