/*
 * Lists ports from QSerialPortInfo plus given paths, each keyed by its canonical device path so a
 * port reached through two names appears once. It also builds a fingerprint from directory names
 * alone, so callers can skip the costly enumeration when nothing changed.
 */
#include "platform/port_listing.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace w5 {

QString SerialPortIdentity(const QString& devicePath) {
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    // A path that cannot be resolved, such as one that does not exist, is returned as given.
    if (target.isEmpty()) return devicePath;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links = byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        // Links are compared by their resolved targets and the first match in name order wins;
        // with no match the resolved device path itself is the identity.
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
        // canonicalFilePath is empty for a path that does not exist, which is how missing extra
        // paths are left out.
        const QString path = QFileInfo(extra).canonicalFilePath();
        if (path.isEmpty() || seen.contains(path)) continue;
        seen << path;
        result.append({SerialPortIdentity(path), path, QString()});
    }
    return result;
}

namespace {

// The entry names of a folder, sorted; none when it does not exist. readdir alone: no entry is
// examined further.
void AppendNames(const char* folder, QByteArray& out) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    // Sorting makes the text independent of readdir's order; each folder adds
    // "folder:name,name,;", with names starting with a dot left out.
    std::sort(names.begin(), names.end());
    out += folder;
    out += ':';
    for (const std::string& n : names) {
        out += n.c_str();
        out += ',';
    }
    out += ';';
}

} // namespace

QByteArray SerialPortsFingerprint(const QStringList& extraPaths) {
    QByteArray fingerprint;
    AppendNames("/sys/class/tty", fingerprint);
    AppendNames("/dev/serial/by-id", fingerprint);
    for (const QString& extra : extraPaths) {
        const QByteArray path = extra.toLocal8Bit();
        fingerprint += path;
        fingerprint += access(path.constData(), F_OK) == 0 ? "+;" : "-;";
    }
    return fingerprint;
}

} // namespace w5
