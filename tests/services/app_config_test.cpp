/*
 * Checks TConfig against a temporary tree with bin, config and docs folders: where it places the
 * ini file and the data folders, the defaults and exact text of a first save, a round trip of
 * settings and the port table, and how malformed values read. A scripted answerer takes the place
 * of the message service, so an unwritable or uncreatable file shows up as a recorded message. The
 * last test covers how hint styles map to the change callback.
 */
#include "services/app_config.h"
#include "services/common.h"
#include "support/qt_printers.h"
#include "support/scripted_messages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

using namespace w5;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    // FAnswers is installed as the message service in SetUp, so each message TConfig shows is
    // recorded in FAnswers.Shown. Only the program's folder has to exist; the program file itself
    // is never created.
    QTemporaryDir FDir;
    TCommon FCommon;
    w5::test::TScriptedAnswerer FAnswers;
    QString FProgram;
    TUserFolders FFolders;

    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FCommon.SetMessageService(&FAnswers);
        QDir(FDir.path()).mkpath("bin");
        QDir(FDir.path()).mkpath("config");
        QDir(FDir.path()).mkpath("docs");
        FProgram = FDir.filePath("bin/w5-workshop");
        FFolders = {FDir.filePath("config"), FDir.filePath("docs")};
    }

    void WriteIni(TConfig& config, const QByteArray& text) {
        QFile f(config.IniFilePath());
        // Truncate replaces whatever an earlier case wrote, so each case loads only its own text.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray ReadIni(const TConfig& config) {
        QFile f(config.IniFilePath());
        // A missing file reads as an empty array, not as a failure.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(ConfigTest, FoldersFromTheUserFoldersOrBesideTheProgram) {
    TConfig config(FCommon);
    // With user folders, the ini file goes in the config folder under the product name, the data
    // in "<product> Data" under docs, and the default data, icons and resources beside the
    // program; Init creates the folders it needs.
    config.Init("TAMI", FFolders, FProgram);
    EXPECT_EQ(config.ProductName(), "TAMI");
    EXPECT_EQ(config.IniFilePath(), FDir.filePath("config/TAMI/w5-workshop.ini"));
    EXPECT_EQ(config.DefaultIniPath(), FDir.filePath("config/TAMI/"));
    EXPECT_EQ(config.ProgramDataDir(), FDir.filePath("docs/TAMI Data/"));
    EXPECT_EQ(config.DatabaseDir(), FDir.filePath("docs/TAMI Data/Database/"));
    EXPECT_EQ(config.BackupsDir(), FDir.filePath("docs/TAMI Data/backups/"));
    EXPECT_EQ(config.LocalCarIconsPath(), FDir.filePath("docs/TAMI Data/Icons/"));
    EXPECT_EQ(config.DefaultDataDir(), FDir.filePath("bin/Data/"));
    EXPECT_EQ(config.DefaultCarIconsPath(), FDir.filePath("bin/Icons/"));
    EXPECT_EQ(config.DefaultResourceDir(), FDir.filePath("bin/Resource/"));
    // A base file name is prefixed with "_" and placed in the default resource folder.
    EXPECT_EQ(config.AppRelativeBaseFileName("x.ddf"), FDir.filePath("bin/Resource/_x.ddf"));
    for (const char* dir : {"config/TAMI", "docs/TAMI Data/Database", "docs/TAMI Data/Icons"})
        EXPECT_TRUE(QFileInfo(FDir.filePath(dir)).isDir()) << dir;

    TConfig fallback(FCommon);
    // Empty user folders put the ini file and the data folder beside the program, and the data
    // subfolders are still created.
    fallback.Init("TAMI", TUserFolders{}, FProgram);
    EXPECT_EQ(fallback.IniFilePath(), FDir.filePath("bin/w5-workshop.ini"));
    EXPECT_EQ(fallback.ProgramDataDir(), FDir.filePath("bin/Data/"));
    EXPECT_TRUE(QFileInfo(FDir.filePath("bin/Data/Database")).isDir());
    EXPECT_TRUE(QFileInfo(FDir.filePath("bin/Data/Icons")).isDir());
    // A file dialog moves the data folder it opens in, never the backups.
    fallback.SetProgramDataDir(FDir.filePath("elsewhere/"));
    // The backups folder stays under the data folder Init chose.
    EXPECT_EQ(fallback.BackupsDir(), FDir.filePath("bin/Data/backups/"));
}

