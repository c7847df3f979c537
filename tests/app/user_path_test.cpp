// Settings edits, connections and identities walked the way the installer walks them: clicks on the
// launcher and the windows, keys on the controls, against the simulated ECU on a pseudo-terminal;
// each result is checked on the screen, in the simulated ECU's memory and in the files.

#include "user_path_fixture.h"

#include "app/dialogs/dlg_config_select.h"
#include "app/dialogs/dlg_diagnostic_settings.h"
#include "app/pages/page_device_update.h"
#include "ui/pages/diagnostics/page_diagnostic_codes.h"
#include "devices/adapter/module.h"
#include "sim/adapter_device.h"
#include "sim/firmware_image.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace w5::test {
namespace {

class UserPath : public UserPathFixture {
protected:
    int ConfigurationWrites() const {
        int n = 0;
        for (const QByteArray& r : Simulators.back()->Requests())
            if (r.size() > 2 && uint8_t(r[0]) == 0xC3 && r[2] == TModuleW5::cmdWriteConfiguration) ++n;
        return n;
    }
    int8_t EcuInjectorCorrection(int Cylinder) const {
        return int8_t(sim::Get8(EcuMemory().Config, sim::cfg::kInjectorCorrection1 + Cylinder));
    }
};

// Quick clicks on a spin box while auto-save's write of the first one is still on the line: every
// click after the first lands during a write, and the last value must reach the ECU all the same.
TEST_F(UserPath, QuickEditsDuringASlowAutoSaveWriteAllReachTheEcu) {
    ConnectToEcu();
    ASSERT_TRUE(Logic.AutoSaveChanges());
    ASSERT_EQ(EcuInjectorCorrection(0), 0);
    SlowConfigurationWrites(300);
    InWindow("AdvGwBDiagnostics", "BtnDiagnosticInjectorsTest", [&](TBaseWindow* Window) {
        auto* box = Find<QSpinBox>(Window, "SpEInjCorr1");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->value(), 0);
        // The first click, then the rest while its write is waiting for the ECU's answer.
        StepBy(box, 1);
        const int writes = ConfigurationWrites();
        ASSERT_TRUE(EventsUntil([&] { return Mgr.WritingSettingsToDevice(); }));
        for (int i = 0; i < 9; ++i) {
            StepBy(box, 1);
            EventsUntil([] { return false; }, 25);
        }
        EXPECT_TRUE(Logic.UIState()->Modified() || Mgr.PendingSettingsWrite())
            << "an edit during a write shows as not yet written";
        ASSERT_TRUE(AllWritten(20000));
        EXPECT_GT(ConfigurationWrites(), writes) << "the edits during the write were written after it";
        EXPECT_EQ(box->value(), 10);
        EXPECT_EQ(EcuInjectorCorrection(0), 10) << "the ECU holds the last value shown";
        EXPECT_FALSE(Logic.UIState()->Modified());
        EXPECT_FALSE(Ctl->Action(QStringLiteral("ActSettingsWrite"))->isChecked()) << "nothing looks unsaved";
    });
    EXPECT_EQ(EcuInjectorCorrection(0), 10);
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

// Standard on a page puts that page's settings back to their standard values on screen; the ECU
// keeps its own until the installer writes.
TEST_F(UserPath, StandardOnAPageShowsItsStandardValuesAndTheWriteSendsThem) {
    ConnectToEcu();
    if (Logic.AutoSaveChanges()) Ctl->Action(QStringLiteral("ActSettingsAutoSave"))->trigger();
    ASSERT_FALSE(Logic.AutoSaveChanges());
    const auto ecuSwitchingTemp = [&] { return sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingTemp); };
    InWindow("AdvGwBConfiguration", "BtnConfigBasic", [&](TBaseWindow* Window) {
        auto* temp = Find<QComboBox>(Window, "CmBConfSwitchingTemp");
        ASSERT_TRUE(temp);
        ASSERT_EQ(temp->currentText(), QStringLiteral("25"));
        temp->setFocus();
        QTest::keyClick(temp, Qt::Key_Down);
        QTest::keyClick(temp, Qt::Key_Down);
        ASSERT_EQ(temp->currentText(), QStringLiteral("35"));
        Answers.Answers = {mrYes, mrYes}; // the warranty question, at each write
        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        ASSERT_EQ(ecuSwitchingTemp(), 3500);

        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsStandard"));
        EXPECT_TRUE(EventsUntil([&] { return temp->currentText() == QStringLiteral("25"); }));
        EXPECT_EQ(ecuSwitchingTemp(), 3500) << "nothing is sent before the write";
        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        EXPECT_EQ(ecuSwitchingTemp(), 2500);
    });
}

