// The controller's commands that change the ECU, against the simulated ECU over a pseudo-terminal:
// the settings write and its warranty question, the factory reset with its backup, lock and
// unlock, the map clears and set model, clearing the error memory, and the refusals.

#include "main_window_fixture.h"

#include "files/backups.h"
#include "platform/tick_counter.h"
#include "ui/framework/input_box.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace w5::test {
namespace {

// Every message passed to Qt's logging while CollectQtMessage is installed lands here; the lock
// test clears it first and afterwards searches it for both lock codes.
QStringList QtMessages;
// Type and context are dropped because the lock test only checks whether a code's digits appear in
// the text.
void CollectQtMessage(QtMsgType, const QMessageLogContext&, const QString& Message) { QtMessages << Message; }

// Tests that need an ECU call Connect first. The first test never calls it, so the controller has
// no device at all there.
class ControllerOperations : public MainWindowFixture {
protected:
    // The ECU's clock moves only when a test says so: its engine collects no map points and
    // raises no errors behind the test's back.
    void Connect(char Release = 'E', bool Locked = false) {
        sim::TSimEcuOptions Options;
        Options.Release = Release;
        Options.Locked = Locked;
        // 1234 is the ECU's code only when it starts locked. After the lock test locks it with
        // 4711, typing 1234 becomes the wrong code.
        Options.LockCode = 1234;
        Options.ManualClock = true;
        StartProgram(AddPort(true, Options));
        ASSERT_TRUE(ConnectedAndShown());
        // Both timers are stopped so that periodic work cannot run between the steps a test
        // triggers and the checks that follow them.
        Ctl->TimerMain().stop();
        Ctl->TimerThreadStop();
        // Questions, answers and beeps left over from connecting are discarded, so counts such as
        // `Beeps == 0` at a test's end cover only that test's own commands.
        Answers.Shown.clear();
        Answers.Answers.clear();
        Beeps = 0;
    }
    QAction* A(const char* Name) const { return Ctl->Action(QString::fromLatin1(Name)); }
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }
    // The value is read as 16 bits from the simulated ECU's configuration bytes at kSwitchingRpm.
    // This shows what really reached the ECU, not the program's copy of it.
    int SwitchingRpmInEcu() const { return sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm); }
    // An empty list means no backup file was written.
    QStringList Backups() const { return BackupFiles(Config.BackupsDir()); }
    // A file that cannot be opened gives an empty string, so a `contains` check on a missing
    // backup fails instead of aborting.
    static QString Text(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A request counts only if it is longer than two bytes, its first byte is 0xC3 and byte 2
    // equals cmdWriteModel. A two-byte request never counts.
    int ModelWrites() const {
        int n = 0;
        for (const QByteArray& r : Simulators.back()->Requests())
            if (r.size() > 2 && uint8_t(r[0]) == 0xC3 && r[2] == TModuleW5::cmdWriteModel) ++n;
        return n;
    }
    // A page whose write sends the ECU's configuration, made the active page.
    TTestPage* ActivateTestPage() {
        // The view index is taken from the last entry of BasePages, which this code treats as the
        // page just created in the second window.
        auto* page = TBasePage::Create<TTestPage>(Windows[1].get(), QStringLiteral("PageConfigBasic"), Logic.ModuleW5());
        const int view = Logic.BasePages().back().ViewIndex;
        // The window is changed before the page, and ActConfigBasic is passed as the page's
        // action. The settings test then asserts that this page is the active one.
        Logic.ChangeWindow(view);
        Logic.ChangePage(QStringLiteral("PageConfigBasic"), view, A("ActConfigBasic"));
        return page;
    }
    // Each command, executed even when its action is disabled, only beeps.
    void ExpectRefused(const QStringList& Names) {
        // Each action is made visible and enabled so that `trigger` really runs its command. The
        // command must then add exactly one beep and show no question.
        for (const QString& name : Names) {
            const int beeps = Beeps;
            Answers.Shown.clear();
            QAction* a = Ctl->Action(name);
            a->setVisible(true);
            a->setEnabled(true);
            a->trigger();
            EXPECT_EQ(Beeps, beeps + 1) << name.toStdString();
            // The streamed text is built only when the expectation fails, that is, when Shown is
            // non-empty, so `front()` always has an element.
            EXPECT_TRUE(Answers.Shown.empty()) << name.toStdString() << ": " << Answers.Shown.front().Text.toStdString();
        }
    }
};

