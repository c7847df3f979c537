#pragma once
// The controller owns every user command of the program as a named action (menu items and
// buttons are bound to these actions instead of carrying code), the main timer, and the
// supervision of the connection: the first connection attempt, connect, off-line, port change,
// reset and bootloader commands, and on every 50 ms tick the refresh of the visible values, the
// reaction to the manager's flags, the questions a communication problem calls for, the
// compatibility checks and update reminders, and the window caption.
//
// Everything here runs on the user-interface thread. The worker only raises flags in the
// manager, which a tick reads once each.
//
// Actions whose work belongs to pages and dialogs the program does not have yet exist with their
// captions, shortcuts and groups but without a handler.

#include "framework/base_module.h"
#include "services/ini_file.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/base_view.h"
#include "ui/framework/settings_dialog.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QTime;
#include <QLabel>
class QUrl;
class QWidget;

namespace w5 {

class TDlgBackups;

class TBaseModule;
class TConfig;
class TInputBoxDialog;
class TLogicW5Zel;
class TManager;
class TModuleW5;
class TModuleOBD;

// The main window as the controller sees it.
class IOrvoMainForm : public IBaseView {
public:
    virtual void ChangePage(const QString& PageName, QAction* Action, bool DoChange) = 0;
    virtual void ShowStatusLabel() = 0;
    // The settings reached the device at `At` (the status bar says so).
    virtual void ShowSettingsWritten(const QTime& At) = 0;
    virtual void DevicePortUpdatePerform() = 0;
    virtual void DeviceListPorts(const QStringList& CommPaths, const QStringList& CommNames) = 0;
    virtual QLabel* GetStatusLabelDeviceSearching() = 0;
    virtual void WriteAllChangedSettingsToDevice() = 0;
    virtual void UpdateFormAfterRecorderBufferLoad() = 0;
    virtual void UpdateFormAfterShowWaitStatusPanel() = 0;
    virtual void ApplicationCloseQuery(QObject* Sender, bool& CanClose) = 0;
    virtual QWidget* Form() = 0;
    // Tells, in the status line of the window in front, what a command just did.
    virtual void ShowStatusMessage(const QString& Text) = 0;
};

class IOrvoReadingsPanel {
public:
    virtual ~IOrvoReadingsPanel() = default;
    virtual void CheckErrorsWarning() = 0;
};

// Where an action is offered to the user. The menus show every command of their categories; a
// holder is the title of a submenu or drop-down; the rest never appear in the menus.
enum TActionKind {
    akCommand,    // a command of the menus (and of buttons and keys)
    akHolder,     // the title of a submenu or drop-down list of other actions
    akElsewhere,  // a step inside another command, or offered by a page, dialog or pop-up of its own
    akNotOffered, // belongs to an area or panel this program does not have
    akHidden,     // a key of a page, live only while the page enables it; shown nowhere
};

enum TWindowViewType { wvDeviceStandard, wvDevicePlus, wvDevicePro };
enum TUIActiveFlag { uiLambdaEmul, uiTabInOut, uiPnlAIOPlus, uiPnlAIOPro, uiTabOBD, uiAutoSetup, uiInjsTest, uiSettingsControls };
using TUIActiveFlags = std::array<bool, 8>;
enum TProductInfoElement { piSWVer, piFWVer, piFWInfo, piADVer, piADInfo };
struct TProductInfoRec {
    QString Caption;
    QColor Color;
    bool ColorSet = false;
};
using TProductInfoArray = std::array<TProductInfoRec, 5>;

// A file dialog the controller asks for: open an existing file or name one to save.
struct TFileDialogRequest {
    bool Save = false;
    QString Title;
    QString Directory;     // where it opens
    QString FileName;      // the name it proposes
    QStringList Filters;   // name filters, the first one chosen
    QString DefaultSuffix; // added to a name given without one
    QString SelectedFilter; // the filter shown first when not the first one
};

// How the settings-dialog launcher shows a dialog.
struct TSettingsDialogStyle {
    bool MaximiseWithActiveForm = true; // maximised when the form it opens over is
    bool HideButtons = false;           // its PnlButtons (Read / Standard / Write) hidden
};

class TController : public QObject {
    Q_OBJECT
public:
    TController(TLogicW5Zel& Logic, TManager& AManager, TConfig& AConfig, QObject* Parent = nullptr);
    ~TController() override;

