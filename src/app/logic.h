#pragma once
// The logic of this device family: it builds the protocol objects and the device modules and wires
// them into a tree, adapts that tree to the device that answered, keeps the registry of pages and
// views with the active page, routes the read / write / standard buttons to the active page or
// view, and turns edits into device writes when auto-save is on.
//
// Module wiring is table-driven: one row per protocol object and one row per module (its
// protocol, parent and update-file extension). A module class that the program does not have yet
// is simply not created; its row is kept so that it slots in when it arrives.

#include "ui/framework/base_logic.h"
#include "platform/folders.h"
#include "ui/framework/base_view.h"

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
#include <QStackedWidget>

namespace w5 {

class TBasePage;
class TBaseProtocol;
class TBaseModule;
class TModuleW5;
class TModuleBootloader;
class TModuleAIO;
class TModuleAdapter;
class TModuleAdapterV1;

enum TAutoSaveState : uint8_t { asUnchanged, asEnabled, asDisabled };

struct TBasePageInfo {
    TBasePage* Page = nullptr;
    QString PageName;
    int ViewIndex = -1;
    int PageIndex = 0;
    QWidget* Contents = nullptr;
    QWidget* PageDestination = nullptr;
};

using TBasePageCreateParamsEvent = std::function<void(TBasePage* APage, QWidget*& PageDestination, int& ViewIndex)>;
using TUIStateChangeHandler = std::function<void(const TUIStateChange& Change)>;
using TCanChangePageEvent = std::function<bool()>;

class TLogic : public TBaseLogic {
    Q_OBJECT
public:
    // The six modules, in the order of the worker step.
    enum TModuleId : uint8_t { midW5, midAdapter, midOBD, midAIO, midAdapterV1, midBootloader, ModuleIdCount };
    // The eight protocol objects: one per module and link variant.
    enum TProtocolId : uint8_t {
        prW5,
        prAdapter,
        prOBDcrc16,
        prOBDcrc8,
        prAIOcrc16,
        prAIOcrc8,
        prAdapterV1,
        prBoot,
        ProtocolIdCount
    };

    TLogic(TManager& AManager, TConfig& AConfig, QObject* Parent = nullptr);
    ~TLogic() override;

    // --- lifecycle
    void Initialize() override;
    void ReconfigureModules(const QString& Sender, bool ShortSelectDevice) override;
    void Prepare() override;
    void Start() override;
    void Finalize() override;
    void SetAdapterStandalone(bool Value) override;
    bool Started() const { return FSendUIStateChange.load(); }
    // Where the settings file lives; the platform's folders unless set before Create (tests).
    void SetUserFolders(const TUserFolders& Folders) { FUserFolders = Folders; }

    TBaseModule* Module(TModuleId Id) const { return FModules[Id].get(); }
    TModuleW5* ModuleW5() const;
    // The adapter's analog in/out function (its module exists from start-up).
    TModuleAIO* ModuleAIO() const;
    TModuleBootloader* ModuleBootloader() const;
    TModuleAdapter* ModuleAdapter() const;
    TModuleAdapterV1* ModuleAdapterV1() const;
    // The adapter that answered hosts the OBD function (bit 0 of its supported modules): the OBD
    // module then works under it.
    bool AdapterHostsOBD() const;
    // The bootloader module is starting the application: the modules under the ECU may talk.
    bool BootloaderStartsApplication() const;
    TBaseProtocol* Protocol(TProtocolId Id) const { return FProtocols[Id].get(); }
    // The modules of the table that this program has not got (yet).
    QStringList MissingModules() const;

    // --- settings
    bool AuthorizedAction() override;
    bool AuthorizedStandardAction() override;
    void SetStandardSettings(const TSectionNames& Sections) override;
    void SetNeutralDeviceState() override;
    void WriteLoadedSettingsToDevice(TDataTransferOptions DataOptions) override;

    // --- configuration files: the gas ECU's header, and variables chosen by its release
    void WriteConfigHeader(TIniFile& Ini) override;
    bool SkipVariableWhileSaving(const QStringList& Versions, const TVariable& Variable) override;
    bool ReadConfigHeader(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) override;
    // The sections and firmware releases of the connected devices, as the file commands pass them.
    TSectionNames ConfigFileSections() const;
    QStringList ConfigFileVersions() const;
    bool DeviceLocked() const;
    bool StandardSensorTypes(TStandardSensorTypes& Types) const override;
    QString DeviceSerialNumber() const override;

    // --- ports
    void InitPort(uint32_t Num, bool AutoOpen) override;

    // --- timers: the controller's main timer and the manager's worker
    void SetMainTimer(QTimer* Timer) { FTimerMain = Timer; }
    void StopTimerMain(bool& bMainTimer, const QString& Sender) override;
    void StopTimerThread(bool& bThreadTimer, const QString& Sender) override;
    void RestoreTimerMain(bool bMainTimer, const QString& Sender) override;
    void RestoreTimerThread(bool bThreadTimer, const QString& Sender) override;

