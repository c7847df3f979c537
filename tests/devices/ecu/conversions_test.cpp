/*
 * Table-driven tests pin down how each TConvW5 conversion family turns a raw ECU word or byte into
 * a value and back. RawToValue checks decoding through ConvRawToValue, and ValueToRaw checks
 * ConvValueToRaw's raw result and its Clamped flag. Two plain tests then require that NaN is
 * refused by every family and that raw values survive a decode and re-encode. The D-suffixed
 * families are expected to pass their all-ones raw value (0xFFFF or 255) through unscaled, while
 * ordinary values are held one below it.
 */
#include "devices/ecu/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace w5;

namespace {

// One decoding expectation: the conversion, the raw word or byte as the ECU sends it, and the
// value it must decode to within 1e-9.
struct DecodeCase {
    TConvW5 Conv;
    uint32_t Raw;
    double Value;
};

class RawToValue : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RawToValue, Decodes) {
    const auto& c = GetParam();
    // The tolerance absorbs inexact division: T 0x0176 = 374 gives exactly 2.0, but W100 0xFFFF
    // gives 655.35 only approximately.
    EXPECT_NEAR(ConvRawToValue(c.Conv, c.Raw), c.Value, 1e-9);
}

using enum TConvW5;

// TR rounds to 0.1, so 393 decodes to 2.1 and 0xFFFF to 350.5. SB reads the byte as signed, so
// 0xFB gives -5. The MULT rows fit (raw - 1024) * 100 / 1024 rounded to a whole number: 1126 gives
// 9.96, which rounds to 10, and 0 gives -100.
INSTANTIATE_TEST_SUITE_P(
    Families, RawToValue,
    ::testing::Values(
        DecodeCase{T, 0x0176, 374.0 / 187.0}, DecodeCase{T, 0, 0}, DecodeCase{T, 0xFFFF, 65535.0 / 187.0},
        DecodeCase{TD, 0x0176, 374.0 / 187.0}, DecodeCase{TD, 0xFFFF, 65535}, DecodeCase{TD, 0xFFFE, 65534.0 / 187.0},
        DecodeCase{TR, 0x0176, 2.0}, DecodeCase{TR, 375, 2.0}, DecodeCase{TR, 393, 2.1}, // 2.1016 ms
        DecodeCase{TR, 0xFFFF, 350.5}, DecodeCase{TRD, 0xFFFF, 65535}, DecodeCase{TRD, 935, 5.0},
        DecodeCase{W100, 2550, 25.5}, DecodeCase{W100, 0xFFFF, 655.35}, DecodeCase{W100D, 0xFFFF, 65535},
        DecodeCase{W100D, 0xFFFE, 655.34}, DecodeCase{B100, 150, 1.5}, DecodeCase{B100, 255, 2.55},
        DecodeCase{B100D, 255, 255}, DecodeCase{B100D, 254, 2.54}, DecodeCase{Bx100, 4, 400},
        DecodeCase{Bx100, 255, 25500}, DecodeCase{SB, 0x7F, 127}, DecodeCase{SB, 0x80, -128},
        DecodeCase{SB, 0xFB, -5}, DecodeCase{MULT, 1024, 0}, DecodeCase{MULT, 1126, 10}, DecodeCase{MULT, 0, -100},
        DecodeCase{MULT, 0xFFFF, 6300}, DecodeCase{W2, 7, 3.5}, DecodeCase{W2D, 0xFFFF, 65535},
        DecodeCase{W2D, 0xFFFE, 32767}, DecodeCase{SEC, 1500, 1.5}));

// One encoding expectation: the value to encode, the raw result, and whether ConvValueToRaw must
// report that it held the value inside the raw range.
struct EncodeCase {
    TConvW5 Conv;
    double Value;
    uint32_t Raw;
    bool Clamped;
};

class ValueToRaw : public ::testing::TestWithParam<EncodeCase> {};

// Every row is a finite value, so the result must be Valid even when clamped; only NaN is expected
// to be invalid.
TEST_P(ValueToRaw, EncodesWithinTheRawRange) {
    const auto& c = GetParam();
    const TEncodedW5 e = ConvValueToRaw(c.Conv, c.Value);
    EXPECT_TRUE(e.Valid);
    EXPECT_EQ(e.Raw, c.Raw) << "value " << c.Value;
    EXPECT_EQ(e.Clamped, c.Clamped) << "value " << c.Value;
}