// These are the twelve commands that need a connected, unlocked ECU. Unlock is kept out of this
// list because a locked ECU must still accept it.
const QStringList DeviceCommands = {
    "ActSettingsWrite",      "ActViewSettingsWrite",          "ActFactorySettings",         "ActFactorySettingsFirmware",
    "ActDeviceLock",         "ActCalibrationSetModel",        "ActCalibrationClearMapGas",  "ActCalibrationClearMapPetrol",
    "ActCalibrationAbortAutoVerify", "ActDiagnosticReadErrors", "ActDiagnosticClearErrors", "ActOBDAdaptReset"};
const QStringList ObdCommands = {"ActOBDConnect", "ActOBDDisconnect", "ActOBDDetect", "ActOBDReadErrors",
                                 "ActOBDClearErrors"};

// ValidateDeviceLockString accepts only four digits from 0001 to 9999. "0000" is zero, "123" and
// "12345" have the wrong length, and "12a4", "+123" and " 123" each contain a character that is
// not a digit.
TEST(DeviceLockString, FourDigitsMeaningOneToNineThousandNineHundredNinetyNine) {
    const std::pair<const char*, bool> cases[] = {{"0000", false}, {"123", false},  {"12345", false}, {"12a4", false},
                                                  {"+123", false}, {" 123", false}, {"0001", true},   {"9999", true},
                                                  {"4711", true}};
    for (const auto& [text, expected] : cases) {
        // The flag starts as the opposite of the expected result, so a call that never sets it
        // fails every case.
        bool valid = !expected;
        TController::ValidateDeviceLockString(QString::fromLatin1(text), valid);
        EXPECT_EQ(valid, expected) << text;
    }
}

// Even unlock and all the OBD commands must beep here. DetermineCamshaftDivider is not an action,
// so it is called directly and must beep as well.
TEST_F(ControllerOperations, WithoutADeviceEveryCommandOnlyBeeps) {
    ExpectRefused(DeviceCommands + ObdCommands + QStringList{"ActDeviceUnlock"});
    const int beeps = Beeps;
    Ctl->DetermineCamshaftDivider();
    EXPECT_EQ(Beeps, beeps + 1);
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(ControllerOperations, ALockedEcuRefusesEveryCommandButUnlockAndKeepsItsData) {
    // The ECU starts locked with the fixture's code 1234.
    Connect('E', true);
    ASSERT_TRUE(Logic.DeviceLocked());
    EXPECT_FALSE(A("ActDeviceLock")->isEnabled());
    EXPECT_TRUE(A("ActDeviceUnlock")->isEnabled());
    // A full copy of the memory is kept so that gas points and configuration can be compared after
    // every refusal.
    const sim::TSimEcuMemory before = Ecu->Memory();
    // Unlock is left out because it is the one command that stays enabled.
    ExpectRefused(DeviceCommands + ObdCommands);
    EXPECT_EQ(Ecu->Memory().GasPoints, before.GasPoints);
    EXPECT_EQ(Ecu->Memory().Config, before.Config);
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(ControllerOperations, WithoutTheObdModuleTheObdCommandsBeepAndReleaseBCannotResetTheAdaptation) {
    // On a release 'B' ECU, ActOBDAdaptReset must beep and ask nothing, just like the five OBD
    // commands.
    Connect('B');
    ExpectRefused(ObdCommands + QStringList{"ActOBDAdaptReset"});
}

TEST_F(ControllerOperations, SettingsWriteAsksTheWarrantyQuestionOnceAndNoWritesNothing) {
    Connect();
    TTestPage* page = ActivateTestPage();
    ASSERT_EQ(Logic.ActivePage(), page);
    // Written at once, not queued for the worker (the program starts with auto-save on).
    A("ActSettingsAutoSave")->setChecked(false);
    // `setChecked` does not trigger the action, so the logic's flag is switched off directly as
    // well.
    Logic.SetAutoSaveChanges(false);
    Main->UpdateGUIToHardware(); // the settings commands show again
    // This recomputes the enabled states, which the assertion that ActSettingsWrite is enabled
    // depends on.
    Ctl->UpdateSettingsActions(true);
    const int before = SwitchingRpmInEcu();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // With a stored value of, say, 3000, the ECU must still hold 3000 after the No and hold
        // 3100 after the Yes.
        U("ConfigSwitchingRpm")->SetIntValue(before + 100);
    }
    // The UI state is marked modified so that the write has an edit to send.
    Logic.UIState()->SetModified(true);
    QAction* write = A("ActSettingsWrite");
    ASSERT_TRUE(write->isEnabled());

    // The queued answer refuses the warranty question. Nothing may be written, and the edit must
    // survive.
    Answers.Answers = {mrNo};
    write->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text,
              QStringLiteral("Changing settings may invalidate warranty.\r\n\r\nContinue and write changes to device?"));
    EXPECT_EQ(page->Writes, 0);
    EXPECT_EQ(SwitchingRpmInEcu(), before);
    EXPECT_TRUE(Logic.UIState()->Modified()) << "the edit is still there";

    // The question is shown again and accepted. The page writes once, the ECU holds the new value,
    // and the modified flag is cleared.
    Answers.Answers = {mrYes};
    write->trigger();
    EXPECT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(page->Writes, 1);
    EXPECT_EQ(SwitchingRpmInEcu(), before + 100);
    EXPECT_FALSE(Logic.UIState()->Modified());
    EXPECT_TRUE(Logic.ModuleW5()->WriteSettingsPerformed());

    // Accepted once in this run: later writes ask nothing.
    write->trigger();
    // Shown is still 2 after the third trigger, so no further question was asked.
    EXPECT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(page->Writes, 2);
    EXPECT_EQ(Beeps, 0);
}

