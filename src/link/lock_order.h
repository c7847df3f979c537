#pragma once
// One lock order for the whole program: the manager's atomic section first, then the serial
// port's lock or the variable lock. Nobody may wait for the atomic section or the port while
// holding the variable lock: the worker holds the atomic section for a whole cycle step and takes
// the variable lock inside it, so the reverse order on another thread would deadlock.
// Debug builds check the rule where those locks are taken and stop at the first breach.

namespace w5 {

// Call right before waiting for the atomic section or the port lock.
void CheckLockOrder(const char* lockName);

} // namespace w5
