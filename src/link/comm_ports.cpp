/*
 * Numbers the machine's serial devices with stable COM numbers for the whole process and lists
 * them as "COMn". The numbering table, extra paths, system-ports flag and a table generation
 * counter share one mutex. Each method copies what it needs under the mutex and runs enumeration
 * or fingerprinting outside it. Refresh enumerates, drops system ports when asked, then numbers
 * and sorts the entries; ListCommPorts and CommPortNameExists build on it.
 */
#include "link/comm_ports.h"

#include <QFileInfo>

#include <algorithm>

namespace w5 {

TCommPorts& TCommPorts::Instance() {
    static TCommPorts instance;
    return instance;
}

void TCommPorts::SetTable(const QMap<int, QString>& table) {
    std::lock_guard lock(FMutex);
    FNumbering.SetTable(table);
    // The counter only feeds Fingerprint, so a new table changes the fingerprint even when no
    // device changed.
    ++FTableGeneration;
}

QMap<int, QString> TCommPorts::Table() const {
    std::lock_guard lock(FMutex);
    return FNumbering.Table();
}

void TCommPorts::AddExtraPath(const QString& path) {
    std::lock_guard lock(FMutex);
    if (!FExtraPaths.contains(path)) FExtraPaths << path;
}

void TCommPorts::RemoveExtraPath(const QString& path) {
    std::lock_guard lock(FMutex);
    FExtraPaths.removeAll(path);
}

QStringList TCommPorts::ExtraPaths() const {
    std::lock_guard lock(FMutex);
    return FExtraPaths;
}

void TCommPorts::SetSystemPortsListed(bool Value) {
    std::lock_guard lock(FMutex);
    FSystemPortsListed = Value;
}

QByteArray TCommPorts::Fingerprint() const {
    QStringList extra;
    QByteArray own;
    {
        std::lock_guard lock(FMutex);
        extra = FExtraPaths;
        // For example, generation 3 with system ports listed gives "3S;" ahead of the devices'
        // fingerprint.
        own = QByteArray::number(FTableGeneration) + (FSystemPortsListed ? "S;" : "-;");
    }
    return own + SerialPortsFingerprint(extra);
}

QList<TCommPorts::TListed> TCommPorts::Refresh() {
    QStringList extra;
    bool system = true;
    {
        std::lock_guard lock(FMutex);
        extra = FExtraPaths;
        system = FSystemPortsListed;
    }
    QList<TSerialPortEntry> entries = ListSerialPorts(extra);
    if (!system) {
        QStringList wanted;
        // Extra paths are resolved to canonical paths (links followed) before they are matched
        // against DevicePath; QFileInfo gives an empty string for a path that does not exist.
        for (const QString& e : extra) wanted << QFileInfo(e).canonicalFilePath();
        entries.removeIf([&wanted](const TSerialPortEntry& e) { return !wanted.contains(e.DevicePath); });
    }
    QList<TListed> listed;
    // Numbering needs the lock again; held until the return, it also covers the sort.
    std::lock_guard lock(FMutex);
    for (const TSerialPortEntry& e : entries) listed.append({FNumbering.NumberOf(e.Identity), e});
    std::sort(listed.begin(), listed.end(), [](const TListed& a, const TListed& b) { return a.Number < b.Number; });
    return listed;
}

void TCommPorts::ListCommPorts(QStringList& commPaths, QStringList* commNames) {
    commPaths.clear();
    if (commNames) commNames->clear();
    for (const TListed& l : Refresh()) {
        commPaths << QStringLiteral("COM%1").arg(l.Number);
        if (commNames) {
            QString name = l.Entry.DevicePath;
            if (!l.Entry.Description.isEmpty()) name += QStringLiteral(" (%1)").arg(l.Entry.Description);
            *commNames << name;
        }
    }
}

bool TCommPorts::CommPortNameExists(const QString& portName) {
    QStringList paths;
    ListCommPorts(paths);
    // The match ignores case, so "com3" matches "COM3"; each call runs a full enumeration.
    return paths.contains(portName, Qt::CaseInsensitive);
}

int TCommPorts::NumberOfPath(const QString& devicePath) {
    const QString identity = SerialPortIdentity(devicePath);
    std::lock_guard lock(FMutex);
    return FNumbering.NumberOf(identity);
}

QString TCommPorts::DevicePathOf(int number) const {
    std::lock_guard lock(FMutex);
    const QString identity = FNumbering.IdentityOf(number);
    return identity.isEmpty() ? QStringLiteral("COM%1").arg(number) : identity;
}

} // namespace w5
