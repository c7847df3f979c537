/*
 * Creates a pseudo-terminal, keeps both ends open in raw mode and makes the device end
 * non-blocking. Open first calls Close, so reopening drops the old descriptors, and any failing
 * step closes everything again and reports the failing call with the system's error text. Write
 * then pushes a whole buffer through the non-blocking end.
 */
#include "sim/pty_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace w5::sim {

namespace {

bool MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    // VMIN 1 and VTIME 0 make a blocking read return as soon as one byte has arrived.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

QString SysError(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

} // namespace

TPtyHost::~TPtyHost() { Close(); }

bool TPtyHost::Open(QString* error) {
    Close();
    // SysError runs before Close, because close could overwrite errno.
    auto fail = [&](const char* what) {
        if (error) *error = SysError(what);
        Close();
        return false;
    };
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0) return fail("posix_openpt");
    if (::grantpt(FMaster) != 0) return fail("grantpt");
    if (::unlockpt(FMaster) != 0) return fail("unlockpt");
    char name[256];
    if (::ptsname_r(FMaster, name, sizeof name) != 0) return fail("ptsname_r");
    FSlavePath = QString::fromLocal8Bit(name);
    FSlaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveKeeper < 0) return fail("open slave");
    if (!MakeRaw(FMaster) || !MakeRaw(FSlaveKeeper)) return fail("raw mode");
    const int flags = ::fcntl(FMaster, F_GETFL);
    // With the device end non-blocking, writes can fail with EAGAIN when the buffer is full; Write
    // waits and retries in that case.
    if (flags < 0 || ::fcntl(FMaster, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    return true;
}

void TPtyHost::Close() {
    if (FMaster >= 0) ::close(FMaster);
    if (FSlaveKeeper >= 0) ::close(FSlaveKeeper);
    FMaster = -1;
    FSlaveKeeper = -1;
}

// Retries on EINTR and, on EAGAIN, polls up to 50 ms for room and tries again for as long as that
// lasts; a zero count returns true, and a zero-byte write or any other error returns false.
bool TPtyHost::Write(const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (FMaster < 0) return false;
        const ssize_t n = ::write(FMaster, data + done, count - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        return false;
    }
    return true;
}

} // namespace w5::sim
