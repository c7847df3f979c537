// The main window, the task windows and the connection supervision against the simulated ECU
// over pseudo-terminals, on the offscreen platform, with every message box answered by script.

#include "main_window_fixture.h"

#include "app/dialogs/dlg_config_select.h"
#include "app/pages/page_readings.h"
#include "ui/framework/base_page.h"
#include "ui/pages/readings_panel.h"
#include "ui/widgets/indicators.h"
#include "support/screenshots.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPushButton>
#include <QStackedWidget>

#include <atomic>
#include <thread>

namespace w5::test {
namespace {

// The shared tail of both connection questions. The tests compare whole question texts for
// equality, so any change to this wording, here or in the program, breaks the port and device
// checks below.
const QString StillLooking = QStringLiteral(
    "\r\n\r\nThe program keeps looking for the device and connects by itself as soon as it answers.\r\n\r\nPress Retry "
    "to search all ports now, or Cancel to work OFF-LINE.");
// The question asked when the port list is empty: the cause first, then the shared tail.
const QString NoPorts = QStringLiteral("No COM ports found.") + StillLooking;
// The question asked when ports exist but none answers as the device.
const QString NoDevice = QStringLiteral("Program is unable to connect with device.") + StillLooking;

// A full start with one simulated ECU: identification, readings copied into the column, and the
// status captions. None of it is driven by hand.
TEST_F(MainWindowFixture, StartUpConnectsToTheSimulatedEcuAndBringsReadingsToTheColumn) {
    const int port = AddPort(true);
    StartProgram(port);
    // On failure the message prints every question asked so far, the status caption and the
    // off-line flag, so a start that did not connect shows where it stopped.
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000))
        << ShownTexts().join(QStringLiteral(" | ")).toStdString() << " status "
        << Main->ReadingsPanel()->StatusLabelCaption().toStdString() << " offline " << Mgr.OffLineMode();
    // A few cycles: the worker reads, the 50 ms tick writes the marked bindings into the labels.
    TVariable* volts = Logic.ModuleW5()->UIState().Var(QStringLiteral("RealSupplyVoltage"));
    // The label is searched only inside the readings column, so a label of that name elsewhere in
    // the window cannot satisfy the test.
    auto* label = Main->ReadingsPanel()->PnlReadingsPanel()->findChild<QLabel*>(
        QStringLiteral("LblVal_PanelMainReadingsVolt_RealSupplyVoltage"));
    ASSERT_NE(label, nullptr);
    // The worker copies into the UI state meanwhile: the test reads it as the screen does, locked.
    ASSERT_TRUE(EventsUntil([&] { return volts->LockedDoubleValue() > 5; }));
    // With the worker stopped the value stays put while the tick brings it to the label.
    Ctl->TimerThreadStop();
    // The emptiness check keeps an empty label from matching an empty formatted text before any
    // tick has run.
    EXPECT_TRUE(EventsUntil([&] { return !label->text().isEmpty() && label->text() == volts->LockedFormatted(); }));
    // The caption carries the port number: for a simulator on COM3 it reads "Device connected
    // (COM3)".
    EXPECT_TRUE(EventsUntil([&] { return Main->ReadingsPanel()->StatusLabelCaption() == QStringLiteral("Device connected (COM%1)").arg(port); }));
    // The status bar repeats the same caption behind the "Status: " prefix.
    EXPECT_EQ(Main->findChild<QLabel*>(QStringLiteral("AdvPnlStatus"))->text(),
              QStringLiteral("Status: Device connected (COM%1)").arg(port));
    EXPECT_FALSE(Ctl->Action(QStringLiteral("ActDeviceOffLine"))->isChecked());
    // A successful start must never have asked the no-device question, even briefly.
    EXPECT_FALSE(ShownTexts().contains(NoDevice));
}

