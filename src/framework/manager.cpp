#include "framework/manager.h"

#include "services/common.h"
#include "services/startup_trace.h"
#include "text/format.h"
#include "link/lock_order.h"
#include "text/translation.h"
#include "platform/tick_counter.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace w5 {

TManager* Manager = nullptr;

namespace {
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

void TAtomicSection::lock() {
    CheckLockOrder("the manager's atomic section");
    FMutex.lock();
}

void TAtomicSection::unlock() { FMutex.unlock(); }

// ---------------------------------------------------------------- construction

TManager::TManager()
    : FTimerThread(QStringLiteral("TimerThread"), QStringLiteral("Manager")),
      FThreadOptions(TThreadOptions{optRealVariables, optOBDRealVariables, optAIORealVariables}.ToBits()) {
    FComPort.SetBaudRate(comBR9600);
    FComPort.SetByteSize(8);
    FComPort.SetParity(comNoParity);
    FComPort.SetStopBits(comOneStopBit);
    FComPort.SetComDevice(1);
    FComPort.SetForceConfigure(true);
    FComPort.SetUseTimeouts(true);
    FComPort.Timeouts().SetIntervalTimeout(100);
    FComPort.Timeouts().SetReadMultiplier(50);
    FComPort.Timeouts().SetReadConstant(200);
    FComPort.Timeouts().SetWriteMultiplier(50);
    FComPort.Timeouts().SetWriteConstant(50);
    FComPort.SetThreadSafe(true);
    FComPort.SetLockingStrategy(lsReadDataWithControl);
    FComPort.SetBaudRate(comBR9600);

    FTimerThread.SetInterval(10);
    FTimerThread.SetDelayType(dtNormalSleep);
    FTimerThread.SetStartType(stManualEnable);
    FTimerThread.OnWorkStep = [this](TTimerThread* sender) { TimerThreadWorkStep(sender); };

    if (!Manager) Manager = this;
}

TManager::~TManager() {
    // The worker must not run a step against a manager that is going away.
    FTimerThread.WaitFor();
    FComPort.Close();
    if (Manager == this) Manager = nullptr;
}

TGlobalUIState* TManager::UIState() const { return FLogic ? FLogic->UIState() : nullptr; }

void TManager::AddModule(TBaseModule* AModule) {
    if (AModule && std::find(FModuleList.begin(), FModuleList.end(), AModule) == FModuleList.end())
        FModuleList.push_back(AModule);
}

void TManager::RemoveModule(TBaseModule* AModule) {
    FModuleList.erase(std::remove(FModuleList.begin(), FModuleList.end(), AModule), FModuleList.end());
}

void TManager::MergeVariables() {
    for (TBaseModule* m : FModuleList)
        if (TBaseDevState* ui = m->InternalUIState()) ui->Merge(true);
    for (TBaseModule* m : FModuleList)
        if (TBaseDevState* ui = m->InternalUIState()) ui->Merge(false);
}

void TManager::EnableModules(bool Enable) {
    for (TBaseModule* m : FModuleList) m->SetEnabled(Enable);
}

// ---------------------------------------------------------------- connection state

void TManager::SetDeviceCompatible(bool Value) {
    const bool was = FDeviceCompatible.exchange(Value);
    const bool lost = was && !Value;
    if (lost) {
        // Writes still queued, and edits made without auto-save, can not reach a device that is
        // gone; its identification, once it is back, replaces them with what it holds. Queued
        // writes are dropped now and the user is told at once, not only when the device is back
        // (it may never be).
        // They are held for the device: the same one, back on the cable, takes them again.
        std::lock_guard lock(TVariable::AtomicSection());
        const TGlobalUIState* ui = UIState();
        if ((ui && ui->Modified()) ||
            std::any_of(FPendingSettingsWriteList.begin() + std::min<size_t>(FPendingSettingsWriteHead,
                                                                            FPendingSettingsWriteList.size()),
                        FPendingSettingsWriteList.end(), [](const TPendingSettingsWrite& e) { return e.Target != nullptr; })) {
            HoldSettingsEdits();
            if (FHeldSettingsEdits.Empty()) FSettingsNotWritten = true;
            FSettingsLossReported = true;
        }
        if (FPendingWriteState != TPendingWriteState::Flushing) {
            FPendingSettingsWriteList.clear();
            FPendingSettingsWriteHead = 0;
            FPendingWriteState = TPendingWriteState::Idle;
        }
    }
    if (Value) {
        FBootloaderMode = false;
        TraceStartup("device answered");
        if (!was) TraceEvent("device answered");
    } else {
        // After a loss every root module must answer its test request again.
        for (TBaseModule* m : FModuleList)
            if (!m->Parent() && m->ChangeCompatiblityAllowed()) m->SetModuleCompatible(false);
        // What the modules read last is no longer coming, whatever comes back next.
        for (TBaseModule* m : FModuleList) m->ForgetReadings();
    }
    if (FInitCommunicationInProgress) UpdateMainThreadStatus();
}

void TManager::SetBootloaderMode(bool Value) {
    // A bootloader answering an exchange that was still on the line when the user went off-line
    // changes nothing: off-line wins, and the communication path must not throw for it.
    if (Value && FOffLineMode) return;
    FBootloaderMode = Value;
    if (Value) SetDeviceCompatible(false);
}

void TManager::SetOffLineMode(bool Value) {
    FOffLineMode = Value;
    if (Value) {
        SetDeviceCompatible(false);
        SetBootloaderMode(false);
        // Off-line nothing is waiting for the device any more: held edits are told as lost.
        DropHeldSettingsEdits();
    }
}

// ---------------------------------------------------------------- edits kept for the device

void TManager::HoldSettingsEdits() {
    // Called under the variable lock. A device lost again before its held edits were given back
    // keeps the first device's serial number and the first edits, with anything new added.
    THeldSettingsEdits& held = FHeldSettingsEdits;
    if (held.Empty()) {
        held = {};
        held.SerialNumber = DeviceSerialNumber();
    }
    if (TGlobalUIState* ui = UIState()) {
        for (int i = 0; i < ui->VariableCount(); ++i) {
            TVariable* v = ui->Variable(i);
            if (!v->Unwritten() || v->LocalVariable() || v->ReadOnly()) continue;
            const QString name = v->FullName();
            auto it = std::find_if(held.Values.begin(), held.Values.end(), [&](const auto& e) { return e.first == name; });
            if (it != held.Values.end()) it->second = v->RawData();
            else held.Values.emplace_back(name, v->RawData());
        }
    }
    for (const TPendingSettingsWrite& e : FPendingSettingsWriteList) {
        if (!e.Target) continue;
        auto it = std::find_if(held.Writes.begin(), held.Writes.end(), [&](const auto& w) { return w.Target == e.Target; });
        if (it != held.Writes.end()) it->Sections |= e.Sections;
        else held.Writes.push_back(e);
    }
}

bool TManager::HoldsSettingsEdits() const {
    std::lock_guard lock(TVariable::AtomicSection());
    return !FHeldSettingsEdits.Empty();
}

bool TManager::TakeHeldSettingsEdits(THeldSettingsEdits& Edits) {
    std::lock_guard lock(TVariable::AtomicSection());
    if (FHeldSettingsEdits.Empty() || !FDeviceCompatible || FInitCommunicationInProgress) return false;
    Edits = std::move(FHeldSettingsEdits);
    FHeldSettingsEdits = {};
    return true;
}

void TManager::DropHeldSettingsEdits() {
    std::lock_guard lock(TVariable::AtomicSection());
    if (FHeldSettingsEdits.Empty()) return;
    FHeldSettingsEdits = {};
    FSettingsNotWritten = true;
}

void TManager::NoteSettingsWriteFailed() {
    // The device went during the write: what was written is held for it (it was held when the
    // device went) and is told when the device is back, or when the program goes off-line.
    if (!FDeviceCompatible && HoldsSettingsEdits()) return;
    FSettingsNotWritten = true;
}

QString TManager::DeviceSerialNumber() const {
    std::lock_guard lock(FDefaultModuleNameMutex);
    return FDeviceSerialNumber;
}

void TManager::SuggestPort(uint32_t Num) {
    std::lock_guard lock(FDefaultModuleNameMutex);
    if (std::find(FSuggestedPorts.begin(), FSuggestedPorts.end(), Num) == FSuggestedPorts.end())
        FSuggestedPorts.push_back(Num);
}

bool TManager::TakeSuggestedPort(uint32_t& Num) {
    std::lock_guard lock(FDefaultModuleNameMutex);
    if (FSuggestedPorts.empty()) return false;
    Num = FSuggestedPorts.front();
    FSuggestedPorts.erase(FSuggestedPorts.begin());
    return true;
}

void TManager::UpdateMainThreadStatus() {
    if (FLogic && FLogic->IsMainThread()) FLogic->ShowStatusLabels();
}

// ---------------------------------------------------------------- identification

void TManager::InitCommunication() {
    // Another identification or a settings write may be running on another thread: wait a
    // little for it, and give up rather than identify twice at once.
    for (int waited = 0; (FInitCommunicationInProgress || FWritingSettingsToDevice) && waited < 1000; waited += 200)
        SleepMs(200);
    if (FInitCommunicationInProgress.exchange(true)) return;
    // Cleared on every way out, an exception included: a flag left set would refuse every later
    // identification.
    struct TInProgress {
        TManager& M;
        ~TInProgress() {
            if (TGlobalUIState* ui = M.UIState()) ui->RefreshAllVariables = false;
            M.FSettingsReadProgress = -1;
            M.FInitCommunicationInProgress = false;
        }
    } inProgress{*this};
    UpdateMainThreadStatus();

    TGlobalUIState* ui = UIState();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // What is still queued, or edited without auto-save, is about to be replaced by what the
        // device holds: it never reached the device, and the user is told so.
        // (Edits whose loss was told when the device went are not told twice.)
        // (Edits held for a device that was lost are given back or told once it is identified.)
        const bool queued = std::any_of(FPendingSettingsWriteList.begin(), FPendingSettingsWriteList.end(),
                                        [](const TPendingSettingsWrite& e) { return e.Target != nullptr; });
        if (FHeldSettingsEdits.Empty() && (queued || (ui && ui->Modified() && !FSettingsLossReported)))
            FSettingsNotWritten = true;
        FSettingsLossReported = false;
        FPendingSettingsWriteList.clear();
        FPendingSettingsWriteHead = 0;
        FPendingWriteState = TPendingWriteState::Idle;
    }
    FWritingSettingsFinished = false;
    if (ui) ui->MarkAllVariablesClean();
    FEmptyDevice = false;
    ClearSessionErrors();
    // The standard values and what the device gives replace the settings on this thread: none of
    // it is an edit of the user's, even when the device does not answer and nothing replaces the
    // standards (a port tried before the right one).
    std::optional<TGlobalUIState::TPreventModifications> ownChanges;
    if (ui) ownChanges.emplace(*ui);

