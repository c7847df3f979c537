#pragma once
// The event engine lets several pages share one group of settings controls. The group is built
// once, on an events module (a never-shown TBaseEvents form), together with its variable
// bindings and its event handlers, and the pages each hold part of it. The engine records both
// when the module registers, and wires every page that has controls of the same names and
// classes: each page control gets a real binding of the logic, and the module's handler goes to
// the one page control of its name (a second one is a design error and is refused). A handler brackets its work with
// TEventBracket, which tells the module the page it serves (TargetPage); the module finds that
// page's controls by name.
//
// The controls of a page are its named child widgets (objectName) with their classes; the events
// of a control are the named events of its TControlEvents. A page's content panel is moved into a
// task window's notebook once the page is registered, so the controls of a TBasePage are looked
// for under its PnlPage as well.
//
// User-interface thread only.

#include "variables/errors.h"
#include "ui/framework/base_view.h"
#include "ui/framework/binding.h"
#include "ui/framework/control_events.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace w5 {

class TBaseEvents;
class TResizeHelper;

class EEventEngineProblem : public EError {
public:
    using EError::EError;
};

// The class name a control is matched and reported by ("QComboBox", "TGauge").
QString ControlClassName(const QObject* Control);
// The page's control of that name (its panel searched too once it has moved), or none.
QWidget* FindComponent(const QWidget* Page, const QString& Name);

// A binding recorded on an events module's control, made real on every page that has a control
// of the same name and class.
class TBindingInfo {
public:
    TBaseEvents* Engine() const { return FEngine; }
    void SetEngine(TBaseEvents* Value) { FEngine = Value; }
    TVariable* Variable() const { return FVariable; }
    void SetVariable(TVariable* Value) { FVariable = Value; }
    const QString& ControlName() const { return FControlName; }
    void SetControlName(const QString& Value) { FControlName = Value; }
    const QMetaObject* ControlClass() const { return FControlClass; }
    void SetControlClass(const QMetaObject* Value) { FControlClass = Value; }
    const QString& PropertyName() const { return FPropertyName; }
    void SetPropertyName(const QString& Value) { FPropertyName = Value; }
    TBindOptions BindOptions() const { return FBindOptions; }
    void SetBindOptions(TBindOptions Value) { FBindOptions = Value; }
    const QString& ControlOnChangeEventName() const { return FControlOnChangeEventName; }
    void SetControlOnChangeEventName(const QString& Value) { FControlOnChangeEventName = Value; }
    const TVariableChangeEvent& VariableChangeHandler() const { return FVariableChangeHandler; }
    void SetVariableChangeHandler(const TVariableChangeEvent& Value) { FVariableChangeHandler = Value; }
    const TVariableChangeEvent& ControlChangeHandler() const { return FControlChangeHandler; }
    void SetControlChangeHandler(const TVariableChangeEvent& Value) { FControlChangeHandler = Value; }
    const QString& BindingCategory() const { return FBindingCategory; }
    void SetBindingCategory(const QString& Value) { FBindingCategory = Value; }
    bool HasTabInteger() const { return FHasTabInteger; }
    const std::vector<int32_t>& TabInteger() const { return FTabInteger; }
    int32_t DefaultIntegerValue() const { return FDefaultIntegerValue; }
    bool HasTabDouble() const { return FHasTabDouble; }
    const std::vector<double>& TabDouble() const { return FTabDouble; }
    double DefaultDoubleValue() const { return FDefaultDoubleValue; }

    // The value table every binding made from this template gets (item index <-> value).
    void SetArray(const std::vector<int32_t>& Values, int32_t Default);
    void SetArray(const std::vector<double>& Values, double Default);

private:
    TBaseEvents* FEngine = nullptr;
    TVariable* FVariable = nullptr;
    QString FControlName;
    const QMetaObject* FControlClass = nullptr;
    QString FPropertyName;
    TBindOptions FBindOptions;
    QString FControlOnChangeEventName;
    TVariableChangeEvent FVariableChangeHandler;
    TVariableChangeEvent FControlChangeHandler;
    QString FBindingCategory;
    bool FHasTabInteger = false;
    std::vector<int32_t> FTabInteger;
    int32_t FDefaultIntegerValue = 0;
    bool FHasTabDouble = false;
    std::vector<double> FTabDouble;
    double FDefaultDoubleValue = 0.0;
};

// One handler of an events module's control, and the page control it has been wired to.
class TEventInfo {
public:
    TEventInfo(TBaseEvents* Engine, const QString& ComponentName, const QString& EventProperty,
               TControlEventHandler EventMethod)
        : FEngine(Engine), FComponentName(ComponentName), FEventProperty(EventProperty),
          FEventMethod(std::move(EventMethod)) {}

