/*
 * Builds the product's basic and strategies configuration pages. Both use the engine-configuration
 * module's context when EngineConfiguration exists, and otherwise a new one from
 * MakeEngineConfigurationContext. Each constructor hides, by object name, the controls this
 * product does not offer, and skips any it cannot find. Each also registers the first page of its
 * kind in its global.
 */
#include "app/pages/page_config.h"

#include "app/controller.h"
#include "app/custom.h"
#include "app/logic_w5zel.h"
#include "text/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace w5 {

TrPageConfigBasic* rPageConfigBasic = nullptr;
TrPageConfigStrategies* rPageConfigStrategies = nullptr;

// Each callback checks Custom or Controller when it is called. The injector and reducer-sensor
// name lists come back empty when there is no customisation, and the dialog and camshaft commands
// do nothing without a controller.
TEngineConfigurationContext MakeEngineConfigurationContext() {
    TEngineConfigurationContext c;
    c.Logic = LogicW5Zel;
    c.Manager = LogicW5Zel ? &LogicW5Zel->Mgr() : nullptr;
    c.Module = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    c.UpdateInjectorTypes = [](QComboBox* box) {
        if (Custom) Custom->UpdateInjectorTypes(box);
    };
    c.UpdateReducerTempSensorTypes = [](QComboBox* box) {
        if (Custom) Custom->UpdateReducerTempSensorTypes(box);
    };
    c.InjectorNames = [] {
        QStringList names;
        if (Custom) Custom->GetNamesForInjectorTypes(names);
        return names;
    };
    c.ReducerTempSensorNames = [] {
        QStringList names;
        if (Custom) Custom->GetNamesForReducerTempSensorTypes(names);
        return names;
    };
    c.ShowPanelConfigDialog = [] {
        if (Controller) Controller->ShowPanelConfigDialog();
    };
    c.ShowBanksConfigDialog = [] {
        if (Controller) Controller->ShowBanksConfigDialog();
    };
    c.DetermineCamshaftDivider = [] {
        if (Controller) Controller->DetermineCamshaftDivider();
    };
    return c;
}

TrPageConfigBasic::TrPageConfigBasic(QWidget* AOwner)
    : TPageConfigBasic(AOwner, EngineConfiguration ? EngineConfiguration->Context() : MakeEngineConfigurationContext()) {
    setObjectName(QStringLiteral("rPageConfigBasic"));
    // The driver's panel button is disabled as well as hidden; the options below are only hidden.
    if (auto* b = Control<QPushButton>("BtnConfDriverPanel")) {
        b->hide();
        b->setEnabled(false);
    }
    for (const char* name : {"OptionWorkingPressure", "OptionReducerTempSensor", "OptionPressureSensor", "ChBConfMasterMode"})
        if (auto* w = Control<QWidget>(name)) w->hide();
    // The label is renamed through Gettext when the page is built.
    if (auto* l = Control<QLabel>("LblConfMicroInjectionTime")) l->setText(Gettext("Petrol extra-injections"));
    // Only the first basic page registers, and later ones leave the global unchanged.
    if (!rPageConfigBasic) rPageConfigBasic = this;
}

TrPageConfigBasic::~TrPageConfigBasic() {
    if (rPageConfigBasic == this) rPageConfigBasic = nullptr;
}

TrPageConfigStrategies::TrPageConfigStrategies(QWidget* AOwner)
    : TPageConfigStrategies(AOwner,
                            EngineConfiguration ? EngineConfiguration->Context() : MakeEngineConfigurationContext()) {
    setObjectName(QStringLiteral("rPageConfigStrategies"));
    for (const char* name : {"OptionCutOffPressLettingOff", "GrBConfGasInjTime"})
        if (auto* w = Control<QWidget>(name)) w->hide();
    // Only the first strategies page registers; the destructor clears the global only when it
    // points here.
    if (!rPageConfigStrategies) rPageConfigStrategies = this;
}

TrPageConfigStrategies::~TrPageConfigStrategies() {
    if (rPageConfigStrategies == this) rPageConfigStrategies = nullptr;
}

} // namespace w5