TEST_F(MainWindowFixture, IdentifyingTheEcuAgainAndAgainWhileTheTickRunsKeepsTheScreenInStep) {
    const int port = AddPort(true);
    StartProgram(port);
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000));
    // Requests from the first connection are dropped, so the count below holds only what the
    // rounds and the worker sent afterwards.
    Simulators.front()->ClearRequests();
    // Another thread identifies the ECU again and again through the port change, as the worker
    // does after a lost answer: the UI state is reset to standard values, copied and read back,
    // while the 50 ms tick keeps copying its texts to the screen and the worker keeps reading.
    constexpr int Rounds = 4;
    // The counter is atomic because the extra thread increments it while the main thread polls it
    // inside EventsUntil.
    std::atomic<int> identified{0};
    // The main thread keeps processing events while this thread works, so the tick and the worker
    // run alongside each identification.
    std::thread again([&] {
        for (int i = 0; i < Rounds; ++i) {
            Logic.InitPort(uint32_t(port), true);
            ++identified;
        }
    });
    // The thread is joined before the result is asserted. A failed ASSERT returns early, and
    // destroying a joinable std::thread would call std::terminate.
    const bool finished = EventsUntil([&] { return identified == Rounds; }, 120000);
    again.join();
    ASSERT_TRUE(finished);
    int infoRequests = 0;
    // Counts the requests whose first byte is 0xC3 and whose third byte is cmdGetInfo. The size
    // guard makes sure r[2] exists.
    for (const QByteArray& r : Simulators.front()->Requests())
        if (r.size() > 2 && uint8_t(r[0]) == 0xC3 && r[2] == TModuleW5::cmdGetInfo) ++infoRequests;
    // At least, not exactly: the worker may also identify the ECU on its own between rounds.
    EXPECT_GE(infoRequests, Rounds) << "each round read the identity";
    EXPECT_TRUE(Mgr.DeviceCompatible());
    // The error text is printed so a failing count shows which commands failed.
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();

    // The screen still follows the UI state, texts included (the worker stopped, so the value
    // stays put while the tick brings it to the label). A round leaves the ECU unidentified for a
    // moment, and the worker identifies it on its own then: stopped in the middle of that, it
    // would leave the program unconnected for good.
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000));
    // The worker stops only after the connection is confirmed again, for the reason given in the
    // comment above.
    Ctl->TimerThreadStop();
    TVariable* volts = Logic.ModuleW5()->UIState().Var(QStringLiteral("RealSupplyVoltage"));
    auto* label = Main->ReadingsPanel()->PnlReadingsPanel()->findChild<QLabel*>(
        QStringLiteral("LblVal_PanelMainReadingsVolt_RealSupplyVoltage"));
    ASSERT_NE(label, nullptr);
    // This is the same comparison as in the start-up test. It shows that the repeated resets left
    // the label bindings working.
    EXPECT_TRUE(EventsUntil([&] { return !label->text().isEmpty() && label->text() == volts->LockedFormatted(); }));
    // The title must show the full firmware version and the caption must name the port. Both are
    // rebuilt after the last identification.
    EXPECT_TRUE(EventsUntil([&] {
        return Main->windowTitle().contains(Logic.ModuleW5()->GetAppFirmwareVersion(foFull)) &&
               Main->ReadingsPanel()->StatusLabelCaption() == QStringLiteral("Device connected (COM%1)").arg(port);
    }));
}

TEST_F(MainWindowFixture, WithoutAnyPortTheConnectSwitchesOffLine) {
    // The machine's own ports are left out, so the program sees none at all.
    TCommPorts::Instance().SetSystemPortsListed(false);
    // The destructor lists the machine's ports again on every exit, failed assertions included, so
    // later tests see them.
    struct TRestore {
        ~TRestore() { TCommPorts::Instance().SetSystemPortsListed(true); }
    } restore;
    QStringList paths, names;
    // Precondition: the program's own listing is empty, so the connect can only find no ports.
    Logic.ListAllCommPorts(&paths, &names);
    ASSERT_TRUE(paths.isEmpty());
    // A single scripted Cancel. A second question would have no answer and would show up in the
    // count check.
    Answers.Answers = {mrCancel};
    // The connect runs directly and synchronously: the question is asked and answered before the
    // call returns.
    Ctl->ActDeviceConnectExecute();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, NoPorts);
    EXPECT_TRUE(Mgr.OffLineMode());
    EXPECT_TRUE(Ctl->Action(QStringLiteral("ActDeviceOffLine"))->isChecked());
    // Refreshes the port action's caption from the current state. With no port at all it reads
    // "Port: None".
    Main->DevicePortUpdatePerform();
    EXPECT_EQ(Ctl->Action(QStringLiteral("ActDevicePort"))->text(), QStringLiteral("Port: None"));
    // With no port to go on-line with, the off-line switch cannot be changed.
    EXPECT_FALSE(Ctl->Action(QStringLiteral("ActDeviceOffLine"))->isEnabled());
}

// The program started before the cable was plugged in: the question waits, and the ECU whose
// port appears meanwhile is found without a click.
TEST_F(MainWindowFixture, APortThatAppearsWhileTheQuestionIsOpenIsTriedAndTheQuestionCloses) {
    // Hides the machine's ports, as in the test above, and restores them on exit.
    TCommPorts::Instance().SetSystemPortsListed(false);
    struct TRestore {
        ~TRestore() { TCommPorts::Instance().SetSystemPortsListed(true); }
    } restore;
    // The question stays open until the program closes it itself. WhileShown creates the ECU's
    // port only while it is visible.
    Answers.Answers = {mrWaitUntilItCloses};
    int port = 0;
    Answers.WhileShown = [&](const TMessageRequest&) { port = AddPort(true); };
    // Port 0 skips the fixture's port setting, so the program starts with no chosen port.
    StartProgram(0);
    ASSERT_TRUE(EventsUntil([&] { return !Answers.Shown.empty(); }, 20000));
    // The longer time-out covers the search that happens while the question is open, followed by
    // identification.
    ASSERT_TRUE(ConnectedAndShown(30000));
    Answers.WhileShown = nullptr;
    EXPECT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, NoPorts);
    EXPECT_FALSE(Mgr.OffLineMode());
    // The port found during the search becomes the device's port and is also stored in the
    // settings.
    EXPECT_EQ(Mgr.DevicePortNumber(), uint32_t(port));
    EXPECT_EQ(Config.ComPortNumber(), uint32_t(port)) << "the next start opens it first";
}

