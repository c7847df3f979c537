/*
 * Checks the manager against a fixture with a parent module Root and a child module Child, each
 * answering through its own simulated device, which a test can make silent or answer as a
 * bootloader. A shared call log records each module's init, read and step in order, so a test
 * asserts the exact sequence that identification and the worker's cycle steps produced. Other
 * tests cover pending settings writes that are delayed and merged, handing the default module name
 * from another thread to the worker, and the worker pausing for skip-execute. The last two tests
 * need no fixture: one checks the session error report and its answers, the other the rule that a
 * protocol serves one module.
 */
#include "support/manager_fixture.h"

#include "services/common.h"
#include "support/scripted_messages.h"

#include <QCoreApplication>
#include <thread>

using namespace w5;
using namespace w5::test;

namespace {

// A form whose settings write is counted; it can react while being written.
struct TCountingSettings : IBaseSettings {
    // Counts first and then runs the optional hook, so a test can act while the manager is inside
    // a write.
    void WriteSettings() override {
        ++Writes;
        if (DuringWrite) DuringWrite();
    }
    // Atomic, so the test thread can read the count while a step on another thread writes the
    // page.
    std::atomic<int> Writes{0};
    std::function<void()> DuringWrite;
};

// Runs cycle steps until `done` or about five seconds have passed.
template <class F> bool StepUntil(TManager& m, F done) {
    // The condition is checked before each step, so an already met condition returns without
    // stepping; 500 steps with a 10 ms pause come to about five seconds.
    for (int i = 0; i < 500 && !done(); ++i) {
        m.TimerThreadWorkStep(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked again after the loop, so a condition met on the last step still counts.
    return done();
}

} // namespace

TEST_F(TManagerFixture, IdentifiesParentBeforeChild) {
    Connect();
    // Each module is initialised and then read, and the parent is handled completely before its
    // child.
    EXPECT_EQ(Log.Calls(), QStringList({"Root:init", "Root:read", "Child:init", "Child:read"}));
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_TRUE(Child->ModuleCompatible());
    EXPECT_TRUE(Mgr.RefreshCommunicationRequired());
    EXPECT_FALSE(Mgr.RefreshCommunicationRequired()) << "read-and-clear";
    // No default module name was set, so the last reconfiguration is the default short one.
    EXPECT_EQ(Logic.ReconfiguredNames(), QStringList({"Root", "Child", "default:short"}));
    EXPECT_EQ(Mgr.InitCommunicationErrorCount(), 0);
    EXPECT_EQ(Logic.UI.Variable("RootTest:Answer")->IntValue(), 0);
}

TEST_F(TManagerFixture, AChildIsNeverServedWithoutItsParent) {
    RootDevice->Silent = true;
    Connect();
    // With Root silent, Child is never asked, and the failed identification is counted once.
    EXPECT_EQ(Log.Calls(), QStringList({"Root:init"})) << "the child waits for its parent";
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_EQ(Mgr.InitCommunicationErrorCount(), 1);

    // The child's own verdict is not enough: ModuleCompatible also needs the parent to be
    // compatible.
    Child->SetInternalModuleCompatible(true);
    EXPECT_FALSE(Child->ModuleCompatible()) << "its own verdict alone does not make it compatible";

    // A silent child leaves the device compatible through its parent.
    RootDevice->Silent = false;
    // Only the child is silent now, so the parent alone keeps the device compatible.
    ChildDevice->Silent = true;
    Log.Clear();
    Mgr.InitCommunication();
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Child->ModuleCompatible());
    EXPECT_FALSE(Child->PresentInSession());
}

TEST_F(TManagerFixture, ADroppedModuleIsIdentifiedAgainInTheCycle) {
    Connect();
    Log.Clear();
    ChildDevice->Silent = true;
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_FALSE(Child->ModuleCompatible());
    EXPECT_TRUE(Mgr.DeviceCompatible());
    // The silent child's exchange is tried twice before the child is dropped, which counts as one
    // repeat.
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 1) << "the failed exchange was repeated once";

