/*
 * Keeps variables in lists indexed by position, full name, plain name and section, and moves
 * values between a device state and a UI state. Module states merge into global lists through
 * Append and Add, so the global UI state's first VariablesCountInDevState entries pair by index
 * with the global device state's. SyncEvents binds the UI state to its device state and makes a
 * first full copy. Later copies go through CopyFrom, which matches variables by index and by
 * section. Every UI variable's OnChange lands in VariableChanged, which sets the Unwritten and
 * modified marks unless the change is the program's own.
 */
#include "variables/variable_list.h"

#include "text/format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace w5 {

// ---------------------------------------------------------------- TVariableList

TVariableList::TVariableList() = default;

// Variables are deleted newest first, and only when the list owns them. The global states turn
// ownership off in their constructor, so destroying them never deletes the module states'
// variables.
TVariableList::~TVariableList() {
    if (!FOwnsObjects) return;
    for (auto it = FVariablesList.rbegin(); it != FVariablesList.rend(); ++it) delete *it;
}

// The index is recorded before push_back, so VariableCount() is the new variable's position: the
// first variable added to an empty list is recorded as 0 under its section. FByName is overwritten
// on each insert, so the latest variable of a plain name wins.
void TVariableList::Add(TVariable* Variable) {
    if (!Variable) return;
    const QString fullName = Variable->FullName();
    if (TVariable* existing = FByFullName.value(fullName, nullptr)) {
        if (existing == Variable) return;
        throw EVariableError(Format("%s named \"%s\" already exists", {Variable->ClassName(), fullName}));
    }
    FSectionIndexes[Variable->Section()].push_back(VariableCount());
    FVariablesList.push_back(Variable);
    FByFullName.insert(fullName, Variable);
    FByName.insert(Variable->Name(), Variable);
}

// A negative end means everything, and out-of-range bounds are clamped. With Other holding 10
// variables, (4, -1) adds 4..9, (0, 20) adds 0..9 and (-3, 2) adds 0..1. A duplicate full name
// throws in Add and leaves the earlier variables already added.
void TVariableList::Append(const TVariableList& Other, int StartIdx, int EndIdx) {
    if (EndIdx < 0) EndIdx = Other.VariableCount();
    EndIdx = std::min(EndIdx, Other.VariableCount());
    for (int i = std::max(StartIdx, 0); i < EndIdx; ++i) Add(Other.Variable(i));
}

TVariable* TVariableList::Variable(const QString& Name) const {
    // Any name with a colon is looked up only by full name and never falls back to the plain-name
    // table.
    if (Name.contains(QLatin1Char(':'))) return FByFullName.value(Name, nullptr);
    return FByName.value(Name, nullptr);
}

const std::vector<int>* TVariableList::SectionIndexes(const QString& Section) const {
    const auto it = FSectionIndexes.constFind(Section);
    // The pointer is into the hash itself, so don't keep it across a later Add, which may insert
    // into the hash.
    return it == FSectionIndexes.cend() ? nullptr : &it.value();
}

int TVariableList::IndexOf(const TVariable* Variable) const {
    // This is a linear search; -1 means the variable is not in this list.
    const auto it = std::find(FVariablesList.begin(), FVariablesList.end(), Variable);
    return it == FVariablesList.end() ? -1 : static_cast<int>(it - FVariablesList.begin());
}

void TVariableList::SetOwnsObjects(bool Value) {
    if (Value == FOwnsObjects) return;
    // The destructor applies the flag to every entry, so it may only change while there is nothing
    // to delete or leak.
    if (!FVariablesList.empty()) throw EVariableError(QStringLiteral("Unable to change OwnsObjects, the list is not empty"));
    FOwnsObjects = Value;
}

void TVariableList::SyncEvents(TVariableList& Other) {
    // Pairs variables by index over the shorter list. A full-name mismatch throws at the first bad
    // index, after the indexes before it have already taken the handlers.
    const int n = std::min(VariableCount(), Other.VariableCount());
    for (int i = 0; i < n; ++i) {
        TVariable* theirs = Other.Variable(i);
        TVariable* mine = Variable(i);
        if (theirs->FullName() != mine->FullName())
            throw EVariableError(Format("Incompatible variables at index %d (%s - %s)",
                                        {i, theirs->FullName(), mine->FullName()}));
        mine->SetOnRawToValue(theirs->OnRawToValue());
        mine->SetOnValueToRaw(theirs->OnValueToRaw());
        mine->SetOnValueToString(theirs->OnValueToString());
    }
}

