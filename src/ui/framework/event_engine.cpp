/*
 * Records the event handlers and binding templates that event modules declare on their own
 * template controls, then wires them onto the matching controls of a live page by object name and
 * class. RegisterEvents makes a module current and captures the handlers its controls already
 * hold; Bind calls made while it is current become templates. WireEvents walks the page's fields,
 * installs the recorded handler as the control's event, then creates the real bindings through the
 * binding engine. At run time RunHandler calls a handler and reports its exceptions, while
 * BeginEvent/EndEvent or TEventBracket point the module at the sender's page.
 */
#include "ui/framework/event_engine.h"

#include "services/execution_history.h"
#include "text/format.h"
#include "ui/framework/base_events.h"
#include "ui/framework/base_page.h"

#include <QWidget>
#include <algorithm>
#include <typeinfo>

namespace w5 {

// Set by the first engine constructed and cleared when that engine is destroyed; TBaseViewWrapper
// and TEventBracket reach the engine through it.
TEventEngine* EventEngine = nullptr;

namespace {

// Qt makes helper widgets of its own inside some controls ("qt_spinbox_lineedit"): not controls
// of the page.
bool IsOwnControl(const QWidget* w) {
    // Unnamed widgets are left out too, because all matching is by object name.
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// The panel of a TBasePage once the logic has moved it out of the page into a notebook.
QWidget* MovedPanel(const QWidget* Page) {
    const auto* page = qobject_cast<const TBasePage*>(Page);
    QWidget* panel = page ? page->PnlPage() : nullptr;
    // Only a panel that is no longer inside the page counts, so its controls are not collected
    // twice.
    return panel && !Page->isAncestorOf(panel) ? panel : nullptr;
}

// The page's controls in the order it made them: its "fields", by name and class.
QList<QWidget*> PageFields(const QWidget* Page) {
    QList<QWidget*> fields;
    const auto add = [&fields](const QWidget* root) {
        // findChildren searches recursively, so controls nested in panels are fields as well.
        for (QWidget* w : root->findChildren<QWidget*>())
            if (IsOwnControl(w)) fields << w;
    };
    add(Page);
    if (QWidget* panel = MovedPanel(Page)) {
        // The moved panel itself is a field when it is named, followed by its own children.
        if (IsOwnControl(panel)) fields << panel;
        add(panel);
    }
    return fields;
}

// Our own classes live in a namespace; they are known by their own names.
QString MetaClassName(const QMetaObject* Class) {
    if (!Class) return QString();
    const QString name = QString::fromLatin1(Class->className());
    // For example "w5::TBasePage" gives "TBasePage"; a Qt class such as "QSpinBox" has no scope
    // and stays as is.
    const int scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

QString NameOf(const QObject* o) {
    if (!o) return QString();
    // Falls back to the class name for unnamed objects; used only in messages.
    return o->objectName().isEmpty() ? ControlClassName(o) : o->objectName();
}

// Every module the page is served to has it as its target for the operation, and only then.
class TServedPage {
public:
    // The target is set on construction and cleared on destruction, so it is reset even when the
    // operation throws.
    TServedPage(TBaseEvents* Module, QWidget* Page) : FModule(Module) { FModule->SetTargetPage(Page); }
    ~TServedPage() { FModule->SetTargetPage(nullptr); }
    TServedPage(const TServedPage&) = delete;
    TServedPage& operator=(const TServedPage&) = delete;

private:
    TBaseEvents* FModule;
};

} // namespace

QString ControlClassName(const QObject* Control) { return Control ? MetaClassName(Control->metaObject()) : QString(); }

QWidget* FindComponent(const QWidget* Page, const QString& Name) {
    if (!Page || Name.isEmpty()) return nullptr;
    // The page's own children are searched first; the moved panel is tried only when nothing there
    // has the name.
    if (QWidget* w = Page->findChild<QWidget*>(Name)) return w;
    if (QWidget* panel = MovedPanel(Page))
        return panel->objectName() == Name ? panel : panel->findChild<QWidget*>(Name);
    return nullptr;
}

// ---------------------------------------------------------------- TBindingInfo

void TBindingInfo::SetArray(const std::vector<int32_t>& Values, int32_t Default) {
    // The flag marks that an integer array was given; CreateBinding prefers it over the double
    // array when both are set.
    FTabInteger = Values;
    FDefaultIntegerValue = Default;
    FHasTabInteger = true;
}

void TBindingInfo::SetArray(const std::vector<double>& Values, double Default) {
    FTabDouble = Values;
    FDefaultDoubleValue = Default;
    FHasTabDouble = true;
}

// ---------------------------------------------------------------- TBaseViewWrapper

template <class F> void TBaseViewWrapper::ForEachModule(F&& Operation) {
    // Does nothing before an engine exists or for a wrapper without a page.
    if (!EventEngine || !FTargetPage) return;
    // Iterates over a copy, so a module destroyed during an operation, which erases it from the
    // engine's list, does not invalidate the loop's iteration.
    const std::vector<TBaseEvents*> modules = EventEngine->EnginesList();
    for (TBaseEvents* module : modules) {
        // Each module is served the page only for its own call and has no target afterwards.
        TServedPage served(module, FTargetPage);
        Operation(module);
    }
}

// These operations belong to the page itself; calling them on the wrapper throws, naming the
// page's class and the operation.
void TBaseViewWrapper::NotForwarded(const char* Operation) const {
    const QString op = QString::fromLatin1(Operation);
    throw EEventEngineProblem(Format("Do not call TBaseViewWrapper.%s from %s.%s", {op, ControlClassName(FTargetPage), op}));
}

void TBaseViewWrapper::PrepareControls(TResizeHelper* AHelper) {
    ForEachModule([AHelper](TBaseEvents* m) { m->PrepareControls(AHelper); });
}

void TBaseViewWrapper::UpdateControlColors() {
    ForEachModule([](TBaseEvents* m) { m->UpdateControlColors(); });
}

void TBaseViewWrapper::UpdateControlSize(QWidget* AControl) {
    ForEachModule([AControl](TBaseEvents* m) { m->UpdateControlSize(AControl); });
}

void TBaseViewWrapper::RetranslateUI() {
    ForEachModule([](TBaseEvents* m) { m->RetranslateUI(); });
}

void TBaseViewWrapper::UpdateCyclicValues() {
    ForEachModule([](TBaseEvents* m) { m->UpdateCyclicValues(); });
}

void TBaseViewWrapper::UpdateGUIToHardware() {
    ForEachModule([](TBaseEvents* m) { m->UpdateGUIToHardware(); });
}

void TBaseViewWrapper::SetThreadOptions(bool) { NotForwarded("SetThreadOptions"); }
bool TBaseViewWrapper::SettingsAction(TSettingsButton, bool) { NotForwarded("SettingsAction"); }
void TBaseViewWrapper::UpdateUI(bool) { NotForwarded("UpdateUI"); }
void TBaseViewWrapper::UIStateChange(const TUIStateChange&) { NotForwarded("UIStateChange"); }
void TBaseViewWrapper::WriteSettings() { NotForwarded("WriteSettings"); }

// ---------------------------------------------------------------- TEventEngine

TEventEngine::TEventEngine(TBindingEngine& Bindings, QObject* Parent) : QObject(Parent), FBindings(Bindings) {
    setObjectName(QStringLiteral("EventEngine"));
    // Only the first engine becomes the global one, and the destructor clears the global only when
    // it is this engine.
    if (!EventEngine) EventEngine = this;
}

TEventEngine::~TEventEngine() {
    if (EventEngine == this) EventEngine = nullptr;
}

TBindingInfo* TEventEngine::Bind(TVariable* Variable, QWidget* Control, const QString& PropertyName,
                                 TBindOptions Options, const QString& ControlOnChangeEventName,
                                 const QString& BindingCategory) {
    // Templates are recorded only while a module is current; after WireEvents no module is
    // current, so Bind then throws.
    if (!FCurrentEngine)
        throw EEventEngineProblem(QStringLiteral("Unknown event engine, please call RegisterEvent() first"));
    auto info = std::make_unique<TBindingInfo>();
    info->SetEngine(FCurrentEngine);
    info->SetVariable(Variable);
    // Only the control's name and class are kept, not the control. WireEvents later matches page
    // controls by these two.
    info->SetControlName(Control ? Control->objectName() : QString());
    info->SetControlClass(Control ? Control->metaObject() : nullptr);
    info->SetPropertyName(PropertyName);
    info->SetBindOptions(Options);
    info->SetControlOnChangeEventName(ControlOnChangeEventName);
    info->SetBindingCategory(BindingCategory);
    // The engine owns the template; the returned pointer stays valid until its module is destroyed
    // and its records erased.
    FBindingsList.push_back(std::move(info));
    return FBindingsList.back().get();
}

TBindingInfo* TEventEngine::BindReadOnly(TVariable* Variable, QWidget* Control,
                                         const TVariableChangeEvent& VariableChangeHandler,
                                         const QString& BindingCategory) {
    // Read-only with a custom handler: no property name and no control change event, only a
    // variable change handler is stored.
    TBindingInfo* info =
        Bind(Variable, Control, QString(), TBindOptions{boReadOnly, boCustomHandler}, QString(), BindingCategory);
    info->SetVariableChangeHandler(VariableChangeHandler);
    return info;
}

TBindingInfo* TEventEngine::BindReadWrite(TVariable* Variable, QWidget* Control,
                                          const TVariableChangeEvent& VariableChangeHandler,
                                          const TVariableChangeEvent& ControlChangeHandler,
                                          const QString& ControlOnChangeEventName, const QString& BindingCategory) {
    TBindingInfo* info = Bind(Variable, Control, QString(), TBindOptions{boReadWrite, boCustomHandler},
                              ControlOnChangeEventName, BindingCategory);
    info->SetVariableChangeHandler(VariableChangeHandler);
    info->SetControlChangeHandler(ControlChangeHandler);
    return info;
}

void TEventEngine::RegisterEvents(TBaseEvents* Module) {
    // Registering the same module twice throws.
    if (std::find(FEnginesList.begin(), FEnginesList.end(), Module) != FEnginesList.end())
        throw EEventEngineProblem(Format("Event engine: %s is already registered", {NameOf(Module)}));
    FEnginesList.push_back(Module);
    // The module becomes current, so the Bind calls it makes after this are recorded as its own.
    FCurrentEngine = Module;
    // The application owns the modules; one that goes takes its records with it.
    connect(Module, &QObject::destroyed, this, [this, Module] {
        std::erase(FEnginesList, Module);
        std::erase_if(FEventsList, [Module](const auto& e) { return e->Engine() == Module; });
        std::erase_if(FBindingsList, [Module](const auto& b) { return b->Engine() == Module; });
        if (FCurrentEngine == Module) FCurrentEngine = nullptr;
    });
    // Handlers already set on the module's own controls through SetControlEvent become records,
    // one per event name, in the order each control got them; controls without an event set are
    // skipped.
    for (QWidget* component : Module->findChildren<QWidget*>()) {
        if (!IsOwnControl(component)) continue;
        const TControlEvents* events = TControlEvents::Existing(component);
        if (!events) continue;
        for (const QString& event : events->EventNames())
            FEventsList.push_back(
                std::make_unique<TEventInfo>(Module, component->objectName(), event, events->Handler(event)));
    }
}

void TEventEngine::WireEvents(QWidget* Page) {
    // No module stays current once a page is wired, however the wiring ends.
    struct TNoCurrentEngine {
        TBaseEvents*& Current;
        ~TNoCurrentEngine() { Current = nullptr; }
    } noCurrent{FCurrentEngine};
    if (!Page) return;

    for (QWidget* field : PageFields(Page)) {
        const QString fieldName = field->objectName();
        const QString fieldClass = ControlClassName(field);

        std::vector<const TBindingInfo*> templates;
        for (const auto& t : FBindingsList) {
            // Templates are matched by object name; one with that name but a different class
            // throws rather than binding the wrong kind of control.
            if (t->ControlName() != fieldName) continue;
            const QString className = MetaClassName(t->ControlClass());
            if (className != fieldClass)
                throw EEventEngineProblem(Format("Found control %s: %s, but it differs from %s: %s",
                                                 {fieldName, fieldClass, t->ControlName(), className}));
            templates.push_back(t.get());
        }

        // The handler goes in first, as the page's own: a binding of the same event then sits in
        // front of it, writes the variable, and calls the handler after it.
        WireHandler(Page, field, fieldName);

        // Bindings are created after the handler, in template order; a field matched by no
        // template gets none.
        for (const TBindingInfo* t : templates) CreateBinding(*t, field);
    }
}

void TEventEngine::WireHandler(QWidget* Page, QWidget* Field, const QString& FieldName) {
    const QString fieldClass = ControlClassName(Field);
    // FCurrentEngine is set to each module in turn while it is searched; the guard in WireEvents
    // clears it afterwards.
    for (TBaseEvents* module : FEnginesList) {
        FCurrentEngine = module;
        // The module's template control of the same name; modules without one are skipped.
        QWidget* component = module->findChild<QWidget*>(FieldName);
        if (!component) continue;
        if (ControlClassName(component) != fieldClass)
            throw EEventEngineProblem(Format("Found component %s: %s, but it differs from %s: %s",
                                             {FieldName, fieldClass, component->objectName(),
                                              ControlClassName(component)}));
        // A recorded handler serves the one page control it was wired to: a second control of the
        // same name (another page, or the same page wired again) is a design error of the pages.
        TEventInfo* info = nullptr;
        // Records are searched by component name alone, and the first match is used.
        for (const auto& e : FEventsList)
            if (e->ComponentName() == FieldName) {
                info = e.get();
                break;
            }
        if (!info) continue;
        // A record that is already assigned means a second page control of this name, which throws
        // instead of rewiring.
        if (info->AssignedTarget())
            throw EEventEngineProblem(Format("Event method %s.%s already assigned to %s.%s",
                                             {Field->objectName(), FieldName, NameOf(info->AssignedPage()),
                                              NameOf(info->AssignedTarget())}));
        // Stores the page control and its page; FindEventInfo later finds the record with the
        // control as sender.
        info->Assign(Field, Page);
        // The record goes with its module; the page control may outlive both.
        const QPointer<TEventEngine> engine(this);
        const QPointer<QObject> owner(info->Engine());
        // Installed under the recorded event name, this replaces whatever the page control held
        // for that event.
        SetControlEvent(Field, info->EventProperty(), [engine, owner, info](QObject* Sender, int Button) {
            if (engine && owner) engine->RunHandler(*info, Sender, Button);
        });
        // The other modules are still asked: one of them claiming the same control is an error.
    }
}

void TEventEngine::CreateBinding(const TBindingInfo& Template, QWidget* Control) {
    const TBindOptions o = Template.BindOptions();
    TBinding* binding = nullptr;
    // Custom-handler templates go through the matching binding-engine call; a custom template with
    // neither read-only nor read-write yields no binding and is skipped.
    if (o.Contains(boCustomHandler)) {
        if (o.Contains(boReadOnly))
            binding = FBindings.BindReadOnly(Template.Variable(), Control, Template.VariableChangeHandler(),
                                             Template.BindingCategory());
        else if (o.Contains(boReadWrite))
            binding = FBindings.BindReadWrite(Template.Variable(), Control, Template.VariableChangeHandler(),
                                              Template.ControlChangeHandler(), Template.ControlOnChangeEventName(),
                                              Template.BindingCategory());
    } else {
        binding = FBindings.Bind(Template.Variable(), Control, Template.PropertyName(), o,
                                 Template.ControlOnChangeEventName(), Template.BindingCategory());
    }
    if (!binding) return;
    // An integer array takes precedence over a double one.
    if (Template.HasTabInteger())
        binding->SetArray(Template.TabInteger(), Template.DefaultIntegerValue());
    else if (Template.HasTabDouble())
        binding->SetArray(Template.TabDouble(), Template.DefaultDoubleValue());
}

TBaseViewWrapper* TEventEngine::Wrapper(QWidget* Page) {
    // One wrapper per page, created on the first request and owned by the engine.
    for (const auto& w : FWrappersList)
        if (w->TargetPage() == Page) return w.get();
    FWrappersList.push_back(std::make_unique<TBaseViewWrapper>(Page));
    return FWrappersList.back().get();
}

TEventInfo* TEventEngine::FindEventInfo(TBaseEvents* Module, QObject* Sender) const {
    // The record of this module that was wired to this control, or null when there is none.
    for (const auto& e : FEventsList)
        if (e->Engine() == Module && e->AssignedTarget() == Sender) return e.get();
    return nullptr;
}

void TEventEngine::BeginEvent(TBaseEvents* Module, QObject* Sender) {
    // The sender must be a widget, no event may be open, and the sender must be a control wired
    // for this module; each failure throws.
    if (!qobject_cast<QWidget*>(Sender))
        throw EEventEngineProblem(QStringLiteral("BeginEvent called with incorrect parameters"));
    if (FCurrentEngine)
        throw EEventEngineProblem(
            QStringLiteral("CurrentEngine already assigned - BeginEvent called before calling EndEvent?"));
    const TEventInfo* info = FindEventInfo(Module, Sender);
    if (!info)
        throw EEventEngineProblem(Format("BeginEvent was unable to find TEventInfo for %s", {NameOf(Sender)}));
    // The module's target becomes the page the control was wired on, so the handler works on that
    // page.
    Module->SetTargetPage(info->AssignedPage());
    FCurrentEngine = Module;
}

void TEventEngine::EndEvent(TBaseEvents* Module, QObject* Sender) {
    if (!qobject_cast<QWidget*>(Sender))
        throw EEventEngineProblem(QStringLiteral("EndEvent called with incorrect parameters"));
    if (!FCurrentEngine)
        throw EEventEngineProblem(
            QStringLiteral("CurrentEngine not assigned - EndEvent called without calling BeginEvent?"));
    // EndEvent repeats the checks, then clears both the current module and its target page.
    if (!FindEventInfo(Module, Sender))
        throw EEventEngineProblem(Format("EndEvent was unable to find TEventInfo for %s", {NameOf(Sender)}));
    FCurrentEngine = nullptr;
    Module->SetTargetPage(nullptr);
}

void TEventEngine::FinishEvent(TBaseEvents* Module) noexcept {
    // Silent and noexcept: it closes the event only when this module is the current one, so it can
    // run in destructors and after failures.
    if (!Module || FCurrentEngine != Module) return;
    FCurrentEngine = nullptr;
    Module->SetTargetPage(nullptr);
}

void TEventEngine::RunHandler(const TEventInfo& Info, QObject* Sender, int Button) {
    // The current module before the call; if the handler leaves a different one current, its event
    // was left open.
    TBaseEvents* const before = FCurrentEngine;
    const auto report = [&](const QString& what) {
        // A handler that began its event and failed before ending it must not hold the engine:
        // every later event would be refused.
        if (FCurrentEngine != before) FinishEvent(FCurrentEngine);
        FBindings.ReportHandlerException(
            QStringLiteral("[EventEngine]"),
            what + Format("  [Event]  %s.%s on %s.%s",
                          {NameOf(Info.Engine()), Info.ComponentName(), NameOf(Info.AssignedPage()), NameOf(Sender)}));
    };
    try {
        // An empty handler is not called.
        if (Info.EventMethod()) Info.EventMethod()(Sender, Button);
    } catch (const std::exception& e) {
        // The message begins with the exception's type name, whose spelling is
        // implementation-defined.
        report(QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("unknown exception"));
    }
}

// ---------------------------------------------------------------- TEventBracket

TEventBracket::TEventBracket(TBaseEvents* Module, QObject* Sender) : FModule(Module) {
    // Opens the event on construction; if this throws, the destructor does not run.
    EventEngine->BeginEvent(Module, Sender);
}

TEventBracket::~TEventBracket() {
    // FinishEvent closes only an event this module still holds, so a bracket whose handler already
    // ended the event does nothing more.
    if (EventEngine) EventEngine->FinishEvent(FModule);
}

} // namespace w5
