// The firmware-update page of the FIRMWARE UPGRADE window, the whole program against the
// simulated ECU and its bootloader, with the OBD adapter and its own bootloader on the same line,
// over a pseudo-terminal: the files it lists, a whole update with the settings saved before and
// written back after, a refused start that sends nothing, an ECU found in its bootloader that the
// page brings back, and the adapter's update chosen on the page.

#include "user_path_fixture.h"

#include "app/dialogs/dlg_config_select.h"
#include "app/pages/page_device_update.h"
#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"
#include "files/backups.h"
#include "sim/adapter_device.h"
#include "sim/firmware_image.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>

namespace w5::test {
namespace {

class UpdatePage : public UserPathFixture {
protected:
    UpdatePage() { WithEngineConfiguration = false; }
    TrPageDeviceUpdate* Page() const { return rPageDeviceUpdate; }
    TBaseWindow* Window() const { return Windows[4].get(); }
    QString DataDir() const { return Folder.filePath(QStringLiteral("updates")); }

    // The ECU with its bootloader behind it, and the adapter with its own beside it, as installed;
    // `InBootloader`: an update of the ECU was cut short before.
    int AddEcuWithBootloader(bool InBootloader = false) {
        auto sim = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        if (InBootloader) Ecu->StopApplication();
        Boot = std::make_shared<sim::TSimBootloader>(InBootloader ? sim::TSimBootloaderOptions{0x81}
                                                                  : sim::TSimBootloaderOptions{});
        Boot->AttachApplication(Ecu);
        sim->Devices().Register(Ecu);
        sim->Devices().Register(Boot);
        Adapter = sim::AddSimAdapter(sim->Devices(), {}, Ecu, &AdapterBoot);
        int number = 0;
        StartListedSimulator(*sim, number);
        Simulators.push_back(std::move(sim));
        return number;
    }
    // The new firmware: the same release, a later revision, so the settings file fits it.
    sim::TSimFirmware NewFirmware() const {
        sim::TSimFirmware fw;
        fw.MainVersion = 0x21;
        fw.Release = 'E';
        fw.Revision = 9;
        fw.Records = 48;
        return fw;
    }
    void WriteFiles() {
        QDir().mkpath(DataDir());
        ASSERT_TRUE(sim::WriteUpdateFile(DataDir() + "/w5.UP4", NewFirmware())); // capitals: listed all the same
        ASSERT_TRUE(sim::WriteUpdateFile(DataDir() + "/newer-boot.up4", {.Bootloader = 7}));
        ASSERT_TRUE(sim::WriteUpdateFile(DataDir() + "/other.us4", {}));
        ASSERT_TRUE(sim::WriteUpdateFile(DataDir() + "/obd.upy", sim::AdapterFirmware()));
    }
    void Open(const std::function<void()>& Body) {
        Page()->SetDataFolder(DataDir());
        WhilePageShows("ActUpdateDevice", Window(), Page(), Body);
    }
    QString Cell(QTableWidget* Grid, int Row, int Column) const {
        const QTableWidgetItem* item = Grid->item(Row, Column);
        return item ? item->text() : QString();
    }
    int BootRequests() const {
        int n = 0;
        for (const QByteArray& r : Simulators.front()->Requests()) n += uint8_t(r.at(0)) == 0xBE;
        return n;
    }
    int ProgramRequests() const {
        int n = 0;
        for (const QByteArray& r : Simulators.front()->Requests()) n += uint8_t(r.at(0)) == 0xBE && uint8_t(r.at(2)) == 0x05;
        return n;
    }
    bool RunEnded() {
        return EventsUntil([&] { return !Ctl->FirmwareUpdateInProgress() && !Page()->TimerUpdate()->isActive(); }, 90000);
    }