    // --- actions
    QAction* Action(const QString& Name) const { return FActions.value(Name, nullptr); }
    static TActionKind ActionKind(const QAction* Action);
    const QList<QAction*>& ActionManagerMain() const { return FActionList; }
    // Puts the action list into `Window` (so its shortcuts work there) and takes it out of the
    // window that had it.
    void MoveActionManager(QWidget* Window);
    QWidget* ActionManagerOwner() const { return FActionOwner; }

    void SetOrvoForm(IOrvoMainForm* Form) { FOrvoForm = Form; }
    IOrvoMainForm* OrvoForm() const { return FOrvoForm; }
    void SetOrvoReadingsPanel(IOrvoReadingsPanel* Panel) { FOrvoReadingsPanel = Panel; }
    void SetPageDeviceUpdate(QObject* Page) { FPageDeviceUpdate = Page; }
    void SetWaitStatusPanel(QLabel* Panel);
    QLabel* WaitStatusPanel() const { return FWaitStatusPanel; }
    // The caption names a demonstration run (a simulated ECU inside the program).
    void SetDemo(bool Value) { FDemo = Value; }
    bool Demo() const { return FDemo; }
    QString DefaultConfigFileLPG = QStringLiteral("Default_VESK_LPG.ddf");
    QString DefaultConfigFileCNG = QStringLiteral("Default_VESK_CNG.ddf");

    // --- timers
    QTimer& TimerMain() { return FTimerMain; }
    void Initialize();
    void TimerMainProgramStart();
    void TimerMainTimer();
    void TimerMainStart(const QString& Sender);
    void TimerMainStop(const QString& Sender);
    void TimerThreadStart();
    void TimerThreadStop();

    // --- connection
    void MarkDeviceOffline(bool OffLine, bool ModifyThread);
    void ActDeviceConnectExecute();
    void ActDeviceOffLineExecute();
    void ActDeviceChangePortExecute(QObject* Sender);
    void ActDeviceResetExecute();
    void ActDeviceBootloaderExecute(QObject* Sender);
    void ActCheckVersionUpdateExecute();
    void ActDevicePortUpdatePerform();
    void ActDevicePortExecute();
    void UpdateFormCaption(bool EcuConnected, bool AdapterConnected, bool EcuBootloader, bool AdapterBootloader);
    QString FormCaption(bool EcuConnected) const;
    void PrepareProductInfo(TProductInfoArray& Info);
    void ShowStatusLabel();

    // --- checks and warnings
    bool CheckGasEcuProductName();
    bool CheckGasEcuApplicationType();
    bool CheckAdapterProductName();
    bool CheckAdapterApplicationType();
    void CheckGasEcuOrAdapterServiceMode();
    void CheckIncompatibleFirmwareSoftware();
    void CheckEmptyDevice();
    void CheckForUnlockDevice();
    bool CheckAdapterV1Connected();
    // The OBD adapter answers and is identified (beside the ECU or alone).
    bool AdapterConnected() const;
    QString CheckIfFirmwareUpgradePossible(bool ShowMessage);
    QString CheckSoftwareCompatible(bool ShowMessage);
    void DisableUpdateReminder();
    void RemindAgainLater();
    void UpdateHardwareLock();
    bool ConnectionWarningShown() const { return FSemaphoreSessionWarning; }

    // --- other actions
    void ActSettingsReadExecute();
    void ActSettingsStandardExecute();
    void UpdateSettingsActions(bool CheckSupport);
    void UpdateUIToHardware(TUIActiveFlags& Flags);
    // The two lambda emulation pages are offered while the adapter's analog function answers and
    // the output's input carries a probe (a disabled input switches its emulation off).
    void UpdateInOutEmulationActions();
    void PanelSwitchMouseDown(Qt::MouseButton Button);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void ShowWaitStatusPanel(bool Show, const QString& Message);
    void TranslateUI();
    void LanguageChange(const QString& Language, bool UpdateControls);
    // A firmware update runs (from its start sequence to the restart of the application).
    bool FirmwareUpdateInProgress() const;
    TWindowViewType WindowView() const;
    int ShowConfigSelectDialog(const QStringList& Options, const QString& Text);
    // Language actions shown as the brand's customisation allows, each with its flag.
    void DataModuleCreate();
    // The language button's picture: the checked language's flag (its own picture otherwise).
    void UpdateLanguageSelectImage();

