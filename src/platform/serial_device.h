#pragma once
// A serial device file opened the way the link needs it: read-write, exclusive, raw, no flow
// control. Reads and writes carry the five time-outs of the port (read interval, read total per
// byte and constant, write total per byte and constant) and reproduce them with poll(), because a
// termios device only knows VMIN/VTIME.
//
// A device that goes away (EIO, or a hang-up: POLLHUP with end of file, as when a USB adapter is
// pulled out) makes the read or write fail and closes the handle at once. Holding a dead handle
// would keep the kernel from giving a re-plugged adapter its old name; the next Open of the same
// path finds the device again.
//
// A write returns once its bytes have left the driver's queue, and the next read's time-out counts
// from the moment the last written byte can have left the wire at the configured rate, so a long
// request does not eat into the time the device has to answer.
//
// Reads fetch whatever the driver holds in one call into a small buffer and serve the following
// requests from it, so an answer that has already arrived costs one poll and one read, not two
// system calls per byte. Purge and Close drop the buffer with the driver's queue.
//
// One thread at a time uses an instance (the port's lock or the manager's section serialise the
// callers); only IsOpen may be asked from anywhere.

#include <QString>
#include <atomic>
#include <cstdint>

namespace w5 {

struct TSerialTimeouts {
    // 0 means "no limit" for each field, like the time-outs of the port this layer stands in for.
    uint32_t IntervalTimeout = 100;
    uint32_t ReadMultiplier = 50;
    uint32_t ReadConstant = 200;
    uint32_t WriteMultiplier = 50;
    uint32_t WriteConstant = 50;
};

// Why a device could not be opened, in the terms the user can act on.
enum class TSerialOpenError {
    None,
    NoDevice,     // nothing at that path (ENOENT, ENODEV, ENXIO): unplugged or never there
    AccessDenied, // EACCES, EPERM: the user may not use serial devices
    Busy,         // EBUSY: another program holds the port exclusively
    NotSerial,    // ENOTTY: the path is not a terminal device
    Other,        // anything else; the system's text says what
};

// The class of an errno value that Open reported.
TSerialOpenError ClassifyOpenError(int errorCode);

enum class TSerialParity { None, Odd, Even, Mark, Space };
enum class TSerialStopBits { One, OneAndHalf, Two };

struct TSerialConfig {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8;
    TSerialParity Parity = TSerialParity::None;
    TSerialStopBits StopBits = TSerialStopBits::One;
};

class TSerialDevice {
public:
    TSerialDevice() = default;
    ~TSerialDevice();
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;

    // Opens `path`; on failure returns false and leaves errno's value in `errorCode` (EBUSY when
    // another program holds the port exclusively, even where the kernel would let us in).
    bool Open(const QString& path, int& errorCode);
    void Close();
    bool IsOpen() const { return FFd.load() >= 0; }
    int Handle() const { return FFd.load(); }

    // Applies rate and framing in raw mode without flow control. Rates the terminal layer cannot
    // express (14400, 56000, 128000, 256000) fail. Bytes still being sent go out at the old
    // rate first: the change waits for them (as long as the write time-out allows).
    bool Configure(const TSerialConfig& config);
    // Reads the rate and framing back from the driver.
    bool ReadConfig(TSerialConfig& config) const;

    void SetTimeouts(const TSerialTimeouts& timeouts) { FTimeouts = timeouts; }
    const TSerialTimeouts& Timeouts() const { return FTimeouts; }

    // Reads up to `count` bytes. Returns false on a driver error or a vanished device; a time-out
    // is not an error (the call succeeds with fewer bytes), as with the port's own read call.
    bool Read(uint8_t* data, uint32_t count, uint32_t& readNum);
    // Before reading `count` bytes that the device sends at the line's rate: when none are
    // waiting in our buffer and the driver holds fewer than `count`, sleeps for the time the
    // missing ones need on the wire at the configured rate, less the time an adapter may hold
    // received bytes before handing them on, at most half the interval time-out. A reader that
    // would otherwise wake for every byte of a long answer wakes a few times, and the answer's
    // last byte is read as soon as it has arrived. For answers of known length only.
    void AwaitArrival(uint32_t count);
    // Writes `count` bytes and waits for them to leave the driver's queue; false when that did not
    // happen within the write time-out (`written` then counts the bytes that did leave) or the
    // device failed before it had all of them.
    bool Write(const uint8_t* data, uint32_t count, uint32_t& written);
    bool Purge(bool rx, bool tx);

    // System calls made to receive bytes (poll and read) since the device object was made.
    uint64_t ReadSystemCalls() const { return FReadSystemCalls; }

    // The system's message text for an errno value.
    static QString ErrorText(int errorCode);

    // Milliseconds that `count` bytes take on the wire with `config` (start, data, parity and
    // stop bits), rounded up; 0 when the rate is unknown.
    static uint32_t WireTimeMs(const TSerialConfig& config, uint32_t count);

private:
    // Copies buffered bytes to `data`; returns how many.
    uint32_t TakeBuffered(uint8_t* data, uint32_t count);
    // Waits until the driver has sent its queue or `deadline` passes (no limit without one);
    // false on a time-out or a vanished device.
    bool WaitUntilSent(bool hasDeadline, uint32_t deadline);
    // Bytes in the driver's output queue; -1 when the driver cannot tell.
    int OutputQueued() const;
    // A device that went away is closed at once (see the top of the file).
    void Vanished();

    std::atomic<int> FFd{-1};
    TSerialTimeouts FTimeouts;
    TSerialConfig FConfig; // the rate of the wire time estimates

    // Received bytes not yet handed out: FRxBuffer[FRxHead, FRxTail).
    static constexpr uint32_t kRxBufferSize = 256;
    uint8_t FRxBuffer[kRxBufferSize] = {};
    uint32_t FRxHead = 0;
    uint32_t FRxTail = 0;
    uint64_t FReadSystemCalls = 0;

    // The tick at which the last written byte can have left the wire; reads time out from there.
    uint32_t FTxIdleAt = 0;
    bool FTxIdleKnown = false;
};

} // namespace w5
