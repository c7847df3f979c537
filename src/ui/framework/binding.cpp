/*
 * Connects device variables to Qt control properties in both directions. Bind resolves a property
 * name on the control through the meta-object system, creates a TBinding inside the variable's
 * TVariableBindInfo, and InstallPropertyHandlers chooses, from the property's type and the binding
 * options, a writer to the control (OnVariableChange) and a reader hooked onto the control's
 * change event. A variable change only marks bindings and sets FUpdatesPending under
 * TVariable::AtomicSection, so it may come from any thread. On the user-interface thread,
 * ProcessBindingEvents and the Force calls collect the due bindings under that lock and run
 * UpdateBoundControl on each afterwards. The same bindings also drive the orange unwritten-value
 * glow and the long hints.
 */
#include "ui/framework/binding.h"

#include "text/conversions.h"
#include "services/execution_history.h"
#include "text/format.h"
#include "text/rounding.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <typeinfo>

namespace w5 {

namespace {

// The property categories that InstallPropertyHandlers switches on: pkNone for an invalid
// property, pkOther for any type it has no conversion for.
enum TPropKind { pkNone, pkInteger, pkFloat, pkEnumeration, pkText, pkOther };

// A user's edit goes into the UI state under the variable lock, as the worker's copies do: the two
// may meet on the same variable. The form's own handler runs afterwards, outside the lock, since
// it may talk to the device.
template <class F> auto Locked(F&& Action) {
    // The lock is held only while Action runs, and Action's result is handed back, so a caller can
    // decide on a notification after the lock is released.
    std::lock_guard lock(TVariable::AtomicSection());
    return Action();
}

// Enum and flag types are tested before the type id, and Bool is counted with them, so a check
// box's "checked" needs boIntValue or boBoolValue just as an enum property does; an int "value" is
// pkInteger.
TPropKind KindOf(const QMetaProperty& p) {
    if (!p.isValid()) return pkNone;
    if (p.isEnumType() || p.isFlagType()) return pkEnumeration;
    switch (p.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return pkInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return pkFloat;
    case QMetaType::Bool:
        return pkEnumeration;
    case QMetaType::QString:
        return pkText;
    default:
        return pkOther;
    }
}

// Names the forms use for common control properties, and the Qt properties that carry them.
QStringList Aliases(const QString& name) {
    // Built once. Each key is a name a form uses, and its value lists the Qt property names to
    // try, in order.
    static const QHash<QString, QStringList> table = {
        {"ItemIndex", {"currentIndex", "currentRow"}},
        {"Checked", {"checked"}},
        {"Caption", {"text", "title", "windowTitle"}},
        {"Text", {"text", "currentText", "plainText"}},
        {"Position", {"value"}},
        {"Value", {"value"}},
        {"Hint", {"toolTip"}},
        {"Visible", {"visible"}},
        {"Enabled", {"enabled"}},
        {"Max", {"maximum"}},
        {"Min", {"minimum"}},
    };
    // A name that is not in the table gives an empty list, so LookUp stops after trying the exact
    // name.
    return table.value(name);
}

// The exact name is tried first, then each alias in order; the first one the object's meta-object
// has wins. For example, "Caption" on a control with no "text" property but a "title" property
// resolves to "title".
QMetaProperty LookUp(const QObject* o, const QString& name) {
    const QMetaObject* mo = o->metaObject();
    int i = mo->indexOfProperty(name.toLatin1().constData());
    if (i < 0)
        for (const QString& alias : Aliases(name))
            if ((i = mo->indexOfProperty(alias.toLatin1().constData())) >= 0) break;
    return i < 0 ? QMetaProperty() : mo->property(i);
}

// Both helpers accept null, so they can be used while building debug and error text for a binding
// whose control is missing.
QString NameOf(const QObject* o) { return o ? o->objectName() : QString(); }
QString ClassOf(const QObject* o) { return o ? QString::fromLatin1(o->metaObject()->className()) : QString(); }

// Lists are the controls whose integer property is a row, so their "not found" value is -1 (no
// selection) instead of 0.
bool IsList(QWidget* c) { return qobject_cast<QComboBox*>(c) || qobject_cast<QListWidget*>(c); }

// The binding's category when none is given: the notebook page or main window it sits on.
QString DeriveCategory(QWidget* control) {
    // Starts at the control's parent and walks up. The first named widget that sits directly in a
    // QStackedWidget (a notebook page) gives the category; otherwise the first QMainWindow found
    // gives it.
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<QStackedWidget*>(w->parentWidget()) && !w->objectName().isEmpty()) return w->objectName();
        if (qobject_cast<QMainWindow*>(w)) return w->objectName();
    }
    // No page and no main window above the control gives an empty category, and PassesCategory
    // lets an empty category through for every page.
    return {};
}

// Only the first option present counts, in the order below. With none of them set, the value is
// read as a TStringVariable; the pkText branch calls this only after HasTextOption or the
// boStringValue type check has passed.
QString TextFor(TVariable* v, TBindOptions o) {
    if (o.Contains(boFormatted)) return v->Formatted();
    if (o.Contains(boVarUnit)) return Format("[%s]", {v->VarUnit()});
    if (o.Contains(boVarDesc)) return v->VarDesc();
    if (o.Contains(boVarHint)) return v->VarHint();
    if (o.Contains(boVarExtra)) return v->VarExtra();
    if (o.Contains(boDblUnit)) return Format("[%s]", {v->DblUnit()});
    if (o.Contains(boDblDesc)) return v->DblDesc();
    if (o.Contains(boDblHint)) return v->DblHint();
    if (o.Contains(boDblExtra)) return v->DblExtra();
    return static_cast<TStringVariable*>(v)->StringValue();
}

// True when the options ask for one of the text forms that TextFor knows, which decides whether a
// text property shows metadata or the string value.
bool HasTextOption(TBindOptions o) {
    for (TBindOption b : {boFormatted, boVarUnit, boVarDesc, boVarHint, boVarExtra, boDblUnit, boDblDesc, boDblHint,
                          boDblExtra})
        if (o.Contains(b)) return true;
    return false;
}

// The value is compared as a QVariant read from the bound instance, which for a dotted property
// name is a sub-object and not the control itself.
void WriteProperty(const TBinding* b, const QVariant& value) {
    // A control that already shows the value is left alone: writing it again costs a repaint
    // (and, in an edit, the cursor position) for nothing.
    if (b->Property().Property.read(b->Instance()) == value) return;
    // Programmatic updates must never look like a user's change.
    QSignalBlocker blockControl(b->Control());
    // The instance is blocked as well as the control, because with a dotted name the property's
    // own notify signal belongs to the sub-object.
    QSignalBlocker blockInstance(b->Instance());
    b->Property().Property.write(b->Instance(), value);
}

QVariant ReadProperty(const TBinding* b) { return b->Property().Property.read(b->Instance()); }

// A property that does not convert to int reads as 0, which the disabled-item check treats as
// position 0.
int IntProperty(const TBinding* b) { return ReadProperty(b).toInt(); }

// The message raised when an integer property is bound with none of the integer options that
// InstallPropertyHandlers accepts.
const QString kIntegerOptions =
    QStringLiteral("No required binding option specified for Integer property, use one of: boFormatted, boIntValue, boBoolValue");

