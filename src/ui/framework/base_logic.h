#pragma once
// The generic half of the application logic: it owns the UI state and the binding engine, finds
// the device on the serial ports (blocking, or on its own search thread behind the connection
// dialog), brackets long device work with the timers stopped, and resets settings to standard
// values. The device family's logic (modules, protocols, pages) derives from it.
//
// Threads: everything runs on the user-interface thread except SearchPortThreadWorkStep (the
// search thread, which identifies the device there) and UIStateModified (whichever thread changed
// a UI variable). Neither touches a widget: the search thread ends the dialog through a queued
// call, and the dialog reads the search progress from atomics.

#include "files/config_file.h"
#include "framework/base_module.h"
#include "variables/errors.h"
#include "framework/logic_interface.h"
#include "variables/sections.h"
#include "services/timer_thread.h"
#include "variables/variable_list.h"
#include "ui/dialogs/dlg_connection.h"
#include "ui/framework/binding.h"

#include <QLabel>
#include <QProgressDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QCursor;
class QWidget;

namespace w5 {

class TDlgSettingsDiff;

class TConfig;
class TManager;

class LogicException : public EError {
public:
    using EError::EError;
};

class TBaseLogic : public QObject, public IApplicationLogic, public IConfigFileLogic {
    Q_OBJECT
public:
    // The dialog result with which a finished search closes the connection dialog.
    static constexpr int mrSearchFinished = 11;

    TBaseLogic(TManager& AManager, TConfig& AConfig, QObject* Parent = nullptr);
    ~TBaseLogic() override;

    // The creation handler: UI state, bindings, module wiring, merged variables, settings file.
    // Runs once, right after construction (so that derived overrides take part).
    virtual void Create();

    // --- lifecycle
    virtual void Initialize() {}
    void ReconfigureModules(const QString&, bool) override {}
    virtual void Prepare() {}
    virtual void Start() {}
    virtual void Finalize() {}
    virtual void SetNeutralDeviceState() {}
    void WriteLoadedSettingsToDevice(TDataTransferOptions) override {}
    virtual void UIStateModified(const TUIStateChange&) {}

    bool AdapterStandalone() const { return FAdapterStandalone; }
    virtual void SetAdapterStandalone(bool Value);
    bool AdapterStandaloneMode() const override { return FAdapterStandalone; }

    // --- settings
    virtual bool AuthorizedAction() { return true; }
    virtual bool AuthorizedStandardAction() { return true; }
    void SetStandardSettings(const TSectionNames& Sections) override;
    // Saves the devices' settings to a backup first and names it once the reset is done.
    virtual bool ResetFactorySettings(bool AskQuestion);
    void ForceRefreshUI();
    void MarkUIStateVariablesClean();

    // Section copies around device requests; with vcopyRefreshBindings the bindings of the
    // section are marked for the next cyclic update.
    // CopySectionsFromDevState / CopySectionsToDevState (the interface's) go through these.
    void CopyFromDevState(TSectionName Section, TVariableCopyOptions CopyOptions) override;
    void CopyToDevState(TSectionName Section, TVariableCopyOptions CopyOptions) override;

    // --- configuration files (files/config_file.h). The hooks of IConfigFileLogic write no header
    // and accept no file here; the device family's logic implements them.
    // Saves `Sections` of the UI state with the hourglass; a file that cannot be written is
    // reported and the old one left as it was (false).
    bool SaveConfig(const QString& FileName, const TSectionNames& Sections, const QStringList& Versions);
    // Loads a file into the UI state and writes it to the devices; true when it was written. The
    // load question is asked only when `Silent` and `NoLoadQuestion` are both false; an empty
    // `Question` asks "Load configuration into device?". `Options` go to the devices' write.
    bool LoadConfig(const QString& FileName, const TSectionNames& Sections, bool Silent, bool NoLoadQuestion,
                    const QString& Question, const QStringList& Versions, TDataTransferOptions Options);
    // The same with every parameter of the load given (a preview, the backup's reason).
    bool LoadConfigWith(const QString& FileName, TLoadConfigParams Params);
    // The difference report between the devices and the file, modal; the ticked values go in.
    bool ChooseSettingsToLoad(const TIniFile& Now, const TIniFile& File, const QString& FileName,
                              TIniFile& ToLoad) override;
    // Shows a difference report modally: values the pages show in lists as those lists do, "Save
    // selected to file..." through OnChooseSaveConfigFile, and, when the report `Writes` to the
    // ECU, its write button with the warranty caution of the first write to a car. True when the
    // installer chose to write.
    bool ExecReport(TDlgSettingsDiff& Report, bool Writes);
    // Where a report's "Save selected to file..." saves (the program's save dialog); unset: the
    // report offers no save.
    std::function<QString()> OnChooseSaveConfigFile;
    // What the last LoadConfig did: its backup file, or why it changed nothing.
    const TLoadConfigResult& LastLoadConfig() const { return FLastLoadConfig; }
    // While one exists, a load tells its backup's path to no message box: the window that asked
    // for the load shows LastLoadConfig().BackupPath itself, without stopping its run.
    class TBackupShownByCaller {
    public:
        explicit TBackupShownByCaller(TBaseLogic& Logic) : FLogic(Logic), FBefore(Logic.FBackupShownByCaller) {
            Logic.FBackupShownByCaller = true;
        }
        ~TBackupShownByCaller() { FLogic.FBackupShownByCaller = FBefore; }
        TBackupShownByCaller(const TBackupShownByCaller&) = delete;
        TBackupShownByCaller& operator=(const TBackupShownByCaller&) = delete;

