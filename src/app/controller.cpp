#include "app/controller.h"

#include "app/dlg_config_select.h"
#include "app/logic_w5zel.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/ecu/identity.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"
#include "ui/framework/base_page.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace w5 {

TController* Controller = nullptr;

namespace {

// The firmware releases this program was written for.
const QString EcuSupportedRelease = QStringLiteral("E");
const QString AdapterSupportedRelease = QStringLiteral("B");

// Runs the main timer and the worker again when the bracket ends, as each was running before.
class TBusyBracket {
public:
    TBusyBracket(TLogic& Logic, const QString& Sender, bool Cursor) : FLogic(Logic), FSender(Sender), FCursor(Cursor) {
        FLogic.StopTimers(FMain, FThread, FSender);
        if (FCursor) FLogic.ShowWaitCursor(FDepth);
    }
    ~TBusyBracket() {
        if (FCursor) FLogic.RestoreCursor(FDepth);
        FLogic.RestoreTimers(FMain, FThread, FSender);
    }

private:
    TLogic& FLogic;
    QString FSender;
    bool FCursor;
    bool FMain = false, FThread = false;
    int FDepth = 0;
};

} // namespace

TController::TController(TLogicW5Zel& Logic, TManager& AManager, TConfig& AConfig, QObject* Parent)
    : QObject(Parent), FLogic(Logic), FManager(AManager), FConfig(AConfig) {
    setObjectName(QStringLiteral("Controller"));
    FTimerMain.setObjectName(QStringLiteral("TimerMain"));
    FTimerMain.setInterval(50);
    // A timer does not fire again while its own handler runs, and a question asked by the tick
    // runs a nested event loop: the tick is therefore posted, so that later ticks keep the screen
    // alive while a box is open (the semaphores keep each question from being asked twice).
    connect(&FTimerMain, &QTimer::timeout, this, [this] {
        if (FTickPosted) return;
        FTickPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FTickPosted = false;
                if (!FTimerMain.isActive()) return; // stopped since
                FStarted ? TimerMainTimer() : TimerMainProgramStart();
            },
            Qt::QueuedConnection);
    });
    FLogic.SetMainTimer(&FTimerMain);
    FLogic.OnWriteAction = [this] { ActSettingsWriteExecute(); };
    FLogic.OnUpdateSettingsActions = [this](bool check) { UpdateSettingsActions(check); };
    FLogic.OnInitPort = [this] { ActDevicePortUpdatePerform(); };
    CreateActions();
    if (!Controller) Controller = this;
}

TController::~TController() {
    FTimerMain.stop();
    FLogic.SetMainTimer(nullptr);
    FLogic.OnWriteAction = nullptr;
    FLogic.OnUpdateSettingsActions = nullptr;
    FLogic.OnInitPort = nullptr;
    if (Controller == this) Controller = nullptr;
}

void TController::Beep() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

TModuleW5* TController::Module() const { return FLogic.ModuleW5(); }

// ---------------------------------------------------------------- actions

QAction* TController::NewAction(const char* Name, const char* Category, const char* Caption, const char* Hint,
                                const QKeySequence& Keys, QActionGroup* Group, bool Checkable) {
    auto* a = new QAction(Gettext(Caption), this);
    a->setObjectName(QString::fromLatin1(Name));
    a->setProperty("Category", QString::fromLatin1(Category));
    if (Hint && *Hint) a->setToolTip(Gettext(Hint));
    if (!Keys.isEmpty()) a->setShortcut(Keys);
    a->setCheckable(Checkable || Group);
    if (Group) Group->addAction(a);
    FActions.insert(a->objectName(), a);
    FActionList.append(a);
    return a;
}

void TController::PageAction(const char* Name, const char* Page) {
    QAction* a = Action(QString::fromLatin1(Name));
    const QString page = QString::fromLatin1(Page);
    connect(a, &QAction::triggered, this, [this, a, page] {
        if (FOrvoForm) FOrvoForm->ChangePage(page, a, true);
    });
}

