#pragma once
// Start-up timing for measurements: with W5_TRACE_STARTUP=1 in the environment the program writes
// "startup: <what> after N ms" to stderr the first time it reaches each milestone, N counted from
// the start of the process (loading the libraries included). Without the variable it costs one
// look at the environment.

namespace w5 {

void TraceStartup(const char* what);
// With the same variable, "event: <what> after N ms" every time: what happens again and again in a
// session (the device answering again after the cable was pulled, the readings live again).
void TraceEvent(const char* what);

} // namespace w5
