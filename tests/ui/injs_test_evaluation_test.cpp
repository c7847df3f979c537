// The gas-injector test's evaluation, bars and progress as pure arithmetic.

#include "ui/pages/diagnostics/injs_test_evaluation.h"

#include <gtest/gtest.h>

#include <string>

namespace w5 {
namespace {

// One row: cycle counts per cylinder, the cylinder count, a selection mask with bit i for cylinder
// i+1, and the expected corrections and verdict.
struct TCase {
    const char* Name;
    TInjsTestCycles Cycles;
    int Count;
    uint8_t Selected;
    std::array<double, 8> Corrections;
    TInjsTestResult Result;
};

// The corrections read as each tested cylinder's cycles minus the reference, cut at 100. For
// example, 200-10=190 becomes 100 and 350-100=250 becomes 100. Cylinders that are untested,
// unselected or past the count stay 0, and a count of 0 tests only cylinder 1.
const TCase Cases[] = {
    {"one rich one lean", {100, 110, 90, 100}, 4, 0xFF, {0, 10, -10, 0}, itrCorrections},
    {"close to the first", {100, 102, 98, 101}, 4, 0xFF, {0, 2, -2, 1}, itrNorm},
    {"one far off", {100, 100, 100, 130}, 4, 0xFF, {0, 0, 0, 30}, itrReplace},
    {"corrections end at 100", {10, 10, 10, 200}, 4, 0xFF, {0, 0, 0, 100}, itrReplace},
    {"a dry reference leaves all at 0", {0, 0, 0, 5}, 4, 0xFF, {0, 0, 0, 0}, itrNorm},
    {"all dry", {350, 350, 350, 350}, 4, 0xFF, {0, 0, 0, 0}, itrCheckGasValve},
    {"all tested dry, untested cylinders 0", {350, 350, 350, 350, 0, 0, 0, 0}, 4, 0xFF, {0, 0, 0, 0},
     itrCheckGasValve},
    {"one dry is no valve fault", {350, 100, 100, 100}, 4, 0xFF, {100, 0, 0, 0}, itrReplace},
    {"cylinders past the count take no part", {100, 110, 90, 100, 7, 7, 7, 7}, 4, 0xFF, {0, 10, -10, 0},
     itrCorrections},
    {"unselected cylinders take no part", {100, 0, 110, 0}, 4, 0b0101, {0, 0, 10, 0}, itrCorrections},
    {"count 0 is one cylinder", {100, 50, 50, 50}, 0, 0xFF, {0, 0, 0, 0}, itrNorm},
    {"count 9 is eight cylinders", {100, 100, 100, 100, 100, 100, 100, 104}, 9, 0xFF, {0, 0, 0, 0, 0, 0, 0, 4},
     itrNorm},
    {"nothing selected", {100, 110, 90, 100}, 4, 0, {0, 0, 0, 0}, itrNone},
};

TEST(InjsTestEvaluation, CorrectionsAndVerdictByTable) {
    for (const TCase& c : Cases) {
        const TInjsTestEvaluation e = EvaluateInjsTest(c.Cycles, c.Count, c.Selected);
        EXPECT_EQ(e.Result, c.Result) << c.Name;
        // The reference is checked for only this row, where 100 occurs at cylinders 1 and 4 and
        // the first is expected.
        if (std::string(c.Name) == "one rich one lean") {
            EXPECT_EQ(e.Reference, 100) << "the first of the closest";
        }
        for (size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(e.Corrections[i], c.Corrections[i]) << c.Name << " cyl " << i + 1;
    }
}

TEST(InjsTestEvaluation, CylinderCountIsHeldToTheTables) {
    // The count is held to 1..8, so 0 and negatives give 1, and 9 or 255 give 8.
    EXPECT_EQ(InjsTestCylinders(0), 1);
    EXPECT_EQ(InjsTestCylinders(-3), 1);
    EXPECT_EQ(InjsTestCylinders(4), 4);
    EXPECT_EQ(InjsTestCylinders(9), 8);
    EXPECT_EQ(InjsTestCylinders(255), 8);
    // The tested mask is the selection limited to the low bits of the held count. For example,
    // count 0 becomes 1 cylinder, and 0xFE & 0x01 gives 0.
    EXPECT_EQ(InjsTestTestedMask(4, 0xFF), 0x0F);
    EXPECT_EQ(InjsTestTestedMask(9, 0xFF), 0xFF);
    EXPECT_EQ(InjsTestTestedMask(0, 0xFE), 0x00);
}

TEST(InjsTestEvaluation, BarsProgressAndRounding) {
    // The bar is 1000 over the cycles for counts from 1 to 349: 100 gives 10. Counts of 0 and from
    // 350 up give 0.
    const std::pair<int, double> bars[] = {{0, 0}, {100, 10}, {349, 1000.0 / 349}, {350, 0}, {400, 0}};
    for (auto [cycles, bar] : bars) EXPECT_DOUBLE_EQ(InjsTestBar(cycles), bar) << cycles;
    EXPECT_EQ(InjsTestPercent(50, 100), 50);
    EXPECT_EQ(InjsTestPercent(100, 100), 100);
    // A total of 0 or below gives 0 instead of a division.
    EXPECT_EQ(InjsTestPercent(7, 0), 0);
    EXPECT_EQ(InjsTestPercent(7, -1), 0);
    // Halves round away from zero on both sides: 9.5 gives 10 and -9.5 gives -10.
    EXPECT_EQ(InjsTestRounded(9.5), 10);
    EXPECT_EQ(InjsTestRounded(-9.5), -10);
    EXPECT_EQ(InjsTestRounded(-4.4), -4);
}

} // namespace
} // namespace w5