// Returns the index of the first entry equal to v, or -1 when there is none.
int IndexOfInt(const std::vector<int32_t>& t, int32_t v) {
    const auto it = std::find(t.begin(), t.end(), v);
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

int IndexOfDouble(const std::vector<double>& t, double value) {
    // The looked-up value is multiplied by ten, passed through RoundHalfEven and divided by ten
    // again, then shifted by 900. The table entries are only shifted, not rounded, before the
    // exact comparison.
    const double key = RoundHalfEven(value * 10.0) / 10.0 + 900.0;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] + 900.0 == key) return static_cast<int>(i);
    return -1;
}

} // namespace

// Follows a dotted name such as "a.b": property a is read from the control and converted to a
// QObject*, then b is looked up on that object. The result holds the object that owns the last
// property together with that property.
TBoundProperty FindBoundProperty(QObject* Control, const QString& PropertyName, bool* NotFound) {
    if (NotFound) *NotFound = false;
    TBoundProperty result;
    // An empty name or a null control gives an invalid property without setting NotFound; this is
    // the custom-handler case that Bind handles.
    if (PropertyName.isEmpty() || !Control) return result;
    QObject* instance = Control;
    const QStringList parts = PropertyName.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size(); ++i) {
        const QMetaProperty p = instance ? LookUp(instance, parts[i]) : QMetaProperty();
        // A part that cannot be resolved, including any part after a step whose value was not a
        // QObject*, sets NotFound and returns an invalid result.
        if (!p.isValid()) {
            if (NotFound) *NotFound = true;
            return {};
        }
        if (i + 1 == parts.size()) {
            result.Instance = instance;
            result.Property = p;
            return result;
        }
        instance = p.read(instance).value<QObject*>();
    }
    return result;
}

// ---------------------------------------------------------------- TBinding

TBinding::TBinding(QWidget* AControl, TVariable* Variable, const QString& Category, const TBoundProperty& AProperty,
                   TBindOptions Options)
    : FControl(AControl), FVariable(Variable), FCategory(Category), FProperty(AProperty), FOptions(Options) {
    // The parent is looked up once, at construction, only to build the text below.
    QWidget* parent = AControl ? AControl->parentWidget() : nullptr;
    const QString parentText = parent ? Format("Parent = %s:%s", {NameOf(parent), ClassOf(parent)})
                                      : QStringLiteral("Parent = (nil)");
    // FDebugInfo is fixed at construction and appended to every error and log line about this
    // binding, so renaming the control later does not change it.
    FDebugInfo = Format("Control = %s:%s  %s  Variable = %s:%s",
                        {NameOf(AControl), ClassOf(AControl), parentText, Variable ? Variable->Name() : QString(),
                         Variable ? Variable->ClassName() : ""});
}

// The reasons are stored atomically, because the worker marks them while the user-interface thread
// reads them. Setting ORs in crInternal and keeps any other reason bits; clearing drops every bit.
void TBinding::SetRequiresUpdate(bool Value) {
    if (Value)
        FChangeReasons.fetch_or(TChangeReasons{crInternal}.ToBits());
    else
        FChangeReasons.store(0);
}

void TBinding::UpdateControl() {
    // A binding without a display handler, such as a control-to-variable-only binding, is left
    // alone.
    if (!OnVariableChange) return;
    try {
        // Both checks throw into the catch below, so an unnamed control is reported with this
        // binding's debug info.
        if (!FControl) throw EBindingError(QStringLiteral("- Control is empty"));
        if (FControl->objectName().isEmpty()) throw EBindingError(QStringLiteral("--- Control.Name is empty"));
        OnVariableChange(TVariableChange{FControl, FVariable, crInternal});
    } catch (const EBindingError& e) {
        // Every failure leaves as an EBindingError that carries the debug info, so
        // UpdateBoundControl logs one kind of error per binding.
        throw EBindingError(QStringLiteral("UpdateControl ") + e.Message() + QStringLiteral("  [Binding.DebugInfo]  ") +
                            FDebugInfo);
    } catch (const std::exception& e) {
        throw EBindingError(Format("UpdateControl - exception %s: %s",
                                   {QString::fromLatin1(typeid(e).name()),
                                    QString::fromUtf8(e.what()) + QStringLiteral("  [Binding.DebugInfo]  ") + FDebugInfo}));
    }
}

void TBinding::SendControlChange(QObject* Sender) {
    // Forwards the change to the handler the control had before Hook replaced it, using button 0
    // for a plain change.
    if (OnSavedControlChange) OnSavedControlChange(Sender, 0);
}

void TBinding::SendControlUDClickEvent(QObject* Sender, int Button) {
    // Same as SendControlChange, but passes on the up-down button that was clicked.
    if (OnSavedControlChange) OnSavedControlChange(Sender, Button);
}

// Only TIntArrayBinding and TDoubleArrayBinding accept a value table; the base binding rejects
// both overloads.
void TBinding::SetArray(const std::vector<int32_t>&, int32_t) {
    throw EBindingError(Format("Unable to set Integer array-index information for %s, use boIntArray if you need this",
                               {ClassName()}));
}

void TBinding::SetArray(const std::vector<double>&, double) {
    throw EBindingError(Format("Unable to set Double array-index information for %s, use boDoubleArray if you need this",
                               {ClassName()}));
}

void TIntArrayBinding::SetArray(const std::vector<int32_t>& Values, int32_t Default) {
    // The search runs from the end, so the last occurrence of Default sets the index. For {10, 20,
    // 20} with Default 20, it points at the first reverse position, and 3 − 0 − 1 gives index 2.
    const auto it = std::find(Values.rbegin(), Values.rend(), Default);
    // The throw comes before any member is assigned, so a failed call keeps the previous table and
    // default index.
    if (it == Values.rend()) throw EBindingError(Format("Default value (%d) not found in passed IntArray", {Default}));
    FTabInteger = Values;
    FDefaultIndex = static_cast<int32_t>(Values.rend() - it - 1);
}

void TDoubleArrayBinding::SetArray(const std::vector<double>& Values, double Default) {
    // Default is matched by exact equality, without the rounding that IndexOfDouble applies;
    // otherwise this mirrors the integer version.
    const auto it = std::find(Values.rbegin(), Values.rend(), Default);
    if (it == Values.rend()) throw EBindingError(Format("Default value (%f) not found in passed DoubleArray", {Default}));
    FTabDouble = Values;
    FDefaultIndex = static_cast<int32_t>(Values.rend() - it - 1);
}

void TVariableBindInfo::SetChanged(bool Value) {
    // Marks or clears every binding of the variable together with the info's own flag.
    FChanged = Value;
    for (auto& b : FBindings) b->SetRequiresUpdate(Value);
}