TEST_F(ControllerOperations, SwitchingAutoSaveWritesTheEditsWithoutAskingAndTheWriteCommandFollowsIt) {
    Connect();
    TTestPage* page = ActivateTestPage();
    // Auto-save is switched off in the logic, in the configuration and on the action, so the first
    // trigger below turns it on.
    Logic.SetAutoSaveChanges(false);
    Config.SetAutoSave(false);
    QAction* autoSave = A("ActSettingsAutoSave");
    autoSave->setChecked(false);
    autoSave->setVisible(true); // this product keeps it out of sight; Qt runs no hidden action

    // Turning auto-save on writes the pending edits without a question, stores the choice in the
    // configuration and disables the write command.
    autoSave->trigger();
    EXPECT_TRUE(autoSave->isChecked());
    EXPECT_EQ(page->Writes, 1) << "the edits so far went to the device";
    EXPECT_TRUE(Answers.Shown.empty()) << Answers.Shown.front().Text.toStdString();
    EXPECT_TRUE(Logic.AutoSaveChanges());
    EXPECT_EQ(Logic.AutoSaveState(), asUnchanged);
    EXPECT_TRUE(Config.AutoSave());
    EXPECT_FALSE(A("ActSettingsWrite")->isEnabled());

    // Turning it off writes again, giving a second page write, and makes the write command
    // available.
    autoSave->trigger();
    EXPECT_EQ(page->Writes, 2);
    EXPECT_FALSE(Logic.AutoSaveChanges());
    EXPECT_FALSE(Config.AutoSave());
    EXPECT_TRUE(A("ActSettingsWrite")->isEnabled());
}

