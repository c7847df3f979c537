// The controller's file, documentation, view, language and close commands, and the settings-dialog
// launcher, against the simulated ECU over a pseudo-terminal with every box answered by script.

#include "main_window_fixture.h"

#include "app/custom.h"
#include "app/dialogs/dlg_config_select.h"
#include "files/config_file.h"
#include "services/ini_file.h"
#include "platform/folders.h"
#include "support/back_to_english.h"
#include "support/no_room_for_files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace w5::test {
namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare alike in the checks below.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is truncated first, so `Data` replaces any earlier text. A failed open stops only this
// helper; the calling test goes on with the failure recorded.
void WriteAll(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

// A file's text without its save moment, which differs between two saves of the same settings.
QByteArray WithoutSaveDate(QByteArray Text) {
    // Splitting on '\n' leaves each '\r' on its line, and the join puts back the same separators.
    // Only lines beginning with "SaveDate=", in any section, are dropped.
    QList<QByteArray> lines = Text.split('\n');
    lines.removeIf([](const QByteArray& l) { return l.startsWith("SaveDate="); });
    return lines.join('\n');
}

// Tests of the controller's commands. Each file dialog is answered from a scripted list and
// recorded in `Dialogs`, so a test can check both what was asked and what happened.
class ControllerFiles : public MainWindowFixture {
protected:
    // A simulated ECU with `Options` on a listed pseudo-terminal; returns its COM number.
    int AddEcu(const sim::TSimEcuOptions& Options) { return AddPort(true, Options); }

    // On failure, the message lists the texts of every box shown, joined by " | ".
    void Connect(int Port) {
        StartProgram(Port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }

    // Every file dialog answers with the next of `Paths` (empty: Cancel) and is recorded.
    void AnswerFileDialogs(QStringList Paths) {
        // `Paths` is captured by value in a mutable lambda, so each dialog takes the next answer
        // from this copy. A later call replaces the handler with a fresh list. The request is
        // recorded before it is answered, so cancelled dialogs are counted too.
        Ctl->OnFileDialog = [this, Paths](const TFileDialogRequest& Request) mutable {
            Dialogs.push_back(Request);
            return Paths.isEmpty() ? QString() : Paths.takeFirst();
        };
    }

    // Creates the named subfolder, and any missing parents, inside the fixture's `Folder`. The
    // check does not stop the test, so the path is returned even if creation failed.
    QString Dir(const char* Name) {
        const QString d = Folder.filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(QDir().mkpath(d));
        return d;
    }

    // Looks up a variable of the logic's UI state by its name.
    TVariable* UI(const char* Name) { return Logic.UIState()->Variable(QString::fromLatin1(Name)); }

    // Every file dialog request, in the order made; a test may clear it between steps.
    std::vector<TFileDialogRequest> Dialogs;
};

TEST_F(ControllerFiles, SaveWritesWhatTheEngineWritesAndTheNextDialogOpensInItsFolder) {
    Connect(AddPort(true));
    // Nothing moves while the two files are written.
    Ctl->TimerThreadStop();
    Ctl->TimerMain().stop();
    // The dialog's answer has no extension. The dialog's default suffix "ddf" makes the written
    // file golf.ddf (see `saved` below).
    const QString folder = Dir("cars");
    const QString startFolder = Config.ProgramDataDir();
    AnswerFileDialogs({folder + QStringLiteral("/golf")});

    // The command runs to its end inside trigger(): the dialog, the write and the folder change
    // are all done when it returns.
    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();

    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Save);
    EXPECT_EQ(Dialogs[0].Directory, startFolder);
    EXPECT_EQ(Dialogs[0].DefaultSuffix, QStringLiteral("ddf"));
    EXPECT_EQ(Dialogs[0].Filters, QStringList({QStringLiteral("Settings files (*.ddf)"), QStringLiteral("All files (*.*)")}));
    const QString saved = folder + QStringLiteral("/golf.ddf");
    // The engine's own writer saves the same sections and versions to a reference file, so the
    // command's output is compared with it rather than with fixed text.
    const QString expected = Folder.filePath(QStringLiteral("engine.ddf"));
    ASSERT_TRUE(SaveConfigFile(Logic, expected, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    const QByteArray text = ReadAll(saved);
    EXPECT_TRUE(text.contains("[AppBasic]"));
    EXPECT_EQ(WithoutSaveDate(text), WithoutSaveDate(ReadAll(expected)));
    // After a save, the program's data folder moves to the saved file's folder, with a trailing
    // '/'.
    EXPECT_EQ(Config.ProgramDataDir(), folder + QLatin1Char('/'));
    EXPECT_EQ(Ctl->LastOpenSaveConfigPath(), saved);
    // The manager's writing flag is cleared again once the save ends.
    EXPECT_EQ(Mgr.WritingSettingsToFile(), false);
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();

    // The next save proposes the same name where it was saved; another port forgets the name.
    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].Directory, folder + QLatin1Char('/'));
    EXPECT_EQ(Dialogs[1].FileName, QStringLiteral("golf.ddf"));
    // Changing port clears the remembered file name.
    Ctl->BeforeChangePort();
    EXPECT_TRUE(Ctl->LastOpenSaveConfigFileName().isEmpty());
}

TEST_F(ControllerFiles, LoadWritesTheFileToTheEcuAndReadsEverythingBack) {
    Connect(AddPort(true));
    // The simulated ECU starts with fuel type 1, which the edited file changes to 2.
    ASSERT_EQ(UI("ConfigFuelType")->LockedIntValue(), 1);
    // ChangeCount rises when the ECU records a change. The later check uses it to prove the ECU
    // really took the file.
    const int changesBefore = Ecu->Memory().ChangeCount;
    // The ECU's own settings with the fuel changed to CNG.
    const QString path = Dir("cars") + QStringLiteral("/cng.ddf");
    // The worker thread is held only while the file is written. It runs again before the load,
    // which talks to the ECU.
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    QByteArray text = ReadAll(path);
    // The file has CRLF line ends. Matching the whole line, with both line breaks, changes only
    // this key and no other key whose name ends the same way.
    ASSERT_TRUE(text.contains("\r\nConfigFuelType=1\r\n"));
    text.replace("\r\nConfigFuelType=1\r\n", "\r\nConfigFuelType=2\r\n");
    WriteAll(path, text);
    AnswerFileDialogs({path});
    AnswerReports(WriteAsShown); // the report stands in for "Load configuration into device?"

    Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();

    // Exactly one report was shown before the write, and `WriteAsShown` answered it.
    EXPECT_EQ(ReportsShown, 1);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_FALSE(Dialogs[0].Save);
    EXPECT_TRUE(Logic.LastLoadConfig().Loaded) << Logic.LastLoadConfig().Refusal.toStdString();
    EXPECT_EQ(Ctl->LastOpenSaveConfigPath(), path);
    // The manager's reading flag is cleared once the load ends.
    EXPECT_FALSE(Mgr.ReadingSettingsFromFile());
    // The ECU took the file (it recorded the change), and what the screen shows was read back
    // from it afterwards: the new change record, and the fuel.
    const sim::TSimEcuMemory ecu = Ecu->Memory();
    EXPECT_GT(ecu.ChangeCount, changesBefore);
    EXPECT_EQ(UI("LastModificationIdx")->LockedIntValue(), ecu.LastModificationIdx);
    EXPECT_EQ(UI("ConfigFuelType")->LockedIntValue(), 2);
}

TEST_F(ControllerFiles, CancelledDialogsAndARefusedReplaceChangeNothing) {
    Connect(AddPort(true));
    const int changesBefore = Ecu->Memory().ChangeCount;
    const QString folder = Dir("cars");
    const QString old = folder + QStringLiteral("/old.ddf");
    WriteAll(old, "kept");
    const QString startFolder = Config.ProgramDataDir();
    // An empty list: every file dialog is cancelled.
    AnswerFileDialogs({});

    Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();
    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();
    // Both dialogs were shown and cancelled. The data folder is unchanged and no box was shown.
    EXPECT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Config.ProgramDataDir(), startFolder);
    EXPECT_TRUE(Answers.Shown.empty());

    // The existing file is not replaced: the dialog comes again, and is cancelled.
    Dialogs.clear();
    AnswerFileDialogs({old});
    // No is the answer to the replace question.
    Answers.Answers = {mrNo};
    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("old.ddf already exists.\r\nDo you want to replace it?"));
    // The first dialog was answered with old.ddf. After No, the dialog opens again proposing that
    // name and is cancelled, because the list is used up.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].FileName, QStringLiteral("old.ddf"));
    EXPECT_EQ(ReadAll(old), QByteArray("kept"));
    // No path is remembered when nothing was saved.
    EXPECT_TRUE(Ctl->LastOpenSaveConfigPath().isEmpty());
    EXPECT_EQ(Ecu->Memory().ChangeCount, changesBefore);
}

