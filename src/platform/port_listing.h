#pragma once
// The serial ports of the machine: real devices as udev describes them, plus device paths given
// to the program (a pseudo-terminal of the simulator, which no enumeration reports).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace w5 {

struct TSerialPortEntry {
    QString Identity;    // the /dev/serial/by-id link where one exists, else the device path
    QString DevicePath;  // what is opened, e.g. /dev/ttyUSB0
    QString Description; // the USB description, or empty
};

// The stable identity of a device path: the /dev/serial/by-id link that points at it, if any.
QString SerialPortIdentity(const QString& devicePath);

// The ports present now: those QSerialPortInfo lists, then every path of `extraPaths` that
// exists and is not already listed. Paths are given absolute; symbolic links are resolved.
// Costly: the enumeration asks udev and the file system a few thousand times.
QList<TSerialPortEntry> ListSerialPorts(const QStringList& extraPaths = {});

// A cheap fingerprint of what ListSerialPorts would find: the names under /sys/class/tty (a
// serial adapter's tty appears and goes there with the adapter), the names under
// /dev/serial/by-id (the stable links udev adds a moment later) and which of `extraPaths`
// exist. Two directory reads and one test per extra path; when the fingerprint has not changed,
// neither has the port list (a description change aside).
QByteArray SerialPortsFingerprint(const QStringList& extraPaths = {});

} // namespace w5
