#pragma once
// A monotonic millisecond counter that wraps at 2^32 like the tick counter the timing logic was
// designed around; compare ticks only through the wrap-safe helpers.

#include <cstdint>

namespace w5 {

uint32_t GetTickCount();

// Milliseconds from `earlier` to `later`, correct across one wrap of the counter.
inline uint32_t TicksBetween(uint32_t earlier, uint32_t later) { return later - earlier; }

// True when `now` has reached or passed `deadline` (both within 2^31 ms of each other).
inline bool TickReached(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

} // namespace w5