TEST_F(ControllerFiles, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    Connect(AddPort(true));
    const QString path = Dir("cars") + QStringLiteral("/car.ddf");
    WriteAll(path, "old settings");
    AnswerFileDialogs({path});
    Answers.Answers = {mrYes}; // replace it

    {
        // This object exists only inside the braces. The save runs while it is in scope, and the
        // effect ends with the block.
        TNoRoomForFiles full; // the new text has nowhere to go
        Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();
    }

    // Two boxes: first the replace question, then the error.
    ASSERT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(Answers.Shown[1].Kind, mtError);
    // Only the beginning is compared, because the reason for the failure follows the path.
    EXPECT_TRUE(Answers.Shown[1].Text.startsWith(QStringLiteral("Cannot save configuration file:\r\n") + path));
    // The file the dialog named still holds its old text after the failed write.
    EXPECT_EQ(ReadAll(path), QByteArray("old settings"));
    EXPECT_TRUE(Ctl->LastOpenSaveConfigPath().isEmpty());
    EXPECT_FALSE(Mgr.WritingSettingsToFile());
}

TEST_F(ControllerFiles, ASaveNeverWritesThroughALinkPlantedAtATemporaryName) {
    Connect(AddPort(true));
    const QString folder = Dir("cars");
    const QString path = folder + QStringLiteral("/car.ddf");
    const QString victim = Dir("elsewhere") + QStringLiteral("/victim.txt");
    WriteAll(victim, "not the program's");
    // A link where a writer with a fixed temporary name would open its file.
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral(".tmp")));
    AnswerFileDialogs({path});

    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();

    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    // The file the link points to is unchanged.
    EXPECT_EQ(ReadAll(victim), QByteArray("not the program's"));
    // The saved file is a plain file, not a link.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(ReadAll(path).contains("[AppBasic]"));
    // Nothing of the write is left beside the file.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("car.ddf"), QStringLiteral("car.ddf.tmp")}));
}