void TVariableList::MarkAllVariablesClean() {
    // Clears the Dirty and Unwritten marks of every variable under one hold of the lock.
    std::lock_guard lock(TVariable::AtomicSection());
    for (TVariable* v : FVariablesList) {
        v->SetDirty(false);
        v->SetUnwritten(false);
    }
}

void TVariableList::ClearValues() {
    for (TVariable* v : FVariablesList) v->Clear(true);
}

void TVariableList::ClearValues(const QString& SectionName) {
    // An unknown section does nothing.
    if (const std::vector<int>* indexes = SectionIndexes(SectionName))
        for (int i : *indexes) Variable(i)->Clear(true);
}

// Category is looked up as a section name, and an empty one means every variable. Read-only
// variables are cleared, because they have no default to return to.
void TVariableList::ResetDefaultValues(const QString& Category) {
    const auto reset = [](TVariable* v) {
        if (v->ReadOnly())
            v->Clear(true);
        else
            v->ResetDefault(true);
    };
    if (Category.isEmpty()) {
        for (TVariable* v : FVariablesList) reset(v);
    } else if (const std::vector<int>* indexes = SectionIndexes(Category)) {
        for (int i : *indexes) reset(Variable(i));
    }
}

void TVariableList::CopyFrom(TVariableList& Other, TVariableCopyOptions CopyOptions) {
    TVariableList::CopyFrom(Other, QString(), CopyOptions);
}

void TVariableList::CopyFrom(TVariableList& Other, const QString& Category, TVariableCopyOptions CopyOptions) {
    // Only the first min(count) indexes are paired, so UI-only variables past the device state's
    // count are never touched.
    const int n = std::min(VariableCount(), Other.VariableCount());
    const bool toDevState = CopyOptions.Contains(vcopyToDevState);
    const bool fromDevState = CopyOptions.Contains(vcopyFromDevState);
    const bool readOnly = CopyOptions.Contains(vcopyReadOnly);
    const bool writeOnly = CopyOptions.Contains(vcopyWriteOnly);
    // Only vcCopyData is ignored by VariableChanged, so a refresh copy can still set the modified
    // mark unless the caller holds TPreventModifications.
    const TVariableReasonChange reason = CopyOptions.Contains(vcopyRefreshVariables) ? vcCopyRefresh : vcCopyData;
    // One lock for the whole copy: the other thread sees the section before or after, never half.
    std::lock_guard lock(TVariable::AtomicSection());
    // Written values are no longer the user's pending edits, whatever the filter below takes.
    if (toDevState)
        for (int i = 0; i < n; ++i) Other.Variable(i)->SetDirty(false);
    const auto copy = [&](int i) {
        TVariable* src = Other.Variable(i);
        TVariable* dst = Variable(i);
        // A variable is copied only when a requested flag matches the source: vcopyReadOnly takes
        // read-only sources and vcopyWriteOnly takes writable ones. With only vcopyWriteOnly, a
        // read-only source is skipped; with neither flag, nothing is copied.
        if (!((readOnly && src->ReadOnly()) || (writeOnly && !src->ReadOnly()))) return;
        // A user's edit that has not been written yet wins over what the device reports.
        if (fromDevState && dst->Dirty()) return;
        dst->SetRawDataInternal(src->RawData(), true, reason);
    };
    if (Category.isEmpty()) {
        for (int i = 0; i < n; ++i) copy(i);
    } else if (const std::vector<int>* indexes = Other.SectionIndexes(Category)) {
        // The lists mirror each other index for index: the source's section is the destination's.
        for (int i : *indexes) {
            // Section indexes are ascending, so the first index past the shared length ends the
            // loop.
            if (i >= n) break;
            copy(i);
        }
    }
}

void TVariableList::CopyFrom(TVariableList& Other, TVariable* Variable) {
    // The variable is located in this list and its source is taken at the same index in Other; if
    // it is absent or out of Other's range, nothing happens.
    const int index = IndexOf(Variable);
    if (index < 0 || index >= Other.VariableCount()) return;
    std::lock_guard lock(TVariable::AtomicSection());
    Variable->SetRawDataInternal(Other.Variable(index)->RawData(), true, vcCopyData);
}