TEST_F(ControllerOperations, LockAndUnlockForwardTheCodeThatIsNeverShownNorLogged) {
    Connect();
    QtMessages.clear();
    // The previous handler is kept, and TRestore reinstalls it in its destructor, however the test
    // body ends.
    const QtMessageHandler previous = qInstallMessageHandler(CollectQtMessage);
    struct TRestore {
        QtMessageHandler Handler;
        ~TRestore() { qInstallMessageHandler(Handler); }
    } restore{previous};
    // The history is cleared so that only the lock and unlock traffic is searched for the codes.
    Com.ClearExecutionHistory();

    QString typed, title, prompt;
    // This callback stands in for the user. It checks that the box hides the input and takes at
    // most four characters, that "0000" leaves OK disabled, and then types `typed` and clicks OK.
    Ctl->OnShowInputBox = [&](TInputBoxDialog& box) {
        title = box.windowTitle();
        prompt = box.findChild<QLabel*>(QStringLiteral("LblText"))->text();
        EXPECT_EQ(box.Edit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box.Edit()->maxLength(), 4);
        box.Edit()->setText(QStringLiteral("0000"));
        EXPECT_FALSE(box.OkButton()->isEnabled());
        box.Edit()->setText(typed);
        EXPECT_TRUE(box.OkButton()->isEnabled());
        box.OkButton()->click();
    };

    // Locking with 4711 must change the ECU's memory and, since the readings are read at once,
    // switch the enabled states of lock and unlock.
    typed = QStringLiteral("4711");
    A("ActDeviceLock")->trigger();
    EXPECT_EQ(title, QStringLiteral("Protect modifications with password"));
    EXPECT_EQ(prompt, QStringLiteral("Enter password (4 digits) to lock the device:"));
    EXPECT_TRUE(Ecu->Memory().Locked);
    EXPECT_EQ(Ecu->Memory().LockCode, 4711);
    EXPECT_TRUE(Logic.DeviceLocked()) << "the readings were read at once";
    EXPECT_FALSE(A("ActDeviceLock")->isEnabled());
    EXPECT_TRUE(A("ActDeviceUnlock")->isEnabled());

    // 1234 no longer matches the ECU's code, so the unlock costs exactly one beep and the ECU
    // stays locked.
    typed = QStringLiteral("1234");
    A("ActDeviceUnlock")->trigger();
    EXPECT_EQ(title, QStringLiteral("Remove modifications password"));
    EXPECT_EQ(prompt, QStringLiteral("Enter password (4 digits) to unlock the device:"));
    EXPECT_EQ(Beeps, 1) << "a wrong code is refused";
    EXPECT_TRUE(Ecu->Memory().Locked);

    typed = QStringLiteral("4711");
    // The two ticks bracket the unlock so that the reminder's scheduled tick can be checked
    // against both ends.
    const uint32_t start = GetTickCount();
    A("ActDeviceUnlock")->trigger();
    const uint32_t end = GetTickCount();
    EXPECT_EQ(Beeps, 1);
    EXPECT_FALSE(Ecu->Memory().Locked);
    EXPECT_FALSE(Logic.DeviceLocked());
    EXPECT_TRUE(A("ActDeviceLock")->isEnabled());
    // The update reminder comes 100 ms after the unlock.
    const uint32_t reminder = Ctl->CheckUpgradeTickCount();
    // On failure, the message shows how far after start the reminder was scheduled.
    EXPECT_TRUE(TickReached(reminder, start + 100) && TickReached(end + 101, reminder)) << reminder - start;

    EXPECT_EQ(Logic.ModuleW5()->DeviceLockCode(), 0) << "the module forgets the code once it is sent";
    // Nothing the program logs carries the code (the braces hold the source, thread and time).
    QString history = Com.GetExecutionHistory();
    // Each brace group without a closing brace inside is removed, so a timestamp that happens to
    // contain 4711 or 1234 cannot fail the check.
    history.remove(QRegularExpression(QStringLiteral("\\{[^}]*\\}")));
    // Three logs are checked: the command history, Qt's messages and the session's command errors.
    for (const QString& log : {history, QtMessages.join('\n'), Mgr.SessionCommandErrors().join('\n')}) {
        EXPECT_FALSE(log.contains(QStringLiteral("4711"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("1234"))) << log.toStdString();
    }
}

TEST_F(ControllerOperations, FactorySettingsNoChangesNothingYesResetsTheEcuAfterABackup) {
    Connect();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The edit is written to the ECU with every configuration section, so the ECU holds 1717
        // before any reset.
        U("ConfigSwitchingRpm")->SetIntValue(1717);
    }
    {
        std::lock_guard atomic(Mgr.AtomicSection());
        ASSERT_TRUE(Logic.ModuleW5()->WriteConfiguration(TModuleW5::ConfigurationSections()));
    }
    ASSERT_EQ(SwitchingRpmInEcu(), 1717);
    const QString question = QStringLiteral("Caution! Program will write default settings into device. Save?");

    // Refusing leaves 1717 in the ECU and writes no backup.
    Answers.Answers = {mrNo};
    A("ActFactorySettings")->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, question);
    EXPECT_EQ(SwitchingRpmInEcu(), 1717);
    EXPECT_TRUE(Backups().isEmpty());

    Answers.Shown.clear();
    // Accepting first backs up, then writes the factory value, then reads the settings back, so
    // the variable matches the ECU afterwards.
    Answers.Answers = {mrYes};
    A("ActFactorySettings")->trigger();
    EXPECT_EQ(SwitchingRpmInEcu(), sim::Get16(sim::TSimEcuMemory::Factory().Config, sim::cfg::kSwitchingRpm));
    EXPECT_EQ(U("ConfigSwitchingRpm")->LockedIntValue(), SwitchingRpmInEcu()) << "the settings were read back";
    EXPECT_FALSE(Mgr.ResettingDeviceSettings());
    const QStringList backups = Backups();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().endsWith(QStringLiteral("_factory-settings.ddf")));
    const QString path = QDir(Config.BackupsDir()).filePath(backups.front());
    // The CR LF on both sides match the whole line, so a value such as 17170 would not pass. The
    // backup holds 1717, which proves it was taken before the reset.
    EXPECT_TRUE(Text(path).contains(QStringLiteral("\r\nConfigSwitchingRpm=1717\r\n"))) << "what the ECU had";
    ASSERT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(Answers.Shown[0].Text, question);
    EXPECT_TRUE(Answers.Shown[1].Text.contains(path)) << Answers.Shown[1].Text.toStdString();
}