    std::shared_ptr<sim::TSimBootloader> Boot;
    std::shared_ptr<sim::TSimAdapter> Adapter;
    std::shared_ptr<sim::TSimBootloader> AdapterBoot;
};

TEST_F(UpdatePage, AWholeUpdateBringsTheNewFirmwareWithTheSettingsOfBefore) {
    WriteFiles();
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    ASSERT_TRUE(EventsUntil([&] { return Logic.ModuleAdapter()->PresentInSession(); }));
    const QByteArray settingsBefore = Ecu->Memory().Config;
    const QString saved = Folder.filePath("before-update.ddf");
    Ctl->OnFileDialog = [&](const TFileDialogRequest& r) { return r.Save ? saved : QString(); };
    Open([&] {
        EXPECT_TRUE(Page()->RdBSelectAdapter()->isVisible());
        EXPECT_TRUE(Page()->RdBSelectGasEcu()->isChecked());
        ASSERT_EQ(Page()->StGFileInfo()->rowCount(), 1) << "only the file for this bootloader, whatever its case";
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 2), "2.1E r9");
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 3), "Bootloader: 1");
        EXPECT_FALSE(Cell(Page()->StGDeviceInfo(), 0, 0).isEmpty());
        EXPECT_NE(Cell(Page()->StGDeviceInfo(), 0, 2), "-");
        EXPECT_FALSE(Page()->ChBFastUpdate()->isVisible());

        // Slow enough to be seen running.
        sim::TSimFaults pacing;
        pacing.Pacing = true;
        Simulators.front()->SetFaults(pacing);
        Answers.Answers = {mrYes /* update? */, mrYes /* save and restore? */, mrYes /* restore now? */};
        // The restore question owns the end of the run: what the page shows while it is open,
        // and whether anything else opens on top of it (the program's timers run meanwhile).
        struct {
            bool Asked = false, CancelShown = true, UpdateEnabled = true, Stacked = false;
            QString Percent, Elapsed;
        } atRestore;
        bool clickableDuringRun = false;
        Answers.WhileShown = [&](const TMessageRequest& r) {
            if (!r.Text.startsWith("Restore the settings saved before the update?")) return;
            atRestore.Asked = true;
            EventsUntil([] { return false; }, 1500);
            atRestore.CancelShown = Page()->BtBUpdateCancel()->isVisible();
            atRestore.UpdateEnabled = Page()->BtBUpdateFirmware()->isEnabled();
            atRestore.Percent = Page()->LblUpdatePercent()->text();
            atRestore.Elapsed = Page()->LblUpdateElapsedTime()->text();
        };
        Ctl->OnShowConfigSelect = [&](TDlgConfigSelect*) {
            if (!Answers.Shown.empty() && Answers.Shown.back().Text.startsWith("Restore the settings")) atRestore.Stacked = true;
        };
        ClickOn(Page()->BtBUpdateFirmware());
        ASSERT_TRUE(Page()->TimerUpdate()->isActive()) << ShownTexts().join(" | ").toStdString();
        EXPECT_TRUE(Answers.Shown.front().Text.contains("The selected firmware is newer than the installed one."))
            << Answers.Shown.front().Text.toStdString();
        EXPECT_TRUE(Ctl->FirmwareUpdateInProgress());
        EXPECT_TRUE(Page()->BtBUpdateCancel()->isVisible());
        EXPECT_FALSE(Page()->BtBUpdateFirmware()->isEnabled());
        EXPECT_FALSE(Mgr.TimerThread().Enabled()) << "no cyclic request between the records";
        // Half way: the page shows the run; a picture of it goes into the build tree.
        ASSERT_TRUE(EventsUntil([&] { return Page()->PrBUpdateProcess()->value() >= 24; }, 30000));
        EXPECT_TRUE(Page()->PnlUpdateProgress()->isVisible());
        EXPECT_TRUE(Page()->LblUpdatePercent()->text().startsWith("(")) << Page()->LblUpdatePercent()->text().toStdString();
        EXPECT_TRUE(Page()->LblUpdateElapsedTime()->text().startsWith("Elapsed time: 00:0"));
        const QString shots = ScreenshotDir();
        QDir().mkpath(shots);
        EXPECT_TRUE(Window()->grab().save(shots + "/update_page_during_run.png"));
        Simulators.front()->ClearFaults();
        ASSERT_TRUE(EventsUntil([&] {
            clickableDuringRun |= Page()->BtBUpdateFirmware()->isEnabled() && !atRestore.Asked;
            return !Ctl->FirmwareUpdateInProgress() && !Page()->TimerUpdate()->isActive();
        }, 90000));
        Answers.WhileShown = nullptr;
        EXPECT_FALSE(clickableDuringRun);
        EXPECT_TRUE(atRestore.Asked);
        EXPECT_FALSE(atRestore.CancelShown) << "nothing left to cancel";
        EXPECT_FALSE(atRestore.UpdateEnabled);
        EXPECT_FALSE(atRestore.Stacked) << "the empty-device choice opened on the restore question";
        EXPECT_EQ(atRestore.Percent, "(100%)");
        EXPECT_TRUE(atRestore.Elapsed.startsWith("Elapsed time: 00:")) << atRestore.Elapsed.toStdString();
    });
    const QStringList shown = ShownTexts();
    EXPECT_TRUE(shown.filter("The settings saved before the update have been restored.").size() == 1)
        << shown.join(" | ").toStdString();
    EXPECT_EQ(Ecu->Identity().RevisionVersion, 9);
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_EQ(AdapterBoot->Erases(), 0) << "the adapter answered too, but the ECU was chosen";
    EXPECT_TRUE(Adapter->ApplicationRunning());
    EXPECT_EQ(Ecu->Memory().Config, settingsBefore) << "written back after the factory start";
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_EQ(Mgr.ComPort().BaudRate(), comBR9600);
    EXPECT_TRUE(Mgr.TimerThread().Enabled()) << "the worker runs again";
    EXPECT_TRUE(QFileInfo::exists(saved));
    const QStringList backups = BackupFiles(Config.BackupsDir());
    EXPECT_EQ(backups.filter("firmware-update").size(), 1) << backups.join(" ").toStdString();
}

