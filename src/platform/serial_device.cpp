#include "platform/serial_device.h"

#include "platform/tick_counter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace w5 {

namespace {

struct TBaudEntry {
    uint32_t Rate;
    speed_t Code;
};

constexpr TBaudEntry kBaudTable[] = {
    {110, B110},     {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600},   {115200, B115200},
};

bool BaudCode(uint32_t rate, speed_t& code) {
    for (const auto& e : kBaudTable) {
        if (e.Rate == rate) {
            code = e.Code;
            return true;
        }
    }
    return false;
}

uint32_t BaudRateOf(speed_t code) {
    for (const auto& e : kBaudTable) {
        if (e.Code == code) return e.Rate;
    }
    return 0;
}

// Milliseconds left until `deadline`, or -1 (wait without limit) when there is none.
int WaitFor(bool hasDeadline, uint32_t deadline) {
    if (!hasDeadline) return -1;
    const uint32_t now = GetTickCount();
    if (TickReached(now, deadline)) return 0;
    return static_cast<int>(TicksBetween(now, deadline));
}

// Errors after which the handle is dead: the device is gone, not merely slow.
bool DeviceGone(int errorCode) {
    return errorCode == EIO || errorCode == ENXIO || errorCode == ENODEV || errorCode == EBADF;
}

} // namespace

TSerialOpenError ClassifyOpenError(int errorCode) {
    switch (errorCode) {
    case 0: return TSerialOpenError::None;
    case ENOENT:
    case ENODEV:
    case ENXIO: return TSerialOpenError::NoDevice;
    case EACCES:
    case EPERM: return TSerialOpenError::AccessDenied;
    case EBUSY: return TSerialOpenError::Busy;
    case ENOTTY: return TSerialOpenError::NotSerial;
    default: return TSerialOpenError::Other;
    }
}

TSerialDevice::~TSerialDevice() { Close(); }

