// Reading and writing the settings, and the actions and controls that depend on them.

#include "app/controller.h"
#include "app/busy_bracket.h"

#include "app/dialogs/dlg_config_select.h"
#include "app/logic_w5zel.h"
#include "app/pages/page_auto_setup.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/aio/module.h"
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

// ---------------------------------------------------------------- other actions

void TController::ActSettingsReadExecute() {
    // Without a compatible device nothing is read; the beep is the only feedback.
    if (!FManager.DeviceCompatible()) {
        Beep();
        return;
    }
    // When reading is not possible the action is also greyed out, and it stays so until
    // UpdateSettingsActions enables it again.
    if (!FLogic.CheckSettingsAction(sbRead)) {
        Action(QStringLiteral("ActSettingsRead"))->setEnabled(false);
        return;
    }
    // Held to the end of the method, so the busy state covers both the read and the binding
    // refresh.
    TBusyBracket busy(FLogic, QStringLiteral("SettingsRead"), true);
    if (FLogic.PerformSettingsAction(sbRead)) {
        // A successful read leaves the UI equal to the device, so the modified mark is cleared and
        // the bindings are forced to refresh.
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        FLogic.Bindings().ForceBindingEvents(QString());
    }
}

// The active page's standard values go into the UI state only: the installer sees them and
// writes them (or reads the ECU's back) as with any edit.
void TController::ActSettingsStandardExecute() {
    // Authorization is tested first, so CheckSettingsAction is not consulted for an unauthorized
    // user; either failure only beeps.
    if (!FLogic.AuthorizedStandardAction() || !FLogic.CheckSettingsAction(sbStandard)) {
        Beep();
        return;
    }
    TBusyBracket busy(FLogic, QStringLiteral("SettingsStandard"), true);
    if (FLogic.PerformSettingsAction(sbStandard)) FLogic.Bindings().ForceBindingEvents(QString());
}

// With CheckSupport false, a modal view open or the device locked, all six read, write and
// standard actions are disabled first.
void TController::UpdateSettingsActions(bool CheckSupport) {
    const bool locked = FLogic.DeviceLocked();
    const bool modal = FLogic.ActiveView() != nullptr;
    for (const char* n : {"ActSettingsRead", "ActSettingsWrite", "ActSettingsStandard", "ActViewSettingsRead",
                          "ActViewSettingsWrite", "ActViewSettingsStandard"})
        if (!CheckSupport || modal || locked) Action(QString::fromLatin1(n))->setEnabled(false);
    if (!CheckSupport) return;
    const bool autoSave = Action(QStringLiteral("ActSettingsAutoSave"))->isChecked();
    // While a view is open the ActView actions are the ones updated, otherwise the plain ones; the
    // other family keeps whatever state it had.
    const char* prefix = modal ? "ActView" : "Act";
    // Without a view or an active page no action is re-enabled here.
    if (!modal && !FLogic.ActivePage()) return;
    Action(QStringLiteral("%1SettingsRead").arg(QLatin1String(prefix)))->setEnabled(FLogic.CheckSettingsAction(sbRead));
    // A locked device keeps Write and Standard disabled from the loop; only Read is re-evaluated.
    if (!locked) {
        // Write is offered only while auto-save is unchecked, even when the logic allows writing.
        Action(QStringLiteral("%1SettingsWrite").arg(QLatin1String(prefix)))
            ->setEnabled(FLogic.CheckSettingsAction(sbWrite) && !autoSave);
        Action(QStringLiteral("%1SettingsStandard").arg(QLatin1String(prefix)))
            ->setEnabled(FLogic.CheckSettingsAction(sbStandard));
    }
}

void TController::UpdateInOutEmulationActions() {
    TModuleAIO* aio = FLogic.ModuleAIO();
    const bool connected = !FManager.OffLineMode() && aio && aio->ModuleCompatible();
    for (int output = 0; output < 2; ++output) {
        // Each of the two emulation actions follows its analog input: it is enabled only on-line
        // with a compatible AIO module and an input type above AIO_TYPE_IN1_Disabled.
        const bool probe =
            connected && aio->UIState().AnalogInputType[size_t(output)]->LockedIntValue() > AIO_TYPE_IN1_Disabled;
        QAction* a = Action(QStringLiteral("ActInOutEmulation%1").arg(output + 1));
        // The setter is called only when the state actually changes.
        if (a->isEnabled() != probe) a->setEnabled(probe);
    }
}

void TController::UpdateUIToHardware(TUIActiveFlags& Flags) {
    // Every flag starts false, so a flag not set below stays off.
    Flags.fill(false);
    const bool offLine = FManager.OffLineMode();
    UpdateInOutEmulationActions();
    Action(QStringLiteral("ActOBDAdaptEnable"))->setEnabled(offLine);
    Action(QStringLiteral("ActOBDAdaptReset"))->setEnabled(OBDAdaptResetPossible());
    // The readings column shows the car's OBD readings while the adapter's OBD function is there.
    TBaseModule* obd = FLogic.Module(TLogic::midOBD);
    Flags[uiTabOBD] = !offLine && obd && obd->ModuleCompatible();
    // The settings controls show only while auto-save is off, and the same flag hides or shows the
    // three plain settings actions.
    Flags[uiSettingsControls] = !Action(QStringLiteral("ActSettingsAutoSave"))->isChecked();
    for (const char* n : {"ActSettingsRead", "ActSettingsWrite", "ActSettingsStandard"})
        Action(QString::fromLatin1(n))->setVisible(Flags[uiSettingsControls]);
    // Pages update only after the actions and flags above are set.
    FLogic.AllPagesUpdateGUIToHardware();
    TModuleW5* m = Module();
    // Procedure flags are raised only on-line with a compatible device and an authorized user; the
    // calibration and auto-setup work types take precedence over the injector test.
    if (!offLine && m && FManager.DeviceCompatible() && FLogic.AuthorizedAction()) {
        if (m->WorkTypeCalibrationActive() || m->WorkTypeAutoSetupActive() || m->WorkTypeAutoSetupWithCalibrationActive()) {
            // The dialog that follows the procedure is already there.
            Flags[uiAutoSetup] = !(rPageAutoSetup && rPageAutoSetup->DialogOpen());
        }
        else if (m->WorkTypeGasInjsEfficiencyTestActive())
            Flags[uiInjsTest] = true;
    }
    // A connected ECU decides the view; off-line the user's choice stands.
    UpdateViewMenuActions(WindowView());
}

} // namespace w5
