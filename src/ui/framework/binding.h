#pragma once
// Bindings tie a property of a control to a variable of the UI state. Variable to control is
// deferred: a change only marks the variable's bindings (on any thread, inside the variable
// lock), and the user-interface thread writes the marked ones into their controls on its cyclic
// update. Control to variable is immediate: the binding's handler sits in front of the form's own
// handler of the control's change event, writes the variable, then calls the form's handler.
//
// Properties are found by name through Qt's meta-object system; a dotted path reaches a property
// of a sub-object. The control names of the form (ItemIndex, Checked, Caption, Text, Position,
// Hint, ...) are understood besides Qt's own property names.

#include "variables/errors.h"
#include "variables/method.h"
#include "variables/sections.h"
#include "variables/variable.h"
#include "variables/variable_list.h"
#include "ui/framework/control_events.h"

#include <QHash>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QWidget;

namespace w5 {

enum TBindOption : uint8_t {
    boReadOnly,
    boReadWrite,
    boCustomHandler,
    boIntValue,
    boDoubleValue,
    boFormatted,
    boBoolValue,
    boStringValue,
    boVarUnit,
    boVarDesc,
    boVarHint,
    boVarExtra,
    boDblUnit,
    boDblDesc,
    boDblHint,
    boDblExtra,
    boIntArray,
    boDoubleArray,
    boOneBased,
    boDisabledItem,
};
// Bit n for the n-th option, as option sets are stored in event tables.
using TBindOptions = TEnumSet<TBindOption, 20>;

enum TChangeReason : uint8_t { crInternal, crUserChange, crImmediate };
using TChangeReasons = TEnumSet<TChangeReason, 3>;

struct TVariableChange {
    QWidget* Control = nullptr;
    TVariable* Variable = nullptr;
    TChangeReason Reason = crInternal;
};
using TVariableChangeEvent = TMethod<void(const TVariableChange&)>;

class EBindingError : public EError {
public:
    using EError::EError;
};

// A property found by name: the object owning it and its meta-property (invalid for bindings
// that have no property).
struct TBoundProperty {
    QPointer<QObject> Instance;
    QMetaProperty Property;
    bool IsValid() const { return Instance && Property.isValid(); }
};

class TBinding {
public:
    TBinding(QWidget* AControl, TVariable* Variable, const QString& Category, const TBoundProperty& AProperty,
             TBindOptions Options);
    virtual ~TBinding() = default;

    QWidget* Control() const { return FControl; }
    TVariable* Variable() const { return FVariable; }
    const QString& Category() const { return FCategory; }
    QObject* Instance() const { return FProperty.Instance; }
    const TBoundProperty& Property() const { return FProperty; }
    TBindOptions Options() const { return FOptions; }
    TChangeReasons ChangeReasons() const { return TChangeReasons::FromBits(FChangeReasons.load()); }
    bool RequiresUpdate() const { return FChangeReasons.load() != 0; }
    void SetRequiresUpdate(bool Value);
    const QString& DebugInfo() const { return FDebugInfo; }

    // The hooked change event and the handlers around it.
    const QString& SavedEvent() const { return FSavedEvent; }
    void SetSavedEvent(const QString& Value) { FSavedEvent = Value; }
    TControlEventHandler OnSavedControlChange;
    TControlEventHandler OnControlChange;
    TVariableChangeEvent OnVariableChange;
    TVariableChangeEvent OnCustomControlChange;

    // Writes the variable into the control (raises EBindingError on failure).
    void UpdateControl();
    void SendControlChange(QObject* Sender);
    void SendControlUDClickEvent(QObject* Sender, int Button);

    virtual void SetArray(const std::vector<int32_t>& Values, int32_t Default);
    virtual void SetArray(const std::vector<double>& Values, double Default);
    virtual const char* ClassName() const { return "TBinding"; }

private:
    QPointer<QWidget> FControl;
    TVariable* FVariable;
    QString FCategory;
    std::atomic<uint32_t> FChangeReasons{0};
    TBoundProperty FProperty;
    TBindOptions FOptions;
    QString FSavedEvent;
    QString FDebugInfo;
};

class TIntArrayBinding : public TBinding {
public:
    using TBinding::TBinding;
    void SetArray(const std::vector<int32_t>& Values, int32_t Default) override;
    const char* ClassName() const override { return "TIntArrayBinding"; }
    std::vector<int32_t> FTabInteger;
    int32_t FDefaultIndex = -1;
};

class TDoubleArrayBinding : public TBinding {
public:
    using TBinding::TBinding;
    void SetArray(const std::vector<double>& Values, double Default) override;
    const char* ClassName() const override { return "TDoubleArrayBinding"; }
    std::vector<double> FTabDouble;
    int32_t FDefaultIndex = -1;
};

class TVariableBindInfo {
public:
    explicit TVariableBindInfo(TVariable* Variable) : FVariable(Variable) {}
    TVariable* Variable() const { return FVariable; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value);
    int BindingCount() const { return static_cast<int>(FBindings.size()); }
    TBinding* Binding(int Index) const { return FBindings.at(static_cast<size_t>(Index)).get(); }
    TBinding* AddBinding(QWidget* AControl, TVariable* Variable, const QString& Category,
                         const TBoundProperty& AProperty, TBindOptions Options);
    void Remove(TBinding* Binding);

private:
    TVariable* FVariable;
    bool FChanged = false;
    std::vector<std::unique_ptr<TBinding>> FBindings;
};

// The binding engine of the application logic: it owns every binding.
class TBindingEngine {
public:
    TBindingEngine();
    virtual ~TBindingEngine();
    TBindingEngine(const TBindingEngine&) = delete;
    TBindingEngine& operator=(const TBindingEngine&) = delete;

