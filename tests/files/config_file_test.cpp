// Configuration files against the simulated ECU: a full configuration saved, the ECU changed, the
// file loaded and saved again gives the same file and the same raw bytes on the ECU; refused and
// cancelled loads leave the UI state and the ECU as they were; every kind of bad file gets its
// question or a clear error; the default files load without a question; a failed save keeps the
// old file; backups are made, named and pruned.

#include "files/backups.h"
#include "platform/folders.h"
#include "support/no_room_for_files.h"

#include "files_fixture.h"

#include <QRegularExpression>

using namespace w5;
using namespace w5::test;

namespace {

// Uses FilesFixture unchanged; the simulated ECU, the scripted answers and the file helpers all
// come from there.
class ConfigFile : public FilesFixture {};

// Fails the test on any question: loads that must need none.
void FailOnQuestions(TScriptedAnswerer& Answers) {
    // Runs for each box shown; only boxes that offer Yes count as questions, so warnings and
    // errors still pass.
    Answers.WhileShown = [](const TMessageRequest& r) {
        if (r.Buttons.contains(mbYes)) ADD_FAILURE() << "unexpected question: " << r.Text.toStdString();
    };
}

// Round trip: save a changed configuration, reset the ECU to standard settings, load the file, and
// check that every saved variable's raw bytes and the saved text itself come back unchanged.
TEST_F(ConfigFile, SaveLoadSaveGivesTheSameFileAndTheSameBytesOnTheEcu) {
    Connect();
    // Settings away from the standard ones, and a map point whose time (375 ticks) two decimals
    // cannot carry: 2.01 ms would come back as 376.
    U("ConfigSwitchingRpm")->SetIntValue(1234);
    U("ConfigCylindersCount")->SetIntValue(6);
    U("ConfigSwitchingTemp")->SetDoubleValue(31.37);
    ASSERT_TRUE(Module->WriteConfiguration(TModuleW5::ConfigurationSections()));
    // The raw bytes 0x01 0x77 are 375 ticks (256 + 119), the value two decimals cannot carry.
    U("MapPetrolPoint_0_Tb")->SetRawData({0x01, 0x77}, true);
    ASSERT_TRUE(Module->WriteMapPetrolBlock(MAP_BLOCK_0));
    // Refreshes the device state from the ECU so that the save and DevRaw see what the ECU holds.
    ReadEverything();
    ASSERT_EQ(Ecu->Memory().MapPetrol[0].Tb, 375);

    const QString first = Path("first.ddf");
    QString error;
    ASSERT_TRUE(Save(first, &error)) << error.toStdString();
    const QString text = ReadText(first);
    EXPECT_TRUE(text.contains("\r\nMapPetrolPoint_0_Tb=2.005\r\n")) << "the shortest text that reads back to 375";
    EXPECT_TRUE(text.contains("\r\nConfigSwitchingTemp=31.37\r\n"));
    EXPECT_TRUE(text.startsWith("[Info]\r\nSaveDate="));
    // Device-state raw bytes keyed "Section:Name", the same key form built from the file below, so
    // the two can be matched after the load.
    const std::map<QString, TBytes> saved = DevRaw();
    // The lambda is called at once so that the parsed file can be const.
    const TIniFile file = [&] {
        TIniFile ini;
        ini.LoadFromText(text);
        return ini;
    }();
    QStringList keys; // Section:Name of every saved variable
    for (const QString& section : file.Sections())
        if (section != "Info")
            for (const QString& key : file.Keys(section)) keys << section + ':' + key;
    // Over 1000 keys guards against a file so small that the later comparison would prove nothing.
    ASSERT_GT(keys.size(), 1000);
    EXPECT_FALSE(text.contains("[OBDSettings]")) << "only the connected modules' sections";

    // The ECU gets the standard settings (its learned gas maps stay, as they do on every write).
    Logic.SetStandardSettings(LoadResetSections());
    Mgr.WriteAllParameters({dtoSettings, dtoModel, dtoPetrolMaps});
    ReadEverything();
    // 400 is the standard switching speed, so the ECU really lost the saved 1234 before the load.
    ASSERT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 400);
    ASSERT_NE(Ecu->Memory().MapPetrol[0].Tb, 375);