void TController::CreateActions() {
    // Radio groups of page actions: one checked page action per group. Not exclusive in Qt's
    // sense, because the logic checks the page's action itself when a page becomes current.
    QHash<int, QActionGroup*> groups;
    auto g = [this, &groups](int n) {
        QActionGroup*& grp = groups[n];
        if (!grp) {
            grp = new QActionGroup(this);
            grp->setObjectName(QStringLiteral("Group%1").arg(n));
            grp->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        }
        return grp;
    };
    using K = QKeySequence;
    struct TRow {
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Hint;
        QKeySequence Keys;
        int Group; // 0: none
        bool Checkable;
    };
    const TRow rows[] = {
        {"ActFileLoadConfig", "File", "Load settings", "Load settings", K(Qt::CTRL | Qt::Key_O), 0, false},
        {"ActFileSaveConfig", "File", "Save settings", "Save settings", K(Qt::CTRL | Qt::Key_S), 0, false},
        {"ActFileLoadConfigFile", "File", "Load config file", "", {}, 0, false},
        {"ActFileSaveConfigFile", "File", "Save config file", "", {}, 0, false},
        {"ActFileExit", "File", "Exit program", "Exit program|Quits the application", {}, 0, false},
        {"ActSettingsRead", "Settings", "Read", "Read settings", K(Qt::CTRL | Qt::Key_J), 0, false},
        {"ActSettingsWrite", "Settings", "Write", "Write settings", K(Qt::CTRL | Qt::Key_K), 0, false},
        {"ActSettingsStandard", "Settings", "Standard", "Standard settings", K(Qt::CTRL | Qt::Key_L), 0, false},
        {"ActSettingsAutoSave", "Settings", "Auto-Save", "Automatically write settings after change", {}, 0, true},
        {"ActViewSettingsRead", "Settings", "Read", "Read settings", {}, 0, false},
        {"ActViewSettingsWrite", "Settings", "Write", "Write settings", {}, 0, false},
        {"ActViewSettingsStandard", "Settings", "Standard", "Standard settings", {}, 0, false},
        {"ActFactorySettings", "Operations", "Factory settings", "Reset factory settings", K(Qt::CTRL | Qt::Key_D), 0, false},
        {"ActFactorySettingsFirmware", "Operations", "Reset firmware settings", "Reset default firmware settings", {}, 0, false},
        {"ActDeviceLock", "Operations", "Lock device", "Protect modifications with password", {}, 0, false},
        {"ActDeviceUnlock", "Operations", "Unlock device", "Remove modifications password", {}, 0, false},
        {"ActDeviceStatus", "Device", "Status [F1]", "Device status", K(Qt::Key_F1), 1, false},
        {"ActDevicePort", "Device", "Port: COMx", "Select COM port", {}, 0, false},
        {"ActUpdateDevice", "Device", "Update firmware", "Update GAS ECU", K(Qt::CTRL | Qt::Key_F1), 1, false},
        {"ActUpdateAdapter", "Device", "Update Adapter", "", {}, 0, false},
        {"ActUpdateCancel", "Device", "Cancel update", "", {}, 0, false},
        {"ActUpdateOpenFile", "Device", "Additional updates...", "", {}, 0, false},
        {"ActCheckVersionUpdate", "Device", "Version update reminder", "", {}, 0, true},
        {"ActDeviceConnect", "Device", "Connect [Ctrl+R]", "Auto connect", K(Qt::CTRL | Qt::Key_R), 0, false},
        {"ActDeviceOffLine", "Device", "Off-line", "Off-line mode", K(Qt::CTRL | Qt::Key_E), 0, true},
        {"ActDeviceUpdate", "Device", "Update device", "", K(Qt::CTRL | Qt::Key_U), 0, false},
        {"ActDeviceReset", "Device", "Reset device", "", {}, 0, false},
        {"ActDeviceBootloader", "Device", "Go to Bootloader", "", {}, 0, false},
        {"ActInstallManual", "Documentation", "Manuals", "", {}, 0, false},
        {"ActInstallSchemas", "Documentation", "Schemas", "Connection schemas", {}, 0, false},
        {"ActShowExtraHints", "Documentation", "Long descriptions of options", "", {}, 0, true},
        {"ActLanguageSelect", "Language", "Language", "Select language", {}, 0, false},
        {"ActLanguageEnglish", "Language", "English (EN)", "", {}, 99, false},
        {"ActLanguagePolish", "Language", "Polish (PL)", "", {}, 99, false},
        {"ActLanguageGerman", "Language", "German (DE)", "", {}, 99, false},
        {"ActLanguageRussian", "Language", "Russian (RU)", "", {}, 99, false},
        {"ActLanguageLithuanian", "Language", "Lithuanian (LT)", "", {}, 99, false},
        {"ActLanguageItalian", "Language", "Italian (IT)", "", {}, 99, false},
        {"ActLanguageCzech", "Language", "Czech (CZ)", "", {}, 99, false},
        {"ActMenuLanguageSelect", "Language", "Language", "", {}, 0, false},
        {"ActConfigAutoSetup", "Configuration", "Auto-Setup [F6]", "Detect settings / Auto-Calibration", K(Qt::Key_F6), 3, false},
        {"ActConfigBasic", "Configuration", "Basic [F7]", "Basic configuration", K(Qt::Key_F7), 3, false},
        {"ActConfigStrategies", "Configuration", "Advanced [F8]", "Advanced configuration", K(Qt::Key_F8), 3, false},
        {"ActConfigSwitch", "Configuration", "Switch", "Driver's panel configuration", {}, 3, false},
        {"ActConfigSwitching", "Configuration", "Fuel switching", "Fuel switching", {}, 3, false},
        {"ActConfigCarParams", "Configuration", "Car parameters", "", {}, 3, false},
        {"ActConfigGasSettings", "Configuration", "Gas controller settings", "", {}, 3, false},
        {"ActConfigAdvanced", "Configuration", "Advanced", "", {}, 3, false},
        {"ActCalibrationAuto", "Calibration", "Auto-Calibration", "Perform Auto-Calibration", {}, 3, false},
        {"ActCalibrationModel", "Calibration", "Model [F9]", "Model", K(Qt::Key_F9), 3, false},
        {"ActCalibrationMap", "Calibration", "Map [F10]", "Map", K(Qt::Key_F10), 3, false},
        {"ActCalibrationCorrections", "Calibration", "Corrections [F11]", "Corrections", K(Qt::Key_F11), 3, false},
        {"ActCalibrationSetModel", "Calibration", "Set model", "Set model", K(Qt::ALT | Qt::Key_F10), 0, false},
        {"ActCalibrationClearMapPetrol", "Calibration", "Clear PETROL map", "Clear petrol map", {}, 0, false},
        {"ActCalibrationClearMapGas", "Calibration", "Clear GAS map", "Clear gas map", {}, 0, false},
        {"ActCalibrationAbortAutoVerify", "Calibration", "Abort Auto-Setup verification", "", {}, 0, false},
        {"ActDiagnosticCodes", "Diagnostics", "Diagnostic errors [F2]", "Diagnostic errors", K(Qt::Key_F2), 2, false},
        {"ActDiagnosticReadErrors", "Diagnostics", "Read errors", "Refresh diagnostic codes", {}, 0, false},
        {"ActDiagnosticClearErrors", "Diagnostics", "Clear errors", "Clear diagnostic codes", K(Qt::ALT | Qt::Key_F2), 0, false},
        {"ActDiagnosticErrorSettings", "Diagnostics", "Action settings", "Set actions for diagnostic codes", {}, 0, false},
        {"ActDiagnosticInjectorsTest", "Diagnostics", "Injectors test [F4]", "Injectors test", K(Qt::Key_F4), 2, false},
        {"ActDiagnosticOtherTests", "Diagnostics", "Installation tests [F3]", "Installation tests", K(Qt::Key_F3), 2, false},
        {"ActDiagnosticWorkshop", "Diagnostics", "Workshop info [F5]", "Workshop information", K(Qt::Key_F5), 2, false},
        {"ActDiagnosticCodesWarning", "Diagnostics", "Show diagnostic errors (F2)", "", {}, 0, false},
        {"ActLiveReadings", "Readings", "Readings", "Live readings window", {}, 9, false},
        {"ActRecorder", "Recorder", "Recorder", "", {}, 8, false},
        {"ActInOutControl", "InOut", "In/Out Control", "", {}, 4, false},
        {"ActInOutEmulation1", "InOut", "Lambda1 Emulation", "", {}, 4, false},
        {"ActInOutEmulation2", "InOut", "Lambda2 Emulation", "", {}, 4, false},
        {"ActRecordStart", "Recorder", "Start", "Start recording data", {}, 0, true},
        {"ActRecordStop", "Recorder", "Stop", "Stop recording data", {}, 0, false},
        {"ActRecordSave", "Recorder", "Save buffer", "Save data buffer", {}, 0, false},
        {"ActRecordLoad", "Recorder", "Load buffer", "Load data buffer", {}, 0, false},
        {"ActRecordClear", "Recorder", "Clear buffer", "", {}, 0, false},
        {"ActRecordPlay", "Recorder", "Play", "Replay recorded data", {}, 0, true},
        {"ActRecordPause", "Recorder", "Pause", "Pause replaying data", {}, 0, true},
        {"ActRecordReset", "Recorder", "Reset defaults", "", {}, 0, false},
        {"ActViewDeviceStandard", "View", "Standard view", "", {}, 0, true},
        {"ActViewDevicePlus", "View", "PLUS view", "", {}, 0, true},
        {"ActViewDevicePro", "View", "PRO view", "", {}, 0, true},
        {"ActMenuViewSelect", "View", "View", "Select view", {}, 0, false},
        {"ActQuickConfigAutoSetup", "Quick", "Automatic setting [F6]", "", {}, 0, false},
        {"ActQuickDiagnosticOtherTests", "Quick", "Diagnostics [F3]", "", {}, 0, false},
        {"ActQuickConfigBasic", "Quick", "Manual configuration [F7]", "", {}, 0, false},
        {"ActQuickCalibrationModel", "Quick", "Manual calibration [F9]", "", {}, 0, false},
        {"ActQuickOBDEstablishConnection", "Quick", "Establish OBD connection", "", {}, 0, false},
        {"ActQuickOBDLiveData", "Quick", "Live data [Shift+F1]", "OBD live data", {}, 5, false},
        {"ActQuickOBDTroubleCodes", "Quick", "Trouble codes [Shift+F2]", "OBD trouble codes", {}, 5, false},
        {"ActQuickRecorder", "Quick", "Recorder", "Recorder", {}, 0, false},
        {"ActQuickInstallManual", "Quick", "Manuals", "", {}, 0, false},
        {"ActQuickInstallSchemas", "Quick", "Connection schemas", "", {}, 0, false},
        {"ActMenuUpdateDevice", "Quick", "Update firmware", "", {}, 0, false},
        {"ActMenuInstallDocumentation", "Quick", "Documentation", "", {}, 0, false},
        {"ActOBDConnect", "OBD", "Connect", "Connect to OBD using selected protocol", {}, 0, false},
        {"ActOBDDisconnect", "OBD", "Disconnect", "Disconnect from OBD", {}, 0, false},
        {"ActOBDDetect", "OBD", "Detect", "Detect OBD protocol", {}, 0, false},
        {"ActOBDProtocol", "OBD", "Protocol:", "", {}, 0, false},
        {"ActOBDAutoConnect", "OBD", "Auto connect to OBD", "Automatically connect to OBD after engine start", {}, 0, false},
        {"ActOBDTroubleCodes", "OBD", "Trouble codes", "OBD trouble codes", K(Qt::SHIFT | Qt::Key_F2), 5, false},
        {"ActOBDReadErrors", "OBD", "Read", "Read OBD trouble codes and freeze frame", {}, 0, false},
        {"ActOBDClearErrors", "OBD", "Clear", "Clear OBD trouble codes and freeze frame", {}, 0, false},
        {"ActOBDLiveData", "OBD", "Live data", "OBD live data", K(Qt::SHIFT | Qt::Key_F1), 5, false},
        {"ActOBDAdaptation", "OBD", "OBD Adaptation", "OSA - OBD System Adaptation", K(Qt::SHIFT | Qt::Key_F3), 5, false},
        {"ActOBDAdaptReset", "OBD", "Reset", "Reset OSA - OBD System Adaptation", {}, 0, false},
        {"ActOBDAdaptEnable", "OBD", "Enable", "Enable/disable OSA - OBD System Adaptation", {}, 0, false},
        {"ActOBDTroubleCodesWarning", "OBD", "Show OBD trouble codes (Shift+F2)", "", {}, 0, false},
        {"ActHiddenModelManualRead", "Model", "Cancel", "", {}, 0, false},
        {"ActHiddenModelManualWrite", "Model", "Write", "", {}, 0, false},
        {"ActHiddenSwitchFuel", "Model", "Switch fuel", "", {}, 0, false},
    };
    for (const TRow& r : rows) NewAction(r.Name, r.Category, r.Caption, r.Hint, r.Keys, r.Group ? g(r.Group) : nullptr, r.Checkable);
    // Language actions are one exclusive choice.
    g(99)->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    Action(QStringLiteral("ActLanguageEnglish"))->setChecked(true);
    Action(QStringLiteral("ActCheckVersionUpdate"))->setChecked(true);
    Action(QStringLiteral("ActSettingsAutoSave"))->setVisible(false);
    Action(QStringLiteral("ActRecordStop"))->setEnabled(false);
    Action(QStringLiteral("ActRecordPlay"))->setEnabled(false);
    Action(QStringLiteral("ActRecordPause"))->setEnabled(false);
    for (const char* n : {"ActHiddenModelManualRead", "ActHiddenModelManualWrite", "ActHiddenSwitchFuel"}) {
        Action(QString::fromLatin1(n))->setVisible(false);
        Action(QString::fromLatin1(n))->setEnabled(false);
    }

    // Pages.
    const std::pair<const char*, const char*> pages[] = {
        {"ActDeviceStatus", "PageStatus"},
        {"ActUpdateDevice", "PageDeviceUpdate"},
        {"ActConfigAutoSetup", "PageAutoSetup"},
        {"ActConfigBasic", "PageConfigBasic"},
        {"ActConfigStrategies", "PageConfigStrategies"},
        {"ActConfigSwitch", "PageConfigSwitch"},
        {"ActConfigSwitching", "PageConfigSwitching"},
        {"ActConfigCarParams", "PageConfigCarParams"},
        {"ActConfigGasSettings", "PageConfigGasSettings"},
        {"ActConfigAdvanced", "PageConfigAdvanced"},
        {"ActCalibrationModel", "PageModel"},
        {"ActCalibrationMap", "PageMap"},
        {"ActCalibrationCorrections", "PageCorrections"},
        {"ActDiagnosticCodes", "PageDiagnosticCodes"},
        {"ActDiagnosticCodesWarning", "PageDiagnosticCodes"},
        {"ActDiagnosticInjectorsTest", "PageDiagnosticInjsTest"},
        {"ActDiagnosticOtherTests", "PageDiagnosticOtherTests"},
        {"ActDiagnosticWorkshop", "PageWorkshop"},
        {"ActLiveReadings", "PageReadings"},
        {"ActRecorder", "PageRecorder"},
        {"ActInOutControl", "PageInOut"},
        {"ActInOutEmulation1", "PageInOutEmulation1"},
        {"ActInOutEmulation2", "PageInOutEmulation2"},
        {"ActOBDTroubleCodes", "PageOBDTroubleCodes"},
        {"ActOBDTroubleCodesWarning", "PageOBDTroubleCodes"},
        {"ActOBDLiveData", "PageOBDLiveData"},
        {"ActOBDAdaptation", "PageOBDAdaptation"},
    };
    for (const auto& [action, page] : pages) PageAction(action, page);
    // Forwarders.
    const std::pair<const char*, const char*> forwards[] = {
        {"ActQuickConfigAutoSetup", "ActConfigAutoSetup"}, {"ActQuickDiagnosticOtherTests", "ActDiagnosticOtherTests"},
        {"ActQuickConfigBasic", "ActConfigBasic"},         {"ActQuickCalibrationModel", "ActCalibrationModel"},
        {"ActQuickOBDLiveData", "ActOBDLiveData"},         {"ActQuickOBDTroubleCodes", "ActOBDTroubleCodes"},
        {"ActQuickRecorder", "ActRecorder"},               {"ActQuickInstallManual", "ActInstallManual"},
        {"ActQuickInstallSchemas", "ActInstallSchemas"},   {"ActMenuUpdateDevice", "ActUpdateDevice"},
    };
    for (const auto& [from, to] : forwards) {
        QAction* target = Action(QString::fromLatin1(to));
        connect(Action(QString::fromLatin1(from)), &QAction::triggered, target, [target] { target->trigger(); });
    }
    auto on = [this](const char* name, auto fn) { connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, fn); };
    on("ActDeviceConnect", [this] { ActDeviceConnectExecute(); });
    on("ActDeviceOffLine", [this] { ActDeviceOffLineExecute(); });
    on("ActDeviceReset", [this] { ActDeviceResetExecute(); });
    on("ActDeviceBootloader", [this] { ActDeviceBootloaderExecute(sender()); });
    on("ActCheckVersionUpdate", [this] { ActCheckVersionUpdateExecute(); });
    on("ActDevicePort", [this] { ActDevicePortExecute(); });
    on("ActSettingsRead", [this] { ActSettingsReadExecute(); });
    on("ActViewSettingsRead", [this] { ActSettingsReadExecute(); });
    on("ActSettingsWrite", [this] { ActSettingsWriteExecute(); });
    on("ActViewSettingsWrite", [this] { ActSettingsWriteExecute(); });
    on("ActDeviceUpdate", [this] {
        if (FirmwareUpdateInProgress()) Beep();
        else Action(QStringLiteral("ActUpdateDevice"))->trigger();
    });
    on("ActFileExit", [this] {
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->close();
    });
    on("ActHiddenSwitchFuel", [this] {
        if (FManager.DeviceCompatible()) PanelSwitchMouseDown(Qt::RightButton);
        else Beep();
    });
    const std::pair<const char*, const char*> languages[] = {
        {"ActLanguageEnglish", "en"}, {"ActLanguagePolish", "pl"},     {"ActLanguageGerman", "de"}, {"ActLanguageRussian", "ru"},
        {"ActLanguageLithuanian", "lt"}, {"ActLanguageItalian", "it"}, {"ActLanguageCzech", "cz"}};
    for (const auto& [action, code] : languages) {
        const QString c = QString::fromLatin1(code);
        on(action, [this, c] { LanguageChange(c, true); });
    }
}