TBinding* TVariableBindInfo::AddBinding(QWidget* AControl, TVariable* Variable, const QString& Category,
                                        const TBoundProperty& AProperty, TBindOptions Options) {
    std::unique_ptr<TBinding> b;
    // boIntArray is checked before boDoubleArray, so with both options set the binding becomes an
    // integer-array binding.
    if (Options.Contains(boIntArray))
        b = std::make_unique<TIntArrayBinding>(AControl, Variable, Category, AProperty, Options);
    else if (Options.Contains(boDoubleArray))
        b = std::make_unique<TDoubleArrayBinding>(AControl, Variable, Category, AProperty, Options);
    else
        b = std::make_unique<TBinding>(AControl, Variable, Category, AProperty, Options);
    // The info owns the binding; the raw pointer that is returned stays valid until Remove
    // destroys it.
    FBindings.push_back(std::move(b));
    return FBindings.back().get();
}

void TVariableBindInfo::Remove(TBinding* Binding) {
    // Removing destroys the binding, so any pointer to it held elsewhere must be dropped first, as
    // RemoveBindings does after Unhook.
    FBindings.erase(std::remove_if(FBindings.begin(), FBindings.end(),
                                   [Binding](const std::unique_ptr<TBinding>& b) { return b.get() == Binding; }),
                    FBindings.end());
}

// ---------------------------------------------------------------- the engine

TBindingEngine::TBindingEngine() = default;

TBindingEngine::~TBindingEngine() {
    // The containers are cleared under the variable lock, because the worker may still be marking
    // bindings through VariableChanged.
    std::lock_guard lock(TVariable::AtomicSection());
    FBindInfoOf.clear();
    FBoundVars.clear();
}

void TBindingEngine::ReportHandlerException(const QString& Source, const QString& Text) {
    // Logs a handler failure from elsewhere and counts it with the exceptions, not with the
    // binding errors.
    ExecutionHistory().HistoryLog(Source, QStringLiteral("EXCEPTION ") + Text);
    ++FBindingExceptionsCount;
}

// Translates a configuration value into what the variable's list control would show. The first
// read-write combo binding on which the text maps to a valid item gives the item's text and, from
// a sibling label, its unit.
bool TBindingEngine::ListShows(TVariable* Variable, const QString& ConfigText, QString& Text, QString& Unit) const {
    const TVariableBindInfo* info = BindInfo(Variable);
    if (!info) return false;
    for (int i = 0; i < info->BindingCount(); ++i) {
        TBinding* b = info->Binding(i);
        auto* list = qobject_cast<QComboBox*>(b->Control());
        if (!list || !b->Options().Contains(boReadWrite)) continue;
        bool ok = false;
        int index = -1;
        if (auto* ints = dynamic_cast<TIntArrayBinding*>(b))
            index = IndexOfInt(ints->FTabInteger, ConfigText.trimmed().toInt(&ok));
        else if (auto* doubles = dynamic_cast<TDoubleArrayBinding*>(b))
            index = IndexOfDouble(doubles->FTabDouble, ConfigText.trimmed().toDouble(&ok));
        else if (b->Options().Contains(boIntValue))
            index = ConfigText.trimmed().toInt(&ok) - (b->Options().Contains(boOneBased) ? 1 : 0);
        // Text that is not a number, an index outside the list, or a binding with no applicable
        // option moves on to the next binding.
        if (!ok || index < 0 || index >= list->count()) continue;
        Text = list->itemText(index);
        // The unit the page writes beside the list, "[s]".
        Unit.clear();
        // The scan does not stop at the first match, so the last direct-child label of the row
        // written as "[...]" supplies the unit.
        if (QWidget* row = list->parentWidget())
            for (QLabel* l : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->text().startsWith(QLatin1Char('[')) && l->text().endsWith(QLatin1Char(']')))
                    Unit = l->text().mid(1, l->text().size() - 2);
        return true;
    }
    // No read-write combo binding of the variable could show the text.
    return false;
}

int TBindingEngine::BoundVariableCount() const {
    std::lock_guard lock(TVariable::AtomicSection());
    // FBoundVars holds one entry per variable that has ever been bound; entries stay even after
    // all of their bindings are removed.
    return static_cast<int>(FBoundVars.size());
}

TVariableBindInfo* TBindingEngine::BindInfo(TVariable* Variable) const {
    std::lock_guard lock(TVariable::AtomicSection());
    // Returns null for a variable that was never bound.
    return FBindInfoOf.value(Variable, nullptr);
}

TBinding* TBindingEngine::Bind(TVariable* AVariable, QWidget* AControl, const QString& PropertyName,
                               TBindOptions BindOptions, const QString& ControlOnChangeEventName,
                               const QString& BindingCategory) {
    // Names are taken once here for the error messages below.
    if (!AVariable || !AControl) throw EBindingError(QStringLiteral("Binding needs a variable and a control"));
    const QString controlName = NameOf(AControl);
    const QString varName = AVariable->Name();

    TVariableBindInfo* info = nullptr;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The bind info is created the first time a variable is bound. FBoundVars owns it and
        // FBindInfoOf indexes it by variable, so both are changed together under the lock.
        info = FBindInfoOf.value(AVariable, nullptr);
        if (!info) {
            FBoundVars.push_back(std::make_unique<TVariableBindInfo>(AVariable));
            info = FBoundVars.back().get();
            FBindInfoOf.insert(AVariable, info);
        }
    }
    // Checks the variable's existing bindings on the same control: binding the same resolved
    // property on the same instance twice is refused.
    for (int i = 0; i < info->BindingCount(); ++i) {
        TBinding* existing = info->Binding(i);
        if (existing->Control() != AControl) continue;
        const QString existingName =
            existing->Property().Property.isValid() ? QString::fromLatin1(existing->Property().Property.name()) : QString();
        const TBoundProperty wanted = FindBoundProperty(AControl, PropertyName, nullptr);
        // A name that does not resolve is compared as given, so two bindings with the same
        // unresolvable name collide here before the not-found error below.
        const QString wantedName = wanted.Property.isValid() ? QString::fromLatin1(wanted.Property.name()) : PropertyName;
        if (existingName == wantedName && existing->Instance() == wanted.Instance)
            throw EBindingError(Format("Control %s has been already bound to %s", {controlName, varName}));
        // A custom handler cannot share a control and variable with another binding, except when
        // the new binding is a boVarHint one.
        if (!BindOptions.Contains(boVarHint)) {
            if (existing->Options().Contains(boCustomHandler))
                throw EBindingError(
                    Format("Control %s has already custom BindReadOnly/BindReadWrite for %s", {controlName, varName}));
            if (BindOptions.Contains(boCustomHandler))
                throw EBindingError(Format(
                    "Control %s has been already bound to %s and custom BindReadOnly/BindReadWrite is not allowed",
                    {controlName, varName}));
        }
    }

    // An explicit category wins; otherwise the notebook page or main window above the control is
    // used.
    const QString category = BindingCategory.isEmpty() ? DeriveCategory(AControl) : BindingCategory;
    bool notFound = false;
    const TBoundProperty property = FindBoundProperty(AControl, PropertyName, &notFound);
    if (notFound)
        throw EBindingError(
            Format("Not found property %s for control %s (%s)", {PropertyName, controlName, ClassOf(AControl)}));

    TBinding* binding = nullptr;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The binding is added before the event checks below, so it is already in the variable's
        // list when one of them throws.
        binding = info->AddBinding(AControl, AVariable, category, property, BindOptions);
    }

    // A read-write binding needs the event that reports the user's edits, and a read-only binding
    // must not name one.
    if (BindOptions.Contains(boReadWrite) && ControlOnChangeEventName.isEmpty())
        throw EBindingError(Format("Error while binding %s to %s, with [boReadWrite] option and unknown control OnChange event",
                                   {varName, controlName}));
    if (BindOptions.Contains(boReadOnly) && !ControlOnChangeEventName.isEmpty())
        throw EBindingError(
            Format("Error while binding %s to %s, with [boReadOnly] option and non-empty control OnChange event (%s)",
                   {varName, controlName, ControlOnChangeEventName}));

    // An event the control does not have leaves a display-only binding.
    const std::optional<TControlEventKind> eventKind =
        ControlOnChangeEventName.isEmpty() ? std::nullopt : TControlEvents::EventKind(AControl, ControlOnChangeEventName);
    // An event name that the control does not offer gives no kind, so the binding only displays
    // and nothing is hooked.
    const bool hasEvent = eventKind.has_value();

    // An invalid property can only come from an empty name here, which is allowed only for custom
    // handlers (BindReadOnly and BindReadWrite) whose callbacks do all the work.
    if (!property.IsValid()) {
        if (!PropertyName.isEmpty())
            throw EBindingError(Format("Error: empty property value for property %s", {PropertyName}));
        if (!BindOptions.Contains(boCustomHandler))
            throw EBindingError(
                QStringLiteral("No required boCustomHandler option specified, while binding property is empty"));
        // For a custom read-write binding, the caller's control-change callback runs first and the
        // control's previous handler after it.
        if (BindOptions.Contains(boReadWrite) && hasEvent) {
            Hook(binding, ControlOnChangeEventName, [this, binding](QObject* sender, int button) {
                // The caller's handler is as fallible as the property conversions: recorded, and
                // kept out of the event loop like theirs.
                try {
                    if (binding->OnCustomControlChange)
                        binding->OnCustomControlChange(
                            TVariableChange{binding->Control(), binding->Variable(), crUserChange});
                    binding->SendControlUDClickEvent(sender, button);
                } catch (const std::exception& e) {
                    ++FBindingErrorsCount;
                    ExecutionHistory().HistoryLog(QStringLiteral("[ControlChange]"),
                                                  QString::fromUtf8(e.what()) + QStringLiteral("  [Binding.DebugInfo]  ") +
                                                      binding->DebugInfo());
                }
            });
        }
        return binding;
    }

    // Only read-write bindings whose control has the named event get a control-to-variable
    // handler.
    InstallPropertyHandlers(binding, PropertyName, BindOptions.Contains(boReadWrite) && hasEvent, eventKind,
                            ControlOnChangeEventName);
    return binding;
}