TEST_F(MainWindowFixture, RetryConnectsAgainAfterTheCurrentEvent) {
    // A pseudo-terminal with no ECU behind it: the port exists but never answers.
    const int silent = AddPort(false);
    Config.SetComPortNumber(uint32_t(silent));
    Mgr.ComPort().SetComDevice(uint8_t(silent));
    // Retry for the first question and Cancel for the second. Any third question would go
    // unanswered.
    Answers.Answers = {mrRetry, mrCancel};
    // Only the first question is asked within the call. Retry does not search again until the call
    // has returned.
    Ctl->ActDeviceConnectExecute();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, NoDevice);
    EXPECT_EQ(Answers.Shown[0].Kind, mtWarning);
    // The retry runs once the current event is over, and asks again when it fails again.
    ASSERT_TRUE(EventsUntil([&] { return Answers.Shown.size() >= 2; }, 20000));
    EXPECT_EQ(Answers.Shown[1].Text, Answers.Shown[0].Text);
    // Cancel on the second question leaves the program off-line, with the main tick still running
    // and the worker's timer switched off.
    EXPECT_TRUE(Mgr.OffLineMode());
    EXPECT_TRUE(Ctl->TimerMain().isActive());
    EXPECT_FALSE(Mgr.TimerThread().Enabled());
}

// The answers to the bootloader question, from the state the port search leaves behind:
// bootloader mode and the warning flag.
struct TBootloaderCase {
    // The scripted answer to the bootloader question.
    int Answer;
    // Whether the program is off-line after that answer.
    bool OffLineAfter;
    // Whether the bootloader warning flag is still set afterwards, so the question can be asked
    // again.
    bool WarningAgain;
    // Googletest uses this to name each case in its output, instead of dumping raw bytes.
    friend void PrintTo(const TBootloaderCase& c, std::ostream* os) { *os << "answer " << c.Answer; }
};

class BootloaderPrompt : public MainWindowFixture, public ::testing::WithParamInterface<TBootloaderCase> {};

TEST_P(BootloaderPrompt, AskedOnceAndActedOn) {
    // Initialize starts the main timer. Stopping it right away means ticks come only from the
    // test's own calls.
    Ctl->Initialize();
    Ctl->TimerMain().stop();
    // The start step run by hand: with no port it asks once. That question is then cleared from
    // the record.
    Ctl->TimerMainProgramStart(); // no port: the connect asks once; answer it away
    Answers.Shown.clear();
    // Recreates the state a port search leaves when it meets a bootloader: on-line, bootloader
    // mode and the warning flag.
    Mgr.SetOffLineMode(false);
    Mgr.SetBootloaderMode(true);
    Logic.SetSearchBootloaderModeWarning();
    Answers.Answers = {GetParam().Answer};
    // A single tick must ask the bootloader question exactly once and act on the answer.
    Ctl->TimerMainTimer();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_TRUE(Answers.Shown[0].Text.startsWith(QStringLiteral("Firmware updater mode. Do you want to update the Gas ECU?")));
    EXPECT_TRUE(Answers.Shown[0].Text.endsWith(
        QStringLiteral("YES - show update window\r\nNO - reset device\r\nCANCEL - switch to OFF-LINE mode")));
    EXPECT_EQ(Mgr.OffLineMode(), GetParam().OffLineAfter);
    EXPECT_EQ(Logic.SearchBootloaderModeWarning(), GetParam().WarningAgain);
}

// Cancel goes off-line and clears the warning. mrBoxOpen stays on-line and keeps the warning. Yes
// stays on-line and clears it.
INSTANTIATE_TEST_SUITE_P(Answers, BootloaderPrompt,
                         ::testing::Values(TBootloaderCase{mrCancel, true, false}, TBootloaderCase{mrBoxOpen, false, true},
                                           TBootloaderCase{mrYes, false, false}));

TEST_F(MainWindowFixture, ABootloaderOnTheLineBringsTheUpdateQuestion) {
    // A port whose simulator answers as the bootloader instead of the ECU.
    const int port = AddBootloaderPort();
    Answers.Answers = {mrCancel};
    StartProgram(port);
    // All texts are scanned because other questions may come before the bootloader question.
    ASSERT_TRUE(EventsUntil([&] {
        for (const QString& t : ShownTexts())
            if (t.startsWith(QStringLiteral("Firmware updater mode. Do you want to update the Gas ECU?"))) return true;
        return false;
    }, 20000)) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    // A bootloader is never taken as a compatible device.
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_TRUE(Mgr.OffLineMode()) << "Cancel switches off-line";
}