    // --- configuration files, documentation, view, settings dialogs (controller_files.cpp)
    // The open dialog, then the chosen file loaded into the connected devices; true when written.
    bool LoadConfigFileWithDialog();
    // The petrol maps (base and rpm bands) of a settings file the user chooses, written to the
    // ECU after the question; the file's other settings are left alone. True when loaded.
    bool LoadPetrolMapFromFile();
    // Saves the connected devices' settings to a file the user names; true when saved.
    bool PerformSaveConfigFile();
    // File > Backups...: the backups window, from which a backup is compared and restored.
    void ShowBackups();
    // The difference report between the ECU and the settings file `Path` (named `Name`), from which
    // the ticked rows are written into the ECU after a backup of its own ("restore"); true when
    // written. Without an ECU the report is not shown.
    bool CompareWithEcuAndRestore(const QString& Path, const QString& Name);
    // The same for settings already read (`Other`), with the report's title and the backup's reason.
    bool CompareWithEcuAndWrite(const TIniFile& Other, const QString& Name, const QString& Title,
                                const QString& BackupReason);
    // --- a configuration file edited OFF-LINE
    // File > Load settings while OFF-LINE: the file's settings go onto the pages for editing,
    // nothing is written anywhere.
    bool OpenConfigFileOffLine();
    // The file opened OFF-LINE, while it is being edited; empty otherwise.
    const QString& OffLineFile() const { return FOffLineFile; }
    // The difference report between two settings files, to read (no write).
    void CompareFiles(const QString& Left, const QString& Right);
    // The tests' look at the backups window while it shows.
    std::function<void(TDlgBackups*)> OnShowBackups;
    // Loads one of the program's default files (Resource folder) without the load question,
    // after the factory reset of the firmware settings when `ResetFirmware`; true when written.
    bool FileLoadConfigResource(const QString& FileName, bool ResetFirmware, TDataTransferOption Option);
    // --- around a firmware update (the update page asks them). Before: Result 2 cancels the
    // update. The settings always go to a timestamped backup first; with Yes they are also saved
    // to a file the user names, and that file (or, when the dialog is cancelled, the backup) is
    // what the question after the update offers to write back. After: a Result other than 1
    // means the answer already told the user how the update ended.
    enum TRestoreConfigType { rctNone, rctDevice, rctAdapter };
    void SaveSettingsFileQuestion(bool UpdateDevice, int& Result);
    void RestoreSettingsFileQuestion(bool UpdateDevice, int& Result);
    TRestoreConfigType TakeRestoreConfigType();
    QString RestoreConfigPath() const { return FRestoreConfigPath; }
    QString UpdateBackupPath() const { return FUpdateBackupPath; }
    // A file dialog (or the tests' answer through OnFileDialog); empty when cancelled.
    QString ExecFileDialog(const TFileDialogRequest& Request);
    // The port changes: the file name last used is not offered for another device.
    void BeforeChangePort() { FLastOpenSaveConfigFileName.clear(); }
    QString LastOpenSaveConfigPath() const { return FLastOpenSaveConfigPath; }
    QString LastOpenSaveConfigFileName() const { return FLastOpenSaveConfigFileName; }
    void ActInstallManualExecute();
    void ActInstallSchemasExecute();
    // Where manuals and schemas are looked for (with a trailing "/").
    QString DocsFolder() const;
    void SetDocsFolder(const QString& Folder) { FDocsFolder = Folder; }
    void SetWindowView(TWindowViewType Value);
    void UpdateViewMenuActions(TWindowViewType View);
    void ShowBanksConfigDialog();
    void ShowPanelConfigDialog();
    void ShowDiagnosticSettingsDialog();
    void ShowMapCorrConfigDialog();
    // The one way settings dialogs are shown: created through the logic (registered as the
    // active view), Read / Standard / Write bound to the view settings commands, centred on the
    // form it opens over, the close query installed, shown modally and released on every way out.
    template <class D, class... A> void ShowSettingsDialog(const TSettingsDialogStyle& Style, A&&... Args) {
        QPointer<D> dialog;
        TBaseLogic& logic = FormLogic();
        struct TRelease {
            TBaseLogic& Logic;
            QPointer<D>& Dialog;
            ~TRelease() { Logic.CloseForm(Dialog); }
        } release{logic, dialog};
        logic.CreateForm(dialog, SettingsDialogOwner(), std::forward<A>(Args)...);
        ExecSettingsDialog(dialog, Style);
    }