TEST_F(UpdatePage, NoToTheQuestionsSendsNothingAndAnAddedFileIsCheckedFirst) {
    WriteFiles();
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    Open([&] {
        Simulators.front()->ClearRequests();
        Answers.Answers = {mrNo};
        Page()->BtBUpdateFirmwareClick();
        EXPECT_EQ(Answers.Shown.back().Text, "Update cancelled");
        Answers.Answers = {mrYes, mrCancel /* do not update */};
        Page()->BtBUpdateFirmwareClick();
        EXPECT_EQ(Answers.Shown.back().Text, "Update cancelled");
        EXPECT_EQ(BootRequests(), 0);
        EXPECT_TRUE(Ecu->ApplicationRunning());
        EXPECT_FALSE(Ctl->FirmwareUpdateInProgress());

        // Added by hand: listed with "* "; a broken file beeps; one for another family is refused.
        QString chosen = DataDir() + "/other.us4";
        Page()->OnChooseFile = [&](const QString&, const QStringList&, int) { return chosen; };
        Page()->BtBUpdateOpenFileClick();
        ASSERT_EQ(Page()->StGFileInfo()->rowCount(), 2);
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 1, 3), "* Bootloader: 1");
        EXPECT_EQ(Page()->StGFileInfo()->currentRow(), 1);
        Page()->BtBUpdateOpenFileClick();
        EXPECT_EQ(Page()->StGFileInfo()->rowCount(), 2) << "the same file replaces its row";
        chosen = Folder.filePath("broken.up4");
        QFile broken(chosen);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(40, '#'));
        broken.close();
        const int beeps = Beeps;
        Page()->BtBUpdateOpenFileClick();
        EXPECT_EQ(Beeps, beeps + 1);
        chosen = Folder.filePath("family.up4");
        ASSERT_TRUE(sim::WriteUpdateFile(chosen, {.Device = 42}));
        Page()->BtBUpdateOpenFileClick();
        EXPECT_EQ(Answers.Shown.back().Caption, "Incorrect update file");
        EXPECT_EQ(Page()->StGFileInfo()->rowCount(), 2);
    });
}

