/*
 * Wraps one serial device in a port object whose rate, framing and time-out settings are kept in
 * fields and pushed to the driver through WriteCommState whenever they change while the port is
 * open with ForceConfigure on. Open, Close, ReadData, ReadDataEx and WriteData each consult a pair
 * of locking flags that decides whether the operation takes and releases the optional recursive
 * lock itself or leaves that to the caller's AcquireLock and ReleaseLock. The lock records its
 * owning thread and depth. Debug output from every port goes to one shared, timestamped log file.
 * Open failures are kept as a code and a class for later user-facing text.
 */
#include "link/com_multi_port.h"

#include "link/lock_order.h"

#include "link/comm_ports.h"
#include "text/format.h"
#include "text/translation.h"

#include <QDateTime>
#include <QFile>
#include <sys/syscall.h>
#include <unistd.h>

namespace w5 {

namespace {

// Indexed by TComBaudRate, so the order must match the enum; the trailing 0 is the entry for
// comBRUnknown.
constexpr uint32_t kBaudValues[] = {110,   300,   600,    1200,   2400,   4800,   9600, 14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000, 0};

// One log file and one lock for every port of the program, created when a port's debug log is
// first switched on.
struct TComPortLog {
    std::mutex Mutex;
    QFile File;

    // A function-local static, so the file object is built on first use and shared by every port.
    static TComPortLog& Instance() {
        static TComPortLog log;
        return log;
    }
    void EnsureCreated() {
        std::lock_guard lock(Mutex);
        if (File.isOpen()) return;
        // The name is relative, so the file lands in the working directory, for example
        // log_2024-01-31_09.15.00.txt; once open it is never renamed.
        File.setFileName(QStringLiteral("log") +
                         QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd_hh.mm.ss")) +
                         QStringLiteral(".txt"));
        File.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void Write(const QString& message) {
        std::lock_guard lock(Mutex);
        // Messages arriving before EnsureCreated succeeded are dropped silently.
        if (!File.isOpen()) return;
        // Each line carries a millisecond timestamp and the kernel thread id, so interleaved lines
        // from several threads can be told apart.
        const QString line = Format(QStringLiteral("%s (%d): %s\r\n"),
                                    {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                     static_cast<long>(::syscall(SYS_gettid)), message});
        File.write(line.toLatin1());
        // Flushing each line keeps the log complete if the program stops abruptly.
        File.flush();
    }
};

QString HexDump(const uint8_t* data, uint32_t count) {
    QStringList parts;
    // Produces tokens like $0A $FF joined by single spaces.
    for (uint32_t i = 0; i < count; ++i) parts << Format(QStringLiteral("$%.02X"), {unsigned(data[i])});
    return parts.join(QLatin1Char(' '));
}

// Casts by numeric value, so TComParity and TComStopBits must list their values in the same order
// as the serial layer's enums.
TSerialParity ToSerial(TComParity p) { return static_cast<TSerialParity>(p); }
TSerialStopBits ToSerial(TComStopBits s) { return static_cast<TSerialStopBits>(s); }

} // namespace

// For example comBR9600 is index 6 and gives 9600; comBRUnknown gives the table's final 0.
uint32_t BaudRateValue(TComBaudRate rate) { return rate <= comBRUnknown ? kBaudValues[rate] : 0; }

TComBaudRate BaudRateFromValue(uint32_t value) {
    // The loop stops before the comBRUnknown slot, so a value of 0 or any rate absent from the
    // table, such as 230400, yields comBRUnknown.
    for (int i = 0; i < comBRUnknown; ++i) {
        if (kBaudValues[i] == value) return static_cast<TComBaudRate>(i);
    }
    return comBRUnknown;
}

void TComMultiPortTimeouts::Set(uint32_t& field, uint32_t v) {
    // Unchanged values raise no OnChange, so repeated writes of the same number do not reconfigure
    // the driver.
    if (field == v) return;
    field = v;
    if (OnChange) OnChange();
}

void TComMultiPortTimeouts::Assign(const TComMultiPortTimeouts& other) {
    // Always notifies, even if every value was equal.
    FValues = other.FValues;
    if (OnChange) OnChange();
}

void TComMultiPortLockingOptions::Set(TOption option, bool v) {
    if (FFlags[option] == v) return;
    FFlags[option] = v;
    if (OnChange) OnChange();
}

void TComMultiPortLockingOptions::SetSilently(const bool (&flags)[OptionCount]) {
    std::copy(std::begin(flags), std::end(flags), std::begin(FFlags));
}

void TComMultiPortLockingOptions::Assign(const TComMultiPortLockingOptions& other) {
    SetSilently(other.FFlags);
    if (OnChange) OnChange();
}

bool TComMultiPortLockingOptions::operator==(const TComMultiPortLockingOptions& other) const {
    return std::equal(std::begin(FFlags), std::end(FFlags), std::begin(other.FFlags));
}

TComMultiPort::TComMultiPort() {
    // New time-outs reach the driver through WriteCommState, like every other setting.
    FTimeouts.OnChange = [this] {
        if (FUseTimeouts) SettingsChanged();
    };
    // Any single flag change turns the strategy into lsCustom; presets bypass this through
    // SetSilently.
    FLockingOptions.OnChange = [this] { FLockingStrategy = lsCustom; };
    FResolver = [](int n) { return TCommPorts::Instance().DevicePathOf(n); };
    // The driver starts with the default time-outs; ReadCommState here only resets FDCB, since
    // nothing is open yet.
    FDevice.SetTimeouts(FTimeouts.Values());
    ReadCommState();
}

TComMultiPort::~TComMultiPort() {
    // Closing is what destruction must guarantee; a lock error at this point has no one to tell.
    try {
        // If Close throws, the lock was not taken, so the device is closed directly without it.
        Close();
    } catch (const EComPortError&) {
        InternalClose();
    }
}

// Without a resolver the path is empty and opening will fail.
QString TComMultiPort::DevicePath() const { return FResolver ? FResolver(ComDevice()) : QString(); }

TSerialConfig TComMultiPort::CurrentConfig() const {
    return {BaudRateValue(FBaudRate), FByteSize, ToSerial(FParity), ToSerial(FStopBits)};
}

TSerialConfig TComMultiPort::DCB() const { return FDCB; }

void TComMultiPort::Lock(bool manual) {
    // manual = true means the caller manages the lock with AcquireLock/ReleaseLock; without
    // ThreadSafe no locking happens at all.
    if (!manual && ThreadSafe()) AcquireLock();
}

void TComMultiPort::Unlock(bool manual) {
    if (!manual && ThreadSafe()) ReleaseLock();
}

void TComMultiPort::AcquireLock() {
    if (!FLockSection) {
        throw EComPortError(QStringLiteral("Could not acquire exclusive lock when thread-safe operations are disabled"));
    }
    Log(DBG_THREAD, QStringLiteral("AcquireLock"));
    // Checked before blocking so an order violation is reported instead of deadlocking.
    CheckLockOrder("the serial port's lock");
    FLockSection->lock();
    // Owner and depth are updated only after the mutex is held, so only the holder writes them.
    FLockOwner.store(std::this_thread::get_id());
    ++FLockDepth;
    Log(DBG_THREAD, QStringLiteral(" FLockSection.Enter"));
}

void TComMultiPort::ReleaseLock() {
    if (!FLockSection) {
        throw EComPortError(QStringLiteral("Could not release exclusive lock when thread-safe operations are disabled"));
    }
    Log(DBG_THREAD, QStringLiteral("ReleaseLock"));
    if (FLockOwner.load() != std::this_thread::get_id()) return; // not ours to release
    // The owner is cleared only when the outermost hold ends, matching the recursive mutex's
    // count.
    if (--FLockDepth == 0) FLockOwner.store(std::thread::id());
    FLockSection->unlock();
    Log(DBG_THREAD, QStringLiteral(" FLockSection.Leave\r\n"));
}

void TComMultiPort::Open() {
    Lock(FLockingOptions.ManualOpenLock());
    try {
        InternalOpen();
        Log(DBG_THREAD, QStringLiteral(" Open"));
    } catch (...) {
        // The lock is released before the error propagates; otherwise a failed open would leave
        // the port locked.
        Unlock(FLockingOptions.ManualOpenUnlock());
        throw;
    }
    Unlock(FLockingOptions.ManualOpenUnlock());
}

void TComMultiPort::InternalOpen() {
    if (IsOpen()) return;
    // Opening with forced configuration needs a known rate, because WriteCommState would otherwise
    // send 0 to the driver.
    if (FForceConfigure && FBaudRate == comBRUnknown) throw EComPortError(QStringLiteral("Baud rate is not set"));
    Log(DBG_INFO, QStringLiteral(".....ComMultiPort --> InternalOpen [OPEN] /FComDevice:%1.....").arg(ComDevice()));
    const QString path = DevicePath();
    int code = 0;
    const bool opened = FDevice.Open(path, code);
    // Stored on success as well, so a later OpenErrorText reflects only the latest attempt.
    FOpenErrorCode = code;
    FOpenError = ClassifyOpenError(code);
    if (!opened) {
        Log(DBG_INFO, QStringLiteral(".....ComMultiPort --> InternalOpen [ERROR] /FComDevice:%1.....").arg(ComDevice()));
        throw EComPortError(Format(QStringLiteral("Error while opening port %s [code %d]:\r\n%s"),
                                   {path, code, TSerialDevice::ErrorText(code)}));
    }
    // With ForceConfigure the object's settings win; otherwise the object adopts whatever the
    // driver already has.
    if (FForceConfigure) WriteCommState();
    else ReadCommState();
}

void TComMultiPort::Close() {
    Lock(FLockingOptions.ManualCloseLock());
    InternalClose();
    Log(DBG_THREAD, QStringLiteral(" Close"));
    Unlock(FLockingOptions.ManualCloseUnlock());
}

void TComMultiPort::InternalClose() {
    if (!IsOpen()) return;
    Log(DBG_INFO, QStringLiteral(".....ComMultiPort --> InternalClose [CLOSE] /FComDevice:%1.....").arg(ComDevice()));
    FDevice.Close();
}

TSerialOpenError TComMultiPort::OpenError() const { return FOpenError.load(); }

QString TComMultiPort::OpenErrorText() const {
    switch (FOpenError.load()) {
    case TSerialOpenError::None: return {};
    case TSerialOpenError::NoDevice: return Gettext("No such device");
    case TSerialOpenError::AccessDenied: return Gettext("Permission denied");
    case TSerialOpenError::Busy: return Gettext("The port is in use by another program");
    case TSerialOpenError::NotSerial: return Gettext("Not a serial device");
    case TSerialOpenError::Other: break;
    }
    // Unclassified failures fall back to the system's text for the stored code.
    return TSerialDevice::ErrorText(FOpenErrorCode.load());
}

QString TComMultiPort::OpenErrorHint() const {
    switch (FOpenError.load()) {
    case TSerialOpenError::NoDevice: return Gettext("Check that the interface is plugged in.");
    case TSerialOpenError::AccessDenied:
        return Gettext("Serial ports are open to members of the dialout group only. Add your user to it with "
                       "\"sudo usermod -aG dialout $USER\", then log out and log in again.");
    case TSerialOpenError::Busy: return Gettext("Close the other program that uses the port.");
    default: return {};
    }
}

bool TComMultiPort::ReadCommState() {
    // Reset first, so a closed port or a failed read leaves FDCB at zeros rather than stale
    // values.
    FDCB = TSerialConfig{0, 0, TSerialParity::None, TSerialStopBits::One};
    if (!IsOpen()) return false;
    TSerialConfig config;
    if (!FDevice.ReadConfig(config)) return false;
    FDCB = config;
    FBaudRate = BaudRateFromValue(config.BaudRate);
    FByteSize = config.ByteSize;
    const int parity = static_cast<int>(config.Parity);
    // Driver parity values outside 1..4 (for example 5) map to comNoParity; stop bits are not read
    // back.
    FParity = (parity >= 1 && parity <= 4) ? static_cast<TComParity>(parity) : comNoParity;
    return true;
}

bool TComMultiPort::WriteCommState() {
    if (!IsOpen()) throw EComPortError(QStringLiteral("Port is not open"));
    // Each step runs only when the one before it succeeded. The driver's queue sizes have no
    // counterpart on a terminal device, so that step of the chain is absent.
    bool ok = FDevice.Configure(CurrentConfig());
    // Time-outs are sent only when enabled; their failure does not stop the chain.
    if (ok && FUseTimeouts) FDevice.SetTimeouts(FTimeouts.Values());
    if (ok) ok = ClearBuffer(cbBothRxTx);
    // Reading the configuration back makes DCB() show what the driver accepted, not what was
    // requested.
    if (ok) ok = FDevice.ReadConfig(FDCB);
    return ok;
}

bool TComMultiPort::ClearBuffer(TClearBufferOption option) {
    switch (option) {
    case cbNone: return true;
    case cbRxOnly: return FDevice.Purge(true, false);
    case cbTxOnly: return FDevice.Purge(false, true);
    case cbBothRxTx: return FDevice.Purge(true, true);
    }
    return false;
}

// Reads until the request is filled or a read returns nothing; for example length 5 receiving 3
// bytes then 0 gives readNum 3 and false.
bool TComMultiPort::InternalRead(uint8_t* data, uint32_t length, uint32_t& readNum) {
    const bool wasOpen = IsOpen();
    uint32_t remaining = length;
    uint8_t* pos = data;
    bool ok = true;
    while (remaining > 0) {
        uint32_t got = 0;
        // Waits for the outstanding count before each read, so single-byte mode does not spin on
        // an empty buffer.
        FDevice.AwaitArrival(remaining);
        // Read runs before the && so it is never skipped; one failed read makes the whole result
        // false.
        ok = FDevice.Read(pos, FReadOneByte ? 1 : remaining, got) && ok;
        if (got == 0) break;
        pos += got;
        remaining -= got;
    }
    readNum = length - remaining;
    FBytesRead += readNum;
    // Detects a device that disappeared during the read, such as an unplugged adapter.
    if (wasOpen && !IsOpen())
        Log(DBG_INFO, QStringLiteral(".....ComMultiPort --> ReadData [VANISHED] /FComDevice:%1.....").arg(FComDevice));
    return ok && readNum >= length;
}

bool TComMultiPort::ReadData(uint8_t* data, uint32_t length, uint32_t& readNum) {
    Lock(FLockingOptions.ManualReadLock());
    // Zero-filled first, so bytes past readNum are 0 after a short read.
    std::fill(data, data + length, uint8_t(0));
    const bool ok = InternalRead(data, length, readNum);
    LogRead(data, length, readNum);
    Unlock(FLockingOptions.ManualReadUnlock());
    return ok;
}

bool TComMultiPort::ReadDataEx(TAnswerArray& data, uint32_t offset, uint32_t length, uint32_t& readNum) {
    // The caller sizes the array; a request beyond its end reads nothing rather than overrun it.
    if (uint64_t(offset) + length > data.size()) {
        readNum = 0;
        return false;
    }
    Lock(FLockingOptions.ManualReadLock());
    // Unlike ReadData, the target range is not cleared, so unread bytes keep their earlier
    // contents.
    const bool ok = InternalRead(data.data() + offset, length, readNum);
    LogRead(data.data() + offset, length, readNum);
    Unlock(FLockingOptions.ManualReadUnlock());
    return ok;
}

bool TComMultiPort::WriteData(const uint8_t* data, uint32_t count, uint32_t& written) {
    Lock(FLockingOptions.ManualWriteLock());
    const bool wasOpen = IsOpen();
    const bool ok = FDevice.Write(data, count, written);
    FBytesWritten += written;
    if (wasOpen && !IsOpen())
        Log(DBG_INFO, QStringLiteral(".....ComMultiPort --> WriteData [VANISHED] /FComDevice:%1.....").arg(FComDevice));
    if (FDebugLevel != DBG_NONE) {
        if (FDebugLevel < DBG_COMM) {
            // Below DBG_COMM only the count and the second byte (0 for shorter writes) are logged;
            // at DBG_COMM the whole buffer is dumped.
            Log(DBG_INFO, Format(QStringLiteral("  WriteData (Req:%d Wrote:%d) << $%.02X"),
                                 {count, written, unsigned(count > 1 ? data[1] : 0)}));
        } else {
            Log(DBG_COMM, Format(QStringLiteral("  WriteData (Req:%d Wrote:%d) << %s"), {count, written, HexDump(data, count)}));
        }
    }
    Unlock(FLockingOptions.ManualWriteUnlock());
    return ok;
}

void TComMultiPort::LogRead(const uint8_t* data, uint32_t length, uint32_t readNum) const {
    if (FDebugLevel == DBG_NONE) return;
    // Requests of 0 or 1 byte cannot show two bytes, so they log a shorter line.
    if (length < 2) {
        if (FDebugLevel < DBG_COMM) Log(DBG_INFO, Format(QStringLiteral("  ReadData  (Req:%d Read:%d)"), {length, readNum}));
        else Log(DBG_COMM, Format(QStringLiteral("  ReadData  (Req:%d Read:%d)  >> $%.02X"), {length, readNum, unsigned(length ? data[0] : 0)}));
    } else if (FDebugLevel < DBG_COMM) {
        Log(DBG_INFO, Format(QStringLiteral("  ReadData  (Req:%d Read:%d)  >> $%.02X $%.02X ..."),
                             {length, readNum, unsigned(data[0]), unsigned(data[1])}));
    } else {
        // Dumps the whole requested length, including zero-filled bytes that were never received.
        Log(DBG_COMM, Format(QStringLiteral("                                   %s (Req:%d Read:%d)"),
                             {HexDump(data, length), length, readNum}));
    }
}

void TComMultiPort::Log(TComPortDebugLevel level, const QString& message) const {
    // A message is written only when the port's level is at least the message's level; DBG_THREAD
    // lines need a level above DBG_COMM, which SetDebug(true) does not set.
    if (FDebugLevel < level || level == DBG_NONE) return;
    TComPortLog::Instance().Write(message);
}

void TComMultiPort::SettingsChanged() {
    // Closed ports and ports that adopt the driver's settings keep the change in the object only;
    // it reaches the driver at the next forced Open.
    if (!FForceConfigure || !IsOpen()) return;
    // New settings may come from another thread than the one exchanging on the port (the user
    // interface while the worker reads): they reach the driver between two exchanges.
    Lock(false);
    try {
        WriteCommState();
    } catch (...) {
        Unlock(false);
        throw;
    }
    Unlock(false);
}

void TComMultiPort::SetBaudRate(TComBaudRate v) {
    if (v == FBaudRate) return;
    FBaudRate = v;
    // FDCB follows each setter, so DCB() shows the request even before it is written.
    FDCB.BaudRate = BaudRateValue(v);
    SettingsChanged();
}

void TComMultiPort::SetByteSize(uint8_t v) {
    if (v == FByteSize) return;
    FByteSize = v;
    FDCB.ByteSize = v;
    SettingsChanged();
}

void TComMultiPort::SetParity(TComParity v) {
    if (v == FParity) return;
    FParity = v;
    FDCB.Parity = ToSerial(v);
    SettingsChanged();
}

void TComMultiPort::SetStopBits(TComStopBits v) {
    if (v == FStopBits) return;
    FStopBits = v;
    FDCB.StopBits = ToSerial(v);
    SettingsChanged();
}

void TComMultiPort::SetForceConfigure(bool v) {
    if (v == FForceConfigure) return;
    FForceConfigure = v;
    // Switching it on while open writes all settings to the driver at once.
    SettingsChanged();
}

void TComMultiPort::SetUseTimeouts(bool v) {
    if (v == FUseTimeouts) return;
    FUseTimeouts = v;
    SettingsChanged();
}

void TComMultiPort::SetComDevice(uint8_t v) {
    // Logged before the equality check, so a call with the current number still appears in the
    // log.
    Log(DBG_COMM, QStringLiteral(".....ComMultiPort --> SetComDevice /Value:%1 /FComDevice:%2.....").arg(v).arg(ComDevice()));
    if (v == FComDevice) return;
    // Closed first so the next Open resolves the new device path.
    if (IsOpen()) Close();
    FComDevice = v;
    Log(DBG_COMM, QStringLiteral(".....ComMultiPort --> SetComDevice /ComDevice:%1.....").arg(v));
}

void TComMultiPort::SetThreadSafe(bool v) {
    // An existing lock is kept when switching on again; switching off destroys it, after which
    // AcquireLock throws.
    if (v && !FLockSection) FLockSection = std::make_unique<std::recursive_mutex>();
    else if (!v) FLockSection.reset();
}

void TComMultiPort::SetLockingStrategy(TComMultiPortLockingStrategy v) {
    // Order: close lock/unlock, open lock/unlock, read lock/unlock, write lock/unlock; true = manual.
    static constexpr bool kAllAutomatic[8] = {false, false, false, false, false, false, false, false};
    static constexpr bool kAllManual[8] = {true, true, true, true, true, true, true, true};
    // With this preset, WriteData takes the lock and keeps it, and ReadData releases it without
    // taking it, so a request and its answer form one locked exchange.
    static constexpr bool kGroupWriteRead[8] = {false, false, false, false, true, false, false, true};
    // Here WriteData takes and keeps the lock and ReadData neither takes nor releases it; the
    // caller ends the exchange with ReleaseLock.
    static constexpr bool kReadDataWithControl[8] = {false, false, false, false, true, true, false, true};
    switch (v) {
    case lsAllAutomatic: FLockingOptions.SetSilently(kAllAutomatic); break;
    case lsAllManual: FLockingOptions.SetSilently(kAllManual); break;
    case lsGroupWriteRead: FLockingOptions.SetSilently(kGroupWriteRead); break;
    case lsReadDataWithControl: FLockingOptions.SetSilently(kReadDataWithControl); break;
    // lsCustom keeps whatever flags are currently set.
    case lsCustom: break;
    }
    FLockingStrategy = v;
}

void TComMultiPort::SetDebug(bool v) {
    FDebugLevel = v ? DBG_COMM : DBG_NONE;
    // Switching debug off leaves the shared log file open for other ports.
    if (v) TComPortLog::Instance().EnsureCreated();
}

} // namespace w5
