#pragma once
// The device end of a pseudo-terminal. The program opens the other end (the path from
// SlavePath()) with its ordinary serial layer, so everything it does to a real port is exercised.
// Both ends are put in raw mode before the first byte: a terminal in cooked mode would treat
// bytes such as 0x03 or 0x0D as line-editing characters.

#include <QString>
#include <cstdint>

namespace w5::sim {

class TPtyHost {
public:
    TPtyHost() = default;
    ~TPtyHost();
    TPtyHost(const TPtyHost&) = delete;
    TPtyHost& operator=(const TPtyHost&) = delete;

    bool Open(QString* error = nullptr);
    // Closes the device end; the program's end then sees a hang-up (the port vanished).
    void Close();
    bool IsOpen() const { return FMaster >= 0; }
    QString SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }

    // Writes all bytes; false when the pseudo-terminal failed.
    bool Write(const uint8_t* data, size_t count);

private:
    int FMaster = -1;
    // Held open so that the device end does not see a hang-up whenever the program closes its
    // end between two connections.
    int FSlaveKeeper = -1;
    QString FSlavePath;
};

} // namespace w5::sim
