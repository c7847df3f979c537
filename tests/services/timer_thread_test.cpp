/*
 * Tests TTimerThread, a worker that repeatedly calls OnWorkStep and then OnWorkStepPerformed,
 * pausing between steps according to its interval and delay type. It can be enabled, disabled,
 * woken early with PerformStep, and ended with WaitFor. TStepCounter and TGate synchronise the
 * test with the worker through a mutex and condition variable instead of fixed sleeps, and they
 * bound every wait so a broken worker fails a test instead of hanging it.
 */
#include "services/execution_history.h"
#include "services/timer_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

using namespace w5;
using namespace std::chrono_literals;

namespace {

// Counts steps and lets the test wait for a count without guessing how long steps take.
class TStepCounter {
public:
    // Notifies under the lock so a WaitFor in progress rechecks the new count.
    void Step() {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FCount;
        FCond.notify_all();
    }
    int Count() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FCount;
    }
    // Generous bound: only a broken worker gets anywhere near it.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(FMutex);
        // The predicate form returns false on time-out, letting the caller's ASSERT fail instead
        // of the test hanging.
        return FCond.wait_for(lock, 20s, [&] { return FCount >= count; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    int FCount = 0;
};

// A door the step waits at until the test opens it.
class TGate {
public:
    // Once open the gate stays open, so later Pass calls return at once.
    void Open() {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpen = true;
        FCond.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(FMutex);
        FCond.wait(lock, [&] { return FOpen; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FOpen = false;
};

} // namespace

// dtNormalSleep always pauses the full interval (10 ms after a 25 ms step is still 10).
// dtLikeTimer subtracts the step's elapsed time and stops at 0 (10 - 4 = 6, 10 - 25 becomes 0). A
// zero or negative interval gives 0. The largest uint32_t elapsed gives 0 rather than a wrapped
// huge pause.
TEST(TimerThread, PauseAfterStep) {
    struct Case { TTimerDelayType type; int interval; uint32_t elapsed; int pause; };
    const Case cases[] = {
        {dtLikeTimer, 10, 25, 0},    {dtNormalSleep, 10, 25, 10}, {dtLikeTimer, 10, 4, 6},
        {dtLikeTimer, 10, 10, 0},    {dtNormalSleep, 0, 0, 0},    {dtLikeTimer, 0, 0, 0},
        {dtNormalSleep, -5, 0, 0},   {dtLikeTimer, 1000, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTimerThread::PauseAfterStep(c.type, c.interval, c.elapsed), c.pause)
            << c.type << " " << c.interval << " " << c.elapsed;
}

// With stAutoEnable, Start also enables the worker, and interval 0 makes steps follow at once. A
// second Start throws std::logic_error. With stManualEnable, Start runs the thread but leaves it
// disabled.
TEST(TimerThread, DefaultsAndStartRules) {
    TStepCounter steps;
    TTimerThread thread("Defaults");
    EXPECT_EQ(thread.DelayType(), dtNormalSleep);
    EXPECT_FALSE(thread.Enabled());
    EXPECT_EQ(thread.Interval(), 1000);
    EXPECT_EQ(thread.StartType(), stAutoEnable);
    EXPECT_FALSE(thread.Started());

    thread.SetInterval(0);
    thread.OnWorkStep = [&](TTimerThread*) { steps.Step(); };
    thread.Start();
    EXPECT_TRUE(thread.Enabled());
    EXPECT_TRUE(steps.WaitFor(3));
    try {
        thread.Start();
        FAIL() << "second Start must throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Background worker has been already started");
    }

    TTimerThread manual("Manual");
    manual.SetStartType(stManualEnable);
    manual.Start();
    EXPECT_FALSE(manual.Enabled());
    EXPECT_TRUE(manual.Started());
}

// SetEnabled(true) starts a worker that was never started. The running counter records any overlap
// between steps. SetEnabled(false) returns only after the step in progress and its
// OnWorkStepPerformed have finished, so the two counts match and no step follows while disabled.
TEST(TimerThread, StepsRunInOrderAndSuspendResume) {
    TStepCounter steps, performed;
    std::atomic<bool> overlap{false};
    std::atomic<int> running{0};
    TTimerThread thread("Cycle", "Manager");
    thread.SetInterval(1);
    thread.OnWorkStep = [&](TTimerThread* sender) {
        EXPECT_EQ(sender, &thread);
        if (running.fetch_add(1) != 0) overlap = true;
        steps.Step();
        running.fetch_sub(1);
    };
    thread.OnWorkStepPerformed = [&](TTimerThread*) { performed.Step(); };

    thread.SetEnabled(true);  // starts the worker
    ASSERT_TRUE(thread.Started());
    ASSERT_TRUE(steps.WaitFor(5));
    ASSERT_TRUE(performed.WaitFor(5));

    thread.SetEnabled(false);
    const int parkedAt = steps.Count();
    EXPECT_EQ(performed.Count(), parkedAt);  // the step in progress completed before we returned
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(steps.Count(), parkedAt);

    thread.SetEnabled(true);
    EXPECT_TRUE(steps.WaitFor(parkedAt + 3));
    EXPECT_FALSE(overlap);
}

// Disabling runs on another thread so the test can hold the step at the gate. The 100 ms sleep
// gives SetEnabled time to return early if it did not wait. stepDone must already be true when it
// returns.
TEST(TimerThread, DisablingWaitsForTheRunningStep) {
    TGate gate;
    TStepCounter entered;
    std::atomic<bool> stepDone{false};
    TTimerThread thread("Busy");
    thread.SetInterval(0);
    thread.OnWorkStep = [&](TTimerThread*) {
        stepDone = false;
        entered.Step();
        gate.Pass();
        stepDone = true;
    };
    thread.Start();
    ASSERT_TRUE(entered.WaitFor(1));
    auto disabling = std::async(std::launch::async, [&] {
        thread.SetEnabled(false);
        return stepDone.load();
    });
    std::this_thread::sleep_for(100ms);
    gate.Open();
    EXPECT_TRUE(disabling.get()) << "SetEnabled(false) returned before the running step ended";
}

// The step never leaves the gate, so SetEnabled(false) returns through its time-out with the step
// still blocked, yet the component already reports disabled. After the gate opens, WaitFor ends
// the worker, and no second step runs.
TEST(TimerThread, DisablingGivesUpAfterThreeSecondsWhenTheStepHangs) {
    TGate gate;
    TStepCounter entered;
    std::atomic<bool> stepDone{false};
    TTimerThread thread("Stuck");
    thread.SetInterval(0);
    thread.OnWorkStep = [&](TTimerThread*) {
        entered.Step();
        gate.Pass();
        stepDone = true;
    };
    thread.Start();
    ASSERT_TRUE(entered.WaitFor(1));
    thread.SetEnabled(false);  // returns only through its time-out: the step is still blocked
    EXPECT_FALSE(stepDone);
    EXPECT_FALSE(thread.Enabled());
    gate.Open();
    thread.WaitFor();
    EXPECT_TRUE(stepDone);
    EXPECT_EQ(entered.Count(), 1);  // disabled: no step after the stuck one
}

// With a 60-second pause, a second step can only arrive within the wait if PerformStep wakes the
// worker.
TEST(TimerThread, PerformStepEndsALongPause) {
    TStepCounter steps;
    TTimerThread thread("Pause");
    thread.SetInterval(60000);
    thread.OnWorkStep = [&](TTimerThread*) { steps.Step(); };
    thread.Start();
    ASSERT_TRUE(steps.WaitFor(1));
    thread.PerformStep();
    EXPECT_TRUE(steps.WaitFor(2));
}

// WaitFor must end a worker that is parked as disabled or sleeping through a long pause, leaving
// Finishing true with no extra step. The last component goes out of scope right after Start, which
// checks that destruction also ends the worker.
TEST(TimerThread, WaitForEndsSuspendedAndPausedWorkers) {
    for (bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended" : "in a long pause");
        TStepCounter steps;
        TTimerThread thread("End");
        thread.SetInterval(60000);
        thread.OnWorkStep = [&](TTimerThread*) { steps.Step(); };
        thread.Start();
        ASSERT_TRUE(steps.WaitFor(1));
        if (suspended) thread.SetEnabled(false);
        thread.WaitFor();  // would hang if the worker were left parked
        EXPECT_TRUE(thread.Finishing());
        EXPECT_EQ(steps.Count(), 1);
    }
    // Destroying a component right after starting it must not hang either.
    TTimerThread quick("Quick");
    quick.Start();
}

// The history is global, so it is cleared first. The first step throws, the loop carries on to
// later steps and stays enabled, and the entry names the component by its two constructor texts
// joined with "_".
TEST(TimerThread, AnExceptionInAStepIsRecordedAndTheLoopGoesOn) {
    ExecutionHistory().ClearExecutionHistory();
    TStepCounter steps;
    TTimerThread thread("Throwing", "Test");
    thread.SetInterval(0);
    thread.OnWorkStep = [&](TTimerThread*) {
        steps.Step();
        if (steps.Count() == 1) throw std::runtime_error("boom");
    };
    thread.Start();
    ASSERT_TRUE(steps.WaitFor(3));
    EXPECT_TRUE(thread.Enabled());
    thread.WaitFor();
    EXPECT_TRUE(ExecutionHistory().GetExecutionHistory().contains("Test_Throwing"));
    EXPECT_TRUE(ExecutionHistory().GetExecutionHistory().contains("Exception in work step: boom"));
}

// The second step disables its own component from inside the step. The returned counter shows that
// the call comes back within the step instead of waiting on itself. No further step runs, and
// re-enabling resumes the loop.
TEST(TimerThread, AStepMayDisableItsOwnComponent) {
    TStepCounter steps, returned;
    TTimerThread thread("Self");
    thread.SetInterval(0);
    thread.OnWorkStep = [&](TTimerThread* sender) {
        steps.Step();
        if (steps.Count() == 2) {
            sender->SetEnabled(false);
            returned.Step();
        }
    };
    thread.Start();
    ASSERT_TRUE(returned.WaitFor(1));
    EXPECT_FALSE(thread.Enabled());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(steps.Count(), 2);  // parked after the step that disabled it
    thread.SetEnabled(true);
    EXPECT_TRUE(steps.WaitFor(4));
}