    // Shows a file dialog instead of the real one (tests answer it there); returns the chosen
    // path, empty for Cancel.
    std::function<QString(const TFileDialogRequest&)> OnFileDialog;
    // The dialog in the data folder, which becomes the folder of the file chosen; a save asks
    // before replacing a file and, unless the caller names one, offers SuggestedFileName.
    // Empty when cancelled.
    QString ChooseDataFile(TFileDialogRequest Request);
    // A name for a new file of the connected ECU: its full serial number and today's date
    // ("12345-02-0311_2026-12-14.ddf"); the date alone when no ECU is identified.
    QString SuggestedFileName(const QString& Suffix) const;
    // "Saved to <path>" in the status line of the window in front.
    void ReportSaved(const QString& Path);
    // Opens a document or folder instead of the desktop's opener (tests); false when it could not.
    std::function<bool(const QUrl&)> OnOpenUrl;

    // --- device operations: settings write, factory settings, lock, calibration, diagnostics, OBD
    // A command of the user has its action as `Sender`; the program's own calls pass none (no
    // warranty question then).
    void ActSettingsWriteExecute(QObject* Sender = nullptr);
    void ActSettingsAutoSaveExecute();
    // Resets the ECU's settings to its firmware's defaults after the question and a backup; true
    // when the reset ran.
    bool FactorySettingsFirmwareUserExecute();
    // A lock code is exactly four digits meaning 1 ... 9999 ("0001" is 1, "0000" is refused).
    static void ValidateDeviceLockString(const QString& Text, bool& Valid);
    void ActDeviceLockExecute();
    void ActDeviceUnlockExecute();
    void ActCalibrationSetModelExecute(QObject* Sender);
    void ActCalibrationClearMapPetrolExecute(QObject* Sender);
    void ActCalibrationClearMapGasExecute(QObject* Sender);
    void ActCalibrationAbortAutoVerifyExecute();
    void ActDiagnosticReadErrorsExecute();
    void ActDiagnosticClearErrorsExecute();
    void ActDiagnosticErrorSettingsExecute();
    void ReadDiagnosticErrors();
    void DetermineCamshaftDivider();
    void ActOBDConnectExecute();
    void ActOBDDisconnectExecute();
    void ActOBDDetectExecute();
    void ActOBDReadErrorsExecute();
    void ActOBDClearErrorsExecute();
    void ActQuickOBDEstablishConnectionExecute();
    void NoteConnectedEcuIdentity(TModuleW5& Ecu);
    void ActOBDAdaptResetExecute();
    // The ECU's OBD adaptation tables can be cleared now: a connected ECU from release C on and
    // an authorized action. The reset's enabled state and its own check agree on it.
    bool OBDAdaptResetPossible() const;
    // The model and map pages' keys: Esc and Enter for the manual model edit, Space for the fuel.
    void EnableHiddenModelActions(bool ModelActions, bool FuelAction);
    // Set by the model page: runs before "Set model" writes the model.
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    void SetOnPageModelDoSetModel(TNotifyEvent Event) { FOnPageModelDoSetModel = std::move(Event); }
    // Set by the map page: run after a map was cleared.
    void SetOnPageMapAfterClearGasMap(TNotifyEvent Event) { FOnPageMapAfterClearGasMap = std::move(Event); }
    void SetOnPageMapAfterClearPetrolMap(TNotifyEvent Event) { FOnPageMapAfterClearPetrolMap = std::move(Event); }
    // Shows the lock-code box instead of exec() (tests answer it there).
    std::function<void(TInputBoxDialog&)> OnShowInputBox;

