/*
 * Tests the W5Zel logic's page changes, bootloader routing, auto-save, port search and timer
 * bracketing against the fixture's pseudo-terminals. LogicPages starts the logic off-line on the
 * basic configuration page; the page-change cases then drive ChangePage with answers queued in the
 * scripted answerer and check the active page, the UI variable and the page's write count. The
 * port-search cases mix silent ports with one that has the simulated ECU behind it, and a polling
 * QTimer clicks Cancel on the connection dialog to reach the off-line path. TimerBrackets throws
 * from the OnInitPort hook to check what SearchPort restores on the way out.
 */
#include "logic_fixture.h"
#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"
#include "sim/boot_device.h"

#include <QAction>
#include <QActionGroup>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <thread>

using namespace w5;
using namespace w5::test;

namespace {

// The configuration window's view index; its pages are 1, 2, 3 of its notebook.
constexpr int kView = 0;

class LogicPages : public LogicFixture {
protected:
    // The fixture's SetUp runs first so that Logic exists. A failed ASSERT here skips the test
    // body, since every Activations and Writes count below assumes page 0 is already the active
    // page.
    void SetUp() override {
        LogicFixture::SetUp();
        Logic.Start(); // off-line: every variable at its default in both states
        Logic.ChangePage(QStringLiteral("PageConfigBasic"), kView, nullptr);
        ASSERT_EQ(Logic.ActivePage(), Page(0));
    }
    // What a user's edit does: the UI variable changes on the user-interface thread.
    void Edit(int Value) { U("ConfigSwitchingRpm")->SetIntValue(Value); }
};

// One row per answer to the unsaved-edits question: PageChanges means PageModel (page 2) becomes
// active, EditKept means the UI still holds the edit, and Writes is page 0's expected write count.
struct TQuestionRow {
    int Answer;
    bool PageChanges;
    bool EditKept;
    int Writes;
};

class PageChangeQuestion : public LogicPages, public ::testing::WithParamInterface<TQuestionRow> {};

// The edit is relative to the device value: if the device holds N, the UI holds N+100 and is
// modified; after No it is back to N.
TEST_P(PageChangeQuestion, UnsavedEditsAskTheWriteQuestion) {
    const TQuestionRow row = GetParam();
    const int device = D("ConfigSwitchingRpm")->IntValue();
    Edit(device + 100);
    ASSERT_TRUE(Logic.UIState()->Modified());
    // Queued before ChangePage, because the question is asked inside it.
    Answers.Answers = {row.Answer};
    // Yes runs the controller's write command, which needs a device; none answers here.
    Mgr.SetDeviceCompatible(true);

    Logic.ChangePage(QStringLiteral("PageModel"), kView, nullptr);

    ASSERT_EQ(Answers.Shown.size(), 1u) << "one question";
    EXPECT_EQ(Logic.ActivePage(), row.PageChanges ? Page(2) : Page(0));
    EXPECT_EQ(U("ConfigSwitchingRpm")->IntValue(), row.EditKept ? device + 100 : device);
    EXPECT_EQ(Page(0)->Writes.load(), row.Writes);
    if (row.Answer == mrNo) { EXPECT_FALSE(Logic.UIState()->Modified()); }
    // Whatever the answer, the change must end with ChangingPage false, or any later change would
    // be treated as nested.
    EXPECT_FALSE(Logic.ChangingPage());
}

// Only Yes writes, and only Yes and No leave the page; Cancel and a closed box keep both the page
// and the edit.
INSTANTIATE_TEST_SUITE_P(Answers, PageChangeQuestion,
                         ::testing::Values(TQuestionRow{mrYes, true, true, 1},      // written, then left
                                           TQuestionRow{mrNo, true, false, 0},      // device values back
                                           TQuestionRow{mrCancel, false, true, 0},  // stays on the page
                                           TQuestionRow{mrBoxOpen, false, true, 0}  // the box was closed
                                           ));

// The first change has no edits and auto-save is still off, so it asks nothing; the second has an
// edit, but auto-save is now on, so it asks nothing either.
TEST_F(LogicPages, NoQuestionWithoutEditsOrWithAutoSave) {
    Logic.ChangePage(QStringLiteral("PageModel"), kView, nullptr);
    Logic.SetAutoSaveChanges(true);
    Edit(D("ConfigSwitchingRpm")->IntValue() + 1);
    Logic.ChangePage(QStringLiteral("PageConfigSwitch"), kView, nullptr);
    EXPECT_TRUE(Answers.Shown.empty());
    EXPECT_EQ(Logic.ActivePage(), Page(1));
}

// The hook runs while page 0 is being deactivated, that is, inside the outer change. The nested
// request for PageConfigSwitch must be dropped silently: page 1 is never activated and nothing
// beeps.
TEST_F(LogicPages, AChangeDuringAChangeDoesNothingAndDoesNotBeep) {
    Page(0)->DuringSetThreadOptions = [this] { Logic.ChangePage(QStringLiteral("PageConfigSwitch"), kView, nullptr); };
    Logic.ChangePage(QStringLiteral("PageModel"), kView, nullptr);
    EXPECT_EQ(Logic.ActivePage(), Page(2));
    EXPECT_EQ(Page(1)->Activations, 0);
    EXPECT_EQ(Beeps, 0);
    EXPECT_TRUE(Answers.Shown.empty());
}

// A veto from OnCanChangePage costs one beep, keeps page 0 active and still clears ChangingPage.
TEST_F(LogicPages, AVetoBeepsAndKeepsThePage) {
    Logic.OnCanChangePage = [] { return false; };
    Logic.ChangePage(QStringLiteral("PageModel"), kView, nullptr);
    EXPECT_EQ(Logic.ActivePage(), Page(0));
    EXPECT_EQ(Page(2)->Activations, 0);
    EXPECT_EQ(Beeps, 1);
    EXPECT_FALSE(Logic.ChangingPage());
}

// SelectPage only records PageModel as the view's current page and checks its action. The active
// page and the notebook's shown index stay as they were. The two actions share a group, which is
// exclusive by default, so checking model unchecks basic.
TEST_F(LogicPages, SelectPageNeverActivates) {
    QActionGroup group(nullptr);
    QAction basic(&group), model(&group);
    basic.setCheckable(true);
    model.setCheckable(true);
    basic.setChecked(true);
    const int shown = Logic.MainNotebook()->currentIndex();

    Logic.SelectPage(QStringLiteral("PageModel"), kView, &model);

    EXPECT_EQ(Logic.ActivePage(), Page(0));
    EXPECT_EQ(Logic.MainNotebook()->currentIndex(), shown);
    EXPECT_EQ(Page(2)->Activations, 0);
    EXPECT_EQ(Logic.CurrentPage(kView), Page(2)) << "the window opens on it next time";
    EXPECT_TRUE(model.isChecked());
    EXPECT_FALSE(basic.isChecked());
}

// Uses the plain fixture without Start, so no ChangePage has run yet. An unknown page name is
// reported through the message service as a single error text rather than changing anything.
TEST_F(LogicFixture, TheFirstPageOfAViewIsItsCurrentPageAndPageZeroIsRefused) {
    EXPECT_EQ(Logic.CurrentPage(kView), Page(0));
    EXPECT_EQ(Logic.BasePages().at(0).PageIndex, 1) << "page 0 of the notebook is the fixed Default";
    EXPECT_TRUE(Logic.MissingModules().isEmpty());
    Logic.ChangePage(QStringLiteral("PageNobodyHas"), kView, nullptr);
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("ChangePage error, incorrect page: PageNobodyHas"));
}