// A file far larger than any configuration file is refused before it is read, with the reason.
TEST_F(ControllerFiles, AFileFarTooLargeIsRefusedSayingSo) {
    // The file begins as a real configuration file written by the engine, so the size alone is
    // what gets it refused.
    Connect(AddPort(true));
    const int changesBefore = Ecu->Memory().ChangeCount;
    const QString path = Dir("cars") + QStringLiteral("/huge.ddf");
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    // A real file, then 5 MB of comment.
    WriteAll(path, ReadAll(path) + ';' + QByteArray(5 * 1024 * 1024, 'x') + "\r\n");
    AnswerFileDialogs({path});
    // Three Yes answers are queued, so any question would be agreed to. The single box shown
    // proves the load stopped at the size check.
    Answers.Answers = {mrYes, mrYes, mrYes};

    Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();

    EXPECT_FALSE(Logic.LastLoadConfig().Loaded);
    ASSERT_EQ(Answers.Shown.size(), 1u) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    // The real file plus 5 MiB of comment shows as "5.0 MB", against the stated limit of 4 MB.
    EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("Cannot open configuration file:\r\n") + path +
                                         QStringLiteral("\r\n\r\nThe file is 5.0 MB, far larger than a configuration "
                                                        "file can be (4 MB at most). It is not a configuration file."));
    // The ECU recorded no change.
    EXPECT_EQ(Ecu->Memory().ChangeCount, changesBefore);
}

// A load that takes long shows its progress, and Cancel stops it before anything changes.
TEST_F(ControllerFiles, ALongLoadShowsItsProgressAndCancelStopsIt) {
    Connect(AddPort(true));
    const int changesBefore = Ecu->Memory().ChangeCount;
    const QString path = Dir("cars") + QStringLiteral("/car.ddf");
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    AnswerFileDialogs({path});
    Answers.Answers = {mrYes};
    // Every load counts as a long one here: the box shows at once rather than after half a second.
    Logic.LoadProgressDelayMs = 0;
    // The user clicks Cancel as soon as the box shows.
    QString label;
    // A zero-interval timer fires whenever the event loop is idle, including inside the load's own
    // event processing. The empty-label test makes it click only once.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible() && label.isEmpty()) {
                label = box->labelText();
                // The first push button found in the progress box is expected to be its Cancel
                // button.
                auto* cancel = box->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
    });
    user.start(0);

    Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();

    // The timer is stopped once the load returns, so it cannot act on later boxes.
    user.stop();
    EXPECT_EQ(label, QStringLiteral("Reading settings from file..."));
    EXPECT_FALSE(Logic.LastLoadConfig().Loaded);
    // The refusal names the reading step, which is where Cancel stopped the load.
    EXPECT_EQ(Logic.LastLoadConfig().Refusal, QStringLiteral("cancelled while reading"));
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Ecu->Memory().ChangeCount, changesBefore);
    // No progress box is left visible after the cancel.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
}

// A setting or a section the file names twice: the question lists them; Yes loads the last value,
// No changes nothing.
TEST_F(ControllerFiles, RepeatedSettingsAreListedAndLoadOnlyWhenTheUserAgrees) {
    // All three cases edit the same engine-written file, whose switching rpm is 400.
    Connect(AddPort(true));
    const QString path = Dir("cars") + QStringLiteral("/twice.ddf");
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    const QByteArray saved = ReadAll(path);
    // The ECU's switching rpm is 400, and the file holds it on its own CRLF-bounded line.
    ASSERT_TRUE(saved.contains("\r\nConfigSwitchingRpm=400\r\n"));
    // `Listed` is the expected text of the first box. `Answer` replies to it, and `EcuRpm` is what
    // the ECU should hold afterwards.
    struct Case {
        const char* Name;
        QByteArray Text;
        QString Listed;
        int Answer;
        int EcuRpm;
    };
    // The single line becomes two lines with the same key. 1234 comes last, so it is the value a
    // Yes loads.
    QByteArray keyTwice = saved;
    keyTwice.replace("\r\nConfigSwitchingRpm=400\r\n", "\r\nConfigSwitchingRpm=1111\r\nConfigSwitchingRpm=1234\r\n");
    // A second [AppBasic] section is appended after the whole file. The question lists the section
    // as "[AppBasic]" as well as the key inside it.
    const QByteArray sectionTwice = saved + "\r\n[AppBasic]\r\nConfigSwitchingRpm=1500\r\n";
    const QString question = QStringLiteral("Settings found more than once in the configuration file:\r\n\r\n");
    const QString rest = QStringLiteral("\r\n\r\nOnly the last value of each will be loaded.\r\nContinue?");
    const Case cases[] = {
        {"a key twice, No", keyTwice, question + QStringLiteral("AppBasic:ConfigSwitchingRpm") + rest, mrNo, 400},
        {"a key twice, Yes", keyTwice, question + QStringLiteral("AppBasic:ConfigSwitchingRpm") + rest, mrYes, 1234},
        {"a section twice, Yes", sectionTwice,
         question + QStringLiteral("[AppBasic]\r\nAppBasic:ConfigSwitchingRpm") + rest, mrYes, 1500},
    };
    // The cases run in order on one ECU. No comes first, so 400 is still in the ECU when it is
    // checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(path, c.Text);
        Answers.Shown.clear();
        // The first answer goes to the repeated-settings question.
        Answers.Answers = {c.Answer}; // then the difference report
        AnswerReports(WriteAsShown);
        AnswerFileDialogs({path});

        Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();

        // The first box shown is the repeated-settings question, a warning.
        ASSERT_FALSE(Answers.Shown.empty());
        EXPECT_EQ(Answers.Shown[0].Text, c.Listed);
        EXPECT_EQ(Answers.Shown[0].Kind, mtWarning);
        // The file loads only after Yes.
        EXPECT_EQ(Logic.LastLoadConfig().Loaded, c.Answer == mrYes) << Logic.LastLoadConfig().Refusal.toStdString();
        // The 16-bit value at the switching-rpm offset of the ECU's configuration memory.
        EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), c.EcuRpm);
    }
}

