/*
 * Implements the generic application logic: Create wires the UI state to the bindings and the
 * device manager once, runs the derived Initialize and Prepare hooks around the variable merge and
 * translation, and starts the search thread. Settings resets, configuration loads and the blocking
 * port search are bracketed by RAII guards (wait cursor, timers stopped) that undo themselves on
 * every way out, including exceptions. The connection dialog's port search probes one port per
 * step on FSearchPortThread. That thread shares the port lists with the user-interface thread
 * under FSearchMutex and reports progress through atomics, and it closes the dialog only by
 * handing EndSearchDialog to RunOnMainThread.
 */
#include "ui/framework/base_logic.h"

#include "ui/dialogs/dlg_settings_diff.h"
#include "ui/framework/common_ui.h"

#include "files/backups.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "ui/dialogs/dlg_connection.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>

namespace w5 {

// Set by the first logic whose Create runs, and cleared only by that same logic's destructor.
TBaseLogic* TBaseLogic::FBaseLogic = nullptr;

namespace {

// "COM7" -> 7; 0 for anything else.
uint32_t PortNumberOf(const QString& Path) {
    // The first three characters are dropped unchecked: with "COM12" the rest "12" parses to 12,
    // and a rest that is not a whole unsigned number leaves ok false.
    bool ok = false;
    const uint32_t n = Path.mid(3).toUInt(&ok);
    return ok ? n : 0;
}

// Moves the path of port `InUse` to the front, so the port in use is tried first.
void MovePortInUseFirst(QStringList& Paths, QStringList& Names, uint32_t InUse) {
    // Only the first match moves. For example, paths [COM1, COM3, COM7] with InUse 7 become [COM7,
    // COM1, COM3]. Names move in step only when the list is long enough to hold index i.
    for (int i = 0; i < Paths.size(); ++i) {
        if (PortNumberOf(Paths[i]) != InUse) continue;
        Paths.move(i, 0);
        if (i < Names.size()) Names.move(i, 0);
        return;
    }
}

} // namespace

// FMainThread records the constructing thread, which IsMainThread compares with, so the logic must
// be built on the user-interface thread. The search thread is only configured here; Create starts
// it.
TBaseLogic::TBaseLogic(TManager& AManager, TConfig& AConfig, QObject* Parent)
    : QObject(Parent), FManager(AManager), FConfig(AConfig),
      FSearchPortThread(QStringLiteral("SearchPortThread"), QStringLiteral("Logic")),
      FMainThread(std::this_thread::get_id()) {
    setObjectName(QStringLiteral("Logic"));
    FSearchPortThread.SetDelayType(dtLikeTimer);
    FSearchPortThread.SetInterval(10);
    FSearchPortThread.SetStartType(stManualEnable);
    FSearchPortThread.OnWorkStep = [this](TTimerThread* Sender) { SearchPortThreadWorkStep(Sender); };
}

// WaitFor comes first because a step still running would call back into this object.
TBaseLogic::~TBaseLogic() {
    // The search thread must not run a step against a logic that is going away.
    FSearchPortThread.WaitFor();
    if (FBaseLogic == this) FBaseLogic = nullptr;
}

// FCreated makes repeated calls no-ops. The UI state is made and wired before Initialize, so
// derived overrides can use it. Prepare runs after variables are merged, synced and translated,
// and the search thread starts last.
void TBaseLogic::Create() {
    if (FCreated) return;
    FCreated = true;
    if (!FBaseLogic) FBaseLogic = this;
    FUIState = std::make_unique<TGlobalUIState>();
    FUIState->SetManager(&FManager);
    FUIState->OnVariableChange = TVariableEvent::Bind(&FBindings, &TBindingEngine::VariableChanged);
    FUIState->OnModified = TUIStateChangeEvent::Bind(this, &TBaseLogic::UIStateModified);
    FManager.SetLogic(this);
    Initialize();
    FManager.MergeVariables();
    FUIState->CreateLocalVariables();
    FUIState->SyncEvents(*FManager.InternalDevState());
    FUIState->PrepareTranslatableStrings();
    // Units, descriptions and hints follow the language: translated now for a language already in
    // force, and on every change before the windows retranslate and read them again.
    FUIState->TranslateVariables();
    // Without Common there is no language signal, so variables stay in the language they were
    // translated to above.
    if (Common)
        connect(Common, &TCommon::LanguageChanged, this, [this] {
            FUIState->TranslateVariables();
            // The long descriptions shown as hints are the variables' texts: shown again translated.
            Bindings().ApplyLongHints(nullptr);
        });
    Prepare();
    FSearchPortThread.Start();
}

void TBaseLogic::SetAdapterStandalone(bool Value) {
    // Standalone mode may change only while the manager's timer thread is disabled; otherwise this
    // throws and the old value stays.
    if (FManager.TimerThread().Enabled())
        throw LogicException(QStringLiteral("ERROR: Disable TimerThread before changing AdapterStandalone!!!"));
    FAdapterStandalone = Value;
}

// ---------------------------------------------------------------- settings

void TBaseLogic::SetStandardSettings(const TSectionNames& Sections) {
    // An empty set means every section from snUnknown to snTestMode. The UI state is reset per
    // section, and then the manager receives the same set unchanged.
    for (int s = snUnknown; s <= snTestMode; ++s)
        if (Sections.Empty() || Sections.Contains(TSectionName(s)))
            FUIState->ResetDefaultValues(SectionNameText(TSectionName(s)));
    FManager.SetStandardSettings(Sections);
}

bool TBaseLogic::ResetFactorySettings(bool AskQuestion) {
    // Without Common no question is asked and the reset proceeds.
    if (AskQuestion && Common &&
        !Common->YesNoQuestion(Gettext("Caution! Program will write default settings into device. Save?"), QString(),
                               true))
        return false;
    TWaitCursor cursor(*this);
    // The backup is taken before anything changes. If ProceedAfterBackup refuses it, the device
    // and UI state are left untouched.
    const TBackupResult backup = BackupSettings(*this, QStringLiteral("factory-settings"));
    if (!ProceedAfterBackup(backup)) return false;
    SetNeutralDeviceState();
    SetStandardSettings(TSectionNames{});
    FManager.SetFactorySettings();
    ForceRefreshUI();
    ReportBackup(backup);
    return true;
}

// RefreshAllVariables is cleared on both the normal and the exception path, so a failed copy never
// leaves every later copy forced.
void TBaseLogic::ForceRefreshUI() {
    FUIState->RefreshAllVariables = true;
    try {
        FUIState->CopyFromDevState(vcopyAll);
    } catch (...) {
        FUIState->RefreshAllVariables = false;
        throw;
    }
    FUIState->RefreshAllVariables = false;
    // Bindings are fired only after the copy, so controls show the fresh values; the state is then
    // marked unmodified, since it now matches the device.
    FBindings.ForceBindingEvents(QString());
    FUIState->SetModified(false);
}

// ---------------------------------------------------------------- configuration files

bool TBaseLogic::SaveConfig(const QString& FileName, const TSectionNames& Sections, const QStringList& Versions) {
    TWaitCursor cursor(*this);
    // Checked before saving, so the error can say that an existing file was left as it was.
    const bool existed = QFileInfo::exists(FileName);
    QString error;
    if (SaveConfigFile(*this, FileName, Sections, Versions, &error)) return true;
    if (Common)
        Common->ErrorMessage(Gettext("Cannot save configuration file:") + QStringLiteral("\r\n") + FileName +
                             QStringLiteral("\r\n\r\n") + error +
                             (existed ? QStringLiteral("\r\n\r\n") + Gettext("The file already there was left as it was.")
                                      : QString()));
    return false;
}

bool TBaseLogic::LoadConfig(const QString& FileName, const TSectionNames& Sections, bool Silent, bool NoLoadQuestion,
                            const QString& Question, const QStringList& Versions, TDataTransferOptions Options) {
    // ReportBackup is not set here; LoadConfigWith decides it.
    TLoadConfigParams params;
    params.Sections = Sections;
    params.Silent = Silent;
    params.NoLoadQuestion = NoLoadQuestion;
    params.Question = Question;
    params.Versions = Versions;
    params.Options = Options;
    return LoadConfigWith(FileName, params);
}

bool TBaseLogic::ChooseSettingsToLoad(const TIniFile& Now, const TIniFile& File, const QString& FileName,
                                      TIniFile& ToLoad) {
    // The left side, labelled "ECU", shows the current values; the right side is labelled with the
    // file name without its folder.
    TDlgSettingsDiff dialog(TCommonUI::DialogOwner(), Now, Gettext("ECU"), File, QFileInfo(FileName).fileName(),
                            FUIState.get());
    dialog.setWindowTitle(Gettext("Load configuration into device?"));
    if (!ExecReport(dialog, true)) return false;
    ToLoad = dialog.Result();
    return true;
}

bool TBaseLogic::ExecReport(TDlgSettingsDiff& Report, bool Writes) {
    // Returns false when there is no UI state, the key names no variable, or the bindings show no
    // list text for the value.
    Report.PageText = [this](const QString& Key, const QString& Value, QString& Text, QString& Unit) {
        TVariable* v = FUIState ? FUIState->Variable(Key) : nullptr;
        return v && FBindings.ListShows(v, Value, Text, Unit);
    };
    Report.ChooseSaveFile = OnChooseSaveConfigFile;
    Report.AllowWrite(Writes);
    // A report that writes stands in for the write question, so it carries its warranty caution.
    const bool caution = Writes && Common && !Common->WarrantyWarningShown();
    if (caution) Report.SetCaution(Gettext("Changing settings may invalidate warranty."));
    // The report is the installer's to read: no wait cursor over it.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // An accepted report that may not write still returns false.
    const bool write = Report.exec() == QDialog::Accepted && Writes;
    QApplication::restoreOverrideCursor();
    // The caution counts as shown only when it was displayed and the installer chose to write.
    if (write && caution) Common->NoteWarrantyWarningShown();
    return write;
}

// Params is taken by value, so setting ReportBackup leaves the caller's copy unchanged.
bool TBaseLogic::LoadConfigWith(const QString& FileName, TLoadConfigParams params) {
    TWaitCursor cursor(*this);
    // No worker copy may replace the file's values in the UI state before they are written.
    TTimersStopped timers(*this, QStringLiteral("LoadConfig"));
    params.ReportBackup = !FBackupShownByCaller;
    // Cleared first, so if LoadConfigFile throws, LastLoadConfig does not describe an earlier
    // load.
    FLastLoadConfig = {};
    // Destroyed before the timers and cursor guards on every exit, so each load starts with no
    // progress box and the next LoadProgress makes a fresh one.
    struct TProgressClosed {
        std::unique_ptr<QProgressDialog>& Box;
        ~TProgressClosed() { Box.reset(); }
    } closed{FLoadProgress};
    FLastLoadConfig = LoadConfigFile(*this, FileName, params);
    return FLastLoadConfig.Loaded;
}

// Returns false once Cancel has been pressed, both before and after the value update.
bool TBaseLogic::LoadProgress(qint64 Done, qint64 Total) {
    if (!FLoadProgress) {
        // setMinimumDuration keeps the box hidden until the delay has passed, so short loads never
        // show it.
        FLoadProgress = std::make_unique<QProgressDialog>(Gettext("Reading settings from file..."), Gettext("Cancel"), 0,
                                                          int(Total), TCommonUI::DialogOwner());
        FLoadProgress->setObjectName(QStringLiteral("DlgLoadProgress"));
        FLoadProgress->setWindowModality(Qt::ApplicationModal);
        FLoadProgress->setMinimumDuration(LoadProgressDelayMs);
        FLoadProgress->setValue(0); // the time the box waits for starts now
    }
    if (FLoadProgress->wasCanceled()) return false;
    FLoadProgress->setMaximum(int(Total));
    // A shown box keeps the window responsive: setting the value lets the events through.
    FLoadProgress->setValue(int(std::min(Done, Total)));
    return !FLoadProgress->wasCanceled();
}

QString TBaseLogic::BackupsFolder() const { return FConfig.BackupsDir(); }

void TBaseLogic::ConfigLoaded() {
    if (OnLoadConfig) OnLoadConfig();
}

void TBaseLogic::MarkUIStateVariablesClean() { FUIState->MarkAllVariablesClean(); }

void TBaseLogic::CopyFromDevState(TSectionName Section, TVariableCopyOptions CopyOptions) {
    const QString category = SectionNameText(Section);
    FUIState->CopyFromDevState(category, CopyOptions);
    // Only vcopyRefreshBindings marks the section's bindings; a plain copy leaves the controls to
    // their own update.
    if (CopyOptions.Contains(vcopyRefreshBindings)) FBindings.MarkAllBindingsForUpdate(category);
}

void TBaseLogic::CopyToDevState(TSectionName Section, TVariableCopyOptions CopyOptions) {
    FUIState->CopyToDevState(SectionNameText(Section), CopyOptions);
}

// ---------------------------------------------------------------- forms

void TBaseLogic::CreateBasePage(QObject*) {
    throw LogicException(QStringLiteral(
        "CreateBasePage method does not have a default implementation. Please implement it in derived logic "
        "class, and also make sure BaseLogic is not autocreated."));
}

int TBaseLogic::CreateBaseWindow(QObject*) {
    throw LogicException(QStringLiteral(
        "CreateBaseWindow method does not have a default implementation. Please implement it in derived logic "
        "class."));
}

// The default accepts every view change.
bool TBaseLogic::ChangeWindow(int) { return true; }

void TBaseLogic::AfterCreateForm(QWidget* Form) {
    if (Common) Common->Translate(Form);
}

void TBaseLogic::BeforeCloseForm(QWidget* Form) {
    if (Common) Common->UnTranslate(Form);
}

void TBaseLogic::ReleaseForm(QWidget* Form) {
    // The form is untranslated at once, but deleteLater defers its deletion until control returns
    // to the event loop.
    BeforeCloseForm(Form);
    Form->deleteLater();
}

QString TBaseLogic::SettingsReadText(int Percent) {
    const QString text = Gettext("Reading settings...");
    // Percent 40 gives "Reading settings... 40 %"; any negative value gives the text alone.
    return Percent < 0 ? text : text + QStringLiteral(" %1 %").arg(Percent);
}

void TBaseLogic::ShowStatusLabels() {
    // From any other thread this does nothing.
    if (OnShowStatusLabels && IsMainThread()) OnShowStatusLabels();
}

// ---------------------------------------------------------------- ports

void TBaseLogic::ListAllCommPorts(QStringList* CommPaths, QStringList* CommNames) {
    QStringList paths;
    QStringList names;
    TCommPorts::Instance().ListCommPorts(paths, &names);
    // Updated on every listing and read through an atomic from any thread.
    FSearchPortNoComPorts = paths.isEmpty();
    if (CommPaths) *CommPaths = paths;
    if (CommNames) *CommNames = names;
}

QStringList TBaseLogic::SearchCommPaths() const {
    // Returns a copy, so callers never hold the list while the search thread reads it.
    std::lock_guard lock(FSearchMutex);
    return FSearchCommPaths;
}

void TBaseLogic::SearchPort(int Delay, QLabel* SearchLabel) {
    TWaitCursor cursor(*this);
    // The worker's current step holds the atomic section: stop it before taking the section, or
    // stopping would wait for a step that waits for us.
    TTimersStopped timers(*this, QStringLiteral("SearchPort"));
    std::lock_guard atomic(FManager.AtomicSection());
    if (Common) Common->Sleep(Delay);

    // Remembered so a search that finds nothing can put the port back.
    const uint32_t inUse = FManager.DevicePortNumber();
    QStringList paths;
    QStringList names;
    ListAllCommPorts(&paths, &names);
    MovePortInUseFirst(paths, names, inUse);

    bool found = false;
    for (const QString& path : paths) {
        if (SearchLabel) {
            SearchLabel->setText(Format("%s (%s)", {Gettext("Searching for device"), path}));
            SearchLabel->setVisible(true);
            SearchLabel->repaint();
        }
        // Each port is opened (AutoOpen true) and identified. The loop stops at the first
        // compatible device, or at one in bootloader mode, which also shows a warning.
        InitPort(PortNumberOf(path), true);
        if (FManager.DeviceCompatible()) {
            found = true;
            break;
        }
        if (FManager.BootloaderMode()) {
            found = true;
            if (Common) Common->WarningMessage(Gettext("Firmware updater mode. Reset ECU or/and use updater PC software."));
            break;
        }
    }
    if (!found) {
        // No device answered, so the original port number goes back into the config and the com
        // port.
        FConfig.SetComPortNumber(inUse);
        FManager.ComPort().SetComDevice(static_cast<uint8_t>(inUse));
    }
}

void TBaseLogic::SearchPortStart(int Delay, QLabel* SearchLabel) {
    // Returns at once while a search runs or a connection dialog exists.
    if (SearchPortInProgress() || FDlgConnection) return;
    {
        // The lists and counters are filled under the atomic section and the search mutex before
        // the dialog opens. The step counter is reset last, to 0.
        std::lock_guard atomic(FManager.AtomicSection());
        FSearchPortThread.SetInterval(Delay);
        FSearchPortLabel = SearchLabel;
        const uint32_t inUse = FManager.DevicePortNumber();
        FSearchOrigComDevice = inUse;
        FSearchPortCurrent = inUse;
        QStringList paths;
        QStringList names;
        ListAllCommPorts(&paths, &names);
        MovePortInUseFirst(paths, names, inUse);
        std::lock_guard lock(FSearchMutex);
        FSearchCommPaths = paths;
        FSearchCommNames = names;
        FSearchPortMax = static_cast<int>(paths.size());
        FSearchPortStep = 0;
    }

    QWidget* owner = TCommonUI::DialogOwner();
    TDlgConnection* dialog = CreateForm(FDlgConnection, *this, owner);
    FSearchDialogShown = true;
    // The search thread's steps run while exec blocks here.
    const int result = dialog->exec();
    FSearchDialogShown = false;
    // If the user closed the dialog while the thread was still enabled, it is stopped here.
    // EndSearchDialog then finds no visible dialog and does nothing.
    if (FSearchPortThread.Enabled()) SearchPortStop(); // the user ended the dialog
    CloseForm(FDlgConnection);
    // A finished search returns mrSearchFinished, not Rejected, so only a cancelled dialog goes
    // off-line.
    if (result == QDialog::Rejected) {
        // The last port probed must not stay open (other programs would find it busy), and the
        // Off-line command must show what the program now is.
        if (OnGoOffLine) {
            OnGoOffLine();
        } else {
            std::lock_guard atomic(FManager.AtomicSection());
            FManager.SetOffLineMode(true);
            FManager.ComPort().Close();
        }
    }
}

void TBaseLogic::SearchPortStop() {
    FSearchPortThread.SetEnabled(false);
    FSearchPortThread.SetInterval(500);
    // Only the user-interface thread may touch the dialog.
    RunOnMainThread([this] { EndSearchDialog(); });
}

void TBaseLogic::RunOnMainThread(std::function<void()> Action) {
    // An empty function is dropped.
    if (!Action) return;
    if (IsMainThread()) {
        Action();
        return;
    }
    {
        std::lock_guard lock(FPostedMutex);
        FPostedActions.push_back(std::move(Action));
    }
    // One queued call is posted per stored action, so each RunPostedAction runs exactly one,
    // oldest first.
    QMetaObject::invokeMethod(this, "RunPostedAction", Qt::QueuedConnection);
}

void TBaseLogic::RunPostedAction() {
    std::function<void()> action;
    {
        std::lock_guard lock(FPostedMutex);
        if (FPostedActions.empty()) return;
        action = std::move(FPostedActions.front());
        FPostedActions.pop_front();
    }
    // Runs outside the lock, so a long action does not block other threads posting theirs.
    action();
}

void TBaseLogic::EndSearchDialog() {
    // A dialog that is closed or not yet shown is left alone; done makes exec return
    // mrSearchFinished.
    if (FDlgConnection && FDlgConnection->isVisible()) FDlgConnection->done(mrSearchFinished);
}

void TBaseLogic::SearchPortThreadWorkStep(TTimerThread*) {
    // Each call probes one port. The counter advances before InitPort, so the dialog already shows
    // the port being tried. With three paths, calls 0 to 2 probe and the fourth finds step equal
    // to the maximum.
    const int step = FSearchPortStep.load();
    if (step < FSearchPortMax.load()) {
        QString path;
        {
            std::lock_guard lock(FSearchMutex);
            path = FSearchCommPaths.value(step);
        }
        FSearchPortStep = step + 1;
        const uint32_t number = PortNumberOf(path);
        FSearchPortCurrent = number;
        InitPort(number, true);
        // A device found (compatible or in bootloader mode) stops the search at once.
        if (FManager.DeviceCompatible() || FManager.BootloaderMode()) SearchPortStop();
        return;
    }
    // Reached after the last port, or on the first call when no ports were listed (maximum 0). The
    // original port is restored under the atomic section.
    if (!FManager.DeviceCompatible() && !FManager.BootloaderMode()) {
        const uint32_t orig = FSearchOrigComDevice.load();
        std::lock_guard atomic(FManager.AtomicSection());
        FConfig.SetComPortNumber(orig);
        FManager.ComPort().SetComDevice(static_cast<uint8_t>(orig));
        FSearchPortCurrent = orig;
    }
    SearchPortStop();
}

// ---------------------------------------------------------------- timers and cursor

void TBaseLogic::StopTimers(bool& bMainTimer, bool& bThreadTimer, const QString& Sender) {
    // The flags filled by the two stop calls are what RestoreTimers later receives.
    StopTimerThread(bThreadTimer, Sender);
    StopTimerMain(bMainTimer, Sender);
}

void TBaseLogic::RestoreTimers(bool bMainTimer, bool bThreadTimer, const QString& Sender) {
    RestoreTimerMain(bMainTimer, Sender);
    RestoreTimerThread(bThreadTimer, Sender);
}

void TBaseLogic::ShowWaitCursor(int& SaveDepth) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++SaveDepth;
}

