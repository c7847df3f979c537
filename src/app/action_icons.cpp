/*
 * Maps action object names to icon theme names through a fixed table. The icons it builds prefer
 * the desktop theme and fall back to an SVG bundled in the resources. ActionIconName looks a name
 * up, and ActionIconNames lists each distinct icon name once. ThemeIcon resolves one icon name,
 * and ActionIcon and SetActionIcon apply the lookup to an action through its objectName. Actions
 * missing from the table get no icon.
 */
#include "app/action_icons.h"

#include <QAction>
#include <QFile>

namespace w5 {

namespace {

struct TActionIcon {
    const char* Action;
    const char* Icon;
};

// Actions that share a command share its picture (the task windows' read, write and standard
// settings buttons, the status pop-up's update); a task button shows the picture of the page it
// opens (main_window.cpp).
constexpr TActionIcon ActionIcons[] = {
    {"ActFileLoadConfig", "document-open"},
    {"ActFileSaveConfig", "document-save"},
    {"ActFileBackups", "view-history"},
    {"ActFileExit", "application-exit"},
    {"ActSettingsRead", "document-import"},
    {"ActSettingsWrite", "document-export"},
    {"ActSettingsStandard", "document-revert"},
    {"ActSettingsAutoSave", "document-save-all"},
    {"ActViewSettingsRead", "document-import"},
    {"ActViewSettingsWrite", "document-export"},
    {"ActViewSettingsStandard", "document-revert"},
    {"ActFactorySettings", "edit-reset"},
    {"ActDeviceLock", "object-locked"},
    {"ActDeviceUnlock", "object-unlocked"},
    {"ActDeviceConnect", "network-connect"},
    {"ActDeviceOffLine", "network-disconnect"},
    {"ActDevicePort", "network-wired"},
    {"ActDeviceReset", "system-reboot"},
    {"ActDeviceBootloader", "go-jump"},
    {"ActUpdateDevice", "run-install"},
    {"ActDeviceUpdate", "run-install"},
    {"ActCheckVersionUpdate", "notifications"},
    {"ActDeviceStatus", "dialog-information"},
    {"ActInstallManual", "help-contents"},
    {"ActInstallSchemas", "draw-connector"},
    {"ActShowExtraHints", "help-hint"},
    {"ActMenuInstallDocumentation", "documentation"},
    {"ActMainHelpAbout", "help-about"},
    // Shown only for a language without an action of its own; otherwise the language's flag.
    {"ActLanguageSelect", "preferences-desktop-locale"},
    {"ActConfigAutoSetup", "tools-wizard"},
    {"ActConfigBasic", "configure"},
    {"ActConfigStrategies", "run-build-configure"},
    {"ActConfigSwitch", "input-dialpad"},
    {"ActCalibrationModel", "office-chart-line"},
    {"ActCalibrationMap", "office-chart-scatter"},
    {"ActCalibrationCorrections", "table"},
    {"ActCalibrationSetModel", "draw-bezier-curves"},
    {"ActCalibrationClearMapPetrol", "edit-clear"},
    {"ActCalibrationClearMapGas", "edit-clear"},
    {"ActCalibrationAbortAutoVerify", "process-stop"},
    {"ActDiagnosticCodes", "tools-report-bug"},
    {"ActDiagnosticCodesWarning", "dialog-warning"},
    {"ActDiagnosticOtherTests", "run-build"},
    {"ActDiagnosticInjectorsTest", "chronometer"},
    {"ActDiagnosticWorkshop", "view-history"},
    {"ActDiagnosticReadErrors", "view-refresh"},
    {"ActDiagnosticClearErrors", "edit-clear-all"},
    {"ActDiagnosticErrorSettings", "configure"},
    {"ActLiveReadings", "speedometer"},
    {"ActRecorder", "office-chart-area"},
    {"ActInOutControl", "swap-panels"},
    {"ActInOutEmulation1", "office-chart-line"},
    {"ActInOutEmulation2", "office-chart-line"},
    {"ActRecordStart", "media-record"},
    {"ActRecordStop", "media-playback-stop"},
    {"ActRecordSave", "document-save"},
    {"ActRecordLoad", "document-open"},
    {"ActRecordClear", "edit-clear"},
    {"ActRecordPlay", "media-playback-start"},
    {"ActRecordPause", "media-playback-pause"},
    {"ActRecordReset", "edit-reset"},
    {"ActOBDLiveData", "car"},
    {"ActOBDTroubleCodes", "tools-report-bug"},
    {"ActOBDExtendedData", "table"},
    {"ActOBDAdaptation", "office-chart-scatter"},
    {"ActOBDAdaptReset", "edit-reset"},
    {"ActQuickOBDEstablishConnection", "network-connect"},
};

} // namespace

// A linear, case-sensitive scan that returns the first matching entry, or an empty string for an
// unknown action.
QString ActionIconName(const QString& ActionName) {
    for (const TActionIcon& i : ActionIcons)
        if (ActionName == QLatin1String(i.Action)) return QString::fromLatin1(i.Icon);
    return {};
}

// Icons shared by several actions are listed once, in the order they first appear;
// "document-import" is one example.
QStringList ActionIconNames() {
    QStringList names;
    for (const TActionIcon& i : ActionIcons)
        if (!names.contains(QLatin1String(i.Icon))) names << QString::fromLatin1(i.Icon);
    return names;
}

// The path is only composed, and whether the file exists is checked by the caller.
QString BundledIconPath(const QString& IconName) { return QStringLiteral(":/icons/breeze/") + IconName + QStringLiteral(".svg"); }

QIcon ThemeIcon(const QString& IconName) {
    // The copy is drawn by Qt's SVG icon engine, so it is sharp at any size and screen scale.
    const QString copy = BundledIconPath(IconName);
    // The theme's icon wins when it has the name. When the bundled file is also missing, the
    // fallback is a null icon, so the result can be null.
    return QIcon::fromTheme(IconName, QFile::exists(copy) ? QIcon(copy) : QIcon());
}

QIcon ActionIcon(const QString& ActionName) {
    const QString name = ActionIconName(ActionName);
    // An unknown action gets a null icon without any theme lookup.
    return name.isEmpty() ? QIcon() : ThemeIcon(name);
}

void SetActionIcon(QAction* Action) {
    if (!Action) return;
    // A null action is ignored. A null icon leaves the action's existing icon untouched rather
    // than clearing it.
    if (const QIcon icon = ActionIcon(Action->objectName()); !icon.isNull()) Action->setIcon(icon);
}

} // namespace w5
