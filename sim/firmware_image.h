#pragma once
// The simulated ECU's firmware as its bootloader receives it, and update files that carry it.
//
// The PC passes program records through untouched; what they mean is the device's business. The
// simulated device's records are: bytes 0-3 the flash address (most significant first), bytes
// 4-35 thirty-two bytes of image. The image is programmed from kImageBase upwards, record after
// record, and opens with a header that names the application it holds and its length in
// records, so the bootloader knows when the image is complete and what starts from it.

#include "update/update_file.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace w5::sim {

inline constexpr uint32_t kImageBase = 0x00004000;
inline constexpr int kRecordData = 32;

struct TSimFirmware {
    uint8_t Device = 99;     // product family the file is for ("W5")
    uint8_t Bootloader = 1;  // bootloader main version it needs
    uint8_t MainVersion = 0x22;
    char Release = 'D';
    uint8_t Revision = 7;
    QByteArray Time = "12:34:56";
    QByteArray Date = "Feb 03 2014";
    int Records = 64;        // program records, header record included (at least 1)
};

// The application an image holds, read from its header record.
struct TSimImageHeader {
    uint8_t MainVersion = 0;
    char Release = 'A';
    uint8_t Revision = 0;
    QByteArray Time, Date;
    int Records = 0;
};

// The image's program records, back to back.
QByteArray MakeFirmwareRecords(const TSimFirmware& firmware);
// A whole update file: the records and the info section.
QByteArray MakeUpdateFile(const TSimFirmware& firmware);
// Writes MakeUpdateFile(firmware) to `path`; false when it cannot.
bool WriteUpdateFile(const QString& path, const TSimFirmware& firmware);
// The header of an image whose first record's data is `data` (32 bytes), or none.
std::optional<TSimImageHeader> ReadImageHeader(const QByteArray& data);

} // namespace w5::sim