TEST_F(ControllerOperations, ClearMapsAndSetModelAskFirstSaveABackupAndTellTheMapPage) {
    Connect();
    const int gasPoints = Ecu->Memory().GasPoints;
    ASSERT_GT(gasPoints, 0);
    ASSERT_GT(Ecu->Memory().PetrolPoints, 0);
    int setModelCalls = 0, gasCalls = 0, petrolCalls = 0;
    // gasSender starts non-null and petrolSender starts null. Each later expectation can then only
    // pass if its callback really set the value.
    QObject* gasSender = this->Ctl.get();
    QObject* petrolSender = nullptr;
    // The page is told about the new model before any model write is sent.
    Ctl->SetOnPageModelDoSetModel([&](QObject* Sender) {
        ++setModelCalls;
        EXPECT_EQ(Sender, nullptr);
        EXPECT_EQ(ModelWrites(), 0) << "before the model is written";
    });
    Ctl->SetOnPageMapAfterClearGasMap([&](QObject* Sender) {
        ++gasCalls;
        gasSender = Sender;
    });
    Ctl->SetOnPageMapAfterClearPetrolMap([&](QObject* Sender) {
        ++petrolCalls;
        petrolSender = Sender;
    });

    // Refusing the warranty question leaves the gas map, the map page and the backups directory
    // unchanged.
    Answers.Answers = {mrNo};
    A("ActCalibrationClearMapGas")->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("Changing settings may invalidate warranty.\r\n\r\nClear GAS map?"));
    EXPECT_EQ(Ecu->Memory().GasPoints, gasPoints);
    EXPECT_EQ(gasCalls, 0);
    EXPECT_TRUE(Backups().isEmpty());

    Answers.Shown.clear();
    // Accepting clears the gas points, tells the page with a null sender, flags a full reread of
    // the gas map and writes a "_clear-map" backup whose path the last message names.
    Answers.Answers = {mrYes};
    A("ActCalibrationClearMapGas")->trigger();
    EXPECT_EQ(Ecu->Memory().GasPoints, 0);
    EXPECT_EQ(gasCalls, 1);
    EXPECT_EQ(gasSender, nullptr);
    EXPECT_TRUE(Logic.ModuleW5()->ReadAllGasMapBlocks()) << "the worker reads the whole map again";
    QStringList backups = Backups();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().endsWith(QStringLiteral("_clear-map.ddf")));
    EXPECT_TRUE(Answers.Shown.back().Text.contains(QDir(Config.BackupsDir()).filePath(backups.front())));

    Answers.Shown.clear();
    Answers.Answers = {mrYes};
    A("ActCalibrationClearMapPetrol")->trigger();
    // The warranty was already accepted, so the petrol question carries no warranty text. The page
    // receives the triggering action as sender.
    EXPECT_EQ(Answers.Shown.front().Text, QStringLiteral("Clear PETROL map?")) << "the warranty was accepted";
    EXPECT_EQ(Ecu->Memory().PetrolPoints, 0);
    EXPECT_EQ(petrolCalls, 1);
    EXPECT_EQ(petrolSender, A("ActCalibrationClearMapPetrol"));

    // The recorded requests are cleared so that ModelWrites counts only what set model sends.
    Simulators.back()->ClearRequests();
    Answers.Shown.clear();
    Answers.Answers = {mrYes};
    // Set model asks once, tells the page, writes the model once, clears the gas map again
    // (gasCalls becomes 2) and resets LocalModelManualChange. The three confirmed commands leave
    // three backups.
    A("ActCalibrationSetModel")->trigger();
    EXPECT_EQ(Answers.Shown.front().Text, QStringLiteral("Set model and clear GAS map?"));
    EXPECT_EQ(setModelCalls, 1);
    EXPECT_EQ(ModelWrites(), 1);
    EXPECT_EQ(gasCalls, 2);
    EXPECT_EQ(U("LocalModelManualChange")->LockedIntValue(), 0);
    EXPECT_EQ(Backups().size(), 3);
    EXPECT_EQ(Beeps, 0);
}

