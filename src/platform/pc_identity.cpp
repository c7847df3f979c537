/*
 * Derives the computer code from a volume identifier. The link under a udev folder whose block
 * device holds a path supplies the UUID or label. VolumeSerialFromId folds the UUID text into 32
 * bits and ComputerCodeFromSerial turns that into the code. The machine-id file is read only when
 * no UUID gives a serial.
 */
#include "platform/pc_identity.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace w5 {

namespace {
constexpr uint32_t ComputerCodeMask = 0x5A3C96E1u;

// The link in `dir` whose block device holds `path`.
QString LinkForDeviceOf(const QString& path, const QString& dir) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) return {};
    const QFileInfoList links = QDir(dir).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        struct stat dev {};
        if (::stat(QFile::encodeName(link.absoluteFilePath()).constData(), &dev) != 0) continue;
        // stat follows the link to its device node, and that node's st_rdev is compared with the
        // device number the target's file system reports in st_dev.
        if (S_ISBLK(dev.st_mode) && dev.st_rdev == target.st_dev) return link.fileName();
    }
    return {};
}

// udev escapes blanks and other bytes in link names as \xHH.
QString UnescapeUdev(QString name) {
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // An escape such as \x20 becomes one character; i += 3 plus the loop's own increment steps
        // past all four characters. An escape whose two characters are not hex is copied
        // unchanged.
        if (name[i] == QLatin1Char('\\') && i + 3 < name.size() && name[i + 1] == QLatin1Char('x')) {
            bool ok = false;
            const int c = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(c);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}
} // namespace

std::optional<uint32_t> VolumeSerialFromId(const QString& id) {
    QString hex = id.trimmed();
    hex.remove(QLatin1Char('-'));
    if (hex.isEmpty()) return std::nullopt;
    uint32_t folded = 0;
    // Chunks of 8 digits are XORed, and the last one may be shorter: "0123456789ABCDEF" gives
    // 0x01234567 ^ 0x89ABCDEF = 0x88888888.
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        bool ok = false;
        const uint32_t part = hex.mid(i, 8).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        folded ^= part;
    }
    return folded;
}

uint32_t ComputerCodeFromSerial(uint32_t serial) { return ((serial << 29) | (serial >> 3)) ^ ComputerCodeMask; }

QString ComputerCodeText(uint32_t code) {
    // Each half is printed as upper-case hex padded to four digits, so 0x00AB12CD gives
    // "00AB-12CD".
    auto half = [](uint32_t v) { return QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0')); };
    return half(code >> 16) + QLatin1Char('-') + half(code & 0xFFFFu);
}

QString FileSystemUuid(const QString& path, const QString& byUuidDir) { return LinkForDeviceOf(path, byUuidDir); }

QString GetVolumeLabel(const QString& path, const QString& byLabelDir) {
    return UnescapeUdev(LinkForDeviceOf(path, byLabelDir)).toUpper();
}

uint32_t GetVolumeSerialNumber(const QString& rootPath, const QString& byUuidDir, const QString& machineIdFile) {
    if (const auto serial = VolumeSerialFromId(FileSystemUuid(rootPath, byUuidDir))) return ComputerCodeFromSerial(*serial);
    QFile file(machineIdFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Only the first line, at most 256 bytes, is used; a 32-digit machine id folds as four
        // chunks.
        if (const auto serial = VolumeSerialFromId(QString::fromLatin1(file.readLine(256)).trimmed()))
            return ComputerCodeFromSerial(*serial);
    }
    return 0;
}

QString GetVolumeSerialNumberStr(const QString& rootPath) { return ComputerCodeText(GetVolumeSerialNumber(rootPath)); }

uint32_t GetSystemVolumeSerialNumber() { return GetVolumeSerialNumber(QStringLiteral("/")); }

QString GetSystemVolumeSerialNumberStr() { return ComputerCodeText(GetSystemVolumeSerialNumber()); }

} // namespace w5
