/*
 * Adds a registry of task windows to the family logic. CreateBaseWindow appends each window with
 * its view panel and that panel's stacked widget, and the returned position becomes the window's
 * view index. ChangeWindow makes an entry current, points the main notebook at its stacked widget
 * and passes the index on to ChangeView. LogicW5Zel is claimed by the first object that completes
 * Create and cleared only by that object's destructor.
 */
#include "app/logic_w5zel.h"

#include "app/custom.h"
#include "framework/base_module.h"
#include "ui/framework/base_page.h"
#include "ui/framework/base_window.h"

#include <QStackedWidget>

namespace w5 {

TLogicW5Zel* LogicW5Zel = nullptr;

TLogicW5Zel::TLogicW5Zel(TManager& AManager, TConfig& AConfig, QObject* Parent) : TLogic(AManager, AConfig, Parent) {}

TLogicW5Zel::~TLogicW5Zel() {
    FChangePageInfo.reset();
    if (LogicW5Zel == this) LogicW5Zel = nullptr;
}

void TLogicW5Zel::Create() {
    TLogic::Create();
    if (!LogicW5Zel) LogicW5Zel = this;
    FChangePageInfo = std::make_unique<TChangePageInfo>();
}

int TLogicW5Zel::ProductVersion() const { return CPV_ZEL; }

int TLogicW5Zel::CreateBaseWindow(QObject* Sender) {
    if (!Sender) throw LogicException(QStringLiteral("CreateBaseWindow called with nil parameter"));
    auto* window = qobject_cast<TBaseWindow*>(Sender);
    if (!window)
        throw LogicException(QStringLiteral("CreateBaseWindow called with object of wrong class: ") +
                             QString::fromLatin1(Sender->metaObject()->className()));
    // Only a direct child of the view panel is found; a window without a view panel fails the same
    // way.
    auto* notebook = window->PnlView() ? window->PnlView()->findChild<QStackedWidget*>(
                                             QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    if (!notebook)
        throw LogicException(QStringLiteral("{CBW} TNotebook does not exists for: %1").arg(window->objectName()));
    FBaseWindowInfo.push_back({window, window->PnlView(), notebook});
    return int(FBaseWindowInfo.size()) - 1;
}

bool TLogicW5Zel::ChangeWindow(int ViewIndex) {
    // A negative index clears only the current window pointer, and an index past the registry
    // changes nothing, yet both still reach ChangeView.
    if (ViewIndex < 0) {
        FBaseWindowCurrent.Window = nullptr;
    } else if (ViewIndex < int(FBaseWindowInfo.size())) {
        FBaseWindowCurrent = FBaseWindowInfo[size_t(ViewIndex)];
        FMainNotebook = FBaseWindowCurrent.Notebook;
    }
    bool allowChange = true;
    ChangeView(ViewIndex, allowChange);
    // A refused change drops the postponed target, so ShowTaskWindow does not schedule the
    // postponed page change.
    if (!allowChange && FChangePageInfo) FChangePageInfo->TargetWindow = nullptr;
    if (FBaseWindowCurrent.Window) FBaseWindowCurrent.Window->UpdatePageActions();
    return allowChange;
}

void TLogicW5Zel::AllPagesPrepareControls(TResizeHelper* AHelper) {
    for (const TBasePageInfo& info : FBasePages) {
        TResizeHelper* helper = AHelper;
        // Pages inside a task window use that window's resize helper; all others use the one
        // passed in.
        if (auto* window = qobject_cast<TBaseWindow*>(info.Page->parentWidget())) helper = window->ResizeHelperWindow();
        info.Page->PrepareControls(helper);
    }
}

} // namespace w5
