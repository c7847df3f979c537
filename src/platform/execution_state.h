#pragma once
// Keeps the computer awake while a long device operation runs (a firmware update, an
// auto-calibration): a machine that suspends in the middle leaves the ECU half written.
//
// On Linux the login manager's "sleep" (and, for the display, "idle") inhibitor lock is taken
// over the system D-Bus and held until the requirement is dropped. Where no system bus or login
// manager exists the state is only recorded; nothing else happens.

#include <cstdint>

namespace w5 {

// Flags of the execution state (the values of the design, so that stored or logged states keep
// their meaning).
enum TExecutionState : uint32_t {
    esSystemRequired = 0x00000001,
    esDisplayRequired = 0x00000002,
    esContinuous = 0x80000000,
};

// With esContinuous the given requirements replace the lasting ones (esContinuous alone drops
// them). Without it the call asks for a one-off reset of the idle timer, which this platform does
// not offer, so nothing changes. Returns the previous lasting state (esContinuous plus its
// requirements). The state belongs to the process, not to the calling thread.
uint32_t SetThreadExecutionState(uint32_t flags);

// True while an inhibitor lock is actually held.
bool SleepInhibited();

} // namespace w5