void TController::MoveActionManager(QWidget* Window) {
    if (FActionOwner == Window) return;
    if (FActionOwner)
        for (QAction* a : FActionList) FActionOwner->removeAction(a);
    FActionOwner = Window;
    if (Window) Window->addActions(FActionList);
}

void TController::SetWaitStatusPanel(QLabel* Panel) { FWaitStatusPanel = Panel; }

// ---------------------------------------------------------------- timers

void TController::Initialize() {
    MarkDeviceOffline(FConfig.OfflineMode(), false);
    FStarted = false;
    FTimerMain.setInterval(100);
    FTimerMain.start();
}

void TController::TimerMainProgramStart() {
    FStarted = true;
    if (FTimerMain.interval() >= 100) FTimerMain.setInterval(50);
    UpdateFormCaption(false, false, false, false);
    FLogic.Start();
    if (!Action(QStringLiteral("ActDeviceOffLine"))->isChecked()) ActDeviceConnectExecute();
}

void TController::TimerMainStart(const QString&) { FTimerMain.start(); }
void TController::TimerMainStop(const QString&) { FTimerMain.stop(); }

void TController::TimerThreadStart() {
    FManager.TimerThread().SetEnabled(true);
    FManager.SetTimerThreadSkipExecute(false);
}

void TController::TimerThreadStop() {
    FManager.SetTimerThreadSkipExecute(true);
    FManager.TimerThread().SetEnabled(false);
}