// ---------------------------------------------------------------- the bootloader that answers

// A bootloader that accepts the adapter's family is the adapter's: its identity goes into the
// adapter's information, whose update files are "*.upy"; any other one is the gas ECU's.
TEST_F(LogicFixture, ABootloaderOfTheAdapterFamilyReadsIntoTheAdaptersIdentity) {
    struct Row {
        uint8_t Family;
        bool Adapter;
    };
    // Per the rows, family 98 must route the bootloader's identity to the adapter's information
    // and family 99 to the ECU's.
    for (const Row row : {Row{98, true}, Row{99, false}}) {
        SCOPED_TRACE(int(row.Family));
        auto sim = std::make_unique<sim::TSimulator>();
        sim::TSimEcuIdentity identity;
        identity.BootCompatAppFamily = row.Family;
        identity.BootMainVersion = 7;
        sim->Devices().Register(std::make_shared<sim::TSimBootloader>(sim::TSimBootloaderOptions{}, identity));
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        TCommPorts::Instance().AddExtraPath(sim->PortPath());
        const int port = TCommPorts::Instance().NumberOfPath(sim->PortPath());
        Simulators.push_back(std::move(sim));

        // With only a bootloader behind the port, InitPort puts the manager in bootloader mode.
        // Version 7 must then be readable from the routed information, and both update-file
        // extensions must be unchanged by the routing.
        Logic.InitPort(uint32_t(port), true);
        ASSERT_TRUE(Mgr.BootloaderMode());
        TDeviceInfo& mine = row.Adapter ? Logic.ModuleAdapter()->Info() : Logic.ModuleW5()->Info();
        EXPECT_EQ(Logic.ModuleBootloader()->Device(), &mine);
        EXPECT_EQ(mine.BootMainVersion()->LockedIntValue(), 7);
        EXPECT_EQ(Logic.ModuleAdapter()->Info().UpgraderFileExtension, "*.upy");
        EXPECT_EQ(Logic.ModuleW5()->Info().UpgraderFileExtension, "*.up4");
        // Closed so that the next row's InitPort starts from a closed port; the simulator stays in
        // Simulators for TearDown to stop.
        Mgr.ComPort().Close();
    }
}

