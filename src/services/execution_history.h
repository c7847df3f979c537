#pragma once
// The execution history: a ring of the last 500 internal steps (bindings, worker errors, ...)
// that diagnostic reports include. Any thread may write to it.

#include <QString>
#include <QStringList>

#include <array>
#include <mutex>

namespace w5 {

class TExecutionHistory {
public:
    static constexpr int Capacity = 500;

    void LogHistory(const QString& entry);
    // "{source (thread id)} text".
    void HistoryLog(const QString& source, const QString& text);
    // The same with the source followed by the current time "yyyy-mm-dd hh:nn:ss.zzz".
    void HistoryLogTimed(const QString& source, const QString& text);

    // Appends the non-empty entries, oldest first.
    void AddHistoryToStrings(QStringList& strings) const;
    QString GetExecutionHistory() const;  // one entry per line
    void ClearExecutionHistory();

private:
    mutable std::mutex FLock;
    std::array<QString, Capacity> FExecutionHistory;
    int FExecutionHistoryIndex = 0;
};

// The program's one history, shared by every part that traces.
TExecutionHistory& ExecutionHistory();

} // namespace w5
