#pragma once
// The contract every device module follows: it owns its device's device state and UI state,
// talks through one protocol object, identifies its device, reads its initial parameters, does
// its share of each cycle step, writes its settings and tells the recorder and the configuration
// files which variables they may use. Modules form a small tree: a module with a parent is only
// served while its parent is compatible.

#include "variables/errors.h"
#include "link/protocol.h"
#include "variables/sections.h"
#include "variables/variable.h"
#include "variables/variable_rec.h"

#include <QString>
#include <atomic>
#include <stdexcept>
#include <type_traits>

namespace w5 {

class TBaseDevState;
class TGlobalDevState;
class TGlobalUIState;

enum TDataTransferOption : uint8_t { dtoSettings, dtoModel, dtoPetrolMaps, dtoAllOptions };

// How far the readings a module's UI state holds now can be trusted.
enum TReadingsState : uint8_t {
    rsNotReceived, // none received since they were last reset or since the device went
    rsLive,        // copied in from the device's latest answer
    rsHeld,        // the last ones received, while a settings write keeps the worker from reading
};
using TDataTransferOptions = TEnumSet<TDataTransferOption, 4>;

// Bytes of an answer frame that carry data: everything before the checksum.
size_t AnswerDataEnd(const TAnswerArray& Answer);
// Stores the variable's raw bytes from frame byte `Frame` on, most significant first; a field the
// answer is too short for is left as it was (false).
bool StoreAnswerField(TVariable* V, const TAnswerArray& Answer, int Frame);

class TBaseModule {
public:
    // Installs the protocol, starts enabled and registers with the manager. Descendants create
    // their device state in ParentDevState and their UI state in ParentUIState.
    TBaseModule(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    virtual ~TBaseModule();
    TBaseModule(const TBaseModule&) = delete;
    TBaseModule& operator=(const TBaseModule&) = delete;

    // --- compatibility
    // Enabled, the parent (or, without parent, the device as a whole) compatible, and the own flag.
    virtual bool GetModuleCompatible() const;
    // Also the protocol's report of every answer or failure of the link.
    virtual void SetModuleCompatible(bool Value);
    bool ModuleCompatible() const { return GetModuleCompatible(); }
    bool InternalModuleCompatible() const { return FModuleCompatible.load(); }
    void SetInternalModuleCompatible(bool Value) {
        FModuleCompatible.store(Value);
        if (!Value) ForgetReadings();
    }
    // May the manager clear this module's verdict when the device as a whole is lost?
    virtual bool ChangeCompatiblityAllowed() const { return true; }

    // --- tree and participation
    TBaseModule* Parent() const { return FParent; }
    void SetParent(TBaseModule* Value) { FParent = Value; }
    bool Enabled() const { return FEnabled.load(); }
    void SetEnabled(bool Value) { FEnabled.store(Value); }
    bool PresentInSession() const { return FPresentInSession.load(); }
    void SetPresentInSession(bool Value) { FPresentInSession.store(Value); }

    TBaseProtocol* Protocol() const { return FProtocol; }
    // None is ignored; a protocol already reporting to another module is refused.
    void SetProtocol(TBaseProtocol* Value);

    QString ModuleName() const { return GetModuleName(); }

    // Called right after the module's test request succeeded.
    virtual void ModuleDetected();
    // After an exchange: should its answer be ignored? An error frame counts as a failed read;
    // a failure while the device is not compatible also empties the receive buffer.
    virtual bool SkipBecauseOfError(bool& ReadResult, bool IsErrorFrame);

    // --- the module's own behaviour
    virtual void AddRecorderVariables(TVariableRecList& RecList) = 0;
    virtual void IsVariableRecordable(TVariable* Variable, bool& Available) = 0;
    virtual QString GetModuleName() const = 0;
    virtual TBaseDevState* InternalUIState() = 0;
    virtual void InitCommunication() = 0;
    virtual void PrepareFileSections(TSectionNames& Sections) = 0;
    virtual void ReadInitParameters() = 0;
    virtual void SetFactorySettings() {}
    virtual void SetStandardSettings(const TSectionNames& Sections) {}
    virtual void TimerThreadWorkStep() = 0;
    virtual void WriteAllParameters(TDataTransferOptions DataOptions) = 0;

    // --- readings
    // The state of the reading `Variable` of this module's UI state. The screen shows a reading
    // only as the device sent it: the UI state's readings are reset to standard values on an
    // identification or a file's load, and those values were never measured.
    virtual TReadingsState ReadingsState(const TVariable* Variable) const;
    // The sections that hold the module's readings: resetting any of them forgets the readings.
    virtual TSectionNames ReadingsSections() const { return {}; }
    // The readings in the UI state are no longer the device's (reset, or the device went).
    void ForgetReadings();
    // A settings write keeps the worker from reading: live readings are held until the next answer.
    void HoldReadings();

protected:
    template <class TMember> struct TMemberClass;
    template <class TClass, class TResult, class... TArgs> struct TMemberClass<TResult (TClass::*)(TArgs...)> {
        using Type = TClass;
    };
    template <class TClass, class TResult, class... TArgs> struct TMemberClass<TResult (TClass::*)(TArgs...) const> {
        using Type = const TClass;
    };

    // Taken before a readings request and handed to ReadingsReceived once its answer is copied
    // into the UI state: a reset made meanwhile wins over the answer, so a reset value is never
    // taken for a received one.
    uint32_t ReadingsMark() const { return FReadings.load(); }
    void ReadingsReceived(uint32_t Mark);

    // A request of `Length` bytes (at least 4) with the protocol's preamble, the length and the
    // code filled in; the caller fills the payload, the protocol the checksum.
    TCommandArray NewRequest(uint8_t Code, int Length = 4) const;
    // One exchange through the module's protocol: true when the answer is to be decoded.
    bool Exchange(TCommandArray& Command, TAnswerArray& Answer);
    // One exchange and the decoding of its answer: false when either fails. `Decode` is a
    // callable taking the answer, or a decoder of the module's own class.
    template <class TDecode> bool Request(TCommandArray Command, TDecode&& Decode) {
        TAnswerArray answer;
        if (!Exchange(Command, answer)) return false;
        if constexpr (std::is_member_function_pointer_v<std::remove_cvref_t<TDecode>>)
            return (static_cast<typename TMemberClass<std::remove_cvref_t<TDecode>>::Type*>(this)->*Decode)(answer);
        else
            return Decode(answer);
    }
    // The identification request `Code`: the protocol repeats it on errors only when asked to, so
    // that a search over the ports does not wait on every silent one.
    bool TestRequest(uint8_t Code, bool RepeatCommandIfError, TAnswerArray& Answer);
    // The request `Code` that starts the device's bootloader: true when the device accepted it.
    bool BootloaderRequest(uint8_t Code);
    // The device state's sections into the UI state and back, all of each variable.
    void CopyFrom(TSectionName Section);
    void CopyTo(TSectionName Section);
    void CopySectionsFrom(const TSectionNames& Sections);
    void CopySectionsTo(const TSectionNames& Sections);
    // A decoder's or request's message for the session's error report.
    void RegisterError(const QString& Text) const;

    TBaseModule* FParent = nullptr;
    TBaseProtocol* FProtocol = nullptr;
    std::atomic<bool> FModuleCompatible{false};
    std::atomic<bool> FPresentInSession{false};
    std::atomic<bool> FEnabled{true};

private:
    // The readings' state in the two low bits, above them the number of times they were forgotten.
    std::atomic<uint32_t> FReadings{rsNotReceived};
};

} // namespace w5
