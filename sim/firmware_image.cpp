/*
 * Produces the simulated ECU's firmware as 36-byte program records, wraps them into an update
 * file, and reads back the header the first record carries. Each record is a big-endian flash
 * address followed by 32 data bytes. Record 0's data opens with a tag, the version fields, the
 * record count and fixed-width time and date texts, and every other data byte is filler.
 * ReadImageHeader reads exactly that header layout, so the two must change together.
 */
#include "sim/firmware_image.h"

#include <QFile>
#include <QSaveFile>

namespace w5::sim {

namespace {

constexpr char kMagic[4] = {'W', '5', 'F', 'W'};

// Cuts or space-pads to exactly width bytes, so the header fields keep fixed offsets.
QByteArray Fixed(const QByteArray& text, int width) {
    QByteArray f = text.left(width);
    while (f.size() < width) f.append(' ');
    return f;
}

} // namespace

QByteArray MakeFirmwareRecords(const TSimFirmware& fw) {
    // At least one record, since the header needs record 0.
    const int records = std::max(fw.Records, 1);
    QByteArray out;
    out.reserve(records * TUpdateFileInfo::RecordSize);
    for (int r = 0; r < records; ++r) {
        // Consecutive records are 32 addresses apart: record 2 sits at 0x4040.
        const uint32_t address = kImageBase + uint32_t(r * kRecordData);
        out.append(char(address >> 24)).append(char(address >> 16)).append(char(address >> 8)).append(char(address));
        QByteArray data;
        if (r == 0) {
            data.append(kMagic, 4);
            data.append(char(fw.MainVersion)).append(fw.Release).append(char(fw.Revision));
            // 28 header bytes in all: tag 0-3, version 4, release 5, revision 6, count 7-8, time
            // 9-16, date 17-27.
            data.append(char(records >> 8)).append(char(records & 0xFF));
            data.append(Fixed(fw.Time, 8));
            data.append(Fixed(fw.Date, 11));
        }
        // The rest is code as far as anybody on the PC knows: a pattern that differs per record.
        while (data.size() < kRecordData) data.append(char(uint8_t(r * 7 + data.size() * 13)));
        out.append(data);
    }
    return out;
}

QByteArray MakeUpdateFile(const TSimFirmware& fw) {
    QByteArray file = MakeFirmwareRecords(fw);
    TUpdateFileInfo info;
    info.Device = fw.Device;
    info.Bootloader = fw.Bootloader;
    info.Version = fw.MainVersion;
    info.Release = fw.Release;
    info.Revision = fw.Revision;
    info.Time = fw.Time;
    info.Date = fw.Date;
    file.append(info.Section(file.size() + TUpdateFileInfo::InfoSize));
    return file;
}

bool WriteUpdateFile(const QString& path, const TSimFirmware& firmware) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(MakeUpdateFile(firmware));
    return file.commit();
}

std::optional<TSimImageHeader> ReadImageHeader(const QByteArray& data) {
    // data is record data without its address; at least 32 bytes and the leading tag are required.
    if (data.size() < kRecordData || !data.startsWith(QByteArray(kMagic, 4))) return std::nullopt;
    TSimImageHeader h;
    h.MainVersion = uint8_t(data[4]);
    h.Release = data[5];
    h.Revision = uint8_t(data[6]);
    h.Records = (uint8_t(data[7]) << 8) | uint8_t(data[8]);
    h.Time = data.mid(9, 8);
    h.Date = data.mid(17, 11);
    // A count of 0 is refused, in line with the at-least-one rule of MakeFirmwareRecords.
    if (h.Records < 1) return std::nullopt;
    return h;
}

} // namespace w5::sim