    // A file the program saved itself must load without asking anything.
    FailOnQuestions(Answers);
    const TLoadConfigResult loaded = Load(first, {dtoSettings, dtoModel, dtoPetrolMaps});
    ASSERT_TRUE(loaded.Loaded) << loaded.Refusal.toStdString() << "\n" << Shown().toStdString();
    ReadEverything();
    EXPECT_EQ(Ecu->Memory().MapPetrol[0].Tb, 375);
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234);
    const std::map<QString, TBytes> now = DevRaw();
    int differing = 0;
    // Only keys from the file are compared; all differences are counted, but once differing
    // reaches 10 no further failures are reported, so at most nine appear.
    for (const QString& key : keys) {
        ASSERT_TRUE(now.count(key)) << key.toStdString();
        if (now.at(key) != saved.at(key) && ++differing < 10) ADD_FAILURE() << "raw bytes of " << key.toStdString();
    }
    EXPECT_EQ(differing, 0);

    const QString second = Path("second.ddf");
    ASSERT_TRUE(Save(second));
    // Apart from the save date, the second save must match the first save character for character.
    EXPECT_EQ(WithoutSaveDate(ReadText(second)), WithoutSaveDate(text));
}

// The file is saved while the switching speed is standard, then the ECU is set to 1500, and the
// file is loaded without that line after a Yes to the incomplete-file question; the ECU ends at
// 400, the standard value, not at its own 1500.
TEST_F(ConfigFile, AFullLoadPutsStandardValuesWhereTheFileIsSilentAndWritesThroughTheModules) {
    Connect();
    const QString good = Path("good.ddf");
    ASSERT_TRUE(Save(good));
    // A file without the switching speed: it takes the standard value, not the ECU's.
    U("ConfigSwitchingRpm")->SetIntValue(1500);
    ASSERT_TRUE(Module->WriteConfiguration(TModuleW5::ConfigurationSections()));
    QString text = ReadText(good);
    // The pattern removes the whole line together with its CRLF, so no empty line is left behind.
    text.remove(QRegularExpression("ConfigSwitchingRpm=[^\\r]*\\r\\n"));
    const QString partial = Path("partial.ddf");
    WriteBytes(partial, text.toUtf8());
    // Clears the simulator's request log so that Writes() lists only the commands sent by this
    // load.
    Simulator.ClearRequests();
    Answers.Answers = {mrYes}; // the incomplete-file question
    const TLoadConfigResult r = Load(partial);
    ASSERT_TRUE(r.Loaded) << r.Refusal.toStdString();
    EXPECT_TRUE(Shown().contains("ConfigSwitchingRpm")) << Shown().toStdString();
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 400);
    // Through the module's own writes, the gas maps cleared afterwards as every full load does.
    const QList<int> writes = Writes();
    for (int code : {0x08, 0x0A, 0x0C, 0x0E, 0x11, 0x1E}) EXPECT_TRUE(writes.contains(code)) << std::hex << code;
}

// A load refused or cancelled at any question leaves the UI state as it was, equal to the device
// state, and writes nothing.
TEST_F(ConfigFile, ACancelledLoadLeavesTheUIStateEqualToTheDeviceState) {
    Connect();
    const QString good = Path("good.ddf");
    ASSERT_TRUE(Save(good));
    QString changed = ReadText(good);
    changed.replace(QRegularExpression("ConfigSwitchingRpm=\\d+"), "ConfigSwitchingRpm=2222");
    changed.replace(QRegularExpression("ConfigCylindersCount=\\d+"), "ConfigCylindersCount=8");

    struct Case {
        const char* Name;
        QString Text;
        bool NoLoadQuestion;
        int Answer;
        const char* Asked; // in the last box shown
        bool ErrorShown;   // "Error while reading configuration file." follows
    };
    QString unknown = changed;
    // Puts an unknown key right after the [AppBasic] header.
    unknown.replace("[AppBasic]\r\n", "[AppBasic]\r\nNoSuchSetting=1\r\n");
    QString product = changed;
    product.replace(QRegularExpression("Device=ZEL "), "Device=ABC ");
    // Each case is answered No at its box; the third Load argument is false only in the case that
    // expects the "Load configuration into device?" question.
    const Case cases[] = {
        {"unrecognised key, No", unknown, true, mrNo, "Unrecognized or obsolete parameter found: NoSuchSetting", false},
        {"load question, No", changed, false, mrNo, "Load configuration into device?", false},
        {"different product, No", product, true, mrNo, "Found configuration file for different product:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path("changed.ddf");
        WriteBytes(path, c.Text.toUtf8());
        // Snapshot of the UI state taken before the load, which must match it exactly afterwards.
        const std::map<QString, TBytes> before = UIRaw();
        Answers.Shown.clear();
        Answers.Answers = {c.Answer};
        Simulator.ClearRequests();
        const TLoadConfigResult r = Load(path, {dtoAllOptions}, c.NoLoadQuestion);
        EXPECT_FALSE(r.Loaded);
        EXPECT_TRUE(Shown().contains(QString::fromUtf8(c.Asked))) << Shown().toStdString();
        EXPECT_EQ(Shown().contains("Error while reading configuration file."), c.ErrorShown) << Shown().toStdString();
        EXPECT_EQ(UIRaw(), before);
        const std::map<QString, TBytes> dev = DevRaw();
        // Only sections in the file's section set are compared; for those, every UI value must
        // still equal the device value.
        const TSectionNames settings = Mgr.PrepareFileSections();
        for (const auto& [name, raw] : UIRaw()) {
            const auto section = SectionNameFromText(name.section(':', 0, 0));
            if (section && settings.Contains(*section)) EXPECT_EQ(raw, dev.at(name)) << name.toStdString();
        }
        EXPECT_EQ(U("ConfigSwitchingRpm")->IntValue(), sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm));
        EXPECT_TRUE(Writes().isEmpty());
        EXPECT_TRUE(BackupFiles(BackupsDir()).isEmpty()) << "no backup before the user agreed";
    }
}

