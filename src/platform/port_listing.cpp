#include "platform/port_listing.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace w5 {

QString SerialPortIdentity(const QString& devicePath) {
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty()) return devicePath;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links = byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() == target) return link.absoluteFilePath();
    }
    return target;
}

QList<TSerialPortEntry> ListSerialPorts(const QStringList& extraPaths) {
    QList<TSerialPortEntry> result;
    QStringList seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = QFileInfo(info.systemLocation()).canonicalFilePath();
        if (path.isEmpty() || seen.contains(path)) continue;
        seen << path;
        result.append({SerialPortIdentity(path), path, info.description()});
    }
    for (const QString& extra : extraPaths) {
        const QString path = QFileInfo(extra).canonicalFilePath();
        if (path.isEmpty() || seen.contains(path)) continue;
        seen << path;
        result.append({SerialPortIdentity(path), path, QString()});
    }
    return result;
}

} // namespace w5
