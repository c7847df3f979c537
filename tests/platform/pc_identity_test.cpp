/*
 * Checks how an identifier text becomes a 32-bit serial, how that serial is rotated into a
 * computer code and printed, and how the serial is found. It is found from udev-style by-uuid
 * links, then from a machine-id file, and is zero when neither gives one. It also checks the
 * program and resource folders. The tests hand the functions temporary directories in place of the
 * system's link folders and machine-id file.
 */
#include "platform/folders.h"
#include "platform/pc_identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace w5;

TEST(PcIdentity, SerialFromIdentifierTexts) {
    // Dashes are skipped and hex digits are read as one number; 32 digits fold by XOR of four
    // 8-digit groups, so the first such case XORs to 0. Empty text or any non-hex digit gives no
    // serial.
    struct Case { const char* id; std::optional<uint32_t> serial; };
    const Case cases[] = {
        {"ABCD-1234", 0xABCD1234u},
        {"abcd1234", 0xABCD1234u},
        {"0123456789abcdef0123456789abcdef", 0x01234567u ^ 0x89ABCDEFu ^ 0x01234567u ^ 0x89ABCDEFu},
        {"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4", 0x3d1219c7u ^ 0xc4c5404au ^ 0xaa1f6d2au ^ 0x48adfda4u},
        {"12", 0x12u},
        {"", std::nullopt},
        {"xyz", std::nullopt},
        {"ABCD-12G4", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeSerialFromId(c.id), c.serial) << c.id;
}

TEST(PcIdentity, RotationMaskAndText) {
    // Rotating right by 3: the low three bits become the top three.
    EXPECT_EQ(ComputerCodeFromSerial(8) ^ ComputerCodeFromSerial(0), 1u);
    // XOR against the code of serial 0 cancels everything but the rotated bit: bit 0 of serial 1
    // lands on bit 29, bit 3 of serial 8 on bit 0.
    EXPECT_EQ(ComputerCodeFromSerial(1) ^ ComputerCodeFromSerial(0), 0x20000000u);
    EXPECT_EQ(ComputerCodeText(0x0A1B00C2u), "0A1B-00C2");
    EXPECT_EQ(ComputerCodeText(0), "0000-0000");
}

TEST(PcIdentity, FallsBackToMachineIdAndIsZeroWithoutAny) {
    QTemporaryDir dir;
    const QString noLinks = dir.filePath("by-uuid");
    QDir().mkpath(noLinks);
    const QString machineId = dir.filePath("machine-id");
    {
        QFile f(machineId);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    }
    // The by-uuid folder is empty, so the machine-id text, newline included, supplies the serial.
    const uint32_t fromMachineId = GetVolumeSerialNumber(dir.path(), noLinks, machineId);
    EXPECT_EQ(fromMachineId, ComputerCodeFromSerial(*VolumeSerialFromId("3d1219c7c4c5404aaa1f6d2a48adfda4")));
    EXPECT_EQ(GetVolumeSerialNumber(dir.path(), noLinks, machineId), fromMachineId);  // stable
    EXPECT_EQ(GetVolumeSerialNumber(dir.path(), noLinks, dir.filePath("none")), 0u);
    EXPECT_EQ(GetVolumeSerialNumber(dir.path(), dir.filePath("no-dir"), dir.filePath("none")), 0u);
}

TEST(PcIdentity, UuidOfTheFileSystemHoldingThePath) {
    QTemporaryDir dir;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    const QString byUuid = dir.filePath("by-uuid");
    const QString byLabel = dir.filePath("by-label");
    QDir().mkpath(byUuid);
    QDir().mkpath(byLabel);
    // A block device node with the file system's device number, as udev's links point at.
    const QByteArray node = QFile::encodeName(dir.filePath("blk"));
    // Creating device nodes needs privileges the test may lack.
    if (::mknod(node.constData(), S_IFBLK | 0600, st.st_dev) != 0) GTEST_SKIP() << "cannot create device nodes here";
    const QByteArray other = QFile::encodeName(dir.filePath("other"));
    // A second node with an unrelated device number makes the lookup match by device number rather
    // than take the first link.
    ASSERT_EQ(::mknod(other.constData(), S_IFBLK | 0600, makedev(250, 250)), 0);
    ASSERT_TRUE(QFile::link("../other", byUuid + "/0000-1111"));
    ASSERT_TRUE(QFile::link("../blk", byUuid + "/ABCD-1234"));
    // The label link escapes its space as \x20; the expected label is decoded and upper-cased.
    ASSERT_TRUE(QFile::link("../blk", byLabel + "/my\\x20disk"));

    EXPECT_EQ(FileSystemUuid(dir.path(), byUuid), "ABCD-1234");
    EXPECT_EQ(GetVolumeLabel(dir.path(), byLabel), "MY DISK");
    EXPECT_EQ(GetVolumeSerialNumber(dir.path(), byUuid, dir.filePath("none")), ComputerCodeFromSerial(0xABCD1234u));
}

TEST(Folders, ProgramAndResourceFoldersBesideTheExecutable) {
    EXPECT_TRUE(ProgramFilePath().endsWith("/test_platform"));
    EXPECT_TRUE(ProgramDir().endsWith("/"));
    EXPECT_EQ(ResourceDir(), ProgramDir() + "Resource/");
    EXPECT_EQ(LocaleDir(), ProgramDir() + "locale/");
}