// One row of the unsaved-changes table: the answer to the question, whether the ECU stays silent,
// the expected page writes, and whether a file results.
struct TUnsavedCase {
    int Answer;       // to "Settings have been changed. Write to device?"
    bool EcuSilent;   // the write gets no answer
    int Writes;       // of the page
    // Whether the file dialog was shown and the file written.
    bool Saved;
};

class UnsavedChanges : public ControllerFiles, public ::testing::WithParamInterface<TUnsavedCase> {};

TEST_P(UnsavedChanges, AreWrittenFirstOrNothingIsSaved) {
    const TUnsavedCase& c = GetParam();
    Connect(AddPort(true));
    // The main timer is stopped, so nothing but the command acts on the page during the test.
    Ctl->TimerMain().stop();
    // A test page is created in the second window and made the active page, so the controller's
    // write of unsaved changes reaches it and its `Writes` count.
    TTestPage* page = TBasePage::Create<TTestPage>(Windows[1].get(), QStringLiteral("PageConfigBasic"), Logic.ModuleW5());
    Logic.ChangePage(QStringLiteral("PageConfigBasic"), 1, Ctl->Action(QStringLiteral("ActConfigBasic")));
    ASSERT_EQ(Logic.ActivePage(), page);
    // With auto-save off, the edit marked below stays pending until the save command deals with
    // it.
    Logic.SetAutoSaveChanges(false);
    Logic.UIState()->SetModified(true); // an edit not written yet
    const QString path = Dir("cars") + QStringLiteral("/edited.ddf");
    AnswerFileDialogs({path});
    Answers.Answers = {c.Answer};
    // Only the write goes unanswered: the worker's readings meanwhile must not lose the device.
    if (c.EcuSilent) Simulators.back()->SetFaults([] {
        sim::TSimFaults f;
        f.NoAnswer = true;
        f.OnlyCommand = TModuleW5::cmdWriteConfiguration;
        return f;
    }());

    Ctl->Action(QStringLiteral("ActFileSaveConfig"))->trigger();

    // The faults are cleared right after the command, so the checks and teardown talk to an
    // answering ECU.
    Simulators.back()->ClearFaults();
    // The page is written only after Yes, including when the ECU never answers the write.
    EXPECT_EQ(page->Writes, c.Writes);
    EXPECT_EQ(Dialogs.size(), c.Saved ? 1u : 0u);
    EXPECT_EQ(QFile::exists(path), c.Saved);
}

// Yes writes and then saves. No saves without writing. Cancel does neither. Yes to a silent ECU
// writes once, but the failed write prevents the save.
INSTANTIATE_TEST_SUITE_P(Answers, UnsavedChanges,
                         ::testing::Values(TUnsavedCase{mrYes, false, 1, true}, TUnsavedCase{mrNo, false, 0, true},
                                           TUnsavedCase{mrCancel, false, 0, false}, TUnsavedCase{mrYes, true, 1, false}));

TEST_F(ControllerFiles, WithoutADeviceThereIsNothingToSaveOrLoad) {
    // A dialog answer is ready, yet neither command may ask for it.
    AnswerFileDialogs({Folder.filePath(QStringLiteral("nothing.ddf"))});
    // With no connection, the save returns false and shows one message.
    EXPECT_FALSE(Ctl->PerformSaveConfigFile());
    // The load is refused with a beep alone: no dialog and no box.
    Ctl->Action(QStringLiteral("ActFileLoadConfig"))->trigger();
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(ShownTexts(), QStringList{QStringLiteral("No device is connected: there are no settings to save.")});
    EXPECT_EQ(Beeps, 1); // the load is refused
    EXPECT_FALSE(QFile::exists(Folder.filePath(QStringLiteral("nothing.ddf"))));
}