void TBindingEngine::InstallPropertyHandlers(TBinding* b, const QString& PropertyName, bool HasEvent,
                                             std::optional<TControlEventKind> EventKind, const QString& EventName) {
    const TBindOptions o = b->Options();
    // Only bindings that show the value get the writer installed as OnVariableChange.
    const bool showing = o.Contains(boReadOnly) || o.Contains(boReadWrite);
    const TPropKind kind = KindOf(b->Property().Property);
    const QString typeName = QString::fromLatin1(b->Property().Property.typeName());
    const QString eventName = EventName;
    // Every branch that reads the control back requires a notify event, except the plain
    // integer-value branch, which also takes an up-down click.
    const bool notify = EventKind == ekNotify;
    const auto unsupportedEvent = [&](const QString& second) {
        return EBindingError(Format("Unsupported event type %s (%s)",
                                    {EventKind == ekUpDownClick ? QStringLiteral("TUDClickEvent") : QStringLiteral("TNotifyEvent"),
                                     second}));
    };
    TVariableChangeEvent toControl;
    TControlEventHandler toVariable;
    QWidget* control = b->Control();

    // A disabled setting is all 0xFF in its raw bytes and position 0 of the control.
    const auto disabledShown = [b, o]() {
        // With boDisabledItem, a variable whose raw bytes are all 0xFF is shown as position 0, and
        // the normal writer is skipped.
        if (!o.Contains(boDisabledItem) || !b->Variable()->RawDataContainsOnly(0xFF)) return false;
        WriteProperty(b, 0);
        return true;
    };
    const auto disabledChosen = [b, o](QObject* sender) {
        // Choosing position 0 under boDisabledItem fills the raw data with 0xFF. It returns true
        // whenever position 0 was chosen, so the normal conversion is skipped, but notifies only
        // when the bytes actually changed.
        if (!o.Contains(boDisabledItem) || IntProperty(b) != 0) return false;
        const bool changed = Locked([b] {
            if (b->Variable()->RawDataContainsOnly(0xFF)) return false;
            b->Variable()->RawDataFillWith(0xFF);
            return true;
        });
        if (changed) b->SendControlChange(sender);
        return true;
    };

    switch (kind) {
    case pkInteger: {
        const bool list = IsList(control);
        if (o.Contains(boFormatted)) {
            // The formatted text selects the list item with exactly that text; a missing item
            // gives -1 (no selection). A non-list control gets the text converted to an integer.
            toControl = [b, list, disabledShown](const TVariableChange&) {
                if (disabledShown()) return;
                if (auto* cb = qobject_cast<QComboBox*>(b->Control()))
                    WriteProperty(b, cb->findText(b->Variable()->Formatted(), Qt::MatchExactly));
                else if (auto* lw = qobject_cast<QListWidget*>(b->Control())) {
                    const auto items = lw->findItems(b->Variable()->Formatted(), Qt::MatchExactly);
                    WriteProperty(b, items.isEmpty() ? -1 : lw->row(items.first()));
                } else
                    WriteProperty(b, StringToInt(b->Variable()->Formatted()));
                (void)list;
            };
            if (HasEvent) {
                // The formatted form can be read back only from a list, whose item text is parsed
                // as the integer.
                if (!list)
                    throw EBindingError(
                        Format("Unable to bind Formatted to property %s (%s), use boIntValue instead", {PropertyName, typeName}));
                toVariable = [b, disabledChosen](QObject* sender, int) {
                    if (disabledChosen(sender)) return;
                    QString text;
                    if (auto* cb = qobject_cast<QComboBox*>(b->Control()))
                        text = cb->currentText();
                    else if (auto* lw = qobject_cast<QListWidget*>(b->Control()))
                        text = lw->currentItem() ? lw->currentItem()->text() : QString();
                    // An empty selection counts as "0", and text that is not an integer also
                    // stores 0; an item "250" stores 250.
                    if (text.isEmpty()) text = QStringLiteral("0");
                    bool ok = false;
                    const int value = text.trimmed().toInt(&ok);
                    Locked([b, ok, value] { b->Variable()->SetIntValue(ok ? value : 0); });
                    b->SendControlChange(sender);
                };
            }
        } else if (o.Contains(boIntArray)) {
            toControl = [b, list, disabledShown](const TVariableChange&) {
                if (disabledShown()) return;
                // The variable's value is looked up in the binding's table and its position is
                // shown. A value that is not in the table shows as -1 on a list and as 0 on other
                // controls.
                const int i = IndexOfInt(static_cast<TIntArrayBinding*>(b)->FTabInteger, b->Variable()->IntValue());
                WriteProperty(b, i >= 0 ? i : (list ? -1 : 0));
            };
            if (HasEvent) {
                if (!notify) throw unsupportedEvent(PropertyName);
                toVariable = [b, disabledChosen](QObject* sender, int) {
                    if (disabledChosen(sender)) return;
                    auto* ab = static_cast<TIntArrayBinding*>(b);
                    const int i = IntProperty(b);
                    const int n = static_cast<int>(ab->FTabInteger.size());
                    // An index outside the table, such as -1 for no selection, falls back to the
                    // entry at the default index from SetArray, or to 0. For {5, 10, 20} with
                    // default index 1, index -1 stores 10.
                    const bool fallback = ab->FDefaultIndex >= 0 && ab->FDefaultIndex < n;
                    const int32_t value = i >= 0 && i < n ? ab->FTabInteger[i]
                                          : fallback      ? ab->FTabInteger[ab->FDefaultIndex]
                                                          : 0;
                    Locked([b, value] { b->Variable()->SetIntValue(value); });
                    b->SendControlChange(sender);
                };
            }
        } else if (o.Contains(boDoubleArray)) {
            toControl = [b, list, disabledShown](const TVariableChange&) {
                if (disabledShown()) return;
                // As the integer table, but the match goes through IndexOfDouble's rounding.
                const int i = IndexOfDouble(static_cast<TDoubleArrayBinding*>(b)->FTabDouble, b->Variable()->DoubleValue());
                WriteProperty(b, i >= 0 ? i : (list ? -1 : 0));
            };
            if (HasEvent) {
                if (!notify) throw unsupportedEvent(PropertyName);
                toVariable = [b, disabledChosen](QObject* sender, int) {
                    if (disabledChosen(sender)) return;
                    auto* ab = static_cast<TDoubleArrayBinding*>(b);
                    const int i = IntProperty(b);
                    const int n = static_cast<int>(ab->FTabDouble.size());
                    // Same fallback rule as the integer table, with 0.0 as the last resort.
                    const bool fallback = ab->FDefaultIndex >= 0 && ab->FDefaultIndex < n;
                    const double value = i >= 0 && i < n ? ab->FTabDouble[i]
                                         : fallback      ? ab->FTabDouble[ab->FDefaultIndex]
                                                         : 0.0;
                    Locked([b, value] { b->Variable()->SetDoubleValue(value); });
                    b->SendControlChange(sender);
                };
            }
        } else if (o.Contains(boIntValue) || o.Contains(boBoolValue)) {
            // With boOneBased the control counts from 0 and the variable from 1: a variable value
            // of 3 shows as 2, and choosing 2 stores 3.
            const int shift = o.Contains(boOneBased) ? 1 : 0;
            toControl = [b, shift, disabledShown](const TVariableChange&) {
                if (disabledShown()) return;
                WriteProperty(b, b->Variable()->IntValue() - shift);
            };
            if (HasEvent) {
                // An up-down click stores the control's value with no shift and no disabled-item
                // handling, and passes the clicked button on to the previous handler.
                if (EventKind == ekUpDownClick)
                    toVariable = [b](QObject* sender, int button) {
                        const int value = IntProperty(b);
                        Locked([b, value] { b->Variable()->SetIntValue(value); });
                        b->SendControlUDClickEvent(sender, button);
                    };
                else
                    toVariable = [b, shift, disabledChosen](QObject* sender, int) {
                        if (disabledChosen(sender)) return;
                        const int value = IntProperty(b) + shift;
                        Locked([b, value] { b->Variable()->SetIntValue(value); });
                        b->SendControlChange(sender);
                    };
            }
        } else {
            throw EBindingError(kIntegerOptions);
        }
        break;
    }
    case pkFloat:
        // A floating-point property takes the variable's double value unchanged, in both
        // directions.
        if (!o.Contains(boDoubleValue))
            throw EBindingError(
                QStringLiteral("No required binding option specified for Float property, use one of: boDoubleValue"));
        toControl = [b](const TVariableChange&) { WriteProperty(b, b->Variable()->DoubleValue()); };
        if (HasEvent) {
            if (!notify) throw unsupportedEvent(PropertyName);
            toVariable = [b](QObject* sender, int) {
                const double value = ReadProperty(b).toDouble();
                Locked([b, value] { b->Variable()->SetDoubleValue(value); });
                b->SendControlChange(sender);
            };
        }
        break;
    case pkEnumeration:
        if (o.Contains(boIntValue)) {
            // boIntValue writes the integer value directly, as the enumeration's ordinal or as a
            // bool converted from it.
            toControl = [b](const TVariableChange&) { WriteProperty(b, b->Variable()->IntValue()); };
        } else if (o.Contains(boBoolValue)) {
            toControl = [b](const TVariableChange&) {
                // A TBoolVariable shows its Enabled state; any other variable shows true when its
                // integer value is non-zero.
                auto* bv = dynamic_cast<TBoolVariable*>(b->Variable());
                WriteProperty(b, bv ? bv->Enabled() : b->Variable()->IntValue() != 0);
            };
        } else {
            throw EBindingError(QStringLiteral(
                "No required binding option specified for Enumeration property, use one of: boIntValue, boBoolValue"));
        }
        if (HasEvent) {
            if (!notify) throw unsupportedEvent(PropertyName);
            // boIntValue takes precedence in both directions when both options are set. A bool
            // property is read back as 1 or 0.
            const bool asBool = !o.Contains(boIntValue);
            toVariable = [b, asBool](QObject* sender, int) {
                const QVariant v = ReadProperty(b);
                const int ordinal = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toInt();
                auto* bv = dynamic_cast<TBoolVariable*>(b->Variable());
                // Only a TBoolVariable under boBoolValue is set through SetEnabled; every other
                // variable receives the ordinal.
                Locked([b, bv, asBool, ordinal] {
                    if (asBool && bv)
                        bv->SetEnabled(ordinal != 0);
                    else
                        b->Variable()->SetIntValue(ordinal);
                });
                b->SendControlChange(sender);
            };
        }
        break;
    case pkText: {
        TVariable* v = b->Variable();
        const bool isString = dynamic_cast<TStringVariable*>(v) != nullptr;
        const auto notString = [&] {
            return EBindingError(Format("Unable to bind StringValue (read mode) for variable %s (%s), it is not a %s",
                                        {v->Name(), v->ClassName(), "TStringVariable"}));
        };
        // The text options display the value or its metadata and take any variable type; the plain
        // string value requires a TStringVariable.
        if (HasTextOption(o)) {
            toControl = [b](const TVariableChange&) { WriteProperty(b, TextFor(b->Variable(), b->Options())); };
        } else if (o.Contains(boStringValue)) {
            if (!isString) throw notString();
            toControl = [b](const TVariableChange&) { WriteProperty(b, TextFor(b->Variable(), b->Options())); };
        } else if (o.Contains(boIntValue)) {
            throw EBindingError(
                Format("Unable to bind IntValue to property %s (%s), use boFormatted instead", {PropertyName, typeName}));
        } else {
            throw EBindingError(QStringLiteral("Unsupported combination of binding options"));
        }
        if (HasEvent) {
            // Reading text back is allowed only as the string value, never into formatted text or
            // metadata.
            if (!o.Contains(boStringValue))
                throw EBindingError(Format("Unable to bind property %s for variable %s (%s), use boStringValue instead",
                                           {PropertyName, v->Name(), v->ClassName()}));
            if (!isString) throw notString();
            toVariable = [b](QObject* sender, int) {
                const QString value = ReadProperty(b).toString();
                // Capturing value by reference is fine, because Locked runs the lambda before
                // returning.
                Locked([b, &value] { static_cast<TStringVariable*>(b->Variable())->SetStringValue(value); });
                b->SendControlChange(sender);
            };
        }
        break;
    }
    default:
        throw EBindingError(Format("Binding not implemented for property: %s of type: %s", {PropertyName, typeName}));
    }

    // A binding that neither reads nor writes keeps no display handler, so UpdateControl leaves it
    // untouched.
    if (showing) b->OnVariableChange = toControl;
    if (toVariable) {
        // A value the variable refuses (out of range) must not escape into the event loop: it is
        // recorded, and the control shows the variable's value again.
        Hook(b, eventName, [this, b, toVariable](QObject* sender, int button) {
            try {
                toVariable(sender, button);
            } catch (const std::exception& e) {
                ++FBindingErrorsCount;
                ExecutionHistory().HistoryLog(QStringLiteral("[ControlChange]"),
                                              QString::fromUtf8(e.what()) + QStringLiteral("  [Binding.DebugInfo]  ") +
                                                  b->DebugInfo());
                // Marking and updating the binding puts the variable's own value back into the
                // control, so the rejected edit does not remain on screen.
                b->SetRequiresUpdate(true);
                UpdateBoundControl(b);
            }
        });
    }
}