// Every kind of bad file gets its question or a clear error, and nothing reaches the ECU.
TEST_F(ConfigFile, BadFilesAreAskedAboutOrRefusedAndTheEcuKeepsItsSettings) {
    Connect();
    const QString goodPath = Path("good.ddf");
    ASSERT_TRUE(Save(goodPath));
    const QString good = ReadText(goodPath);
    // Builds a variant of the good file with one regex replacement applied.
    const auto with = [&](const QString& from, const QString& to) {
        QString t = good;
        t.replace(QRegularExpression(from), to);
        return t;
    };
    QString sevenUnknown = good;
    // Each insertion goes right after the header, so Old7 ends up first; the message lists five
    // names and counts the other two as "(2 more...)".
    for (int i = 1; i <= 7; ++i) sevenUnknown.replace("[AppModel]\r\n", QStringLiteral("[AppModel]\r\nOld%1=1\r\n").arg(i));

    struct Case {
        const char* Name;
        QByteArray Bytes;
        QStringList Shown; // texts expected in the boxes
        bool Question;     // a question (answered No) rather than a warning
    };
    // Question true means a box with Yes that is answered No; false means only an error is shown.
    // The "cut in a value" case keeps the 20-character key text and two characters of its value.
    const Case cases[] = {
        {"newer device", with("Device=ZEL [^\\r]*", "Device=ZEL 2.2A r1").toUtf8(),
         {"* Selected file contains settings for newer version of device: [2.2A]", "* This program supports only version: [2.1E]"},
         true},
        {"newer release letter", with("Device=ZEL [^\\r]*", "Device=ZEL 2.1F r1").toUtf8(),
         {"newer version of device: [2.1F]"}, true},
        {"newer by number", with("Device=ZEL [^\\r]*", "Device=ZEL 10.0A r1").toUtf8(),
         {"newer version of device: [10.0A]"}, true},
        {"newer program", with("SoftVersion=[^\\r]*", "SoftVersion=0.10.0.0 2026-12-13").toUtf8(),
         {"* Selected file contains settings saved in newer program: [0.10.0.0 2026-12-13]"}, true},
        {"different product", with("Device=ZEL", "Device=XYZ").toUtf8(),
         {"Found configuration file for different product:\r\n\r\n  XYZ "}, true},
        {"unknown keys", sevenUnknown.toUtf8(),
         {"Unrecognized or obsolete parameters found:\r\n\r\nOld7\r\nOld6\r\nOld5\r\nOld4\r\nOld3\r\n(2 more...)\r\n\r\nContinue?"},
         true},
        {"truncated", good.left(good.size() / 2).toUtf8(), {"The configuration file is incomplete."}, true},
        {"cut in a value", good.left(good.indexOf("MapPetrolPoint_0_Tb=") + 22).toUtf8(), {"MapPetrolPoint_0_Tb"}, true},
        {"empty", QByteArray(), {"Invalid configuration file format:\r\n\r\nMissing product and device info."}, false},
        {"binary", QByteArray::fromHex("0001fffe5b89504e470d0a1a0a003d7f5d0a"),
         {"Missing product and device info."}, false},
        {"no device entry", with("Device=[^\\r]*\\r\\n", "Device=ZEL\r\n").toUtf8(),
         {"Invalid configuration file format:\r\n\r\nIncorrect device info."}, false},
        {"integer out of range", with("ConfigCylindersCount=\\d+", "ConfigCylindersCount=300").toUtf8(),
         {"Values the device cannot take:", "AppBasic:ConfigCylindersCount=300: out of range 0 ... 255"}, false},
        {"not a number", with("ConfigWorkingPressure=[^\\r]*", "ConfigWorkingPressure=1,5").toUtf8(),
         {"AppBasic:ConfigWorkingPressure=1,5: not a number"}, false},
        {"value beyond the raw range", with("ConfigSwitchingTemp=[^\\r]*", "ConfigSwitchingTemp=99999").toUtf8(),
         {"Values outside the range the device can hold:", "AppBasic:ConfigSwitchingTemp: 99999 -> 655.35"}, true},
    };
    // Memory snapshot of the ECU, compared after all cases, including its change counter.
    const sim::TSimEcuMemory before = Ecu->Memory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path("bad.ddf");
        WriteBytes(path, c.Bytes);
        Answers.Shown.clear();
        // Three Nos, so any chain of questions ends in a refusal.
        Answers.Answers = {mrNo, mrNo, mrNo};
        Simulator.ClearRequests();
        const std::map<QString, TBytes> ui = UIRaw();
        const TLoadConfigResult r = Load(path);
        EXPECT_FALSE(r.Loaded);
        EXPECT_FALSE(r.Refusal.isEmpty());
        for (const QString& s : c.Shown) EXPECT_TRUE(Shown().contains(s)) << s.toStdString() << "\n" << Shown().toStdString();
        EXPECT_EQ(Questions() > 0, c.Question) << Shown().toStdString();
        EXPECT_TRUE(Writes().isEmpty()) << "nothing is written";
        EXPECT_EQ(UIRaw(), ui);
    }
    const sim::TSimEcuMemory after = Ecu->Memory();
    EXPECT_EQ(after.Config, before.Config);
    EXPECT_EQ(after.Calibration, before.Calibration);
    EXPECT_EQ(after.Model, before.Model);
    EXPECT_EQ(after.ChangeCount, before.ChangeCount);
}

