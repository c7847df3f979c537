#include "platform/execution_state.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <mutex>

namespace w5 {

namespace {

std::mutex StateLock;
uint32_t LastingState = esContinuous;
// The inhibitor lock lives as long as this descriptor is open.
QDBusUnixFileDescriptor Inhibitor;

QDBusUnixFileDescriptor TakeInhibitor(uint32_t requirements) {
    // D-Bus needs the application object; a tool without one simply does not inhibit.
    if (!QCoreApplication::instance()) return {};
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    const QString what = (requirements & esDisplayRequired) ? QStringLiteral("sleep:idle") : QStringLiteral("sleep");
    call << what << QStringLiteral("W5 Workshop") << QStringLiteral("A device operation is running")
         << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() ? reply.value() : QDBusUnixFileDescriptor();
}

} // namespace

uint32_t SetThreadExecutionState(uint32_t flags) {
    const std::lock_guard<std::mutex> guard(StateLock);
    const uint32_t previous = LastingState;
    if (!(flags & esContinuous)) return previous;
    const uint32_t requirements = flags & (esSystemRequired | esDisplayRequired);
    if (requirements != (previous & (esSystemRequired | esDisplayRequired))) {
        // Take the new lock before dropping the old one, so there is no gap.
        QDBusUnixFileDescriptor next = requirements ? TakeInhibitor(requirements) : QDBusUnixFileDescriptor();
        Inhibitor = next;
    }
    LastingState = esContinuous | requirements;
    return previous;
}

bool SleepInhibited() {
    const std::lock_guard<std::mutex> guard(StateLock);
    return Inhibitor.isValid();
}

} // namespace w5