// Replaces the control's handler for the event with this binding's handler. The previous handler
// is kept in the binding, so SendControlChange can chain to it and Unhook can put it back.
void TBindingEngine::Hook(TBinding* Binding, const QString& EventName, TControlEventHandler Handler) {
    const QString name = EventName;
    TControlEvents* events = TControlEvents::For(Binding->Control());
    // A control without a TControlEvents record is left unhooked; the binding then keeps no saved
    // event, and Unhook does nothing for it.
    if (!events) return;
    Binding->SetSavedEvent(name);
    Binding->OnControlChange = Handler;
    Binding->OnSavedControlChange = events->Handler(name);
    events->SetHandler(name, std::move(Handler));
}

void TBindingEngine::Unhook(TBinding* Binding) {
    // A binding that was never hooked has nothing to give back.
    if (Binding->SavedEvent().isEmpty() || !Binding->OnControlChange) return;
    if (QWidget* control = Binding->Control()) {
        TControlEvents* events = TControlEvents::For(control);
        const auto kind = TControlEvents::EventKind(control, Binding->SavedEvent());
        // An event name the control no longer recognises is reported instead of restoring a
        // handler under it.
        if (!kind)
            throw EBindingError(Format("Unsupported event type %s (%s)", {Binding->SavedEvent(), NameOf(control)}));
        // When no handler existed before, an empty handler is installed, so the event stays bound
        // to something that does nothing.
        events->SetHandler(Binding->SavedEvent(),
                           Binding->OnSavedControlChange ? Binding->OnSavedControlChange : TControlEventHandler([](QObject*, int) {}));
    }
    Binding->SetSavedEvent(QString());
    Binding->OnControlChange = nullptr;
    Binding->OnSavedControlChange = nullptr;
}

