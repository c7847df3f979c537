#pragma once
// The serial port every byte to and from the devices travels through. Several threads share the
// one instance; with ThreadSafe on, one re-entrant lock serialises them, and the locking options
// say which operations take and release it themselves, so that a request written by one thread
// and the answer read after it form one exchange no other thread can break into.

#include "variables/errors.h"
#include "platform/serial_device.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace w5 {

using TAnswerArray = std::vector<uint8_t>;
using TCommandArray = std::vector<uint8_t>;

enum TComBaudRate : uint8_t {
    comBR110, comBR300, comBR600, comBR1200, comBR2400, comBR4800, comBR9600, comBR14400,
    comBR19200, comBR38400, comBR56000, comBR57600, comBR115200, comBR128000, comBR256000,
    comBRUnknown
};
enum TComParity : uint8_t { comNoParity, comOddParity, comEvenParity, comMarkParity, comSpaceParity };
enum TComStopBits : uint8_t { comOneStopBit, comOne5StopBits, comTwoStopBits };
enum TClearBufferOption : uint8_t { cbNone, cbRxOnly, cbTxOnly, cbBothRxTx };
enum TComPortDebugLevel : uint8_t { DBG_NONE, DBG_INFO, DBG_COMM, DBG_THREAD };
enum TComMultiPortLockingStrategy : uint8_t {
    lsAllAutomatic, lsAllManual, lsCustom, lsGroupWriteRead, lsReadDataWithControl
};

uint32_t BaudRateValue(TComBaudRate rate);
TComBaudRate BaudRateFromValue(uint32_t value);

class TComMultiPortTimeouts {
public:
    uint32_t IntervalTimeout() const { return FValues.IntervalTimeout; }
    uint32_t ReadMultiplier() const { return FValues.ReadMultiplier; }
    uint32_t ReadConstant() const { return FValues.ReadConstant; }
    uint32_t WriteMultiplier() const { return FValues.WriteMultiplier; }
    uint32_t WriteConstant() const { return FValues.WriteConstant; }
    void SetIntervalTimeout(uint32_t v) { Set(FValues.IntervalTimeout, v); }
    void SetReadMultiplier(uint32_t v) { Set(FValues.ReadMultiplier, v); }
    void SetReadConstant(uint32_t v) { Set(FValues.ReadConstant, v); }
    void SetWriteMultiplier(uint32_t v) { Set(FValues.WriteMultiplier, v); }
    void SetWriteConstant(uint32_t v) { Set(FValues.WriteConstant, v); }
    void Assign(const TComMultiPortTimeouts& other);
    const TSerialTimeouts& Values() const { return FValues; }

    std::function<void()> OnChange;

private:
    void Set(uint32_t& field, uint32_t v);
    TSerialTimeouts FValues; // 100 / 50 / 200 / 50 / 50
};

class TComMultiPortLockingOptions {
public:
    enum TOption { ManualCloseLockOpt, ManualCloseUnlockOpt, ManualOpenLockOpt, ManualOpenUnlockOpt,
                   ManualReadLockOpt, ManualReadUnlockOpt, ManualWriteLockOpt, ManualWriteUnlockOpt, OptionCount };

    bool ManualCloseLock() const { return FFlags[ManualCloseLockOpt]; }
    bool ManualCloseUnlock() const { return FFlags[ManualCloseUnlockOpt]; }
    bool ManualOpenLock() const { return FFlags[ManualOpenLockOpt]; }
    bool ManualOpenUnlock() const { return FFlags[ManualOpenUnlockOpt]; }
    bool ManualReadLock() const { return FFlags[ManualReadLockOpt]; }
    bool ManualReadUnlock() const { return FFlags[ManualReadUnlockOpt]; }
    bool ManualWriteLock() const { return FFlags[ManualWriteLockOpt]; }
    bool ManualWriteUnlock() const { return FFlags[ManualWriteUnlockOpt]; }
    void SetManualCloseLock(bool v) { Set(ManualCloseLockOpt, v); }
    void SetManualCloseUnlock(bool v) { Set(ManualCloseUnlockOpt, v); }
    void SetManualOpenLock(bool v) { Set(ManualOpenLockOpt, v); }
    void SetManualOpenUnlock(bool v) { Set(ManualOpenUnlockOpt, v); }
    void SetManualReadLock(bool v) { Set(ManualReadLockOpt, v); }
    void SetManualReadUnlock(bool v) { Set(ManualReadUnlockOpt, v); }
    void SetManualWriteLock(bool v) { Set(ManualWriteLockOpt, v); }
    void SetManualWriteUnlock(bool v) { Set(ManualWriteUnlockOpt, v); }
    void Assign(const TComMultiPortLockingOptions& other);
    bool operator==(const TComMultiPortLockingOptions& other) const;

    std::function<void()> OnChange;

private:
    friend class TComMultiPort;
    void Set(TOption option, bool v);
    // Writes the flags without OnChange (a strategy preset is not a custom change).
    void SetSilently(const bool (&flags)[OptionCount]);
    bool FFlags[OptionCount] = {};
};

