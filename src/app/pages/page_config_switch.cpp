#include "app/pages/page_config_switch.h"

#include "ui/framework/resize_helper.h"

#include <QVBoxLayout>

namespace w5 {

TrCtlConfigSwitch::TrCtlConfigSwitch(QWidget* Parent) : TDlgPanelConfig(Parent) {
    setObjectName(QStringLiteral("rCtlConfigSwitch"));
}

TrPageConfigSwitch::TrPageConfigSwitch(QWidget* AOwner) : TBasePage(AOwner) {
    setObjectName(QStringLiteral("rPageConfigSwitch"));
    setWindowTitle(QStringLiteral("PageConfigSwitch"));
    FCtl = new TrCtlConfigSwitch(this);
    // The form itself never shows: the page's layout sizes its panel (no resizing of its own).
    FCtl->setAttribute(Qt::WA_DontShowOnScreen);
    FCtl->ResizeHelperDlg()->SetEnabled(false);
    auto* l = new QVBoxLayout(PnlPage());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(FCtl->PnlDialog());
}

} // namespace w5
