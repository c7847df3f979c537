#pragma once
// Lists of variables, the device and UI states built from them, and the copies between the two.
//
// Each device module owns a device state (written on the worker thread with what the device
// answered) and a UI state with the same variables in the same order followed by program-side
// ones. The global device state gathers every module's device variables, the global UI state
// mirrors them index for index and appends the UI-only variables. Values move between the two
// only through the copies below, by index and by section.

#include "variables/sections.h"
#include "variables/variable.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace w5 {

class TGlobalDevState;
class TGlobalUIState;

class TVariableList {
public:
    TVariableList();
    virtual ~TVariableList();
    TVariableList(const TVariableList&) = delete;
    TVariableList& operator=(const TVariableList&) = delete;

    // Appends; the very same object again does nothing, another variable of the same full name
    // (section and name) raises.
    void Add(TVariable* Variable);
    // Adds Other's variables [StartIdx, EndIdx); EndIdx < 0 means up to the end.
    void Append(const TVariableList& Other, int StartIdx, int EndIdx);

    int VariableCount() const { return static_cast<int>(FVariablesList.size()); }
    TVariable* Variable(int Index) const { return FVariablesList.at(static_cast<size_t>(Index)); }
    // The last variable with this name, or nullptr. "Section:Name" matches the full name, a plain
    // name matches the name alone.
    TVariable* Variable(const QString& Name) const;
    int IndexOf(const TVariable* Variable) const;
    // The indexes of a section's variables, ascending; null when the section has none. Kept up
    // to date by Add, so once the lists are merged a section copy visits only its own variables.
    const std::vector<int>* SectionIndexes(const QString& Section) const;

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value);

    virtual void SyncEvents(TVariableList& Other);
    void MarkAllVariablesClean();
    virtual void ClearValues();
    virtual void ClearValues(const QString& SectionName);
    virtual void ResetDefaultValues(const QString& Category);

    virtual void CopyFrom(TVariableList& Other, TVariableCopyOptions CopyOptions);
    virtual void CopyFrom(TVariableList& Other, const QString& Category, TVariableCopyOptions CopyOptions);
    virtual void CopyFrom(TVariableList& Other, TVariable* Variable);

protected:
    std::vector<TVariable*> FVariablesList;
    bool FOwnsObjects = true;

private:
    // Full names and plain names to the variable; a module's state holds thousands of variables,
    // so neither adding nor finding one may walk the whole list.
    QHash<QString, TVariable*> FByFullName;
    QHash<QString, TVariable*> FByName; // the last variable of each name
    QHash<QString, std::vector<int>> FSectionIndexes;
};

// A module's device state (and, through derivation, its UI state).
class TBaseDevState : public TVariableList {
public:
    explicit TBaseDevState(TGlobalDevState* AParent);

    TGlobalDevState* Parent() const { return FParent; }

    // Appends all of this state's variables to the parent.
    virtual void Merge(bool DevStateOnly);
    // Called by a module's UI state with its device state: in the first pass (DevStateOnly) the
    // device state joins the global device state and the mirrored prefix of the UI state joins
    // the global UI state; in the second pass the UI-only rest follows.
    void Merge(bool DevStateOnly, TBaseDevState* ADevState, TBaseDevState* AUIState);
    // A UI state computes its derived values here after each copy from the device state.
    virtual void CopyExtraFromDevState() {}

protected:
    TGlobalDevState* FParent = nullptr;
};

class TGlobalDevState : public TVariableList {
public:
    TGlobalDevState();
    void AddState(TBaseDevState* DevState);
    const std::vector<TBaseDevState*>& DevStateList() const { return FDevStateList; }

    void InternalCopyFrom(TVariableList& Other, TVariableCopyOptions CopyOptions) { CopyFrom(Other, CopyOptions); }
    void InternalCopyFrom(TVariableList& Other, const QString& Category, TVariableCopyOptions CopyOptions) {
        CopyFrom(Other, Category, CopyOptions);
    }
    void InternalCopyFrom(TVariableList& Other, TVariable* Variable) { CopyFrom(Other, Variable); }

protected:
    std::vector<TBaseDevState*> FDevStateList;
};

// What the UI state needs of the device manager: its atomic section (always taken before the
// variable lock) and whether settings are being written right now. The device state belongs to
// whoever holds the atomic section (the worker for a whole cycle step), so copies between the
// states run inside it.
class IStateManager {
public:
    virtual ~IStateManager() = default;
    virtual void EnterAtomicSection() = 0;
    virtual void LeaveAtomicSection() = 0;
    virtual bool WritingSettingsToDevice() const = 0;
};