    // Wipe what a previously connected device left before the new one is read.
    // The reset and the copy lock the variables themselves: the user-interface thread reads them
    // on its tick and sees each value before or after, never half-way.
    if (ui) ui->RefreshAllVariables = true;
    if (FLogic) FLogic->SetStandardSettings(TSectionNames{});
    if (ui && ui->DevState()) ui->CopyToDevState(vcopyAll);

    FBootloaderMode = false;
    EnableModules(true);

    for (TBaseModule* m : FModuleList) {
        m->SetInternalModuleCompatible(false);
        m->SetPresentInSession(false);
        if (m->Enabled() && (!m->Parent() || m->Parent()->ModuleCompatible())) m->InitCommunication();
        if (FBootloaderMode) {
            if (FLogic) FLogic->SetSearchBootloaderModeWarning();
            break;
        }
    }

    if (FDeviceCompatible || FBootloaderMode) {
        {
            // Taken before anything else sees the device connected: held edits go by it.
            const QString serial = FDeviceCompatible && FLogic ? FLogic->DeviceSerialNumber() : QString();
            std::lock_guard lock(FDefaultModuleNameMutex);
            FDeviceSerialNumber = serial;
            FSuggestedPorts.clear();
        }
        FInitCommunicationErrorCount = 0;
        FRefreshCommunicationRequired = true;
        if (FLogic) FLogic->AllowWarrantyWarningAgain();
        if (ui) ui->SetModified(false);
        QString name;
        {
            std::lock_guard lock(FDefaultModuleNameMutex);
            name.swap(FDefaultModuleName);
        }
        if (FDeviceCompatible && FLogic)
            FLogic->ReconfigureModules(name.isEmpty() ? QStringLiteral("default") : name, true);
    } else if (!FLogic || !FLogic->ProductionVersion()) {
        ++FInitCommunicationErrorCount;
    }

}