TEST_F(MainWindowFixture, ReadingsColumnAndActionsFollowTheShowingWindowAndComeBack) {
    // The column object itself is tracked, so the check sees it moved, not merely a copy of it.
    QWidget* column = Main->ReadingsPanel()->PnlReadingsPanel();
    ASSERT_EQ(column->parentWidget(), Main->MainPanelReadings());
    // The index follows the push order in SetUp, where diagnostics is fourth. Reordering that list
    // breaks this lookup.
    auto* diagnostics = static_cast<TBaseWindow*>(Windows[3].get());
    // Returns only after the window has closed. The fixture closes it at its first event and
    // records the column's host and the actions first.
    Main->ShowTaskWindow(QStringLiteral("TWndDiagnostics"));
    // While the window showed, the column sat in that window's readings panel.
    EXPECT_EQ(Main->ColumnHostWhileShown, diagnostics->MainPanelReadings());
    EXPECT_TRUE(Main->ActionsInWindowWhileShown); // the program's shortcuts work in the modal window
    // After closing, the column, the actions' owner and the window's action list are all back as
    // before.
    EXPECT_EQ(column->parentWidget(), Main->MainPanelReadings());
    EXPECT_EQ(Ctl->ActionManagerOwner(), Main.get());
    EXPECT_FALSE(diagnostics->actions().contains(Ctl->ActionManagerMain().front()));
}

// The override throws before the window's event loop starts, so restoring the state must survive
// an exception from inside the show.
TEST_F(MainWindowFixture, ReadingsColumnComesBackAfterAFailureWhileTheWindowShows) {
    Main->FailWhileShown = true;
    // The exception reaches the caller instead of being swallowed.
    EXPECT_THROW(Main->ShowTaskWindow(QStringLiteral("TWndConfiguration")), std::runtime_error);
    EXPECT_EQ(Main->ReadingsPanel()->PnlReadingsPanel()->parentWidget(), Main->MainPanelReadings());
    EXPECT_EQ(Ctl->ActionManagerOwner(), Main.get());
    // No window counts as showing after the failure.
    EXPECT_EQ(Main->ShowingWindow(), nullptr);
}

TEST_F(MainWindowFixture, UnknownWindowIsAProgrammingError) {
    // An unknown window name throws LogicException rather than being ignored.
    EXPECT_THROW(Main->ShowTaskWindow(QStringLiteral("TWndNone")), LogicException);
}

// Every page the placement table names is built: its page action opens its window on it.
TEST_F(MainWindowFixture, EveryPageActionOpensItsWindowOnItsPage) {
    // Each pair names a page action and the object name of the page it must bring up in the
    // window's view.
    const std::pair<const char*, const char*> pages[] = {
        {"ActConfigAutoSetup", "PageAutoSetup"},
        {"ActConfigSwitch", "PageConfigSwitch"},
        {"ActCalibrationModel", "PageModel"},
        {"ActCalibrationMap", "PageMap"},
        {"ActCalibrationCorrections", "PageCorrections"},
        {"ActLiveReadings", "PageReadings"},
        {"ActDiagnosticCodes", "PageDiagnosticCodes"},
        {"ActDiagnosticOtherTests", "PageDiagnosticOtherTests"},
        {"ActDiagnosticInjectorsTest", "PageDiagnosticInjsTest"},
        {"ActDiagnosticWorkshop", "PageWorkshop"},
        {"ActUpdateDevice", "PageDeviceUpdate"},
        {"ActRecorder", "PageRecorder"},
        {"ActOBDLiveData", "PageOBDLiveData"},
        {"ActOBDTroubleCodes", "PageOBDTroubleCodes"},
        {"ActOBDAdaptation", "PageOBDAdaptation"},
        {"ActOBDExtendedData", "PageOBDExtended"},
    };
    // Each trigger shows its window modally and returns once the fixture has closed it.
    for (const auto& [action, page] : pages) {
        QString shown;
        Main->WhileShown = [&](TBaseWindow* w) {
            // Records the object name of the view's current page while the window shows. If there
            // is no current widget, the name stays empty and fails the check.
            if (QWidget* current = w->NtBView()->currentWidget()) shown = current->objectName();
        };
        Ctl->Action(QString::fromLatin1(action))->trigger();
        EXPECT_EQ(shown, QString::fromLatin1(page)) << action;
        // The action that opened the page stays checked after the window has closed.
        EXPECT_TRUE(Ctl->Action(QString::fromLatin1(action))->isChecked()) << action;
    }
    // Cleared so that later shows in this test run no recording.
    Main->WhileShown = nullptr;
    // The page table names no window for pages of other products: nothing happens.
    Main->ChangePage(QStringLiteral("PageConfigSwitching"), nullptr, true);
}

TEST_F(MainWindowFixture, ReadingsPageLivesInTheDisplayWindow) {
    // Third in the SetUp order: the display window.
    auto* display = static_cast<TWndDisplay*>(Windows[2].get());
    ASSERT_NE(display->PageReadings(), nullptr);
    // The readings page's main panel is placed inside the window's view, not left outside it.
    EXPECT_TRUE(display->NtBView()->isAncestorOf(display->PageReadings()->CtlReadings()->PnlLiveReadingsMain()));
    // The RPM gauge is built as part of that page.
    EXPECT_NE(display->findChild<TGauge*>(QStringLiteral("GugReadingsRPM")), nullptr);
}

