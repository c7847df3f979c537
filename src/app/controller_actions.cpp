// The action table: every user command of the program as a named QAction with its category,
// caption, hints, shortcut, icon, check state and radio group.

#include "app/controller.h"

#include "app/action_icons.h"
#include "app/dialogs/dlg_config_select.h"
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
                                const QKeySequence& Keys, QActionGroup* Group, bool Checkable, TActionKind Kind) {
    // Parented to the controller, so Qt deletes the action with it; every row of the table in
    // CreateActions passes through here once, in table order.
    auto* a = new QAction(this);
    // The object name is the key that Action() lookups, the page table, the forwarder table and
    // the language table below all use to find the action again.
    a->setObjectName(QString::fromLatin1(Name));
    // Category and Kind travel as dynamic properties rather than members, so any code holding only
    // the QAction can read them back; ActionKind below is the reader for Kind.
    a->setProperty("Category", QString::fromLatin1(Category));
    a->setProperty("Kind", int(Kind));
    // The English texts stay on the action, so that every language change translates them
    // afresh (TranslateUI) instead of translating a translation.
    TCommon::SetSourceText(a, "text", QString::fromUtf8(Caption));
    // Rows with an empty hint ("") set no hint text at all, so only the caption is stored for
    // them.
    if (Hint && *Hint) TCommon::SetSourceText(a, "hint", QString::fromUtf8(Hint));
    if (!Keys.isEmpty()) a->setShortcut(Keys);
    // Group membership alone makes an action checkable: the language rows and the page rows say
    // false here, but being in a group turns each into a check item that PageAction and the
    // exclusive language group then manage.
    a->setCheckable(Checkable || Group);
    if (Group) Group->addAction(a);
    FActions.insert(a->objectName(), a);
    // The list keeps table order; SetActionIcon and MoveActionManager walk it in that order.
    FActionList.append(a);
    return a;
}

// A null action counts as a plain command; otherwise the stored int is cast back to the enum it
// was written from in NewAction.
TActionKind TController::ActionKind(const QAction* Action) {
    return Action ? TActionKind(Action->property("Kind").toInt()) : akCommand;
}

// Action() must already find the name, so this only runs after the rows loop in CreateActions has
// created every action.
void TController::PageAction(const char* Name, const char* Page) {
    QAction* a = Action(QString::fromLatin1(Name));
    const QString page = QString::fromLatin1(Page);
    // The page name is kept on the action as well, for code that has only the action at hand.
    a->setProperty("Page", page);
    // The lambda captures the page name by value, so the const char* from the table is not needed
    // after this call.
    connect(a, &QAction::triggered, this, [this, a, page] {
        // Qt has already flipped the check mark, but the mark belongs to the page that is current:
        // it goes back, and the page change sets it when the change happens (a refused or
        // postponed change leaves the group as it was, with one page action checked).
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        // With no form the toggle above is still undone and nothing else happens, so the check
        // state never changes without a page change.
        if (FOrvoForm) FOrvoForm->ChangePage(page, a, true);
    });
}

