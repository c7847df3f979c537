#include "ui/framework/base_window.h"

#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/base_page.h"
#include "ui/framework/base_view.h"
#include "ui/framework/resize_helper.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace w5 {

namespace {

// The actions' icons are drawn for 16 px: at that size and at twice it their lines stay sharp.
constexpr int SmallIconSize = 16;
constexpr int PageIconSize = 32;

} // namespace

// ---------------------------------------------------------------- TPageActionsBar

TPageActionsBar::TPageActionsBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("CtlPageActions"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    FPnlCtlButtons = new QWidget(this);
    FPnlCtlButtons->setObjectName(QStringLiteral("PnlCtlButtons"));
    l->addWidget(FPnlCtlButtons);
    auto* inner = new QHBoxLayout(FPnlCtlButtons);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    FNotebook = new QStackedWidget(FPnlCtlButtons);
    FNotebook->setObjectName(QStringLiteral("NtBkPageActions"));
    inner->addWidget(FNotebook, 1);
    AddGroup(QStringLiteral("Default"), {});
}

QToolBar* TPageActionsBar::AddSettingsButtons(const QList<QAction*>& Actions) {
    // A tool bar: its buttons come and go with their actions' visibility (the settings commands
    // hide while auto-save is on), which a button bound to an action does not.
    if (!FSettingsButtons) {
        FSettingsButtons = new QToolBar(FPnlCtlButtons);
        FSettingsButtons->setObjectName(QStringLiteral("TbrSettingsActions"));
        FSettingsButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        FSettingsButtons->setIconSize(QSize(SmallIconSize, SmallIconSize));
        FSettingsButtons->setContextMenuPolicy(Qt::PreventContextMenu);
        FPnlCtlButtons->layout()->addWidget(FSettingsButtons);
    }
    FSettingsButtons->addActions(Actions);
    for (QAction* a : Actions)
        if (auto* b = qobject_cast<QToolButton*>(FSettingsButtons->widgetForAction(a))) {
            b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(3));
            b->setAutoRaise(false); // buttons like the groups' beside them
            b->setMinimumHeight(30);
        }
    return FSettingsButtons;
}

QWidget* TPageActionsBar::AddGroup(const QString& Name, const QList<QAction*>& Actions) {
    auto* page = new QWidget(FNotebook);
    page->setObjectName(Name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    for (QAction* a : Actions) {
        auto* b = new QToolButton(page);
        b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(3));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(SmallIconSize, SmallIconSize));
        b->setMinimumHeight(30);
        row->addWidget(b);
    }
    row->addStretch(1);
    FNotebook->addWidget(page);
    FGroups.insert(Name, page);
    return page;
}

void TPageActionsBar::ShowGroup(const QString& Name) {
    QWidget* page = FGroups.value(Name.isEmpty() ? QStringLiteral("Default") : Name, nullptr);
    if (!page) page = FGroups.value(QStringLiteral("Default"));
    FNotebook->setCurrentWidget(page);
}

QString TPageActionsBar::CurrentGroup() const {
    return FNotebook->currentWidget() ? FNotebook->currentWidget()->objectName() : QString();
}

// ---------------------------------------------------------------- TBaseWindow