    TBaseEvents* Engine() const { return FEngine; }
    const QString& ComponentName() const { return FComponentName; }
    const QString& EventProperty() const { return FEventProperty; }
    const TControlEventHandler& EventMethod() const { return FEventMethod; }
    QWidget* AssignedTarget() const { return FAssignedTarget; }
    // The page the target belongs to: the page an event of the target serves.
    QWidget* AssignedPage() const { return FAssignedPage; }
    void Assign(QWidget* Target, QWidget* Page) {
        FAssignedTarget = Target;
        FAssignedPage = Page;
    }

private:
    TBaseEvents* FEngine;
    QString FComponentName;
    QString FEventProperty;
    TControlEventHandler FEventMethod;
    QPointer<QWidget> FAssignedTarget;
    QPointer<QWidget> FAssignedPage;
};

// The view operations of one page, handed on to every events module with the page as its
// target. The operations a page never forwards raise.
class TBaseViewWrapper : public IBaseView {
public:
    explicit TBaseViewWrapper(QWidget* TargetPage) : FTargetPage(TargetPage) {}
    QWidget* TargetPage() const { return FTargetPage; }

    void PrepareControls(TResizeHelper* AHelper) override;
    void UpdateControlColors() override;
    void UpdateControlSize(QWidget* AControl) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;
    void UIStateChange(const TUIStateChange& Change) override;
    void WriteSettings() override;

private:
    template <class F> void ForEachModule(F&& Operation);
    [[noreturn]] void NotForwarded(const char* Operation) const;

    QPointer<QWidget> FTargetPage;
};

class TEventEngine : public QObject {
    Q_OBJECT
public:
    // Real bindings are made by `Bindings`, the logic's binding engine. The first engine created
    // becomes the program's EventEngine.
    explicit TEventEngine(TBindingEngine& Bindings, QObject* Parent = nullptr);
    ~TEventEngine() override;

    // Binding templates on the current (registering) module's control.
    TBindingInfo* Bind(TVariable* Variable, QWidget* Control, const QString& PropertyName, TBindOptions Options,
                       const QString& ControlOnChangeEventName = {}, const QString& BindingCategory = {});
    TBindingInfo* BindReadOnly(TVariable* Variable, QWidget* Control, const TVariableChangeEvent& VariableChangeHandler,
                               const QString& BindingCategory = {});
    TBindingInfo* BindReadWrite(TVariable* Variable, QWidget* Control, const TVariableChangeEvent& VariableChangeHandler,
                                const TVariableChangeEvent& ControlChangeHandler,
                                const QString& ControlOnChangeEventName, const QString& BindingCategory = {});

    // Records the module's handlers; the module stays current for its Bind calls.
    void RegisterEvents(TBaseEvents* Module);
    // Gives the page's controls their bindings and handlers.
    void WireEvents(QWidget* Page);
    // The page's forwarder of view operations, made on first use.
    TBaseViewWrapper* Wrapper(QWidget* Page);

    // The start and end of a handler's work on the page that owns `Sender`; TEventBracket pairs
    // them on every path.
    void BeginEvent(TBaseEvents* Module, QObject* Sender);
    void EndEvent(TBaseEvents* Module, QObject* Sender);

    // Ends whatever event `Module` still serves; cannot fail (what TEventBracket ends with).
    void FinishEvent(TBaseEvents* Module) noexcept;

    TBaseEvents* CurrentEngine() const { return FCurrentEngine; }
    const std::vector<TBaseEvents*>& EnginesList() const { return FEnginesList; }
    const std::vector<std::unique_ptr<TBindingInfo>>& BindingsList() const { return FBindingsList; }
    const std::vector<std::unique_ptr<TEventInfo>>& EventsList() const { return FEventsList; }

private:
    TEventInfo* FindEventInfo(TBaseEvents* Module, QObject* Sender) const;
    void WireHandler(QWidget* Page, QWidget* Field, const QString& FieldName);
    void CreateBinding(const TBindingInfo& Template, QWidget* Control);
    // What the page control's event runs: the module's handler, with nothing let out into the
    // event loop and no event left open behind a failure.
    void RunHandler(const TEventInfo& Info, QObject* Sender, int Button);

    TBindingEngine& FBindings;
    std::vector<TBaseEvents*> FEnginesList;
    TBaseEvents* FCurrentEngine = nullptr;
    std::vector<std::unique_ptr<TBindingInfo>> FBindingsList;
    std::vector<std::unique_ptr<TEventInfo>> FEventsList;
    std::vector<std::unique_ptr<TBaseViewWrapper>> FWrappersList;
};

extern TEventEngine* EventEngine;

// A handler's work on the page that owns `Sender`: BeginEvent now, EndEvent when the bracket
// ends, also when the handler throws.
class TEventBracket {
public:
    TEventBracket(TBaseEvents* Module, QObject* Sender);
    ~TEventBracket();
    TEventBracket(const TEventBracket&) = delete;
    TEventBracket& operator=(const TEventBracket&) = delete;

private:
    TBaseEvents* FModule;
};

} // namespace w5
