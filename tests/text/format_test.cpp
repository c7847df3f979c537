/*
 * Checks the formatter against the program's patterns and its bad ones, the ties-to-even rounding
 * and range-checked conversions to integers, and the byte order of stored colors.
 */
#include "variables/colors.h"
#include "text/format.h"
#include "text/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace w5;

TEST(Format, PatternsOfTheProgram) {
    struct Case {
        QString pattern;
        std::vector<TFormatArg> args;
        QString expected;
    };
    // Ties round to even everywhere: "%.0f" of 2.5 gives 2 and "%d" of 3.5 gives 4; "%x" and "%u"
    // read -1 as 32-bit unsigned; -0.04 at one decimal loses its minus sign; "%1:s" picks an
    // argument by index.
    const std::vector<Case> cases = {
        {"%d", {42}, "42"},
        {"%d", {-7}, "-7"},
        {"%.5d", {42}, "00042"},
        {"%.5d", {-42}, "-00042"},
        {"E%.03d", {7}, "E007"},
        {"%.4X-%.4X", {0x12AB, 0xC}, "12AB-000C"},
        {"$%.02X", {10}, "$0A"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%f", {1.5}, "1.50"},
        {"%f", {3}, "3.00"},
        {"%.2f V", {12.345}, "12.35 V"},
        {"%.0f", {2.5}, "2"},
        {"%.01f", {0.25}, "0.2"},
        {"%.1f", {-0.04}, "0.0"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%s", {"abc"}, "abc"},
        {"[%s]", {"x"}, "[x]"},
        {"%-4s|", {"ab"}, "ab  |"},
        {"%4d|", {7}, "   7|"},
        {"%.2s", {"abcd"}, "ab"},
        {"(%d%%)", {50}, "(50%)"},
        {"%1:s-%0:s", {"a", "b"}, "b-a"},
        {"%d", {2.5}, "2"},
        {"%d", {3.5}, "4"},
        {"%.2f", {std::nan("")}, "NAN"},
    };
    for (const auto& c : cases) {
        bool error = false;
        // Default settings; a well-formed pattern must leave the error flag clear.
        EXPECT_EQ(FormatList(c.pattern, c.args.data(), int(c.args.size()), {}, &error), c.expected)
            << c.pattern.toStdString();
        EXPECT_FALSE(error) << c.pattern.toStdString();
    }
}

TEST(Format, BadPatternsAreHarmless) {
    bool error = false;
    // A missing argument yields nothing for its place, a lone trailing % stays literal, and an
    // unknown "%q" is copied without using an argument, so %s still takes "a".
    EXPECT_EQ(Format("%d and %d", {1}, {}, &error), "1 and ");
    EXPECT_TRUE(error);
    error = false;
    EXPECT_EQ(Format("100%", {}, {}, &error), "100%");
    EXPECT_TRUE(error);
    error = false;
    EXPECT_EQ(Format("%q %s", {"a"}, {}, &error), "%q a");
    EXPECT_TRUE(error);
    // A text where a number is expected is written as it is, never read as a pointer.
    EXPECT_EQ(Format("%d/%s", {"n", 5}), "n/5");
    TFormatSettings comma;
    comma.DecimalSeparator = QLatin1Char(',');
    // The settings' separator replaces the point.
    EXPECT_EQ(Format("%.3f", {1.5}, comma), "1,500");
}

TEST(Rounding, TiesToEvenAndCheckedConversion) {
    // Only exact halves go to even: 2.4999 and 2.5001 round normally.
    const std::vector<std::pair<double, double>> ties = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0.0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (auto [in, out] : ties) EXPECT_EQ(RoundHalfEven(in), out) << in;

    // Rounding happens before the range check: 255.4 fits, 255.6 and -0.6 round outside 0..255;
    // NaN and infinity fail too.
    EXPECT_EQ(CheckedRoundToInt(255.4, 0, 255), 255);
    EXPECT_EQ(CheckedRoundToInt(255.6, 0, 255), std::nullopt);
    EXPECT_EQ(CheckedRoundToInt(-0.6, 0, 255), std::nullopt);
    EXPECT_EQ(CheckedRoundToInt(std::nan(""), 0, 255), std::nullopt);
    EXPECT_EQ(CheckedRoundToInt(std::numeric_limits<double>::infinity(), 0, 255), std::nullopt);
    // Out-of-range values clamp to the nearer bound; NaN takes the fourth argument instead.
    EXPECT_EQ(ClampRoundToInt(1e300, 0, 255), 255);
    EXPECT_EQ(ClampRoundToInt(-1e300, -5, 255), -5);
    EXPECT_EQ(ClampRoundToInt(std::nan(""), 0, 255, 7), 7);
}

TEST(Colors, StoredValuesAreBlueGreenRed) {
    // Red lands in the low byte: 0x12, 0x34, 0x56 pack as 0x563412, and ColorToArgb turns this
    // round with full alpha.
    EXPECT_EQ(RGBToColor(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(ColorToArgb(clRed), 0xFFFF0000u);
    EXPECT_EQ(ColorToArgb(clBlue), 0xFF0000FFu);
    EXPECT_EQ(ArgbToColor(0xFF123456u), 0x563412u);
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    EXPECT_FALSE(IsSystemColor(clWhite));
}