// The OBD adapter's update file chosen for the gas ECU with "Additional updates...": the page says
// whose file it is instead of only beeping, and the file is not listed.
TEST_F(UpdatePage, AnAdapterFileChosenForTheEcuSaysItIsTheAdapters) {
    WriteFiles();
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    Page()->SetDataFolder(DataDir());
    Page()->OnChooseFile = [&](const QString&, const QStringList&, int) { return DataDir() + "/obd.upy"; };
    InWindow("AdvGwBDeviceUpgrade", nullptr /* the window has its one page */, [&](TBaseWindow* w) {
        ASSERT_TRUE(Page()->RdBSelectGasEcu()->isChecked());
        const int rows = Page()->StGFileInfo()->rowCount();
        const int beeps = Beeps;
        Answers.Shown.clear();
        ClickOn(Find<QPushButton>(w, "BtBUpdateOpenFile"));
        ASSERT_EQ(Answers.Shown.size(), 1) << "told, not only beeped at";
        EXPECT_EQ(Answers.Shown.back().Caption, "Incorrect update file");
        EXPECT_TRUE(Answers.Shown.back().Text.contains("This update file is for different device:\r\n * Adapter"))
            << Answers.Shown.back().Text.toStdString();
        EXPECT_EQ(Beeps, beeps);
        EXPECT_EQ(Page()->StGFileInfo()->rowCount(), rows) << "not listed";
    });
    EXPECT_EQ(BootRequests(), 0);
    EXPECT_EQ(AdapterBoot->Erases(), 0);
    EXPECT_TRUE(Ecu->ApplicationRunning());
}

TEST_F(UpdatePage, AnECUFoundInItsBootloaderIsUpdatedAndRunsAgain) {
    WriteFiles();
    Answers.Answers = {mrYes /* firmware updater mode: show the update window */};
    Page()->SetDataFolder(DataDir());
    bool ran = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        ASSERT_EQ(w, Window());
        ran = true;
        EXPECT_TRUE(Mgr.BootloaderMode());
        EXPECT_EQ(Cell(Page()->StGDeviceInfo(), 0, 1), "*") << "no runnable application";
        EXPECT_EQ(Cell(Page()->StGDeviceInfo(), 0, 2), "*");
        Answers.Answers = {mrYes /* update? */};
        Page()->BtBUpdateFirmwareClick();
        ASSERT_TRUE(RunEnded());
    };
    StartProgram(AddEcuWithBootloader(true));
    ASSERT_TRUE(EventsUntil([&] { return ran; }, 90000)) << ShownTexts().join(" | ").toStdString();
    Main->WhileShown = nullptr;
    EXPECT_TRUE(ShownTexts().contains("Update finished successfully.")) << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_EQ(Ecu->Identity().RevisionVersion, 9);
    EXPECT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible(); }));
}

// Go to Bootloader from the device menu while the engine runs: asked first (No leaves the ECU in
// its application), and both it and Reset device say what they did.
TEST_F(UpdatePage, GoToBootloaderAsksFirstWhileTheEngineRunsAndBothSayWhatTheyDid) {
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    TVariable* rpm = Logic.ModuleW5()->UIState().Var(QStringLiteral("RealRPM"));
    ASSERT_NE(rpm, nullptr);
    ASSERT_TRUE(EventsUntil([&] { return Ecu->EngineView().Running && rpm->LockedDoubleValue() > 0; }, 20000));
    Answers.Shown.clear();
    Answers.Answers = {mrNo};
    Ctl->Action("ActDeviceBootloader")->trigger();
    ASSERT_EQ(ShownTexts().size(), 1u);
    EXPECT_TRUE(ShownTexts().front().contains("The engine is running")) << ShownTexts().front().toStdString();
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_FALSE(Mgr.BootloaderMode());

    Answers.Answers = {mrYes};
    Ctl->Action("ActDeviceBootloader")->trigger();
    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_FALSE(Ecu->ApplicationRunning());
    EXPECT_EQ(Boot->InfoBits(), 0x41) << "held by the user, the application intact";
    ASSERT_EQ(ShownTexts().size(), 3u) << ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(ShownTexts().back(), "The device is in its bootloader: gas injection is off until the device is reset.");

    Answers.Shown.clear();
    Ctl->Action("ActDeviceReset")->trigger();
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_TRUE(ConnectedAndShown()) << ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(ShownTexts(), QStringList{"The device has been reset and runs its application again."});
}