// The installer closes the window while auto-save's write of the last edit is still on a slow line.
// The window must not stay open for good (a refused close nothing retried) nor drop the edit: it
// closes by itself once the ECU holds the value, without a question.
TEST_F(UserPath, AWindowClosedDuringASlowAutoSaveWriteClosesOnceTheEcuHoldsTheEdit) {
    ConnectToEcu();
    SlowConfigurationWrites(4000); // longer than the close ever waited
    InWindow("AdvGwBDiagnostics", "BtnDiagnosticInjectorsTest", [&](TBaseWindow* Window) {
        auto* box = Find<QSpinBox>(Window, "SpEInjCorr1");
        ASSERT_NE(box, nullptr);
        StepBy(box, 3);
        ASSERT_TRUE(EventsUntil([&] { return Mgr.WritingSettingsToDevice(); }));
        QTest::keyClick(Window, Qt::Key_Escape);
        EXPECT_TRUE(Window->isVisible()) << "not before the edit is on the ECU";
        EXPECT_TRUE(EventsUntil([&] { return !Window->isVisible(); }, 30000)) << "closes once written";
        EXPECT_EQ(EcuInjectorCorrection(0), 3);
    });
    EXPECT_EQ(EcuInjectorCorrection(0), 3);
    EXPECT_FALSE(Logic.UIState()->Modified());
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

// The update's switch into the bootloader fails and the ECU goes on running its application: the
// screen must keep showing what the ECU holds, and the next write must carry nothing else.
TEST_F(UserPath, AFailedUpdateStartKeepsTheEcusOwnSettingsOnScreenAndInTheEcu) {
    auto line = std::make_unique<sim::TSimulator>();
    Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
    auto boot = std::make_shared<sim::TSimBootloader>();
    boot->AttachApplication(Ecu);
    Ecu->SetBootloaderPresent(false); // the application refuses to jump
    line->Devices().Register(Ecu);
    line->Devices().Register(boot);
    int number = 0;
    StartListedSimulator(*line, number);
    Simulators.push_back(std::move(line));
    const QString updates = Folder.filePath(QStringLiteral("updates"));
    QDir().mkpath(updates);
    sim::TSimFirmware firmware;
    firmware.MainVersion = 0x21;
    firmware.Release = 'E';
    firmware.Revision = 9;
    ASSERT_TRUE(sim::WriteUpdateFile(updates + QStringLiteral("/w5.up4"), firmware));
    StartProgram(number);
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    const QByteArray before = EcuMemory().Config;
    ASSERT_NE(EcuConfigWord(44), 0) << "the ECU has an engine power to lose";
    rPageDeviceUpdate->SetDataFolder(updates);

    Answers.Answers = {mrYes /* update? */, mrNo /* save and restore? no, update without */};
    InWindow("AdvGwBDeviceUpgrade", nullptr, [&](TBaseWindow* Window) {
        auto* files = Find<QTableWidget>(Window, "StGFileInfo");
        ASSERT_TRUE(files && files->rowCount() == 1);
        files->selectRow(0);
        ClickOn(Find<QPushButton>(Window, "BtBUpdateFirmware"));
    });
    ASSERT_TRUE(ShownTexts().filter(QStringLiteral("Bootloader does not respond.")).size() == 1)
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && Mgr.TimerThread().Enabled(); }));
    EXPECT_TRUE(Ecu->ApplicationRunning());

    // The screen shows the ECU's values again, not standard ones.
    ASSERT_TRUE(EventsUntil([&] {
        return Logic.UIState()->Variable(QStringLiteral("ConfigEnginePower"))->LockedIntValue() == EcuConfigWord(44);
    })) << Logic.UIState()->Variable(QStringLiteral("ConfigEnginePower"))->LockedIntValue() << " on screen, "
        << EcuConfigWord(44) << " in the ECU";

    // An edit on a page writes the configuration: everything else stays as the ECU had it.
    InWindow("AdvGwBDiagnostics", "BtnDiagnosticInjectorsTest", [&](TBaseWindow* Window) {
        StepBy(Find<QSpinBox>(Window, "SpEInjCorr1"), 2);
        ASSERT_TRUE(AllWritten());
    });
    QByteArray expected = before;
    expected[sim::cfg::kInjectorCorrection1] = char(2);
    EXPECT_EQ(EcuMemory().Config.toHex().toStdString(), expected.toHex().toStdString());
}

