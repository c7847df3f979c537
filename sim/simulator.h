#pragma once
// The simulator: serves a pseudo-terminal on a thread of its own, finds requests of every frame
// family in the byte stream, hands each to the registered device that accepts it and sends the
// answer, with faults injected on demand.

#include "sim/pty_host.h"
#include "sim/sim_device.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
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
    // A byte of the answer is lost on the line: the one at this position counted from the
    // frame's third byte (after the preamble and the length or command byte), wrapped to the
    // frame's length; -1 for none. The frame's start is kept, so the other end knows how long
    // the answer should be and waits for its missing end.
    int DropByte = -1;
    // Line noise flips the lowest bit of the answer byte at this position (counted and wrapped as
    // DropByte's), the checksum included; the checksum then no longer matches. -1 for none.
    int CorruptByte = -1;
    // Which requests the faults hit: only this command code, and only when the request's first
    // payload byte (a block number) is this; -1 for any. Other requests neither get the faults
    // nor use up their count.
    int OnlyCommand = -1;
    int OnlyBlock = -1;
    // And only requests of the frame family with this preamble (the bootloader's 0xBE, say: its
    // command codes are the application's too).
    int OnlyPreamble = -1;
};

// The kinds of fault the simulator counts, one count per answer that got it.
enum TSimFaultKind : uint8_t {
    fkStrayBytes,   // noise before the answer
    fkTrailingBytes,
    fkBadChecksum,  // BadChecksum or CorruptByte: the answer's checksum does not match it
    fkNoAnswer,
    fkErrorFrame,
    fkWrongEcho,
    fkSlowAnswer,   // AnswerDelayMs
    fkShortAnswer,
    fkDroppedByte,
    fkVanished,     // CloseAfterBytes
    fkFaultKindCount
};

// A short name of the kind for reports ("stray bytes", "bad checksum" ...).
const char* FaultKindName(TSimFaultKind kind);

struct TSimFaultCounts {
    std::array<int, fkFaultKindCount> ByKind{};
    int Answers = 0; // requests taken, with or without a fault
    int operator[](TSimFaultKind kind) const { return ByKind[kind]; }
    int Total() const;
};

// Faults drawn at random for each request, from a fixed seed so that a run can be repeated: a
// share `Rate` of the answers gets exactly one fault, its kind drawn by the weights below.
struct TSimRandomFaults {
    uint32_t Seed = 1;
    double Rate = 0.15;
    int StrayBytesWeight = 1;  // 1 ... MaxStrayBytes noise bytes before the answer
    int BadChecksumWeight = 1; // one bit of the answer flipped after its length byte
    int DroppedByteWeight = 1; // one byte after the length byte left out
    int ErrorFrameWeight = 1;  // the error frame instead of the answer
    int SlowAnswerWeight = 1;  // the answer starts MinDelayMs ... MaxDelayMs late
    int NoAnswerWeight = 0;    // the request is swallowed
    int MaxStrayBytes = 8;
    int MinDelayMs = 20;
    int MaxDelayMs = 120;
};

// One request the simulator took: what came in, the answer the device gave before any fault
// (empty when it gave none), and the faults applied to it (a bit per TSimFaultKind).
struct TSimExchangeRecord {
    QByteArray Request;
    QByteArray Answer;
    uint32_t Faults = 0;
    bool Has(TSimFaultKind kind) const { return Faults & (1u << kind); }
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
    // Draws a fault for each request from now on (fixed faults set with SetFaults come first);
    // the generator restarts from `random.Seed`.
    void SetRandomFaults(const TSimRandomFaults& random);
    void ClearRandomFaults();

    // The faults applied so far, by kind, and how many requests were taken.
    TSimFaultCounts InjectedFaults() const;
    void ResetInjectedFaults();

    // While on, every request taken is recorded with its fault-free answer (for a soak that
    // checks each answer the program accepted); TakeExchangeLog empties the record.
    void SetExchangeLog(bool on);
    QList<TSimExchangeRecord> TakeExchangeLog();

    // The valid requests received so far, in order, checksum included.
    QList<QByteArray> Requests() const;
    int RequestCount() const;
    void ClearRequests();
    // The bytes sent to the program since the last call, noise of the faults included: the
    // answers as the line carried them, for seeding the fuzz targets.
    QByteArray TakeSent();
    // Bytes that were not part of a valid request (noise, bad checksums, unknown preambles).
    int DiscardedBytes() const { return FDiscarded.load(); }
    bool PortClosed() const { return FPortClosed.load(); }
    // The rate the line runs at (what pacing uses); back to 9600 when the port is served anew.
    int LineBaud() const { return FLineBaud.load(); }
    // While on, bytes the program sends at another rate than the line's are noise to the devices
    // (a pseudo-terminal carries them whatever the rate): a device switched to a faster rate no
    // longer hears a program that stayed at the slower one, and the other way round. Off by
    // default: tests that write to the terminal without setting its rate are served as before.
    void SetRatesMustMatch(bool on) { FRatesMustMatch = on; }
    // The devices talk at `baud` from now on: a device that an earlier run switched to a faster
    // rate and nobody switched back.
    void SetLineBaud(int baud) { FLineBaud = baud; }
    // The rate the program's end of the terminal is set to (0 when it cannot be read).
    int ProgramBaud() const;

private:
    void Serve();
    void ProcessInput();
    void Answer(const TSimRequest& request, TSimDevice& device, std::chrono::steady_clock::time_point start);
    void Send(const QByteArray& bytes, const TSimFaults& faults, std::chrono::steady_clock::time_point start);
    void ClosePort();
    bool Pause(int ms);
    TSimFaults TakeFaults(const TSimRequest& request);
    TSimFaults DrawRandomFaults(); // FMutex held
    void Record(const TSimRequest& request, const QByteArray& answer, const TSimFaults& faults, bool answered);

    TPtyHost FPty;
    TSimDeviceRegistry FDevices;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FPortClosed{false};
    std::atomic<int> FDiscarded{0};
    std::atomic<int> FLineBaud{9600};
    std::atomic<bool> FRatesMustMatch{false};
    int FWakeFd = -1;

    QByteArray FInput;
    std::chrono::steady_clock::time_point FInputStart; // when FInput's first byte arrived
    uint32_t FLastInputTick = 0;

    mutable std::mutex FMutex; // guards the faults and the request log
    TSimFaults FFaults;
    int FFaultAnswers = 0;
    QList<QByteArray> FRequests;
    QByteArray FSent;
    bool FRandom = false;
    TSimRandomFaults FRandomFaults;
    std::mt19937 FRandomGenerator;
    TSimFaultCounts FInjected;
    bool FExchangeLogOn = false;
    QList<TSimExchangeRecord> FExchangeLog;
};

} // namespace w5::sim