// ---------------------------------------------------------------- TBaseDevState, TGlobalDevState

TBaseDevState::TBaseDevState(TGlobalDevState* AParent) : FParent(AParent) {
    // AddState ignores repeats, so a state is listed once.
    if (FParent) FParent->AddState(this);
}

void TBaseDevState::Merge(bool) {
    // The flag is ignored and everything is appended; a full name the parent already holds makes
    // Append throw.
    if (FParent) FParent->Append(*this, 0, -1);
}

void TBaseDevState::Merge(bool DevStateOnly, TBaseDevState* ADevState, TBaseDevState* AUIState) {
    // Example: a device state of 40 variables and a UI state of 55. In the first pass the device's
    // 40 go to its parent and UI indexes 0..39 go to the UI's parent; in the second pass 40..54
    // follow. Without a device state, mirrored is 0, so the first pass adds nothing from the UI
    // state.
    const int mirrored = ADevState ? ADevState->VariableCount() : 0;
    if (DevStateOnly) {
        if (ADevState) ADevState->Merge(true);
        if (AUIState && AUIState->FParent) AUIState->FParent->Append(*AUIState, 0, mirrored);
    } else if (AUIState && AUIState->FParent) {
        AUIState->FParent->Append(*AUIState, mirrored, -1);
    }
}

// The global device state holds the module states' variables without owning them.
TGlobalDevState::TGlobalDevState() { FOwnsObjects = false; }

void TGlobalDevState::AddState(TBaseDevState* DevState) {
    // Null and repeated states are ignored.
    if (DevState && std::find(FDevStateList.begin(), FDevStateList.end(), DevState) == FDevStateList.end())
        FDevStateList.push_back(DevState);
}

// ---------------------------------------------------------------- TGlobalUIState

class TGlobalUIState::TAtomicSectionGuard {
public:
    // Without a manager the guard does nothing; otherwise the destructor leaves the section even
    // when the body throws.
    explicit TAtomicSectionGuard(IStateManager* m) : FManager(m) {
        if (FManager) FManager->EnterAtomicSection();
    }
    ~TAtomicSectionGuard() {
        if (FManager) FManager->LeaveAtomicSection();
    }
    TAtomicSectionGuard(const TAtomicSectionGuard&) = delete;
    TAtomicSectionGuard& operator=(const TAtomicSectionGuard&) = delete;

private:
    IStateManager* FManager;
};

// Each thread keeps a counter, so nested scopes on one thread count up and the entry lasts until
// the outermost scope ends.
TGlobalUIState::TPreventModifications::TPreventModifications(TGlobalUIState& State) : FState(State) {
    std::lock_guard lock(TVariable::AtomicSection());
    const auto id = std::this_thread::get_id();
    for (auto& entry : FState.FPreventModificationThreads) {
        if (entry.first == id) {
            ++entry.second;
            return;
        }
    }
    FState.FPreventModificationThreads.emplace_back(id, 1);
}

TGlobalUIState::TPreventModifications::~TPreventModifications() {
    std::lock_guard lock(TVariable::AtomicSection());
    auto& list = FState.FPreventModificationThreads;
    const auto id = std::this_thread::get_id();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == id) {
            // The entry goes only when the count reaches zero; a thread with no entry changes
            // nothing.
            if (--it->second == 0) list.erase(it);
            return;
        }
    }
}

bool TGlobalUIState::PreventModificationsOnThisThread() const {
    std::lock_guard lock(TVariable::AtomicSection());
    const auto id = std::this_thread::get_id();
    return std::any_of(FPreventModificationThreads.begin(), FPreventModificationThreads.end(),
                       [id](const auto& entry) { return entry.first == id; });
}

TGlobalUIState::TGlobalUIState() = default;

// The base call runs first, so a name mismatch throws before the binding changes. A full vcopyAll
// copy is made only when the device state is new. The count recorded afterwards bounds
// ClearValues, and every variable, UI-only ones included, is rebound to VariableChanged.
void TGlobalUIState::SyncEvents(TVariableList& Other) {
    TVariableList::SyncEvents(Other);
    if (FDevState != &Other) {
        FDevState = &Other;
        CopyFrom(Other, vcopyAll);
    }
    FVariablesCountInDevState = Other.VariableCount();
    for (TVariable* v : FVariablesList) v->OnChange = TVariableReasonEvent::Bind(this, &TGlobalUIState::VariableChanged);
}