QString TManager::DefaultModuleName() const {
    std::lock_guard lock(FDefaultModuleNameMutex);
    return FDefaultModuleName;
}

void TManager::SetDefaultModuleName(const QString& Value) {
    std::lock_guard lock(FDefaultModuleNameMutex);
    FDefaultModuleName = Value;
}

void TManager::ChangePort(uint32_t Num, bool AutoOpen) {
    std::lock_guard atomic(FAtomicSection);
    try {
        const bool open = AutoOpen || FComPort.IsOpen();
        FComPort.SetComDevice(static_cast<uint8_t>(std::min<uint32_t>(Num, 255)));
        if (open) {
            FComPort.Open();
            InitCommunication();
        }
    } catch (...) {
        // A port that cannot be opened is counted and the next step tries again; the port keeps
        // the reason (TComMultiPort::OpenErrorText) for the status line.
        ++FInitCommunicationErrorCount;
        FDeviceCompatible = false;
        FBootloaderMode = false;
    }
}

// ---------------------------------------------------------------- the cycle step

void TManager::TimerThreadWorkStep(TTimerThread* Sender) {
    {
        std::lock_guard atomic(FAtomicSection);
        if (FOffLineMode) return;
        if (!FDeviceCompatible && !FBootloaderMode) {
            const uint32_t inUse = FComPort.ComDevice();
            uint32_t other = 0;
            if (FLogic && TakeSuggestedPort(other) && other != inUse) {
                // A port that appeared while the device was away: it may be where the device
                // is now. Found elsewhere, the port in use is tried again on the next step.
                FLogic->InitPort(other, true);
                if (!FDeviceCompatible && !FBootloaderMode) FLogic->InitPort(inUse, false);
            } else if (FLogic) {
                FLogic->InitPort(inUse, true);
            }
            if (FInitCommunicationErrorCount > 0 && !FDeviceCompatible) SleepMs(ReidentifyPauseMs);
        }
        if (FBootloaderMode || !FDeviceCompatible) return;

        for (TBaseModule* m : FModuleList) {
            if (FBootloaderMode) break;
            if (TimerThreadSkipExecute()) break;
            if (!m->ModuleCompatible() && m->PresentInSession() && (!m->Parent() || m->Parent()->ModuleCompatible()))
                m->InitCommunication(); // a module that dropped out is identified again
            if (m->ModuleCompatible()) m->TimerThreadWorkStep();
        }

        const bool finishing = Sender ? Sender->Finishing() : FTimerThread.Finishing();
        if (!finishing && FDataRecorder && FDataRecorder->Recording()) FDataRecorder->AddSample();
    }
    FlushPendingSettingsWrites();
}