// Order matters: actions first, then icons and initial states, then page, forwarder and command
// wiring, all of which look actions up by name and would fail on a name not yet created.
void TController::CreateActions() {
    // Radio groups of page actions: one checked page action per group. Not exclusive in Qt's
    // sense, because the logic checks the page's action itself when a page becomes current.
    QHash<int, QActionGroup*> groups;
    // Creates a group on first use of its number and returns the same one afterwards. For example,
    // all rows with group 3 share one group, and g(99) later returns the language group the rows
    // already built.
    auto g = [this, &groups](int n) {
        // A reference into the hash, so assigning the new group stores it there directly.
        QActionGroup*& grp = groups[n];
        if (!grp) {
            grp = new QActionGroup(this);
            grp->setObjectName(QStringLiteral("Group%1").arg(n));
            // With None, Qt neither unchecks siblings nor forbids unchecking; keeping one page
            // action checked per group is left to the page logic.
            grp->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        }
        return grp;
    };
    using K = QKeySequence;
    // One row per action; the fields map one-to-one onto NewAction's parameters, with Group as a
    // number that g turns into a group.
    struct TRow {
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Hint; // "short|long", or one text for both
        QKeySequence Keys;
        int Group; // 0: none
        bool Checkable;
        TActionKind Kind;
    };
    // Within a category the rows are in the order the menus show them.
    constexpr TActionKind C = akCommand, H = akHolder, E = akElsewhere, N = akNotOffered, X = akHidden;
    // Names must be unique, because every later step finds actions by name.
    const TRow rows[] = {
        {"ActFileLoadConfig", "File", N_("Load settings"), N_("Load settings"), K(Qt::CTRL | Qt::Key_O), 0, false, C},
        {"ActFileSaveConfig", "File", N_("Save settings"), N_("Save settings"), K(Qt::CTRL | Qt::Key_S), 0, false, C},
        {"ActFileBackups", "File", N_("Backups..."),
         N_("Backups|The settings saved before every step that overwrote them: compare them and restore"), {}, 0, false, C},
        // The steps inside the two commands above.
        {"ActFileLoadConfigFile", "File", N_("Load config file"), "", {}, 0, false, E},
        {"ActFileSaveConfigFile", "File", N_("Save config file"), "", {}, 0, false, E},
        {"ActFileExit", "File", N_("Exit program"), N_("Exit program|Quits the application"), {}, 0, false, C},
        {"ActSettingsRead", "Settings", N_("Read"), N_("Read settings"), K(Qt::CTRL | Qt::Key_J), 0, false, C},
        {"ActSettingsWrite", "Settings", N_("Write"), N_("Write settings"), K(Qt::CTRL | Qt::Key_K), 0, false, C},
        {"ActSettingsStandard", "Settings", N_("Standard"), N_("Standard settings"), K(Qt::CTRL | Qt::Key_L), 0, false, C},
        {"ActSettingsAutoSave", "Settings", N_("Auto-Save"), N_("Automatically write settings after change"), {}, 0, true, C},
        // The buttons of modal settings dialogs.
        {"ActViewSettingsRead", "Settings", N_("Read"), N_("Read settings"), {}, 0, false, E},
        {"ActViewSettingsWrite", "Settings", N_("Write"), N_("Write settings"), {}, 0, false, E},
        {"ActViewSettingsStandard", "Settings", N_("Standard"), N_("Standard settings"), {}, 0, false, E},
        {"ActFactorySettings", "Operations", N_("Factory settings"), N_("Reset factory settings"), K(Qt::CTRL | Qt::Key_D), 0, false, C},
        {"ActFactorySettingsFirmware", "Operations", N_("Reset firmware settings"), N_("Reset default firmware settings"), {}, 0, false, E},
        {"ActDeviceLock", "Operations", N_("Lock device"), N_("Protect modifications with password"), {}, 0, false, C},
        {"ActDeviceUnlock", "Operations", N_("Unlock device"), N_("Remove modifications password"), {}, 0, false, C},
        {"ActDeviceConnect", "Device", N_("Connect [Ctrl+R]"), N_("Auto connect"), K(Qt::CTRL | Qt::Key_R), 0, false, C},
        {"ActDeviceOffLine", "Device", N_("Off-line"), N_("Off-line mode"), K(Qt::CTRL | Qt::Key_E), 0, true, C},
        // The title of the port list.
        {"ActDevicePort", "Device", N_("Port: COMx"), N_("Select COM port"), {}, 0, false, H},
        {"ActDeviceReset", "Device", N_("Reset device"), "", {}, 0, false, C},
        {"ActDeviceBootloader", "Device", N_("Go to Bootloader"), "", {}, 0, false, C},
        {"ActUpdateDevice", "Device", N_("Update firmware"), N_("Update GAS ECU"), K(Qt::CTRL | Qt::Key_F1), 1, false, C},
        {"ActCheckVersionUpdate", "Device", N_("Version update reminder"), "", {}, 0, true, C},
        {"ActDeviceStatus", "Device", N_("Status [F1]"), N_("Device status"), K(Qt::Key_F1), 1, false, C},
        // Ctrl+U and the status pop-up of the readings column; the menu has "Update firmware".
        {"ActDeviceUpdate", "Device", N_("Update device"), "", K(Qt::CTRL | Qt::Key_U), 0, false, E},
        // The program updates no adapter.
        {"ActUpdateAdapter", "Device", N_("Update Adapter"), "", {}, 0, false, N},
        // Buttons of the firmware-update page.
        {"ActUpdateCancel", "Device", N_("Cancel update"), "", {}, 0, false, E},
        {"ActUpdateOpenFile", "Device", N_("Additional updates..."), "", {}, 0, false, E},
        {"ActInstallManual", "Documentation", N_("Manuals"), "", {}, 0, false, C},
        {"ActInstallSchemas", "Documentation", N_("Schemas"), N_("Connection schemas"), {}, 0, false, C},
        {"ActShowExtraHints", "Documentation", N_("Long descriptions of options"), "", {}, 0, true, C},
        // The launcher's language button.
        {"ActLanguageSelect", "Language", N_("Language"), N_("Select language"), {}, 0, false, H},
        {"ActLanguageEnglish", "Language", N_("English (EN)"), "", {}, 99, false, C},
        {"ActLanguagePolish", "Language", N_("Polish (PL)"), "", {}, 99, false, C},
        {"ActLanguageGerman", "Language", N_("German (DE)"), "", {}, 99, false, C},
        {"ActLanguageRussian", "Language", N_("Russian (RU)"), "", {}, 99, false, C},
        {"ActLanguageLithuanian", "Language", N_("Lithuanian (LT)"), "", {}, 99, false, C},
        {"ActLanguageItalian", "Language", N_("Italian (IT)"), "", {}, 99, false, C},
        {"ActLanguageCzech", "Language", N_("Czech (CZ)"), "", {}, 99, false, C},
        {"ActMenuLanguageSelect", "Language", N_("Language"), "", {}, 0, false, H},
        {"ActConfigAutoSetup", "Configuration", N_("Auto-Setup [F6]"), N_("Detect settings / Auto-Calibration"), K(Qt::Key_F6), 3, false, C},
        {"ActConfigBasic", "Configuration", N_("Basic [F7]"), N_("Basic configuration"), K(Qt::Key_F7), 3, false, C},
        {"ActConfigStrategies", "Configuration", N_("Advanced [F8]"), N_("Advanced configuration"), K(Qt::Key_F8), 3, false, C},
        {"ActConfigSwitch", "Configuration", N_("Switch"), N_("Driver's panel configuration"), {}, 3, false, C},
        {"ActConfigSwitching", "Configuration", N_("Fuel switching"), N_("Fuel switching"), {}, 3, false, C},
        {"ActConfigCarParams", "Configuration", N_("Car parameters"), "", {}, 3, false, C},
        {"ActConfigGasSettings", "Configuration", N_("Gas controller settings"), "", {}, 3, false, C},
        {"ActConfigAdvanced", "Configuration", N_("Advanced"), "", {}, 3, false, C},
        // Runs nothing in this program.
        {"ActCalibrationAuto", "Calibration", N_("Auto-Calibration"), N_("Perform Auto-Calibration"), {}, 3, false, N},
        {"ActCalibrationModel", "Calibration", N_("Model [F9]"), N_("Model"), K(Qt::Key_F9), 3, false, C},
        {"ActCalibrationMap", "Calibration", N_("Map [F10]"), N_("Map"), K(Qt::Key_F10), 3, false, C},
        {"ActCalibrationCorrections", "Calibration", N_("Corrections [F11]"), N_("Corrections"), K(Qt::Key_F11), 3, false, C},
        {"ActCalibrationSetModel", "Calibration", N_("Set model"), N_("Set model"), K(Qt::ALT | Qt::Key_F10), 0, false, C},
        {"ActCalibrationClearMapPetrol", "Calibration", N_("Clear PETROL map"), N_("Clear petrol map"), {}, 0, false, C},
        {"ActCalibrationClearMapGas", "Calibration", N_("Clear GAS map"), N_("Clear gas map"), {}, 0, false, C},
        {"ActCalibrationAbortAutoVerify", "Calibration", N_("Abort Auto-Setup verification"), "", {}, 0, false, C},
        {"ActDiagnosticCodes", "Diagnostics", N_("Diagnostic errors [F2]"), N_("Diagnostic errors"), K(Qt::Key_F2), 2, false, C},
        {"ActDiagnosticOtherTests", "Diagnostics", N_("Installation tests [F3]"), N_("Installation tests"), K(Qt::Key_F3), 2, false, C},
        {"ActDiagnosticInjectorsTest", "Diagnostics", N_("Injectors test [F4]"), N_("Injectors test"), K(Qt::Key_F4), 2, false, C},
        {"ActDiagnosticWorkshop", "Diagnostics", N_("Workshop info [F5]"), N_("Workshop information"), K(Qt::Key_F5), 2, false, C},
        {"ActDiagnosticReadErrors", "Diagnostics", N_("Read errors"), N_("Refresh diagnostic codes"), {}, 0, false, C},
        {"ActDiagnosticClearErrors", "Diagnostics", N_("Clear errors"), N_("Clear diagnostic codes"), K(Qt::ALT | Qt::Key_F2), 0, false, C},
        {"ActDiagnosticErrorSettings", "Diagnostics", N_("Action settings"), N_("Set actions for diagnostic codes"), {}, 0, false, C},
        // The readings column's warning.
        {"ActDiagnosticCodesWarning", "Diagnostics", N_("Show diagnostic errors (F2)"), "", {}, 0, false, E},
        {"ActLiveReadings", "Readings", N_("Readings"), N_("Live readings window"), {}, 9, false, C},
        {"ActRecorder", "Recorder", N_("Recorder"), "", {}, 8, false, C},
        {"ActInOutControl", "InOut", N_("In/Out Control"), "", {}, 4, false, C},
        {"ActInOutEmulation1", "InOut", N_("Lambda1 Emulation"), "", {}, 4, false, C},
        {"ActInOutEmulation2", "InOut", N_("Lambda2 Emulation"), "", {}, 4, false, C},
        {"ActRecordStart", "Recorder", N_("Start"), N_("Start recording data"), {}, 0, true, C},
        {"ActRecordStop", "Recorder", N_("Stop"), N_("Stop recording data"), {}, 0, false, C},
        {"ActRecordSave", "Recorder", N_("Save buffer"), N_("Save data buffer"), {}, 0, false, C},
        {"ActRecordLoad", "Recorder", N_("Load buffer"), N_("Load data buffer"), {}, 0, false, C},
        {"ActRecordClear", "Recorder", N_("Clear buffer"), "", {}, 0, false, C},
        {"ActRecordPlay", "Recorder", N_("Play"), N_("Replay recorded data"), {}, 0, true, C},
        {"ActRecordPause", "Recorder", N_("Pause"), N_("Pause replaying data"), {}, 0, true, C},
        {"ActRecordReset", "Recorder", N_("Reset defaults"), "", {}, 0, false, C},
        {"ActViewDeviceStandard", "View", N_("Standard view"), "", {}, 0, true, C},
        {"ActViewDevicePlus", "View", N_("PLUS view"), "", {}, 0, true, C},
        {"ActViewDevicePro", "View", N_("PRO view"), "", {}, 0, true, C},
        {"ActMenuViewSelect", "View", N_("View"), N_("Select view"), {}, 0, false, H},
        // The quick-start panel and application menu of other products: each only forwards to a
        // command the menus already offer.
        {"ActQuickConfigAutoSetup", "Quick", N_("Automatic setting [F6]"), "", {}, 0, false, N},
        {"ActQuickDiagnosticOtherTests", "Quick", N_("Diagnostics [F3]"), "", {}, 0, false, N},
        {"ActQuickConfigBasic", "Quick", N_("Manual configuration [F7]"), "", {}, 0, false, N},
        {"ActQuickCalibrationModel", "Quick", N_("Manual calibration [F9]"), "", {}, 0, false, N},
        // Heads the OBD menu: the live data page, and the protocol detected unless already connected.
        {"ActQuickOBDEstablishConnection", "OBD", N_("Establish OBD connection"), N_("Show the live data and detect the car's OBD protocol"), {}, 0, false, C},
        {"ActQuickOBDLiveData", "Quick", N_("Live data [Shift+F1]"), N_("OBD live data"), {}, 5, false, N},
        {"ActQuickOBDTroubleCodes", "Quick", N_("Trouble codes [Shift+F2]"), N_("OBD trouble codes"), {}, 5, false, N},
        {"ActQuickRecorder", "Quick", N_("Recorder"), N_("Recorder"), {}, 0, false, N},
        {"ActQuickInstallManual", "Quick", N_("Manuals"), "", {}, 0, false, N},
        {"ActQuickInstallSchemas", "Quick", N_("Connection schemas"), "", {}, 0, false, N},
        {"ActMenuUpdateDevice", "Quick", N_("Update firmware"), "", {}, 0, false, N},
        // The title of the documentation submenu.
        {"ActMenuInstallDocumentation", "Documentation", N_("Documentation"), "", {}, 0, false, H},
        // The car's extended readings and the adapter's own state, read while their page shows.
        {"ActOBDExtendedData", "OBD", N_("Extended data"), N_("Extended OBD data and the adapter's state"), {}, 5, false, C},
        // The OBD window's pages carry the connection and trouble-code commands on their buttons;
        // the adaptation has no page here.
        {"ActOBDConnect", "OBD", N_("Connect"), N_("Connect to OBD using selected protocol"), {}, 0, false, E},
        {"ActOBDDisconnect", "OBD", N_("Disconnect"), N_("Disconnect from OBD"), {}, 0, false, E},
        {"ActOBDDetect", "OBD", N_("Detect"), N_("Detect OBD protocol"), {}, 0, false, E},
        {"ActOBDProtocol", "OBD", N_("Protocol:"), "", {}, 0, false, N},
        {"ActOBDAutoConnect", "OBD", N_("Auto connect to OBD"), N_("Automatically connect to OBD after engine start"), {}, 0, false, N},
        {"ActOBDTroubleCodes", "OBD", N_("Trouble codes"), N_("OBD trouble codes"), K(Qt::SHIFT | Qt::Key_F2), 5, false, C},
        {"ActOBDReadErrors", "OBD", N_("Read"), N_("Read OBD trouble codes and freeze frame"), {}, 0, false, E},
        {"ActOBDClearErrors", "OBD", N_("Clear"), N_("Clear OBD trouble codes and freeze frame"), {}, 0, false, E},
        {"ActOBDLiveData", "OBD", N_("Live data"), N_("OBD live data"), K(Qt::SHIFT | Qt::Key_F1), 5, false, C},
        {"ActOBDAdaptation", "OBD", N_("OBD Adaptation"), N_("OSA - OBD System Adaptation"), K(Qt::SHIFT | Qt::Key_F3), 5, false, C},
        {"ActOBDAdaptReset", "OBD", N_("Reset"), N_("Reset OSA - OBD System Adaptation"), {}, 0, false, N},
        {"ActOBDAdaptEnable", "OBD", N_("Enable"), N_("Enable/disable OSA - OBD System Adaptation"), {}, 0, false, N},
        {"ActOBDTroubleCodesWarning", "OBD", N_("Show OBD trouble codes (Shift+F2)"), "", {}, 0, false, E},
        {"ActHiddenModelManualRead", "Model", N_("Cancel"), "", {}, 0, false, X},
        {"ActHiddenModelManualWrite", "Model", N_("Write"), "", {}, 0, false, X},
        {"ActHiddenSwitchFuel", "Model", N_("Switch fuel"), "", {}, 0, false, X},
    };
    // Group 0 means no group, so g is not called and no group 0 is ever created.
    for (const TRow& r : rows)
        NewAction(r.Name, r.Category, r.Caption, r.Hint, r.Keys, r.Group ? g(r.Group) : nullptr, r.Checkable, r.Kind);
    // Icons are set only after every action exists, one pass over the whole list.
    for (QAction* a : FActionList) SetActionIcon(a);
    // Language actions are one exclusive choice.
    g(99)->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // English is checked as the starting language; with the exclusive policy it is the only
    // language checked.
    Action(QStringLiteral("ActLanguageEnglish"))->setChecked(true);
    // The update reminder starts switched on; its row made it checkable.
    Action(QStringLiteral("ActCheckVersionUpdate"))->setChecked(true);
    // Auto-Save stays in the table, and so can be found by name, but is not shown.
    Action(QStringLiteral("ActSettingsAutoSave"))->setVisible(false);
    // The recorder starts with nothing recorded or playing, so Stop, Play and Pause start disabled
    // while Start stays usable.
    Action(QStringLiteral("ActRecordStop"))->setEnabled(false);
    Action(QStringLiteral("ActRecordPlay"))->setEnabled(false);
    Action(QStringLiteral("ActRecordPause"))->setEnabled(false);
    // The model page's keyboard commands are hidden by their kind (no menu, tool bar or button
    // shows them), not by Qt's visibility: Qt never enables an invisible action, so its shortcut
    // could not work when the page enables it.
    for (const char* n : {"ActHiddenModelManualRead", "ActHiddenModelManualWrite", "ActHiddenSwitchFuel"})
        Action(QString::fromLatin1(n))->setEnabled(false);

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
        {"ActOBDExtendedData", "PageOBDExtended"},
        {"ActOBDAdaptation", "PageOBDAdaptation"},
    };
    // Each pair gets a trigger handler that routes through the form's page change.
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
        // The target is looked up once, outside the lambda, so each trigger does no name lookup.
        QAction* target = Action(QString::fromLatin1(to));
        // The target is the connection's context, so the connection ends when the target is
        // destroyed.
        connect(Action(QString::fromLatin1(from)), &QAction::triggered, target, [target] { target->trigger(); });
    }
    // Connects a named action's triggered signal to a handler, with the controller as context, so
    // the handler never runs after the controller is gone.
    auto on = [this](const char* name, auto fn) { connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, fn); };
    on("ActQuickOBDEstablishConnection", [this] { ActQuickOBDEstablishConnectionExecute(); });
    on("ActDeviceConnect", [this] { ActDeviceConnectExecute(); });
    on("ActDeviceOffLine", [this] { ActDeviceOffLineExecute(); });
    on("ActDeviceReset", [this] { ActDeviceResetExecute(); });
    // sender() is passed on, and ActDeviceBootloaderExecute runs its compatibility check and
    // running-engine question only when Sender is non-null.
    on("ActDeviceBootloader", [this] { ActDeviceBootloaderExecute(sender()); });
    on("ActCheckVersionUpdate", [this] { ActCheckVersionUpdateExecute(); });
    on("ActDevicePort", [this] { ActDevicePortExecute(); });
    on("ActSettingsRead", [this] { ActSettingsReadExecute(); });
    // The settings dialogs' Read button and the menu's Read share one handler.
    on("ActViewSettingsRead", [this] { ActSettingsReadExecute(); });
    on("ActSettingsStandard", [this] { ActSettingsStandardExecute(); });
    // Ctrl+U never starts a second update: during one it only beeps; otherwise it triggers the
    // update page action, which opens that page through PageAction.
    on("ActDeviceUpdate", [this] {
        if (FirmwareUpdateInProgress()) Beep();
        else Action(QStringLiteral("ActUpdateDevice"))->trigger();
    });
    // Closing the main form ends the program through that form's own close handling; with no form
    // the command does nothing.
    on("ActFileExit", [this] {
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->close();
    });
    // Switch fuel acts like a right click on the panel switch, and only with a compatible device;
    // otherwise it beeps.
    on("ActHiddenSwitchFuel", [this] {
        if (FManager.DeviceCompatible()) PanelSwitchMouseDown(Qt::RightButton);
        else Beep();
    });
    // Each language action is paired with the code that LanguageChange receives.
    const std::pair<const char*, const char*> languages[] = {
        {"ActLanguageEnglish", "en"}, {"ActLanguagePolish", "pl"},     {"ActLanguageGerman", "de"}, {"ActLanguageRussian", "ru"},
        {"ActLanguageLithuanian", "lt"}, {"ActLanguageItalian", "it"}, {"ActLanguageCzech", "cz"}};
    for (const auto& [action, code] : languages) {
        // The code is turned into a QString once per language and captured by value, so the lambda
        // never holds the table's pointer.
        const QString c = QString::fromLatin1(code);
        on(action, [this, c] { LanguageChange(c, true); });
    }
    // The remaining command groups are wired after all actions exist, so their name lookups
    // succeed.
    ConnectOperationActions();
    ConnectFileActions();
    ConnectRecorderActions();
}

// All actions belong to one window at a time, so their shortcuts act in that window only.
void TController::MoveActionManager(QWidget* Window) {
    // Moving to the same window does nothing, which avoids removing and then adding the same
    // actions again.
    if (FActionOwner == Window) return;
    // Removed from the previous window first, so no two windows hold the same shortcuts.
    if (FActionOwner)
        for (QAction* a : FActionList) FActionOwner->removeAction(a);
    FActionOwner = Window;
    // A null window leaves the actions attached to no window at all.
    if (Window) Window->addActions(FActionList);
}

// Only the pointer is stored; nothing is drawn on the panel here.
void TController::SetWaitStatusPanel(QLabel* Panel) { FWaitStatusPanel = Panel; }

} // namespace w5
