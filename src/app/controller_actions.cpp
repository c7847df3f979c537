// The action table: every user command of the program as a named QAction with its category,
// caption, hints, shortcut, icon, check state and radio group.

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
    ConnectOperationActions();
    ConnectFileActions();
}

void TController::MoveActionManager(QWidget* Window) {
    if (FActionOwner == Window) return;
    if (FActionOwner)
        for (QAction* a : FActionList) FActionOwner->removeAction(a);
    FActionOwner = Window;
    if (Window) Window->addActions(FActionList);
}

void TController::SetWaitStatusPanel(QLabel* Panel) { FWaitStatusPanel = Panel; }

} // namespace w5
