#pragma once
// The small rules of the corrections page, kept free of widgets so they can be checked by table:
// the colour a correction is shown on, the limits of a typed curve value and of a stepped map
// cell, and the map cell the engine works in now.

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace w5 {

// The colour of a correction in percent: 0 is yellow, positive values turn towards red and
// negative ones towards green. Past the full colour the value stays on it instead of wrapping
// round (a +64 % cell must never look like a 0 % cell): the colour is monotonic in the value.
QColor CorrectionColor(int Value);

// A typed curve correction: a decimal number limited to -99 ... 99; text that is no number gives
// nothing (the edit is refused).
std::optional<double> ParseCurveCorrection(const QString& Text);

// What the map buttons do to one cell: add +1, -1, +5, -5, or set it to 0; the result stays within
// what a cell holds, -127 ... 127.
enum TMapCellStep { mcsPlus1, mcsMinus1, mcsPlus5, mcsMinus5, mcsZero };
int SteppedMapCell(int Value, TMapCellStep Step);

// The index of a value on a correction-map axis of 12 rising limits: the last from the last limit
// on, else the first limit the value lies below.
int MapAxisIndex(double Value, const std::array<double, 12>& Limits);

// Fill of a base or rpm map in percent, as the points-count panel shows it.
int MapFillPercent(int FilledPoints, int Capacity);

} // namespace w5
