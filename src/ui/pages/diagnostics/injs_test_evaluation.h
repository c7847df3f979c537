#pragma once
// The arithmetic of the gas-injector efficiency test, apart from any control: what the chart
// draws for a cylinder, how far the progress bar is, and how the measured cycle counts turn into
// per-injector corrections and one verdict.
//
// The ECU counts, for each tested injector, the cycles it needs to take a fixed amount of gas:
// an injector that delivers less needs more cycles. Corrections are taken against the injector
// closest to the average, so one bad injector does not pull all the others along.

#include <array>
#include <cstdint>

namespace w5 {

constexpr int InjsTestMaxCylinders = 8;
// The ECU's count when an injector never reached the test amount: no gas came through at all.
constexpr int InjsTestNoGasCycles = 350;

enum TInjsTestResult : int {
    itrNone = 0,         // nothing was tested: no verdict
    itrNorm = 1,         // every correction below 5 %
    itrCorrections = 2,  // the worst below 15 %
    itrReplace = 3,      // at least one injector 15 % or more off
    itrCheckGasValve = 4 // every tested injector ran dry
};

using TInjsTestCycles = std::array<uint16_t, InjsTestMaxCylinders>;

struct TInjsTestEvaluation {
    // Per injector, % (−100 … 100); 0 for injectors that were not tested.
    std::array<double, InjsTestMaxCylinders> Corrections{};
    TInjsTestResult Result = itrNone;
    // The reference injector's count (0 when none): the chart's norm band is drawn around it.
    double Reference = 0;
};

// The cylinder count comes from the ECU: it is held to 1 … 8, the cylinders the tables have.
int InjsTestCylinders(int Count);

// The mask of the cylinders the test covered: the first `Count` (clamped) cylinders that are
// also in `Selected` (bit 0 = cylinder 1).
uint8_t InjsTestTestedMask(int Count, uint8_t Selected);

// The evaluation of a finished test over the tested cylinders (`InjsTestTestedMask`). Cylinders
// outside it were not measured (their count is 0) and take no part in the average, the
// reference, the verdict or the "ran dry" check.
TInjsTestEvaluation EvaluateInjsTest(const TInjsTestCycles& Cycles, int Count, uint8_t Selected = 0xFF);

// The chart's bar for one cylinder: the reciprocal of its count (so a weaker injector draws a
// shorter bar), nothing for a count of 0 or one at the dry limit.
double InjsTestBar(int Cycles);

// The progress label's percentage; a maximum of 0 or less shows 0 %.
int InjsTestPercent(int Position, int Maximum);

// A correction as the fields show it and as it is added to the ECU's: to the nearest integer.
int InjsTestRounded(double Correction);

} // namespace w5
