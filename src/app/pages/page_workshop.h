#pragma once
// The product's workshop page: the generic workshop page with the "Workshop" group of page
// actions (lock and unlock the ECU) under the page buttons.

#include "ui/pages/workshop/page_workshop.h"

namespace w5 {

class TrPageWorkshop : public TPageWorkshop, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageWorkshop(QWidget* AOwner);
    ~TrPageWorkshop() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Workshop"); }
};

extern TrPageWorkshop* rPageWorkshop;

} // namespace w5
