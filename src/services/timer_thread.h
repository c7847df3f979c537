#pragma once
// A component that runs a handler periodically on a background thread of its own, so serial
// communication never blocks the user interface. Steps of one component never overlap.
//
// Two things differ from a plain "catch and end the loop" worker, on purpose:
// - an exception escaping a step is caught, written to the execution history and the loop goes
//   on, so the component never reports itself enabled while no thread runs its steps;
// - a step that disables its own component does not wait for itself to park (it would only ever
//   time out); the worker parks right after that step.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace w5 {

enum TTimerDelayType { dtNormalSleep, dtLikeTimer };
enum TTimerThreadStartType { stAutoEnable, stManualEnable };

class TTimerThread;
using TTimerThreadNotifyEvent = std::function<void(TTimerThread* Sender)>;

// An auto-reset event: Set wakes one waiter (or the next one to wait) and clears itself.
class TAutoResetEvent {
public:
    void Set();
    void Reset();
    // True when signalled within `ms` milliseconds (negative: no limit).
    bool Wait(int ms);

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FSignalled = false;
};

class TBackgroundWorker;

class TTimerThread {
public:
    // `name` and `ownerName` name the thread for debuggers and the history.
    explicit TTimerThread(QString name = QStringLiteral("TimerThread"), QString ownerName = {});
    // Ends the thread (also a suspended one) and waits for it.
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    static constexpr int SuspendWaitMs = 3000;

    // The pause after a step that took `elapsedMs`: the interval itself, or with dtLikeTimer what
    // is left of it (never below 0), so that steps start every `interval` milliseconds.
    static int PauseAfterStep(TTimerDelayType delayType, int interval, uint32_t elapsedMs);

    TTimerDelayType DelayType() const { return FDelayType.load(); }
    void SetDelayType(TTimerDelayType v) { FDelayType.store(v); }
    bool Enabled() const { return FEnabled.load(); }
    // True resumes the worker (or starts one); False parks it after its current step and waits for
    // that at most SuspendWaitMs (not at all from the worker's own step). Enabled is False either way.
    // Returns false when the worker was still in its step at the time-out (the execution history
    // records it): the caller must then not assume the link is free, and device work it does
    // waits for the manager's lock instead.
    bool SetEnabled(bool value);
    int Interval() const { return FInterval.load(); }
    void SetInterval(int ms) { FInterval.store(ms); }
    TTimerThreadStartType StartType() const { return FStartType; }
    void SetStartType(TTimerThreadStartType v) { FStartType = v; }
    bool Finishing() const { return FFinishing.load(); }
    const QString& Name() const { return FName; }
    const QString& OwnerName() const { return FOwnerName; }

    // Set before Start; they run on the worker thread.
    TTimerThreadNotifyEvent OnWorkStep;
    TTimerThreadNotifyEvent OnWorkStepPerformed;

    // Creates the worker (enabling first with stAutoEnable). Throws std::logic_error
    // "Background worker has been already started" when one exists.
    void Start();
    // Ends the current pause at once so the next step runs now.
    void PerformStep();
    // Asks the worker to end after its current step.
    void Finish();
    // Asks the worker to end, releases it when suspended and waits for its thread.
    void WaitFor();
    bool Started() const { return FWorker != nullptr; }

private:
    friend class TBackgroundWorker;

    QString FName;
    QString FOwnerName;
    std::atomic<TTimerDelayType> FDelayType{dtNormalSleep};
    std::atomic<bool> FEnabled{false};
    std::atomic<int> FInterval{1000};
    TTimerThreadStartType FStartType = stAutoEnable;
    std::atomic<bool> FFinishing{false};
    std::unique_ptr<TBackgroundWorker> FWorker;
};

class TBackgroundWorker {
public:
    explicit TBackgroundWorker(TTimerThread* parent) : FParent(parent) {}
    ~TBackgroundWorker();

    void Run();
    bool SuspendWork();
    void ResumeWork() { FSuspendEvent.Set(); }
    void WakeUp() { FSleepEvent.Set(); }
    void Join();
    bool IsWorkerThread() const { return std::this_thread::get_id() == FThreadId.load(); }
    TTimerThread* Parent() const { return FParent; }

private:
    void Execute();

    TTimerThread* FParent;
    std::thread FThread;
    std::atomic<std::thread::id> FThreadId{};
    TAutoResetEvent FSleepEvent;
    TAutoResetEvent FSuspendEvent;
    TAutoResetEvent FSuspendNotification;
};

} // namespace w5