// After a Yes to the limits question, 99999 is limited to 655.35, stored as raw 65535, and -3 is
// limited to 0.00, stored as 0.
TEST_F(ConfigFile, AValueBeyondWhatTheEcuHoldsIsLimitedWhenTheUserAgrees) {
    Connect();
    ASSERT_TRUE(Save(Path("good.ddf")));
    QString text = ReadText(Path("good.ddf"));
    text.replace(QRegularExpression("ConfigSwitchingTemp=[^\\r]*"), "ConfigSwitchingTemp=99999");
    text.replace(QRegularExpression("ConfigWorkingPressure=[^\\r]*"), "ConfigWorkingPressure=-3");
    WriteBytes(Path("limits.ddf"), text.toUtf8());
    Answers.Answers = {mrYes};
    const TLoadConfigResult r = Load(Path("limits.ddf"));
    ASSERT_TRUE(r.Loaded) << r.Refusal.toStdString() << Shown().toStdString();
    EXPECT_TRUE(Shown().contains("AppBasic:ConfigWorkingPressure: -3 -> 0.00")) << Shown().toStdString();
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingTemp), 65535);
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kWorkingPressure), 0);
}

TEST_F(ConfigFile, TheDefaultFilesLoadWithoutAnyQuestion) {
    Connect();
    FailOnQuestions(Answers);
    // The LPG and CNG default files; after each load, the first configuration byte is the fuel
    // type, 1 and then 2.
    for (const auto& [fuel, type] : {std::pair{dfLPG, 1}, std::pair{dfCNG, 2}}) {
        const QString path = ResourceDir() + DefaultConfigFileName(fuel);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        const TLoadConfigResult r = Load(path);
        ASSERT_TRUE(r.Loaded) << r.Refusal.toStdString() << Shown().toStdString();
        // The fuel type is checked from the ECU memory, not from the UI state.
        EXPECT_EQ(uint8_t(Ecu->Memory().Config.at(0)), type) << "the fuel type";
        EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 400) << "a standard value";
    }
}

TEST_F(ConfigFile, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    Connect();
    const QString path = Path("kept.ddf");
    WriteBytes(path, "the old file\r\n");
    QString error;
    {
        // The save fails only while this object exists; once the block closes, the same save
        // succeeds.
        TNoRoomForFiles full; // the new text cannot be written
        EXPECT_FALSE(Save(path, &error));
    }
    // The error text names the path, and the file on disk still holds its old bytes.
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(ReadText(path), "the old file\r\n");
    EXPECT_TRUE(Save(path, &error)) << error.toStdString();
    EXPECT_TRUE(ReadText(path).startsWith("[Info]"));
}