bool TSerialDevice::Open(const QString& path, int& errorCode) {
    Close();
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    auto fail = [&](int code) {
        errorCode = code;
        ::close(fd);
        return false;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(errno);
    // Exclusive like the port it stands in for: a second program must not read our answers. The
    // kernel lets a privileged user past another program's claim, so we look for one ourselves.
    int taken = 0;
    if (::ioctl(fd, TIOCGEXCL, &taken) == 0 && taken) return fail(EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
    FFd = fd;
    ReadConfig(FConfig);
    errorCode = 0;
    return true;
}

void TSerialDevice::Close() {
    const int fd = FFd.exchange(-1);
    FRxHead = FRxTail = 0;
    FTxIdleKnown = false;
    if (fd < 0) return;
    // The claim lives on the terminal, not on our handle: when someone else still holds the
    // terminal open (the simulator does), it would outlast us and lock out our own next open.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

void TSerialDevice::Vanished() { Close(); }

uint32_t TSerialDevice::WireTimeMs(const TSerialConfig& config, uint32_t count) {
    if (config.BaudRate == 0) return 0;
    const uint64_t bits = 1 + uint64_t(config.ByteSize) + (config.Parity != TSerialParity::None ? 1 : 0) +
                          (config.StopBits != TSerialStopBits::One ? 2 : 1);
    const uint64_t ms = (uint64_t(count) * bits * 1000 + config.BaudRate - 1) / config.BaudRate;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, INT32_MAX));
}

int TSerialDevice::OutputQueued() const {
    int queued = 0;
    if (::ioctl(FFd, TIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

bool TSerialDevice::WaitUntilSent(bool hasDeadline, uint32_t deadline) {
    while (FFd >= 0) {
        const int queued = OutputQueued();
        if (queued < 0) {
            if (DeviceGone(errno)) {
                Vanished();
                return false;
            }
            return true; // the driver cannot tell; the wire time estimate must do
        }
        if (queued == 0) return true;
        const int left = WaitFor(hasDeadline, deadline);
        if (left == 0) return false;
        // Sleep about as long as the queue takes to go out, then look again.
        int nap = static_cast<int>(std::max<uint32_t>(1, WireTimeMs(FConfig, uint32_t(queued))));
        if (left > 0) nap = std::min(nap, left);
        ::poll(nullptr, 0, nap);
    }
    return false;
}

bool TSerialDevice::Configure(const TSerialConfig& config) {
    if (FFd < 0) return false;
    speed_t speed;
    if (!BaudCode(config.BaudRate, speed)) return false;
    termios tio{};
    if (::tcgetattr(FFd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (config.ByteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return false;
    }
    switch (config.Parity) {
    case TSerialParity::None: break;
    case TSerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case TSerialParity::Even: tio.c_cflag |= PARENB; break;
    case TSerialParity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case TSerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    // One and a half stop bits exist only at 5 data bits; the terminal layer gives two there.
    if (config.StopBits != TSerialStopBits::One) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads are paced by poll(), so the driver must return whatever it has at once.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    // A request still on its way must leave at the rate it was started with. TCSADRAIN waits
    // without a limit, so it is used only once our own bounded wait has seen the queue empty; a
    // queue that does not empty in the write time-out belongs to a stuck device.
    const int queued = std::max(OutputQueued(), 0);
    const uint64_t allowed = uint64_t(FTimeouts.WriteMultiplier) * uint32_t(queued) + FTimeouts.WriteConstant;
    const bool drained =
        WaitUntilSent(allowed != 0, GetTickCount() + uint32_t(std::min<uint64_t>(allowed, INT32_MAX)));
    if (FFd < 0) return false;
    if (::tcsetattr(FFd, drained ? TCSADRAIN : TCSANOW, &tio) != 0) return false;
    FConfig = config;
    return true;
}

bool TSerialDevice::ReadConfig(TSerialConfig& config) const {
    if (FFd < 0) return false;
    termios tio{};
    if (::tcgetattr(FFd, &tio) != 0) return false;
    config.BaudRate = BaudRateOf(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: config.ByteSize = 5; break;
    case CS6: config.ByteSize = 6; break;
    case CS7: config.ByteSize = 7; break;
    default: config.ByteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB)) config.Parity = TSerialParity::None;
    else if (tio.c_cflag & CMSPAR) config.Parity = (tio.c_cflag & PARODD) ? TSerialParity::Mark : TSerialParity::Space;
    else config.Parity = (tio.c_cflag & PARODD) ? TSerialParity::Odd : TSerialParity::Even;
    config.StopBits = (tio.c_cflag & CSTOPB) ? TSerialStopBits::Two : TSerialStopBits::One;
    return true;
}

uint32_t TSerialDevice::TakeBuffered(uint8_t* data, uint32_t count) {
    const uint32_t n = std::min(count, FRxTail - FRxHead);
    std::memcpy(data, FRxBuffer + FRxHead, n);
    FRxHead += n;
    if (FRxHead == FRxTail) FRxHead = FRxTail = 0;
    return n;
}

bool TSerialDevice::Read(uint8_t* data, uint32_t count, uint32_t& readNum) {
    readNum = 0;
    if (FFd < 0) return false;
    if (count == 0) return true;
    // Bytes that arrived earlier are served first, without asking the driver.
    readNum = TakeBuffered(data, count);
    if (readNum == count) return true;
    // The time-outs count from when our last request has left the wire.
    uint32_t start = GetTickCount();
    if (FTxIdleKnown) {
        if (TickReached(start, FTxIdleAt)) FTxIdleKnown = false;
        else start = FTxIdleAt;
    }
    const uint64_t total = uint64_t(FTimeouts.ReadMultiplier) * count + FTimeouts.ReadConstant;
    const bool hasTotal = total != 0;
    const uint32_t totalDeadline = start + static_cast<uint32_t>(std::min<uint64_t>(total, INT32_MAX));
    uint32_t intervalDeadline = GetTickCount() + FTimeouts.IntervalTimeout;
    while (readNum < count) {
        int wait = WaitFor(hasTotal, totalDeadline);
        // The interval time-out runs from the last byte received, once one has arrived.
        if (readNum > 0 && FTimeouts.IntervalTimeout != 0) {
            const int interval = WaitFor(true, intervalDeadline);
            wait = (wait < 0) ? interval : std::min(wait, interval);
        }
        pollfd p{FFd, POLLIN, 0};
        ++FReadSystemCalls;
        const int r = ::poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true; // time-out: success with what arrived
        if (p.revents & POLLIN) {
            ++FReadSystemCalls;
            const ssize_t n = ::read(FFd, FRxBuffer, kRxBufferSize);
            if (n > 0) {
                FRxHead = 0;
                FRxTail = static_cast<uint32_t>(n);
                readNum += TakeBuffered(data + readNum, count - readNum);
                intervalDeadline = GetTickCount() + FTimeouts.IntervalTimeout;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // End of file or EIO: the other end is gone. A terminal hung up reports end of file
            // together with POLLHUP; a bare end of file is a failed read only.
            if ((n < 0 && DeviceGone(errno)) || (p.revents & (POLLHUP | POLLERR))) Vanished();
            return false;
        }
        Vanished(); // POLLHUP, POLLERR or POLLNVAL without data
        return false;
    }
    return true;
}

void TSerialDevice::AwaitArrival(uint32_t count) {
    if (FFd < 0 || count < 2 || FRxTail > FRxHead || FConfig.BaudRate == 0) return;
    int queued = 0;
    if (::ioctl(FFd, FIONREAD, &queued) != 0 || queued < 0) return;
    if (uint32_t(queued) >= count) return;
    const uint32_t missing = count - uint32_t(queued);
    const uint64_t bits = 1 + uint64_t(FConfig.ByteSize) + (FConfig.Parity != TSerialParity::None ? 1 : 0) +
                          (FConfig.StopBits != TSerialStopBits::One ? 2 : 1);
    // Bytes that have crossed the wire may not have been handed on yet: a USB serial adapter
    // passes on what it received within its latency time (16 ms by default), so the missing bytes
    // may all arrive that much earlier than their wire time from now. One more millisecond for
    // the sleep's own lateness.
    constexpr int64_t kHandOnMs = 16 + 1;
    int64_t ms = int64_t(uint64_t(missing) * bits * 1000 / FConfig.BaudRate) - kHandOnMs;
    // A silent device is still noticed about as soon as the read's interval time-out would.
    const uint32_t interval = FTimeouts.IntervalTimeout ? FTimeouts.IntervalTimeout : 100;
    ms = std::min<int64_t>(ms, interval / 2);
    if (ms >= 2) ::poll(nullptr, 0, int(ms));
}

bool TSerialDevice::Write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (FFd < 0) return false;
    const uint32_t start = GetTickCount();
    const uint64_t total = uint64_t(FTimeouts.WriteMultiplier) * count + FTimeouts.WriteConstant;
    const bool hasTotal = total != 0;
    const uint32_t deadline = start + static_cast<uint32_t>(std::min<uint64_t>(total, INT32_MAX));
    while (written < count) {
        pollfd p{FFd, POLLOUT, 0};
        const int r = ::poll(&p, 1, WaitFor(hasTotal, deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break; // write time-out
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            Vanished();
            return false;
        }
        const ssize_t n = ::write(FFd, data + written, count - written);
        if (n > 0) {
            written += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0 && DeviceGone(errno)) Vanished();
        return false;
    }
    // The line is busy until the last byte has gone: at the earliest one wire time after the
    // write began (or after the previous request, if that was still going out). Adapters keep
    // bytes in a buffer of their own that the driver's queue no longer shows.
    const uint32_t lineFree = (FTxIdleKnown && !TickReached(start, FTxIdleAt)) ? FTxIdleAt : start;
    FTxIdleAt = lineFree + WireTimeMs(FConfig, written);
    FTxIdleKnown = !TickReached(GetTickCount(), FTxIdleAt);
    if (written == count && WaitUntilSent(hasTotal, deadline)) return true;
    // A device that went away while its request drained had every byte handed to it; the read
    // that follows reports the loss (the handle is closed already), as it would a moment later.
    if (written == count && FFd < 0) return true;
    // Bytes still queued have not left within the time-out.
    const int queued = FFd >= 0 ? std::max(OutputQueued(), 0) : int(written);
    written -= std::min(written, uint32_t(queued));
    return false;
}

bool TSerialDevice::Purge(bool rx, bool tx) {
    if (FFd < 0) return false;
    if (rx) FRxHead = FRxTail = 0;
    if (rx && tx) return ::tcflush(FFd, TCIOFLUSH) == 0;
    if (rx) return ::tcflush(FFd, TCIFLUSH) == 0;
    if (tx) return ::tcflush(FFd, TCOFLUSH) == 0;
    return true;
}

QString TSerialDevice::ErrorText(int errorCode) {
    char buf[256];
    // The GNU variant returns the text, which may or may not be in `buf`.
    const char* text = ::strerror_r(errorCode, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

} // namespace w5
