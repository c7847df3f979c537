/*
 * Listens on the system D-Bus for the login manager's PrepareForSleep signal and re-emits its
 * start as Suspending. FListening records whether the subscription succeeded and stays false when
 * the bus is not connected.
 */
#include "app/power_events.h"

#include <QDBusConnection>

namespace w5 {

TPowerEvents::TPowerEvents(QObject* Parent) : QObject(Parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    FListening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
}

void TPowerEvents::PrepareForSleep(bool Start) {
    if (Start) emit Suspending(); // false: the machine woke up again; the user reconnects
}

} // namespace w5
