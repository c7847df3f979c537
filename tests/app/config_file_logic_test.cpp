// The program's logic saving and loading configuration files against the simulated ECU: the load
// question, the OnLoadConfig hook, the backup named after the load and before factory settings,
// and a save that cannot be written.

#include "files/backups.h"

#include "app/logic_fixture.h"
#include "support/no_room_for_files.h"

#include <QDir>
#include <QFile>

namespace w5::test {
namespace {

class ConfigFileLogic : public LogicFixture {
protected:
    // Adds a port and starts the logic on it. It then stops the test unless the manager reports
    // the device compatible, so every later step runs against an ECU the program accepted.
    void Connect() {
        const int port = AddPort(true);
        Logic.Start();
        Logic.InitPort(uint32_t(port), true);
        ASSERT_TRUE(Mgr.DeviceCompatible());
    }
    // The value goes into the UI state first and is then written with every configuration section,
    // inside the manager's atomic section. Afterwards the simulated ECU's memory holds Rpm.
    void WriteSwitchingRpm(int Rpm) {
        U("ConfigSwitchingRpm")->SetIntValue(Rpm);
        std::lock_guard atomic(Mgr.AtomicSection());
        ASSERT_TRUE(Logic.ModuleW5()->WriteConfiguration(TModuleW5::ConfigurationSections()));
    }
    // Returns an empty string when the file cannot be opened, so a missing file fails the contains
    // checks instead of throwing.
    static QString Text(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Joins the text of every message shown so far, one per line, for the failure output of an
    // assertion.
    QString Shown() const {
        QStringList texts;
        for (const TMessageRequest& r : Answers.Shown) texts << r.Text;
        return texts.join('\n');
    }
};

TEST_F(ConfigFileLogic, SaveThenLoadAsksTheLoadQuestionFiresTheHookAndNamesTheBackup) {
    Connect();
    WriteSwitchingRpm(1234);
    const QString file = Folder.filePath("car.ddf");
    ASSERT_TRUE(Logic.SaveConfig(file, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    EXPECT_TRUE(Text(file).contains("\r\nConfigSwitchingRpm=1234\r\n"));
    // After the save the ECU is moved to 1500, so the file (1234) and the ECU (1500) differ. That
    // shows which one the hook, the ECU and the backup each hold.
    WriteSwitchingRpm(1500);

    int hooks = 0;
    // The two checks inside pin the hook's moment: the file's 1234 is already in the UI state,
    // while the ECU still holds 1500 until the load writes it.
    Logic.OnLoadConfig = [&] {
        ++hooks;
        EXPECT_EQ(U("ConfigSwitchingRpm")->IntValue(), 1234) << "the file's values are in the UI state";
        EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1500) << "and not written yet";
    };
    Answers.Shown.clear();
    // One Yes, consumed by the load question.
    Answers.Answers = {mrYes};
    ASSERT_TRUE(Logic.LoadConfig(file, Logic.ConfigFileSections(), false, false, QString(), Logic.ConfigFileVersions(),
                                 {dtoAllOptions}))
        << Logic.LastLoadConfig().Refusal.toStdString() << Shown().toStdString();
    EXPECT_EQ(hooks, 1);
    // The question comes first and the message after the load comes last, so at least two messages
    // must have been shown.
    ASSERT_GE(Answers.Shown.size(), 2u);
    EXPECT_TRUE(Answers.Shown[0].Text.endsWith("Load configuration into device?")) << Answers.Shown[0].Text.toStdString();
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234);

    // The backup is taken before the write, so it holds the ECU's 1500 rather than the file's
    // 1234.
    const QString backup = Logic.LastLoadConfig().BackupPath;
    EXPECT_TRUE(backup.startsWith(Config.BackupsDir())) << backup.toStdString();
    EXPECT_TRUE(Text(backup).contains("\r\nConfigSwitchingRpm=1500\r\n"));
    EXPECT_TRUE(Answers.Shown.back().Text.contains(backup)) << "the message after the load names it";
}

TEST_F(ConfigFileLogic, FactorySettingsSaveTheEcuSettingsFirstAndNameTheBackup) {
    Connect();
    WriteSwitchingRpm(1717);
    Answers.Shown.clear();
    Answers.Answers = {mrYes};
    // With Yes, exactly one backup file must appear: it has the factory-settings suffix and the
    // ECU's 1717, and the ECU then holds 400.
    ASSERT_TRUE(Logic.ResetFactorySettings(true));
    const QStringList backups = BackupFiles(Config.BackupsDir());
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().endsWith("_factory-settings.ddf"));
    const QString path = QDir(Config.BackupsDir()).filePath(backups.front());
    EXPECT_TRUE(Text(path).contains("\r\nConfigSwitchingRpm=1717\r\n")) << "what the ECU had";
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 400) << "the factory settings went in";
    EXPECT_TRUE(Answers.Shown.back().Text.contains(path));

    // No at the question: no backup, nothing changes.
    Answers.Answers = {mrNo};
    // The refusal returns false, and the backup count stays at the one left by the first call.
    EXPECT_FALSE(Logic.ResetFactorySettings(true));
    EXPECT_EQ(BackupFiles(Config.BackupsDir()).size(), 1);
}

TEST_F(ConfigFileLogic, ASaveThatCannotBeWrittenIsReportedAndTheOldFileStays) {
    Connect();
    const QString file = Folder.filePath("kept.ddf");
    {
        // Old contents are written first so the test can prove that the failed save did not touch
        // them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\r\n");
    }
    Answers.Shown.clear();
    {
        // The failure condition is scoped to this block, so the read-back of the file after it
        // works normally.
        TNoRoomForFiles full; // the new text cannot be written
        EXPECT_FALSE(Logic.SaveConfig(file, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    }
    // Exactly one message is expected: the report of the failed save and nothing else.
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_TRUE(Answers.Shown[0].Text.startsWith("Cannot save configuration file:\r\n" + file));
    EXPECT_TRUE(Answers.Shown[0].Text.endsWith("The file already there was left as it was."));
    EXPECT_EQ(Text(file), "old contents\r\n");
}

} // namespace
} // namespace w5::test
