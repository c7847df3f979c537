#pragma once
// The row of the OBD variable tables: everything needed to create one variable (or a numbered
// family) and to find its place in the device's answer.

#include "variables/sections.h"

#include <cstdint>
#include <optional>
#include <span>

namespace w5::obd {

enum TKindOBD : uint8_t {
    kByte,    // TByteVariable
    kWord,    // TWordVariable, big-endian
    kBool,    // TBoolByteVariable
    kDbl1,    // TDoubleVariable of one raw byte
    kDbl2,    // TDoubleVariable of two raw bytes
    kDblObd1, // TDoubleOBDVariable of one raw byte (a PID value)
    kDblObd2, // TDoubleOBDVariable of two raw bytes
};

// Raw to value: value = raw × Scale + Offset, the raw bytes big-endian (two's complement when
// Signed); Quarter takes the raw value shifted right by two (engine speed).
enum TConvIdOBD : uint8_t {
    cvNone, cvFuelTrim, cvRpm, cvPercent255, cvMinus40, cvDiv100, cvTiming, cvLambda, cvRatio, cvCurrent, cvDelay,
    cvFuelPressure, cvRailPressure, cvRailDiesel, cvPercent256, cvCatalyst, cvMillis, cvUegoVoltage, cvEgrError,
    cvVaporPressure, cvEquivalence, cvSigned, cvCount
};
struct TConvOBD {
    double Scale;
    double Offset;
    bool Signed;
    bool Quarter;
};

enum TDisplayOBD : uint8_t {
    dsNone,
    dsPid,        // the value when its PID is available, else "-----"
    dsActionMain, // the main state
    dsStateClear, // a clearing step
    dsStateRead,  // a reading step
    dsProtocol,   // a protocol name
    dsFuel,       // the fuel-system status, with its colour
    dsFreezeFuel, // the fuel-system status of the freeze frame
    dsAutoClear,  // the automatic clearing's state
    dsHex2,       // two hexadecimal digits
};

enum TFlagOBD : uint8_t { vfLocal = 1, vfNotPersistable = 2 };

inline constexpr std::nullopt_t reading = std::nullopt; // no default: a value the device reports
inline constexpr const char* kDB = "D/B";
inline constexpr const char* kFC = "F/C";

struct TRowOBD {
    TSectionName Section;
    const char* Name;        // a family's name holds one "%d" (two with Columns)
    TKindOBD Kind = kByte;
    int Payload = -1;        // payload byte of the first (or only) member; -1: not in an answer
    TConvIdOBD Conv = cvNone;
    uint8_t Pid = 0;
    const char* Unit = "";
    const char* Format = nullptr;
    TDisplayOBD Display = dsNone;
    const char* MinVersion = nullptr; // version pair from which the device has it
    std::optional<double> Default = reading;
    uint8_t Flags = 0;
    const char* Desc = nullptr;
    const char* Hint = nullptr;
    const char* DblDesc = nullptr;
    const char* DblHint = nullptr;
    uint8_t First = 0, Count = 1; // a family: Count members numbered from First
    uint8_t Columns = 0;          // a two-number family: members row by row, this many per row
};

std::span<const TRowOBD> Rows();
std::span<const TRowOBD> FreezeFrameRows();
std::span<const TRowOBD> LocalRows();
const TConvOBD& Conversion(TConvIdOBD Id);
int KindLength(TKindOBD Kind);

} // namespace w5::obd