// Takes the atomic section before the prevent scope, so the clears are not counted as user edits;
// only the mirrored prefix is cleared.
void TGlobalUIState::ClearValues() {
    TAtomicSectionGuard atomic(FManager);
    TPreventModifications prevent(*this);
    const int n = std::min(FVariablesCountInDevState, VariableCount());
    for (int i = 0; i < n; ++i) Variable(i)->Clear(true);
}

void TGlobalUIState::ClearValues(const QString& SectionName) {
    TAtomicSectionGuard atomic(FManager);
    TPreventModifications prevent(*this);
    TVariableList::ClearValues(SectionName);
}

void TGlobalUIState::ResetDefaultValues(const QString& Category) {
    std::lock_guard lock(TVariable::AtomicSection());
    TGlobalDevState::ResetDefaultValues(Category);
}

void TGlobalUIState::CopyFromDevState(const QString& Category, TVariableCopyOptions CopyOptions) {
    if (!FDevState) throw std::runtime_error("Unknown copy source, DevState is not set");
    // Missing a device state is an error, but blocked copies and a settings write in progress
    // return silently.
    if (PreventCopyFromDevState || (FManager && FManager->WritingSettingsToDevice())) return;
    if (RefreshAllVariables) CopyOptions.Include(vcopyRefreshVariables);
    CopyOptions.Include(vcopyFromDevState);
    TAtomicSectionGuard atomic(FManager);
    CopyFrom(*FDevState, Category, CopyOptions);
}

void TGlobalUIState::CopyFrom(TVariableList& Other, TVariableCopyOptions CopyOptions) {
    CopyFrom(Other, QString(), CopyOptions);
}

void TGlobalUIState::CopyFrom(TVariableList& Other, const QString& Category, TVariableCopyOptions CopyOptions) {
    // During a settings write the UI holds the values being written: readings must not replace them.
    if (PreventCopyFromDevState || (FManager && FManager->WritingSettingsToDevice())) return;
    // The prevent scope keeps the copied values from counting as edits; each registered state then
    // recomputes its derived values.
    TPreventModifications prevent(*this);
    TGlobalDevState::CopyFrom(Other, Category, CopyOptions);
    RunCopyExtraFromDevState();
}

void TGlobalUIState::RunCopyExtraFromDevState() {
    for (TBaseDevState* state : FDevStateList) {
        // The lock is taken per state, not across the whole loop.
        std::lock_guard lock(TVariable::AtomicSection());
        state->CopyExtraFromDevState();
    }
}

void TGlobalUIState::CopyToDevState(const QString& Category, TVariableCopyOptions CopyOptions) {
    if (!FDevState) throw std::runtime_error("Unknown copy destination, DevState is not set");
    if (PreventCopyToDevState) return;
    TAtomicSectionGuard atomic(FManager);
    TPreventModifications prevent(*this);
    // With this flag the base CopyFrom clears the UI variables' Dirty marks before copying.
    CopyOptions.Include(vcopyToDevState);
    FDevState->CopyFrom(*this, Category, CopyOptions);
}

void TGlobalUIState::CopyVariableFromDevState(TVariable* Variable) {
    // Unlike the whole-state copy, a missing device state here is ignored rather than thrown.
    if (!FDevState || PreventCopyFromDevState || (FManager && FManager->WritingSettingsToDevice())) return;
    TAtomicSectionGuard atomic(FManager);
    // A custom decoder sets the value through the typed setter; that is still the program's doing.
    TPreventModifications prevent(*this);
    TVariableList::CopyFrom(*FDevState, Variable);
}

bool TGlobalUIState::CompareRawDataFromDevState(TVariable* Variable) {
    TAtomicSectionGuard atomic(FManager);
    const int index = IndexOf(Variable);
    // Reports a match when there is nothing to compare against.
    if (!FDevState || index < 0 || index >= FDevState->VariableCount()) return true;
    std::lock_guard lock(TVariable::AtomicSection());
    return Variable->RawData() == FDevState->Variable(index)->RawData();
}