struct TCloseCase {
    // The scripted answer to the close question.
    int Answer;
    // Whether close() must report that the window closed.
    bool Closed;
    friend void PrintTo(const TCloseCase& c, std::ostream* os) { *os << "answer " << c.Answer; }
};
class CloseQuestion : public MainWindowFixture, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(CloseQuestion, AskedAndHonoured) {
    // Off-line, so the close question is expected to be the only one asked.
    Mgr.SetOffLineMode(true);
    Main->show();
    Answers.Shown.clear();
    Answers.Answers = {GetParam().Answer};
    // close() runs the window's close query, and its return value tells whether the window closed.
    const bool closed = Main->close();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("Close application?"));
    EXPECT_EQ(closed, GetParam().Closed);
    // On a close, the main timer has already stopped, so no tick runs into a closing window.
    if (GetParam().Closed) { EXPECT_FALSE(Ctl->TimerMain().isActive()); } // stopped before closing
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion, ::testing::Values(TCloseCase{mrYes, true}, TCloseCase{mrNo, false}));

TEST_F(MainWindowFixture, CaptionNamesTheEcuOrItsAbsenceAndTheDemo) {
    // With no device shown, the caption ends with the dashes placeholder.
    Ctl->UpdateFormCaption(false, false, false, false);
    EXPECT_TRUE(Main->windowTitle().endsWith(QStringLiteral("  |  GAS ECU: ---"))) << Main->windowTitle().toStdString();
    // In demo mode the tail names the simulated ECU instead.
    Ctl->SetDemo(true);
    Ctl->UpdateFormCaption(false, false, false, false);
    EXPECT_TRUE(Main->windowTitle().endsWith(QStringLiteral("  |  DEMO - simulated ECU")));

    const int port = AddPort(true);
    StartProgram(port);
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000));
    // The title contains the full firmware version once the connection has reached the screen.
    ASSERT_TRUE(EventsUntil([&] { return Main->windowTitle().contains(Logic.ModuleW5()->GetAppFirmwareVersion(foFull)); }));
    EXPECT_FALSE(Main->windowTitle().contains(QStringLiteral("GAS ECU: ---")));
    // FormCaption(true) builds exactly what the window shows when connected.
    EXPECT_EQ(Main->windowTitle(), Ctl->FormCaption(true));
    // A task window takes its own name and the main window's caption on the next cyclic update.
    QString windowCaption;
    // Runs the cyclic update while the task window shows, since the window takes its caption
    // there.
    Main->WhileShown = [&](TBaseWindow* w) {
        Main->UpdateCyclicValues();
        windowCaption = w->windowTitle();
    };
    Main->ShowTaskWindow(QStringLiteral("TWndDiagnostics"));
    // The window's caption is its own name followed by " - " and the main window's title.
    EXPECT_EQ(windowCaption, QStringLiteral("DIAGNOSTICS - ") + Main->windowTitle());
}

// ---------------------------------------------------------------- readings column

struct TStateCase {
    // The value written into the ECU's system state.
    int SystemState;
    // The value written into the auto-verify option.
    int AutoVerify;
    // The value written into the idle-point-ready flag.
    int IdleReady;
    // The value written into the panel outputs, which together with the state selects the label in
    // the first two cases.
    int Outputs;
    // The label text expected after one cyclic update.
    const char* Expected;
    friend void PrintTo(const TStateCase& c, std::ostream* os) {
        *os << "state " << c.SystemState << " outputs " << c.Outputs;
    }
};
class StateLabel : public MainWindowFixture, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(StateLabel, FollowsTheEcuState) {
    // The device is marked compatible first, so that the cyclic update reads the state values.
    Mgr.SetDeviceCompatible(true);
    TUIStateW5& ui = Logic.ModuleW5()->UIState();
    ui.V(QStringLiteral("RealSystemState"))->SetIntValue(GetParam().SystemState);
    ui.V(QStringLiteral("OptionAutoVerifyEnabled"))->SetIntValue(GetParam().AutoVerify);
    ui.V(QStringLiteral("IdlePointIsReady"))->SetIntValue(GetParam().IdleReady);
    ui.V(QStringLiteral("RealPanelOutputs"))->SetIntValue(GetParam().Outputs);
    // A single update is enough, because it is called directly without waiting for a tick.
    Main->UpdateCyclicValues();
    EXPECT_EQ(Main->ReadingsPanel()->StateLabelCaption(), QString::fromLatin1(GetParam().Expected));
    // The status bar shows the same word behind "State: ".
    EXPECT_EQ(Main->findChild<QLabel*>(QStringLiteral("AdvPnlSwitch"))->text(),
              QStringLiteral("State: ") + QString::fromLatin1(GetParam().Expected));
    // The compatibility flag is cleared again before teardown.
    Mgr.SetDeviceCompatible(false);
}