void TBaseLogic::RestoreCursor(int& SaveDepth) {
    // Pops as many cursors as were pushed and leaves SaveDepth at 0, so a second call does
    // nothing.
    for (; SaveDepth > 0; --SaveDepth) QApplication::restoreOverrideCursor();
}

TTimersStopped::TTimersStopped(TBaseLogic& Logic, QString Sender) : FLogic(Logic), FSender(std::move(Sender)) {
    FLogic.StopTimers(FMain, FThread, FSender);
}

TTimersStopped::~TTimersStopped() { FLogic.RestoreTimers(FMain, FThread, FSender); }

TChangesUnmonitored::TChangesUnmonitored(TBaseLogic* Logic) : FLogic(Logic) {
    if (!FLogic) return;
    // The counter rises before the flag is switched and falls only after it is restored. Nested
    // guards work: the inner one saves false and restores false, and the outer one restores the
    // original value.
    ++FLogic->FChangeMonitoringOff;
    if (TGlobalUIState* ui = FLogic->UIState()) {
        std::lock_guard lock(TVariable::AtomicSection());
        FWas = ui->MonitorChanges.exchange(false);
    }
}

TChangesUnmonitored::~TChangesUnmonitored() {
    // A null logic makes both the constructor and the destructor no-ops.
    if (!FLogic) return;
    if (TGlobalUIState* ui = FLogic->UIState()) {
        std::lock_guard lock(TVariable::AtomicSection());
        ui->MonitorChanges = FWas;
    }
    --FLogic->FChangeMonitoringOff;
}

} // namespace w5
