/*
 * Returns steady_clock's time in whole milliseconds, cut to 32 bits so that it wraps.
 */
#include "platform/tick_counter.h"

#include <chrono>

namespace w5 {

uint32_t GetTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace w5
