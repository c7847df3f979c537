/*
 * Tests TIniFile, an in-memory INI model. It reads CRLF or LF text, finds sections and keys
 * case-insensitively, falls back to defaults on malformed typed values, and writes CRLF text in
 * insertion order. Saves go through a temporary file, so a failed save leaves the old file as it
 * was and leaves no stray file. ReadAll and WriteRaw are raw file helpers used to compare exact
 * bytes on disk.
 */
#include "services/ini_file.h"

#include "support/no_room_for_files.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace w5;

namespace {

// Gives an empty array when the file cannot be opened, so the comparison fails instead of the test
// stopping.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A fatal ASSERT inside a void helper only returns from the helper, so the calling test carries on
// after a failed write.
void WriteRaw(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

// Only a line that starts with ";" is a comment. After the first "=" the value is kept verbatim,
// including leading spaces, quotes and "; ...", so Path keeps "y=z". A line with no "=" is
// dropped, which is why Keys lists three names. An empty value exists and reads as "" rather than
// the default.
TEST(IniFile, ReadsCrlfAndLfAndKeepsValuesVerbatim) {
    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol == std::string("\n") ? "LF" : "CRLF");
        const QString nl = QString::fromLatin1(eol);
        TIniFile ini;
        ini.LoadFromText("; comment" + nl + "[Settings]" + nl + "Name=  \"quoted\" ; not a comment" + nl +
                         "Path=C:\\x\\y=z" + nl + "noequals" + nl + "Empty=" + nl + nl + "[Other]" + nl + "A=1");
        EXPECT_EQ(ini.Sections(), QStringList({"Settings", "Other"}));
        EXPECT_EQ(ini.Keys("settings"), QStringList({"Name", "Path", "Empty"}));
        EXPECT_EQ(ini.ReadString("Settings", "Name"), "  \"quoted\" ; not a comment");
        EXPECT_EQ(ini.ReadString("SETTINGS", "path"), "C:\\x\\y=z");
        EXPECT_TRUE(ini.ValueExists("Settings", "Empty"));
        EXPECT_EQ(ini.ReadString("Settings", "Empty", "def"), "");
        EXPECT_EQ(ini.ReadString("Settings", "Missing", "def"), "def");
        EXPECT_EQ(ini.ReadString("Other", "A"), "1");
    }
}

TEST(IniFile, NumbersAndBooleansFallBackToDefaultWhenMalformed) {
    TIniFile ini;
    ini.LoadFromText("[S]\nA= 42 \nB=-7\nC=12a\nD=\nE=1\nF=0\nG=yes\nH=5\n");
    struct Case { const char* key; int64_t asInt; bool asBool; };
    const Case cases[] = {
        {"A", 42, true}, {"B", -7, true}, {"C", 99, true}, {"D", 99, true},
        {"E", 1, true},  {"F", 0, false}, {"G", 99, true}, {"H", 5, true}, {"Missing", 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.asInt);
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.asBool);
    }
    EXPECT_FALSE(ini.ReadBool("S", "G", false));
}

// Writing "zeta"/"second" replaces the value of the existing key where it stands and keeps the
// stored spelling "Second". Sections come out in the order they were created, separated by a blank
// line. A line break inside a value is written as a space, so Multi saves as "line1 line2".
TEST(IniFile, RoundTripKeepsWritingOrderAndOverwritesInPlace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.ini");

    TIniFile ini;
    ini.WriteString("Zeta", "Second", "b");
    ini.WriteString("Alpha", "First", " spaced value ");
    ini.WriteInteger("Zeta", "Count", -12);
    ini.WriteBool("Alpha", "Flag", true);
    ini.WriteString("zeta", "second", "B2"); // existing key, other case: replaced where it stands
    ini.WriteString("Alpha", "Multi", "line1\r\nline2");
    QString error;
    ASSERT_TRUE(ini.SaveToFile(path, &error)) << error.toStdString();

    EXPECT_EQ(ReadAll(path), QByteArray("[Zeta]\r\nSecond=B2\r\nCount=-12\r\n\r\n"
                                        "[Alpha]\r\nFirst= spaced value \r\nFlag=1\r\nMulti=line1 line2\r\n"));
    TIniFile back;
    ASSERT_TRUE(back.LoadFromFile(path, &error));
    EXPECT_EQ(back.ToText(), ini.ToText());
    EXPECT_EQ(back.ReadInteger("Zeta", "Count", 0), -12);
    // Only the ini file remains in the folder, so the temporary file used for saving is gone after
    // a successful save.
    EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});

    // After the key is deleted and the whole Alpha section is erased, no blank separator line is
    // left behind.
    back.DeleteKey("Zeta", "Second");
    back.EraseSection("Alpha");
    EXPECT_EQ(back.ToText(), "[Zeta]\r\nCount=-12\r\n");
}

// A missing file loads as success and clears what the object held before.
TEST(IniFile, MissingFileIsEmptyAndNotAnError) {
    QTemporaryDir dir;
    TIniFile ini;
    ini.WriteString("S", "K", "V");
    QString error;
    EXPECT_TRUE(ini.LoadFromFile(dir.filePath("none.ini"), &error));
    EXPECT_TRUE(ini.Sections().isEmpty());
}

// Two failure paths are covered. In the first, the new text cannot be written while
// TNoRoomForFiles is alive. In the second, the final rename fails. Each sets an error, keeps the
// old content and leaves no extra entry in the folder.
TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("keep.ini");
    WriteRaw(path, "[Old]\r\nKey=old\r\n");

    TIniFile ini;
    ini.WriteString("New", "Key", "new");

    // The new text cannot be written.
    QString error;
    {
        test::TNoRoomForFiles full;
        EXPECT_FALSE(ini.SaveToFile(path, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("[Old]\r\nKey=old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"keep.ini"}) << "no temporary file is left";

    // The rename fails (the target is a folder that is not empty): the temporary file goes away.
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.ini/inside"));
    error.clear();
    EXPECT_FALSE(ini.SaveToFile(folder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"folder.ini", "keep.ini"}));

    // And once the obstacle is gone the same write succeeds.
    EXPECT_TRUE(ini.SaveToFile(path, &error));
    // With the guard gone the same object saves, and its content fully replaces the old file.
    EXPECT_EQ(ReadAll(path), QByteArray("[New]\r\nKey=new\r\n"));
}