TEST_F(ControllerFiles, AnEmptyEcuGetsTheChosenDefaultsWithoutAnyQuestion) {
    sim::TSimEcuOptions options;
    // Release 'E' with no stored configuration, which makes the program ask which defaults to use.
    options.Release = 'E';
    options.Empty = true;
    const int port = AddEcu(options);
    int asked = 0;
    // Counts each time the defaults dialog is shown and picks the first option. Per the comment
    // below, that option is LPG.
    Ctl->OnShowConfigSelect = [&](TDlgConfigSelect* Dialog) {
        ++asked;
        Dialog->PrepareOptions();
        Dialog->OptionButton(0)->click(); // LPG
    };
    Connect(port);
    // Waits until the dialog was shown, the defaults were loaded and the start of communication
    // has finished.
    ASSERT_TRUE(EventsUntil([&] { return asked > 0 && Logic.LastLoadConfig().Loaded && !Mgr.InitCommunicationInProgress(); }))
        << Logic.LastLoadConfig().Refusal.toStdString();
    EXPECT_EQ(asked, 1);
    // No box offered a Yes button, so nothing was asked besides the defaults dialog.
    for (const TMessageRequest& r : Answers.Shown) EXPECT_FALSE(r.Buttons.contains(mbYes)) << r.Text.toStdString();

    // What the ECU holds now, read back from it, is the default file's basic configuration.
    TIniFile defaults;
    // The LPG default file from the program's resources folder is the reference for the
    // comparison.
    ASSERT_TRUE(defaults.LoadFromFile(Com.AppRelativeResourcesDir() + Ctl->DefaultConfigFileLPG));
    // The worker thread is stopped before the current settings are gathered.
    Ctl->TimerThreadStop();
    const TIniFile now = ConfigFileContents(Logic, Logic.ConfigFileSections(), Logic.ConfigFileVersions());
    const QString basic = QStringLiteral("AppBasic");
    // Guards against an empty section, which would let the loop below pass without checking
    // anything.
    ASSERT_FALSE(defaults.Keys(basic).isEmpty());
    for (const QString& key : defaults.Keys(basic))
        EXPECT_EQ(now.ReadString(basic, key, QStringLiteral("?")), defaults.ReadString(basic, key, QString())) << key.toStdString();
    // A nonzero first-PC date marks the ECU as configured.
    EXPECT_NE(Ecu->Memory().FirstPCdate, 0u); // configured now: the next connection asks nothing
}

TEST_F(ControllerFiles, AMissingDefaultFileIsNamed) {
    Connect(AddPort(true));
    // An empty resources folder, so the default file cannot be found there.
    const QString resources = Dir("resources") + QLatin1Char('/');
    Com.SetResourcesDir(resources);
    // The load returns false and names the full path of the missing file.
    EXPECT_FALSE(Ctl->FileLoadConfigResource(Ctl->DefaultConfigFileCNG, false, dtoAllOptions));
    EXPECT_EQ(ShownTexts(), QStringList{QStringLiteral("The default settings file is missing:\r\n") + resources +
                                        QStringLiteral("Default_VESK_CNG.ddf")});
}

// One row of the documentation table. A file is shown only when the target exists, and a warning
// only when the case names one.
struct TDocCase {
    const char* Action;
    const char* Language;
    std::vector<const char*> Files; // in the Docs folder
    bool OpenerWorks;
    const char* Opened;             // relative to the Docs folder; "" for the folder itself
    const char* Warning;            // "": none; else the reason after the path
};

class Documentation : public ControllerFiles, public ::testing::WithParamInterface<TDocCase> {};

// The Docs folder exists in every case, even with no files in it.
TEST_P(Documentation, OpensTheDocumentOrSaysWhyNot) {
    const TDocCase& c = GetParam();
    const QString docs = Dir("Docs") + QLatin1Char('/');
    // Nested names such as "de/index.html" get their folders created first.
    for (const char* f : c.Files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(docs + QString::fromLatin1(f)).absolutePath()));
        WriteAll(docs + QString::fromLatin1(f), "%PDF");
    }
    Ctl->SetDocsFolder(docs);
    QList<QUrl> opened;
    // The opener records each URL and reports success as the case says, so an opener failure can
    // be produced.
    Ctl->OnOpenUrl = [&](const QUrl& Url) {
        opened << Url;
        return c.OpenerWorks;
    };
    // English is restored when the test leaves this scope, even after a failed fatal assertion.
    struct TEnglishAgain {
        ~TEnglishAgain() { Common->SetLanguage(QStringLiteral("en")); }
    } english;
    Com.SetLanguage(QString::fromLatin1(c.Language));

    Ctl->Action(QString::fromLatin1(c.Action))->trigger();

    // A document that is there goes to the opener; one that is not never does.
    const QString target = docs + QString::fromLatin1(c.Opened);
    // The opener is called once if the target exists and never if it does not.
    ASSERT_EQ(opened.size(), QFileInfo::exists(target) ? 1 : 0);
    if (!opened.isEmpty()) {
        EXPECT_EQ(opened[0].toLocalFile(), target);
    }
    if (*c.Warning)
        EXPECT_EQ(ShownTexts(), QStringList{QStringLiteral("Problem while opening: ") + target + QStringLiteral("\r\n\r\n") +
                                            QString::fromLatin1(c.Warning)});
    else
        EXPECT_TRUE(Answers.Shown.empty());
}

