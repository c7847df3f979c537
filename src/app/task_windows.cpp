/*
 * Builds the program's task windows. Each TBaseWindow gets the page-action groups, usually the
 * settings read, write and standard buttons, and its page buttons from the controller's named
 * actions, then creates its pages in button order. The helpers look actions up by name and skip
 * names the controller returns no action for. All action wiring is skipped without a controller.
 * The configuration window's Cancel is redirected while a manual model change is pending.
 */
#include "app/task_windows.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "app/pages/page_calibration.h"
#include "app/pages/page_config.h"
#include "app/pages/page_config_switch.h"
#include "app/pages/page_diagnostic_codes.h"
#include "app/pages/page_auto_setup.h"
#include "app/pages/page_injs_test.h"
#include "app/pages/page_inout.h"
#include "app/pages/page_other_tests.h"
#include "app/pages/page_model.h"
#include "app/pages/page_obd.h"
#include "app/pages/page_recorder.h"
#include "app/pages/page_readings.h"
#include "app/pages/page_workshop.h"
#include "app/pages/page_device_update.h"
#include "text/translation.h"
#include "devices/ecu/module.h"

#include <QAction>
#include <QToolButton>

namespace w5 {

namespace {

// A missing action simply gets no button, so the window keeps only the buttons whose actions
// exist.
void AddPageButtons(TBaseWindow* Window, std::initializer_list<const char*> Names) {
    if (!Controller) return;
    for (const char* n : Names)
        if (QAction* a = Controller->Action(QString::fromLatin1(n))) Window->AddPageButton(a);
}

} // namespace

// The group names match those the pages return from PageActionsButtons. ActCalibrationSetModel
// sits in both the Model and Map groups, and the Default group is the one shown at the start.
void FillPageActions(TBaseWindow* Window, TController* AController) {
    if (!AController) return;
    auto acts = [AController](std::initializer_list<const char*> names) {
        QList<QAction*> list;
        for (const char* n : names)
            if (QAction* a = AController->Action(QString::fromLatin1(n))) list << a;
        return list;
    };
    TPageActionsBar* bar = Window->PageActions();
    bar->AddGroup(QStringLiteral("Model"), acts({"ActCalibrationSetModel"}));
    bar->AddGroup(QStringLiteral("Map"),
                  acts({"ActCalibrationSetModel", "ActCalibrationClearMapPetrol", "ActCalibrationClearMapGas"}));
    QWidget* codes = bar->AddGroup(QStringLiteral("TroubleCodes"),
                                   acts({"ActDiagnosticClearErrors", "ActDiagnosticErrorSettings"}));
    // The error-settings action stays in the group but its button is hidden; the codes page checks
    // that action's enabled state through ErrorSettingsEnabled.
    if (auto* b = codes->findChild<QToolButton*>(QStringLiteral("BtnDiagnosticErrorSettings"))) b->hide();
    bar->AddGroup(QStringLiteral("Workshop"), acts({"ActDeviceLock", "ActDeviceUnlock"}));
    bar->ShowGroup(QStringLiteral("Default"));
}

// Adds the buttons in the order read, write, standard, leaving out any action the controller
// lacks.
void AddSettingsActions(TBaseWindow* Window, TController* AController) {
    if (!AController) return;
    QList<QAction*> list;
    for (const char* n : {"ActSettingsRead", "ActSettingsWrite", "ActSettingsStandard"})
        if (QAction* a = AController->Action(QString::fromLatin1(n))) list << a;
    Window->PageActions()->AddSettingsButtons(list);
}

TWndAutoCalibration::TWndAutoCalibration(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndAutoCalibration"), N_("AUTO-CALIBRATION")) {
    FillPageActions(this, Controller);
    AddSettingsActions(this, Controller);
    AddPageButtons(this, {"ActConfigAutoSetup"});
    PnlButtons()->hide();
    TBasePage::Create<TrPageAutoSetup>(this);
}

TWndConfiguration::TWndConfiguration(QWidget* Parent, bool WithPages)
    : TBaseWindow(Parent, QStringLiteral("WndConfiguration"), N_("CONFIGURATION")) {
    FillPageActions(this, Controller);
    AddSettingsActions(this, Controller);
    AddPageButtons(this, {"ActConfigBasic", "ActConfigSwitch", "ActConfigStrategies", "ActCalibrationModel",
                          "ActCalibrationMap", "ActCalibrationCorrections"});
    // Without pages the window still has its page-action groups, settings buttons and page
    // buttons.
    if (!WithPages) return;
    // Pages in the window's order: basic, switch, strategies, model, map, corrections. The
    // engine-configuration pages share their controls with the events module, without which
    // they are not made.
    if (EngineConfiguration) TBasePage::Create<TrPageConfigBasic>(this);
    TBasePage::Create<TrPageConfigSwitch>(this);
    if (EngineConfiguration) TBasePage::Create<TrPageConfigStrategies>(this);
    TBasePage::Create<TrPageModel>(this);
    TBasePage::Create<TrPageMap>(this);
    TBasePage::Create<TrPageCorrections>(this);
}

// While LocalModelManualChange is nonzero, Cancel triggers the hidden manual read, which the model
// page connects to ModelReadAndUpdate, instead of closing. Otherwise the base window cancels as
// usual.
void TWndConfiguration::WindowCancel() {
    TModuleW5* m = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    TVariable* manual = m ? m->UIState().Var(QStringLiteral("LocalModelManualChange")) : nullptr;
    if (manual && manual->LockedIntValue() != 0 && Controller) {
        Controller->Action(QStringLiteral("ActHiddenModelManualRead"))->trigger();
        return;
    }
    TBaseWindow::WindowCancel();
}

TWndDisplay::TWndDisplay(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndDisplay"), N_("DISPLAY")) {
    FillPageActions(this, Controller);
    AddPageButtons(this, {"ActLiveReadings"});
    PnlButtons()->hide();
    MainPanelReadings()->hide();
    // The page is kept so the window can reach the readings page it created.
    FPageReadings = TBasePage::Create<TrPageReadings>(this);
}

TWndDiagnostics::TWndDiagnostics(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndDiagnostics"), N_("DIAGNOSTICS")) {
    FillPageActions(this, Controller);
    AddSettingsActions(this, Controller);
    AddPageButtons(this, {"ActDiagnosticCodes", "ActDiagnosticOtherTests", "ActDiagnosticInjectorsTest",
                          "ActDiagnosticWorkshop"});
    // Pages in the window's order: codes, installation tests, injectors test, workshop.
    FPageDiagnosticCodes = TBasePage::Create<TrPageDiagnosticCodes>(this);
    TBasePage::Create<TrPageDiagnosticOtherTests>(this);
    TBasePage::Create<TrPageDiagnosticInjsTest>(this);
    FPageWorkshop = TBasePage::Create<TrPageWorkshop>(this);
}

TWndFirmwareUpgrade::TWndFirmwareUpgrade(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndFirmwareUpgrade"), N_("FIRMWARE UPGRADE")) {
    FillPageActions(this, Controller);
    AddPageButtons(this, {"ActUpdateDevice"});
    PnlButtons()->hide();
    MainPanelReadings()->hide();
    TBasePage::Create<TrPageDeviceUpdate>(this);
}

TWndRecorder::TWndRecorder(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndRecorder"), N_("RECORDER")) {
    FillPageActions(this, Controller);
    AddPageButtons(this, {"ActRecordStart", "ActRecordStop", "ActRecordSave", "ActRecordLoad", "ActRecordClear",
                          "ActLiveReadings"});
    MainPanelReadings()->hide();
    TBasePage::Create<TrPageRecorder>(this);
}

TWndInOut::TWndInOut(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndInOut"), N_("IN/OUT")) {
    FillPageActions(this, Controller);
    AddSettingsActions(this, Controller);
    AddPageButtons(this, {"ActInOutControl", "ActInOutEmulation1", "ActInOutEmulation2"});
    TBasePage::Create<TrPageInOut>(this);
    // Curves 0 and 1 become the emulation pages 1 and 2, matching the ActInOutEmulation1 and
    // ActInOutEmulation2 buttons.
    for (int curve = 0; curve < 2; ++curve) TBasePage::Create<TrPageInOutEmulation>(this, curve);
}

TWndOBD::TWndOBD(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndOBD"), N_("OBD")) {
    FillPageActions(this, Controller);
    AddSettingsActions(this, Controller);
    AddPageButtons(this, {"ActOBDLiveData", "ActOBDTroubleCodes", "ActOBDAdaptation", "ActOBDExtendedData"});
    TBasePage::Create<TrPageOBDLiveData>(this);
    TBasePage::Create<TrPageOBDTroubleCodes>(this);
    TBasePage::Create<TrPageOBDAdaptation>(this);
    TBasePage::Create<TrPageOBDExtended>(this);
}

void TWndRecorder::showEvent(QShowEvent* Event) {
    // The base window handles the show first; the button state and focus set below then hold.
    TBaseWindow::showEvent(Event);
    // The live-readings button only leads away from here; it never stays pressed.
    if (auto* b = GdPActions()->findChild<QToolButton*>(QStringLiteral("BtnLiveReadings"))) b->setDown(false);
    // Gives focus to the page-action grid.
    GdPActions()->setFocus();
}

} // namespace w5
