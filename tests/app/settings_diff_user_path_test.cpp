// The difference report as the installer meets it: loading a file shows what it changes on the
// ECU first, and only the ticked rows are written; what the ECU then holds is read back from the
// simulator.

#include "user_path_fixture.h"

#include "files/settings_diff.h"

#include <QTreeWidget>

namespace w5::test {
namespace {

class DifferenceReport : public UserPathFixture {
protected:
    // The ECU's settings saved as a file, with `Changes` ("Key=old" -> "Key=new") made to its text.
    QString EcuFileWith(const std::vector<std::pair<QByteArray, QByteArray>>& Changes) {
        const QString path = Folder.filePath(QStringLiteral("car.ddf"));
        Ctl->TimerThreadStop();
        EXPECT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
        Ctl->TimerThreadStart();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        for (const auto& [from, to] : Changes) {
            EXPECT_TRUE(text.contains("\r\n" + from + "\r\n")) << from.toStdString();
            text.replace("\r\n" + from + "\r\n", "\r\n" + to + "\r\n");
        }
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    static QStringList Keys(const std::vector<TSettingDifference>& Rows) {
        QStringList keys;
        for (const auto& r : Rows) keys << r.Key;
        return keys;
    }
};

TEST_F(DifferenceReport, ALoadedFileShowsWhatItChangesAndOnlyTheTickedRowsAreWritten) {
    ConnectToEcu();
    const QString path = EcuFileWith({{"ConfigSwitchingRpm=400", "ConfigSwitchingRpm=1500"},
                                      {"ConfigSwitchingTemp=25.00", "ConfigSwitchingTemp=35.00"},
                                      {"ConfigWorkingPressure=1.00", "ConfigWorkingPressure=1.20"}});
    const int changesBefore = EcuMemory().ChangeCount;
    QStringList shown, captions;
    AnswerReports([&](TDlgSettingsDiff& Report) {
        shown = Keys(Report.Rows());
        for (const auto& r : Report.Rows()) captions << r.FullCaption() + QStringLiteral(": ") + r.Left + QStringLiteral(" -> ") + r.Right;
        EXPECT_EQ(EcuMemory().ChangeCount, changesBefore) << "nothing written while the report shows";
        // The installer unticks the switch-over temperature (a click on the row, then Space).
        QTreeWidgetItem* temp = Report.ItemOf(QStringLiteral("AppBasic:ConfigSwitchingTemp"));
        ASSERT_NE(temp, nullptr);
        QTreeWidget* tree = Report.TrVDifferences();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(temp).center());
        QTest::keyClick(tree, Qt::Key_Space);
        EXPECT_EQ(temp->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(Report.LblSummary()->text().contains(QStringLiteral("2 of them ticked")))
            << Report.LblSummary()->text().toStdString();
        ClickOn(Report.BtnWrite());
    });
    AnswerFileDialogs({path});
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier); // Load settings

    EXPECT_EQ(ReportsShown, 1);
    EXPECT_EQ(shown, QStringList({QStringLiteral("AppBasic:ConfigWorkingPressure"), QStringLiteral("AppBasic:ConfigSwitchingTemp"),
                                  QStringLiteral("AppBasic:ConfigSwitchingRpm")}));
    EXPECT_TRUE(captions.contains(QStringLiteral("Switching to gas: Switch-over RPM: 400 -> 1500"))) << captions.join(" | ").toStdString();
    ASSERT_TRUE(Logic.LastLoadConfig().Loaded) << Logic.LastLoadConfig().Refusal.toStdString();
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 1500);
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kWorkingPressure), 120);
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingTemp), 2500) << "the unticked row stays as the ECU had it";

    // The file and the ECU now differ in exactly the unticked setting.
    Ctl->TimerThreadStop();
    TIniFile file;
    QString error;
    ASSERT_TRUE(ReadConfigIni(path, file, error));
    const auto left = CompareSettings(ConfigFileContents(Logic, Logic.ConfigFileSections(), Logic.ConfigFileVersions(), cvsDevState),
                                      file);
    Ctl->TimerThreadStart();
    // (The maps the running engine keeps collecting aside.)
    QStringList keys = Keys(left);
    keys.removeIf([](const QString& k) { return k.startsWith(QStringLiteral("AppMap")); });
    EXPECT_EQ(keys, QStringList{QStringLiteral("AppBasic:ConfigSwitchingTemp")});
}

// Cancel on the report writes nothing and leaves the pages as they were.
TEST_F(DifferenceReport, CancelOnTheReportWritesNothing) {
    ConnectToEcu();
    const QString path = EcuFileWith({{"ConfigSwitchingRpm=400", "ConfigSwitchingRpm=1500"}});
    const int changesBefore = EcuMemory().ChangeCount;
    AnswerReports([&](TDlgSettingsDiff& Report) { ClickOn(Report.findChild<QPushButton*>(QStringLiteral("BtnClose"))); });
    AnswerFileDialogs({path});
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier);

    EXPECT_EQ(ReportsShown, 1);
    EXPECT_FALSE(Logic.LastLoadConfig().Loaded);
    EXPECT_EQ(EcuMemory().ChangeCount, changesBefore);
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 400);
    EXPECT_EQ(Logic.UIState()->Variable(QStringLiteral("ConfigSwitchingRpm"))->LockedIntValue(), 400);
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace w5::test