template <class Pred> void TBindingEngine::RemoveBindings(Pred pred) {
    // Newest first, so that handlers hooked on top of each other are given back in order.
    std::vector<std::pair<TVariableBindInfo*, TBinding*>> doomed;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // Bindings are collected under the lock; each is unhooked outside it and then removed
        // under the lock again. For example, if A and then B hook the same event, B is removed
        // first and gives back A's handler, and then A restores the original.
        for (auto& info : FBoundVars)
            for (int i = 0; i < info->BindingCount(); ++i)
                if (pred(info->Binding(i))) doomed.emplace_back(info.get(), info->Binding(i));
    }
    std::reverse(doomed.begin(), doomed.end());
    for (auto& [info, binding] : doomed) {
        Unhook(binding);
        std::lock_guard lock(TVariable::AtomicSection());
        info->Remove(binding);
    }
}

TBinding* TBindingEngine::BindReadOnly(TVariable* AVariable, QWidget* AControl,
                                       const TVariableChangeEvent& VariableChangeHandler, const QString& BindingCategory) {
    // A custom read-only binding has no property; the display handler is attached after Bind
    // returns.
    TBinding* b = Bind(AVariable, AControl, QString(), TBindOptions{boReadOnly, boCustomHandler}, QString(), BindingCategory);
    b->OnVariableChange = VariableChangeHandler;
    return b;
}

TBinding* TBindingEngine::BindReadWrite(TVariable* AVariable, QWidget* AControl,
                                        const TVariableChangeEvent& VariableChangeHandler,
                                        const TVariableChangeEvent& ControlChangeHandler,
                                        const QString& ControlOnChangeEventName, const QString& BindingCategory) {
    // Bind's hook runs OnCustomControlChange, which is set here after Bind returns; an edit before
    // this assignment finds it empty and only chains to the previous handler.
    TBinding* b = Bind(AVariable, AControl, QString(), TBindOptions{boReadWrite, boCustomHandler},
                       ControlOnChangeEventName, BindingCategory);
    b->OnVariableChange = VariableChangeHandler;
    b->OnCustomControlChange = ControlChangeHandler;
    return b;
}

void TBindingEngine::Unbind(QWidget* AControl) {
    // Removes every binding of the control, on every variable.
    RemoveBindings([AControl](TBinding* b) { return b->Control() == AControl; });
}

void TBindingEngine::UnbindControls(QWidget* AParent) {
    RemoveBindings([AParent](TBinding* b) {
        // Only descendants of AParent match; a binding on AParent itself is kept.
        for (QWidget* w = b->Control() ? b->Control()->parentWidget() : nullptr; w; w = w->parentWidget())
            if (w == AParent) return true;
        return false;
    });
}

void TBindingEngine::UpdateBoundControl(TBinding* Binding) {
    // The update runs with the variable lock held, so each display handler, including the custom
    // ones, runs inside it and must not wait for the worker.
    std::lock_guard lock(TVariable::AtomicSection());
    struct TClearMark {
        TBinding* b;
        ~TClearMark() { b->SetRequiresUpdate(false); }
    } clearMark{Binding};
    try {
        Binding->UpdateControl();
    } catch (const EBindingError& e) {
        ExecutionHistory().HistoryLog(QStringLiteral("[UpdateBoundControl]"), QStringLiteral("EBindingError: ") + e.Message());
        ++FBindingErrorsCount;
        // Binding errors and other exceptions are counted separately; both are rethrown only while
        // FRaiseBindingErrors is set.
        if (FRaiseBindingErrors) throw;
    } catch (const std::exception& e) {
        ExecutionHistory().HistoryLog(QStringLiteral("[UpdateBoundControl]"),
                                      QStringLiteral("EXCEPTION ") + QString::fromLatin1(typeid(e).name()) +
                                          QStringLiteral(": ") + QString::fromUtf8(e.what()) +
                                          QStringLiteral("  [Binding.DebugInfo]  ") + Binding->DebugInfo());
        ++FBindingExceptionsCount;
        if (FRaiseBindingErrors) throw;
    }
}