// The very first start: the configured port has nothing behind it, the search finds an empty ECU on
// another. The failed try changed no setting of the user's, so nothing may warn of lost edits, and
// the empty-device choice is the installer's own: LPG chosen, the LPG defaults reach the ECU.
TEST_F(UserPath, AFirstStartOnAnotherPortWarnsOfNothingAndTheEmptyEcuGetsTheChosenDefaults) {
    const int silent = AddPort(false);
    EcuOptions.Release = 'E';
    EcuOptions.Empty = true;
    AddPort(true);
    int asked = 0;
    Ctl->OnShowConfigSelect = [&](TDlgConfigSelect* Dialog) {
        ++asked;
        EXPECT_EQ(Com.MessageCount(), 0) << "no other box is open under the choice";
        Dialog->PrepareOptions();
        Dialog->OptionButton(0)->click(); // LPG
    };
    StartProgram(silent);
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(EventsUntil([&] { return asked > 0 && Logic.LastLoadConfig().Loaded && AllWritten(100); }, 20000))
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    EventsUntil([] { return false; }, 1000); // the ticks after it tell what they have to tell
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ShownTexts().filter(QStringLiteral("changed settings were not written")).isEmpty())
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Logic.UIState()->Variable(QStringLiteral("ConfigFuelType"))->LockedIntValue(), 1) << "LPG on screen";
    EXPECT_NE(EcuMemory().FirstPCdate, 0u) << "the ECU was configured";
    EXPECT_FALSE(Logic.UIState()->Modified());
}