void TManager::FlushPendingSettingsWrites() {
    // The whole flush holds the atomic section: a form that goes away takes it to leave the
    // queue, so no entry taken here can lose its form half-way.
    std::lock_guard flushing(FAtomicSection);
    std::vector<TPendingSettingsWrite> due;
    TGlobalUIState* ui = UIState();
    {
        std::lock_guard lock(TVariable::AtomicSection());
        if (FPendingWriteState != TPendingWriteState::Waiting || FWritingSettingsFinished ||
            !TickReached(GetTickCount(), FPendingSettingsWriteDeadline))
            return;
        FPendingWriteState = TPendingWriteState::Flushing;
        SetWritingSettingsToDevice(true);
        due = FPendingSettingsWriteList;
        // Requests arriving from now on are not merged into the entries being written.
        FPendingSettingsWriteHead = static_cast<int>(due.size());
    }
    // What the writes copy on this thread is the program's own doing; an edit the user makes
    // meanwhile (change monitoring stays on) marks the settings modified and queues a new entry,
    // written after this flush.
    std::optional<TGlobalUIState::TPreventModifications> ownChanges;
    if (ui) ownChanges.emplace(*ui);
    bool confirmed = true;
    for (const TPendingSettingsWrite& entry : due) {
        if (!entry.Target) continue;
        // A request given up on the way (the device gone, a refusal) means the form's settings
        // are not all in the device.
        const int failures = FSessionCommandFailureCount.load();
        try {
            entry.Target->WriteSettings();
        } catch (const std::exception& e) {
            RegisterSessionCommandError(QString::fromUtf8(e.what()));
            NoteSettingsWriteFailed();
            confirmed = false;
        }
        if (!FDeviceCompatible || FSessionCommandFailureCount.load() != failures) {
            NoteSettingsWriteFailed();
            FSettingsLossReported = true;
            confirmed = false;
        }
    }
    ownChanges.reset();
    std::lock_guard lock(TVariable::AtomicSection());
    const auto n = static_cast<std::ptrdiff_t>(std::min(due.size(), FPendingSettingsWriteList.size()));
    FPendingSettingsWriteList.erase(FPendingSettingsWriteList.begin(), FPendingSettingsWriteList.begin() + n);
    FPendingSettingsWriteHead = std::max(0, FPendingSettingsWriteHead - static_cast<int>(n));
    FWritingSettingsToDevice = false;
    FPendingWriteState = TPendingWriteState::Idle;
    FWritingSettingsConfirmed = confirmed;
    FWritingSettingsFinished = true;
    if (!FPendingSettingsWriteList.empty()) {
        FPendingWriteState = TPendingWriteState::Waiting;
        FPendingSettingsWriteDeadline = GetTickCount() + PendingWriteDelayMs;
    }
}

