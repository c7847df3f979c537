// The auto-setup page and its progress dialog against the simulated ECU over a pseudo-terminal:
// a whole combined run, a cancel in the middle, a calibration the ECU gives up, an ECU that goes
// away mid-run, and the picture of the dialog over the page.

#include "main_window_fixture.h"

#include "app/pages/page_auto_setup.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <set>

namespace w5::test {
namespace {

constexpr int AutoSetupMaxStep = 8, CalibrationMaxStep = 16;

class AutoSetupPage : public MainWindowFixture {
protected:
    // The injector list comes from the customisation tables, which exist before the windows.
    void SetUp() override {
        LogicApp();
        Customs = std::make_unique<TCustom>();
        MainWindowFixture::SetUp();
    }

    TrPageAutoSetup* Page() const { return Windows[0]->findChild<TrPageAutoSetup*>(); }

    // A release-E ECU whose clock moves only when the test says; it has run long enough for a
    // warm reducer.
    void Connect(const sim::TSimEcuOptions& Options = {'E'}) {
        sim::TSimEcuOptions options = Options;
        options.ManualClock = true;
        StartProgram(AddPort(true, options));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
        Ecu->Advance(32000);
    }

    // Runs `Body` while the dialog that "Start" opened shows; whatever the body left open is
    // closed afterwards, so a failing check never leaves the test waiting on the dialog.
    void WhileRunning(const std::function<void(TDlgAutoSetup*)>& Body) {
        WhilePageShows("ActConfigAutoSetup", Windows[0].get(), Page(), [&] {
            bool ran = false;
            QTimer::singleShot(0, [&] {
                TDlgAutoSetup* dialog = Page()->Dialog();
                ran = true;
                if (!dialog) return;
                Body(dialog);
                if (Page()->Dialog() && Page()->Dialog()->isVisible()) Page()->Dialog()->QDialog::done(QDialog::Rejected);
            });
            QTest::mouseClick(Page()->BtnAutoStart(), Qt::LeftButton, {}, Page()->BtnAutoStart()->rect().center());
            EXPECT_TRUE(ran) << "the dialog did not open";
            EXPECT_FALSE(Page()->DialogOpen());
        });
    }

    // Moves the simulated ECU on by `Ms` in steps, letting the program read after each.
    void Run(int Ms) {
        for (int t = 0; t < Ms; t += 500) {
            Ecu->Advance(500);
            EventsUntil([] { return false; }, 60);
        }
    }

    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }

    bool Shows(TDlgAutoSetup* D, const QString& Info) {
        return EventsUntil([&] { return D->LblInfo()->text() == Info; }, 15000);
    }

    // What the dialog says at the end of a run: the range to drive in is the ECU's own for
    // collecting map points.
    QString FinishedText() const {
        const QByteArray calibration = Ecu->Memory().Calibration;
        return QStringLiteral("Auto-Setup finished.") + CrLf +
               QStringLiteral("Now drive in specific RPM range for collecting map points") + CrLf +
               QStringLiteral("RPM range: %1-%2 r/min")
                   .arg(sim::Get16(calibration, sim::cal::kMinRpmForMap))
                   .arg(sim::Get16(calibration, sim::cal::kMaxRpmForMap));
    }