    TBinding* Bind(TVariable* AVariable, QWidget* AControl, const QString& PropertyName, TBindOptions BindOptions,
                   const QString& ControlOnChangeEventName = {}, const QString& BindingCategory = {});
    TBinding* BindReadOnly(TVariable* AVariable, QWidget* AControl, const TVariableChangeEvent& VariableChangeHandler,
                           const QString& BindingCategory = {});
    TBinding* BindReadWrite(TVariable* AVariable, QWidget* AControl, const TVariableChangeEvent& VariableChangeHandler,
                            const TVariableChangeEvent& ControlChangeHandler, const QString& ControlOnChangeEventName,
                            const QString& BindingCategory = {});
    void Unbind(QWidget* AControl);
    void UnbindControls(QWidget* AParent);

    void UpdateBoundControl(TBinding* Binding);
    void ProcessBindingEvents(const QString& PageName);
    void ForceBindingEvents(const QString& PageName);
    void ForceBindingEvents(TVariable* Variable);
    void ForceBindingEvent(QWidget* AControl);
    void ForceBindingEvent(const std::vector<QWidget*>& Ctrls);
    void MarkAllBindingsForUpdate(const QString& PageName);
    // Marks each control bound read-write to a variable the device does not hold yet (see
    // TVariable::Unwritten) and unmarks it once written; the cyclic pass calls it.
    void ShowUnwrittenMarks();
    // The long descriptions of settings (the variables' extra texts) as the hints of the controls
    // bound read-write to them and of those controls' captions (labels whose buddy they are),
    // while `On`; otherwise the controls keep the hints they had. ApplyLongHints shows them again
    // under `Root` (everywhere when null) after a page changed its controls' hints or the
    // language changed; a disabled control keeps the hint that says why it is disabled.
    void SetLongHints(bool On);
    bool LongHints() const { return FLongHints; }
    void ApplyLongHints(const QWidget* Root);
    void RefreshVariables(TVariableList* AModule, bool Notify, TSectionName Section);

    // The UI state's OnVariableChange: marks the variable's bindings (any thread).
    void VariableChanged(TVariable* Variable);

    // A handler of a control event failed on the user-interface thread: it is written to the
    // history and counted with the update exceptions, which the main window shows, and goes no
    // further (an exception must never unwind through Qt's event loop).
    void ReportHandlerException(const QString& Source, const QString& Text);

    int BindingErrorsCount() const { return FBindingErrorsCount.load(); }
    int BindingExceptionsCount() const { return FBindingExceptionsCount.load(); }
    bool RaiseBindingErrors() const { return FRaiseBindingErrors; }
    void SetRaiseBindingErrors(bool Value) { FRaiseBindingErrors = Value; }

    // How a list bound to `Variable` shows the value `ConfigText` (as configuration files write
    // it): the list's item for it in `Text`, and the unit label beside the list in `Unit` (empty
    // when there is none). False when no list shows the variable or none of its items is that value.
    bool ListShows(TVariable* Variable, const QString& ConfigText, QString& Text, QString& Unit) const;

    int BoundVariableCount() const;
    TVariableBindInfo* BindInfo(TVariable* Variable) const;

    static void UpdateComboUsingTabIndex(QComboBox* Combo, TVariable* Variable, const std::vector<double>& Table);
    static void UpdateComboUsingTabIndex(QComboBox* Combo, TVariable* Variable, const std::vector<int32_t>& Table);
    static void ChangeVariableUsingComboIndex(QComboBox* Combo, TVariable* Variable, int FallbackIndex,
                                              const std::vector<double>& Table);
    static void ChangeVariableUsingComboIndex(QComboBox* Combo, TVariable* Variable, int FallbackIndex,
                                              const std::vector<int32_t>& Table);

private:
    void InstallPropertyHandlers(TBinding* Binding, const QString& PropertyName, bool HasEvent,
                                 std::optional<TControlEventKind> EventKind, const QString& EventName);
    void Hook(TBinding* Binding, const QString& EventName, TControlEventHandler Handler);
    void Unhook(TBinding* Binding);
    template <class Pred> void RemoveBindings(Pred pred);
    template <class Pred>
    void UpdateWhere(const char* what, const QString& arg, Pred pred, bool stopAfterFirst, bool logEach);

    std::vector<std::unique_ptr<TVariableBindInfo>> FBoundVars; // changed only inside the variable lock
    QHash<TVariable*, TVariableBindInfo*> FBindInfoOf;
    // Set whenever a binding is marked for update (on any thread); the cyclic pass looks through
    // the bindings only when it is set, so a screen with nothing new costs no walk over every
    // binding of every page.
    std::atomic<bool> FUpdatesPending{false};
    std::atomic<int> FBindingErrorsCount{0};
    std::atomic<int> FBindingExceptionsCount{0};
    bool FRaiseBindingErrors = false;
    uint32_t FShownUnwrittenGeneration = 0;
    bool FLongHints = false;
};

// The dynamic property a control carries while its value is not yet in the device.
inline constexpr const char* UnwrittenProperty = "Unwritten";
// Shows or removes that mark on one control.
void ShowUnwrittenMark(QWidget* Control, bool Unwritten);

// Finds a property by a (dotted) name; Instance is null when not found.
TBoundProperty FindBoundProperty(QObject* Control, const QString& PropertyName, bool* NotFound);

// The two handlers of a list whose items carry codes (a combo box with the code as item data)
// bound read-write to the code variable: a device change selects the item carrying the code, the
// user's choice writes its code. While `*Updating` is set the list is being refilled, which is no
// choice of the user's and writes nothing.
TVariableChangeEvent CodeListShowHandler();
TVariableChangeEvent CodeListTakeHandler(const bool* Updating);

} // namespace w5