// "YES - show update window" after communication errors: the window shows the ECU as it is, and
// the ECU goes to its bootloader only when the update starts there; closed without an update, the
// ECU goes on in its application and the readings go on.
class UpdateAfterCommunicationErrors : public UpdatePage, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateAfterCommunicationErrors, TheECUGoesToItsBootloaderOnlyWithTheUpdate) {
    const bool update = GetParam();
    WriteFiles();
    Page()->SetDataFolder(DataDir());
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    bool shown = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        shown = true;
        Simulators.front()->ClearFaults();
        EXPECT_EQ(w, Window());
        EXPECT_EQ(Logic.ActivePage(), Page());
        EXPECT_FALSE(Mgr.BootloaderMode());
        EXPECT_TRUE(Ecu->ApplicationRunning());
        if (!update) return;
        Answers.Answers = {mrYes /* update? */, mrNo /* no settings file */, mrNo /* no restore */};
        // The restarted ECU is empty: its choice of standard settings is closed without one.
        Ctl->OnShowConfigSelect = [](TDlgConfigSelect*) {};
        ClickOn(Page()->BtBUpdateFirmware());
        ASSERT_TRUE(RunEnded()) << ShownTexts().join(" | ").toStdString();
    };
    Answers.Answers = {mrYes /* YES - show update window */};
    sim::TSimFaults faults;
    faults.ShortAnswer = true;
    Simulators.front()->SetFaults(faults);
    ASSERT_TRUE(EventsUntil([&] { return shown; }, 30000)) << ShownTexts().join(" | ").toStdString();
    Main->WhileShown = nullptr;
    EXPECT_TRUE(ShownTexts().front().contains("YES - show update window"));
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && Mgr.TimerThread().Enabled(); }))
        << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_EQ(Ecu->Identity().RevisionVersion, update ? 9 : 4);
    EXPECT_EQ(Boot->Erases(), update ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ClosedOrUpdated, UpdateAfterCommunicationErrors, ::testing::Bool());

// Found in its bootloader: the question tells the emergency state, and the program information
// (F1 in the update window) shows the bootloader, not "(not connected)".
TEST_F(UpdatePage, AnECUInItsBootloaderIsToldWithItsEmergencyStateAndInTheProgramInformation) {
    Answers.Answers = {mrYes /* firmware updater mode: show the update window */};
    QString version, style;
    bool ran = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        ran = true;
        QTimer::singleShot(0, [&] {
            if (QWidget* d = QApplication::activeModalWidget(); d && d->objectName() == "DlgHelpAbout") {
                if (auto* label = d->findChild<QLabel*>("LblEcuVersion")) {
                    version = label->text();
                    style = label->styleSheet();
                }
                d->close();
            }
        });
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QTest::keyClick(w->GdPActions(), Qt::Key_F1);
    };
    StartProgram(AddEcuWithBootloader(true));
    ASSERT_TRUE(EventsUntil([&] { return ran; }, 30000)) << ShownTexts().join(" | ").toStdString();
    Main->WhileShown = nullptr;
    const QStringList asked = ShownTexts().filter("Firmware updater mode");
    ASSERT_EQ(asked.size(), 1) << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(asked.front().startsWith("Firmware updater mode. Do you want to update the Gas ECU? [1/0/1]\r\n\r\n"))
        << asked.front().toStdString();
    EXPECT_TRUE(version.startsWith("Bootloader: ")) << version.toStdString();
    EXPECT_TRUE(style.contains("#ff0000")) << style.toStdString();
    EXPECT_FALSE(Ecu->ApplicationRunning()) << "still in its bootloader";
}