// A missing German schema falls back to the English one. No file at all gives the system's reason.
// A failing opener gives its own message. The manual uses the language's index.html, else English.
// The quick manual opens the Docs folder itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, Documentation,
    ::testing::Values(TDocCase{"ActInstallSchemas", "en", {"_en_schema.pdf"}, true, "_en_schema.pdf", ""},
                      TDocCase{"ActInstallSchemas", "de", {"_en_schema.pdf", "_de_schema.pdf"}, true, "_de_schema.pdf", ""},
                      TDocCase{"ActInstallSchemas", "de", {"_en_schema.pdf"}, true, "_en_schema.pdf", ""},
                      TDocCase{"ActInstallSchemas", "en", {}, true, "_en_schema.pdf", "No such file or directory"},
                      TDocCase{"ActInstallSchemas", "en", {"_en_schema.pdf"}, false, "_en_schema.pdf",
                               "No program is set up to open this document."},
                      TDocCase{"ActInstallManual", "de", {"en/index.html", "de/index.html"}, true, "de/index.html", ""},
                      TDocCase{"ActInstallManual", "de", {"en/index.html", "_en_schema.pdf"}, true, "en/index.html", ""},
                      TDocCase{"ActQuickInstallManual", "en", {"_en_schema.pdf"}, true, "", ""}));

// The pages the build puts beside the program, opened as the installer opens them: the MANUALS
// button of the main window, and Help > Documentation > Schemas clicked through the menu bar.
struct TBuiltDocCase {
    // One row for the built pages: how the page is opened, the language, whether the adapter
    // stands alone, and the expected file.
    bool SchemasMenu; // else the MANUALS button
    const char* Language;
    bool AdapterStandalone;
    const char* Opened; // relative to the Docs folder beside the program
};

// Runs against the real Docs folder beside the program rather than a folder made by the test.
class BuiltDocumentation : public ControllerFiles, public ::testing::WithParamInterface<TBuiltDocCase> {
protected:
    void ClickSchemas() { ClickDocumentationItem("ActInstallSchemas"); }
};