    ChildDevice->Silent = false;
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_TRUE(Child->ModuleCompatible());
    // The second step re-identifies the dropped child (init, read) after Root's step and before
    // the child's own step.
    EXPECT_EQ(Log.Calls(), QStringList({"Root:step", "Child:step", "Root:step", "Child:init", "Child:read",
                                        "Child:step"}));
}

TEST_F(TManagerFixture, LosingTheRootSearchesAgainThroughTheLogic) {
    Connect();
    RootDevice->Silent = true;
    // Losing the root makes the whole device incompatible.
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_FALSE(Root->InternalModuleCompatible());

    RootDevice->Silent = false;
    const int before = Logic.InitPorts;
    // The next step asks the logic to search the ports again, exactly once.
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_EQ(Logic.InitPorts, before + 1);
    EXPECT_TRUE(Mgr.DeviceCompatible());
}

TEST_F(TManagerFixture, ABootloaderStopsTheModuleLoop) {
    RootDevice->Bootloader = true;
    Connect();
    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_TRUE(Logic.BootloaderWarning);
    // A bootloader answer stops identification after Root's init, so the child is never asked.
    EXPECT_EQ(Log.Calls(), QStringList({"Root:init"}));

    Log.Clear();
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_TRUE(Log.Calls().isEmpty()) << "the worker does nothing until the controller acts";
    // The step neither steps the modules nor searches the ports.
    EXPECT_EQ(Logic.InitPorts, 0);

    // Off-line mode clears bootloader mode, and a later bootloader answer is ignored without
    // throwing.
    Mgr.SetOffLineMode(true);
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_NO_THROW(Mgr.SetBootloaderMode(true));
    EXPECT_FALSE(Mgr.BootloaderMode()) << "off-line wins over a late bootloader answer";
}