void TGlobalUIState::CheckWriterOwnsVariable(const TVariable* Variable) const {
#ifndef NDEBUG
    // Only debug builds check this, and they abort at the first breach.
    if (std::this_thread::get_id() == FOwnerThread || TVariableLock::HeldByCurrentThread()) return;
    std::fprintf(stderr, "UI state changed off its thread without the variable lock: %s\n",
                 Variable ? qPrintable(Variable->FullName()) : "(none)");
    std::abort();
#else
    (void)Variable;
#endif
}

void TGlobalUIState::VariableChanged(TVariable* Source, TVariableReasonChange Change) {
    CheckWriterOwnsVariable(Source);
    std::lock_guard lock(TVariable::AtomicSection());
    // OnVariableChange fires for every change; the marks below need all four conditions. A user
    // edit on the UI thread to a monitored, non-local variable sets Unwritten and the modified
    // mark.
    if (OnVariableChange) OnVariableChange(Source);
    if (!PreventModificationsOnThisThread() && MonitorChanges && Change != vcCopyData && !Source->LocalVariable()) {
        Source->SetUnwritten(true);
        SetModificationState(true, Source);
    }
}

void TGlobalUIState::ForgetUnwritten() {
    // An edit made while a write was on its way is still to be written (auto-save marked it dirty
    // again after the write's copy): it keeps its mark.
    for (TVariable* v : FVariablesList)
        if (!v->Dirty()) v->SetUnwritten(false);
}

// Without a handler, nothing is sent.
void TGlobalUIState::NotifyModified(TVariable* Variable, const QString& Reason) {
    if (OnModified) OnModified(TUIStateChange{this, Variable, Reason});
}

void TGlobalUIState::SetModificationState(bool Value, TVariable* Variable) {
    std::lock_guard lock(TVariable::AtomicSection());
    const QString reason = Variable ? Variable->Section() : QString();
    // When CheckNotifyVariableChange is set, this branch runs on every call and the handler
    // decides whether to notify. The reason sent is the variable's section.
    if (Value != FModified || CheckNotifyVariableChange) {
        // Clearing a set mark drops the Unwritten marks before the new value is stored.
        if (!Value && FModified) ForgetUnwritten();
        FModified = Value;
        if (!CheckNotifyVariableChange || CheckNotifyVariableChange()) NotifyModified(Variable, reason);
    } else if (NotifyAllChanges) {
        NotifyModified(Variable, reason);
    }
}

// Unchanged values are forwarded only under NotifyAllChanges; CheckNotifyVariableChange plays no
// part here.
void TGlobalUIState::SetModificationState(bool Value, const QString& Reason) {
    std::lock_guard lock(TVariable::AtomicSection());
    if (Value == FModified) {
        if (NotifyAllChanges) NotifyModified(nullptr, Reason);
        return;
    }
    FModified = Value;
    if (!Value) ForgetUnwritten();
    NotifyModified(nullptr, Reason);
}

void TGlobalUIState::SetModified(bool Value) {
    std::lock_guard lock(TVariable::AtomicSection());
    // The program clears the mark on every tick while no device is connected: a mark that stays
    // as it was changes nothing on screen, so it is forwarded only when every change is wanted.
    const bool changed = Value != FModified;
    if (!changed && !NotifyAllChanges) return;
    FModified = Value;
    if (changed && !Value) ForgetUnwritten();
    if (changed && !Value && OnVariableChange) OnVariableChange(nullptr);
    NotifyModified(nullptr, QString());
    // Under DoubleNotifyChanges the handler receives the same notice twice in a row.
    if (DoubleNotifyChanges) NotifyModified(nullptr, QString());
}

void TGlobalUIState::PrepareTranslatableStrings() {
    // There is one translation slot per variable, by index. Run this again after adding variables,
    // since TranslateVariables covers only the shorter of the two vectors.
    FVariablesTranslation.assign(FVariablesList.size(), TVariableTranslation{});
    for (size_t i = 0; i < FVariablesList.size(); ++i) FVariablesList[i]->PrepareTranslation(FVariablesTranslation[i]);
}

void TGlobalUIState::TranslateVariables() {
    const size_t n = std::min(FVariablesList.size(), FVariablesTranslation.size());
    for (size_t i = 0; i < n; ++i) FVariablesList[i]->Translate(FVariablesTranslation[i]);
}

} // namespace w5
