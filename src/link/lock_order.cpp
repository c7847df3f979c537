/*
 * In debug builds, aborts with a message on stderr when the calling thread holds the variable
 * lock; in release builds it does nothing.
 */
#include "link/lock_order.h"

#include "variables/variable.h"

#include <cstdio>
#include <cstdlib>

namespace w5 {

void CheckLockOrder(const char* lockName) {
#ifndef NDEBUG
    if (TVariableLock::HeldByCurrentThread()) {
        std::fprintf(stderr, "Lock order violated: waiting for %s while holding the variable lock\n", lockName);
        std::abort();
    }
#else
    (void)lockName;
#endif
}

} // namespace w5
