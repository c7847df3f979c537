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

#include "ui/framework/base_view.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class QAction;
class QActionGroup;
#include <QLabel>
class QWidget;

namespace w5 {

class TConfig;
class TLogicW5Zel;
class TManager;
class TModuleW5;

// The main window as the controller sees it.
class IOrvoMainForm : public IBaseView {
public:
    virtual void ChangePage(const QString& PageName, QAction* Action, bool DoChange) = 0;
    virtual void ShowStatusLabel() = 0;
    virtual void DevicePortUpdatePerform() = 0;
    virtual void DeviceListPorts(const QStringList& CommPaths, const QStringList& CommNames) = 0;
    virtual QLabel* GetStatusLabelDeviceSearching() = 0;
    virtual void WriteAllChangedSettingsToDevice() = 0;
    virtual void UpdateFormAfterRecorderBufferLoad() = 0;
    virtual void UpdateFormAfterShowWaitStatusPanel() = 0;
    virtual void ApplicationCloseQuery(QObject* Sender, bool& CanClose) = 0;
    virtual QWidget* Form() = 0;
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
    bool CheckAdapterProductName() { return true; }
    bool CheckAdapterApplicationType() { return true; }
    void CheckGasEcuOrAdapterServiceMode();
    void CheckIncompatibleFirmwareSoftware();
    void CheckEmptyDevice();
    void CheckForUnlockDevice();
    bool CheckAdapterV1Connected() { return FSemaphoreAdapterV1; }
    QString CheckIfFirmwareUpgradePossible(bool ShowMessage);
    QString CheckSoftwareCompatible(bool ShowMessage);
    void DisableUpdateReminder();
    void RemindAgainLater();
    void UpdateHardwareLock();
    bool ConnectionWarningShown() const { return FSemaphoreSessionWarning; }

    // --- other actions
    void ActSettingsReadExecute();
    void ActSettingsWriteExecute();
    void UpdateSettingsActions(bool CheckSupport);
    void UpdateUIToHardware(TUIActiveFlags& Flags);
    void PanelSwitchMouseDown(Qt::MouseButton Button);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void ShowWaitStatusPanel(bool Show, const QString& Message);
    void TranslateUI();
    void LanguageChange(const QString& Language, bool UpdateControls);
    bool FirmwareUpdateInProgress() const { return false; }
    TWindowViewType WindowView() const;
    int ShowConfigSelectDialog(const QStringList& Options, const QString& Text);

    // Tick counts of the supervision, readable by tests.
    uint32_t CheckUpgradeTickCount() const { return FCheckUpgradeTickCount; }
    // The program ends (an unsupported device); replaceable so tests can see it.
    std::function<void()> OnTerminate;
    // Shows the settings-selection dialog instead of exec() (tests answer it there).
    std::function<void(class TDlgConfigSelect*)> OnShowConfigSelect;
    // The system's default sound for refused commands.
    std::function<void()> OnBeep;

private:
    QString UpdateReminder(bool ShowMessage, const std::function<QString(TModuleW5&)>& Check,
                           const std::function<int(const QString&)>& Ask);
    void CreateActions();
    QAction* NewAction(const char* Name, const char* Category, const char* Caption, const char* Hint,
                       const QKeySequence& Keys, QActionGroup* Group, bool Checkable, TActionKind Kind);
    void PageAction(const char* Name, const char* Page);
    void Beep();
    void PostConnect();
    TModuleW5* Module() const;
    void AskRetryConnect(const QString& Reason);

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
    QHash<QString, QAction*> FActions;
    QList<QAction*> FActionList;
    QPointer<QWidget> FActionOwner;

    uint32_t FUpdateComPortsTickCount = 0;
    QByteArray FComPortsFingerprint; // of the ports as last listed into the menu
    bool FPortUpdateRequired = false;
    bool FEcuConnectedBefore = false; // the ECU was connected at the previous tick
    uint32_t FCheckUpgradeTickCount = 0;
    bool FSemaphoreUpdateMessage = false;
    bool FSemaphoreCommunicationErrors = false;
    bool FSemaphoreSessionWarning = false;
    bool FServiceModeWarningShown = false;
    bool FIncompatibleFirmSoftWarningShown = false;
    bool FSemaphoreAdapterV1 = false;
    bool FSemaphoreBootloaderMode = false;
};

extern TController* Controller;

} // namespace w5
