#pragma once
// The simulator: serves a pseudo-terminal on a thread of its own, finds requests of every frame
// family in the byte stream, hands each to the registered device that accepts it and sends the
// answer, with faults injected on demand.

#include "sim/pty_host.h"
#include "sim/sim_device.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace w5::sim {

// Faults applied to answers. Several can be combined.
struct TSimFaults {
    int StrayBytes = 0;       // noise bytes sent before the answer
    int TrailingBytes = 0;    // noise bytes sent after the answer
    bool BadChecksum = false; // the answer's last byte is wrong
    bool NoAnswer = false;    // the request is swallowed
    bool ErrorFrame = false;  // the family's error frame instead of the answer
    bool WrongEcho = false;   // the answer carries another command code
    int AnswerDelayMs = 0;    // the answer starts this late
    // Bytes travel at the line's rate instead of all at once: a request is answered only after
    // the time its bytes take on the wire, and the answer leaves at the wire's pace in slices of a
    // few milliseconds, each when its last byte is due. The rate is 9600
    // baud until a device switches it (TSimAnswer::SwitchBaud).
    bool Pacing = false;
    int CloseAfterBytes = -1; // the port vanishes after this many answer bytes (0: before any)
    bool ShortAnswer = false; // a well-formed answer carrying only half of its payload
    // Which requests the faults hit: only this command code, and only when the request's first
    // payload byte (a block number) is this; -1 for any. Other requests neither get the faults
    // nor use up their count.
    int OnlyCommand = -1;
    int OnlyBlock = -1;
};

class TSimulator {
public:
    TSimulator();
    ~TSimulator();
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    TSimDeviceRegistry& Devices() { return FDevices; }

    // Opens the pseudo-terminal and starts serving; register devices first.
    bool Start(QString* error = nullptr);
    void Stop();
    QString PortPath() const { return FPty.SlavePath(); }

    // Applies `faults` to the next `answers` requests (every request from now on when negative);
    // afterwards the simulator answers correctly again.
    void SetFaults(const TSimFaults& faults, int answers = -1);
    void ClearFaults() { SetFaults({}, -1); }

    // The valid requests received so far, in order, checksum included.
    QList<QByteArray> Requests() const;
    int RequestCount() const;
    void ClearRequests();
    // Bytes that were not part of a valid request (noise, bad checksums, unknown preambles).
    int DiscardedBytes() const { return FDiscarded.load(); }
    bool PortClosed() const { return FPortClosed.load(); }
    // The rate the line runs at (what pacing uses); back to 9600 when the port is served anew.
    int LineBaud() const { return FLineBaud.load(); }

private:
    void Serve();
    void ProcessInput();
    void Answer(const TSimRequest& request, TSimDevice& device, std::chrono::steady_clock::time_point start);
    void Send(const QByteArray& bytes, const TSimFaults& faults, std::chrono::steady_clock::time_point start);
    void ClosePort();
    bool Pause(int ms);
    TSimFaults TakeFaults(const TSimRequest& request);

    TPtyHost FPty;
    TSimDeviceRegistry FDevices;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FPortClosed{false};
    std::atomic<int> FDiscarded{0};
    std::atomic<int> FLineBaud{9600};
    int FWakeFd = -1;

    QByteArray FInput;
    std::chrono::steady_clock::time_point FInputStart; // when FInput's first byte arrived
    uint32_t FLastInputTick = 0;

    mutable std::mutex FMutex; // guards the faults and the request log
    TSimFaults FFaults;
    int FFaultAnswers = 0;
    QList<QByteArray> FRequests;
};

} // namespace w5::sim
