#pragma once
// The device manager: the single owner of the link to the devices. It holds the serial port, the
// worker thread that runs one communication-cycle step every 10 ms, the list of device modules
// and the global device state; it identifies the device on a port, fans operations out to the
// modules, collects the session's communication errors for one report, and performs the settings
// writes that pages queue while auto-save is on.
//
// Lock order: the atomic section first, then the port lock or the variable lock. Nothing here
// waits for the atomic section while holding the variable lock; the pending-write flush takes
// its entries out under the variable lock, writes them under the atomic section only, and does
// its bookkeeping under the variable lock again.

#include "framework/base_module.h"
#include "framework/base_settings.h"
#include "link/com_multi_port.h"
#include "framework/logic_interface.h"
#include "link/session_errors.h"
#include "services/timer_thread.h"
#include "variables/variable_list.h"
#include "variables/variable_rec.h"

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace w5 {

struct TPendingSettingsWrite {
    IBaseSettings* Target = nullptr;
    int32_t Sections = 0; // merged when the same target is queued again
};

// Settings edits the connection lost before the device held them, kept for when it is back: the
// same device (the same serial number) takes them again, another one never sees them.
struct THeldSettingsEdits {
    QString SerialNumber; // of the device they were made for; empty when it was not known
    std::vector<std::pair<QString, TBytes>> Values; // full name and raw data of each edited variable
    std::vector<TPendingSettingsWrite> Writes;      // auto-save's writes, queued or on their way
    bool Empty() const { return Values.empty(); }
};

// The manager's re-entrant lock; debug builds refuse to wait for it under the variable lock.
class TAtomicSection {
public:
    void lock();
    void unlock();

private:
    std::recursive_mutex FMutex;
};

class TManager : public ISessionErrors, public IStateManager {
public:
    TManager();
    ~TManager() override;
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    // Pending writes are flushed this long after the last request.
    static constexpr uint32_t PendingWriteDelayMs = 500;
    // Pause after a failed re-identification in the cycle.
    static constexpr int ReidentifyPauseMs = 500;

    // --- wiring
    void SetLogic(IApplicationLogic* Logic) { FLogic = Logic; }
    IApplicationLogic* Logic() const { return FLogic; }
    void SetDataRecorder(IRecorderSink* Recorder) { FDataRecorder = Recorder; }
    TComMultiPort& ComPort() { return FComPort; }
    TTimerThread& TimerThread() { return FTimerThread; }
    TAtomicSection& AtomicSection() { return FAtomicSection; }
    TGlobalDevState* InternalDevState() { return &FDevState; }

    void AddModule(TBaseModule* AModule);
    void RemoveModule(TBaseModule* AModule);
    const std::vector<TBaseModule*>& ModuleList() const { return FModuleList; }
    void MergeVariables();
    void EnableModules(bool Enable);

    // --- identification and the cycle
    void InitCommunication();
    void ChangePort(uint32_t Num, bool AutoOpen);
    void TimerThreadWorkStep(TTimerThread* Sender);
    uint32_t DevicePortNumber() const { return FComPort.ComDevice(); }

    // --- connection state
    bool DeviceCompatible() const { return FDeviceCompatible.load(); }
    void SetDeviceCompatible(bool Value);
    bool BootloaderMode() const { return FBootloaderMode.load(); }
    void SetBootloaderMode(bool Value);
    bool OffLineMode() const { return FOffLineMode.load(); }
    void SetOffLineMode(bool Value);
    bool InitCommunicationInProgress() const { return FInitCommunicationInProgress.load(); }
    // How far the identification's settings read has come, in percent; -1 outside it.
    int SettingsReadProgress() const { return FSettingsReadProgress.load(); }
    void SetSettingsReadProgress(int Percent) { FSettingsReadProgress = Percent; }
    int InitCommunicationErrorCount() const { return FInitCommunicationErrorCount.load(); }
    void ResetInitCommunicationErrorCount() { FInitCommunicationErrorCount = 0; }
    // The module the next identification brings up first (after an update's restart); set on the
    // user-interface thread, taken by the identification on the worker.
    QString DefaultModuleName() const;
    void SetDefaultModuleName(const QString& Value);

    // --- read-and-clear request flags: each event is consumed once
    bool RefreshHardwareLockRequired() { return FRefreshHardwareLockRequired.exchange(false); }
    bool RefreshCommunicationRequired() { return FRefreshCommunicationRequired.exchange(false); }
    bool RefreshStandardSettingsRequired() { return FRefreshStandardSettingsRequired.exchange(false); }
    bool UpdateUIRequired() { return FUpdateUIRequired.exchange(false); }
    bool ForceRefreshUIRequired() { return FForceRefreshUIRequired.exchange(false); }
    bool TimerThreadSkipExecute() { return FTimerThreadSkipExecute.exchange(false); }
    bool EmptyDevice() { return FEmptyDevice.exchange(false); }
    bool WritingSettingsFinished() { return FWritingSettingsFinished.exchange(false); }
    // Whether every request of the last finished auto-save write was answered by the device.
    bool WritingSettingsConfirmed() const { return FWritingSettingsConfirmed.load(); }
    void SetRefreshHardwareLockRequired(bool v) { FRefreshHardwareLockRequired = v; }
    void SetRefreshCommunicationRequired(bool v) { FRefreshCommunicationRequired = v; }
    void SetRefreshStandardSettingsRequired(bool v) { FRefreshStandardSettingsRequired = v; }
    void SetUpdateUIRequired(bool v) { FUpdateUIRequired = v; }
    void SetForceRefreshUIRequired(bool v) { FForceRefreshUIRequired = v; }
    void SetTimerThreadSkipExecute(bool v) { FTimerThreadSkipExecute = v; }
    void SetEmptyDevice(bool v) { FEmptyDevice = v; }
    void SetWritingSettingsFinished(bool v) { FWritingSettingsFinished = v; }

    bool TimerThreadShortExit() const { return FTimerThreadShortExit.load(); }
    void SetTimerThreadShortExit(bool v) { FTimerThreadShortExit = v; }
    bool TesterSkipExecute() const { return FTesterSkipExecute.load(); }
    void SetTesterSkipExecute(bool v) { FTesterSkipExecute = v; }
    TThreadOptions ThreadOptions() const { return TThreadOptions::FromBits(FThreadOptions.load()); }
    void SetThreadOptions(TThreadOptions v) { FThreadOptions = v.ToBits(); }
    // Turns `Options` on or off and leaves the others as they are: what a page asks the worker to
    // read while it shows.
    void SwitchThreadOptions(TThreadOptions Options, bool On) {
        if (On) FThreadOptions.fetch_or(Options.ToBits());
        else FThreadOptions.fetch_and(~Options.ToBits());
    }

    // --- activity flags, shown by the wait status panel
    bool ResettingDeviceSettings() const { return FResettingDeviceSettings; }
    void SetResettingDeviceSettings(bool v) { FResettingDeviceSettings = v; }
    bool ReadingSettingsFromDevice() const { return FReadingSettingsFromDevice; }
    void SetReadingSettingsFromDevice(bool v) { FReadingSettingsFromDevice = v; }
    bool ReadingSettingsFromFile() const { return FReadingSettingsFromFile; }
    void SetReadingSettingsFromFile(bool v) { FReadingSettingsFromFile = v; }
    bool WritingSettingsToFile() const { return FWritingSettingsToFile; }
    void SetWritingSettingsToFile(bool v) { FWritingSettingsToFile = v; }
    bool WritingSettingsToDevice() const override { return FWritingSettingsToDevice.load(); }
    // Raising it holds the modules' live readings (TBaseModule::HoldReadings).
    void SetWritingSettingsToDevice(bool Value);

    // --- pending settings writes (auto-save)
    void AddPendingSettingsWrite(IBaseSettings* Target, int32_t Sections);
    // Takes a form that goes away out of the queue (its destructor does it); waits for a flush
    // that is writing.
    void RemovePendingSettingsWrite(IBaseSettings* Target);
    // Something is queued, being flushed or being written: the program must not close now.
    bool PendingSettingsWrite() const;
    // Auto-save's queued writes are going out now (on the worker thread); the user may go on
    // editing meanwhile, and each edit is queued for after them.
    bool FlushingPendingSettingsWrites() const;
    int PendingSettingsWriteCount() const;
    // Settings edits that did not reach the device: a write that failed or was refused, a queued
    // write dropped because the device was identified anew (after it was lost), or edits made
    // without auto-save that the identification replaced with the device's values. Taken by the
    // program, which tells the user; never dropped without a word.
    bool TakeSettingsNotWritten() { return FSettingsNotWritten.exchange(false); }
    bool SettingsNotWritten() const { return FSettingsNotWritten.load(); }
    // Edits the lost device never received are held, not dropped, until a device is identified
    // again (the program then gives them to the same device or reports them) or the program
    // goes off-line (they are then reported as not written).
    bool HoldsSettingsEdits() const;
    // The held edits, once a device is identified again and its settings are read; false (and
    // nothing taken) before.
    bool TakeHeldSettingsEdits(THeldSettingsEdits& Edits);
    // The serial number of the device identified last (empty when it gave none).
    QString DeviceSerialNumber() const;

    // A port that appeared while the device is away: the worker tries it once before the port in
    // use. Forgotten when a device answers.
    void SuggestPort(uint32_t Num);

    // --- fan-outs over the modules, in list order
    void ReadInitParameters();
    void SetFactorySettings();
    void SetStandardSettings(const TSectionNames& Sections);
    void WriteAllParameters(TDataTransferOptions DataOptions);
    void AddRecorderVariables(TVariableRecList& RecList);
    bool IsVariableRecordable(TVariable* Variable);
    TSectionNames PrepareFileSections();
    void CopyExtraFromDevState();

    // --- session errors
    void ClearSessionErrors();
    void RegisterSessionCommandError(const QString& Error) override;
    void RegisterSessionCommandRepeat() override;
    void RegisterSessionCommandCrcError() override;
    void RegisterSessionErrorFrame() override;
    void RegisterSessionNoise() override;
    void RegisterSessionIncompleteAnswer() override;
    void RegisterSessionNoAnswer() override;
    // A request was given up: no usable answer after its repeat, or refused with an error frame.
    void RegisterSessionCommandFailure();
    // Asks the user what to do about the errors found; returns the answer (1 when there is none).
    int DisplaySessionCommandErrors();
    // The report's text (first five errors), or empty when there are none.
    QString SessionCommandErrorsText() const;
    int SessionCommandErrorsCount() const;
    // Command errors registered during the scope of the returned object are dropped when it ends,
    // and the "errors found" mark goes back to what it was: for a request that is simply asked
    // again later, whose failure is no fault of the device to report.
    class TCommandErrorsWithheld {
    public:
        explicit TCommandErrorsWithheld(TManager* M);
        ~TCommandErrorsWithheld();
        TCommandErrorsWithheld(const TCommandErrorsWithheld&) = delete;
        TCommandErrorsWithheld& operator=(const TCommandErrorsWithheld&) = delete;

    private:
        TManager* FManager;
        int FCount = 0;
        bool FFound = false;
    };
    // Every error text of the session, oldest first.
    QStringList SessionCommandErrors() const;
    int SessionCommandRepeatCount() const { return FSessionCommandRepeatCount.load(); }
    int SessionCommandCrcErrorCount() const { return FSessionCommandCrcErrorCount.load(); }
    int SessionErrorFrameCount() const { return FSessionErrorFrameCount.load(); }
    int SessionNoiseCount() const { return FSessionNoiseCount.load(); }
    int SessionIncompleteAnswerCount() const { return FSessionIncompleteAnswerCount.load(); }
    int SessionNoAnswerCount() const { return FSessionNoAnswerCount.load(); }
    int SessionCommandFailureCount() const { return FSessionCommandFailureCount.load(); }
    bool SessionCommunicationErrorsFound() const {
        return FSessionCommunicationErrorsFound.load() && !FSessionCommunicationErrorsReported.load();
    }
    void SetSessionCommunicationErrorsFound(bool v) { FSessionCommunicationErrorsFound = v; }
    bool SessionCommunicationErrorsReported() const { return FSessionCommunicationErrorsReported.load(); }
    void SetSessionCommunicationErrorsReported(bool v) { FSessionCommunicationErrorsReported = v; }

    void UpdateMainThreadStatus();

    // IStateManager
    void EnterAtomicSection() override { FAtomicSection.lock(); }
    void LeaveAtomicSection() override { FAtomicSection.unlock(); }

private:
    enum class TPendingWriteState { Idle, Waiting, Flushing };
    void FlushPendingSettingsWrites();
    TGlobalUIState* UIState() const;
    // Under the variable lock, when the device is lost: keeps what the user edited for it.
    void HoldSettingsEdits();
    // A write did not reach the device: held with the edits when the device is gone, else told.
    void NoteSettingsWriteFailed();
    void DropHeldSettingsEdits();
    bool TakeSuggestedPort(uint32_t& Num);

    TComMultiPort FComPort;
    TTimerThread FTimerThread;
    TAtomicSection FAtomicSection;
    TGlobalDevState FDevState;
    IApplicationLogic* FLogic = nullptr;
    IRecorderSink* FDataRecorder = nullptr;

    std::vector<TBaseModule*> FModuleList;

    // The queue, its merge head and its state are guarded by the variable lock.
    std::vector<TPendingSettingsWrite> FPendingSettingsWriteList;
    THeldSettingsEdits FHeldSettingsEdits;
    int FPendingSettingsWriteHead = 0;
    TPendingWriteState FPendingWriteState = TPendingWriteState::Idle;
    uint32_t FPendingSettingsWriteDeadline = 0;

    std::atomic<TThreadOptions::Bits> FThreadOptions;
    mutable std::mutex FDefaultModuleNameMutex;
    QString FDefaultModuleName;
    QString FDeviceSerialNumber; // guarded by FDefaultModuleNameMutex
    std::vector<uint32_t> FSuggestedPorts; // guarded by FDefaultModuleNameMutex
    std::atomic<bool> FBootloaderMode{false};
    std::atomic<bool> FOffLineMode{false};
    std::atomic<bool> FDeviceCompatible{false};
    std::atomic<bool> FResettingDeviceSettings{false};
    std::atomic<bool> FReadingSettingsFromDevice{false};
    std::atomic<bool> FReadingSettingsFromFile{false};
    std::atomic<bool> FWritingSettingsToFile{false};
    std::atomic<bool> FWritingSettingsToDevice{false};
    std::atomic<bool> FWritingSettingsFinished{false};
    std::atomic<bool> FWritingSettingsConfirmed{false};
    std::atomic<bool> FSettingsNotWritten{false};
    std::atomic<bool> FSettingsLossReported{false}; // since the last identification
    std::atomic<bool> FEmptyDevice{false};
    std::atomic<bool> FInitCommunicationInProgress{false};
    std::atomic<int> FSettingsReadProgress{-1};
    std::atomic<int> FInitCommunicationErrorCount{0};

    mutable std::mutex FSessionErrorsMutex; // the texts are written by the worker, read by the UI
    QStringList FSessionCommandErrors;
    std::atomic<int> FSessionCommandRepeatCount{0};
    std::atomic<int> FSessionCommandCrcErrorCount{0};
    std::atomic<int> FSessionErrorFrameCount{0};
    std::atomic<int> FSessionNoiseCount{0};
    std::atomic<int> FSessionIncompleteAnswerCount{0};
    std::atomic<int> FSessionNoAnswerCount{0};
    std::atomic<int> FSessionCommandFailureCount{0};
    std::atomic<bool> FSessionCommunicationErrorsFound{false};
    std::atomic<bool> FSessionCommunicationErrorsReported{false};

    std::atomic<bool> FRefreshHardwareLockRequired{false};
    std::atomic<bool> FRefreshCommunicationRequired{false};
    std::atomic<bool> FRefreshStandardSettingsRequired{false};
    std::atomic<bool> FUpdateUIRequired{false};
    std::atomic<bool> FForceRefreshUIRequired{false};
    std::atomic<bool> FTimerThreadShortExit{false};
    std::atomic<bool> FTimerThreadSkipExecute{false};
    std::atomic<bool> FTesterSkipExecute{false};
};

// The program's one manager, set while one exists.
extern TManager* Manager;

} // namespace w5
