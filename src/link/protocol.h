#pragma once
// The request/answer protocol every device on the link speaks: one request frame, one answer
// frame, each opening with a preamble byte that names direction and device family and closing
// with a checksum. The classes here build the checksum into requests, find, read and validate
// answers, recognise error frames, repeat a failed exchange once, end every exchange by releasing
// the port's lock, and tell their device module whether the device answered sensibly. Device
// modules fill in the command bytes and decode the payload; they never see a corrupt frame.

#include "link/com_multi_port.h"
#include "link/session_errors.h"

#include <cstdint>
#include <functional>

#include "variables/method.h"

namespace w5 {

// Comparable, so a module can tell whether a protocol already reports to another module.
using TSetDeviceCompatibleEvent = TMethod<void(bool Value)>;

class TBaseProtocol {
public:
    TBaseProtocol(uint8_t PreambPC, uint8_t PreambMK, uint8_t ErrFrameByte, uint8_t ErrFrameLen);
    virtual ~TBaseProtocol() = default;

    virtual bool WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) = 0;
    virtual bool ReadDataWithControl(TAnswerArray& Answer, bool& IsErrorFrame) = 0;
    virtual bool SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum,
                                TAnswerArray& Answer, bool& IsErrorFrame);

    void SetPreamble(uint8_t PreambPC, uint8_t PreambMK);

    uint8_t PreambPC() const { return FPreambPC; }
    uint8_t PreambMK() const { return FPreambMK; }
    uint8_t ErrFrameByte() const { return FErrFrameByte; }
    void SetErrFrameByte(uint8_t v) { FErrFrameByte = v; }
    uint8_t ErrFrameLen() const { return FErrFrameLen; }
    void SetErrFrameLen(uint8_t v) { FErrFrameLen = v; }
    uint32_t CommandDelay() const { return FCommandDelay; }
    void SetCommandDelay(uint32_t v) { FCommandDelay = v; }
    uint32_t AnswerDelay() const { return FAnswerDelay; }
    void SetAnswerDelay(uint32_t v) { FAnswerDelay = v; }
    bool SkipReadOnWriteError() const { return FSkipReadOnWriteError; }
    void SetSkipReadOnWriteError(bool v) { FSkipReadOnWriteError = v; }
    bool RepeatCommandIfError() const { return FRepeatCommandIfError; }
    void SetRepeatCommandIfError(bool v) { FRepeatCommandIfError = v; }
    uint8_t PreambleDetectExtraBytes() const { return FPreambleDetectExtraBytes; }
    void SetPreambleDetectExtraBytes(uint8_t v) { FPreambleDetectExtraBytes = v; }
    const TSetDeviceCompatibleEvent& SetDeviceCompatible() const { return FSetDeviceCompatible; }
    void SetSetDeviceCompatible(TSetDeviceCompatibleEvent v) { FSetDeviceCompatible = std::move(v); }

    // Receives the session's repeats, checksum errors and error texts (the device manager);
    // without one they are not counted anywhere.
    ISessionErrors* SessionErrors() const { return FSessionErrors; }
    void SetSessionErrors(ISessionErrors* v) { FSessionErrors = v; }

protected:
    void ReportDeviceCompatible(bool value) const;
    void RegisterCommandError(const QString& text) const;
    void RegisterCommandRepeat() const;
    void RegisterCrcError() const;
    void RegisterErrorFrame() const;
    void RegisterNoise() const;
    void RegisterIncompleteAnswer() const;
    void RegisterNoAnswer() const;

private:
    uint8_t FPreambPC;
    uint8_t FPreambMK;
    uint8_t FErrFrameByte;
    uint8_t FErrFrameLen;
    uint32_t FCommandDelay = 0;
    uint32_t FAnswerDelay = 0;
    bool FSkipReadOnWriteError = true;
    bool FRepeatCommandIfError = true;
    uint8_t FPreambleDetectExtraBytes = 0;
    TSetDeviceCompatibleEvent FSetDeviceCompatible;
    ISessionErrors* FSessionErrors = nullptr;
};

class TDataProtocol : public TBaseProtocol {
public:
    TDataProtocol(TComMultiPort* ComPort, uint8_t PreambPC, uint8_t PreambMK, uint8_t ErrFrameByte, uint8_t ErrFrameLen);

    bool SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum, TAnswerArray& Answer,
                        bool& IsErrorFrame) override;

    TComMultiPort* ComPort() const { return FComPort; }
    void SetComPort(TComMultiPort* v) { FComPort = v; }

protected:
    // Ends an exchange on a port whose writes keep the lock for the answer that follows.
    void ReleasePortLockAfterExchange() const;
    // Looks for the answer's preamble, reading one byte at a time into Answer[0].
    bool FindPreamble(TAnswerArray& Answer) const;

private:
    TComMultiPort* FComPort; // not owned
};

} // namespace w5
