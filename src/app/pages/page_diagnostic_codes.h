#pragma once
// The product's diagnostic codes page: the generic page with the "TroubleCodes" group of page
// actions, the controller's read and clear commands in its pop-up menu, and the action settings
// opened through the logic.

#include "ui/pages/diagnostics/page_diagnostic_codes.h"

namespace w5 {

class TrPageDiagnosticCodes : public TPageDiagnosticCodes, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageDiagnosticCodes(QWidget* AOwner);
    ~TrPageDiagnosticCodes() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("TroubleCodes"); }
};

extern TrPageDiagnosticCodes* rPageDiagnosticCodes;

} // namespace w5
