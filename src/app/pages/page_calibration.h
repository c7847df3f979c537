#pragma once
// The product's map and corrections pages: the generic pages on the ECU module of the product's
// logic, with the controller's file loading, dialogs and hidden shortcuts and the program's beep.

#include "ui/framework/base_view.h"
#include "ui/pages/calibration/page_corrections.h"
#include "ui/pages/calibration/page_map.h"

namespace w5 {

class TrPageMap : public TPageMap, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageMap(QWidget* AOwner);
    ~TrPageMap() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Map"); }
};

// The map configuration dialog is not offered here.
class TrPageCorrections : public TPageCorrections, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageCorrections(QWidget* AOwner);
    ~TrPageCorrections() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Default"); }
};

// The corrections page of the configuration window, once created.
extern TrPageCorrections* rPageCorrections;

} // namespace w5