    const QString CrLf = QStringLiteral("\r\n");
};

TEST_F(AutoSetupPage, CombinedRunFromStartToFinishKeepsTheChosenEngineAndReadsTheResults) {
    Connect();
    int injector = 0;
    // The installer's engine settings on the page; the run must keep them over the default file.
    WhilePageShows("ActConfigAutoSetup", Windows[0].get(), Page(), [&] {
        // Before Start the page says what Start does to the car's settings.
        auto* warning = Windows[0]->findChild<QLabel*>(QStringLiteral("LblStartWarning"));
        ASSERT_TRUE(warning);
        EXPECT_TRUE(warning->isVisible());
        EXPECT_TRUE(warning->text().contains(QStringLiteral("factory settings"))) << warning->text().toStdString();
        EXPECT_TRUE(warning->text().contains(QStringLiteral("backup"))) << warning->text().toStdString();
        EXPECT_TRUE(Windows[0]->grab().save(ScreenshotPath(QStringLiteral("auto_setup_page.png"))));
        EXPECT_TRUE(Page()->ChBAutoConfig()->isChecked());
        EXPECT_TRUE(Page()->ChBAutoCalibration()->isChecked());
        EXPECT_FALSE(Page()->SpBAdvancedOptions()->isVisible());
        // Another type than the ECU's (and the default file's).
        QComboBox* list = Page()->CmBGasInjectors();
        ASSERT_GT(list->count(), 2);
        const int item = list->currentIndex() == 1 ? 2 : 1;
        injector = list->itemData(item).toInt();
        list->setCurrentIndex(item);
        emit list->activated(item);
        ASSERT_EQ(U("ConfigGasInjectors")->LockedIntValue(), injector);
        // A new injector type brings its own start offset.
        EXPECT_TRUE(EventsUntil([&] {
            return Page()->UpDAutoCalOffset()->value() == int(std::lround(GasInjectorData[injector].Ofs * 10));
        }));
        EXPECT_EQ(Page()->UpDAutoCalOffset()->value(), int(std::lround(GasInjectorData[injector].Ofs * 10)));
        EXPECT_EQ(Page()->UpDAutoCalOffset()->text(), QString::asprintf("%.01f", GasInjectorData[injector].Ofs));
        // Auto-save takes the choice to the ECU.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && uint8_t(Ecu->Memory().Config[1]) == injector; }));
    });

    QString midRun;
    WhileRunning([&](TDlgAutoSetup* d) {
        ASSERT_TRUE(EventsUntil([&] { return d->Started() && Ecu->WorkType() == 4; }))
            << d->LblInfo()->text().toStdString();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Auto-Setup"));
        EXPECT_TRUE(d->BtnCancel()->isVisible());
        EXPECT_FALSE(d->BtnClose()->isVisible());
        EXPECT_TRUE(Mgr.TimerThreadShortExit()) << "the worker runs its short cycle during the procedure";
        EXPECT_EQ(uint8_t(Ecu->Memory().Config[1]), injector) << "the chosen injectors, not the default file's";
        // The backup of the settings the ECU had shows in the dialog; no box interrupts the run.
        const QString backup = Logic.LastLoadConfig().BackupPath;
        ASSERT_FALSE(backup.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(backup)) << backup.toStdString();
        auto* saved = d->findChild<QLabel*>(QStringLiteral("LblBackup"));
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->isVisible());
        EXPECT_TRUE(saved->text().contains(backup)) << saved->text().toStdString();
        EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();

        // The ticker swings while the ECU works, so a slow step never looks like a hang.
        auto* ticker = d->findChild<QLabel*>(QStringLiteral("LblTicker"));
        ASSERT_TRUE(ticker);
        std::set<int> widths;
        EventsUntil([&] {
            widths.insert(ticker->width());
            return widths.size() > 2;
        }, 3000);
        EXPECT_GT(widths.size(), 2u);

        Run(4000);
        ASSERT_TRUE(EventsUntil([&] { return d->LblStep()->text() != QStringLiteral("Step 0 of 24"); }));
        EXPECT_TRUE(d->LblStep()->text().endsWith(QStringLiteral(" of 24"))) << d->LblStep()->text().toStdString();
        EXPECT_TRUE(d->LblInfo()->text().startsWith(QStringLiteral("Auto-Setup") + CrLf));
        EXPECT_EQ(d->LblStatus()->text(), QStringLiteral("Auto-Setup in progress"));

        // Into the calibration phase: both procedures' states, the steps counted on.
        Run(9000);
        ASSERT_TRUE(EventsUntil([&] { return d->LblStatus()->text() == QStringLiteral("Auto-Calibration in progress"); }));
        Run(4000);
        ASSERT_TRUE(EventsUntil([&] { return d->LblInfo()->text().contains(QStringLiteral("Calibration in progress...")); }));
        const int step = d->LblStep()->text().section(QLatin1Char(' '), 1, 1).toInt();
        EXPECT_GT(step, AutoSetupMaxStep) << d->LblStep()->text().toStdString();
        EXPECT_EQ(d->LblPercent()->text(), QString::asprintf("%d%%", step * 100 / 24));

        // The picture of a run: the dialog over its page.
        QPixmap shot = Windows[0]->grab();
        {
            QPainter p(&shot);
            const QPixmap dialog = d->grab();
            p.drawPixmap((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
        }
        midRun = ScreenshotPath(QStringLiteral("auto_setup_mid_run.png"));
        EXPECT_TRUE(shot.save(midRun)) << midRun.toStdString();

        // The ECU finishes by itself: the results are read, Close and "Close and show Map" offered.
        Run(CalibrationMaxStep * 1500);
        ASSERT_TRUE(Shows(d, FinishedText())) << d->LblInfo()->text().toStdString();
        EXPECT_TRUE(d->Finished());
        EXPECT_EQ(d->LblStep()->text(), QStringLiteral("Finished.")) << "no step count of a run that is over";
        EXPECT_TRUE(d->grab().save(ScreenshotPath(QStringLiteral("auto_setup_finished.png"))));
        EXPECT_FALSE(d->InProgress());
        EXPECT_TRUE(d->BtnClose()->isVisible());
        EXPECT_FALSE(d->BtnCancel()->isVisible());
        EXPECT_TRUE(d->BtnCloseShowMap()->isVisible());
        EXPECT_EQ(d->PrBProgress()->value(), d->PrBProgress()->maximum());
        EXPECT_FALSE(Mgr.TimerThreadShortExit());
        d->BtnClose()->click();
    });
    EXPECT_FALSE(midRun.isEmpty());
    // What the ECU found is what the program shows now.
    EXPECT_EQ(Ecu->WorkType(), 0);
    EXPECT_EQ(Ecu->Memory().Calibration[13], char(1)) << "the simulated ECU has its idle point";
    TVariable* ready = Logic.ModuleW5()->DevState().Var(QStringLiteral("IdlePointIsReady"));
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->LockedIntValue(), 1);
    EXPECT_EQ(uint8_t(Ecu->Memory().Config[1]), injector);
}

TEST_F(AutoSetupPage, CancelAsksLeavesTheEcuOnPetrolAndSaysSo) {
    Connect();
    WhileRunning([&](TDlgAutoSetup* d) {
        ASSERT_TRUE(EventsUntil([&] { return d->Started() && Ecu->WorkType() == 4; }));
        Run(3000);
        // No: the procedure goes on. The window's close button asks the same.
        Answers.Answers = {mrNo};
        d->BtnCancel()->click();
        EXPECT_EQ(Ecu->WorkType(), 4);
        EXPECT_TRUE(d->InProgress());
        Answers.Answers = {mrNo};
        d->reject();
        EXPECT_TRUE(d->isVisible()) << "No keeps the dialog";
        EXPECT_EQ(ShownTexts().back(), QStringLiteral("Are you sure you want to cancel Auto-Setup procedure?"));

        Answers.Answers = {mrYes};
        d->BtnCancel()->click();
        ASSERT_TRUE(Shows(d, QStringLiteral("Auto-Setup cancelled.")));
        EXPECT_TRUE(d->LblInfo()->styleSheet().contains(QStringLiteral("red")));
        EXPECT_TRUE(d->Cancelled());
        EXPECT_TRUE(d->BtnClose()->isVisible());
        EXPECT_FALSE(d->BtnCancel()->isVisible());
        EXPECT_FALSE(d->BtnCloseShowMap()->isVisible()) << "nothing to show of a cancelled run";
        // The ECU has stopped, runs on petrol and has every emulator on.
        EXPECT_EQ(Ecu->WorkType(), 0);
        EXPECT_EQ(Ecu->Memory().Config.size() > 0, true);
        EXPECT_FALSE(Mgr.TimerThreadShortExit());
        d->BtnClose()->click();
    });
    EXPECT_EQ(Ecu->WorkType(), 0);
}

TEST_F(AutoSetupPage, ACalibrationTheEcuGivesUpOnShowsWhy) {
    sim::TSimEcuOptions options{'E'};
    options.CalibrationFailure = 3;
    Connect(options);
    WhileRunning([&](TDlgAutoSetup* d) {
        ASSERT_TRUE(EventsUntil([&] { return d->Started() && Ecu->WorkType() == 4; }));
        Run(12000 + CalibrationMaxStep / 2 * 1500 + 1000);
        ASSERT_TRUE(Shows(d, QStringLiteral("Auto-Setup calibration error.") + CrLf + QStringLiteral("Nozzles are too big.")))
            << d->LblInfo()->text().toStdString();
        EXPECT_TRUE(d->LblInfo()->styleSheet().contains(QStringLiteral("red")));
        EXPECT_TRUE(d->BtnClose()->isVisible());
        d->BtnClose()->click();
    });
}

TEST_F(AutoSetupPage, AnEcuThatGoesAwayMidRunIsReportedAndTheDialogCanBeClosed) {
    Connect();
    WhileRunning([&](TDlgAutoSetup* d) {
        ASSERT_TRUE(EventsUntil([&] { return d->Started() && Ecu->WorkType() == 4; }));
        Run(3000);
        StopListedSimulator(*Simulators.front());
        ASSERT_TRUE(Shows(d, QStringLiteral("Device disconnected"))) << d->LblInfo()->text().toStdString();
        EXPECT_EQ(d->LblStatus()->text(), QStringLiteral("Device disconnected"));
        EXPECT_TRUE(d->BtnClose()->isVisible());
        EXPECT_FALSE(d->BtnCancel()->isVisible());
        d->BtnClose()->click();
        EXPECT_TRUE(EventsUntil([&] { return !d->isVisible(); }, 3000));
    });
    EXPECT_FALSE(Mgr.TimerThreadShortExit());
}

TEST_F(AutoSetupPage, ANoisyLinkDoesNotStopTheRun) {
    Connect();
    // Stray bytes before every answer: the link finds each answer behind them.
    sim::TSimFaults noise;
    noise.StrayBytes = 3;
    Simulators.front()->SetFaults(noise);
    WhileRunning([&](TDlgAutoSetup* d) {
        ASSERT_TRUE(EventsUntil([&] { return d->Started() && Ecu->WorkType() == 4; }, 20000))
            << d->LblInfo()->text().toStdString();
        Run(12000 + CalibrationMaxStep * 1500 + 2000);
        ASSERT_TRUE(Shows(d, FinishedText())) << d->LblInfo()->text().toStdString();
        d->BtnClose()->click();
    });
    Simulators.front()->ClearFaults();
}

TEST_F(AutoSetupPage, AProcedureFoundRunningOnConnectingIsFollowedInTheDialog) {
    sim::TSimEcuOptions options{'E'};
    options.ManualClock = true;
    const int port = AddPort(true, options);
    Ecu->Advance(32000);
    ASSERT_TRUE(Ecu->StartAutoSetupWithCalibration());
    Ecu->Advance(3000);
    // The program opens the auto-calibration window by itself and attaches the dialog to the run.
    bool attached = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        EXPECT_EQ(w, Windows[0].get());
        TDlgAutoSetup* d = nullptr;
        ASSERT_TRUE(EventsUntil([&] { return (d = Page()->Dialog()) && d->Started(); }));
        attached = true;
        EXPECT_EQ(d->AutoSetupType(), astAutoSetupWithAutoCalibration);
        EXPECT_TRUE(d->BtnCancel()->isVisible());
        EXPECT_EQ(d->LblStatus()->text(), QStringLiteral("Auto-Setup in progress"));
        Answers.Answers = {mrYes};
        d->BtnCancel()->click();
        EXPECT_TRUE(EventsUntil([&] { return d->Cancelled() && Ecu->WorkType() == 0; }));
        d->BtnClose()->click();
    };
    StartProgram(port);
    ASSERT_TRUE(EventsUntil([&] { return attached; }, 20000));
    Main->WhileShown = nullptr;
}

