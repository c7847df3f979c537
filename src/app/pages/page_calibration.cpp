/*
 * Builds the product's map and corrections pages on the ECU module. Each page gets a context whose
 * callbacks forward to the controller when there is one. The map page subscribes to the
 * controller's gas-map and petrol-map cleared notices, removes them in its destructor, and adds a
 * button bound to the abort-auto-verify action. The corrections page hides its map-correction
 * configuration buttons, and the first one made is kept in rPageCorrections.
 */
#include "app/pages/page_calibration.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "ui/framework/settings_dialog.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>

namespace w5 {

TrPageCorrections* rPageCorrections = nullptr;

namespace {

// Only the logic's handler is tried before the system beep; the controller's handler is not
// consulted here.
void ProgramBeep() {
    if (LogicW5Zel && LogicW5Zel->OnBeep) {
        LogicW5Zel->OnBeep();
    } else {
        QApplication::beep();
    }
}

TPageMap::TContext MapContext() {
    TPageMap::TContext c;
    // Reports false when there is no controller.
    c.LoadPetrolMapFromFile = [] { return Controller && Controller->LoadPetrolMapFromFile(); };
    c.EnableHiddenModelActions = [](bool ModelActions, bool FuelAction) {
        if (Controller) Controller->EnableHiddenModelActions(ModelActions, FuelAction);
    };
    c.Beep = ProgramBeep;
    return c;
}

TPageCorrections::TContext CorrectionsContext() {
    TPageCorrections::TContext c;
    c.ShowBanksConfigDialog = [] {
        if (Controller) Controller->ShowBanksConfigDialog();
    };
    c.ShowMapCorrConfigDialog = [] {
        if (Controller) Controller->ShowMapCorrConfigDialog();
    };
    c.Beep = ProgramBeep;
    return c;
}

} // namespace

TrPageMap::TrPageMap(QWidget* AOwner)
    : TPageMap(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr, MapContext()) {
    setObjectName(QStringLiteral("rPageMap"));
    // The controller empties the chart's map when it has cleared it on the ECU.
    if (Controller) {
        // Both handlers capture this, so the destructor must clear them before the page is gone.
        Controller->SetOnPageMapAfterClearGasMap([this](QObject*) { AfterClearGasMap(); });
        Controller->SetOnPageMapAfterClearPetrolMap([this](QObject*) { AfterClearPetrolMap(); });
        // The installer can stop the ECU's verification of its auto-setup from here.
        auto* abort = new QPushButton(PnlAutoVerify());
        abort->setObjectName(QStringLiteral("BtnAbortAutoVerify"));
        PnlAutoVerify()->layout()->addWidget(abort);
        // The button follows the action. With no controller, no button is added.
        LinkButtonToAction(abort, Controller->Action(QStringLiteral("ActCalibrationAbortAutoVerify")));
    }
}

TrPageMap::~TrPageMap() {
    if (Controller) {
        Controller->SetOnPageMapAfterClearGasMap(nullptr);
        Controller->SetOnPageMapAfterClearPetrolMap(nullptr);
    }
}

TrPageCorrections::TrPageCorrections(QWidget* AOwner)
    : TPageCorrections(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr, CorrectionsContext()) {
    setObjectName(QStringLiteral("rPageCorrections"));
    // Buttons B1 and B2 are hidden when they are found; a missing one is skipped.
    for (int b = 1; b <= 2; ++b)
        if (auto* button = PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnMapCorrConfB%1").arg(b))) button->hide();
    if (!rPageCorrections) rPageCorrections = this;
}

TrPageCorrections::~TrPageCorrections() {
    // The global is cleared only when this page is the one registered.
    if (rPageCorrections == this) rPageCorrections = nullptr;
}

} // namespace w5