void TController::ShowStatusLabel() {
    if (FOrvoForm) FOrvoForm->ShowStatusLabel();
}

void TController::PostConnect() {
    if (Common) Common->InvokeLater(this, [this] { ActDeviceConnectExecute(); });
}

// ---------------------------------------------------------------- connection

void TController::AskRetryConnect(const QString& Reason) {
    if (!Common) return;
    const QString text = Reason + QStringLiteral("\r\n\r\n") + Gettext("Press Retry to reconnect.");
    if (Common->RetryCancelQuestion(text, QString(), true, true) == mrRetry) PostConnect();
}

void TController::ActDeviceConnectExecute() {
    {
        bool mainTimer = false, threadTimer = false;
        FLogic.StopTimers(mainTimer, threadTimer, QStringLiteral("Connect"));
        // The main timer runs again whatever happens below; the worker only with a device.
        struct TRestoreMain {
            TLogic& L;
            ~TRestoreMain() { L.RestoreTimerMain(true, QStringLiteral("Connect")); }
        } restoreMain{FLogic};

        FManager.SetDeviceCompatible(false);
        FManager.SetBootloaderMode(false);
        FManager.SetOffLineMode(false);
        Action(QStringLiteral("ActDeviceOffLine"))->setChecked(false);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        ShowStatusLabel();

        FLogic.SearchPortStart(60, FOrvoForm ? FOrvoForm->GetStatusLabelDeviceSearching() : nullptr);
        FLogic.SearchPortStop();

        bool restartThread = false;
        if (FManager.DeviceCompatible()) {
            FConfig.SetOfflineMode(false);
            restartThread = true;
        } else if (FManager.BootloaderMode()) {
            FConfig.SetOfflineMode(false);
            FLogic.SetSearchBootloaderModeWarning();
        }
        ShowStatusLabel();
        if (restartThread) {
            FLogic.RestoreTimerThread(true, QStringLiteral("Connect"));
            return;
        }
        if (FManager.BootloaderMode() || FManager.OffLineMode()) return; // bootloader, or the user cancelled
        MarkDeviceOffline(true, false);
        ActDevicePortUpdatePerform();
    }
    AskRetryConnect(FLogic.SearchPortNoComPorts()
                        ? Gettext("No COM ports found. Switching to OFF-LINE mode.")
                        : Gettext("Program is unable to connect with device. Switching to OFF-LINE mode."));
}

void TController::ActDeviceOffLineExecute() {
    const bool checked = Action(QStringLiteral("ActDeviceOffLine"))->isChecked();
    FConfig.SetOfflineMode(checked);
    MarkDeviceOffline(checked, true);
}

void TController::MarkDeviceOffline(bool OffLine, bool ModifyThread) {
    QAction* offLine = Action(QStringLiteral("ActDeviceOffLine"));
    if (OffLine) {
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        FManager.SetOffLineMode(true);
        offLine->setChecked(true);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        if (ModifyThread) TimerThreadStop();
        FManager.ComPort().Close();
        ShowStatusLabel();
        if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
        FLogic.UpdateActivePage(true);
        FLogic.ForceRefreshUI();
    } else {
        FManager.SetOffLineMode(false);
        offLine->setChecked(false);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        FManager.ResetInitCommunicationErrorCount();
        if (ModifyThread && !FManager.BootloaderMode()) PostConnect();
        ShowStatusLabel();
    }
}

void TController::ActDevicePortExecute() {
    QStringList paths, names;
    FLogic.ListAllCommPorts(&paths, &names);
    if (FOrvoForm) FOrvoForm->DeviceListPorts(paths, names);
}

void TController::ActDevicePortUpdatePerform() {
    FPortUpdateRequired = false;
    if (FOrvoForm) FOrvoForm->DevicePortUpdatePerform();
}

void TController::ActDeviceChangePortExecute(QObject* Sender) {
    if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
    auto* action = qobject_cast<QAction*>(Sender);
    if (!action) return;
    bool noDevice = false;
    {
        bool mainTimer = false, threadTimer = false;
        FLogic.StopTimers(mainTimer, threadTimer, QStringLiteral("ChangePort"));
        struct TRestoreMain {
            TLogic& L;
            ~TRestoreMain() { L.RestoreTimerMain(true, QStringLiteral("ChangePort")); }
        } restoreMain{FLogic};
        if (FLogic.OnForgetConfigFileName) FLogic.OnForgetConfigFileName();
        FManager.ComPort().SetComDevice(static_cast<uint8_t>(action->property("Tag").toInt()));
        FConfig.SetComPortNumber(uint32_t(action->property("Tag").toInt()));
        ActDevicePortUpdatePerform();
        MarkDeviceOffline(false, false);
        FLogic.InitPort(uint32_t(action->property("Tag").toInt()), true);
        if (FManager.DeviceCompatible()) {
            FConfig.SetOfflineMode(false);
            FLogic.RestoreTimerThread(true, QStringLiteral("ChangePort"));
        } else if (FManager.BootloaderMode()) {
            FConfig.SetOfflineMode(false);
            FLogic.SetSearchBootloaderModeWarning();
        }
        ShowStatusLabel();
        if (!FManager.DeviceCompatible() && !FManager.BootloaderMode()) {
            MarkDeviceOffline(true, false);
            ActDevicePortUpdatePerform();
            noDevice = true;
        }
    }
    if (noDevice && Common)
        Common->InformationMessage(Gettext("Program is unable to connect with device. Switching to OFF-LINE mode."));
}

