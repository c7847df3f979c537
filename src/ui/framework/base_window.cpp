#include "ui/framework/base_window.h"

#include "ui/framework/base_logic.h"
#include "ui/framework/resize_helper.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace w5 {

TBaseWindow::TBaseWindow(QWidget* Parent, const QString& Name, const QString& Caption) : QDialog(Parent) {
    setObjectName(Name);
    setWindowTitle(Caption);
    auto* base = new QVBoxLayout(this);
    base->setContentsMargins(0, 0, 0, 0);
    auto* pnlBaseWindow = new QWidget(this);
    pnlBaseWindow->setObjectName(QStringLiteral("PnlBaseWindow"));
    base->addWidget(pnlBaseWindow);
    auto* baseLayout = new QVBoxLayout(pnlBaseWindow);
    baseLayout->setContentsMargins(0, 0, 0, 0);

    FPnlWindow = new QWidget(pnlBaseWindow);
    FPnlWindow->setObjectName(QStringLiteral("PnlWindow"));
    baseLayout->addWidget(FPnlWindow);
    auto* row = new QHBoxLayout(FPnlWindow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* client = new QWidget(FPnlWindow);
    client->setObjectName(QStringLiteral("PnlWindowClient"));
    FMainPanelReadings = new QWidget(FPnlWindow);
    FMainPanelReadings->setObjectName(QStringLiteral("MainPanelReadings"));
    FMainPanelReadings->setFixedWidth(220);
    row->addWidget(client, 1);
    row->addWidget(FMainPanelReadings);

    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FPnlButtons = new QWidget(client);
    FPnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    FPnlButtons->setFixedHeight(122);
    FPnlView = new QWidget(client);
    FPnlView->setObjectName(QStringLiteral("PnlView"));
    FPnlView->setMinimumSize(796, 407);
    column->addWidget(FPnlButtons);
    column->addWidget(FPnlView, 1);

    auto* view = new QVBoxLayout(FPnlView);
    view->setContentsMargins(0, 0, 0, 0);
    FNtBView = new QStackedWidget(FPnlView);
    FNtBView->setObjectName(QStringLiteral("NtBView"));
    auto* defaultPage = new QWidget(FNtBView);
    defaultPage->setObjectName(QStringLiteral("Default"));
    FNtBView->addWidget(defaultPage);
    view->addWidget(FNtBView);

    FResizeHelperWindow = new TResizeHelper(this);
    FResizeHelperWindow->setObjectName(QStringLiteral("ResizeHelperWindow"));
    FResizeHelperWindow->SetTarget(client);
    resize(DesignWidth, DesignHeight);

    // Registered before the derived constructor creates the pages that look for this window.
    if (TBaseLogic* logic = TBaseLogic::BaseLogic()) FViewIndex = logic->CreateBaseWindow(this);
}

void TBaseWindow::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    if (TBaseLogic* logic = TBaseLogic::BaseLogic()) logic->ChangeWindow(-1);
}

} // namespace w5
