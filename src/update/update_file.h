#pragma once
// A firmware update file: 36-byte program records, passed to the bootloader as they stand,
// followed by a 31-byte info section that names the device family, the bootloader generation and
// the firmware it carries. The info section is never sent: a file is accepted only when what
// precedes it is a whole, non-empty number of records.

#include <QByteArray>
#include <QString>

namespace w5 {

// What a file's info section says, and the layout both the reader and the test files' writer
// share.
struct TUpdateFileInfo {
    static constexpr int InfoSize = 31;
    static constexpr int RecordSize = 36;

    uint8_t Device = 0;     // product family the file is for
    uint8_t Bootloader = 0; // bootloader main version it needs
    uint8_t Version = 0;    // high nibble main, low nibble minor
    char Release = 'A';
    uint8_t Revision = 0;
    QByteArray Time;        // "14:05:33"
    QByteArray Date;        // "Jan 05 2015"

    // The 31 bytes of the info section of a file of `FileSize` bytes (check byte and size byte
    // filled in).
    QByteArray Section(qint64 FileSize) const;
};

class TUpdateFile {
public:
    explicit TUpdateFile(const QString& FilePath);

    QString FullPath;
    int Device = 0;
    int Bootloader = 0;
    QString ReleaseDate = QStringLiteral("-");
    QString Firmware = QStringLiteral("0.0");
    QString Info;
    bool Exists = false;
    bool Valid = false;

    QString Name() const; // the file-name part of the path
    QString Path() const; // the directory part

    // Checks the file: true only when this call validated it. With `Refresh` false a file that
    // already existed is not read again (false, `Valid` kept). A well-formed file is valid when
    // `AnyBootloader` (off-line) or when it needs `BootMainVersion`. `Error` is only written.
    bool Check(QString& Error, bool Refresh, bool AnyBootloader, int BootMainVersion);

    // Reads a whole update file and checks its layout (size byte, info header and check byte,
    // whole non-empty number of records). On success `Data` holds the file and `Info` its info
    // section; otherwise `Error` says why (translated).
    static bool Load(const QString& FilePath, QByteArray& Data, TUpdateFileInfo& Info, QString& Error);
    // The number of program records of a file of `FileSize` bytes (its layout already checked).
    static int RecordCount(qint64 FileSize) {
        return int((FileSize - TUpdateFileInfo::InfoSize) / TUpdateFileInfo::RecordSize);
    }
};

} // namespace w5
