/*
 * Scores the gas-injector test from the cycle counts the ECU reports, with small helpers for the
 * chart bars, the progress label and rounding. EvaluateInjsTest uses InjsTestTestedMask, which
 * uses InjsTestCylinders, to pick the cylinders that count. It then makes three passes over them:
 * the average and the "all ran dry" check, the reference injector, and the corrections with the
 * verdict. Nothing here keeps any state.
 */
#include "ui/pages/diagnostics/injs_test_evaluation.h"

#include <algorithm>
#include <cmath>

namespace w5 {

int InjsTestCylinders(int Count) { return std::clamp(Count, 1, InjsTestMaxCylinders); }

uint8_t InjsTestTestedMask(int Count, uint8_t Selected) {
    // Count 4 with Selected 0xFF gives 0x0F. A Count of 10 is clamped to 8, so the mask keeps all
    // eight bits.
    return uint8_t(Selected & ((1u << InjsTestCylinders(Count)) - 1));
}

TInjsTestEvaluation EvaluateInjsTest(const TInjsTestCycles& Cycles, int Count, uint8_t Selected) {
    TInjsTestEvaluation out;
    const uint8_t tested = InjsTestTestedMask(Count, Selected);
    auto isTested = [tested](int i) { return (tested >> i) & 1u; };
    int n = 0;
    double sum = 0;
    bool allDry = true;
    for (int i = 0; i < InjsTestMaxCylinders; ++i) {
        if (!isTested(i)) continue;
        ++n;
        sum += Cycles[size_t(i)];
        allDry = allDry && Cycles[size_t(i)] == InjsTestNoGasCycles;
    }
    // With no tested cylinder the result stays at its defaults: itrNone, zero corrections and a
    // reference of 0.
    if (n == 0) return out;
    const double average = sum / n;
    // The first cylinder closest to the average is the reference; a later one as close is not.
    double reference = 0, best = 0;
    bool found = false;
    for (int i = 0; i < InjsTestMaxCylinders; ++i) {
        if (!isTested(i)) continue;
        const double distance = std::abs(Cycles[size_t(i)] - average);
        if (!found || distance < best) {
            found = true;
            best = distance;
            reference = Cycles[size_t(i)];
        }
    }
    // This starts at itrNorm, so any tested set gets at least that verdict. Counts 100, 110, 90,
    // 120 average 105; the reference is 100, and the corrections are 0, 10, −10 and 20, so the
    // verdict is itrReplace.
    int worst = itrNorm;
    for (int i = 0; i < InjsTestMaxCylinders; ++i) {
        if (!isTested(i)) continue;
        double k = 0;
        if (reference != 0) k = std::clamp((Cycles[size_t(i)] - reference) / reference * 100, -100.0, 100.0);
        out.Corrections[size_t(i)] = k;
        const double size = std::abs(k);
        worst = std::max(worst, size < 5 ? int(itrNorm) : size < 15 ? int(itrCorrections) : int(itrReplace));
    }
    out.Reference = reference;
    // "All dry" wins over any verdict from the corrections.
    out.Result = allDry ? itrCheckGasValve : TInjsTestResult(worst);
    return out;
}

// A count of 200 draws 5. A count of 350 or more draws nothing.
double InjsTestBar(int Cycles) { return Cycles > 0 && Cycles < InjsTestNoGasCycles ? 1000.0 / Cycles : 0; }

// The division is integer: position 37 of 120 gives 30.
int InjsTestPercent(int Position, int Maximum) { return Maximum > 0 ? Position * 100 / Maximum : 0; }

// std::lround rounds halves away from zero, so −2.5 becomes −3.
int InjsTestRounded(double Correction) { return int(std::lround(Correction)); }

} // namespace w5