// ---------------------------------------------------------------- pending writes

void TManager::AddPendingSettingsWrite(IBaseSettings* Target, int32_t Sections) {
    std::lock_guard lock(TVariable::AtomicSection());
    auto it = std::find_if(FPendingSettingsWriteList.begin() + std::min<size_t>(FPendingSettingsWriteHead,
                                                                                FPendingSettingsWriteList.size()),
                           FPendingSettingsWriteList.end(),
                           [Target](const TPendingSettingsWrite& e) { return e.Target == Target; });
    if (it != FPendingSettingsWriteList.end())
        it->Sections |= Sections;
    else
        FPendingSettingsWriteList.push_back({Target, Sections});
    // Each request postpones the flush; a running flush reschedules when it ends.
    FPendingSettingsWriteDeadline = GetTickCount() + PendingWriteDelayMs;
    if (FPendingWriteState == TPendingWriteState::Idle) FPendingWriteState = TPendingWriteState::Waiting;
}

void TManager::RemovePendingSettingsWrite(IBaseSettings* Target) {
    std::lock_guard atomic(FAtomicSection);
    std::lock_guard lock(TVariable::AtomicSection());
    // Emptied, not erased: the flush counts the entries it took by position.
    for (TPendingSettingsWrite& e : FPendingSettingsWriteList)
        if (e.Target == Target) e.Target = nullptr;
    for (TPendingSettingsWrite& e : FHeldSettingsEdits.Writes)
        if (e.Target == Target) e.Target = nullptr;
}

