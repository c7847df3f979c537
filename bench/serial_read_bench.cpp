// Cost of receiving one answer: 124 bytes that have already arrived on a pseudo-terminal, read the
// way the protocols ask for them (one byte per request). Reports the time per answer and how
// many bytes each receiving system call (poll or read) delivers.
#include "link/com_multi_port.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace w5;

namespace {

constexpr uint32_t kAnswerLength = 124;

// The device end of a pseudo-terminal in raw mode.
struct TBenchPty {
    int Master = -1;
    QString SlavePath;
    TBenchPty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return;
        char name[256];
        if (::ptsname_r(Master, name, sizeof name) != 0) return;
        termios tio{};
        ::tcgetattr(Master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(Master, TCSANOW, &tio);
        SlavePath = QString::fromLocal8Bit(name);
    }
    ~TBenchPty() {
        if (Master >= 0) ::close(Master);
    }
};

void BM_ReadArrivedAnswerByteByByte(benchmark::State& state) {
    TBenchPty pty;
    if (pty.SlavePath.isEmpty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TComMultiPort port;
    port.SetDevicePathResolver([&pty](int) { return pty.SlavePath; });
    port.SetBaudRate(comBR9600);
    port.Open();
    uint8_t answer[kAnswerLength];
    for (uint32_t i = 0; i < kAnswerLength; ++i) answer[i] = uint8_t(i);
    uint8_t received[kAnswerLength];
    uint64_t bytes = 0;
    const uint64_t callsBefore = port.ReadSystemCalls();
    for (auto _ : state) {
        state.PauseTiming();
        [[maybe_unused]] const ssize_t n = ::write(pty.Master, answer, sizeof answer);
        // The terminal hands the bytes over on a kernel worker: wait until all are there.
        int available = 0;
        pollfd p{port.Handle(), POLLIN, 0};
        while (::ioctl(port.Handle(), FIONREAD, &available) == 0 && available < int(kAnswerLength))
            ::poll(&p, 1, 1);
        state.ResumeTiming();
        uint32_t got = 0;
        for (uint32_t i = 0; i < kAnswerLength; ++i) port.ReadData(received + i, 1, got);
        bytes += kAnswerLength;
        benchmark::DoNotOptimize(received);
    }
    const uint64_t calls = port.ReadSystemCalls() - callsBefore;
    state.counters["bytes_per_syscall"] = calls ? double(bytes) / double(calls) : 0.0;
    state.counters["syscalls_per_answer"] =
        state.iterations() ? double(calls) / double(state.iterations()) : 0.0;
    port.Close();
}
BENCHMARK(BM_ReadArrivedAnswerByteByByte);

} // namespace