// State 3 with outputs 0x02 gives GAS and with 0x01 gives PETROL. An unknown state 9 is shown by
// number, as "UNKNOWN : 9".
INSTANTIATE_TEST_SUITE_P(States, StateLabel,
                         ::testing::Values(TStateCase{3, 1, 1, 0x02, "GAS"}, TStateCase{3, 1, 1, 0x01, "PETROL"},
                                           TStateCase{9, 0, 0, 0, "UNKNOWN : 9"}, TStateCase{1, 0, 0, 0, "IGNITION"},
                                           TStateCase{4, 0, 0, 0, "WAIT"}, TStateCase{0, 0, 0, 0, "OFF"}));

TEST_F(MainWindowFixture, CylinderCountShowsItsRowsAndZeroLeavesThem) {
    TCtlReadingsPanel* panel = Main->ReadingsPanel();
    TVariable* count = Logic.ModuleW5()->UIState().V(QStringLiteral("ConfigCylindersCount"));
    // Four cylinders: rows 1 to 4 show and rows 5 to 8 hide.
    count->SetIntValue(4);
    Main->UpdateCyclicValues();
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(!panel->InjectionRow(c)->isHidden(), c <= 4) << c;
    // A count of 0 leaves the column's rows as they were, so rows 1 to 4 still show.
    count->SetIntValue(0);
    Main->UpdateCyclicValues();
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(!panel->InjectionRow(c)->isHidden(), c <= 4) << c;
    // In the readings view a count of 0 hides every row.
    auto* display = static_cast<TWndDisplay*>(Windows[2].get());
    // The readings view of the display window treats 0 differently: all eight rows are hidden.
    for (int c = 1; c <= 8; ++c) EXPECT_TRUE(display->PageReadings()->CtlReadings()->CylinderRow(c)->isHidden()) << c;
}

TEST_F(MainWindowFixture, ReadingsGroupsByNameAndUnknownNamesDoNothing) {
    TCtlReadingsPanel* panel = Main->ReadingsPanel();
    const QStringList names = {"PanelMainInjectionTime", "PanelMainReadingsRPM", "PanelMainW5Press",
                               "PanelMainReadingsTemp", "PanelMainReadingsLoad", "PanelMainReadingsVolt"};
    // The groups sit in this fixed order, from index 0 for the injection time to index 5 for the
    // voltage.
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(panel->IndexOfReadingsPanel(names[i]), i);
    // The car's OBD groups follow, hidden while no OBD function is connected.
    const int obdMap = panel->IndexOfReadingsPanel(QStringLiteral("PanelMainOBDMap"));
    // The first OBD group comes after the six main groups.
    ASSERT_GE(obdMap, int(names.size()));
    EXPECT_TRUE(panel->Groups()[size_t(obdMap)].BackPanel->isHidden());
    // An unknown name gives -1.
    EXPECT_EQ(panel->IndexOfReadingsPanel(QStringLiteral("PanelMainNoSuchGroup")), -1);
    // Showing or expanding an unknown group changes nothing and throws nothing.
    panel->ShowReadingsPanel(QStringLiteral("PanelMainNoSuchGroup"), true);
    panel->ExpandReadingsPanel(QStringLiteral("PanelMainW5Press"), false);
    // Index 2 is PanelMainW5Press, the group just collapsed.
    EXPECT_FALSE(panel->Groups()[2].BackPanel->Expanded());
    // The column carries 14 feature buttons, one of them for map adaptation.
    EXPECT_EQ(panel->FeatureButtons().size(), 14u);
    EXPECT_NE(panel->PnlReadingsPanel()->findChild<QPushButton*>(QStringLiteral("BtnFeature_OptionMapAdaptationEnabled")),
              nullptr);
}

TEST_F(MainWindowFixture, ScreenshotsOfTheMainWindowAndATaskWindow) {
    const QString dir = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    // The pictures show the program connected to the simulated ECU, its engine warm and on gas.
    sim::TSimEcuOptions options{'E'};
    // With a manual clock, simulated time moves only through Advance, so the pictures are the same
    // on every run.
    options.ManualClock = true;
    StartProgram(AddPort(true, options));
    ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    // Moves the simulated clock forward so that the engine warms up and switches to gas.
    Ecu->Advance(120000);
    // A fixed size keeps the pictures comparable from run to run.
    Main->resize(1016, 640);
    ASSERT_TRUE(EventsUntil([&] {
        // The update is called on each poll, so the state label follows the advanced clock without
        // waiting for a tick.
        Main->UpdateCyclicValues();
        return Main->ReadingsPanel()->StateLabelCaption() == QStringLiteral("GAS");
    })) << Main->ReadingsPanel()->StateLabelCaption().toStdString();
    EXPECT_TRUE(Main->ReadingsPanel()->StatusLabelCaption().startsWith(QStringLiteral("Device connected")));
    // The picture shows the menu bar and the tool bar above the launcher.
    ASSERT_TRUE(Main->menuBar()->isVisible());
    EXPECT_GT(Main->menuBar()->height(), 0);
    EXPECT_TRUE(Main->MainToolBar()->isVisible());
    // The grab must have the window's own size, so the picture holds the whole window.
    const QImage main = Main->grab().toImage();
    EXPECT_EQ(main.size(), Main->size());
    EXPECT_TRUE(main.save(dir + QStringLiteral("/main_window.png")));
    QImage task;
    // Each task window is grabbed while it shows, before the fixture closes it.
    Main->WhileShown = [&](TBaseWindow* w) { task = w->grab().toImage(); };
    Main->ShowTaskWindow(QStringLiteral("TWndConfiguration"));
    EXPECT_FALSE(task.isNull());
    EXPECT_TRUE(task.save(dir + QStringLiteral("/configuration_window.png")));
    // Cleared, so that the next check proves the display window was grabbed rather than keeping
    // the configuration picture.
    task = QImage();
    Main->ShowTaskWindow(QStringLiteral("TWndDisplay"));
    EXPECT_FALSE(task.isNull());
    EXPECT_TRUE(task.save(dir + QStringLiteral("/display_window.png")));
}

} // namespace
} // namespace w5::test

