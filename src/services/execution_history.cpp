/*
 * Keeps the latest entries in a fixed ring of Capacity strings guarded by one mutex. The index is
 * the next slot to overwrite and, once the ring has wrapped, also the oldest entry, so readers
 * start there. The formatting helpers prefix the source and the thread id before LogHistory stores
 * the line. Empty slots are skipped when reading, so a ring that has not wrapped yields only what
 * was written.
 */
#include "services/execution_history.h"

#include "text/format.h"

#include <QDateTime>

#include <sys/syscall.h>
#include <unistd.h>

namespace w5 {

void TExecutionHistory::LogHistory(const QString& entry) {
    std::lock_guard<std::mutex> lock(FLock);
    FExecutionHistory[static_cast<size_t>(FExecutionHistoryIndex)] = entry;
    // After entry 500 the index wraps to 0, and entry 501 overwrites the first.
    FExecutionHistoryIndex = (FExecutionHistoryIndex + 1) % Capacity;
}

void TExecutionHistory::HistoryLog(const QString& source, const QString& text) {
    const long tid = ::syscall(SYS_gettid);
    LogHistory(Format(QStringLiteral("{%s (%d)} %s"), {source, tid, text}));
}

void TExecutionHistory::HistoryLogTimed(const QString& source, const QString& text) {
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    HistoryLog(source + QLatin1Char(' ') + now, text);
}

void TExecutionHistory::AddHistoryToStrings(QStringList& strings) const {
    std::lock_guard<std::mutex> lock(FLock);
    for (int i = 0; i < Capacity; ++i) {
        // With the index at 3, slots 3 to 499 are read first and then slots 0 to 2, which gives
        // oldest first.
        const QString& e = FExecutionHistory[static_cast<size_t>((FExecutionHistoryIndex + i) % Capacity)];
        if (!e.isEmpty()) strings << e;
    }
}

QString TExecutionHistory::GetExecutionHistory() const {
    QStringList lines;
    AddHistoryToStrings(lines);
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TExecutionHistory::ClearExecutionHistory() {
    std::lock_guard<std::mutex> lock(FLock);
    for (QString& e : FExecutionHistory) e.clear();
    FExecutionHistoryIndex = 0;
}

TExecutionHistory& ExecutionHistory() {
    static TExecutionHistory history;
    return history;
}

} // namespace w5
