#include "link/protocol.h"

namespace w5 {

TBaseProtocol::TBaseProtocol(uint8_t PreambPC, uint8_t PreambMK, uint8_t ErrFrameByte, uint8_t ErrFrameLen)
    : FPreambPC(PreambPC), FPreambMK(PreambMK), FErrFrameByte(ErrFrameByte), FErrFrameLen(ErrFrameLen) {}

bool TBaseProtocol::SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum,
                                   TAnswerArray& Answer, bool& IsErrorFrame) {
    WriteData(Command, DataLength, WrittenNum);
    return ReadDataWithControl(Answer, IsErrorFrame);
}

void TBaseProtocol::SetPreamble(uint8_t PreambPC, uint8_t PreambMK) {
    FPreambPC = PreambPC;
    FPreambMK = PreambMK;
}

void TBaseProtocol::ReportDeviceCompatible(bool value) const {
    // A protocol used before it is bound to a module has no one to tell.
    if (FSetDeviceCompatible) FSetDeviceCompatible(value);
}

void TBaseProtocol::RegisterCommandError(const QString& text) const {
    if (FSessionErrors) FSessionErrors->RegisterSessionCommandError(text);
}

void TBaseProtocol::RegisterCommandRepeat() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionCommandRepeat();
}

void TBaseProtocol::RegisterErrorFrame() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionErrorFrame();
}

void TBaseProtocol::RegisterNoise() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionNoise();
}

void TBaseProtocol::RegisterIncompleteAnswer() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionIncompleteAnswer();
}

void TBaseProtocol::RegisterNoAnswer() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionNoAnswer();
}

void TBaseProtocol::RegisterCrcError() const {
    if (FSessionErrors) FSessionErrors->RegisterSessionCommandCrcError();
}

TDataProtocol::TDataProtocol(TComMultiPort* ComPort, uint8_t PreambPC, uint8_t PreambMK, uint8_t ErrFrameByte,
                             uint8_t ErrFrameLen)
    : TBaseProtocol(PreambPC, PreambMK, ErrFrameByte, ErrFrameLen), FComPort(ComPort) {}

namespace {

// The write of an exchange takes the port lock and the end of its read gives it back. Whatever
// ends the exchange early (an exception from a state change reported on the way) must not leave
// the lock owned: another thread closing the port would wait for it forever.
class TExchangeLockGuard {
public:
    explicit TExchangeLockGuard(TComMultiPort* Port) : FPort(Port), FDepth(Port ? Port->LockDepthOfThisThread() : 0) {}
    ~TExchangeLockGuard() {
        if (!FPort || !FPort->ThreadSafe()) return;
        while (FPort->LockDepthOfThisThread() > FDepth) FPort->ReleaseLock();
    }
    TExchangeLockGuard(const TExchangeLockGuard&) = delete;
    TExchangeLockGuard& operator=(const TExchangeLockGuard&) = delete;

private:
    TComMultiPort* FPort;
    int FDepth;
};

} // namespace

bool TDataProtocol::SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum,
                                   TAnswerArray& Answer, bool& IsErrorFrame) {
    TExchangeLockGuard guard(FComPort);
    IsErrorFrame = false;
    // Bytes still waiting from an earlier exchange (an answer that came after its time-out, the
    // rest of a spoilt one) would be read as this request's answer, and one to the same command
    // would be taken for it. They are dropped under the port lock, held on to the write, so that
    // another thread's exchange in flight is never touched.
    const bool hold = FComPort && FComPort->ThreadSafe();
    if (hold) FComPort->AcquireLock();
    if (FComPort) FComPort->ClearBuffer(cbRxOnly);
    const bool written = WriteData(Command, DataLength, WrittenNum);
    if (hold) FComPort->ReleaseLock();
    if (written || !SkipReadOnWriteError()) return ReadDataWithControl(Answer, IsErrorFrame);
    ReleasePortLockAfterExchange();
    ReportDeviceCompatible(false);
    return false;
}

void TDataProtocol::ReleasePortLockAfterExchange() const {
    if (FComPort && FComPort->ThreadSafe() && FComPort->LockingStrategy() == lsReadDataWithControl) {
        FComPort->ReleaseLock();
    }
}

bool TDataProtocol::FindPreamble(TAnswerArray& Answer) const {
    if (!FComPort || Answer.empty()) return false;
    // Stray bytes before the answer are skipped, up to the allowed count; silence after the
    // first attempt means nothing more is coming.
    // Each answer counts once in the session's figures: as noise when bytes were skipped before
    // it (whether or not its start came after them), as no answer when nothing came at all.
    const uint32_t maxAttempts = uint32_t(PreambleDetectExtraBytes()) + 1;
    bool found = false;
    uint32_t skipped = 0;
    for (uint32_t attempt = 1; attempt <= maxAttempts; ++attempt) {
        uint32_t got = 0;
        const bool ok = FComPort->ReadDataEx(Answer, 0, 1, got);
        if (ok && got == 1 && Answer[0] == PreambMK()) {
            found = true;
            break;
        }
        if (got == 1) ++skipped;
        if (got == 0 && attempt > 1) break;
    }
    if (skipped > 0) RegisterNoise();
    else if (!found) RegisterNoAnswer();
    return found;
}

} // namespace w5