// ---------------------------------------------------------------- auto-save against the ECU

TEST_F(LogicFixture, ABurstOfEditsIsWrittenOnceByTheWorker) {
    // Order matters: auto-save is on before the port opens, and the timer thread is enabled only
    // after page 0 is active, so the worker's flush finds the page to write through.
    const int port = AddPort(true);
    Logic.Start();
    Logic.SetAutoSaveChanges(true);
    Logic.InitPort(uint32_t(port), true);
    ASSERT_TRUE(Mgr.DeviceCompatible());
    Logic.ChangePage(QStringLiteral("PageConfigBasic"), kView, nullptr);
    ASSERT_EQ(Logic.ActivePage(), Page(0));
    Mgr.TimerThread().SetEnabled(true);
    // Baseline for counting device writes from here on.
    const int changes = Ecu->Memory().ChangeCount;

    // Five edits in quick succession on the UI thread; the worker is expected to coalesce them
    // into one write of the last value, 1500.
    for (int rpm : {1100, 1200, 1300, 1400, 1500}) U("ConfigSwitchingRpm")->SetIntValue(rpm);

    // The first wait ends at the first flush. The second ends early only if a second write shows
    // up, otherwise it times out after 1.5 s, which is enough for a queued second flush to happen.
    ASSERT_TRUE(EventsUntil([&] { return Page(0)->Writes.load() >= 1 && !Mgr.PendingSettingsWrite(); }));
    // Long enough for a second flush, were one queued.
    EventsUntil([&] { return Page(0)->Writes.load() > 1 || Ecu->Memory().ChangeCount > changes + 1; }, 1500);
    EXPECT_EQ(Page(0)->Writes.load(), 1);
    EXPECT_EQ(Ecu->Memory().ChangeCount, changes + 1) << "one device write";
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1500) << "the last edit";
}

// ---------------------------------------------------------------- port search

struct TSearchRow {
    // Parameter: which port the manager is already set to before the search starts.
    bool EcuInUse; // the port in use is the ECU's, else a silent one
};

class PortSearch : public LogicFixture, public ::testing::WithParamInterface<TSearchRow> {};

