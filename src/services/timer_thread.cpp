/*
 * Runs a handler repeatedly on a thread owned by a TBackgroundWorker, which TTimerThread creates
 * in Start and joins in WaitFor or its destructor. The two share the enabled, finishing, interval
 * and delay-type atomics. Three auto-reset events carry the hand-offs: one ends a pause early, one
 * releases a parked worker, and one tells SuspendWork that the worker has parked.
 */
#include "services/timer_thread.h"

#include "services/execution_history.h"
#include "text/format.h"
#include "platform/tick_counter.h"

#include <chrono>
#include <pthread.h>
#include <stdexcept>

namespace w5 {

// The flag is set under the lock, and the waiter is notified after the lock is released. With
// nobody waiting, the signal stays until the next Wait consumes it.
void TAutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = true;
    }
    FCond.notify_one();
}

void TAutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignalled = false;
}

bool TAutoResetEvent::Wait(int ms) {
    std::unique_lock<std::mutex> lock(FMutex);
    if (ms < 0) {
        FCond.wait(lock, [this] { return FSignalled; });
    } else if (!FCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FSignalled; })) {
        return false;
    }
    FSignalled = false;
    return true;
}

TTimerThread::TTimerThread(QString name, QString ownerName) : FName(std::move(name)), FOwnerName(std::move(ownerName)) {}

int TTimerThread::PauseAfterStep(TTimerDelayType delayType, int interval, uint32_t elapsedMs) {
    if (interval <= 0) return 0;
    if (delayType != dtLikeTimer) return interval;
    // With interval 1000, a 300 ms step pauses 700 ms and a 1200 ms step does not pause at all.
    // dtNormalSleep pauses 1000 ms either way.
    return elapsedMs >= static_cast<uint32_t>(interval) ? 0 : interval - static_cast<int>(elapsedMs);
}

TTimerThread::~TTimerThread() { WaitFor(); }

void TTimerThread::Start() {
    // Enabling happens before the check, so a second Start with stAutoEnable still sets Enabled
    // before it throws.
    if (FStartType == stAutoEnable) FEnabled.store(true);
    if (FWorker) throw std::logic_error("Background worker has been already started");
    // Cleared here rather than on the new thread, so a Finish right after Start is never lost.
    FFinishing.store(false);
    FWorker = std::make_unique<TBackgroundWorker>(this);
    FWorker->Run();
}

bool TTimerThread::SetEnabled(bool value) {
    if (FEnabled.load() == value) return true;
    // Enabling without a worker starts one, whatever the start type.
    if (value) {
        FEnabled.store(true);
        if (FWorker)
            FWorker->ResumeWork();
        else
            Start();
    } else if (FWorker) {
        return FWorker->SuspendWork();
    } else {
        FEnabled.store(false);
    }
    return true;
}

void TTimerThread::PerformStep() {
    if (FWorker) FWorker->WakeUp();
}

// A parked worker is not released here, so it ends only once something resumes it, as WaitFor
// does.
void TTimerThread::Finish() {
    FFinishing.store(true);
    if (FWorker) FWorker->WakeUp();
}

void TTimerThread::WaitFor() {
    FFinishing.store(true);
    if (!FWorker) return;
    FWorker->ResumeWork();
    FWorker->WakeUp();
    // Join skips a call made from the worker's own step. FWorker is kept, so a later Start throws.
    FWorker->Join();
}

TBackgroundWorker::~TBackgroundWorker() { Join(); }

void TBackgroundWorker::Run() {
    // The worker records its own id before its first step: a step may ask IsWorkerThread while
    // the creating thread is still storing the std::thread object.
    FThread = std::thread([this] {
        FThreadId.store(std::this_thread::get_id());
        Execute();
    });
    FThreadId.store(FThread.get_id());
}

void TBackgroundWorker::Join() {
    // Joining its own thread would throw, so a call from the worker leaves the thread running.
    if (FThread.joinable() && !IsWorkerThread()) FThread.join();
}

bool TBackgroundWorker::SuspendWork() {
    // A notification left over from an earlier park must not end this wait early.
    FSuspendNotification.Reset();
    FParent->FEnabled.store(false);
    if (IsWorkerThread()) return true;  // the step that asked will finish, then the worker parks
    if (FSuspendNotification.Wait(TTimerThread::SuspendWaitMs)) return true;
    ExecutionHistory().HistoryLog(FParent->FOwnerName + QLatin1Char('_') + FParent->FName,
                                  Format(QStringLiteral("Still in its step %d ms after being asked to stop"),
                                         {TTimerThread::SuspendWaitMs}));
    return false;
}

void TBackgroundWorker::Execute() {
    const QString threadName = (FParent->FOwnerName.isEmpty() ? QStringLiteral("Unnamed") : FParent->FOwnerName) +
                               QLatin1Char('_') + FParent->FName;
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), threadName.left(15).toUtf8().constData());

    while (!FParent->FFinishing.load()) {
        if (!FParent->FEnabled.load()) {
            // This Set is what SuspendWork waits for; the worker then stays parked until
            // ResumeWork.
            FSuspendNotification.Set();
            FSuspendEvent.Wait(-1);
        }
        // The flags are checked again after waking, since WaitFor releases a parked worker only to
        // let it end.
        if (!FParent->FEnabled.load() || FParent->FFinishing.load()) continue;

        uint32_t started = 0;
        if (FParent->FDelayType.load() == dtLikeTimer) started = GetTickCount();

        try {
            if (FParent->OnWorkStep) FParent->OnWorkStep(FParent);
            // When OnWorkStep throws, OnWorkStepPerformed is skipped for that step.
            if (FParent->OnWorkStepPerformed) FParent->OnWorkStepPerformed(FParent);
        } catch (const std::exception& e) {
            ExecutionHistory().HistoryLog(threadName, QStringLiteral("Exception in work step: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            ExecutionHistory().HistoryLog(threadName, QStringLiteral("Unknown exception in work step"));
        }

        // A step that disabled its own component goes straight back to parking without a pause.
        if (FParent->FEnabled.load()) {
            const TTimerDelayType delayType = FParent->FDelayType.load();
            const uint32_t elapsed = delayType == dtLikeTimer ? TicksBetween(started, GetTickCount()) : 0;
            const int pause = TTimerThread::PauseAfterStep(delayType, FParent->FInterval.load(), elapsed);
            // PerformStep, Finish and WaitFor end this pause early. A wake-up given during a step
            // ends the next pause at once.
            if (pause > 0) FSleepEvent.Wait(static_cast<int>(pause));
        }
    }
}

} // namespace w5
