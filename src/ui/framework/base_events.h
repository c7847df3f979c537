#pragma once
// The base of every events module: a never-shown form holding one group of settings controls,
// the bindings recorded on them and their event handlers, shared by every page that has controls
// of the same names (see event_engine.h). It never works on its own controls: a handler, or a
// view operation handed on by a page's wrapper, works on the controls of TargetPage, which it
// reaches through Has and PageControl.
//
// Create modules through TBaseEvents::Create<T>(...), after the event engine: the module's own
// constructor builds its named controls and installs their handlers (SetControlEvent), then
// FormCreate registers the module, and a module's FormCreate override records its bindings
// after calling the base one:
//
//     void FormCreate() override {
//         TBaseEvents::FormCreate();
//         EventEngine->Bind(Mode, CmBMode, "ItemIndex", {boReadWrite, boIntValue}, "OnChange");
//     }

#include "ui/framework/base_view.h"
#include "ui/framework/event_engine.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

namespace w5 {

class TResizeHelper;

class TBaseEvents : public QWidget {
    Q_OBJECT
public:
    using THasControlFunction = std::function<bool(const QWidget* Component)>;

    template <class T, class... A> static T* Create(A&&... Args) {
        T* module = new T(std::forward<A>(Args)...);
        static_cast<TBaseEvents*>(module)->FormCreate();
        return module;
    }

    explicit TBaseEvents(QWidget* AOwner = nullptr);

    // Does the page being served have a control named like this module's `Component`?
    bool Has(const QWidget* Component) const { return FHasEvent && FHasEvent(Component); }
    void SetHas(THasControlFunction Value) { FHasEvent = std::move(Value); }
    bool Find(const QWidget* Component) const;
    // The page's control named like this module's `Component`, when the page has one of class T.
    template <class T> T* PageControl(const QWidget* Component) const {
        return Component && FTargetPage ? qobject_cast<T*>(FindComponent(FTargetPage, Component->objectName()))
                                        : nullptr;
    }

    QWidget* TargetPage() const { return FTargetPage; }
    // A page is served by one event or operation at a time: set once, then cleared.
    void SetTargetPage(QWidget* Value);

    // The view operations a page hands on through its wrapper; empty unless a module needs them.
    virtual void PrepareControls(TResizeHelper*) {}
    virtual void UpdateControlColors() {}
    virtual void UpdateControlSize(QWidget*) {}
    virtual void RetranslateUI() {}
    virtual void UpdateCyclicValues() {}
    virtual void UpdateGUIToHardware() {}
    // What only the page itself can do: a module that is asked raises.
    virtual void SetThreadOptions(bool PageActive);
    virtual bool SettingsAction(TSettingsButton Action, bool Perform);
    virtual void UpdateUI(bool PageActive);
    virtual void UIStateChange(const TUIStateChange& Change);
    virtual void WriteSettings();

protected:
    // The creation handler: sets Has to Find and registers the module with the event engine.
    virtual void FormCreate();

private:
    THasControlFunction FHasEvent;
    QPointer<QWidget> FTargetPage;
};

} // namespace w5
