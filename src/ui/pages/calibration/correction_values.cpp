/*
 * Pure helpers for the corrections page and the map chart, each a plain function of its arguments
 * with fixed limits; no state is shared between calls.
 */
#include "ui/pages/calibration/correction_values.h"

#include <algorithm>
#include <cmath>

namespace w5 {

QColor CorrectionColor(int Value) {
    // Four colour steps per percent: the full colour is reached at +64 % and -64 %.
    const int c = 2 * Value;
    // Positive side: the green part falls by four per percent and is capped at 0, so +10 gives
    // (255, 215, 0) and +64 or more gives pure red.
    if (c >= 0) return QColor(255, 255 - std::min(255, 2 * c), 0);
    // Negative side: the red part falls by about four per percent and stops at 0, so -10 gives
    // (217, 255, 0).
    return QColor(255 - std::clamp(-2 * c - 2, 0, 255), 255, 0);
}

std::optional<double> ParseCurveCorrection(const QString& Text) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    // Besides text that is no number, infinities and NaN are refused; " 150 " parses to 150 and is
    // limited to 99.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return std::clamp(v, -99.0, 99.0);
}

int SteppedMapCell(int Value, TMapCellStep Step) {
    int v = Value;
    switch (Step) {
    case mcsPlus1: v += 1; break;
    case mcsMinus1: v -= 1; break;
    case mcsPlus5: v += 5; break;
    case mcsMinus5: v -= 5; break;
    case mcsZero: v = 0; break;
    }
    return std::clamp(v, -127, 127);
}

int MapAxisIndex(double Value, const std::array<double, 12>& Limits) {
    if (Value >= Limits[11]) return 11;
    // A value below the first limit gives 0.
    for (int i = 0; i < 12; ++i)
        if (Value < Limits[size_t(i)]) return i;
    return 11;
}

int MapFillPercent(int FilledPoints, int Capacity) {
    if (Capacity <= 0) return 0;
    // Counts outside 0 ... Capacity are pulled in before rounding: 41 of 80 gives 51.25, shown as
    // 51, and 90 of 80 gives 100.
    return int(std::lround(std::clamp(FilledPoints, 0, Capacity) * 100.0 / Capacity));
}

} // namespace w5