class TComMultiPort {
public:
    TComMultiPort();
    ~TComMultiPort();
    TComMultiPort(const TComMultiPort&) = delete;
    TComMultiPort& operator=(const TComMultiPort&) = delete;

    void Open();
    void Close();
    bool ReadCommState();
    bool WriteCommState();
    bool ClearBuffer(TClearBufferOption option);
    bool ReadData(uint8_t* data, uint32_t length, uint32_t& readNum);
    bool ReadDataEx(TAnswerArray& data, uint32_t offset, uint32_t length, uint32_t& readNum);
    bool WriteData(const uint8_t* data, uint32_t count, uint32_t& written);
    void AcquireLock();
    void ReleaseLock();

    bool IsOpen() const { return FDevice.IsOpen(); }
    int Handle() const { return FDevice.Handle(); }
    // The rate and framing as last written to or read from the driver.
    TSerialConfig DCB() const;
    // The device file that COM number `ComDevice` stands for.
    QString DevicePath() const;

    TComBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TComBaudRate v);
    uint8_t ByteSize() const { return FByteSize; }
    void SetByteSize(uint8_t v);
    uint8_t ComDevice() const { return FComDevice.load(); }
    void SetComDevice(uint8_t v);
    bool ForceConfigure() const { return FForceConfigure; }
    void SetForceConfigure(bool v);
    TComParity Parity() const { return FParity; }
    void SetParity(TComParity v);
    TComStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TComStopBits v);
    TComMultiPortTimeouts& Timeouts() { return FTimeouts; }
    void SetTimeouts(const TComMultiPortTimeouts& v) { FTimeouts.Assign(v); }
    bool ReadOneByte() const { return FReadOneByte; }
    void SetReadOneByte(bool v) { FReadOneByte = v; }
    bool UseTimeouts() const { return FUseTimeouts; }
    void SetUseTimeouts(bool v);
    bool ThreadSafe() const { return FLockSection != nullptr; }
    // How many times the calling thread holds the port lock (0: not at all).
    int LockDepthOfThisThread() const { return FLockOwner.load() == std::this_thread::get_id() ? FLockDepth : 0; }
    void SetThreadSafe(bool v);
    TComMultiPortLockingOptions& LockingOptions() { return FLockingOptions; }
    void SetLockingOptions(const TComMultiPortLockingOptions& v) { FLockingOptions.Assign(v); }
    TComMultiPortLockingStrategy LockingStrategy() const { return FLockingStrategy; }
    void SetLockingStrategy(TComMultiPortLockingStrategy v);
    bool Debug() const { return FDebugLevel != DBG_NONE; }
    void SetDebug(bool v);

    // Bytes that crossed the wire since the port object was made, for throughput reports.
    uint64_t BytesRead() const { return FBytesRead.load(); }
    uint64_t BytesWritten() const { return FBytesWritten.load(); }
    // System calls the reads made to receive those bytes.
    uint64_t ReadSystemCalls() const { return FDevice.ReadSystemCalls(); }

    // Why the last Open failed, for the user: empty after a successful one. The hint says what
    // the user can do about it, where there is something to do. Both are translated when asked,
    // and may be asked from any thread.
    TSerialOpenError OpenError() const;
    QString OpenErrorText() const;
    QString OpenErrorHint() const;

    // Maps a COM number to its device file. By default the process-wide port table answers.
    void SetDevicePathResolver(std::function<QString(int)> resolver) { FResolver = std::move(resolver); }

protected:
    virtual void SettingsChanged();

private:
    void InternalOpen();
    void InternalClose();
    void Lock(bool manual);
    void Unlock(bool manual);
    bool InternalRead(uint8_t* data, uint32_t length, uint32_t& readNum);
    void Log(TComPortDebugLevel level, const QString& message) const;
    void LogRead(const uint8_t* data, uint32_t length, uint32_t readNum) const;
    TSerialConfig CurrentConfig() const;

    TSerialDevice FDevice;
    TSerialConfig FDCB;
    TComBaudRate FBaudRate = comBRUnknown;
    uint8_t FByteSize = 8;
    std::atomic<uint8_t> FComDevice{1}; // the user-interface thread shows it while a search sets it
    bool FForceConfigure = true;
    TComParity FParity = comNoParity;
    TComStopBits FStopBits = comOneStopBit;
    TComMultiPortTimeouts FTimeouts;
    bool FReadOneByte = true;
    bool FUseTimeouts = true;
    TComMultiPortLockingOptions FLockingOptions;
    TComMultiPortLockingStrategy FLockingStrategy = lsAllAutomatic;
    TComPortDebugLevel FDebugLevel = DBG_NONE;
    std::function<QString(int)> FResolver;

    // The lock exists only while ThreadSafe is on. The owner is tracked so that a release by a
    // thread that does not hold the lock is ignored instead of corrupting the mutex.
    std::atomic<uint64_t> FBytesRead{0};
    std::atomic<uint64_t> FBytesWritten{0};

    std::atomic<TSerialOpenError> FOpenError{TSerialOpenError::None};
    std::atomic<int> FOpenErrorCode{0};

    std::unique_ptr<std::recursive_mutex> FLockSection;
    std::atomic<std::thread::id> FLockOwner{};
    int FLockDepth = 0;
};

} // namespace w5