struct TUIStateChange {
    TGlobalUIState* Source = nullptr;
    TVariable* Variable = nullptr;
    QString Reason;
};
using TUIStateChangeEvent = TMethod<void(const TUIStateChange&)>;
using TCheckNotifyVariableChange = TMethod<bool()>;

class TGlobalUIState : public TGlobalDevState {
public:
    TGlobalUIState();

    void SetManager(IStateManager* Manager) { FManager = Manager; }
    TVariableList* DevState() const { return FDevState; }
    int VariablesCountInDevState() const { return FVariablesCountInDevState; }

    void SyncEvents(TVariableList& Other) override;
    void ClearValues() override;
    void ClearValues(const QString& SectionName) override;

    // Resets run under the variable lock: the worker resets the UI state when it identifies a
    // device while the user-interface thread may be reading it.
    void ResetDefaultValues(const QString& Category) override;

    // The copies between the states take the manager's atomic section, then the variable lock
    // for each variable, so a copy made on the user-interface thread never meets the worker
    // half-way through decoding an answer into the device state.
    void CopyFromDevState(TVariableCopyOptions CopyOptions) { CopyFromDevState(QString(), CopyOptions); }
    void CopyFromDevState(const QString& Category, TVariableCopyOptions CopyOptions);
    void CopyToDevState(TVariableCopyOptions CopyOptions) { CopyToDevState(QString(), CopyOptions); }
    void CopyToDevState(const QString& Category, TVariableCopyOptions CopyOptions);
    void CopyVariableFromDevState(TVariable* Variable);
    bool CompareRawDataFromDevState(TVariable* Variable);

    void CopyFrom(TVariableList& Other, TVariableCopyOptions CopyOptions) override;
    void CopyFrom(TVariableList& Other, const QString& Category, TVariableCopyOptions CopyOptions) override;
    using TGlobalDevState::CopyFrom;

    // The OnChange handler of every UI variable.
    void VariableChanged(TVariable* Source, TVariableReasonChange Change);

    void SetModificationState(bool Value, TVariable* Variable);
    void SetModificationState(bool Value, const QString& Reason);
    bool Modified() const { return FModified.load(); }
    // Sets the "modified" mark. Clearing a set mark marks every bound control for rewriting; a
    // mark that stays as it was is forwarded only under NotifyAllChanges (twice under
    // DoubleNotifyChanges, as every change is).
    void SetModified(bool Value);
    // Nothing is unsaved any more: the variables' Unwritten marks go with the modified mark.
    void ForgetUnwritten();

    void PrepareTranslatableStrings();
    void TranslateVariables();
    virtual void CreateLocalVariables() {}

    // Switches. The worker reads them while the user-interface thread sets them, hence atomics.
    std::atomic<bool> PreventCopyFromDevState{false};
    std::atomic<bool> PreventCopyToDevState{false};
    std::atomic<bool> DoubleNotifyChanges{false};
    std::atomic<bool> MonitorChanges{true};
    std::atomic<bool> NotifyAllChanges{false};
    std::atomic<bool> RefreshAllVariables{false};

    TUIStateChangeEvent OnModified;
    TVariableEvent OnVariableChange;
    TCheckNotifyVariableChange CheckNotifyVariableChange;

    // While alive, changes made by this thread are the program's own, not the user's. Changes
    // made by other threads meanwhile (a user edit during a worker copy) still count.
    class TPreventModifications {
    public:
        explicit TPreventModifications(TGlobalUIState& State);
        ~TPreventModifications();
        TPreventModifications(const TPreventModifications&) = delete;
        TPreventModifications& operator=(const TPreventModifications&) = delete;

    private:
        TGlobalUIState& FState;
    };
    bool PreventModificationsOnThisThread() const;

    // The UI state belongs to the thread that created it (the user-interface thread). Any other
    // thread changes it only while holding the variable lock; debug builds stop at the first
    // change that breaks the rule (checked on every notified change).
    void CheckWriterOwnsVariable(const TVariable* Variable) const;

private:
    class TAtomicSectionGuard;
    void NotifyModified(TVariable* Variable, const QString& Reason);
    void RunCopyExtraFromDevState();

    TVariableList* FDevState = nullptr;
    IStateManager* FManager = nullptr;
    int FVariablesCountInDevState = 0;
    std::atomic<bool> FModified{false};
    std::thread::id FOwnerThread = std::this_thread::get_id();
    std::vector<std::pair<std::thread::id, int>> FPreventModificationThreads; // under the variable lock
    std::vector<TVariableTranslation> FVariablesTranslation;
};

} // namespace w5
