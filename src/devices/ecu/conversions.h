#pragma once
// The ECU's raw integers and their engineering values. Times are counted in ticks of 1/187 ms;
// pressures, temperatures and voltages in hundredths; a few settings use an all-ones raw value
// ("Disabled") to say that the function is switched off.
//
// Encoding never wraps: a value beyond the raw range is clamped to the nearest raw value that is
// still an ordinary value, so an out-of-range edit can neither produce a corrupt setting nor
// switch a function off by landing on the Disabled value. Only the Disabled value itself (65535
// for a word, 255 for a byte) encodes as the Disabled raw value.

#include <cstdint>

namespace w5 {

enum class TConvW5 : uint8_t {
    None,
    T,     // word ticks <-> ms, rounded
    TD,    // as T, truncated, with Disabled
    TR,    // word ticks -> ms in 0.1 ms steps, truncated back
    TRD,   // as TR, with Disabled
    W100,  // word / 100
    W100D, // word / 100, with Disabled
    B100,  // byte / 100
    B100D, // byte / 100, with Disabled
    Bx100, // byte * 100
    SB,    // signed byte
    MULT,  // word factor (1024 = 1.0) <-> percentage
    W2,    // word / 2
    W2D,   // word / 2, with Disabled
    SEC,   // word ms <-> s
};

constexpr double TicksPerMs = 187.0;
constexpr double DisabledValue = 65535.0;          // the value of a Disabled word
constexpr double DisabledByteValue = 255.0;        // the value of a Disabled byte

// Raw width in bytes of a conversion (0 for None).
int ConvRawLength(TConvW5 Conv);
// Whether the conversion has a Disabled raw value.
bool ConvHasDisabled(TConvW5 Conv);

// The raw integer (unsigned, as it travels) to the engineering value.
double ConvRawToValue(TConvW5 Conv, uint32_t Raw);

struct TEncodedW5 {
    uint32_t Raw = 0;
    bool Clamped = false; // the value was outside the ordinary raw range
    bool Valid = true;    // false for NaN: nothing can be encoded
};
// The engineering value to the raw integer (for SB the two's complement byte).
TEncodedW5 ConvValueToRaw(TConvW5 Conv, double Value);

} // namespace w5
