/*
 * Builds and reads the trailing info section of a firmware update file and checks a file on disk.
 * Section fills the section from a TUpdateFileInfo, taking the check byte from the bytes before it
 * and the size byte from the file length. Load reads the whole file, checks those bytes and fills
 * a TUpdateFileInfo. Check calls Load and turns the info into display texts on the TUpdateFile.
 * Section and Load share the offsets and CheckByte below, so a layout change made there holds for
 * both.
 */
#include "update/update_file.h"

#include "text/conversions.h"
#include "text/format.h"
#include "text/translation.h"

#include <QFile>
#include <QFileInfo>

namespace w5 {

namespace {

// Byte offsets inside the info section: '#' at 0 to 2, one byte each from device to revision, an
// 8-byte time, a space at 16, an 11-byte date at 17 to 27, then the check byte and the size byte
// as the last of the 31 bytes.
constexpr int kDevice = 3, kBootloader = 4, kVersion = 5, kRelease = 6, kRevision = 7, kTime = 8, kDate = 17,
              kCheck = 29, kSize = 30;

// Sums the bytes from the device byte up to, but not including, the check byte, modulo 256; the
// header and the size byte are outside the sum, so the size byte can be set after it.
uint8_t CheckByte(const QByteArray& section) {
    uint8_t sum = 0;
    for (int i = kDevice; i < kCheck; ++i) sum = uint8_t(sum + uint8_t(section[i]));
    return sum;
}

// Cuts or pads with spaces to exactly `width` bytes, so a short Time or Date never shifts later
// fields: "9:05" with width 8 becomes "9:05    ".
QByteArray Field(const QByteArray& text, int width) {
    QByteArray f = text.left(width);
    while (f.size() < width) f.append(' ');
    return f;
}

} // namespace

QByteArray TUpdateFileInfo::Section(qint64 FileSize) const {
    // Starts from zeros, so byte 28, between the date and the check byte, stays 0.
    QByteArray s(InfoSize, '\0');
    s[0] = s[1] = s[2] = '#';
    s[kDevice] = char(Device);
    s[kBootloader] = char(Bootloader);
    s[kVersion] = char(Version);
    s[kRelease] = Release;
    s[kRevision] = char(Revision);
    s.replace(kTime, 8, Field(Time, 8));
    s[16] = ' ';
    s.replace(kDate, 11, Field(Date, 11));
    // The check byte is taken only after every summed field is in place.
    s[kCheck] = char(CheckByte(s));
    // Only the low byte of the length is kept: a 103-byte file (2 records plus 31) stores 103, a
    // 283-byte file (7 records) stores 27.
    s[kSize] = char(uint8_t(FileSize & 0xFF));
    return s;
}

TUpdateFile::TUpdateFile(const QString& FilePath) : FullPath(FilePath) {}

QString TUpdateFile::Name() const { return QFileInfo(FullPath).fileName(); }

QString TUpdateFile::Path() const {
    const int slash = FullPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FullPath.left(slash + 1);
}

// Data is filled before any check, so it may hold the file even when false is returned; Info is
// written only on success.
bool TUpdateFile::Load(const QString& FilePath, QByteArray& Data, TUpdateFileInfo& Info, QString& Error) {
    QFile file(FilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = Gettext("file not found");
        return false;
    }
    Data = file.readAll();
    const qint64 size = Data.size();
    if (size < TUpdateFileInfo::InfoSize) {
        Error = Gettext("Update file error: problem reading info section");
        return false;
    }
    // The info section is the last 31 bytes of the file.
    const QByteArray s = Data.right(TUpdateFileInfo::InfoSize);
    if (uint8_t(s[kSize]) != uint8_t(size & 0xFF)) {
        Error = Gettext("Update file error: wrong file format or file corrupted");
        return false;
    }
    if (s[0] != '#' || s[1] != '#' || s[2] != '#') {
        Error = Gettext("Update file error: incorrect info section header");
        return false;
    }
    if (uint8_t(s[kCheck]) != CheckByte(s)) {
        Error = Gettext("Update file error: incorrect info section CRC");
        return false;
    }
    // The bootloader takes whatever it is sent as program data: a partial record would carry
    // bytes of the info section into the flash, and a file without records would erase the
    // application and leave nothing in its place.
    const qint64 records = size - TUpdateFileInfo::InfoSize;
    if (records % TUpdateFileInfo::RecordSize != 0) {
        Error = Gettext("Update file error: incomplete program record");
        return false;
    }
    if (records == 0) {
        Error = Gettext("Update file error: no program records");
        return false;
    }
    Info.Device = uint8_t(s[kDevice]);
    Info.Bootloader = uint8_t(s[kBootloader]);
    Info.Version = uint8_t(s[kVersion]);
    Info.Release = s[kRelease];
    Info.Revision = uint8_t(s[kRevision]);
    // Time and Date come back with any padding spaces that Section added.
    Info.Time = s.mid(kTime, 8);
    Info.Date = s.mid(kDate, 11);
    return true;
}

bool TUpdateFile::Check(QString& Error, bool Refresh, bool AnyBootloader, int BootMainVersion) {
    // Presence is tested on every call, so a removed file clears Exists and Valid even when
    // Refresh is false.
    if (!QFileInfo(FullPath).isFile()) {
        Exists = false;
        Valid = false;
        Error = Gettext("file not found");
        return false;
    }
    // A file already read keeps its Valid and texts; false here does not mean the file is invalid.
    if (!Refresh && Exists) return false;
    Exists = true;
    // Valid is cleared before Load, so every failure below leaves it false while Exists stays
    // true.
    Valid = false;
    QByteArray data;
    TUpdateFileInfo info;
    if (!Load(FullPath, data, info, Error)) return false;
    Device = info.Device;
    Bootloader = info.Bootloader;
    Info = Gettext("Bootloader:") + Format(QStringLiteral(" %d"), {int(info.Bootloader)});
    // Version 0x23, Release 'B' and Revision 4 give "2.3B r4": high nibble main, low nibble minor.
    Firmware = Format(QStringLiteral("%d.%d%s r%d"), {info.Version >> 4, info.Version & 0x0F,
                                                       QString(QLatin1Char(info.Release)), int(info.Revision)});
    ReleaseDate = DecodeShortDate(QString::fromLatin1(info.Date)) + QLatin1Char(' ') + QString::fromLatin1(info.Time);
    // A well-formed file for another bootloader keeps its texts and Device but returns false with
    // Valid false and Error not written.
    if (!AnyBootloader && BootMainVersion != Bootloader) return false;
    Valid = true;
    return true;
}

} // namespace w5
