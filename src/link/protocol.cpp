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
    const bool written = WriteData(Command, DataLength, WrittenNum);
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
    const uint32_t maxAttempts = uint32_t(PreambleDetectExtraBytes()) + 1;
    for (uint32_t attempt = 1; attempt <= maxAttempts; ++attempt) {
        uint32_t got = 0;
        const bool ok = FComPort->ReadDataEx(Answer, 0, 1, got);
        if (ok && got == 1 && Answer[0] == PreambMK()) return true;
        if (got == 0 && attempt > 1) break;
    }
    return false;
}

} // namespace w5