TEST_F(ConfigFile, ALoadIsBackedUpFirstAndOnlyTheNewestBackupsOfEachEcuAreKept) {
    Connect();
    // Older backups of this ECU and of another one (and a file of the user's that only looks alike).
    ASSERT_TRUE(QDir().mkpath(BackupsDir()));
    // The serial goes into the Version line of the old backups; the three files with another
    // Version count as another ECU's backups.
    const QByteArray serial = Module->Identity().GetFullSN(true).toUtf8();
    ASSERT_FALSE(serial.isEmpty());
    // This ECU gets 24 old backups; with the one made by this load there are 25, so only
    // BackupsKept of them stay and the oldest, 2020-01-01 among them, are removed.
    for (int i = 0; i < 24; ++i)
        WriteBytes(QDir(BackupsDir()).filePath(QStringLiteral("2020-01-%1_10-00-00-000_load.ddf").arg(i + 1, 2, 10, QChar('0'))),
                   "[Info]\r\nVersion=" + serial + "\r\n\r\n[AppBasic]\r\nConfigSwitchingRpm=1\r\n");
    for (int i = 0; i < 3; ++i)
        WriteBytes(QDir(BackupsDir()).filePath(QStringLiteral("2019-01-%1_10-00-00-000_load.ddf").arg(i + 1, 2, 10, QChar('0'))),
                   "[Info]\r\nVersion=another ECU\r\n");
    // A file whose name does not follow the dated backup pattern must never be counted or pruned.
    WriteBytes(QDir(BackupsDir()).filePath("my-settings.ddf"), "mine");
    U("ConfigSwitchingRpm")->SetIntValue(1717);
    ASSERT_TRUE(Module->WriteConfiguration(TModuleW5::ConfigurationSections()));
    ASSERT_TRUE(Save(Path("file.ddf")));
    // The file holds 1717 and the ECU 1818, so the backup must show 1818, what the ECU held before
    // the load.
    U("ConfigSwitchingRpm")->SetIntValue(1818);
    ASSERT_TRUE(Module->WriteConfiguration(TModuleW5::ConfigurationSections()));

    const TLoadConfigResult r = Load(Path("file.ddf"));
    ASSERT_TRUE(r.Loaded) << r.Refusal.toStdString();
    ASSERT_FALSE(r.BackupPath.isEmpty());
    EXPECT_TRUE(Shown().contains(r.BackupPath)) << "the message after the load names the backup";
    EXPECT_TRUE(ReadText(r.BackupPath).contains("\r\nConfigSwitchingRpm=1818\r\n")) << "what the ECU had before";
    const QStringList backups = BackupFiles(BackupsDir());
    EXPECT_EQ(backups.size(), BackupsKept + 3) << "20 of this ECU, and the other ECU's three";
    // The new backup is expected last in BackupFiles' order and first in ListBackups' newest-first
    // list.
    EXPECT_EQ(QDir(BackupsDir()).filePath(backups.last()), r.BackupPath);
    EXPECT_FALSE(backups.contains("2020-01-01_10-00-00-000_load.ddf")) << "the oldest went";
    EXPECT_TRUE(backups.contains("2019-01-01_10-00-00-000_load.ddf")) << "another ECU's backups stay";
    // The Backups window's list: newest first, with the header's fields.
    const std::vector<TBackupInfo> list = ListBackups(BackupsDir());
    ASSERT_EQ(list.size(), size_t(BackupsKept + 3));
    EXPECT_EQ(list.front().Path, r.BackupPath);
    EXPECT_EQ(list.front().Reason, QStringLiteral("load"));
    EXPECT_EQ(list.front().Serial, QString::fromUtf8(serial));
    EXPECT_FALSE(list.front().ComputerCode.isEmpty());
    EXPECT_EQ(list.back().Serial, QStringLiteral("another ECU"));
    // The time comes from the 2019-01-01_10-00-00-000 file name, because the other ECU's files
    // carry no date in their text.
    EXPECT_EQ(list.back().When, QDateTime(QDate(2019, 1, 1), QTime(10, 0)));
    EXPECT_TRUE(QFile::exists(QDir(BackupsDir()).filePath("my-settings.ddf")));
}

} // namespace