    private:
        TBaseLogic& FLogic;
        bool FBefore;
    };
    TManager* DeviceManager() override { return &FManager; }
    QString BackupsFolder() const override;
    void ConfigLoaded() override;
    void RefreshBoundControls() override { FBindings.ForceBindingEvents(QString()); }
    // A load that takes longer than `LoadProgressDelayMs` shows a progress box with Cancel; the
    // window stays responsive meanwhile (the box is modal, so nothing else can be started).
    bool LoadProgress(qint64 Done, qint64 Total) override;
    int LoadProgressDelayMs = 500;

    // --- pages, views and task windows (the family's logic implements them)
    virtual void CreateBasePage(QObject* Sender);
    virtual int CreateBaseWindow(QObject* Sender);
    virtual bool ChangeWindow(int ViewIndex);
    // A form made through CreateForm has been created / is about to be released.
    virtual void AfterCreateForm(QWidget* Form);
    virtual void BeforeCloseForm(QWidget* Form);

    // Creates the form only when Reference is empty, then translates (and registers) it.
    template <class F, class... A> F* CreateForm(QPointer<F>& Reference, A&&... Args) {
        if (!Reference) {
            Reference = new F(std::forward<A>(Args)...);
            AfterCreateForm(Reference);
        }
        return Reference;
    }
    // Unregisters and releases the form (through the event queue); Reference becomes empty.
    template <class F> void CloseForm(QPointer<F>& Reference) {
        if (!Reference) return;
        QWidget* form = Reference;
        Reference = nullptr;
        ReleaseForm(form);
    }

    // --- ports
    void InitPort(uint32_t Num, bool AutoOpen) override = 0;
    void ListAllCommPorts(QStringList* CommPaths, QStringList* CommNames);
    bool SearchPortNoComPorts() const { return FSearchPortNoComPorts.load(); }
    // Blocking search over all ports, the port in use first.
    void SearchPort(int Delay, QLabel* SearchLabel);
    // The search behind the modal connection dialog; returns when the dialog has closed.
    void SearchPortStart(int Delay, QLabel* SearchLabel);
    void SearchPortStop();
    void SearchPortThreadWorkStep(TTimerThread* Sender);
    bool SearchPortInProgress() const { return FSearchDialogShown.load() && FSearchPortThread.Enabled(); }
    TTimerThread& SearchPortThread() { return FSearchPortThread; }
    // Progress of the running search, readable from any thread.
    int SearchPortMax() const { return FSearchPortMax.load(); }
    int SearchPortStep() const { return FSearchPortStep.load(); }
    uint32_t SearchPortCurrent() const { return FSearchPortCurrent.load(); }
    QLabel* SearchPortLabel() const { return FSearchPortLabel; }
    QStringList SearchCommPaths() const;
    TDlgConnection* ConnectionDialog() const { return FDlgConnection; }
    // Read and cleared by the controller's main timer.
    bool TakeSearchBootloaderModeWarning() { return FSearchBootloaderModeWarning.exchange(false); }
    bool SearchBootloaderModeWarning() const { return FSearchBootloaderModeWarning.load(); }

    // --- timers: every device operation of the user-interface thread that may outlast one
    // exchange runs with both stopped. The worker is stopped first and restored last.
    void StopTimers(bool& bMainTimer, bool& bThreadTimer, const QString& Sender);
    void RestoreTimers(bool bMainTimer, bool bThreadTimer, const QString& Sender);
    virtual void StopTimerMain(bool& bMainTimer, const QString& Sender) = 0;
    virtual void StopTimerThread(bool& bThreadTimer, const QString& Sender) = 0;
    virtual void RestoreTimerMain(bool bMainTimer, const QString& Sender) = 0;
    virtual void RestoreTimerThread(bool bThreadTimer, const QString& Sender) = 0;

    void ShowWaitCursor(int& SaveDepth);
    void RestoreCursor(int& SaveDepth);

    // Changes of the UI state that are no settings edit (a test's selection, what a running
    // procedure does to the settings) must neither mark the settings modified nor start an
    // auto-save write. While any TChangesUnmonitored lives the main tick keeps monitoring off.
    bool ChangeMonitoringSuspended() const { return FChangeMonitoringOff.load() > 0; }

