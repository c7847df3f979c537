/*
 * Builds the product's auto-setup page on a context of callbacks into the customisation,
 * controller and logic, each checked when it is called. The constructor hides the next-inspection
 * panel, the advanced options and the auto-map button, and switches the set-up, calibration and
 * all-cylinders options on. The first page made is kept in rPageAutoSetup until it is destroyed.
 */
#include "app/pages/page_auto_setup.h"

#include "app/controller.h"
#include "app/custom.h"
#include "app/logic_w5zel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace w5 {

TrPageAutoSetup* rPageAutoSetup = nullptr;

namespace {

TPageAutoSetup::TContext MakeContext() {
    TPageAutoSetup::TContext c;
    c.Logic = LogicW5Zel;
    c.Module = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    c.UpdateInjectorTypes = [](QComboBox* Box) {
        if (Custom) Custom->UpdateInjectorTypes(Box);
    };
    c.LoadDefaultConfiguration = [](int FuelType, bool ResetFirmware) {
        if (!Controller) return false;
        // Fuel type 2 picks the CNG default file and any other value the LPG one; with no
        // controller the load reports false.
        const QString file = FuelType == 2 ? Controller->DefaultConfigFileCNG : Controller->DefaultConfigFileLPG;
        return Controller->FileLoadConfigResource(file, ResetFirmware, dtoAllOptions);
    };
    c.InvokeAction = [](const QString& Name) {
        if (Controller)
            if (QAction* a = Controller->Action(Name)) a->trigger();
    };
    // The beep tries the controller's handler, then the logic's, then the system beep.
    c.Beep = [] {
        if (Controller && Controller->OnBeep) Controller->OnBeep();
        else if (LogicW5Zel && LogicW5Zel->OnBeep) LogicW5Zel->OnBeep();
        else QApplication::beep();
    };
    return c;
}

} // namespace

TrPageAutoSetup::TrPageAutoSetup(QWidget* AOwner) : TPageAutoSetup(AOwner, MakeContext()) {
    setObjectName(QStringLiteral("rPageAutoSetup"));
    PnlNextInspection()->hide();
    // The advanced options are unchecked before they are hidden, so they stay off while out of
    // sight.
    SpBAdvancedOptions()->setChecked(false);
    SpBAdvancedOptions()->hide();
    BtBAutoMap()->hide();
    ChBAutoConfig()->setChecked(true);
    ChBAutoCalibration()->setChecked(true);
    ChBAutoCalAllCylinders()->setChecked(true);
    if (!rPageAutoSetup) rPageAutoSetup = this;
}

TrPageAutoSetup::~TrPageAutoSetup() {
    if (rPageAutoSetup == this) rPageAutoSetup = nullptr;
}

} // namespace w5
