// The difference report as the installer meets it: loading a file shows what it changes on the
// ECU first, and only the ticked rows are written; what the ECU then holds is read back from the
// simulator.

#include "user_path_fixture.h"

#include "files/backups.h"
#include "files/config_logic_w5.h"
#include "link/comm_ports.h"
#include "files/settings_diff.h"
#include "support/screenshots.h"
#include "ui/dialogs/dlg_backups.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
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
        // The first write to this car: the report carries the load question's warranty caution.
        EXPECT_TRUE(Report.LblCaution()->isVisible());
        EXPECT_EQ(Report.LblCaution()->text(), QStringLiteral("Changing settings may invalidate warranty."));
        // The installer unticks the switch-over temperature (a click on the row, then Space).
        QTreeWidgetItem* temp = Report.ItemOf(QStringLiteral("AppBasic:ConfigSwitchingTemp"));
        ASSERT_NE(temp, nullptr);
        QTreeWidget* tree = Report.TrVDifferences();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(temp).center());
        QTest::keyClick(tree, Qt::Key_Space);
        EXPECT_EQ(temp->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(Report.LblSummary()->text().contains(QStringLiteral("2 of them ticked")))
            << Report.LblSummary()->text().toStdString();
        EXPECT_TRUE(Report.grab().save(ScreenshotPath(QStringLiteral("difference_report.png"))));
        ClickOn(Report.BtnWrite());
    });
    AnswerFileDialogs({path});
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier); // Load settings

    EXPECT_EQ(ReportsShown, 1);
    EXPECT_TRUE(Com.WarrantyWarningShown()) << "shown once, on the report";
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

// File > Backups...: a backup made before three writes is chosen, compared with the ECU and
// written back; the ECU holds the backup's values again, a backup of what it held first is made,
// and the page shows the values without a reconnect.
TEST_F(DifferenceReport, ABackupRestoredAfterThreeWritesBringsTheEcuBackAndThePageShowsIt) {
    ConnectToEcu();
    // The backup the program makes before a step that overwrites the settings.
    Ctl->TimerThreadStop();
    const TBackupResult backup = BackupSettings(Logic, QStringLiteral("load"));
    Ctl->TimerThreadStart();
    ASSERT_FALSE(backup.Path.isEmpty()) << backup.Error.toStdString();
    for (const char* rpm : {"1000", "1200", "1400"}) {
        ChooseOnBasicPage("CmBConfSwitchingRpm", rpm);
        ASSERT_TRUE(AllWritten());
    }
    ASSERT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 1400);

    QStringList shown;
    AnswerReports([&](TDlgSettingsDiff& Report) {
        for (const auto& r : Report.Rows()) shown << r.Key;
        ClickOn(Report.BtnWrite()); // everything as ticked: restore all
    });
    int listed = -1;
    Ctl->OnShowBackups = [&](TDlgBackups* Window) {
        QTreeWidget* list = Window->TrVBackups();
        listed = list->topLevelItemCount();
        ASSERT_GE(listed, 1);
        // The newest first: the backup just made.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        EXPECT_TRUE(Window->BtnCompareEcu()->isEnabled());
        EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("backups_window.png"))));
        ClickOn(Window->BtnCompareEcu());
        EXPECT_EQ(list->topLevelItemCount(), listed + 1) << "the restore's own backup is listed";
        ClickOn(Window->findChild<QPushButton*>(QStringLiteral("BtnClose")));
    };
    ClickMenuItem("MnuFile", "ActFileBackups");

    EXPECT_EQ(listed, 1);
    EXPECT_EQ(ReportsShown, 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("AppBasic:ConfigSwitchingRpm"))) << shown.join(" ").toStdString();
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 400) << "the backup's value";
    auto* list = rPageConfigBasic->Control<QComboBox>("CmBConfSwitchingRpm");
    EXPECT_TRUE(EventsUntil([&] { return list->currentText() == QStringLiteral("400"); }, 5000)) << list->currentText().toStdString();
    const std::vector<TBackupInfo> backups = ListBackups(Config.BackupsDir());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups.front().Reason, QStringLiteral("restore"));
    EXPECT_EQ(FileValue(backups.front().Path, QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingRpm")),
              QStringLiteral("1400"))
        << "what the ECU held before the restore";
}