    // --- IApplicationLogic
    TGlobalUIState* UIState() override { return FUIState.get(); }
    void SetSearchBootloaderModeWarning() override { FSearchBootloaderModeWarning = true; }
    bool ProductionVersion() const override { return FProductionVersion; }
    void ShowStatusLabels() override;
    // "Reading settings..." with the read's progress after it, once the read tells it (-1: not).
    static QString SettingsReadText(int Percent);
    void AllowWarrantyWarningAgain() override {}
    bool IsMainThread() const override { return std::this_thread::get_id() == FMainThread; }

    // Runs `Action` on the user-interface thread: now when called there, else queued. From another
    // thread the action is handed over through a list under a mutex that ThreadSanitizer can
    // follow; Qt's queued call only wakes the user-interface thread and carries nothing of ours
    // (Qt's event queue is not instrumented, so data passed inside it looks unsynchronised).
    void RunOnMainThread(std::function<void()> Action);

    TBindingEngine& Bindings() { return FBindings; }
    TManager& Mgr() { return FManager; }
    TConfig& Cfg() { return FConfig; }
    void SetProductionVersion(bool Value) { FProductionVersion = Value; }

    std::function<void()> OnShowStatusLabels;
    // Goes off-line the way the Off-line command does (worker stopped, port closed, the command
    // checked); a cancelled port search calls it.
    std::function<void()> OnGoOffLine;
    // Fires when a configuration file was accepted and its values are in the UI state, before
    // they are written to the devices.
    std::function<void()> OnLoadConfig;

    // The program's logic, set by the first logic created.
    static TBaseLogic* BaseLogic() { return FBaseLogic; }

protected:
    // Closes the connection dialog on the user-interface thread.
    void EndSearchDialog();
    // Runs the oldest action handed over by RunOnMainThread (one per queued call).
    Q_INVOKABLE void RunPostedAction();
    void ReleaseForm(QWidget* Form);

    TManager& FManager;
    TConfig& FConfig;
    TBindingEngine FBindings;
    std::unique_ptr<TGlobalUIState> FUIState;
    TTimerThread FSearchPortThread;
    bool FAdapterStandalone = false;
    bool FProductionVersion = false;
    TLoadConfigResult FLastLoadConfig;

private:
    bool FBackupShownByCaller = false;
    // The progress box of the load running now; made by its first report, gone when it ends.
    std::unique_ptr<QProgressDialog> FLoadProgress;
    static TBaseLogic* FBaseLogic;
    bool FCreated = false;
    std::thread::id FMainThread;

    // The search lists are filled on the user-interface thread before the search thread is
    // enabled, and read by that thread afterwards.
    mutable std::mutex FSearchMutex;
    QStringList FSearchCommPaths;
    QStringList FSearchCommNames;
    std::atomic<bool> FSearchPortNoComPorts{false};
    std::atomic<uint32_t> FSearchOrigComDevice{0};
    std::atomic<uint32_t> FSearchPortCurrent{0};
    std::atomic<int> FSearchPortMax{0};
    std::atomic<int> FSearchPortStep{0};
    std::atomic<bool> FSearchBootloaderModeWarning{false};
    std::atomic<bool> FSearchDialogShown{false};
    QPointer<QLabel> FSearchPortLabel;
    QPointer<TDlgConnection> FDlgConnection;

    std::mutex FPostedMutex;
    std::deque<std::function<void()>> FPostedActions;
    std::atomic<int> FChangeMonitoringOff{0};
    friend class TChangesUnmonitored;
};

// Stops both timers for its lifetime and restores them on every way out.
class TTimersStopped {
public:
    TTimersStopped(TBaseLogic& Logic, QString Sender);
    ~TTimersStopped();
    TTimersStopped(const TTimersStopped&) = delete;
    TTimersStopped& operator=(const TTimersStopped&) = delete;

private:
    TBaseLogic& FLogic;
    QString FSender;
    bool FMain = false;
    bool FThread = false;
};

// Change monitoring off for its lifetime (see ChangeMonitoringSuspended). The worker reads the
// flag, so it is switched under the variable lock; the old value comes back on every way out.
class TChangesUnmonitored {
public:
    explicit TChangesUnmonitored(TBaseLogic* Logic);
    ~TChangesUnmonitored();
    TChangesUnmonitored(const TChangesUnmonitored&) = delete;
    TChangesUnmonitored& operator=(const TChangesUnmonitored&) = delete;

private:
    TBaseLogic* FLogic;
    bool FWas = true;
};

// The hourglass for its lifetime.
class TWaitCursor {
public:
    explicit TWaitCursor(TBaseLogic& Logic) : FLogic(Logic) { FLogic.ShowWaitCursor(FDepth); }
    ~TWaitCursor() { FLogic.RestoreCursor(FDepth); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    TBaseLogic& FLogic;
    int FDepth = 0;
};

} // namespace w5
