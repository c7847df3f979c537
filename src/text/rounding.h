#pragma once
// Rounding and float-to-integer conversion that never hits undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace w5 {

// Round to the nearest integer, ties to even (2.5 -> 2, 3.5 -> 4), as the device values expect.
inline double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    double r = std::round(value); // ties away from zero
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        r = 2.0 * std::round(value / 2.0);
    }
    return r;
}

// Rounds (ties to even) and converts; nullopt for NaN, infinities and values outside [lo, hi].
inline std::optional<int64_t> CheckedRoundToInt(double value, int64_t lo = std::numeric_limits<int32_t>::min(),
                                                int64_t hi = std::numeric_limits<int32_t>::max()) {
    if (std::isnan(value)) return std::nullopt;
    const double r = RoundHalfEven(value);
    if (!(r >= static_cast<double>(lo)) || !(r <= static_cast<double>(hi))) return std::nullopt;
    return static_cast<int64_t>(r);
}

// Rounds (ties to even) and clamps into [lo, hi]; NaN yields `ifNaN`.
inline int64_t ClampRoundToInt(double value, int64_t lo, int64_t hi, int64_t ifNaN = 0) {
    if (std::isnan(value)) return ifNaN;
    const double r = RoundHalfEven(value);
    if (r <= static_cast<double>(lo)) return lo;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(r);
}

} // namespace w5