TEST_F(ConfigTest, FirstRunDefaultsAndSaveCreatesTheFile) {
    // The text domain is set up for English before the load, and Language() then reads "en".
    FCommon.InitGnuGetText(TextDomain, "en");
    TConfig config(FCommon);
    config.Init("TAMI", FFolders, FProgram);
    config.LoadIniFile();
    EXPECT_EQ(config.ComPortNumber(), 1u);
    EXPECT_FALSE(config.OfflineMode());
    EXPECT_EQ(config.Language(), "en");
    EXPECT_TRUE(config.AutoSave());
    EXPECT_FALSE(config.AutoSaveOverride());
    EXPECT_TRUE(config.CheckVersionUpdate());
    EXPECT_TRUE(config.MultiplierOnModel());
    EXPECT_TRUE(config.PosCenter());
    EXPECT_EQ(config.PosTop(), 0);
    EXPECT_EQ(config.PosLeft(), 0);
    EXPECT_FALSE(config.Maximized());
    EXPECT_TRUE(config.ShowExtraHints());
    EXPECT_TRUE(config.PortTable().isEmpty());

    EXPECT_TRUE(config.SaveIniFile());
    // No message is shown, and the file holds only a CRLF [Settings] section: an empty port table
    // writes no [Ports] section.
    EXPECT_TRUE(FAnswers.Shown.empty());
    EXPECT_EQ(ReadIni(config),
              "[Settings]\r\nComMultiPort=1\r\nOfflineMode=0\r\nLanguage=en\r\nAutoSave=1\r\nAutoSaveOverride=0\r\n"
              "CheckVersionUpdate=1\r\nMultiplierOnModel=1\r\nPosCenter=1\r\nPosTop=0\r\nPosLeft=0\r\nMaximized=0\r\n"
              "ShowExtraHints=1\r\n");
}

TEST_F(ConfigTest, StoredValuesAndPortTableRoundTrip) {
    TConfig config(FCommon);
    config.Init("TAMI", FFolders, FProgram);
    config.LoadIniFile();
    config.SetComPortNumber(3);
    config.SetOfflineMode(true);
    config.SetLanguage("pl");
    config.SetAutoSave(false);
    config.SetPosCenter(false);
    config.SetPosTop(-20);
    config.SetPosLeft(1920);
    config.SetWindowView(2);
    // The table is given out of order; it reads back keyed by number and is stored as COMn keys in
    // ascending order.
    config.SetPortTable({{3, "/dev/serial/by-id/usb-FTDI_cable-if00-port0"}, {1, "/dev/ttyS0"}});
    ASSERT_TRUE(config.SaveIniFile());

    TConfig back(FCommon);
    back.Init("TAMI", FFolders, FProgram);
    back.LoadIniFile();
    EXPECT_EQ(back.ComPortNumber(), 3u);
    EXPECT_TRUE(back.OfflineMode());
    EXPECT_EQ(back.Language(), "pl");
    EXPECT_FALSE(back.AutoSave());
    EXPECT_FALSE(back.PosCenter());
    EXPECT_EQ(back.PosTop(), -20);
    EXPECT_EQ(back.PosLeft(), 1920);
    EXPECT_EQ(back.WindowView(), 0);  // never stored
    const QMap<int, QString> expected{{1, "/dev/ttyS0"}, {3, "/dev/serial/by-id/usb-FTDI_cable-if00-port0"}};
    EXPECT_EQ(back.PortTable(), expected);
    EXPECT_TRUE(ReadIni(back).contains("[Ports]\r\nCOM1=/dev/ttyS0\r\nCOM3=/dev/serial/by-id/usb-FTDI_cable-if00-port0\r\n"));
}

