#include "services/startup_trace.h"

#include <QByteArray>
#include <QtGlobal>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace w5 {

namespace {

// Milliseconds since the process started: its start time in /proc (clock ticks since boot) against
// the boot-time clock; -1 when the system does not tell.
long long MsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold blanks; the fields after its closing parenthesis do not.
    const int close = text.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 (starttime) is the 20th after the command name.
    if (fields.size() < 20) return -1;
    const long long startTicks = fields.at(19).toLongLong();
    const long hz = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return nowMs - startTicks * 1000 / hz;
}

} // namespace

namespace {
bool TraceEnabled() {
    static const bool enabled = qgetenv("W5_TRACE_STARTUP") == "1";
    return enabled;
}
} // namespace

void TraceEvent(const char* what) {
    if (!TraceEnabled()) return;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "event: %s after %lld ms\n", what, MsSinceProcessStart());
    std::fflush(stderr);
}

void TraceStartup(const char* what) {
    if (!TraceEnabled()) return;
    static std::mutex mutex;
    static std::set<std::string> seen;
    std::lock_guard lock(mutex);
    if (!seen.insert(what).second) return;
    std::fprintf(stderr, "startup: %s after %lld ms\n", what, MsSinceProcessStart());
    std::fflush(stderr);
}

} // namespace w5
