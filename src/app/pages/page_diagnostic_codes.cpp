/*
 * Builds the product's diagnostic codes page on the generic page with the logic's ECU module. The
 * controller's read and clear actions go into the page's pop-up menu, and error settings are
 * opened through the logic's handler. The first page made is held in rPageDiagnosticCodes and
 * released by its own destructor.
 */
#include "app/pages/page_diagnostic_codes.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"

#include <QAction>

namespace w5 {

TrPageDiagnosticCodes* rPageDiagnosticCodes = nullptr;

TrPageDiagnosticCodes::TrPageDiagnosticCodes(QWidget* AOwner)
    : TPageDiagnosticCodes(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr) {
    setObjectName(QStringLiteral("rPageDiagnosticCodes"));
    if (Controller) {
        SetPopupActions({Controller->Action(QStringLiteral("ActDiagnosticReadErrors")),
                         Controller->Action(QStringLiteral("ActDiagnosticClearErrors"))});
    }
    // The action is looked up on each call rather than cached, so the page follows its enabled
    // state as the controller changes it. This is false without a controller or without that
    // action.
    ErrorSettingsEnabled = [] {
        QAction* a = Controller ? Controller->Action(QStringLiteral("ActDiagnosticErrorSettings")) : nullptr;
        return a && a->isEnabled();
    };
    OnErrorSettings = [] {
        // When the logic sets no handler, the request does nothing.
        if (LogicW5Zel && LogicW5Zel->OnDiagnosticErrorSettings) LogicW5Zel->OnDiagnosticErrorSettings();
    };
    if (!rPageDiagnosticCodes) rPageDiagnosticCodes = this;
}

TrPageDiagnosticCodes::~TrPageDiagnosticCodes() {
    if (rPageDiagnosticCodes == this) rPageDiagnosticCodes = nullptr;
}

} // namespace w5