// From the Backups window, the ECU against its factory settings: "Select none", one row ticked,
// "Save selected to file..." saves the ECU's settings with that factory value, and the write puts
// only that value into the ECU. A table row opens its points side by side.
TEST_F(DifferenceReport, TheEcuAgainstItsFactorySettingsTakesOnlyTheTickedRow) {
    ConnectToEcu();
    ChooseOnBasicPage("CmBConfSwitchingRpm", "1400");
    ChooseOnBasicPage("CmBConfSwitchingTemp", "35");
    ChooseOnBasicPage("CmBConfValveOpenTime", "2");
    ASSERT_TRUE(AllWritten());
    const QString saved = Folder.filePath(QStringLiteral("ecu-with-factory-rpm.ddf"));
    QStringList valveShown;
    QStringList shown;
    int pointsShown = -1;
    AnswerReports([&](TDlgSettingsDiff& Report) {
        for (const auto& r : Report.Rows()) shown << r.Key + QLatin1Char('=') + r.Left + QStringLiteral("->") + r.Right;
        // A table's points, side by side, those that differ marked.
        for (const auto& r : Report.Rows())
            if (r.IsTable() && pointsShown < 0) {
                QTimer::singleShot(0, [&] {
                    auto* points = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    auto* table = points ? points->findChild<QTableWidget*>(QStringLiteral("TblPoints")) : nullptr;
                    pointsShown = table ? table->rowCount() : 0;
                    if (points) points->reject();
                });
                QTreeWidgetItem* item = Report.ItemOf(r.Key);
                QTreeWidget* tree = Report.TrVDifferences();
                DoubleClickOn(tree->viewport(), tree->visualItemRect(item).center());
                EXPECT_GE(pointsShown, r.Points) << r.Key.toStdString();
            }
        // The values as the page's list shows them, in the page's unit (the file holds 2000 ms).
        if (QTreeWidgetItem* valve = Report.ItemOf(QStringLiteral("AppBasic:ConfigValveOpenTime")))
            valveShown = QStringList{valve->text(1), valve->text(2), valve->text(3)};
        ClickOn(Report.findChild<QPushButton*>(QStringLiteral("BtnSelectNone")));
        EXPECT_FALSE(Report.BtnWrite()->isEnabled()) << "nothing ticked, nothing to write";
        QTreeWidgetItem* rpm = Report.ItemOf(QStringLiteral("AppBasic:ConfigSwitchingRpm"));
        ASSERT_NE(rpm, nullptr);
        QTreeWidget* tree = Report.TrVDifferences();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(rpm).center());
        QTest::keyClick(tree, Qt::Key_Space);
        AnswerFileDialogs({saved});
        ClickOn(Report.BtnSave());
        ClickOn(Report.BtnWrite());
    });
    Answers.Answers = {mrOk}; // "Saved to ..."
    Ctl->OnShowBackups = [&](TDlgBackups* Window) {
        ClickOn(Window->BtnCompareFactory());
        ClickOn(Window->findChild<QPushButton*>(QStringLiteral("BtnClose")));
    };
    ClickMenuItem("MnuFile", "ActFileBackups");

    EXPECT_EQ(ReportsShown, 1);
    EXPECT_GT(pointsShown, 0) << "the collected maps differ from the factory's empty ones: " << shown.join(" ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("AppBasic:ConfigSwitchingRpm=1400->400"))) << shown.join(" ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("AppBasic:ConfigSwitchingTemp=35->25"))) << shown.join(" ").toStdString();
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 400);
    EXPECT_EQ(valveShown, QStringList({QStringLiteral("s"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingTemp), 3500) << "an unticked row stays";
    EXPECT_EQ(FileValue(saved, QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingRpm")), QStringLiteral("400"));
    EXPECT_EQ(FileValue(saved, QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingTemp")), QStringLiteral("35.00"));
}

// OFF-LINE, a file opens onto the pages, is edited there and saved with its own header; once an
// ECU is connected the report between the edited file and the ECU opens, and what it writes reads
// back from the ECU equal to the file.
TEST_F(DifferenceReport, AFileEditedOffLineIsSavedAndThenWrittenThroughTheReport) {
    TCommPorts::Instance().SetSystemPortsListed(false);
    struct TRestore {
        ~TRestore() { TCommPorts::Instance().SetSystemPortsListed(true); }
    } restore;
    Answers.Answers = {mrCancel}; // no port: work OFF-LINE
    StartProgram(0);
    ASSERT_TRUE(EventsUntil([&] { return Mgr.OffLineMode(); }, 20000));

    // A file made for another car: the factory settings with the switch-over RPM at 1000.
    const QString original = Folder.filePath(QStringLiteral("other-car.ddf"));
    {
        QFile factory(FactorySettingsFile(1));
        ASSERT_TRUE(factory.open(QIODevice::ReadOnly));
        QByteArray text = factory.readAll();
        ASSERT_TRUE(text.contains("\r\nConfigSwitchingRpm=400\r\n"));
        text.replace("\r\nConfigSwitchingRpm=400\r\n", "\r\nConfigSwitchingRpm=1000\r\n");
        QFile out(original);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    AnswerFileDialogs({original});
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Ctl->OffLineFile(), original) << ShownTexts().join(" | ").toStdString();
    auto* rpm = rPageConfigBasic ? rPageConfigBasic->Control<QComboBox>("CmBConfSwitchingRpm") : nullptr;
    ASSERT_NE(rpm, nullptr);
    ChooseOnBasicPage("CmBConfSwitchingTemp", "35"); // an edit on the page, OFF-LINE
    EXPECT_TRUE(EventsUntil([&] { return rpm->currentText() == QStringLiteral("1000"); }, 5000)) << rpm->currentText().toStdString();

    const QString saved = Folder.filePath(QStringLiteral("other-car-edited.ddf"));
    AnswerFileDialogs({saved});
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FileValue(saved, QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingRpm")), QStringLiteral("1000"));
    EXPECT_EQ(FileValue(saved, QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingTemp")), QStringLiteral("35.00"));
    EXPECT_EQ(FileValue(saved, QStringLiteral("Info"), QStringLiteral("Device")),
              FileValue(original, QStringLiteral("Info"), QStringLiteral("Device")))
        << "the header names the ECU the file was made for";

    // The ECU is plugged in and the installer connects.
    QStringList shown;
    AnswerReports([&](TDlgSettingsDiff& Report) {
        for (const auto& r : Report.Rows()) shown << r.Key + QLatin1Char('=') + r.Left + QStringLiteral("->") + r.Right;
        ClickOn(Report.BtnWrite());
    });
    AddPort(true);
    auto* bar = Main->findChild<QToolBar*>(QStringLiteral("TbrMain"));
    ASSERT_NE(bar, nullptr);
    ClickOn(bar->widgetForAction(Ctl->Action(QStringLiteral("ActDeviceConnect"))));
    ASSERT_TRUE(ConnectedAndShown());
    ASSERT_TRUE(EventsUntil([&] { return ReportsShown == 1 && Logic.LastLoadConfig().Loaded; }, 20000))
        << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("AppBasic:ConfigSwitchingRpm=400->1000"))) << shown.join(" ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("AppBasic:ConfigSwitchingTemp=25->35"))) << shown.join(" ").toStdString();
    EXPECT_TRUE(Ctl->OffLineFile().isEmpty());

    // Read back from the simulated ECU: equal to the saved file (the maps the engine collects aside).
    ASSERT_TRUE(AllWritten());
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingRpm), 1000);
    EXPECT_EQ(sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingTemp), 3500);
    Ctl->TimerThreadStop();
    TIniFile file;
    QString error;
    ASSERT_TRUE(ReadConfigIni(saved, file, error));
    QStringList left;
    for (const auto& r : CompareSettings(
             ConfigFileContents(Logic, Logic.ConfigFileSections(), Logic.ConfigFileVersions(), cvsDevState), file))
        if (!r.Key.startsWith(QStringLiteral("AppMap"))) left << r.Key;
    Ctl->TimerThreadStart();
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();
}

} // namespace
} // namespace w5::test