namespace w5::test {
namespace {

TEST_F(MainWindowFixture, SettingsSelectionShowsTheOptionCaptionsAndOnlyAButtonCloses) {
    int shownButtons = -1;
    QString first;
    // The hook runs while the dialog is open. It prepares the dialog and reads it as the installer
    // would see it.
    Ctl->OnShowConfigSelect = [&](TDlgConfigSelect* dlg) {
        dlg->PrepareOptions();
        // Counts the option buttons that are visible. Two options should give two.
        shownButtons = int(!dlg->OptionButton(0)->isHidden()) + int(!dlg->OptionButton(1)->isHidden());
        // The button shows the text after "|" of each option, so "LPG|&LPG" gives "&LPG".
        first = dlg->OptionButton(0)->text();
        // reject() leaves the dialog open with no selection. Only the click that follows ends it.
        dlg->reject(); // refused: only a button closes it
        EXPECT_EQ(dlg->SelectedOption(), -1);
        dlg->OptionButton(1)->click();
    };
    // The click on the second button makes the dialog return index 1.
    EXPECT_EQ(Ctl->ShowConfigSelectDialog({QStringLiteral("LPG|&LPG"), QStringLiteral("CNG|&CNG")}, QString()), 1);
    EXPECT_EQ(shownButtons, 2);
    EXPECT_EQ(first, QStringLiteral("&LPG"));
    // Opening the dialog beeps exactly once.
    EXPECT_EQ(Beeps, 1);
    TDlgConfigSelect empty;
    // A dialog with no options refuses to prepare and throws EError.
    EXPECT_THROW(empty.PrepareOptions(), EError);
}

TEST_F(MainWindowFixture, SuspendWhileConnectedGoesOffLineAndOffersToReconnect) {
    // Starts on-line, the state in which a suspend counts as a broken connection.
    Mgr.SetOffLineMode(false);
    Answers.Answers = {mrCancel};
    // The suspend asks the reconnect question and switches off-line after Cancel.
    Main->PowerSuspend();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("Connection with device has been broken. Switching to OFF-LINE "
                                                    "mode.\r\n\r\nPress Retry to reconnect."));
    EXPECT_TRUE(Mgr.OffLineMode());
    // Already off-line: nothing.
    Main->PowerSuspend();
    EXPECT_EQ(Answers.Shown.size(), 1u);
}

} // namespace
} // namespace w5::test

namespace w5::test {
namespace {

TEST_F(MainWindowFixture, ReadingsColumnKeepsItsShareOfALargerWindow) {
    Main->show();
    // Twice the usual width, 2032, doubles the column to 440. Both sizes give a share of about
    // 21.7 per cent.
    Main->resize(2032, 900);
    ASSERT_TRUE(EventsUntil([&] { return Main->MainPanelReadings()->width() == 440; }, 3000))
        << Main->MainPanelReadings()->width();
    // Back at 1016 wide, the column returns to 220.
    Main->resize(1016, 640);
    EXPECT_TRUE(EventsUntil([&] { return Main->MainPanelReadings()->width() == 220; }, 3000));
}

} // namespace
} // namespace w5::test