// T rounds: 2.0053 * 187 = 374.99 becomes 375. TR truncates: 2.1 * 187 = 392.7 becomes 392. TD
// 350.46 * 187 = 65536.02 is held at 0xFFFE with Clamped set, so only the exact value 65535
// selects 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Families, ValueToRaw,
    ::testing::Values(
        // ticks: rounded for T, truncated for the others
        EncodeCase{T, 2.0, 374, false}, EncodeCase{T, 2.0053, 375, false}, EncodeCase{T, 350.4545, 65535, false},
        EncodeCase{T, 351.0, 65535, true}, EncodeCase{T, -1.0, 0, true}, EncodeCase{TR, 2.0, 374, false},
        EncodeCase{TR, 2.1, 392, false}, EncodeCase{TR, 375.0 / 187.0, 375, false},
        EncodeCase{TD, 375.0 / 187.0, 375, false}, EncodeCase{TD, 65535, 0xFFFF, false},
        // an ordinary value never lands on the Disabled value, however large
        EncodeCase{TD, 65534.9, 0xFFFE, true}, EncodeCase{TD, 350.46, 0xFFFE, true},
        EncodeCase{TRD, 65535, 0xFFFF, false}, EncodeCase{TRD, 1000, 0xFFFE, true},
        EncodeCase{W100, 25.5, 2550, false}, EncodeCase{W100, 655.35, 0xFFFF, false},
        EncodeCase{W100, 700, 0xFFFF, true}, EncodeCase{W100, -0.5, 0, true},
        EncodeCase{W100D, 655.35, 0xFFFE, true}, EncodeCase{W100D, 65535, 0xFFFF, false},
        EncodeCase{W100D, 15, 1500, false}, EncodeCase{B100, 1.5, 150, false}, EncodeCase{B100, 2.56, 255, true},
        EncodeCase{B100D, 2.55, 254, true}, EncodeCase{B100D, 255, 255, false}, EncodeCase{B100D, 0.5, 50, false},
        EncodeCase{Bx100, 400, 4, false}, EncodeCase{Bx100, 250, 2, false}, // ties to even
        EncodeCase{Bx100, 30000, 255, true}, EncodeCase{SB, -5, 0xFB, false}, EncodeCase{SB, 127, 0x7F, false},
        EncodeCase{SB, 200, 0x7F, true}, EncodeCase{SB, -200, 0x80, true}, EncodeCase{SB, 2.5, 2, false},
        EncodeCase{MULT, 0, 1024, false}, EncodeCase{MULT, 10, 1126, false}, EncodeCase{MULT, -100, 0, false},
        EncodeCase{MULT, -150, 0, true}, EncodeCase{MULT, 7000, 0xFFFF, true}, EncodeCase{W2, 3.5, 7, false},
        EncodeCase{W2D, 32767.5, 0xFFFE, true}, EncodeCase{W2D, 65535, 0xFFFF, false},
        EncodeCase{SEC, 1.5, 1500, false}, EncodeCase{SEC, 70, 0xFFFF, true}));

// NaN must come back not Valid for all fourteen families instead of being clamped to some raw
// value.
TEST(Conversions, NanIsNeverEncoded) {
    for (TConvW5 c : {T, TD, TR, TRD, W100, W100D, B100, B100D, Bx100, SB, MULT, W2, W2D, SEC})
        EXPECT_FALSE(ConvValueToRaw(c, std::numeric_limits<double>::quiet_NaN()).Valid);
}

// Every raw value of a word conversion survives the trip through its value unchanged, except
// where the value is deliberately coarser (0.1 ms steps, whole percentages).
TEST(Conversions, RawValuesRoundTrip) {
    // All 65536 raw words are tried, including each D family's 0xFFFF, which must re-encode to
    // itself without being reported as clamped.
    for (TConvW5 c : {T, TD, W100, W100D, W2, W2D, SEC}) {
        for (uint32_t raw = 0; raw <= 0xFFFF; ++raw) {
            const TEncodedW5 e = ConvValueToRaw(c, ConvRawToValue(c, raw));
            ASSERT_EQ(e.Raw, raw) << "conversion " << int(c);
            ASSERT_FALSE(e.Clamped);
        }
    }
    // Byte families are checked over 0..255 on the raw result only; SB's 0x80..0xFF decode
    // negative and must land back on the same byte.
    for (TConvW5 c : {B100, B100D, Bx100, SB})
        for (uint32_t raw = 0; raw <= 0xFF; ++raw) ASSERT_EQ(ConvValueToRaw(c, ConvRawToValue(c, raw)).Raw, raw);
}

} // namespace
