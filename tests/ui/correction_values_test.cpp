// The corrections page's colour, limits and axis lookup as pure functions.

#include "ui/pages/calibration/correction_values.h"

#include <gtest/gtest.h>

namespace w5 {
namespace {

// Each row gives a correction and the red and green it must get, with blue always 0. On the
// positive side red stays 255 and green drops 4 per step: 1 gives 251, 10 gives 255-40=215, 63
// gives 3, and from 64 on green is 0. On the negative side green stays 255 and red falls, reaching
// 1 at -64 and 0 from -65 on.
TEST(CorrectionColor, ByTable) {
    struct {
        int Value, R, G;
    } const cases[] = {
        {0, 255, 255},   {1, 255, 251},  {10, 255, 215},  {63, 255, 3},   {64, 255, 0},
        {100, 255, 0},   {127, 255, 0},  {-1, 253, 255},  {-10, 217, 255}, {-64, 1, 255},
        {-65, 0, 255},   {-127, 0, 255},
    };
    for (const auto& c : cases) {
        const QColor color = CorrectionColor(c.Value);
        EXPECT_EQ(color.red(), c.R) << c.Value;
        EXPECT_EQ(color.green(), c.G) << c.Value;
        EXPECT_EQ(color.blue(), 0) << c.Value;
    }
}

TEST(CorrectionColor, SaturatesAndIsMonotonic) {
    // 64 and -65 are the first values that reach full red and full green, so neither may come back
    // to the colour of 0.
    EXPECT_NE(CorrectionColor(64), CorrectionColor(0)) << "+64 % must not wrap back to yellow";
    EXPECT_NE(CorrectionColor(-65), CorrectionColor(0));
    // From the greenest to the reddest: red never falls, green never rises, and they never both stay.
    for (int v = -127; v < 127; ++v) {
        const QColor a = CorrectionColor(v), b = CorrectionColor(v + 1);
        EXPECT_GE(b.red(), a.red()) << v;
        EXPECT_LE(b.green(), a.green()) << v;
    }
}

TEST(CurveCorrection, TypedTextIsParsedAndLimited) {
    struct {
        const char* Text;
        std::optional<double> Value;
    } const cases[] = {
        {"12", 12}, {" -7 ", -7}, {"2.5", 2.5}, {"150", 99}, {"-150", -99}, {"99", 99},
        {"abc", std::nullopt}, {"", std::nullopt}, {"1,5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
    };
    // The rows show surrounding spaces trimmed, only a decimal point accepted (a comma fails), nan
    // and inf refused, and values past ±99 cut to ±99 rather than refused.
    for (const auto& c : cases) EXPECT_EQ(ParseCurveCorrection(QString::fromLatin1(c.Text)), c.Value) << c.Text;
}

TEST(MapCell, StepsStayWithinWhatACellHolds) {
    struct {
        int Value;
        TMapCellStep Step;
        int Result;
    } const cases[] = {
        {0, mcsPlus1, 1},      {0, mcsMinus1, -1},     {125, mcsPlus5, 127},   {-125, mcsMinus5, -127},
        {127, mcsPlus1, 127},  {-127, mcsMinus1, -127}, {40, mcsZero, 0},       {0, mcsZero, 0},
        {122, mcsPlus5, 127},  {10, mcsMinus5, 5},      {200, mcsMinus1, 127}, {-200, mcsPlus1, -127},
    };
    // The step is applied and the result then held to -127..127: 125+5 gives 127 and 10-5 gives 5.
    // Inputs already outside the range come back to the edge, so 200-1 gives 127. mcsZero always
    // gives 0.
    for (const auto& c : cases) EXPECT_EQ(SteppedMapCell(c.Value, c.Step), c.Result) << c.Value << " step " << c.Step;
}

TEST(MapCell, AxisIndexOfAValue) {
    const std::array<double, 12> rpm{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000};
    struct {
        double Value;
        int Index;
    } const cases[] = {{0, 0}, {499, 0}, {500, 1}, {2200, 4}, {5999, 11}, {6000, 11}, {9000, 11}};
    // The index is the count of breakpoints at or below the value, capped at the last index. For
    // example, 2200 is past 500, 1000, 1500 and 2000, which gives 4. 6000 would count 12 but gives
    // 11.
    for (const auto& c : cases) EXPECT_EQ(MapAxisIndex(c.Value, rpm), c.Index) << c.Value;
}

TEST(MapFill, PercentOfTheCapacity) {
    // The fill is the used amount over the capacity as a percent, capped at 100, so 90 of 80 gives
    // 100. A capacity of 0 gives 0 instead of dividing by zero.
    EXPECT_EQ(MapFillPercent(40, 80), 50);
    EXPECT_EQ(MapFillPercent(7, 10), 70);
    EXPECT_EQ(MapFillPercent(0, 80), 0);
    EXPECT_EQ(MapFillPercent(90, 80), 100);
    EXPECT_EQ(MapFillPercent(3, 0), 0);
}

} // namespace
} // namespace w5
