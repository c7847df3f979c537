#pragma once
// The base of every page: a form designed at 796 x 407 whose content panel PnlPage (inside
// PnlBasePage) is moved into a notebook page of the task window that owns it. The page itself
// never shows. A page's caption (windowTitle) is its page name, by which the logic knows it.
//
// Create pages through TBasePage::Create<T>(...): the page's own constructor runs first (it
// builds and binds its controls), then the page is registered with the logic and translated,
// which a base-class constructor could not do after the derived one.

#include "ui/framework/base_view.h"

#include <QWidget>
#include <utility>

namespace w5 {

class TBasePage : public QWidget, public IBaseView {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 796;
    static constexpr int DesignHeight = 407;

    explicit TBasePage(QWidget* AOwner, bool PageAutoCreate = true);

    template <class T, class... A> static T* Create(A&&... Args) {
        T* page = new T(std::forward<A>(Args)...);
        page->AfterConstruction();
        return page;
    }

    bool AutoCreatePage() const { return FAutoCreatePage; }
    QWidget* PnlBasePage() const { return FPnlBasePage; }
    QWidget* PnlPage() const { return FPnlPage; }
    QString PageName() const { return windowTitle(); }

    // Does nothing unless a page wants to hear of UI-state changes.
    void UIStateChange(const TUIStateChange&) override {}
    // Runs on the worker thread during auto-save: a page's SettingsAction(sbWrite) may copy
    // sections and call module requests there, never touch a control.
    void WriteSettings() override { SettingsAction(sbWrite, true); }

protected:
    // Registration with the logic and translation, after the page's own constructor.
    virtual void AfterConstruction();

private:
    bool FAutoCreatePage;
    QWidget* FPnlBasePage;
    QWidget* FPnlPage;
};

} // namespace w5