TEST_F(TManagerFixture, ASecondIdentificationWaitsAndGivesUp) {
    Connect();
    Log.Clear();
    std::atomic<bool> inside{false}, release{false};
    // The first identification blocks inside Root's init until release is set, so the second call
    // finds one already running.
    Root->BeforeInit = [&] {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::thread first([&] { Mgr.InitCommunication(); });
    while (!inside) std::this_thread::yield();
    Mgr.InitCommunication(); // returns after about a second without identifying
    // Root's init ran only once, so the second call did not identify.
    EXPECT_EQ(Log.Count("Root:init"), 1);
    EXPECT_TRUE(Mgr.InitCommunicationInProgress());
    release = true;
    first.join();
    EXPECT_FALSE(Mgr.InitCommunicationInProgress());
    EXPECT_TRUE(Mgr.DeviceCompatible());
}

TEST_F(TManagerFixture, EditsWithinTheDelayBecomeOneWrite) {
    Connect();
    TCountingSettings page;
    // Three edits of the same page with bits 1, 2 and 4 become one pending entry.
    for (int i = 0; i < 3; ++i) Mgr.AddPendingSettingsWrite(&page, 1 << i);
    EXPECT_EQ(Mgr.PendingSettingsWriteCount(), 1) << "the same page is merged";
    EXPECT_TRUE(Mgr.PendingSettingsWrite());
    // A step straight after the last edit writes nothing, because the delay has not passed.
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_EQ(page.Writes, 0) << "not before the delay after the last edit";

    ASSERT_TRUE(StepUntil(Mgr, [&] { return page.Writes > 0; }));
    EXPECT_EQ(page.Writes, 1);
    EXPECT_FALSE(Mgr.PendingSettingsWrite());
    EXPECT_TRUE(Mgr.WritingSettingsFinished());
    // The finished flag is read and cleared by one call.
    EXPECT_FALSE(Mgr.WritingSettingsFinished());
    EXPECT_TRUE(Logic.UI.MonitorChanges);
}

// The update page names the module to bring up after a restart on the user-interface thread while
// the worker identifies the devices: the name is handed over under a lock (ThreadSanitizer sees
// the race otherwise), and each identification takes it once.
TEST_F(TManagerFixture, TheDefaultModuleNameIsHandedOverToTheWorkerOnce) {
    // Sets and reads the default name on another thread while five identifications run.
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        while (!stop) {
            Mgr.SetDefaultModuleName(QStringLiteral("Child"));
            (void)Mgr.DefaultModuleName();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 5; ++i) Connect();
    stop = true;
    ui.join();
    // Set once after the thread stops: the next identification uses it and clears it, and the one
    // after that falls back to the default.
    Mgr.SetDefaultModuleName(QStringLiteral("Child"));
    Connect();
    EXPECT_EQ(Logic.ReconfiguredNames().constLast(), QStringLiteral("Child:short"));
    EXPECT_TRUE(Mgr.DefaultModuleName().isEmpty()) << "taken by the identification";
    Connect();
    EXPECT_EQ(Logic.ReconfiguredNames().constLast(), QStringLiteral("default:short"));
}

TEST_F(TManagerFixture, AFormClosedWithinTheDelayIsNotWrittenThrough) {
    Connect();
    TCountingSettings stays;
    auto closed = std::make_unique<TCountingSettings>();
    // Both forms are queued, and then one is destroyed before the delay is over.
    Mgr.AddPendingSettingsWrite(closed.get(), 1);
    Mgr.AddPendingSettingsWrite(&stays, 1);
    closed.reset(); // the dialog closes before the auto-save delay is over
    ASSERT_TRUE(StepUntil(Mgr, [&] { return stays.Writes > 0; })); // AddressSanitizer sees a write through the gone form
    // The destroyed form's entry is gone as well, not only the written one.
    EXPECT_EQ(Mgr.PendingSettingsWriteCount(), 0);
    EXPECT_FALSE(Mgr.PendingSettingsWrite());
}

TEST_F(TManagerFixture, SkipExecuteLeavesTheModulesButSamplesAndFlushes) {
    Connect();
    TCountingSettings page;
    Mgr.AddPendingSettingsWrite(&page, 1);
    // Waits past the delay so that the page's write is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(TManager::PendingWriteDelayMs + 50));
    Log.Clear();
    Mgr.SetTimerThreadSkipExecute(true);
    const int samples = Recorder.Samples;
    // A skip-execute step leaves the modules alone, but still takes one recorder sample and
    // flushes the due write.
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_TRUE(Log.Calls().isEmpty());
    EXPECT_EQ(Recorder.Samples, samples + 1);
    EXPECT_EQ(page.Writes, 1);
    EXPECT_FALSE(Mgr.TimerThreadSkipExecute()) << "consumed by the step";
    Mgr.TimerThreadWorkStep(nullptr);
    // The flag was used up, so the next step runs the modules again.
    EXPECT_EQ(Log.Calls(), QStringList({"Root:step", "Child:step"}));
}

TEST_F(TManagerFixture, TheWorkerThreadRunsTheCycle) {
    Connect();
    Log.Clear();
    Mgr.TimerThread().SetEnabled(true);
    // Up to three seconds for at least three child steps.
    for (int i = 0; i < 300 && Log.Count("Child:step") < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The user interface stops the worker for its own requests; a step in progress ends first.
    Mgr.SetTimerThreadSkipExecute(true);
    Mgr.TimerThread().SetEnabled(false);
    EXPECT_GE(Log.Count("Child:step"), 3);
    const int steps = Log.Count("Root:step");
    Mgr.InitCommunication(); // safe now that the worker is parked
    // No Root step happens during the 50 ms, so the worker stays parked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Log.Count("Root:step"), steps);
    EXPECT_TRUE(Mgr.DeviceCompatible());
}

TEST(ManagerSession, ReportShowsFiveErrorsAndKeepsThemWhenUnanswered) {
    int argc = 0;
    // The application object exists before the message service and the manager are created.
    QCoreApplication app(argc, nullptr);
    TCommon common;
    TScriptedAnswerer answers;
    common.SetMessageService(&answers);
    TManager manager;

    // With nothing registered, nothing is shown and 1 is returned.
    EXPECT_EQ(manager.DisplaySessionCommandErrors(), 1) << "nothing to report";
    EXPECT_TRUE(answers.Shown.empty());

    // Seven errors: the text lists the first five and notes the remaining 7 − 5 = 2.
    for (int i = 1; i <= 7; ++i) manager.RegisterSessionCommandError(QStringLiteral("error %1").arg(i));
    manager.RegisterSessionCommandRepeat();
    manager.RegisterSessionCommandCrcError();
    EXPECT_TRUE(manager.SessionCommunicationErrorsFound());
    EXPECT_EQ(manager.SessionCommandErrorsText(),
              "error 1\r\nerror 2\r\nerror 3\r\nerror 4\r\nerror 5\r\n(2 more...)");

    // An mrBoxOpen answer shows the message once and keeps the errors.
    answers.Answers = {mrBoxOpen};
    EXPECT_EQ(manager.DisplaySessionCommandErrors(), mrBoxOpen);
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_TRUE(answers.Shown[0].Text.startsWith("Communication error(s): \r\n\r\nerror 1\r\n"));
    EXPECT_TRUE(answers.Shown[0].Text.contains("(2 more...)\r\n\r\n\r\nThis device responds incorrectly."));
    EXPECT_TRUE(answers.Shown[0].Text.endsWith(
        "CANCEL - switch to OFF-LINE mode\r\n\r\nIf the problem persists, please contact software distributor."));
    EXPECT_EQ(manager.SessionCommandErrorsCount(), 7) << "unanswered: kept for the next report";

    // An mrNo answer clears the errors.
    answers.Answers = {mrNo};
    EXPECT_EQ(manager.DisplaySessionCommandErrors(), mrNo);
    EXPECT_EQ(manager.SessionCommandErrorsCount(), 0);

    // Once marked reported, the errors no longer count as found; ClearSessionErrors resets both
    // counters and the flag.
    manager.SetSessionCommunicationErrorsReported(true);
    EXPECT_FALSE(manager.SessionCommunicationErrorsFound());
    manager.ClearSessionErrors();
    EXPECT_EQ(manager.SessionCommandRepeatCount(), 0);
    EXPECT_EQ(manager.SessionCommandCrcErrorCount(), 0);
    EXPECT_FALSE(manager.SessionCommunicationErrorsReported());
}

TEST(ModuleContract, AProtocolServesOneModule) {
    TManager manager;
    TComMultiPort port;
    TW5Protocol protocol(&port, 0xC3, 0xD3, 0xEE, 6);
    TGlobalUIState ui;
    TCallLog log;
    TToyModule first("First", &protocol, manager.InternalDevState(), &ui, log);
    // Handing its own protocol to the same module again does not throw.
    EXPECT_NO_THROW(first.SetProtocol(&protocol)) << "again on its own module";
    // A second module built on a protocol that is already in use throws EModuleError.
    try {
        TToyModule second("Second", &protocol, manager.InternalDevState(), &ui, log);
        FAIL() << "a second module took the protocol";
    } catch (const EModuleError& e) {
        EXPECT_EQ(e.Message(),
                  "Unable to use a protocol with initialized SetDeviceCompatible (protocol used in another module)");
    }
    first.SetProtocol(nullptr);
    EXPECT_EQ(first.Protocol(), &protocol) << "none is ignored";

    // A failed read that is not an error frame, with the device compatible: skip, no purge.
    manager.SetDeviceCompatible(true);
    bool ok = false;
    EXPECT_TRUE(first.SkipBecauseOfError(ok, false));
    ok = true;
    // An error frame is skipped and also sets ok to false; a successful read without one is not
    // skipped.
    EXPECT_TRUE(first.SkipBecauseOfError(ok, true));
    EXPECT_FALSE(ok) << "an error frame is a failed read";
    ok = true;
    EXPECT_FALSE(first.SkipBecauseOfError(ok, false));
}