TBaseWindow::TBaseWindow(QWidget* Parent, const QString& Name, const char* Caption) : QDialog(Parent) {
    setObjectName(Name);
    // The English caption stays with the window, so that a language change translates it afresh.
    FEnglishCaption = QString::fromUtf8(Caption);
    TCommon::SetSourceText(this, "windowTitle", FEnglishCaption);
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
    FLblStatusMessage = new QLabel(pnlBaseWindow);
    FLblStatusMessage->setObjectName(QStringLiteral("LblStatusMessage"));
    FLblStatusMessage->setFrameShape(QFrame::StyledPanel);
    FLblStatusMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FLblStatusMessage->hide();
    baseLayout->addWidget(FLblStatusMessage);
    auto* row = new QHBoxLayout(FPnlWindow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* client = new QWidget(FPnlWindow);
    client->setObjectName(QStringLiteral("PnlWindowClient"));
    FMainPanelReadings = new QWidget(FPnlWindow);
    FMainPanelReadings->setObjectName(QStringLiteral("MainPanelReadings"));
    FMainPanelReadings->setFixedWidth(220);
    auto* readings = new QVBoxLayout(FMainPanelReadings);
    readings->setContentsMargins(0, 0, 0, 0);
    row->addWidget(client, 1);
    row->addWidget(FMainPanelReadings);

    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FPnlButtons = new QWidget(client);
    FPnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    FPnlButtons->setFixedHeight(122);
    auto* buttons = new QVBoxLayout(FPnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    FGdPActions = new QWidget(FPnlButtons);
    FGdPActions->setObjectName(QStringLiteral("GdPActions"));
    FGdPActions->setFixedHeight(72);
    FGdPActions->setFocusPolicy(Qt::StrongFocus);
    FGdPActionsLayout = new QGridLayout(FGdPActions);
    FGdPActionsLayout->setContentsMargins(4, 4, 4, 4);
    FGdPActionsLayout->setSpacing(4);
    buttons->addWidget(FGdPActions);
    auto* selector = new QWidget(FPnlButtons);
    selector->setObjectName(QStringLiteral("PnlPageActionsSelector"));
    selector->setFixedHeight(4);
    FPnlPageActionsHighlight = new QWidget(selector);
    FPnlPageActionsHighlight->setObjectName(QStringLiteral("PnlPageActionsHighlight"));
    FPnlPageActionsHighlight->hide();
    buttons->addWidget(selector);
    auto* pnlPageActions = new QWidget(FPnlButtons);
    pnlPageActions->setObjectName(QStringLiteral("PnlPageActions"));
    pnlPageActions->setFixedHeight(40);
    auto* actionsLayout = new QVBoxLayout(pnlPageActions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    FPageActions = new TPageActionsBar(pnlPageActions);
    actionsLayout->addWidget(FPageActions);
    buttons->addWidget(pnlPageActions);
    buttons->addStretch(1);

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

    // The window's menu: two invisible items that close it.
    FMnIWindowClose = new QAction(this);
    TCommon::SetSourceText(FMnIWindowClose, "text", QStringLiteral(N_("Close")));
    FMnIWindowClose->setObjectName(QStringLiteral("MnIWindowClose"));
    FMnIWindowClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(FMnIWindowClose, &QAction::triggered, this, &QDialog::close);
    FMnIWindowCancel = new QAction(this);
    TCommon::SetSourceText(FMnIWindowCancel, "text", QStringLiteral(N_("Cancel")));
    FMnIWindowCancel->setObjectName(QStringLiteral("MnIWindowCancel"));
    connect(FMnIWindowCancel, &QAction::triggered, this, [this] { WindowCancel(); });
    addAction(FMnIWindowClose);
    addAction(FMnIWindowCancel);
    resize(DesignWidth, DesignHeight + 0);

    // Registered before the derived constructor creates the pages that look for this window.
    if (TBaseLogic* logic = TBaseLogic::BaseLogic()) FViewIndex = logic->CreateBaseWindow(this);
}

void TBaseWindow::ShowStatusMessage(const QString& Text) {
    FLblStatusMessage->setText(Text);
    FLblStatusMessage->setToolTip(Text);
    FLblStatusMessage->setVisible(!Text.isEmpty());
}

QString TBaseWindow::StatusMessage() const { return FLblStatusMessage->text(); }

void TBaseWindow::AddPageButton(QAction* Action) {
    auto* b = new QToolButton(FGdPActions);
    b->setObjectName(QStringLiteral("Btn") + Action->objectName().mid(3));
    b->setDefaultAction(Action);
    // The action's icon above its caption, so that the caption keeps the button's whole width.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(PageIconSize, PageIconSize));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setAutoRaise(false);
    const int n = FGdPActionsLayout->count();
    FGdPActionsLayout->addWidget(b, 0, n);
}

TBasePage* TBaseWindow::CurrentPage() const {
    // The page whose content panel sits in the notebook's current page.
    QWidget* current = FNtBView->currentWidget();
    if (!current) return nullptr;
    for (TBasePage* page : findChildren<TBasePage*>())
        if (page->PnlPage() && current->isAncestorOf(page->PnlPage())) return page;
    return nullptr;
}

void TBaseWindow::UpdatePageActions() {
    QString group;
    if (auto* pa = dynamic_cast<IPageActions*>(CurrentPage())) pa->PageActionsButtons(group);
    FPageActions->ShowGroup(group.isEmpty() ? QStringLiteral("Default") : group);
    FPnlPageActionsHighlight->hide();
}

void TBaseWindow::SetUpdateControlsAfterResize(bool Value) {
    FUpdateControlsAfterResize = Value;
    if (!Value || FFixSizePosted) return;
    // A resize comes as a burst of events (a drag, the window manager's maximise): the page lays
    // out once, after the last of them.
    FFixSizePosted = true;
    auto step = [this] { ActInvLaterFixControlsSize(); };
    if (Common) Common->InvokeLater(this, step);
    else QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void TBaseWindow::ActInvLaterFixControlsSize() {
    FFixSizePosted = false;
    if (!isVisible()) return;
    std::optional<TTimersStopped> stopped;
    if (TBaseLogic* logic = TBaseLogic::BaseLogic()) stopped.emplace(*logic, QStringLiteral("ResizeWindowContents"));
    if (OnFixControlsSize) OnFixControlsSize(this);
    // The hosted panels' new sizes reach the client panel (and with it the resize helper) now,
    // so that the page lays out for its final size.
    if (QLayout* row = FPnlWindow->layout()) row->activate();
    if (!FUpdateControlsAfterResize) return;
    FUpdateControlsAfterResize = false;
    if (TBasePage* page = CurrentPage()) page->UpdateControlSize(nullptr);
}

void TBaseWindow::WindowCancel() { close(); }

void TBaseWindow::reject() { WindowCancel(); }

void TBaseWindow::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FGdPActions->setFocus();
    // Showing lays the window out (the first time at its designed size); its page was prepared
    // before, on geometry that was not yet the window's.
    SetUpdateControlsAfterResize(true);
}

void TBaseWindow::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // The resize that showing brings comes before the window is visible; showEvent covers it.
    if (isVisible()) SetUpdateControlsAfterResize(true);
}

void TBaseWindow::closeEvent(QCloseEvent* Event) {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    // A close is no Cancel: QDialog's own close handler would run reject(), which is Esc's
    // WindowCancel here and may do something else than closing (drop a model edit).
    Event->accept();
    if (isVisible()) QDialog::reject();
}

void TBaseWindow::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    if (TBaseLogic* logic = TBaseLogic::BaseLogic()) logic->ChangeWindow(-1);
}

} // namespace w5
