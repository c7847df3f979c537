#pragma once
// While alive, no file of this process can grow: every write into a file fails as on a full disk
// (EFBIG), whoever runs the test, root included. A write that must fail part-way is made so.

#include <csignal>
#include <sys/resource.h>

namespace w5::test {

class TNoRoomForFiles {
public:
    TNoRoomForFiles() {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN); // the write reports the error instead
        rlimit none = FOld;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~TNoRoomForFiles() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldSignal);
    }
    TNoRoomForFiles(const TNoRoomForFiles&) = delete;
    TNoRoomForFiles& operator=(const TNoRoomForFiles&) = delete;

private:
    rlimit FOld{};
    void (*FOldSignal)(int) = nullptr;
};

} // namespace w5::test