template <class Pred>
void TBindingEngine::UpdateWhere(const char* what, const QString& arg, Pred pred, bool stopAfterFirst, bool logEach) {
    // Collected first: an update may run code that binds or unbinds.
    std::vector<TBinding*> due;
    {
        // Bindings are collected under the lock and updated after it is released, each through
        // UpdateBoundControl, which takes the lock again.
        std::lock_guard lock(TVariable::AtomicSection());
        for (auto& info : FBoundVars)
            for (int i = 0; i < info->BindingCount(); ++i)
                if (pred(info->Binding(i))) due.push_back(info->Binding(i));
    }
    for (TBinding* b : due) {
        if (logEach)
            ExecutionHistory().HistoryLog(QStringLiteral("BaseAppLogic"),
                                          Format(QString::fromLatin1(what) + QStringLiteral(": %s <= %s"),
                                                 {NameOf(b->Control()), b->Variable()->Name()}));
        UpdateBoundControl(b);
        // stopAfterFirst limits the pass to the first matching binding found.
        if (stopAfterFirst) break;
    }
    (void)arg;
}

namespace {
bool PassesCategory(const TBinding* b, const QString& page) {
    // An empty page name matches every binding, and a binding with no category matches every page;
    // for page "PgA", categories "PgA" and "" pass and "PgB" does not.
    return page.isEmpty() || b->Category().isEmpty() || b->Category() == page;
}
} // namespace

void ShowUnwrittenMark(QWidget* Control, bool Unwritten) {
    // The dynamic property records the current state, so repeated calls with the same state change
    // nothing.
    if (!Control || Control->property(UnwrittenProperty).toBool() == Unwritten) return;
    Control->setProperty(UnwrittenProperty, Unwritten);
    if (Unwritten) {
        // An orange glow around the control, whatever its kind: lists, check boxes, spin boxes,
        // track bars and edits look the same way "not yet in the device", the control itself
        // stays as it is (a tint read as disabled), and no style sheet (colour rules use them)
        // is touched.
        auto* glow = new QGraphicsDropShadowEffect(Control);
        glow->setObjectName(QStringLiteral("UnwrittenMark"));
        glow->setColor(QColor(0xFF, 0x7A, 0x00));
        glow->setOffset(0, 0);
        glow->setBlurRadius(9);
        // Setting the glow replaces any graphics effect the control already had.
        Control->setGraphicsEffect(glow);
    } else if (QGraphicsEffect* e = Control->graphicsEffect();
               e && e->objectName() == QLatin1String("UnwrittenMark")) {
        Control->setGraphicsEffect(nullptr);
    }
}

void TBindingEngine::ShowUnwrittenMarks() {
    const uint32_t generation = TVariable::UnwrittenGeneration();
    // Nothing is rescanned while the global unwritten generation is the one already shown.
    if (generation == FShownUnwrittenGeneration) return;
    FShownUnwrittenGeneration = generation;
    // A control that edits several variables (a chart of points) is marked while any of them is
    // not in the device yet.
    std::vector<std::pair<QWidget*, bool>> marks;
    // markOf gives each control's position in marks, so a control bound to several variables keeps
    // a single entry. One written and one unwritten variable on the same control leave it marked.
    QHash<QWidget*, size_t> markOf;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        for (const auto& info : FBoundVars) {
            const bool unwritten = info->Variable()->Unwritten();
            for (int i = 0; i < info->BindingCount(); ++i) {
                TBinding* b = info->Binding(i);
                // Only what the user edits carries the mark; a label showing the value does not.
                if (!b->Control() || !b->Options().Contains(boReadWrite)) continue;
                const auto known = markOf.constFind(b->Control());
                if (known != markOf.constEnd()) {
                    marks[*known].second = marks[*known].second || unwritten;
                } else {
                    markOf.insert(b->Control(), marks.size());
                    marks.emplace_back(b->Control(), unwritten);
                }
            }
        }
    }
    // The effects are applied outside the lock, from the collected list.
    for (const auto& [control, unwritten] : marks) ShowUnwrittenMark(control, unwritten);
}

namespace {
// The hint a control had before a long description was first shown on it.
constexpr const char* ShortHintProperty = "w5ShortHint";

void ShowLongHint(QWidget* Control, const QString& LongHint) {
    // A disabled control keeps its current hint.
    if (!Control->isEnabled()) return; // its hint says from which version it works
    // The first call stores the original tooltip; an empty LongHint later puts it back.
    if (!Control->property(ShortHintProperty).isValid()) Control->setProperty(ShortHintProperty, Control->toolTip());
    const QString hint = LongHint.isEmpty() ? Control->property(ShortHintProperty).toString() : LongHint;
    if (Control->toolTip() != hint) Control->setToolTip(hint);
}
} // namespace

void TBindingEngine::SetLongHints(bool On) {
    // Applies the change to every bound control in every window.
    FLongHints = On;
    ApplyLongHints(nullptr);
}

// Covers only read-write bindings of variables with a non-empty VarExtra, limited to Root's
// descendants when Root is given.
void TBindingEngine::ApplyLongHints(const QWidget* Root) {
    std::vector<std::pair<QWidget*, QString>> hints;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        for (const auto& info : FBoundVars) {
            const QString extra = info->Variable()->VarExtra();
            if (extra.isEmpty()) continue;
            for (int i = 0; i < info->BindingCount(); ++i) {
                QWidget* c = info->Binding(i)->Control();
                if (c && info->Binding(i)->Options().Contains(boReadWrite) && (!Root || Root->isAncestorOf(c)))
                    hints.emplace_back(c, extra);
            }
        }
    }
    // The captions of the controls, found once per window.
    QHash<QWidget*, QMultiHash<QWidget*, QLabel*>> captions;
    for (const auto& [control, extra] : hints) {
        QWidget* top = control->window();
        auto it = captions.find(top);
        if (it == captions.end()) {
            it = captions.insert(top, {});
            // Labels whose buddy is a bound control get the same hint as the control; the labels
            // are gathered once per top-level window and reused for the other controls in it.
            for (QLabel* l : top->findChildren<QLabel*>())
                if (l->buddy()) it->insert(l->buddy(), l);
        }
        // With long hints off, each control and caption goes back to its stored short hint.
        const QString shown = FLongHints ? extra : QString();
        ShowLongHint(control, shown);
        for (QLabel* caption : it->values(control)) ShowLongHint(caption, shown);
    }
}

