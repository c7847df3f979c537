// Update files: what the check accepts and refuses, and what it reads from a valid file.

#include "update/update_file.h"
#include "sim/firmware_image.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace w5;

namespace {

// One row of the table below: the file's bytes (or none), the AnyBootloader flag passed to Check,
// and the result, Valid flag and error text that Check must give.
struct TFileCase {
    const char* Name;
    std::function<QByteArray()> Content; // none: the file does not exist
    bool AnyBootloader;                  // the program works off-line
    bool Valid;
    const char* Error;                   // empty: none written
};

// Built by the simulator with its default settings; the Valid case and every Spoilt variant start
// from these bytes.
QByteArray Valid() { return sim::MakeUpdateFile({}); }

// A valid file with byte `offset` of its info section replaced.
QByteArray Spoilt(int offset, char value) {
    QByteArray f = Valid();
    // The info section is the last InfoSize bytes of the file, so offset 0 is the byte at f.size()
    // - InfoSize.
    f[f.size() - TUpdateFileInfo::InfoSize + offset] = value;
    return f;
}

// Records and a correct info section for a file of `records` bytes of program data.
QByteArray WithProgramBytes(int bytes) {
    TUpdateFileInfo info;
    info.Device = 99;
    info.Bootloader = 1;
    QByteArray f(bytes, '\x11');
    // Section is given the whole file length, program bytes plus the section itself, so a matching
    // section lets the check go on to the records: 2 * RecordSize + 5 bytes leave an incomplete
    // record, and 0 bytes leave none.
    return f + info.Section(bytes + TUpdateFileInfo::InfoSize);
}

class UpdateFileCheck : public ::testing::TestWithParam<TFileCase> {};

TEST_P(UpdateFileCheck, RefusesEveryFileThatCouldSendWrongDataAndReadsAValidOne) {
    const TFileCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.up4"));
    // Without Content the file is never created, which is how the Missing case reaches "file not
    // found".
    if (c.Content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Content());
    }
    TUpdateFile file(path);
    QString error;
    // The WrongBootloader case shows that a file whose bootloader differs from this value is
    // refused unless AnyBootloader is set.
    const int bootMainVersion = 1;
    // The second argument is Refresh, so the file is read on every call here.
    EXPECT_EQ(file.Check(error, true, c.AnyBootloader, bootMainVersion), c.Valid);
    EXPECT_EQ(file.Valid, c.Valid);
    EXPECT_EQ(file.Exists, bool(c.Content));
    // An empty Error expects the error string to stay empty, as in both bootloader cases, which
    // fail or pass without any text.
    EXPECT_EQ(error, QString::fromLatin1(c.Error));
}

// The last argument names each instance after TFileCase::Name, so a failure shows which file
// broke.
INSTANTIATE_TEST_SUITE_P(
    Files, UpdateFileCheck,
    ::testing::Values(
        TFileCase{"Missing", {}, false, false, "file not found"},
        TFileCase{"Empty", [] { return QByteArray(); }, false, false, "Update file error: problem reading info section"},
        TFileCase{"Short", [] { return Valid().right(30); }, false, false,
                  "Update file error: problem reading info section"},
        TFileCase{"WrongSizeByte", [] { return Spoilt(30, 0x01); }, false, false,
                  "Update file error: wrong file format or file corrupted"},
        TFileCase{"BadHeader", [] { return Spoilt(1, '*'); }, false, false,
                  "Update file error: incorrect info section header"},
        TFileCase{"BadCheckByte", [] { return Spoilt(5, 0x33); }, false, false,
                  "Update file error: incorrect info section CRC"},
        TFileCase{"WrongBootloader", [] { return sim::MakeUpdateFile({.Bootloader = 7}); }, false, false, ""},
        TFileCase{"OffLineAnyBootloader", [] { return sim::MakeUpdateFile({.Bootloader = 7}); }, true, true, ""},
        TFileCase{"OddSize", [] { return WithProgramBytes(2 * TUpdateFileInfo::RecordSize + 5); }, false, false,
                  "Update file error: incomplete program record"},
        TFileCase{"NoRecords", [] { return WithProgramBytes(0); }, false, false,
                  "Update file error: no program records"},
        TFileCase{"Valid", [] { return Valid(); }, false, true, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(UpdateFile, AValidFileDescribesItselfAndCountsItsRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.up4"));
    sim::TSimFirmware fw;
    fw.MainVersion = 0x12;
    fw.Release = 'c';
    fw.Revision = 3;
    fw.Time = "14:05:33";
    fw.Date = "Jan 05 2015";
    fw.Records = 10;
    ASSERT_TRUE(sim::WriteUpdateFile(path, fw));
    TUpdateFile file(path);
    QString error;
    // The first Check reads the file even without Refresh, since nothing is known about it yet.
    ASSERT_TRUE(file.Check(error, false, false, fw.Bootloader));
    EXPECT_EQ(file.Device, 99);
    EXPECT_EQ(file.Bootloader, 1);
    // MainVersion 0x12 shows as "1.2", its two hex digits split by a dot, followed by Release and
    // then "r" with Revision.
    EXPECT_EQ(file.Firmware, "1.2c r3");
    EXPECT_EQ(file.ReleaseDate, "2015-01-05 14:05:33");
    EXPECT_EQ(file.Info, "Bootloader: 1");
    EXPECT_EQ(file.Name(), "fw.up4");
    EXPECT_EQ(file.Path(), dir.path() + "/");
    // RecordCount works from the file size alone; the simulated file holds exactly the ten records
    // it was given.
    EXPECT_EQ(TUpdateFile::RecordCount(QFile(path).size()), 10);

    // Without Refresh a file known to exist is not read again.
    QFile::resize(path, 5);
    // Without Refresh the call returns false but keeps the earlier Valid flag and writes no error;
    // only the Refresh call below reads the shortened 5-byte file and drops Valid.
    EXPECT_FALSE(file.Check(error, false, false, fw.Bootloader));
    EXPECT_TRUE(file.Valid);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(file.Check(error, true, false, fw.Bootloader));
    EXPECT_FALSE(file.Valid);
}

} // namespace
