#pragma once
// The product's calibration model page: the generic page on the product's logic, controller and
// ECU module, with the chart's right-axis panel and its horizontal cursor line left out. Esc and
// Enter of the model (the controller's hidden model actions) run the page's read and write.

#include "ui/framework/base_view.h"
#include "ui/pages/configuration/page_model.h"

namespace w5 {

class TrPageModel : public TPageModel, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageModel(QWidget* AOwner);
    ~TrPageModel() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Model"); }
};

} // namespace w5