IBaseSettings::~IBaseSettings() {
    if (Manager) Manager->RemovePendingSettingsWrite(this);
}

bool TManager::PendingSettingsWrite() const {
    std::lock_guard lock(TVariable::AtomicSection());
    return !FPendingSettingsWriteList.empty() || FPendingWriteState == TPendingWriteState::Flushing ||
           FWritingSettingsToDevice;
}

bool TManager::FlushingPendingSettingsWrites() const {
    std::lock_guard lock(TVariable::AtomicSection());
    return FPendingWriteState == TPendingWriteState::Flushing;
}

int TManager::PendingSettingsWriteCount() const {
    std::lock_guard lock(TVariable::AtomicSection());
    return static_cast<int>(FPendingSettingsWriteList.size());
}

// ---------------------------------------------------------------- fan-outs

void TManager::ReadInitParameters() {
    for (TBaseModule* m : FModuleList) m->ReadInitParameters();
}

// Device work asked for by the user-interface thread holds the atomic section, so that it never
// interleaves with a worker step on the link.
void TManager::SetFactorySettings() {
    std::lock_guard atomic(FAtomicSection);
    for (TBaseModule* m : FModuleList) m->SetFactorySettings();
}

void TManager::SetStandardSettings(const TSectionNames& Sections) {
    for (TBaseModule* m : FModuleList) {
        m->SetStandardSettings(Sections);
        // The UI state's readings were reset with the rest (before this call): what they hold now
        // was never measured.
        const TSectionNames readings = m->ReadingsSections();
        bool reset = Sections.Empty();
        for (int s = 0; s < SectionNameCount && !reset; ++s)
            reset = readings.Contains(TSectionName(s)) && Sections.Contains(TSectionName(s));
        if (reset) m->ForgetReadings();
    }
}

void TManager::SetWritingSettingsToDevice(bool Value) {
    FWritingSettingsToDevice = Value;
    // The worker reads nothing while settings are written, and the UI state takes no copy.
    if (Value)
        for (TBaseModule* m : FModuleList) m->HoldReadings();
}

void TManager::WriteAllParameters(TDataTransferOptions DataOptions) {
    std::lock_guard atomic(FAtomicSection);
    for (TBaseModule* m : FModuleList) m->WriteAllParameters(DataOptions);
}

void TManager::AddRecorderVariables(TVariableRecList& RecList) {
    for (TBaseModule* m : FModuleList) {
        RecList.SetCategory(QString());
        m->AddRecorderVariables(RecList);
    }
    RecList.SetCategory(QString());
}

bool TManager::IsVariableRecordable(TVariable* Variable) {
    bool result = true;
    for (TBaseModule* m : FModuleList) {
        bool available = true;
        m->IsVariableRecordable(Variable, available);
        result = result && available;
    }
    return result;
}

TSectionNames TManager::PrepareFileSections() {
    TSectionNames sections;
    for (TBaseModule* m : FModuleList)
        if (m->ModuleCompatible()) m->PrepareFileSections(sections);
    return sections;
}

void TManager::CopyExtraFromDevState() {
    for (TBaseModule* m : FModuleList) {
        if (TBaseDevState* ui = m->InternalUIState()) {
            std::lock_guard lock(TVariable::AtomicSection());
            ui->CopyExtraFromDevState();
        }
    }
}

// ---------------------------------------------------------------- session errors

void TManager::ClearSessionErrors() {
    {
        std::lock_guard lock(FSessionErrorsMutex);
        FSessionCommandErrors.clear();
    }
    FSessionCommandRepeatCount = 0;
    FSessionCommandCrcErrorCount = 0;
    FSessionErrorFrameCount = 0;
    FSessionNoiseCount = 0;
    FSessionIncompleteAnswerCount = 0;
    FSessionNoAnswerCount = 0;
    FSessionCommandFailureCount = 0;
    FSessionCommunicationErrorsFound = false;
    FSessionCommunicationErrorsReported = false;
}

