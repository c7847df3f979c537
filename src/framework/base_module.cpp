/*
 * Implements the shared base of device modules: registration with the manager, binding of the
 * protocol's compatibility callback, the compatibility chain up the parent tree, a lock-free
 * readings state, and request helpers that build frames, exchange them and report failures.
 * Compatibility reports arrive through SetModuleCompatible; for a module without a parent they
 * also reach the manager. Losing compatibility forgets the readings, which makes every readings
 * mark taken earlier stale.
 */
#include "framework/base_module.h"

#include "framework/manager.h"

#include <algorithm>

namespace w5 {

// The last byte is the checksum, so an answer of n bytes carries n-1 data bytes; an empty one
// carries none.
size_t AnswerDataEnd(const TAnswerArray& Answer) { return Answer.empty() ? 0 : Answer.size() - 1; }

bool StoreAnswerField(TVariable* V, const TAnswerArray& Answer, int Frame) {
    const size_t n = V->DataLength();
    // With a 6-byte answer the data end is 5, so a 2-byte field fits at frame 3 (3+2=5) but not at
    // frame 4.
    if (Frame < 0 || size_t(Frame) + n > AnswerDataEnd(Answer)) return false;
    V->SetRawData(TBytes(Answer.begin() + Frame, Answer.begin() + Frame + long(n)), true);
    return true;
}


TBaseModule::TBaseModule(TBaseProtocol* AProtocol, TGlobalDevState*, TGlobalUIState*) {
    SetProtocol(AProtocol);
    if (Manager) Manager->AddModule(this);
}

TBaseModule::~TBaseModule() {
    // Clears the protocol's callback only if it still points at this module.
    if (FProtocol && FProtocol->SetDeviceCompatible() ==
                         TSetDeviceCompatibleEvent::Bind(this, &TBaseModule::SetModuleCompatible))
        FProtocol->SetSetDeviceCompatible(nullptr);
    if (Manager) Manager->RemoveModule(this);
}

void TBaseModule::SetProtocol(TBaseProtocol* Value) {
    if (!Value) return;
    const auto mine = TSetDeviceCompatibleEvent::Bind(this, &TBaseModule::SetModuleCompatible);
    // Binding the same module again is allowed; comparing bound callbacks tells this module from
    // another.
    if (Value->SetDeviceCompatible() && !(Value->SetDeviceCompatible() == mine))
        throw EModuleError(QStringLiteral(
            "Unable to use a protocol with initialized SetDeviceCompatible (protocol used in another module)"));
    FProtocol = Value;
    FProtocol->SetSetDeviceCompatible(mine);
}

bool TBaseModule::GetModuleCompatible() const {
    if (!Enabled()) return false;
    // A root module follows the manager's device verdict; without a manager it is never
    // compatible.
    const bool upstream = FParent ? FParent->ModuleCompatible() : (Manager && Manager->DeviceCompatible());
    return upstream && FModuleCompatible.load();
}

void TBaseModule::SetModuleCompatible(bool Value) {
    // exchange makes a repeated report do nothing, so readings are not forgotten and the manager
    // is not told twice.
    if (FModuleCompatible.exchange(Value) == Value) return;
    if (!Value) ForgetReadings();
    // Only a root module passes its verdict to the manager, and never in offline mode.
    if (!FParent && Manager && !Manager->OffLineMode()) Manager->SetDeviceCompatible(Value);
}

// ---------------------------------------------------------------- readings

namespace {
constexpr uint32_t kReadingsStateMask = 0x3;
} // namespace

TReadingsState TBaseModule::ReadingsState(const TVariable*) const {
    if (!GetModuleCompatible()) return rsNotReceived;
    return TReadingsState(FReadings.load() & kReadingsStateMask);
}

void TBaseModule::ForgetReadings() {
    uint32_t v = FReadings.load();
    // Raises the count above the two state bits by one and sets rsNotReceived: 0x5 (count 1, live)
    // becomes 0x8 (count 2, none received).
    while (!FReadings.compare_exchange_weak(v, ((v & ~kReadingsStateMask) + kReadingsStateMask + 1) | rsNotReceived)) {
    }
}

void TBaseModule::HoldReadings() {
    uint32_t v = FReadings.load();
    // Only a live state becomes held; the loop also ends when another thread moves the state away
    // from live.
    while ((v & kReadingsStateMask) == rsLive &&
           !FReadings.compare_exchange_weak(v, (v & ~kReadingsStateMask) | rsHeld)) {
    }
}

void TBaseModule::ReadingsReceived(uint32_t Mark) {
    // The UI state takes no copy from the device state while settings are written: what it shows
    // is what it had.
    if (Manager && Manager->WritingSettingsToDevice()) return;
    // Succeeds only if FReadings still equals the mark; a ForgetReadings in between has raised the
    // count, so the answer is ignored.
    FReadings.compare_exchange_strong(Mark, (Mark & ~kReadingsStateMask) | rsLive);
}

void TBaseModule::ModuleDetected() {
    if (Manager && Manager->Logic()) Manager->Logic()->ReconfigureModules(GetModuleName(), false);
}

TCommandArray TBaseModule::NewRequest(uint8_t Code, int Length) const {
    // Lengths below 4 are raised to 4.
    TCommandArray c(size_t(std::max(Length, 4)), 0);
    c[0] = FProtocol ? FProtocol->PreambPC() : 0;
    c[1] = static_cast<uint8_t>(c.size());
    c[2] = Code;
    return c;
}

bool TBaseModule::Exchange(TCommandArray& Command, TAnswerArray& Answer) {
    if (!FProtocol) return false;
    uint32_t written = 0;
    bool isErrorFrame = false;
    bool ok = FProtocol->SendAndReceive(Command, uint32_t(Command.size()), written, Answer, isErrorFrame);
    if (SkipBecauseOfError(ok, isErrorFrame)) return false;
    // An answer shorter than 5 bytes counts as a failure.
    return ok && Answer.size() >= 5;
}

bool TBaseModule::TestRequest(uint8_t Code, bool RepeatCommandIfError, TAnswerArray& Answer) {
    if (!FProtocol) return false;
    // The protocol's repeat setting is changed for this one exchange and restored afterwards.
    const bool previous = FProtocol->RepeatCommandIfError();
    FProtocol->SetRepeatCommandIfError(RepeatCommandIfError);
    TCommandArray command = NewRequest(Code);
    const bool ok = Exchange(command, Answer);
    FProtocol->SetRepeatCommandIfError(previous);
    return ok;
}

bool TBaseModule::BootloaderRequest(uint8_t Code) {
    // The verdict is the answer's first payload byte, behind preamble, length and code; Exchange
    // hands over only answers that reach it.
    constexpr int verdict = 3;
    constexpr uint8_t accepted = 0xA5;
    // Index 3 exists here because Exchange accepts only answers of at least 5 bytes.
    return Request(NewRequest(Code), [](const TAnswerArray& Answer) { return Answer[verdict] == accepted; });
}

void TBaseModule::CopyFrom(TSectionName Section) {
    if (Manager && Manager->Logic()) Manager->Logic()->CopyFromDevState(Section, vcopyAll);
}
void TBaseModule::CopyTo(TSectionName Section) {
    if (Manager && Manager->Logic()) Manager->Logic()->CopyToDevState(Section, vcopyAll);
}
void TBaseModule::CopySectionsFrom(const TSectionNames& Sections) {
    if (Manager && Manager->Logic()) Manager->Logic()->CopySectionsFromDevState(Sections, vcopyAll);
}
void TBaseModule::CopySectionsTo(const TSectionNames& Sections) {
    if (Manager && Manager->Logic()) Manager->Logic()->CopySectionsToDevState(Sections, vcopyAll);
}

void TBaseModule::RegisterError(const QString& Text) const {
    if (Manager) Manager->RegisterSessionCommandError(Text);
}

bool TBaseModule::SkipBecauseOfError(bool& ReadResult, bool IsErrorFrame) {
    // An error frame turns a successful read into a failure before it is counted.
    if (IsErrorFrame) ReadResult = false;
    if (ReadResult) return false;
    if (Manager) Manager->RegisterSessionCommandFailure();
    if (Manager && !Manager->DeviceCompatible()) {
        try {
            // Errors while clearing the buffer are swallowed; the exchange is skipped either way.
            Manager->ComPort().ClearBuffer(cbRxOnly);
        } catch (...) {
        }
    }
    return true;
}

} // namespace w5
