#include "ui/framework/base_page.h"

#include "services/common.h"
#include "ui/framework/base_logic.h"

namespace w5 {

TBasePage::TBasePage(QWidget* AOwner, bool PageAutoCreate) : QWidget(AOwner), FAutoCreatePage(PageAutoCreate) {
    setAttribute(Qt::WA_DontShowOnScreen); // a page form is a container only; its panel is shown elsewhere
    hide();
    resize(DesignWidth, DesignHeight);
    FPnlBasePage = new QWidget(this);
    FPnlBasePage->setObjectName(QStringLiteral("PnlBasePage"));
    FPnlBasePage->resize(DesignWidth, DesignHeight);
    FPnlPage = new QWidget(FPnlBasePage);
    FPnlPage->setObjectName(QStringLiteral("PnlPage"));
    FPnlPage->resize(DesignWidth, DesignHeight);
}

void TBasePage::AfterConstruction() {
    if (FAutoCreatePage) {
        FPnlPage->setObjectName(objectName() + QStringLiteral("_PnlPage"));
        if (TBaseLogic* logic = TBaseLogic::BaseLogic()) logic->CreateBasePage(this);
    }
    if (!Common) return;
    Common->Translate(this);
    // The page's panel lives in its window's notebook from now on, no longer among the page's
    // children: it is registered on its own, its captions taken while they are still English.
    if (FPnlPage && !isAncestorOf(FPnlPage)) Common->Translate(FPnlPage);
}

} // namespace w5
