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
    errorCode = 0;
    return true;
}

void TSerialDevice::Close() {
    const int fd = FFd.exchange(-1);
    if (fd < 0) return;
    // The claim lives on the terminal, not on our handle: when someone else still holds the
    // terminal open (the simulator does), it would outlast us and lock out our own next open.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

void TSerialDevice::Vanished() { Close(); }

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
    return ::tcsetattr(FFd, TCSANOW, &tio) == 0;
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

bool TSerialDevice::Read(uint8_t* data, uint32_t count, uint32_t& readNum) {
    readNum = 0;
    if (FFd < 0) return false;
    if (count == 0) return true;
    const uint64_t total = uint64_t(FTimeouts.ReadMultiplier) * count + FTimeouts.ReadConstant;
    const bool hasTotal = total != 0;
    const uint32_t totalDeadline = GetTickCount() + static_cast<uint32_t>(std::min<uint64_t>(total, INT32_MAX));
    uint32_t intervalDeadline = 0;
    while (readNum < count) {
        int wait = WaitFor(hasTotal, totalDeadline);
        // The interval time-out runs from the last byte received, once one has arrived.
        if (readNum > 0 && FTimeouts.IntervalTimeout != 0) {
            const int interval = WaitFor(true, intervalDeadline);
            wait = (wait < 0) ? interval : std::min(wait, interval);
        }
        pollfd p{FFd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true; // time-out: success with what arrived
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(FFd, data + readNum, count - readNum);
            if (n > 0) {
                readNum += static_cast<uint32_t>(n);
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

bool TSerialDevice::Write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (FFd < 0) return false;
    const uint64_t total = uint64_t(FTimeouts.WriteMultiplier) * count + FTimeouts.WriteConstant;
    const bool hasTotal = total != 0;
    const uint32_t deadline = GetTickCount() + static_cast<uint32_t>(std::min<uint64_t>(total, INT32_MAX));
    while (written < count) {
        pollfd p{FFd, POLLOUT, 0};
        const int r = ::poll(&p, 1, WaitFor(hasTotal, deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return false; // write time-out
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
    return true;
}

bool TSerialDevice::Purge(bool rx, bool tx) {
    if (FFd < 0) return false;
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