// An information answer cut short during the identification is asked for again (the command-line
// test covers a refused one); the identity is then the ECU's, and nothing offers an update because
// of the one that was missing.
TEST_F(UserPath, AShortInformationAnswerIsReadAgainAndOffersNoUpdate) {
    const int port = AddPort(true);
    sim::TSimFaults fault;
    fault.ShortAnswer = true;
    fault.OnlyCommand = TModuleW5::cmdGetInfo;
    Line().SetFaults(fault, 1);
    StartProgram(port);
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(EventsUntil([&] { return Logic.ModuleW5()->UnreadBlocks().isEmpty(); }))
        << Logic.ModuleW5()->UnreadBlocks().join(QStringLiteral(", ")).toStdString();
    EventsUntil([] { return false; }, 1500);
    EXPECT_EQ(Logic.ModuleW5()->Release(), QStringLiteral("E"));
    EXPECT_FALSE(Logic.ModuleW5()->GetAppFirmwareVersion(foFull).isEmpty());
    EXPECT_TRUE(ShownTexts().filter(QStringLiteral("Do you want to update the device?")).isEmpty())
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

// The firmware's build dates arrive as its compiler wrote them ("Mar 14 2011"); everywhere the
// installer meets them they read as the program's other dates do, year first.
TEST_F(UserPath, BuildDatesReadYearFirstInTheUpdateWindowTheProgramInformationAndTheSavedFile) {
    ConnectToEcu();
    QString updateDate, version;
    InWindow("AdvGwBDeviceUpgrade", nullptr, [&](TBaseWindow* Window) {
        auto* device = Find<QTableWidget>(Window, "StGDeviceInfo");
        ASSERT_TRUE(device && device->rowCount() > 0 && device->item(0, 1));
        updateDate = device->item(0, 1)->text();
        QTimer::singleShot(0, Window, [&] {
            if (QWidget* d = QApplication::activeModalWidget(); d && d->objectName() == "DlgHelpAbout") {
                if (auto* label = d->findChild<QLabel*>("LblEcuVersion")) version = label->text();
                d->close();
            }
        });
        Window->activateWindow();
        QApplication::setActiveWindow(Window);
        QTest::keyClick(Window->GdPActions(), Qt::Key_F1);
    });
    EXPECT_EQ(updateDate.toStdString(), "2011-03-14 10:20:30");
    EXPECT_TRUE(version.contains(QStringLiteral("2011-03-14")) && version.contains(QStringLiteral("2010-01-05")))
        << version.toStdString();
    EXPECT_FALSE(version.contains(QStringLiteral("Mar 14 2011"))) << version.toStdString();

    const QString saved = Folder.filePath(QStringLiteral("car.ddf"));
    AnswerFileDialogs({saved});
    ClickOn(Find<QAbstractButton>(Main.get(), "AdvGwBSaveConfig"));
    EXPECT_EQ(FileValue(saved, QStringLiteral("Info"), QStringLiteral("CompileDate")).toStdString(), "2011-03-14");
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

// Support asks for the adapter's version as often as for the ECU's: the program information
// (F1) shows both.
TEST_F(UserPath, TheProgramInformationShowsTheAdaptersVersion) {
    auto line = std::make_unique<sim::TSimulator>();
    Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
    line->Devices().Register(Ecu);
    sim::AddSimAdapter(line->Devices(), {}, Ecu);
    int number = 0;
    StartListedSimulator(*line, number);
    Simulators.push_back(std::move(line));
    StartProgram(number);
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(EventsUntil([&] { return Ctl->AdapterConnected(); }));

    QString adapter, ecu;
    QTimer::singleShot(0, Main.get(), [&] {
        if (QWidget* d = QApplication::activeModalWidget(); d && d->objectName() == "DlgHelpAbout") {
            if (auto* label = d->findChild<QLabel*>("LblAdapterVersion")) adapter = label->text();
            if (auto* label = d->findChild<QLabel*>("LblEcuVersion")) ecu = label->text();
            d->close();
        }
    });
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_F1);

    EXPECT_FALSE(ecu.isEmpty());
    EXPECT_FALSE(adapter.isEmpty());
    EXPECT_NE(adapter, QStringLiteral("(not connected)"));
    EXPECT_TRUE(adapter.contains(Logic.ModuleAdapter()->GetAppFirmwareVersion(foFull))) << adapter.toStdString();
}

// Every task window carried the main window's caption: the installer could not tell which was open.
TEST_F(UserPath, EachTaskWindowIsNamedInItsCaption) {
    ConnectToEcu();
    const QString program = Main->windowTitle();
    for (const auto& [button, name] : {std::pair{"AdvGwBConfiguration", "CONFIGURATION"},
                                       std::pair{"AdvGwBDiagnostics", "DIAGNOSTICS"}}) {
        QString title;
        InWindow(button, nullptr, [&](TBaseWindow* Window) { title = Window->windowTitle(); });
        EXPECT_EQ(title, QString::fromLatin1(name) + QStringLiteral(" - ") + program);
    }
}

// An ECU stores 29 errors before release B, 31 before E and 32 from E: the error-memory write it
// gets from the action settings carries the installer's actions for the errors it has and nothing
// in the bytes of the errors it does not have.
struct TErrorsOfRelease {
    char Release;
    int Errors;
};

class ErrorMemoryWrite : public UserPath, public ::testing::WithParamInterface<TErrorsOfRelease> {};

TEST_P(ErrorMemoryWrite, SendsNothingForErrorsTheEcusReleaseDoesNotHave) {
    EcuOptions.Release = GetParam().Release;
    EcuOptions.ErrorHistory = true;
    ConnectToEcu();
    ASSERT_EQ(EcuMemory().Errors[25].Action, 2) << "E026 starts on petrol with auto-return";
    Line().ClearRequests();
    bool shown = false;
    InWindow("AdvGwBDiagnostics", "BtnDiagnosticCodes", [&](TBaseWindow* Window) {
        auto* grid = Find<QTableWidget>(Window, "StGErrors");
        ASSERT_NE(grid, nullptr);
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        int row = -1;
        ASSERT_TRUE(EventsUntil([&] {
            for (int r = 1; r < grid->rowCount(); ++r)
                if (grid->item(r, 0) && grid->item(r, 0)->data(TPageDiagnosticCodes::RoleErrorNumber).toInt() == 26) row = r;
            return row > 0;
        }));
        QTimer::singleShot(0, grid, [&] {
            auto* dialog = qobject_cast<TDlgDiagnosticSettings*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            QComboBox* list = dialog->CmBAction(26);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Up); // "Switch to petrol"
            EXPECT_TRUE(AllWritten());
            ClickOn(dialog->findChild<QPushButton*>(QStringLiteral("BtnClose")));
            if (dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
        });
        const QRect cell = grid->visualItemRect(grid->item(row, 0));
        DoubleClickOn(grid->viewport(), cell.center());
    });
    ASSERT_TRUE(shown);
    const sim::TSimEcuMemory m = EcuMemory();
    EXPECT_EQ(m.Errors[25].Action, 1) << "the ECU holds the action chosen";
    QByteArray write;
    for (const QByteArray& r : Line().Requests())
        if (r.size() > 2 && uint8_t(r[0]) == 0xC3 && r[2] == char(TModuleW5::cmdWriteEepromErrors)) write = r;
    ASSERT_EQ(write.size(), 36);
    EXPECT_EQ(uint8_t(write[3 + 25]), 1 + 16) << "E026: switch to petrol, recorded";
    for (int i = 0; i < 32; ++i) {
        const sim::TSimEepromError& e = m.Errors[size_t(i)];
        const int expected = i < GetParam().Errors ? e.Action + 16 * int(e.RecordingActive) : 0;
        EXPECT_EQ(uint8_t(write[3 + i]), expected) << "E0" << i + 1 << ", frame byte " << 3 + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, ErrorMemoryWrite,
                         ::testing::Values(TErrorsOfRelease{'A', 29}, TErrorsOfRelease{'B', 31}, TErrorsOfRelease{'E', 32}),
                         [](const auto& Info) { return std::string(1, Info.param.Release); });

} // namespace
} // namespace w5::test