void TController::ActDeviceResetExecute() {
    if (!FManager.BootloaderMode() || FirmwareUpdateInProgress()) {
        Beep();
        return;
    }
    TimerThreadStop();
    // Leaving the bootloader is the bootloader module's work; without it there is nothing to
    // send, and the new connect finds whatever answers.
    FManager.SetDeviceCompatible(false);
    FManager.SetBootloaderMode(false);
    ShowStatusLabel();
    PostConnect();
}

void TController::ActDeviceBootloaderExecute(QObject* Sender) {
    if (Sender && !FManager.DeviceCompatible()) {
        Beep();
        return;
    }
    TimerThreadStop();
    QString error;
    {
        TWaitCursor cursor(FLogic);
        if (TModuleW5* m = Module(); !m || !m->GoToBootloader())
            error = Gettext("Unable to switch the device to its bootloader.");
    }
    ShowStatusLabel();
    if (!error.isEmpty()) {
        if (Common) Common->WarningMessage(error);
        FManager.SetDeviceCompatible(false);
        FManager.SetBootloaderMode(false);
        PostConnect();
    }
}

void TController::ActCheckVersionUpdateExecute() {
    QAction* a = Action(QStringLiteral("ActCheckVersionUpdate"));
    FCheckUpgradeTickCount = GetTickCount() | 1; // non-zero: scheduled now
    Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", QString());
    FConfig.SetCheckVersionUpdate(a->isChecked());
}

// ---------------------------------------------------------------- caption and product info

QString TController::FormCaption(bool EcuConnected) const {
    QString text = Common ? Common->FormatProgramVersion(pfoFull) : QApplication::applicationVersion();
    text += QStringLiteral("  |  ");
    TModuleW5* m = Module();
    if (EcuConnected && m) {
        TDeviceInfo& info = m->Info();
        const QString family = TDeviceInfo::GetProductFamilyString(info.BootCompatAppFamily()->IntValue());
        const QString product = (TIdentityW5::GetProductNameString(info.TesterProductName()->IntValue(), false) +
                                 QLatin1Char(' ') +
                                 TIdentityW5::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false))
                                    .trimmed();
        text += family + QLatin1Char(' ') + product + QStringLiteral(" - ") + m->GetAppFirmwareVersion(foFull) +
                QStringLiteral(" (") + m->GetBootFirmwareVersion(bfoFull) + QLatin1Char(')');
    } else {
        text += Gettext("GAS ECU") + QStringLiteral(": ---");
    }
    if (FDemo) text += QStringLiteral("  |  ") + Gettext("DEMO - simulated ECU");
    return text;
}

void TController::UpdateFormCaption(bool EcuConnected, bool, bool, bool) {
    if (!FOrvoForm || !FOrvoForm->Form()) return;
    const QString text = FormCaption(EcuConnected);
    if (FOrvoForm->Form()->windowTitle() != text) FOrvoForm->Form()->setWindowTitle(text);
}

void TController::PrepareProductInfo(TProductInfoArray& Info) {
    Info = {};
    const QString version = Common ? Common->FormatProgramVersion(pfoFull) : QApplication::applicationVersion();
    Info[piSWVer].Caption = Format("%s, %s", {version, QStringLiteral("w5-workshop")});
    TModuleW5* m = Module();
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    if (m && FManager.DeviceCompatible()) {
        TDeviceInfo& info = m->Info();
        const QString product = (TIdentityW5::GetProductNameString(info.TesterProductName()->IntValue(), false) +
                                 QLatin1Char(' ') +
                                 TIdentityW5::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false))
                                    .trimmed();
        Info[piFWVer].Caption =
            Format("%s - %s: %s, %s, %s   |   %s %s, %s, %s",
                   {TDeviceInfo::GetProductFamilyString(info.BootCompatAppFamily()->IntValue()), product,
                    m->GetAppFirmwareVersion(foFull), info.AppDateCompilation()->Formatted(),
                    info.AppTimeCompilation()->Formatted(), Gettext("Bootloader:"), m->GetBootFirmwareVersion(bfoFull),
                    info.BootDateCompilation()->Formatted(), info.BootTimeCompilation()->Formatted()});
        Info[piFWInfo].Caption = m->Identity().GetFullInfo(fitApplication);
    } else {
        Info[piFWVer].Caption = Gettext("(not connected)");
        Info[piFWInfo].Caption = m ? m->Identity().GetFullInfo(fitUnknown) : QString();
    }
    Info[piFWVer].Color = windowText;
    Info[piFWVer].ColorSet = true;
    Info[piADVer].Caption = Gettext("(not connected)");
    Info[piADVer].Color = windowText;
    Info[piADVer].ColorSet = true;
}

// ---------------------------------------------------------------- checks

bool TController::CheckGasEcuProductName() {
    TModuleW5* m = Module();
    QString supported;
    if (!m || m->Identity().CheckProductNameValid(supported)) return true;
    if (FSemaphoreSessionWarning) return true;
    FSemaphoreSessionWarning = true;
    TimerThreadStop();
    FTimerMain.stop();
    if (Common)
        Common->ErrorMessage(Format("%s\r\n\r\n(Software: %s | Firmware: %d)",
                                    {Gettext("Incorrect version of Gas ECU"), supported,
                                     m->Info().TesterProductName()->IntValue()}));
    if (OnTerminate) OnTerminate();
    else QApplication::exit(1);
    return false;
}

bool TController::CheckGasEcuApplicationType() {
    TModuleW5* m = Module();
    QString supported;
    if (!m || m->Identity().CheckApplicationTypeValid(supported)) return true;
    if (FSemaphoreSessionWarning) return true;
    FSemaphoreSessionWarning = true;
    TimerThreadStop();
    FTimerMain.stop();
    if (Common)
        Common->ErrorMessage(Format(
            "%s\r\n\r\n(Software: %s | Firmware: %s)",
            {Gettext("* Newer version of PC software is required for this Gas ECU type."), supported,
             TIdentityW5::GetApplicationTypeString(m->Info().TesterApplicationType()->IntValue(), false)}));
    if (OnTerminate) OnTerminate();
    else QApplication::exit(1);
    return false;
}

void TController::CheckGasEcuOrAdapterServiceMode() {
    TModuleW5* m = Module();
    if (!m || !m->Identity().ServiceModeActive() || FServiceModeWarningShown || FSemaphoreSessionWarning) return;
    FSemaphoreSessionWarning = true;
    if (Common)
        Common->WarningMessage(
            Format("%s\r\n\r\n%s\r\n\r\n%s",
                   {Gettext("* Connected with service Gas ECU, which has some options limited."),
                    Gettext("It is a temporary substitute for customer, while original device is serviced or repaired."),
                    Gettext("Remember to remove such device from customer's vehicle after repair!!!")}));
    FSemaphoreSessionWarning = false;
    FServiceModeWarningShown = true;
}