TEST_F(ConfigTest, MalformedValuesReadAsDefaults) {
    TConfig config(FCommon);
    config.Init("TAMI", FFolders, FProgram);
    struct Case { const char* stored; uint32_t port; };
    // ComMultiPort values of 0, a negative number, a non-number, an empty string or one too large
    // for an int read as 1; 2 and 17 are kept. In each case AutoSave=maybe reads as the default
    // true, the bad positions read as 0, and of the [Ports] keys only COM5 survives: COMx, COM0,
    // the empty COM2 and the key that is not COMn are all dropped.
    const Case cases[] = {{"0", 1}, {"-4", 1}, {"1", 1}, {"2", 2}, {"17", 17}, {"x", 1}, {"", 1}, {"99999999999", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(config, QByteArray("[Settings]\nComMultiPort=") + c.stored +
                             "\nAutoSave=maybe\nPosTop=abc\nPosLeft=99999999999\n[Ports]\nCOMx=/dev/a\nCOM0=/dev/b\nCOM2=\nCOM5=/dev/c\nOther=1\n");
        config.LoadIniFile();
        EXPECT_EQ(config.ComPortNumber(), c.port);
        EXPECT_TRUE(config.AutoSave());
        EXPECT_EQ(config.PosTop(), 0);
        EXPECT_EQ(config.PosLeft(), 0);
        EXPECT_EQ(config.PortTable(), (QMap<int, QString>{{5, "/dev/c"}}));
    }
}

TEST_F(ConfigTest, ReadOnlyFileIsReportedAndKept) {
    TConfig config(FCommon);
    config.Init("TAMI", FFolders, FProgram);
    WriteIni(config, "[Settings]\r\nComMultiPort=4\r\n[Mine]\r\nKeep=yes\r\n");
    // Only the owner and group read bits are set, so the save cannot write the file.
    ASSERT_TRUE(QFile::setPermissions(config.IniFilePath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    config.LoadIniFile();
    config.SetComPortNumber(9);
    // The refused save shows exactly one error message and leaves the file unchanged.
    EXPECT_FALSE(config.SaveIniFile());
    ASSERT_EQ(FAnswers.Shown.size(), 1u);
    EXPECT_EQ(FAnswers.Shown[0].Text, Gettext("INI file is read only"));
    EXPECT_EQ(FAnswers.Shown[0].Caption, Gettext("Error!"));
    EXPECT_EQ(FAnswers.Shown[0].Kind, mtError);
    EXPECT_EQ(ReadIni(config), "[Settings]\r\nComMultiPort=4\r\n[Mine]\r\nKeep=yes\r\n");

    // Writable again: other sections survive the save and the permissions stay as they were.
    ASSERT_TRUE(QFile::setPermissions(config.IniFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(config.SaveIniFile());
    EXPECT_TRUE(ReadIni(config).contains("ComMultiPort=9\r\n"));
    EXPECT_TRUE(ReadIni(config).contains("[Mine]\r\nKeep=yes\r\n"));
    // The save keeps other sections and leaves the group and other read bits off, as they were
    // before it.
    EXPECT_EQ(QFile::permissions(config.IniFilePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(ConfigTest, FileThatCannotBeCreatedIsReported) {
    // The per-user folder is blocked by a plain file of the same name.
    QFile blocker(FDir.filePath("config/TAMI"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TConfig config(FCommon);
    config.Init("TAMI", FFolders, FProgram);
    config.LoadIniFile();
    EXPECT_FALSE(config.SaveIniFile());
    ASSERT_EQ(FAnswers.Shown.size(), 1u);
    EXPECT_EQ(FAnswers.Shown[0].Text, Gettext("Cannot create INI file"));
    EXPECT_EQ(FAnswers.Shown[0].Caption, Gettext("Error!"));
}

TEST_F(ConfigTest, HintStyles) {
    TConfig config(FCommon);
    std::vector<std::pair<bool, bool>> calls;
    config.OnHintStyleChanged = [&](bool on, bool extended) { calls.emplace_back(on, extended); };
    // The callback gets (on, extended): disabled gives (false, false), short (true, false) and
    // extended (true, true).
    config.ChangeHintStyle(APP_HINTS_DISABLED);
    config.ChangeHintStyle(APP_HINTS_SHORT);
    config.ChangeHintStyle(APP_HINTS_EXTENDED);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {true, true}}));
    try {
        // A value outside the enumeration throws std::invalid_argument, and the style stays the
        // last valid one.
        config.ChangeHintStyle(static_cast<TAppHintsStyle>(7));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unhandled case in ChangeHintStyle");
    }
    EXPECT_EQ(config.HintStyle(), APP_HINTS_EXTENDED);
}