void TManager::RegisterSessionCommandError(const QString& Error) {
    {
        std::lock_guard lock(FSessionErrorsMutex);
        FSessionCommandErrors.append(Error);
    }
    FSessionCommunicationErrorsFound = true;
}

void TManager::RegisterSessionCommandRepeat() { ++FSessionCommandRepeatCount; }

void TManager::RegisterSessionCommandCrcError() { ++FSessionCommandCrcErrorCount; }

void TManager::RegisterSessionErrorFrame() { ++FSessionErrorFrameCount; }

void TManager::RegisterSessionNoise() { ++FSessionNoiseCount; }

void TManager::RegisterSessionIncompleteAnswer() { ++FSessionIncompleteAnswerCount; }

void TManager::RegisterSessionNoAnswer() { ++FSessionNoAnswerCount; }

void TManager::RegisterSessionCommandFailure() { ++FSessionCommandFailureCount; }

QStringList TManager::SessionCommandErrors() const {
    std::lock_guard lock(FSessionErrorsMutex);
    return FSessionCommandErrors;
}

int TManager::SessionCommandErrorsCount() const {
    std::lock_guard lock(FSessionErrorsMutex);
    return static_cast<int>(FSessionCommandErrors.size());
}

TManager::TCommandErrorsWithheld::TCommandErrorsWithheld(TManager* M) : FManager(M) {
    if (!FManager) return;
    std::lock_guard lock(FManager->FSessionErrorsMutex);
    FCount = static_cast<int>(FManager->FSessionCommandErrors.size());
    FFound = FManager->FSessionCommunicationErrorsFound.load();
}

TManager::TCommandErrorsWithheld::~TCommandErrorsWithheld() {
    if (!FManager) return;
    std::lock_guard lock(FManager->FSessionErrorsMutex);
    QStringList& errors = FManager->FSessionCommandErrors;
    // The list may have been taken for a report meanwhile: then only what was added since goes.
    const int keep = std::min(FCount, static_cast<int>(errors.size()));
    errors.erase(errors.begin() + keep, errors.end());
    if (!FFound && errors.isEmpty()) FManager->FSessionCommunicationErrorsFound = false;
}

QString TManager::SessionCommandErrorsText() const {
    std::lock_guard lock(FSessionErrorsMutex);
    constexpr int shown = 5;
    const QString joined = FSessionCommandErrors.mid(0, shown).join(QStringLiteral("\r\n"));
    if (FSessionCommandErrors.size() > shown)
        return Format(QStringLiteral("%s\r\n") + Gettext("(%d more...)"), {joined, int(FSessionCommandErrors.size() - shown)});
    return joined;
}

int TManager::DisplaySessionCommandErrors() {
    const QString errors = SessionCommandErrorsText();
    if (errors.isEmpty()) return 1;
    QStringList kept;
    {
        std::lock_guard lock(FSessionErrorsMutex);
        kept = FSessionCommandErrors;
        FSessionCommandErrors.clear();
    }
    const QString text =
        Format("%s: \r\n\r\n%s\r\n\r\n\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n\r\n%s",
               {Gettext("Communication error(s)"), errors,
                Gettext("This device responds incorrectly. Do you want to update the device?"),
                Gettext("YES - show update window"), Gettext("NO - try to reconnect with device"),
                Gettext("CANCEL - switch to OFF-LINE mode"),
                Gettext("If the problem persists, please contact software distributor.")});
    const int answer = Common ? Common->YesNoCancelQuestion(text, QString(), true, true) : mrBoxOpen;
    if (answer == mrBoxOpen) {
        // Nobody answered: keep the texts for the next report, ahead of newer ones.
        std::lock_guard lock(FSessionErrorsMutex);
        FSessionCommandErrors = kept + FSessionCommandErrors;
    }
    return answer;
}

} // namespace w5