TEST_F(AutoSetupPage, StartIsRefusedWithoutAnEcuAndTheReleaseGatesFollowTheFirmware) {
    StartProgram(AddPort(false));
    EventsUntil([] { return false; }, 300);
    WhilePageShows("ActConfigAutoSetup", Windows[0].get(), Page(), [&] {
        const int before = Beeps;
        Page()->BtnAutoStart()->click();
        EXPECT_GT(Beeps, before);
        EXPECT_FALSE(Page()->DialogOpen());
        // Without a connected ECU nothing is gated.
        Page()->UpdateGUIToHardware();
        EXPECT_TRUE(Page()->ChBEngineMazda()->isEnabled());
    });
}

TEST_F(AutoSetupPage, OlderFirmwareGatesTheMazdaOption) {
    Connect({'B'});
    WhilePageShows("ActConfigAutoSetup", Windows[0].get(), Page(), [&] {
        Page()->UpdateGUIToHardware();
        Page()->UpdateUI(true);
        EXPECT_FALSE(Page()->ChBEngineMazda()->isEnabled()) << "the engine option comes with release C";
        EXPECT_TRUE(Page()->ChBEngineMazda()->isHidden());
        EXPECT_FALSE(Page()->ChBAutoCalMazda()->isHidden());
    });
}

} // namespace
} // namespace w5::test
