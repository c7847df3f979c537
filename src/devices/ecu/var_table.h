#pragma once
// The row of a variable table: everything needed to create one ECU variable (or a numbered family
// of them), so that the tables read like the ECU's documentation of its values.

#include "variables/sections.h"
#include "devices/ecu/conversions.h"

#include <optional>

namespace w5 {

class TVariable;
class TVariableList;

enum class TVarKindW5 : uint8_t {
    Byte,     // TByteVariable
    Word,     // TWordVariable, big-endian
    SmallInt, // TSmallIntVariable, big-endian
    Int,      // TIntVariable, signed 32-bit big-endian
    Dbl1,     // TDoubleVariable of one raw byte (through its conversion)
    Dbl2,     // TDoubleVariable of two raw bytes (through its conversion)
    Bool,     // TBoolByteVariable, one byte of bits
    Single,   // TSingleVariable (program-side values only)
    Str4,     // TStringVariable of 4 bytes
    Str8,     // TStringVariable of 8 bytes
    Str11,    // TStringVariable of 11 bytes
};

// Display handlers of the data model.
enum class TDisplayW5 : uint8_t {
    dispNone,
    dispInt,             // FormatIntValueAsString
    dispGasLevel,        // FormatGasLevelValueAsString
    dispLongTime,        // FormatLongTimeSecondsAsMinSec
    dispPCcode,          // FormatPCcomputerCodeAsString
    dispPCtimeDate,      // FormatPCtimeAndDateAsString
    dispFuelType,        // FormatConfigFuelTypeAsString
    dispDeviceType,      // FormatDeviceTypeAsString
    dispSoftOptions,     // FormatSoftOptionsAsString
    dispHardwareOptions, // FormatHardwareOptionsAsString
    dispHardwareVersion, // FormatHardwareVersionAsString
};

// Colour rules of the readings.
enum class TColorRuleW5 : uint8_t { colNone, colRpm, colTred, colTgas, colTempPCB, colSupplyVol, colPcol, colPsys };

enum TVarFlagW5 : uint8_t {
    vfLocal = 1,           // a program-side value, never sent
    vfNotPersistable = 2,  // never stored in configuration files
    vfDefaultPlusIndex = 4 // in a family, member k (from 0) has the default + k
};

inline constexpr std::nullopt_t reading = std::nullopt; // no default: a value the ECU reports

struct TVarRowW5 {
    TSectionName Section;
    const char* Name;               // a family's name holds one "%d"
    TVarKindW5 Kind;
    std::optional<double> Default;  // `reading` for values without a default
    const char* Unit = "";
    TConvW5 Conv = TConvW5::None;
    char MinRelease = 'A';
    const char* Format = nullptr;   // nullptr: the type's own
    TDisplayW5 Display = TDisplayW5::dispNone;
    TColorRuleW5 Color = TColorRuleW5::colNone;
    uint8_t Flags = 0;
    uint8_t First = 0, Count = 1;   // a family: Count members numbered from First
    uint8_t Columns = 0;            // a two-number family ("%d_%d"): members row by row, this many per row
    const char* Desc = nullptr;     // description pattern ("%d": the member's number)
    const char* Hint = nullptr;     // hint pattern
    const char* TextDefault = nullptr; // default of a text variable
};

} // namespace w5