    // Tick counts of the supervision, readable by tests.
    uint32_t CheckUpgradeTickCount() const { return FCheckUpgradeTickCount; }
    // The program ends (an unsupported device); replaceable so tests can see it.
    std::function<void()> OnTerminate;
    // Shows the settings-selection dialog instead of exec() (tests answer it there).
    std::function<void(class TDlgConfigSelect*)> OnShowConfigSelect;
    // The system's default sound for refused commands.
    std::function<void()> OnBeep;

private:
    void ConnectOperationActions();
    // The code typed into the lock box; false when the box was cancelled.
    bool AskDeviceLockCode(const QString& Title, const QString& Prompt, uint16_t& Code);
    // Locks or unlocks the ECU with `Code` and reads its readings, so the lock shows at once;
    // the ECU's answer.
    bool SendDeviceLockAction(bool Lock, uint16_t Code);
    // Set model (with `SetModel`) and the two map clears share one sequence.
    void CalibrationMapOperation(bool SetModel, bool Gas, QObject* Sender);
    // The module of that name when it is connected and identified, else none.
    TBaseModule* ConnectedModule(const QString& Name) const;
    // The OBD function's module when it is connected and identified, else none.
    TModuleOBD* ConnectedModuleOBD() const;
    // Sends a trouble-code action with the module's flags of that operation (read or clear).
    void OBDErrorsAction(TModuleOBD& Module, bool Clear);
    // Waits `Ms` milliseconds in 50 ms steps, with events processed.
    void WaitProcessingEvents(int Ms);
    // The error of a connected device this program does not serve; the program ends. True while
    // another such error is on screen (checked again later).
    bool RefuseIncompatibleDevice(const QString& Text);
    QString UpdateReminder(bool ShowMessage, const std::function<QString()>& Check,
                           const std::function<int(const QString&)>& Ask);
    void CreateActions();
    QAction* NewAction(const char* Name, const char* Category, const char* Caption, const char* Hint,
                       const QKeySequence& Keys, QActionGroup* Group, bool Checkable, TActionKind Kind);
    void PageAction(const char* Name, const char* Page);
    void Beep();
    void PostConnect();
    TModuleW5* Module() const;
    void AskRetryConnect(const QString& Reason);
    void GiveBackHeldSettingsEdits();
    void ConnectFileActions();
    TBaseLogic& FormLogic() const;
    QWidget* SettingsDialogOwner() const;
    void ExecSettingsDialog(TSettingsDialog* Dialog, const TSettingsDialogStyle& Style);
    QString ChooseConfigFile(bool Save);
    void ConnectRecorderActions();
    bool UnsavedChangesWritten();
    void WaitForPendingSettingsWrites();
    void CloseWindowWaitingForWrite();
    void RememberConfigFile(const QString& Path);
    bool NoSettingsToSave();
    bool AllBlocksRead();
    void ReadSettingsBack();
    void OpenDocument(const QString& Path);

    TLogicW5Zel& FLogic;
    TManager& FManager;
    TConfig& FConfig;
    QTimer FTimerMain;
    bool FStarted = false;
    bool FTickPosted = false;
    bool FDemo = false;
    IOrvoMainForm* FOrvoForm = nullptr;
    IOrvoReadingsPanel* FOrvoReadingsPanel = nullptr;
    QPointer<QObject> FPageDeviceUpdate;
    QPointer<QLabel> FWaitStatusPanel;
    // The window the user closed while auto-save was writing: it closes when the write ends.
    QPointer<QWidget> FCloseWhenWritten;
    QHash<QString, QAction*> FActions;
    QList<QAction*> FActionList;
    QPointer<QWidget> FActionOwner;

    uint32_t FUpdateComPortsTickCount = 0;
    QByteArray FComPortsFingerprint; // of the ports as last listed into the menu
    QStringList FListedPorts; // as last listed
    bool FPortsListed = false;
    // The retry question is open: the program keeps looking for the device meanwhile.
    bool FWatchingForDevice = false;
    // A file edited OFF-LINE: its path and header; on the way on-line, the pages' values, offered
    // in the difference report once the ECU is connected and shown.
    QString FOffLineFile;
    TIniFile FOffLineHeader;
    std::optional<TIniFile> FOffLineEdits;
    bool FOffLineOffered = false;
    QStringList OffLineVersions() const;
    TIniFile OffLineFileContents();
    bool SaveOffLineEdits();
    void KeepOffLineEdits();
    void OfferOffLineEdits();
    bool FPortUpdateRequired = false;
    bool FEcuConnectedBefore = false; // the ECU was connected at the previous tick
    uint32_t FCheckUpgradeTickCount = 0;
    bool FSemaphoreUpdateMessage = false;
    bool FSemaphoreCommunicationErrors = false;
    bool FSemaphoreSessionWarning = false;
    bool FServiceModeWarningShown = false;
    bool FIncompatibleFirmSoftWarningShown = false;
    // Set by a new connection: once the ECU has given its identity, the brand's lists are set for
    // it and a device with another serial number than the last one brings the warranty caution back.
    bool FIdentityNewConnection = false;
    QString FLastConnectedSerial;
    bool FSemaphoreAdapterV1 = false;
    bool FSemaphoreBootloaderMode = false;
    TRestoreConfigType FRestoreConfigType = rctNone;
    QString FRestoreConfigPath;
    QString FUpdateBackupPath;
    TNotifyEvent FOnPageModelDoSetModel;
    TNotifyEvent FOnPageMapAfterClearGasMap;
    TNotifyEvent FOnPageMapAfterClearPetrolMap;
    QString FLastOpenSaveConfigPath;
    QString FLastOpenSaveConfigFileName;
    QString FDocsFolder;
};

extern TController* Controller;

} // namespace w5