TEST_P(BuiltDocumentation, OpensARealPageFromTheBuildTree) {
    const TBuiltDocCase& c = GetParam();
    // English is restored when the test ends.
    TBackToEnglish english;
    QList<QUrl> opened;
    Ctl->OnOpenUrl = [&](const QUrl& Url) {
        opened << Url;
        return true;
    };
    Com.SetLanguage(QString::fromLatin1(c.Language));
    Logic.SetAdapterStandalone(c.AdapterStandalone);
    // Stand-alone adapter mode is switched off again when the test leaves, whatever the outcome.
    struct TWithEcuAgain {
        TLogicW5Zel& Logic;
        ~TWithEcuAgain() { Logic.SetAdapterStandalone(false); }
    } withEcu{Logic};
    // The main window is shown and made active so the clicks reach it.
    Main->show();
    QApplication::setActiveWindow(Main.get());

    if (c.SchemasMenu) {
        ClickSchemas();
    } else {
        auto* manuals = Main->findChild<QPushButton*>(QStringLiteral("AdvGwBInstallManual"));
        ASSERT_NE(manuals, nullptr);
        QTest::mouseClick(manuals, Qt::LeftButton);
    }
    // Waits up to 3000 ms for either an opened URL or a box.
    ASSERT_TRUE(EventsUntil([&] { return !opened.isEmpty() || !Answers.Shown.empty(); }, 3000));

    // No warning on the screen, and the opener got the page the build made beside the program.
    EXPECT_TRUE(Answers.Shown.empty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(opened.size(), 1);
    const QString path = opened[0].toLocalFile();
    EXPECT_EQ(path, DocsDir() + QString::fromLatin1(c.Opened));
    // The Docs folder is the "Docs/" subfolder of the program's folder.
    EXPECT_EQ(DocsDir(), ProgramDir() + QStringLiteral("Docs/"));
    const QByteArray page = ReadAll(path);
    // One page object, and embedded font files, so the text is real text.
    if (path.endsWith(QStringLiteral(".pdf"))) {
        EXPECT_TRUE(page.startsWith("%PDF-")) << path.toStdString();
        EXPECT_TRUE(page.trimmed().endsWith("%%EOF"));
        EXPECT_EQ(page.count("/Type /Page\n"), 1) << "one page";
        EXPECT_TRUE(page.contains("/FontFile")) << "words drawn as text, with their font";
    } else {
        EXPECT_TRUE(page.startsWith("<!DOCTYPE html>")) << path.toStdString();
        EXPECT_TRUE(page.contains("<title>"));
        // Every page and picture it links to is there too.
        const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
        // The capture stops at '"', '#' or ':', so href="ch2.html#top" checks ch2.html, and a bare
        // fragment such as "#top" does not match.
        static const QRegularExpression link(QStringLiteral(R"((?:href|src)="([^"#:]+)[^"]*")"));
        int links = 0;
        for (const QRegularExpressionMatch& m : link.globalMatch(QString::fromUtf8(page))) {
            ++links;
            EXPECT_TRUE(QFileInfo::exists(dir + m.captured(1))) << "broken link to " << m.captured(1).toStdString();
        }
        // More than five local links, so the index really leads to its chapters.
        EXPECT_GT(links, 5) << "an index that links to no chapter";
    }
}

// The MANUALS button opens the English manual. German has no schema of its own, so it gets the
// English schema. A stand-alone adapter gets the adapter schema.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltDocumentation,
                         ::testing::Values(TBuiltDocCase{false, "en", false, "en/index.html"},
                                           TBuiltDocCase{true, "en", false, "_en_schema.pdf"},
                                           TBuiltDocCase{true, "de", false, "_en_schema.pdf"},
                                           TBuiltDocCase{true, "en", true, "_en_schemaAdapter.pdf"}));

TEST_F(ControllerFiles, LongDescriptionsFollowTheSetting) {
    // The long-descriptions action is checkable. Each trigger flips both its check mark and the
    // setting.
    QAction* hints = Ctl->Action(QStringLiteral("ActShowExtraHints"));
    EXPECT_TRUE(hints->isChecked()); // the setting's default
    hints->trigger();
    EXPECT_FALSE(Config.ShowExtraHints());
    hints->trigger();
    EXPECT_TRUE(Config.ShowExtraHints());
}

// One row for the view actions: `Checked` and `Enabled` give the expected state of the standard,
// PLUS and PRO actions, in that order.
struct TViewCase {
    bool Online;
    TWindowViewType Chosen;      // off-line: the user's choice
    std::array<bool, 3> Checked; // standard, PLUS, PRO
    std::array<bool, 3> Enabled;
};

class ViewActions : public ControllerFiles, public ::testing::WithParamInterface<TViewCase> {};

TEST_P(ViewActions, FollowTheChoiceOffLineAndTheEcuOnLine) {
    const TViewCase& c = GetParam();
    // Off-line the actions follow the chosen view. On-line only PLUS is checked and enabled,
    // whatever was chosen.
    if (c.Online) Connect(AddPort(true)); // the simulated ECU is a PLUS
    Ctl->SetWindowView(c.Chosen);
    // The configuration stores the choice even when on-line.
    EXPECT_EQ(Config.WindowView(), int(c.Chosen));
    const char* names[] = {"ActViewDeviceStandard", "ActViewDevicePlus", "ActViewDevicePro"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = Ctl->Action(QString::fromLatin1(names[i]));
        EXPECT_EQ(a->isChecked(), c.Checked[size_t(i)]) << names[i];
        EXPECT_EQ(a->isEnabled(), c.Enabled[size_t(i)]) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewActions,
                         ::testing::Values(TViewCase{false, wvDeviceStandard, {true, false, false}, {true, true, true}},
                                           TViewCase{false, wvDevicePro, {false, false, true}, {true, true, true}},
                                           TViewCase{true, wvDevicePro, {false, true, false}, {false, true, false}},
                                           TViewCase{true, wvDeviceStandard, {false, true, false}, {false, true, false}}));

TEST_F(ControllerFiles, TheViewActionsSetTheView) {
    // Selecting one view action clears the check mark of the others.
    Ctl->Action(QStringLiteral("ActViewDevicePro"))->trigger();
    EXPECT_EQ(Ctl->WindowView(), wvDevicePro);
    EXPECT_FALSE(Ctl->Action(QStringLiteral("ActViewDeviceStandard"))->isChecked());
    Ctl->Action(QStringLiteral("ActViewDeviceStandard"))->trigger();
    EXPECT_EQ(Ctl->WindowView(), wvDeviceStandard);
    EXPECT_FALSE(Ctl->Action(QStringLiteral("ActViewDevicePro"))->isChecked());
}

TEST_F(ControllerFiles, LanguageActionsShowOnlyTheBrandsLanguages) {
    // Constructing `TCustom` installs it as the global `Custom`. `DataModuleCreate` then builds
    // the actions again, so their visibility follows this product.
    TCustom custom; // this product: English, Russian and Italian
    ASSERT_EQ(Custom, &custom);
    Ctl->DataModuleCreate();
    const std::pair<const char*, bool> shown[] = {{"ActLanguageEnglish", true},    {"ActLanguagePolish", false},
                                                  {"ActLanguageGerman", false},    {"ActLanguageRussian", true},
                                                  {"ActLanguageLithuanian", false}, {"ActLanguageItalian", true},
                                                  {"ActLanguageCzech", false}};
    for (const auto& [name, visible] : shown) EXPECT_EQ(Ctl->Action(QString::fromLatin1(name))->isVisible(), visible) << name;
}

// A settings dialog as the later ones are built: a view with Read / Standard / Write buttons.
class TTestSettingsDialog : public TSettingsDialog, public IBaseView {
public:
    // Builds the "PnlButtons" panel with four named buttons and no captions. The launcher finds
    // them by name, and the test later reads the caption it gave BtnRead.
    explicit TTestSettingsDialog(QWidget* Parent) : TSettingsDialog(Parent) {
        setObjectName(QStringLiteral("DlgTestSettings"));
        resize(300, 200);
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("PnlButtons"));
        auto* layout = new QVBoxLayout(panel);
        for (const char* name : {"BtnRead", "BtnStandard", "BtnWrite", "BtnClose"}) {
            auto* b = new QPushButton(panel);
            b->setObjectName(QString::fromLatin1(name));
            layout->addWidget(b);
        }
    }
    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override {}
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    // Only Read is reported as supported. Reads are counted only when performed, not when merely
    // asked about.
    bool SettingsAction(TSettingsButton Action, bool Perform) override {
        if (Perform && Action == sbRead) ++Reads;
        return Action == sbRead;
    }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool) override {}
    void UIStateChange(const TUIStateChange&) override {}
    void WriteSettings() override {}
    QPushButton* Button(const char* Name) { return findChild<QPushButton*>(QString::fromLatin1(Name)); }

    int Reads = 0;
    // Runs once the dialog shows; it must close the dialog.
    static inline std::function<void(TTestSettingsDialog*)> WhileShown;

protected:
    void showEvent(QShowEvent* Event) override {
        TSettingsDialog::showEvent(Event);
        // Posted with zero delay, so it runs after the show finishes, inside the launcher's event
        // processing.
        QTimer::singleShot(0, this, [this] { WhileShown(this); });
    }
};