void TController::CheckIncompatibleFirmwareSoftware() {
    TModuleW5* m = Module();
    QString firmware, software;
    if (!m || FIncompatibleFirmSoftWarningShown || FSemaphoreSessionWarning) return;
    if (!m->Identity().IncompatibleFirmwareSoftware(firmware, software)) return;
    FSemaphoreSessionWarning = true;
    if (Common)
        Common->WarningMessage(Format(
            "%s\r\n\r\n%s", {Gettext("* This PC software does not support all the functionality for this gas ECU version.") +
                                 QStringLiteral("\r\n") + Gettext("Required version:") + QLatin1Char(' ') + firmware,
                             Gettext("It is recommended to download the new version.")}));
    FSemaphoreSessionWarning = false;
    FIncompatibleFirmSoftWarningShown = true;
}

void TController::CheckEmptyDevice() {
    if (FSemaphoreSessionWarning) return;
    FSemaphoreSessionWarning = true;
    const QStringList options = {QStringLiteral("LPG|") + Gettext("&LPG"), QStringLiteral("CNG|") + Gettext("&CNG")};
    // Loading the chosen default file is the configuration files' work, which the program does
    // not have yet: the choice is asked, nothing is loaded.
    (void)ShowConfigSelectDialog(options, Gettext("Connected to empty device.") + QStringLiteral("\r\n") +
                                              Gettext("Please select default settings to load:"));
    FSemaphoreSessionWarning = false;
}

int TController::ShowConfigSelectDialog(const QStringList& Options, const QString& Text) {
    QPointer<TDlgConfigSelect> dlg;
    QWidget* owner = FOrvoForm ? FOrvoForm->Form() : nullptr;
    FLogic.CreateForm(dlg, owner);
    dlg->Options = Options;
    dlg->OnBeep = [this] { Beep(); };
    if (!Text.isEmpty()) dlg->LblText()->setText(Text);
    if (owner) dlg->move(owner->geometry().center() - dlg->rect().center());
    if (OnShowConfigSelect) OnShowConfigSelect(dlg);
    else dlg->exec();
    const int selected = dlg->SelectedOption();
    FLogic.CloseForm(dlg);
    return selected;
}

void TController::CheckForUnlockDevice() {
    TModuleW5* m = Module();
    TVariable* locked = m ? m->UIState().Var(QStringLiteral("RealDeviceIsLocked")) : nullptr;
    if (!locked || locked->IntValue() == 0 || !Common) return;
    if (Common->YesNoQuestion(Gettext("Connected to a locked device.") + QStringLiteral("\r\n\r\n") +
                              Gettext("Would you like to unlock the device now?"))) {
        QAction* unlock = Action(QStringLiteral("ActDeviceUnlock"));
        Common->InvokeLater(this, [unlock] { unlock->trigger(); });
    }
}

void TController::UpdateHardwareLock() {
    const bool locked = FLogic.DeviceLocked();
    Action(QStringLiteral("ActDeviceLock"))->setEnabled(!locked);
    Action(QStringLiteral("ActDeviceUnlock"))->setEnabled(locked);
}

// The reminders of updates: Cancel switches them off, anything else asks again in 50 s. The tick
// values are made odd so that 0 keeps meaning "not planned".
void TController::DisableUpdateReminder() {
    Action(QStringLiteral("ActCheckVersionUpdate"))->setChecked(false);
    FConfig.SetCheckVersionUpdate(false);
    FCheckUpgradeTickCount = GetTickCount() | 1;
}

void TController::RemindAgainLater() { FCheckUpgradeTickCount = (GetTickCount() + 50000) | 1; }

QString TController::CheckIfFirmwareUpgradePossible(bool ShowMessage) {
    if (FSemaphoreUpdateMessage) return {};
    FSemaphoreUpdateMessage = true;
    QString text, question;
    QString moduleName;
    TModuleW5* m = Module();
    const bool updatePageActive = FPageDeviceUpdate && FLogic.ActivePage() == FPageDeviceUpdate;
    if (!updatePageActive && m && FManager.DeviceCompatible()) {
        const QString letter = m->Identity().ReleaseLetter();
        if (m->Info().AppReleaseVersion()->IntValue() >= 1 && !letter.isEmpty() && letter < EcuSupportedRelease) {
            text = Gettext("* A new firmware version for gas ECU is available.");
            question = Gettext("It is recommended to update the firmware of gas ECU. Update?");
            moduleName = m->ModuleName();
        }
    }
    if (!text.isEmpty()) {
        FCheckUpgradeTickCount = 0;
        if (ShowMessage && Common) {
            const int answer = Common->YesNoCancelQuestion(text + QStringLiteral("\r\n\r\n") + question +
                                                           QStringLiteral("\r\n") +
                                                           Gettext("(press CANCEL to disable update reminder)"));
            if (answer == mrYes) {
                if (!moduleName.isEmpty()) FLogic.ReconfigureModules(moduleName, true);
                Action(QStringLiteral("ActUpdateDevice"))->trigger();
            } else if (answer == mrCancel) {
                DisableUpdateReminder();
            } else {
                RemindAgainLater();
            }
            text.clear();
        } else {
            RemindAgainLater();
        }
    }
    FSemaphoreUpdateMessage = false;
    return text;
}

QString TController::CheckSoftwareCompatible(bool ShowMessage) {
    if (FSemaphoreUpdateMessage) return {};
    FSemaphoreUpdateMessage = true;
    QString text;
    TModuleW5* m = Module();
    const bool updatePageActive = FPageDeviceUpdate && FLogic.ActivePage() == FPageDeviceUpdate;
    if (!updatePageActive && m && FManager.DeviceCompatible()) {
        const QString letter = m->Identity().ReleaseLetter();
        if (!letter.isEmpty() && letter > EcuSupportedRelease)
            text = Gettext("* This PC software does not support all the functionality for this gas ECU version.");
    }
    if (!text.isEmpty()) {
        FCheckUpgradeTickCount = 0;
        if (ShowMessage && Common) {
            const int answer = Common->OkCancelQuestion(
                text + QStringLiteral("\r\n\r\n") + Gettext("It is recommended to download the new version.") +
                    QStringLiteral("\r\n") + Gettext("(press CANCEL not to show this message)"),
                Gettext("More recent PC software is available"), true, true);
            if (answer == mrCancel) {
                DisableUpdateReminder();
            } else {
                RemindAgainLater();
            }
            text.clear();
        } else {
            RemindAgainLater();
        }
    }
    FSemaphoreUpdateMessage = false;
    return text;
}

// ---------------------------------------------------------------- the main tick