TEST_F(ControllerOperations, ClearingTheDiagnosticCodesEmptiesTheEcusErrorMemory) {
    Connect();
    // The test expects error 3 to be recorded at index 2 of the ECU's error memory.
    Ecu->ProvokeError(3);
    ASSERT_TRUE(Ecu->Memory().Errors[2].Occurred);
    Answers.Answers = {mrNo};
    A("ActDiagnosticClearErrors")->trigger();
    EXPECT_TRUE(Ecu->Memory().Errors[2].Occurred);

    Answers.Shown.clear();
    Answers.Answers = {mrYes};
    A("ActDiagnosticClearErrors")->trigger();
    // On the Yes run exactly one question is shown, ending with the clear question. The error flag
    // and the count of active errors both drop to zero.
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_TRUE(Answers.Shown[0].Text.endsWith(QStringLiteral("Clear diagnostic codes?")));
    EXPECT_FALSE(Ecu->Memory().Errors[2].Occurred);
    EXPECT_EQ(Ecu->Memory().ActiveErrors, 0u);
    // The flag must be set so that the page shows the error memory read after clearing.
    EXPECT_TRUE(Mgr.UpdateUIRequired()) << "the page shows the error memory read afterwards";
}

TEST_F(ControllerOperations, HiddenModelActionsTakeTheirKeysOnlyWhileAPageWantsThem) {
    QAction* read = A("ActHiddenModelManualRead");
    QAction* write = A("ActHiddenModelManualWrite");
    QAction* fuel = A("ActHiddenSwitchFuel");
    // With model actions on and fuel off, read and write are enabled with Escape and Return. The
    // fuel action is disabled but keeps Space.
    Ctl->EnableHiddenModelActions(true, false);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
    EXPECT_FALSE(fuel->isEnabled());
    EXPECT_EQ(read->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(write->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(fuel->shortcut(), QKeySequence(Qt::Key_Space));
    // Reversing the flags enables fuel and disables read and write, and it also removes their
    // keys, so Escape and Return are free again.
    Ctl->EnableHiddenModelActions(false, true);
    EXPECT_FALSE(read->isEnabled());
    EXPECT_FALSE(write->isEnabled());
    EXPECT_TRUE(fuel->isEnabled());
    EXPECT_TRUE(read->shortcut().isEmpty());
    EXPECT_TRUE(write->shortcut().isEmpty());
    // All three stay visible so their keys can fire, yet they are of the hidden kind, which keeps
    // them out of every menu.
    for (QAction* a : {read, write, fuel}) {
        EXPECT_EQ(TController::ActionKind(a), akHidden) << "never in a menu";
        EXPECT_TRUE(a->isVisible()) << "Qt fires no key of an invisible action";
    }
}

} // namespace
} // namespace w5::test