TEST_F(ControllerFiles, SettingsDialogsBindTheirButtonsAndCloseOnlyWhenTheEcuTestMayEnd) {
    sim::TSimEcuOptions options;
    options.Release = 'E';
    // With a manual clock, simulated time moves only when the test advances it.
    options.ManualClock = true;
    const int port = AddEcu(options);
    Connect(port);
    Ecu->Advance(2000); // the engine starts
    TModuleW5* m = Logic.ModuleW5();
    {
        // The start of the gas injectors test is requested while the manager's atomic section is
        // held.
        std::lock_guard atomic(Mgr.AtomicSection());
        ASSERT_TRUE(m->DoAction(doACT_APP_gasInjectorsTest_START));
    }
    ASSERT_TRUE(EventsUntil([&] { return m->WorkTypeGasInjsEfficiencyTestActive(); }));
    // The main window is maximised, and the first dialog opens maximised as well.
    Main->setWindowState(Qt::WindowMaximized);

    QPointer<TTestSettingsDialog> shown;
    bool wasActiveView = false, maximised = false, stayedOpen = false;
    QString readCaption;
    int reads = 0;
    // Runs while the first dialog is shown: it records what the launcher set up, presses Read and
    // then tries twice to close.
    TTestSettingsDialog::WhileShown = [&](TTestSettingsDialog* d) {
        shown = d;
        wasActiveView = Logic.ActiveView() == d;
        maximised = d->isMaximized();
        readCaption = d->Button("BtnRead")->text();
        d->Button("BtnRead")->click();
        reads = d->Reads;
        // No answers the question raised by close(), so the dialog stays open. Yes answers the one
        // raised by reject(), which stops the test and closes the dialog.
        Answers.Answers = {mrNo, mrYes}; // "Cancel gas injectors test?"
        d->close();
        stayedOpen = d->isVisible();
        d->reject();
    };
    // Default options: the buttons work and the dialog follows the main window's state.
    Ctl->ShowSettingsDialog<TTestSettingsDialog>({});

    EXPECT_TRUE(wasActiveView);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(readCaption, QStringLiteral("Read"));
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(stayedOpen);
    // The question was asked once per close attempt.
    EXPECT_EQ(ShownTexts(), QStringList({QStringLiteral("Cancel gas injectors test?"), QStringLiteral("Cancel gas injectors test?")}));
    EXPECT_EQ(Ecu->WorkType(), 0); // stopped
    EXPECT_EQ(Logic.ActiveView(), nullptr);
    // Delivers pending deferred deletions, so a dialog deleted with deleteLater is gone and the
    // guarded pointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // Without a test running it closes at once; the banks' style hides the commands, keeps Close
    // and stays normal.
    bool buttonsHidden = false;
    // Starts from whether Close is visible, then requires each command button to be hidden.
    TTestSettingsDialog::WhileShown = [&](TTestSettingsDialog* d) {
        buttonsHidden = d->findChild<QWidget*>(QStringLiteral("BtnClose"))->isVisible();
        for (const char* name : {"BtnRead", "BtnWrite", "BtnStandard"})
            buttonsHidden = buttonsHidden && d->findChild<QWidget*>(QString::fromLatin1(name))->isHidden();
        maximised = d->isMaximized();
        d->close();
    };
    // Waits until the cancelled test has ended, so this dialog closes without a question.
    ASSERT_TRUE(EventsUntil([&] { return !m->WorkTypeGasInjsEfficiencyTestActive(); }));
    Answers.Shown.clear();
    Ctl->ShowSettingsDialog<TTestSettingsDialog>({false, true});
    EXPECT_TRUE(buttonsHidden);
    EXPECT_FALSE(maximised);
    EXPECT_TRUE(Answers.Shown.empty());
    // Cleared so no later dialog calls into this test's captured locals.
    TTestSettingsDialog::WhileShown = nullptr;
}

} // namespace
} // namespace w5::test