void TController::TimerMainTimer() {
    const uint32_t now = GetTickCount();
    // 1. Port list every 2 s.
    if (TickReached(now, FUpdateComPortsTickCount)) {
        ActDevicePortExecute();
        FUpdateComPortsTickCount = now + 2000;
        FPortUpdateRequired = true;
    }
    if (FPortUpdateRequired) ActDevicePortUpdatePerform();

    // 2. Snapshot.
    const bool offLine = FManager.OffLineMode();
    const bool ecuConnected = FManager.DeviceCompatible();
    const bool bootloader = FManager.BootloaderMode();
    const bool adapterConnected = false; // no adapter module in this program yet
    const bool ecuBootloader = bootloader;
    const bool updating = FirmwareUpdateInProgress();

    // 3.
    if ((bootloader || offLine) && FManager.TimerThread().Enabled()) TimerThreadStop();
    // 4.
    UpdateFormCaption(ecuConnected, adapterConnected, ecuBootloader, false);
    // 5. Watchdog.
    if (!ecuConnected && !bootloader && !offLine && FManager.InitCommunicationErrorCount() > 5) {
        MarkDeviceOffline(true, true);
        AskRetryConnect(Gettext("Program is unable to connect with device. Switching to OFF-LINE mode."));
    }
    // 6.
    ShowStatusLabel();
    // 7. The worker reads MonitorChanges; write it inside the manager's section, then the lock.
    if (TGlobalUIState* ui = FLogic.UIState()) {
        const bool locked = FLogic.DeviceLocked();
        const bool monitor = FManager.DeviceCompatible() && !FManager.BootloaderMode() && !locked &&
                             !FManager.InitCommunicationInProgress() && !FManager.WritingSettingsToDevice();
        std::lock_guard lock(TVariable::AtomicSection());
        ui->MonitorChanges = monitor;
    }
    // 8.
    if (FManager.InitCommunicationInProgress()) return;
    // 9.
    if (FManager.WritingSettingsFinished()) {
        if (TModuleW5* m = Module()) m->SetWriteSettingsPerformed(true);
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
    }
    // 10.
    if (FOrvoForm) FOrvoForm->UpdateCyclicValues();
    if (TBasePage* page = FLogic.ActivePage()) page->UpdateCyclicValues();
    if (IBaseView* view = FLogic.ActiveView()) view->UpdateCyclicValues();
    // 11.
    if (!FManager.DeviceCompatible() && FLogic.UIState()) FLogic.UIState()->SetModified(false);
    // 12. Communication errors of the session.
    if (FManager.SessionCommunicationErrorsFound() && !FSemaphoreCommunicationErrors) {
        FSemaphoreCommunicationErrors = true;
        FManager.SetSessionCommunicationErrorsFound(false);
        TimerThreadStop();
        const int answer = FManager.DisplaySessionCommandErrors();
        if (answer == mrCancel) {
            MarkDeviceOffline(true, true);
        } else if (answer == mrYes) {
            Action(QStringLiteral("ActUpdateDevice"))->trigger();
            ActDeviceBootloaderExecute(Action(QStringLiteral("ActDeviceBootloader")));
        } else if (answer == mrNo) {
            MarkDeviceOffline(true, true);
            PostConnect();
        } else if (answer == mrBoxOpen) {
            FManager.SetSessionCommunicationErrorsFound(true);
        }
        FSemaphoreCommunicationErrors = false;
    }
    // 13. Bootloader mode.
    if (FManager.BootloaderMode()) {
        if (FLogic.SearchBootloaderModeWarning() && !FSemaphoreBootloaderMode) {
            FSemaphoreBootloaderMode = true;
            FLogic.TakeSearchBootloaderModeWarning();
            ShowStatusLabel();
            const QString text = Gettext("Firmware updater mode. Do you want to update the Gas ECU?") +
                                 QStringLiteral("\r\n\r\n") + Gettext("YES - show update window") +
                                 QStringLiteral("\r\n") + Gettext("NO - reset device") + QStringLiteral("\r\n") +
                                 Gettext("CANCEL - switch to OFF-LINE mode");
            const int answer = Common ? Common->YesNoCancelQuestion(text) : mrBoxOpen;
            if (answer == mrCancel) {
                MarkDeviceOffline(true, true);
            } else if (answer == mrYes) {
                if (TModuleW5* m = Module(); m && !m->ModuleName().isEmpty()) FLogic.ReconfigureModules(m->ModuleName(), true);
                Action(QStringLiteral("ActUpdateDevice"))->trigger();
            } else if (answer == mrNo) {
                ActDeviceResetExecute();
            } else {
                FLogic.SetSearchBootloaderModeWarning();
            }
            FSemaphoreBootloaderMode = false;
        }
        if (FManager.RefreshCommunicationRequired()) FLogic.UpdateActivePage(true);
        return;
    }
    // 14. The manager's request flags, each read once.
    const bool standard = FManager.RefreshStandardSettingsRequired();
    const bool refresh = FManager.RefreshCommunicationRequired();
    const bool lockRefresh = FManager.RefreshHardwareLockRequired();
    if (standard && !refresh) TranslateUI();
    if (refresh) {
        if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
        TranslateUI();
        FLogic.UpdateActivePage(true);
        FLogic.ForceRefreshUI();
        FCheckUpgradeTickCount = (GetTickCount() + 100) | 1;
        Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", QString());
        CheckForUnlockDevice();
        FSemaphoreSessionWarning = false;
        FServiceModeWarningShown = false;
        FIncompatibleFirmSoftWarningShown = false;
    }
    if (refresh || lockRefresh) UpdateHardwareLock();
    if (FManager.UpdateUIRequired()) FLogic.UpdateActivePage(true);
    if (FManager.ForceRefreshUIRequired()) FLogic.ForceRefreshUI();
    if (FOrvoReadingsPanel) FOrvoReadingsPanel->CheckErrorsWarning();
    // 15. Checks and reminders.
    if (updating) return;
    if (CheckAdapterV1Connected() && FLogic.AdapterStandalone() && !FSemaphoreAdapterV1) {
        if (OnTerminate) OnTerminate();
        else QApplication::exit(1);
        return;
    }
    const bool ecuNow = FManager.DeviceCompatible();
    if (ecuNow && !(CheckGasEcuProductName() && CheckGasEcuApplicationType())) return;
    TModuleW5* m = Module();
    const bool modal = FLogic.ActiveView() != nullptr;
    const bool normalUnlocked = m && m->WorkTypeNormalActive() && !FLogic.DeviceLocked();
    if (ecuNow && FManager.EmptyDevice() && !FSemaphoreUpdateMessage && !modal) CheckEmptyDevice();
    if (ecuNow && !FSemaphoreUpdateMessage && !modal && (FLogic.AdapterStandalone() || normalUnlocked)) {
        CheckGasEcuOrAdapterServiceMode();
        CheckIncompatibleFirmwareSoftware();
    }
    if (ecuNow && FCheckUpgradeTickCount != 0 && TickReached(GetTickCount(), FCheckUpgradeTickCount) &&
        !FSemaphoreSessionWarning && !FSemaphoreUpdateMessage && !modal &&
        (FLogic.AdapterStandalone() || normalUnlocked)) {
        RemindAgainLater();
        const bool show = Action(QStringLiteral("ActCheckVersionUpdate"))->isChecked();
        QString hint = CheckIfFirmwareUpgradePossible(show);
        if (hint.isEmpty()) hint = CheckSoftwareCompatible(show);
        Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", hint);
    }
}

// ---------------------------------------------------------------- other actions

void TController::ActSettingsReadExecute() {
    if (!FManager.DeviceCompatible()) {
        Beep();
        return;
    }
    if (!FLogic.CheckSettingsAction(sbRead)) {
        Action(QStringLiteral("ActSettingsRead"))->setEnabled(false);
        return;
    }
    TBusyBracket busy(FLogic, QStringLiteral("SettingsRead"), true);
    if (FLogic.PerformSettingsAction(sbRead)) {
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        FLogic.Bindings().ForceBindingEvents(QString());
    }
}

void TController::ActSettingsWriteExecute() { FLogic.PerformSettingsAction(sbWrite); }