    // --- pages and views
    void CreateBasePage(QObject* Sender) override;
    void AfterCreateForm(QWidget* Form) override;
    void BeforeCloseForm(QWidget* Form) override;
    static void ChangeControlParent(QWidget* Destination, QWidget* Source);
    void RegisterView(IBaseView* AView);
    void UnregisterView(IBaseView* AView);
    void SelectPage(const QString& PageName, int ViewIndex, QAction* Action);
    void ChangePage(const QString& PageName, int ViewIndex, QAction* Action);
    void ChangeView(int ViewIndex, bool& AllowChange);
    bool CanChangePage(bool& AllowChange);
    bool CheckPageModifications();
    void UpdateActivePage(bool PageActive);
    void UpdateActiveView(IBaseView* AView, bool ViewActive);
    virtual void AllPagesPrepareControls(TResizeHelper* AHelper);
    void AllPagesRetranslateUI();
    void AllPagesUpdateGUIToHardware();
    void AllPagesUpdateUI();
    virtual TBasePage* ActivePage() const;
    virtual int ActivePageIndex() const { return FActiveIndex; }
    virtual int ActivePageViewIndex() const;
    virtual IBaseView* ActiveView() const;
    void CheckActiveActionInGroup(QAction* Action);
    const std::vector<TBasePageInfo>& BasePages() const { return FBasePages; }
    TBasePage* CurrentPage(int ViewIndex) const;
    QStackedWidget* MainNotebook() const { return FMainNotebook; }
    void SetMainNotebook(QStackedWidget* Notebook) { FMainNotebook = Notebook; }
    bool ChangingPage() const { return FChangingPage; }

    // --- settings actions and auto-save
    bool CheckSettingsAction(TSettingsButton Button);
    bool PerformSettingsAction(TSettingsButton Button);
    void UpdateSettingsActions(bool CheckSupport);
    bool AutoSaveChanges() const { return FAutoSaveChanges.load(); }
    void SetAutoSaveChanges(bool Value) { FAutoSaveChanges = Value; }
    TAutoSaveState AutoSaveState() const { return FAutoSaveState; }
    void SetAutoSaveState(TAutoSaveState Value) { FAutoSaveState = Value; }
    bool AutoSaveOverride() const { return FAutoSaveOverride; }
    void SetAutoSaveOverride(bool Value) { FAutoSaveOverride = Value; }
    bool IsAutoSaveAllowed() const { return AutoSaveChanges(); }
    bool IsNotifyVariableChangeAllowed() const { return !AutoSaveChanges() || IsAutoSaveAllowed(); }
    void UIStateModified(const TUIStateChange& Change) override;

    // --- hooks of the main window and the controller
    TBasePageCreateParamsEvent OnBasePageCreateParams;
    TUIStateChangeHandler OnUIStateChange;
    TCanChangePageEvent OnCanChangePage;
    std::function<void()> OnInitPort;
    std::function<void()> OnDiagnosticErrorSettings;
    // The controller's write action (the answer Yes to the write question); without it the
    // active page's settings are written directly.
    std::function<void()> OnWriteAction;
    std::function<void(bool CheckSupport)> OnUpdateSettingsActions;
    // The controller forgets the last configuration file's name when the port changes.
    std::function<void()> OnForgetConfigFileName;
    // The system's default sound for a refused page change (replaceable so tests can hear it).
    std::function<void()> OnBeep;
    // The data recorder stops recording when the logic ends.
    std::function<void()> OnStopRecording;

protected:
    // The module class of a table row, or none while the program has no such module.
    virtual std::unique_ptr<TBaseModule> CreateModule(TModuleId Id, TBaseProtocol* AProtocol);
    // The customisation tables' product version of this product.
    virtual int ProductVersion() const;
    // Steps 1 to 5 of a page change; false when refused. Leaves FChangingPage set on success.
    bool BeginPageChange(int ViewIndex, bool& AllowChange);

    std::array<std::unique_ptr<TBaseProtocol>, ProtocolIdCount> FProtocols;
    std::array<std::unique_ptr<TBaseModule>, ModuleIdCount> FModules;

    std::vector<TBasePageInfo> FBasePages;
    std::vector<TBasePage*> FCurrentPages;
    int FActiveIndex = -1;
    int FActiveIndexLast = -1;
    std::vector<IBaseView*> FBaseViews;
    bool FChangingPage = false;
    QPointer<QStackedWidget> FMainNotebook;

private:
    QPointer<QTimer> FTimerMain;
    std::optional<TUserFolders> FUserFolders;
    std::atomic<bool> FAutoSaveChanges{false};
    TAutoSaveState FAutoSaveState = asUnchanged;
    bool FAutoSaveOverride = false;
    std::atomic<bool> FSendUIStateChange{false};
    bool FFinalized = false;
};

} // namespace w5