// SearchCommPaths lists the candidates in search order, not only the ports probed: with the ECU's
// port in use the step is 1, yet silentA is still listed. The step is the ECU's 1-based position
// in that list, so the search stops at the ECU.
TEST_P(PortSearch, FindsTheEcuAmongSeveralPortsTryingThePortInUseFirst) {
    const int silentA = AddPort(false);
    const int ecu = AddPort(true);
    const int silentB = AddPort(false);
    const int inUse = GetParam().EcuInUse ? ecu : silentB;
    Mgr.ComPort().SetComDevice(uint8_t(inUse));

    Logic.SearchPortStart(0, nullptr);

    const QStringList tried = Logic.SearchCommPaths();
    ASSERT_GE(tried.size(), 3);
    EXPECT_EQ(tried.first(), QStringLiteral("COM%1").arg(inUse));
    EXPECT_TRUE(tried.contains(QStringLiteral("COM%1").arg(silentA)));
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_EQ(int(Mgr.DevicePortNumber()), ecu);
    EXPECT_EQ(int(Config.ComPortNumber()), ecu);
    EXPECT_EQ(Logic.SearchPortStep(), tried.indexOf(QStringLiteral("COM%1").arg(ecu)) + 1)
        << "the search ends at the ECU";
    EXPECT_FALSE(Logic.SearchPortInProgress());
    EXPECT_FALSE(Logic.SearchPortThread().Enabled());
    EXPECT_FALSE(Mgr.OffLineMode());
    // The dialog may go away only after later events, so wait up to the default 10 s before
    // checking it.
    EventsUntil([&] { return Logic.ConnectionDialog() == nullptr; });
    EXPECT_EQ(Logic.ConnectionDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(InUse, PortSearch, ::testing::Values(TSearchRow{true}, TSearchRow{false}));

// Clicks Cancel on the connection dialog as soon as it shows.
void CancelTheSearchOnceItShows(QTimer& Clicker, TLogicW5Zel& Logic) {
    QObject::connect(&Clicker, &QTimer::timeout, [&] {
        if (Logic.ConnectionDialog() && Logic.ConnectionDialog()->isVisible()) {
            Clicker.stop();
            Logic.ConnectionDialog()->BtBCancel()->click();
        }
    });
    Clicker.start(5);
}

// Three silent ports and a 2000 ms pause between them, so the cancel lands before the search can
// finish.
TEST_F(LogicFixture, CancellingTheSearchGoesOffLine) {
    for (int i = 0; i < 3; ++i) AddPort(false);
    QTimer clicker;
    CancelTheSearchOnceItShows(clicker, Logic);

    Logic.SearchPortStart(2000, nullptr); // a long pause between ports: the click comes first

    EXPECT_TRUE(Mgr.OffLineMode());
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Logic.SearchPortInProgress());
    EXPECT_FALSE(Logic.SearchPortThread().Enabled());
}

// The cancelled search's dialog is closed but not yet deleted when the user searches again; a new
// dialog parented to it died with it and the search went off-line by itself.
TEST_F(LogicFixture, ASearchRightAfterACancelledOneFindsTheEcu) {
    AddPort(false);
    QTimer clicker;
    CancelTheSearchOnceItShows(clicker, Logic);
    Logic.SearchPortStart(2000, nullptr);
    ASSERT_TRUE(Mgr.OffLineMode());

    const int ecu = AddPort(true);
    Mgr.SetOffLineMode(false); // as the Connect command does before it searches
    Logic.SearchPortStart(0, nullptr);

    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_EQ(int(Mgr.DevicePortNumber()), ecu);
    EXPECT_FALSE(Mgr.OffLineMode());
}

// ---------------------------------------------------------------- timer brackets

struct TBracketRow {
    bool MainOn;
    bool ThreadOn;
};

class TimerBrackets : public LogicFixture, public ::testing::WithParamInterface<TBracketRow> {};

// Off-line mode keeps the worker idle. The hook records whether both timers are stopped during the
// search and then throws. After the throw, each timer must be back to its row's state, the skip
// flag cleared, the override cursor gone and the atomic section released.
TEST_P(TimerBrackets, AreRestoredWhenTheBracketedWorkThrows) {
    const TBracketRow row = GetParam();
    AddPort(false);
    Mgr.SetOffLineMode(true); // the worker idles instead of identifying on its own
    if (row.MainOn) Ctl.TimerMain().start(50);
    Mgr.TimerThread().SetEnabled(row.ThreadOn);
    bool stoppedInside = false;
    Logic.OnInitPort = [&] {
        stoppedInside = !Ctl.TimerMain().isActive() && !Mgr.TimerThread().Enabled();
        throw std::runtime_error("port change failed");
    };

    EXPECT_THROW(Logic.SearchPort(0, nullptr), std::runtime_error);

    EXPECT_TRUE(stoppedInside) << "both timers stopped while searching";
    EXPECT_EQ(Ctl.TimerMain().isActive(), row.MainOn);
    EXPECT_EQ(Mgr.TimerThread().Enabled(), row.ThreadOn);
    EXPECT_FALSE(Mgr.TimerThreadSkipExecute());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
    // The atomic section is free for another thread.
    std::atomic<bool> taken{false};
    // If the section were still held, the lock would not return and the join would hang the test.
    std::thread other([&] {
        Mgr.AtomicSection().lock();
        taken = true;
        Mgr.AtomicSection().unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    // The hook captures the local stoppedInside by reference, so it is cleared before that local
    // goes out of scope.
    Logic.OnInitPort = nullptr;
}

// The four rows cover every on/off combination of the main timer and the thread timer.
INSTANTIATE_TEST_SUITE_P(States, TimerBrackets,
                         ::testing::Values(TBracketRow{true, true}, TBracketRow{true, false}, TBracketRow{false, true},
                                           TBracketRow{false, false}));

} // namespace