namespace w5::test {
namespace {

struct TPortCaptionCase {
    // Whether the chosen port appears in the listed ports.
    bool Listed;
    // The port action's caption expected for that case.
    const char* Expected;
    friend void PrintTo(const TPortCaptionCase& c, std::ostream* os) { *os << (c.Listed ? "listed" : "missing"); }
};
class PortCaption : public MainWindowFixture, public ::testing::WithParamInterface<TPortCaptionCase> {};

TEST_P(PortCaption, MarksAChosenPortThatIsMissing) {
    // COM5 is chosen as the device's port in both cases.
    Mgr.ComPort().SetComDevice(5);
    // The first list holds the port names and the second the device paths, which the menu joins
    // with " - ".
    if (GetParam().Listed) Main->DeviceListPorts({QStringLiteral("COM5")}, {QStringLiteral("/dev/ttyUSB0")});
    else Main->DeviceListPorts({}, {});
    Main->DevicePortUpdatePerform();
    // A chosen port missing from the list is marked "(?)" in the caption.
    EXPECT_EQ(Ctl->Action(QStringLiteral("ActDevicePort"))->text(), QString::fromLatin1(GetParam().Expected));
    // Either case leaves exactly one menu entry: the port, or the no-ports notice.
    EXPECT_EQ(Main->PortMenu()->actions().size(), 1);
    if (GetParam().Listed) EXPECT_EQ(Main->ChangePortActions().front()->text(), QStringLiteral("COM5 - /dev/ttyUSB0"));
    else EXPECT_EQ(Main->PortMenu()->actions().front()->text(), QStringLiteral("No COM ports found"));
}

INSTANTIATE_TEST_SUITE_P(Ports, PortCaption,
                         ::testing::Values(TPortCaptionCase{false, "Port: COM5 (?)"}, TPortCaptionCase{true, "Port: COM5"}));

// The tick lists the ports again only when the machine's devices changed; a port that appears or
// goes (here a link to a simulator's terminal, as udev adds and removes a cable's links) still
// reaches the menu on the running program.
TEST_F(MainWindowFixture, PortMenuFollowsAPortThatAppearsAndGoes) {
    TCommPorts& ports = TCommPorts::Instance();
    // Hides the machine's ports, so only the extra path below can appear in the menu.
    ports.SetSystemPortsListed(false);
    // A simulator with no device registered: a terminal that only has to exist.
    sim::TSimulator terminal;
    QString error;
    ASSERT_TRUE(terminal.Start(&error)) << error.toStdString();
    const QString link = Folder.filePath(QStringLiteral("ttyCable"));
    // The link path is registered before it exists. Until the link is made, the port is not
    // listed.
    ports.AddExtraPath(link);
    // Removes the extra path and lists the machine's ports again on every exit.
    struct TRestore {
        TCommPorts& Ports;
        QString Link;
        ~TRestore() {
            Ports.RemoveExtraPath(Link);
            Ports.SetSystemPortsListed(true);
        }
    } restore{ports, link};
    // Reads the menu's current entry texts fresh on each poll.
    const auto menu = [&] {
        QStringList texts;
        for (QAction* a : Main->PortMenu()->actions()) texts << a->text();
        return texts;
    };
    const QStringList none{QStringLiteral("No COM ports found")};

    Answers.Answers = {mrCancel};
    // The first tick finds no port and asks once. The scripted Cancel answers that question.
    Ctl->Initialize(); // the first tick connects, finds no port and asks once
    ASSERT_TRUE(EventsUntil([&] { return Answers.Shown.size() == 1 && menu() == none; }, 5000))
        << menu().join(QStringLiteral(" | ")).toStdString();

    // Creating the link stands for plugging the cable in. The tick must notice the change and list
    // the port.
    ASSERT_TRUE(QFile::link(terminal.PortPath(), link));
    // The entry joins the COM number assigned to the link with the terminal's real path.
    const QString plugged = QStringLiteral("COM%1 - %2").arg(ports.NumberOfPath(link)).arg(terminal.PortPath());
    EXPECT_TRUE(EventsUntil([&] { return menu() == QStringList{plugged}; }, 5000))
        << menu().join(QStringLiteral(" | ")).toStdString();

    // Removing the link stands for unplugging the cable. The menu goes back to the no-ports
    // notice.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_TRUE(EventsUntil([&] { return menu() == none; }, 5000)) << menu().join(QStringLiteral(" | ")).toStdString();
    terminal.Stop();
}

} // namespace
} // namespace w5::test

namespace w5::test {
namespace {

TEST_F(MainWindowFixture, ReadingsButtonOfTheRecorderClosesItAndOpensTheDisplayOnTheReadingsPage) {
    QStringList shown;
    int displayIndex = -1;
    // The recorder window triggers the readings action while it shows. The display window records
    // which page of its view is current.
    Main->WhileShown = [&](TBaseWindow* w) {
        shown << w->objectName();
        if (w->objectName() == QLatin1String("WndRecorder"))
            Ctl->Action(QStringLiteral("ActLiveReadings"))->trigger(); // postponed: another window
        else
            displayIndex = w->NtBView()->currentIndex();
    };
    // Returns only after both windows have shown and closed: the postponed action opens the
    // display once the recorder has gone.
    Main->ShowTaskWindow(QStringLiteral("TWndRecorder"));
    // The wait covers the second window, which opens from an event posted after the first one
    // closed.
    ASSERT_TRUE(EventsUntil([&] { return shown.size() >= 2; }, 3000)) << shown.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(shown, QStringList({QStringLiteral("WndRecorder"), QStringLiteral("WndDisplay")}));
    // An index above 0 means the readings page is current rather than the empty first page.
    EXPECT_GT(displayIndex, 0); // the readings page, not the empty one
    // The postponed change is consumed, so no target window remains.
    EXPECT_EQ(Logic.ChangePageInfo()->TargetWindow, nullptr);
    // After both windows, the column is back in the main window.
    EXPECT_EQ(Main->ReadingsPanel()->PnlReadingsPanel()->parentWidget(), Main->MainPanelReadings());
}

} // namespace
} // namespace w5::test