void TBindingEngine::ProcessBindingEvents(const QString& PageName) {
    // The cyclic path: live values reach the screen here many times a second, so the history
    // (500 entries) records only the forced refreshes below, not every value that moved.
    // The flag goes before the walk: a mark made meanwhile sets it again for the next pass. A
    // pass of one page leaves the other pages' marks, and so the flag, in place.
    if (PageName.isEmpty()) {
        ShowUnwrittenMarks();
        if (!FUpdatesPending.exchange(false)) return;
    }
    // Only marked bindings of the page, plus those with no category, are updated;
    // UpdateBoundControl clears each mark.
    UpdateWhere("ProcessBindingEvents(PageName)", PageName,
                [&](TBinding* b) { return b->RequiresUpdate() && PassesCategory(b, PageName); }, false, false);
}

void TBindingEngine::ForceBindingEvents(const QString& PageName) {
    // Every binding of the page is updated whether it is marked or not, and each update is logged.
    UpdateWhere("ForceBindingEvents(PageName)", PageName, [&](TBinding* b) { return PassesCategory(b, PageName); }, false,
                true);
}

void TBindingEngine::ForceBindingEvents(TVariable* Variable) {
    // Every binding of the variable is updated, on any page.
    UpdateWhere("ForceBindingEvents(Variable)", QString(), [&](TBinding* b) { return b->Variable() == Variable; }, false,
                true);
}

void TBindingEngine::ForceBindingEvent(QWidget* AControl) { ForceBindingEvent(std::vector<QWidget*>{AControl}); }

void TBindingEngine::ForceBindingEvent(const std::vector<QWidget*>& Ctrls) {
    // With exactly one control the pass stops after its first binding, so a control bound to
    // several variables has only the first binding found refreshed.
    UpdateWhere("ForceBindingEvent(Ctrls)", QString(),
                [&](TBinding* b) { return std::find(Ctrls.begin(), Ctrls.end(), b->Control()) != Ctrls.end(); },
                Ctrls.size() == 1, true);
}

void TBindingEngine::MarkAllBindingsForUpdate(const QString& PageName) {
    std::lock_guard lock(TVariable::AtomicSection());
    for (auto& info : FBoundVars)
        for (int i = 0; i < info->BindingCount(); ++i)
            if (PassesCategory(info->Binding(i), PageName)) info->Binding(i)->SetRequiresUpdate(true);
    // Setting the flag lets the next ProcessBindingEvents call with no page name pass its early
    // return.
    FUpdatesPending = true;
}

void TBindingEngine::VariableChanged(TVariable* Variable) {
    std::lock_guard lock(TVariable::AtomicSection());
    // Called from the variable side, possibly on the worker thread, so it only marks bindings and
    // never writes to a control.
    if (!Variable) {
        // The UI state's "modified" flag changed, with no variable: mark everything, so the
        // user-interface thread brings every control up to date on its next cycle. Controls are
        // never touched from here, which may be the worker thread.
        for (auto& info : FBoundVars) info->SetChanged(true);
        FUpdatesPending = true;
        return;
    }
    // A variable with no bindings changes nothing and leaves the pending flag as it was.
    if (TVariableBindInfo* info = FBindInfoOf.value(Variable, nullptr)) {
        for (int i = 0; i < info->BindingCount(); ++i) info->Binding(i)->SetRequiresUpdate(true);
        FUpdatesPending = true;
    }
}

void TBindingEngine::RefreshVariables(TVariableList* AModule, bool Notify, TSectionName Section) {
    const QString section = SectionNameText(Section);
    std::lock_guard lock(TVariable::AtomicSection());
    for (auto& info : FBoundVars) {
        TVariable* v = info->Variable();
        // Only bound variables that AModule finds by full name are refreshed, and a null module
        // refreshes none. An empty section text accepts every section.
        if (!AModule || !AModule->Variable(v->FullName())) continue;
        if (!section.isEmpty() && v->Section() != section) continue;
        v->Refresh(false);
        // Without Notify the values are refreshed but no control is scheduled to show them.
        if (Notify) {
            for (int i = 0; i < info->BindingCount(); ++i) info->Binding(i)->SetRequiresUpdate(true);
            FUpdatesPending = true;
        }
    }
}

void TBindingEngine::UpdateComboUsingTabIndex(QComboBox* Combo, TVariable* Variable, const std::vector<double>& Table) {
    int index = -1;
    const double value = Variable->LockedDoubleValue();
    // Here the comparison is exact after the 900 shift, without IndexOfDouble's rounding. The
    // first match wins, and no match sets index -1, which clears the selection.
    for (size_t i = 0; i < Table.size() && index < 0; ++i)
        if (Table[i] + 900.0 == value + 900.0) index = static_cast<int>(i);
    // Signals are not blocked, so the combo's own change handlers see this as a change.
    Combo->setCurrentIndex(index);
}

void TBindingEngine::UpdateComboUsingTabIndex(QComboBox* Combo, TVariable* Variable, const std::vector<int32_t>& Table) {
    // An integer value that is not in the table gives -1 and clears the selection.
    Combo->setCurrentIndex(IndexOfInt(Table, Variable->LockedIntValue()));
}

void TBindingEngine::ChangeVariableUsingComboIndex(QComboBox* Combo, TVariable* Variable, int FallbackIndex,
                                                   const std::vector<double>& Table) {
    const int i = Combo->currentIndex();
    const int n = static_cast<int>(Table.size());
    const bool fallback = FallbackIndex >= 0 && FallbackIndex < n;
    // Same fallback rule as the array bindings: the selected entry, else the entry at
    // FallbackIndex, else 0.
    const double value = i >= 0 && i < n ? Table[i] : fallback ? Table[FallbackIndex] : 0.0;
    Locked([Variable, value] { Variable->SetDoubleValue(value); });
}

void TBindingEngine::ChangeVariableUsingComboIndex(QComboBox* Combo, TVariable* Variable, int FallbackIndex,
                                                   const std::vector<int32_t>& Table) {
    const int i = Combo->currentIndex();
    const int n = static_cast<int>(Table.size());
    const bool fallback = FallbackIndex >= 0 && FallbackIndex < n;
    const int32_t value = i >= 0 && i < n ? Table[i] : fallback ? Table[FallbackIndex] : 0;
    Locked([Variable, value] { Variable->SetIntValue(value); });
}

// Selects the item whose user data equals the variable's integer value, or clears the selection
// when no item has it. Signals are blocked so that this is not taken for a user's choice.
TVariableChangeEvent CodeListShowHandler() {
    return [](const TVariableChange& c) {
        auto* list = qobject_cast<QComboBox*>(c.Control);
        if (!list) return;
        const int index = list->findData(QVariant(int(c.Variable->IntValue())));
        // The selection is left alone when it already matches, so no repaint happens.
        if (index == list->currentIndex()) return;
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(index);
    };
}

// Updating lets the page suspend the handler while it is filling the list; the flag it points to
// must outlive the handler. With no selection, the variable is left as it is.
TVariableChangeEvent CodeListTakeHandler(const bool* Updating) {
    return [Updating](const TVariableChange& c) {
        auto* list = qobject_cast<QComboBox*>(c.Control);
        if ((Updating && *Updating) || !list || list->currentIndex() < 0) return;
        const int code = list->currentData().toInt();
        std::lock_guard lock(TVariable::AtomicSection());
        // The selected item's user data is stored as the variable's integer value under the
        // variable lock.
        c.Variable->SetIntValue(code);
    };
}

} // namespace w5
