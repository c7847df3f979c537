/*
 * Converts between the ECU's raw integers and engineering values, one TConvW5 kind at a time, in
 * both directions. Decoding checks for the Disabled raw value first and otherwise applies the
 * kind's scale. Encoding first handles NaN and the Disabled value. It then scales the value,
 * rounds it half-even or truncates it, and clamps it into the ordinary raw range through Scaled
 * and Clamp, setting Clamped when it did not fit. ConvHasDisabled and ConvRawLength describe each
 * kind and are used by both directions.
 */
#include "devices/ecu/conversions.h"

#include "text/rounding.h"

#include <cmath>

namespace w5 {

namespace {

// Truncation toward zero of a product that is meant to be an integer when the value came from
// a raw value (2.0 ms x 187 = 374): the tolerance keeps binary fractions such as 373.99999999
// from losing a tick.
double TruncProduct(double x) { return std::trunc(x + (x >= 0 ? 1e-7 : -1e-7)); }

// The bounds are compared as doubles before any integer cast, so a value far outside the range, or
// an infinity, lands on a bound instead of reaching the cast.
TEncodedW5 Clamp(double r, int64_t lo, int64_t hi) {
    TEncodedW5 e;
    if (r < static_cast<double>(lo)) {
        // For SB's negative bound of -128 the cast yields the two's complement pattern 0xFFFFFF80,
        // which the SB caller then masks down to one byte.
        e.Raw = static_cast<uint32_t>(lo);
        e.Clamped = true;
    } else if (r > static_cast<double>(hi)) {
        e.Raw = static_cast<uint32_t>(hi);
        e.Clamped = true;
    } else {
        // r is already integral after rounding or truncation; passing through int64_t keeps an
        // in-range negative SB value as its two's complement bit pattern.
        e.Raw = static_cast<uint32_t>(static_cast<int64_t>(r));
    }
    return e;
}

// Rounded or truncated product into [0, hi]; `hi` excludes the Disabled raw value where there is one.
TEncodedW5 Scaled(double product, bool truncate, int64_t hi) {
    // Example: T at 2.0 ms gives 374.0 and so raw 374, while TD at 2.003 ms gives 374.561, which
    // truncates to 374.
    const double r = truncate ? TruncProduct(product) : RoundHalfEven(product);
    return Clamp(r, 0, hi);
}

} // namespace

int ConvRawLength(TConvW5 Conv) {
    switch (Conv) {
    case TConvW5::None:
        return 0;
    case TConvW5::B100:
    case TConvW5::B100D:
    case TConvW5::Bx100:
    case TConvW5::SB:
        return 1;
    // Every word-sized kind, including MULT, SEC and all the Disabled word kinds, takes two bytes.
    default:
        return 2;
    }
}

bool ConvHasDisabled(TConvW5 Conv) {
    switch (Conv) {
    case TConvW5::TD:
    case TConvW5::TRD:
    case TConvW5::W100D:
    case TConvW5::B100D:
    case TConvW5::W2D:
        return true;
    default:
        return false;
    }
}

double ConvRawToValue(TConvW5 Conv, uint32_t Raw) {
    const double r = static_cast<double>(Raw);
    // Disabled is tested before scaling, so TD raw 0xFFFF returns 65535 instead of about 350.45
    // ms, and B100D raw 0xFF returns 255 instead of 2.55.
    if (ConvHasDisabled(Conv)) {
        if (Conv == TConvW5::B100D ? Raw == 0xFF : Raw == 0xFFFF)
            return Conv == TConvW5::B100D ? DisabledByteValue : DisabledValue;
    }
    switch (Conv) {
    case TConvW5::None:
        return r;
    case TConvW5::T:
    case TConvW5::TD:
        return r / TicksPerMs;
    case TConvW5::TR:
    case TConvW5::TRD:
        // Example: raw 380 gives 2.032 ms, which becomes 20.32 tenths, rounds to 20 and returns
        // 2.0 ms; encoding 2.0 back truncates to 374, not 380.
        return RoundHalfEven(r / TicksPerMs * 10.0) / 10.0;
    case TConvW5::W100:
    case TConvW5::W100D:
    case TConvW5::B100:
    case TConvW5::B100D:
        return r / 100.0;
    case TConvW5::Bx100:
        return r * 100.0;
    case TConvW5::SB:
        // Only the low byte is read as signed, so raw 0xFE gives -2.
        return static_cast<double>(static_cast<int8_t>(static_cast<uint8_t>(Raw & 0xFF)));
    case TConvW5::MULT:
        // 1024 is a factor of 1.0, so 1024 gives 0 % and 1536 gives 50 %.
        return RoundHalfEven(r / 1024.0 * 100.0 - 100.0);
    case TConvW5::W2:
    case TConvW5::W2D:
        return r / 2.0;
    case TConvW5::SEC:
        return r / 1000.0;
    }
    return r;
}

TEncodedW5 ConvValueToRaw(TConvW5 Conv, double Value) {
    // NaN gives Valid false and nothing is encoded.
    if (std::isnan(Value)) return TEncodedW5{0, false, false};
    if (ConvHasDisabled(Conv)) {
        // Only the exact Disabled value reaches the all-ones raw value, which lies outside the
        // ordinary range that the clamping below allows.
        if (Conv == TConvW5::B100D && Value == DisabledByteValue) return TEncodedW5{0xFF};
        if (Conv != TConvW5::B100D && Value == DisabledValue) return TEncodedW5{0xFFFF};
    }
    // The largest ordinary raw value: one below the Disabled value where there is one.
    const int64_t wordMax = ConvHasDisabled(Conv) ? 0xFFFE : 0xFFFF;
    const int64_t byteMax = ConvHasDisabled(Conv) ? 0xFE : 0xFF;
    switch (Conv) {
    case TConvW5::None:
        return Clamp(RoundHalfEven(Value), 0, 0xFFFF);
    case TConvW5::T:
        return Scaled(Value * TicksPerMs, false, wordMax);
    case TConvW5::TD:
    case TConvW5::TR:
    case TConvW5::TRD:
        return Scaled(Value * TicksPerMs, true, wordMax);
    case TConvW5::W100:
    case TConvW5::W100D:
        return Scaled(Value * 100.0, false, wordMax);
    case TConvW5::B100:
    case TConvW5::B100D:
        return Scaled(Value * 100.0, false, byteMax);
    case TConvW5::Bx100:
        // Example: 12345 becomes 123.45, which rounds to raw 123.
        return Scaled(Value / 100.0, false, byteMax);
    case TConvW5::SB: {
        // Example: -200 clamps to -128 (Clamped set), and the raw value 0xFFFFFF80 is masked to
        // 0x80.
        TEncodedW5 e = Clamp(RoundHalfEven(Value), -128, 127);
        e.Raw &= 0xFF;
        return e;
    }
    case TConvW5::MULT:
        // Example: 50 % gives (0.5 + 1) × 1024 = 1536.
        return Scaled((Value / 100.0 + 1.0) * 1024.0, false, wordMax);
    case TConvW5::W2:
    case TConvW5::W2D:
        return Scaled(Value * 2.0, false, wordMax);
    case TConvW5::SEC:
        return Scaled(Value * 1000.0, false, wordMax);
    }
    return TEncodedW5{};
}

} // namespace w5