void TController::UpdateSettingsActions(bool CheckSupport) {
    const bool locked = FLogic.DeviceLocked();
    const bool modal = FLogic.ActiveView() != nullptr;
    for (const char* n : {"ActSettingsRead", "ActSettingsWrite", "ActSettingsStandard", "ActViewSettingsRead",
                          "ActViewSettingsWrite", "ActViewSettingsStandard"})
        if (!CheckSupport || modal || locked) Action(QString::fromLatin1(n))->setEnabled(false);
    if (!CheckSupport) return;
    const bool autoSave = Action(QStringLiteral("ActSettingsAutoSave"))->isChecked();
    const char* prefix = modal ? "ActView" : "Act";
    if (!modal && !FLogic.ActivePage()) return;
    Action(QStringLiteral("%1SettingsRead").arg(QLatin1String(prefix)))->setEnabled(FLogic.CheckSettingsAction(sbRead));
    if (!locked) {
        Action(QStringLiteral("%1SettingsWrite").arg(QLatin1String(prefix)))
            ->setEnabled(FLogic.CheckSettingsAction(sbWrite) && !autoSave);
        Action(QStringLiteral("%1SettingsStandard").arg(QLatin1String(prefix)))
            ->setEnabled(FLogic.CheckSettingsAction(sbStandard));
    }
}

void TController::UpdateUIToHardware(TUIActiveFlags& Flags) {
    Flags.fill(false);
    const bool offLine = FManager.OffLineMode();
    Action(QStringLiteral("ActInOutEmulation1"))->setEnabled(false);
    Action(QStringLiteral("ActInOutEmulation2"))->setEnabled(false);
    Action(QStringLiteral("ActOBDAdaptEnable"))->setEnabled(offLine);
    Action(QStringLiteral("ActOBDAdaptReset"))->setEnabled(offLine);
    Flags[uiSettingsControls] = !Action(QStringLiteral("ActSettingsAutoSave"))->isChecked();
    for (const char* n : {"ActSettingsRead", "ActSettingsWrite", "ActSettingsStandard"})
        Action(QString::fromLatin1(n))->setVisible(Flags[uiSettingsControls]);
    FLogic.AllPagesUpdateGUIToHardware();
    TModuleW5* m = Module();
    if (!offLine && m && FManager.DeviceCompatible() && FLogic.AuthorizedAction()) {
        if (m->WorkTypeCalibrationActive() || m->WorkTypeAutoSetupActive() || m->WorkTypeAutoSetupWithCalibrationActive())
            Flags[uiAutoSetup] = true;
        else if (m->WorkTypeGasInjsEfficiencyTestActive())
            Flags[uiInjsTest] = true;
    }
}

void TController::PanelSwitchMouseDown(Qt::MouseButton Button) {
    TModuleW5* m = Module();
    if (!FManager.DeviceCompatible() || !m) {
        Beep();
        return;
    }
    TVariable* state = m->UIState().Var(QStringLiteral("RealSystemState"));
    TVariable* switchOn = m->UIState().Var(QStringLiteral("RealSwitchOn"));
    const bool right = Button == Qt::RightButton;
    const int s = state ? state->IntValue() : 0;
    const QString letter = m->Identity().ReleaseLetter();
    TDoActionW5 act;
    switch (s) {
    case 1:
        if (letter < QLatin1String("E")) act = doACT_APP_toPetrolImmediately;
        else if (switchOn && switchOn->IntValue() != 0) act = right ? doACT_APP_toPetrolImmediately : doACT_APP_toPetrolSequentially;
        else act = right ? doACT_APP_toGasImmediately : doACT_APP_toGasWithConditions;
        break;
    case 2: act = doACT_APP_toGasImmediately; break;
    case 3: act = right ? doACT_APP_toGasImmediately : doACT_APP_toGasWithConditions; break;
    case 4:
    case 5: act = right ? doACT_APP_toPetrolImmediately : doACT_APP_toPetrolSequentially; break;
    default: act = doACT_APP_toPetrolImmediately;
    }
    FManager.EnterAtomicSection();
    struct TLeave {
        TManager& M;
        ~TLeave() { M.LeaveAtomicSection(); }
    } leave{FManager};
    m->DoAction(act);
}

void TController::FormCloseQuery(QObject* Sender, bool& CanClose) {
    if (FManager.OffLineMode()) {
        CanClose = true;
        return;
    }
    if (FManager.PendingSettingsWrite()) {
        CanClose = false;
        return;
    }
    if (FOrvoForm) FOrvoForm->ApplicationCloseQuery(Sender, CanClose);
}

void TController::ShowWaitStatusPanel(bool Show, const QString& Message) {
    QLabel* panel = FWaitStatusPanel;
    if (!panel) return;
    QString msg = Message;
    QColor color = panel->palette().color(QPalette::Window);
    if (FManager.ResettingDeviceSettings()) msg = Gettext("Factory settings...");
    if (FManager.ReadingSettingsFromFile()) msg = Gettext("Reading settings from file...");
    if (FManager.WritingSettingsToFile()) msg = Gettext("Writing settings to file...");
    if (FManager.DeviceCompatible() && msg.isEmpty() && FManager.InitCommunicationInProgress()) {
        msg = Gettext("Reading settings...");
        color = QColor(0x80, 0xFF, 0x80);
    }
    QWidget* form = FOrvoForm ? FOrvoForm->Form() : nullptr;
    const bool wasVisible = panel->isVisible();
    if (Show && !msg.isEmpty() && form && (!QApplication::activeWindow() || QApplication::activeWindow() == form)) {
        panel->setText(msg);
        const QFontMetrics fm(panel->font());
        panel->resize(std::max(panel->width(), fm.horizontalAdvance(msg) + 128), std::max(panel->height(), fm.height() + 64));
        panel->move((form->width() - panel->width()) / 2, (form->height() - panel->height()) / 2);
        panel->setStyleSheet(QStringLiteral("background:%1;border:1px solid #404040;").arg(color.name()));
        panel->raise();
        panel->show();
    } else {
        panel->hide();
    }
    if ((wasVisible || panel->isVisible()) && FOrvoForm) FOrvoForm->UpdateFormAfterShowWaitStatusPanel();
}

void TController::TranslateUI() {
    static const std::pair<const char*, const char*> languages[] = {
        {"ActLanguageEnglish", "en"}, {"ActLanguagePolish", "pl"},     {"ActLanguageGerman", "de"}, {"ActLanguageRussian", "ru"},
        {"ActLanguageLithuanian", "lt"}, {"ActLanguageItalian", "it"}, {"ActLanguageCzech", "cz"}};
    const QString code = Common ? Common->GetLanguageShort() : QString();
    for (const auto& [action, c] : languages)
        if (code == QLatin1String(c)) Action(QString::fromLatin1(action))->setChecked(true);
    FLogic.AllPagesRetranslateUI();
    if (FOrvoForm) FOrvoForm->RetranslateUI();
}

void TController::LanguageChange(const QString& Language, bool UpdateControls) {
    TBusyBracket busy(FLogic, QStringLiteral("LanguageChange"), true);
    if (Common) Common->SetLanguage(Language);
    FConfig.SetLanguage(Language);
    TranslateUI();
    if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
    FLogic.UpdateActivePage(true);
    if (UpdateControls) FLogic.ForceRefreshUI();
}

TWindowViewType TController::WindowView() const {
    TModuleW5* m = Module();
    if (FManager.DeviceCompatible() && m) {
        const int type = m->Info().TesterApplicationType()->IntValue();
        if (type == APP_W5_PRO) return wvDevicePro;
        if (type == APP_W5_PLUS) return wvDevicePlus;
        return wvDeviceStandard;
    }
    return TWindowViewType(std::clamp(FConfig.WindowView(), 0, 2));
}

} // namespace w5