// The update files of the user's data folder (where the file dialogs, the backups and the manuals
// are) are listed; with none, Update says why instead of doing nothing.
TEST_F(UpdatePage, TheUsersDataFolderIsListedAndWithoutAFileUpdateSaysWhy) {
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    const QString userData = Config.ProgramDataDir();
    ASSERT_TRUE(userData.startsWith(Folder.path())) << userData.toStdString();
    InWindow("AdvGwBDeviceUpgrade", nullptr, [&](TBaseWindow*) {
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 2), "");
        Answers.Shown.clear();
        ClickOn(Page()->BtBUpdateFirmware());
        ASSERT_EQ(ShownTexts().size(), 1u);
        EXPECT_TRUE(ShownTexts().front().startsWith("No update file for this device was found in:")) << ShownTexts().front().toStdString();
        EXPECT_TRUE(ShownTexts().front().contains(QDir::cleanPath(userData))) << ShownTexts().front().toStdString();
    });
    EXPECT_EQ(BootRequests(), 0);
    ASSERT_TRUE(sim::WriteUpdateFile(userData + "/w5.up4", NewFirmware()));
    InWindow("AdvGwBDeviceUpgrade", nullptr, [&](TBaseWindow*) {
        ASSERT_EQ(Page()->StGFileInfo()->rowCount(), 1);
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 2), "2.1E r9");
    });
    EXPECT_TRUE(Ecu->ApplicationRunning());
}

TEST_F(UpdatePage, TheAdapterChosenOnThePageIsUpdatedAndComesBackWithItsNewVersion) {
    WriteFiles();
    StartProgram(AddEcuWithBootloader());
    ASSERT_TRUE(ConnectedAndShown());
    TModuleAdapter* adapter = Logic.ModuleAdapter();
    ASSERT_TRUE(EventsUntil([&] { return adapter->PresentInSession(); }));
    const sim::TSimFirmware firmware = sim::AdapterFirmware();
    Open([&] {
        ASSERT_TRUE(Page()->RdBSelectAdapter()->isVisible());
        Page()->RdBSelectAdapter()->click();
        EXPECT_TRUE(Page()->RdBSelectAdapter()->isChecked());
        EXPECT_EQ(Logic.ModuleBootloader()->Device(), &adapter->Info());
        ASSERT_EQ(Page()->StGFileInfo()->rowCount(), 1) << "the adapter's own files only";
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 2), "1.1B r4");
        EXPECT_TRUE(Cell(Page()->StGDeviceInfo(), 0, 0).contains("DWA_2")) << Cell(Page()->StGDeviceInfo(), 0, 0).toStdString();

        Answers.Answers = {mrYes /* update? */};
        Page()->BtBUpdateFirmwareClick();
        ASSERT_TRUE(RunEnded()) << ShownTexts().join(" | ").toStdString();
        EXPECT_TRUE(Page()->RdBSelectAdapter()->isChecked()) << "the choice outlives the identification after the run";
        // The adapter's identity read on the way into its bootloader is no edit of the gas ECU's
        // settings: nothing is left to report as unwritten (which closing the window would ask about).
        EXPECT_FALSE(Mgr.SettingsNotWritten());
    });
    EXPECT_TRUE(ShownTexts().contains("Update finished successfully.")) << ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(ShownTexts().filter(QRegularExpression("settings (were not|have not been) written")).isEmpty())
        << ShownTexts().join(" | ").toStdString();
    EXPECT_EQ(AdapterBoot->Erases(), 1);
    EXPECT_EQ(Boot->Erases(), 0) << "the ECU's bootloader was left alone";
    EXPECT_EQ(ProgramRequests(), firmware.Records);
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_TRUE(Adapter->ApplicationRunning());
    EXPECT_EQ(Adapter->Identity().RevisionVersion, firmware.Revision);
    // Identified again: the program reads the adapter's new version.
    EXPECT_EQ(adapter->Info().AppMainVersion()->LockedIntValue(), firmware.MainVersion);
    EXPECT_EQ(adapter->Info().AppRevisionVersion()->LockedIntValue(), firmware.Revision);
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_TRUE(Mgr.TimerThread().Enabled()) << "the worker runs again";

    // The gas ECU chosen again: the bootloader is the ECU's once more.
    Open([&] {
        Page()->RdBSelectGasEcu()->click();
        EXPECT_EQ(Logic.ModuleBootloader()->Device(), &Logic.ModuleW5()->Info());
        EXPECT_EQ(Cell(Page()->StGFileInfo(), 0, 3), "Bootloader: 1");
    });
}

} // namespace
} // namespace w5::test
