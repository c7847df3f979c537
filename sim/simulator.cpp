/*
 * Serves a simulated serial line on a pseudo-terminal. Start opens the terminal and an eventfd,
 * then runs Serve on its own thread. Serve polls the master end, collects bytes in FInput and lets
 * ProcessInput cut out requests whose checksums are valid. For each request, Answer asks the
 * registry's device, lets the faults picked by TakeFaults rewrite the answer frame, and passes it
 * to Send, which writes it at once or paced at the line rate. Fault settings, counters and logs
 * shared with the caller's thread are guarded by FMutex, while the stop flag, line rate, discard
 * count and port state are atomics.
 */
#include "sim/simulator.h"

#include "link/checksum.h"
#include "platform/tick_counter.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace w5::sim {

namespace {

// A partial request that stops arriving for this long is dropped.
constexpr uint32_t kStaleInputMs = 200;
// 8N1 is ten bit times per byte.
std::chrono::microseconds ByteTime(int baud) { return std::chrono::microseconds(10'000'000 / std::max(baud, 1)); }
// A paced answer is written in slices of about this length (five bytes at 9600 baud).
constexpr std::chrono::microseconds kPaceSlice{5000};

const uint8_t* Bytes(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

// Cycles through kPattern and skips any byte equal to `avoid`, so no noise byte equals it. At the
// call site `avoid` is the family's preamble, so noise cannot start a frame. A count of zero or
// less gives an empty array.
QByteArray Noise(int count, uint8_t avoid) {
    static const uint8_t kPattern[] = {0x00, 0xAA, 0x55, 0xFF, 0x13};
    QByteArray noise;
    for (int i = 0; noise.size() < count; ++i) {
        const uint8_t b = kPattern[i % sizeof kPattern];
        if (b != avoid) noise.append(char(b));
    }
    return noise;
}

// CRC families end with a CRC-16 XMODEM over every byte before it, high byte first; the other
// families end with an 8-bit sum. For example, a 5-byte CRC frame checks bytes 0 to 2 against
// bytes 3 and 4. A frame too short to hold its checksum and one more byte is rejected.
bool ChecksumValid(const TSimFamily& family, const QByteArray& frame) {
    const int n = frame.size();
    if (family.CrcRequest) {
        if (n < 3) return false;
        const uint16_t crc = Crc16Xmodem(Bytes(frame), size_t(n - 2));
        return uint8_t(frame[n - 2]) == (crc >> 8) && uint8_t(frame[n - 1]) == (crc & 0xFF);
    }
    if (n < 2) return false;
    return Sum8(Bytes(frame), size_t(n - 1)) == uint8_t(frame[n - 1]);
}

// Whether `f` changes anything about an answer besides its pace.
bool HasFault(const TSimFaults& f) {
    // Pacing and the Only filters are left out, so fixed faults that only pace still let
    // TakeFaults draw a random fault.
    return f.StrayBytes > 0 || f.TrailingBytes > 0 || f.BadChecksum || f.NoAnswer || f.ErrorFrame || f.WrongEcho ||
           f.AnswerDelayMs > 0 || f.CloseAfterBytes >= 0 || f.ShortAnswer || f.DropByte >= 0 || f.CorruptByte >= 0;
}

// DropByte's and CorruptByte's position in `frame`: counted from its third byte and wrapped.
int FaultPosition(const QByteArray& frame, int n) { return frame.size() > 2 ? 2 + n % (frame.size() - 2) : -1; }

} // namespace

// fkFaultKindCount, and any value outside the enum, falls through to "?".
const char* FaultKindName(TSimFaultKind kind) {
    switch (kind) {
    case fkStrayBytes: return "stray bytes";
    case fkTrailingBytes: return "trailing bytes";
    case fkBadChecksum: return "bad checksum";
    case fkNoAnswer: return "no answer";
    case fkErrorFrame: return "error frame";
    case fkWrongEcho: return "wrong echo";
    case fkSlowAnswer: return "slow answer";
    case fkShortAnswer: return "short answer";
    case fkDroppedByte: return "dropped byte";
    case fkVanished: return "port vanished";
    case fkFaultKindCount: break;
    }
    return "?";
}

// An answer with several faults counts once under each of its kinds, so Total can exceed Answers.
int TSimFaultCounts::Total() const {
    int n = 0;
    for (const int c : ByKind) n += c;
    return n;
}

TSimulator::TSimulator() = default;

// Stop joins the serving thread before the members it uses are destroyed.
TSimulator::~TSimulator() { Stop(); }

// A second call while the thread runs returns true and reopens nothing. If the eventfd cannot be
// made, the terminal is closed again, so a failed Start leaves nothing open. The flags and line
// rate are reset before the thread starts, because Serve reads them at once.
bool TSimulator::Start(QString* error) {
    if (FThread.joinable()) return true;
    if (!FPty.Open(error)) return false;
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
        if (error) *error = QStringLiteral("eventfd failed");
        FPty.Close();
        return false;
    }
    FStop = false;
    FPortClosed = false;
    FLineBaud = 9600;
    FThread = std::thread([this] { Serve(); });
    return true;
}

// The eventfd write makes Serve's poll return at once instead of after its 50 ms timeout. The join
// then waits until Serve, and any Pause or paced send in progress, has seen FStop. The descriptors
// are closed only after the join, so the thread never polls a closed one. A repeated call only
// closes the pseudo-terminal again.
void TSimulator::Stop() {
    if (FThread.joinable()) {
        FStop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
        FThread.join();
    }
    if (FWakeFd >= 0) ::close(FWakeFd);
    FWakeFd = -1;
    FPty.Close();
}

// A count of zero means the faults hit nothing, because TakeFaults requires a nonzero count.
void TSimulator::SetFaults(const TSimFaults& faults, int answers) {
    std::lock_guard lock(FMutex);
    FFaults = faults;
    FFaultAnswers = answers;
}

void TSimulator::SetRandomFaults(const TSimRandomFaults& random) {
    std::lock_guard lock(FMutex);
    FRandomFaults = random;
    // Reseeding restarts the sequence, so the same seed gives the same faults for the same series
    // of requests.
    FRandomGenerator.seed(random.Seed);
    FRandom = true;
}

void TSimulator::ClearRandomFaults() {
    std::lock_guard lock(FMutex);
    FRandom = false;
}

TSimFaultCounts TSimulator::InjectedFaults() const {
    std::lock_guard lock(FMutex);
    return FInjected;
}

void TSimulator::ResetInjectedFaults() {
    std::lock_guard lock(FMutex);
    FInjected = {};
}

void TSimulator::SetExchangeLog(bool on) {
    std::lock_guard lock(FMutex);
    FExchangeLogOn = on;
    if (!on) FExchangeLog.clear();
}

QList<TSimExchangeRecord> TSimulator::TakeExchangeLog() {
    std::lock_guard lock(FMutex);
    // Deep copies, for the same reason as Requests().
    QList<TSimExchangeRecord> copy;
    copy.reserve(FExchangeLog.size());
    for (const TSimExchangeRecord& r : FExchangeLog)
        copy.append({QByteArray(r.Request.constData(), r.Request.size()), QByteArray(r.Answer.constData(), r.Answer.size()),
                     r.Faults});
    FExchangeLog.clear();
    return copy;
}

// Fixed faults hit only while a count remains and the request passes each Only filter. A positive
// count is used up one per hit, and at zero FFaults is wiped; a negative count is never used up.
// For example, with a count of 2 and OnlyCommand 5, commands 5, 7 and 5 get faults, none and
// faults, and then FFaults is reset.
TSimFaults TSimulator::TakeFaults(const TSimRequest& request) {
    std::lock_guard lock(FMutex);
    TSimFaults faults;
    const bool hits = FFaultAnswers != 0 && (FFaults.OnlyCommand < 0 || request.Command == FFaults.OnlyCommand) &&
                      (FFaults.OnlyPreamble < 0 || (!request.Frame.isEmpty() && uint8_t(request.Frame.at(0)) == FFaults.OnlyPreamble)) &&
                      (FFaults.OnlyBlock < 0 ||
                       (!request.Payload.isEmpty() && uint8_t(request.Payload.at(0)) == FFaults.OnlyBlock));
    if (hits) {
        faults = FFaults;
        if (FFaultAnswers > 0 && --FFaultAnswers == 0) FFaults = {};
    }
    // A random fault is drawn only when the fixed faults change nothing but the pace. The fixed
    // Pacing setting is kept, and the draw happens under the lock DrawRandomFaults needs.
    if (FRandom && !HasFault(faults)) {
        const bool pacing = faults.Pacing;
        faults = DrawRandomFaults();
        faults.Pacing = pacing;
    }
    return faults;
}

// A uniform share of at least Rate gives no fault, so a Rate of 0 never faults and a Rate of 1
// always does. Negative weights count as zero, and when every weight is zero there is no fault.
TSimFaults TSimulator::DrawRandomFaults() {
    const TSimRandomFaults& r = FRandomFaults;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    if (share(FRandomGenerator) >= r.Rate) return {};
    const int weights[] = {std::max(r.StrayBytesWeight, 0), std::max(r.BadChecksumWeight, 0),
                           std::max(r.DroppedByteWeight, 0), std::max(r.ErrorFrameWeight, 0),
                           std::max(r.SlowAnswerWeight, 0), std::max(r.NoAnswerWeight, 0)};
    int total = 0;
    for (const int w : weights) total += w;
    if (total <= 0) return {};
    // The pick walks the weights. For example, weights 1,1,1,1,1,0 give a total of 5; a pick of 3
    // subtracts 1 three times and lands on kind 3, an error frame.
    int pick = std::uniform_int_distribution<int>(0, total - 1)(FRandomGenerator);
    int kind = 0;
    while (pick >= weights[kind]) pick -= weights[kind++];
    // When high is below low, the range collapses to low.
    const auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, std::max(low, high))(FRandomGenerator);
    };
    TSimFaults f;
    switch (kind) {
    case 0: f.StrayBytes = between(1, r.MaxStrayBytes); break;
    // Any value up to 65536 works, because FaultPosition wraps it onto the frame from its third
    // byte.
    case 1: f.CorruptByte = between(0, 1 << 16); break;
    case 2: f.DropByte = between(0, 1 << 16); break;
    case 3: f.ErrorFrame = true; break;
    // The delay is at least 1 ms. A MaxDelayMs below MinDelayMs gives MinDelayMs every time, for
    // example 50 when Min is 50 and Max is 30.
    case 4: f.AnswerDelayMs = between(std::max(r.MinDelayMs, 1), r.MaxDelayMs); break;
    default: f.NoAnswer = true; break;
    }
    return f;
}

// Builds a mask of the fault kinds that reach the line. When nothing is sent, only fkNoAnswer and
// fkVanished can be marked, so a swallowed request is not also counted as corrupt. A CorruptByte
// counts as a bad checksum. Each call counts one answer, sent or not, and the lock is taken only
// after the mask is built.
void TSimulator::Record(const TSimRequest& request, const QByteArray& answer, const TSimFaults& faults, bool answered) {
    uint32_t kinds = 0;
    const auto mark = [&kinds](TSimFaultKind k, bool on) {
        if (on) kinds |= 1u << k;
    };
    mark(fkVanished, faults.CloseAfterBytes >= 0);
    if (faults.NoAnswer || !answered) {
        // Nothing is sent, so no other fault reaches the line.
        mark(fkNoAnswer, faults.NoAnswer);
    } else {
        mark(fkStrayBytes, faults.StrayBytes > 0);
        mark(fkTrailingBytes, faults.TrailingBytes > 0);
        mark(fkBadChecksum, faults.BadChecksum || faults.CorruptByte >= 0);
        mark(fkErrorFrame, faults.ErrorFrame);
        mark(fkWrongEcho, faults.WrongEcho);
        mark(fkSlowAnswer, faults.AnswerDelayMs > 0);
        mark(fkShortAnswer, faults.ShortAnswer);
        mark(fkDroppedByte, faults.DropByte >= 0);
    }
    std::lock_guard lock(FMutex);
    ++FInjected.Answers;
    for (int k = 0; k < fkFaultKindCount; ++k)
        if (kinds & (1u << k)) ++FInjected.ByKind[size_t(k)];
    if (FExchangeLogOn) FExchangeLog.append({request.Frame, answer, kinds});
}

QList<QByteArray> TSimulator::Requests() const {
    // A copy that shares no data with the list the serving thread goes on appending to: Qt's
    // shared lists decide on copying with relaxed loads of their reference counts.
    std::lock_guard lock(FMutex);
    QList<QByteArray> copy;
    copy.reserve(FRequests.size());
    for (const QByteArray& r : FRequests) copy.append(QByteArray(r.constData(), r.size()));
    return copy;
}

int TSimulator::RequestCount() const {
    std::lock_guard lock(FMutex);
    return FRequests.size();
}

void TSimulator::ClearRequests() {
    std::lock_guard lock(FMutex);
    FRequests.clear();
}

// The copy and the clear happen under one lock, so each sent byte is returned by exactly one call.
QByteArray TSimulator::TakeSent() {
    std::lock_guard lock(FMutex);
    QByteArray sent(FSent.constData(), FSent.size());
    FSent.clear();
    return sent;
}

// Sleeps in steps of at most 5 ms, so a Stop is noticed within about that time. Returns true when
// the full time has passed and false when FStop cut the wait short; callers then abandon the
// answer. A time of zero or less returns true at once unless a stop is already under way.
bool TSimulator::Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!FStop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(5)));
    }
    return false;
}

// Once the port is closed, the loops in Serve and ProcessInput, which test IsOpen, end.
void TSimulator::ClosePort() {
    FPty.Close();
    FPortClosed = true;
}

// The 50 ms poll timeout makes the loop check for stale input even when no bytes arrive. The loop
// ends on FStop, on a closed port, or on a poll error other than EINTR.
void TSimulator::Serve() {
    uint8_t buf[512];
    while (!FStop && FPty.IsOpen()) {
        pollfd fds[2] = {{FPty.MasterFd(), POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, 50);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = ::read(FPty.MasterFd(), buf, sizeof buf);
            // While rates must match and the program's rate differs from the line's, the bytes are
            // only counted as discarded and never reach FInput.
            if (n > 0 && FRatesMustMatch && ProgramBaud() != FLineBaud.load()) {
                FDiscarded += int(n); // heard at the wrong rate: garbage to the device
            } else if (n > 0) {
                // The start time is set only when the buffer was empty, so it marks the first byte
                // of the pending request, which pacing counts from.
                if (FInput.isEmpty()) FInputStart = std::chrono::steady_clock::now();
                FInput.append(reinterpret_cast<const char*>(buf), int(n));
                FLastInputTick = GetTickCount();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // Other read errors are waited out for 10 ms instead of ending the loop, so
                // serving goes on once the program's end is back.
                Pause(10); // nobody at the other end right now
            }
        }
        // Runs even without new bytes, so input left over from an earlier pass is parsed again.
        ProcessInput();
        // A request that stopped arriving is not one: drop its first byte and look for a
        // request in what follows.
        while (!FInput.isEmpty() && TicksBetween(FLastInputTick, GetTickCount()) > kStaleInputMs) {
            // FLastInputTick is not refreshed here, so a stale buffer is used up byte by byte
            // within this pass. Any complete request found along the way is still answered.
            FInput.remove(0, 1);
            ++FDiscarded;
            ProcessInput();
        }
    }
}

// Reads the output speed through the master. Only the listed standard rates are recognised; any
// other speed, or a failed tcgetattr, gives 0.
int TSimulator::ProgramBaud() const {
    // The terminal's settings are shared by both ends: the master sees the rate the program set.
    termios tio{};
    if (::tcgetattr(FPty.MasterFd(), &tio) != 0) return 0;
    static const std::pair<speed_t, int> rates[] = {{B2400, 2400},   {B4800, 4800},   {B9600, 9600},    {B19200, 19200},
                                                     {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    const speed_t speed = ::cfgetospeed(&tio);
    for (const auto& [s, baud] : rates)
        if (s == speed) return baud;
    return 0;
}

// Parses FInput from its front. A byte that cannot start a frame is dropped and counted, and
// parsing resumes at the next byte; this covers an unknown preamble, no matching device, a
// too-small length and a bad checksum. Dropping one byte at a time lets a request behind noise
// still be found. An incomplete request returns and waits for more bytes.
void TSimulator::ProcessInput() {
    while (!FInput.isEmpty() && FPty.IsOpen() && !FStop) {
        const uint8_t preamble = uint8_t(FInput[0]);
        if (!FDevices.KnowsPreamble(preamble)) {
            FInput.remove(0, 1);
            ++FDiscarded;
            continue;
        }
        if (FInput.size() < 2) return;
        // Fixed-length families carry the command in byte 1, the others their length there and
        // the command in byte 2.
        TSimDevice* device = FDevices.Find(preamble, uint8_t(FInput[1]), true);
        int length = 0;
        if (device) {
            // The device works out a fixed-length frame's size from its first two bytes.
            length = device->RequestLength(FInput.left(2));
        } else {
            if (FInput.size() < 3) return;
            device = FDevices.Find(preamble, uint8_t(FInput[2]), false);
            // The length byte gives the whole frame, preamble and checksum included, because the
            // frame is cut as FInput.left(length).
            length = uint8_t(FInput[1]);
        }
        const TSimFamily* family = device ? &device->Family() : nullptr;
        // Four bytes are a preamble, length, command and one-byte sum with no payload; a CRC adds
        // one byte.
        const int minLength = family && family->CrcRequest ? 5 : 4;
        if (!family || length < minLength) {
            FInput.remove(0, 1);
            ++FDiscarded;
            continue;
        }
        if (FInput.size() < length) return;
        const QByteArray frame = FInput.left(length);
        if (!ChecksumValid(*family, frame)) {
            FInput.remove(0, 1);
            ++FDiscarded;
            continue;
        }
        FInput.remove(0, length);
        // The request being taken keeps the original start for its own pacing.
        const auto requestStart = FInputStart;
        // What is left began arriving no earlier than now.
        FInputStart = std::max(FInputStart, std::chrono::steady_clock::now());
        TSimRequest request;
        request.Family = family;
        request.Frame = frame;
        // For example, a 7-byte frame with a length byte and a sum has its command at byte 2 and
        // its payload at bytes 3 to 5, and byte 6 is the sum.
        const int header = family->FixedLength ? 2 : 3;
        request.Command = uint8_t(frame[header - 1]);
        request.Payload = frame.mid(header, length - header - (family->CrcRequest ? 2 : 1));
        {
            // Logged before answering, so Requests lists the request even when its answer is
            // delayed, swallowed or abandoned.
            std::lock_guard lock(FMutex);
            FRequests.append(frame);
        }
        Answer(request, *device, requestStart);
    }
}

// Record logs the device's fault-free frame. After that, the faults rewrite the answer in this
// order: short payload, swallowing, error frame, echo, checksum, flipped bit, dropped byte,
// surrounding noise and delay.
void TSimulator::Answer(const TSimRequest& request, TSimDevice& device, std::chrono::steady_clock::time_point start) {
    const TSimFaults faults = TakeFaults(request);
    TSimAnswer answer = device.Handle(request);
    const bool answered = answer.Kind != TSimAnswer::None;
    Record(request, answered ? BuildAnswerFrame(*request.Family, answer) : QByteArray(), faults, answered);
    // Only Frame answers are shortened, and halving rounds down: a 5-byte payload keeps 2.
    if (faults.ShortAnswer && answer.Kind == TSimAnswer::Frame) answer.Payload.truncate(answer.Payload.size() / 2);
    if (faults.NoAnswer || answer.Kind == TSimAnswer::None) {
        // A swallowed answer still closes the port when CloseAfterBytes is 0; for other counts
        // there are no bytes to count against.
        if (faults.CloseAfterBytes == 0) ClosePort();
        return;
    }
    if (faults.ErrorFrame) answer = TSimAnswer::Error(QByteArray(1, char(request.Command)));
    // Flips the command's top bit, so 0x12 becomes 0x92.
    if (faults.WrongEcho) answer.Command = uint8_t(request.Command ^ 0x80);
    QByteArray frame = BuildAnswerFrame(*request.Family, answer);
    // An XOR with a nonzero mask always changes the byte, so the checksum can never still match.
    if (faults.BadChecksum && !frame.isEmpty()) frame[frame.size() - 1] = char(uint8_t(frame[frame.size() - 1]) ^ 0x5A);
    // For example, in a 10-byte frame a CorruptByte of 20 lands at 2 + 20 % 8 = 6. The dropped
    // byte is chosen after this, on a frame of the same length.
    if (const int at = faults.CorruptByte >= 0 ? FaultPosition(frame, faults.CorruptByte) : -1; at >= 0)
        frame[at] = char(uint8_t(frame[at]) ^ 0x01);
    if (const int at = faults.DropByte >= 0 ? FaultPosition(frame, faults.DropByte) : -1; at >= 0) frame.remove(at, 1);
    const uint8_t mk = request.Family->PreambMK;
    const QByteArray bytes = Noise(faults.StrayBytes, mk) + frame + Noise(faults.TrailingBytes, mk);
    // A Stop during the delay abandons the answer, and nothing is sent.
    if (faults.AnswerDelayMs > 0 && !Pause(faults.AnswerDelayMs)) return;
    // The PC's bytes arrived all at once through the pseudo-terminal; on a real line the
    // request's last byte comes its wire time after its first, and the answer follows it. The
    // times are counted from the request's first byte, so that the sleeps' own lateness does not
    // add up.
    const std::chrono::steady_clock::time_point answerStart =
        std::max<std::chrono::steady_clock::time_point>(start + ByteTime(FLineBaud.load()) * request.Frame.size(),
                                                        std::chrono::steady_clock::now());
    // The answer starts at one byte time per request byte after the request's first byte. At 9600
    // baud a byte takes 1041 µs, so an 8-byte request is answered 8328 µs after its start, or now
    // if that moment has passed.
    Send(bytes, faults, answerStart);
    // The rate is switched after the answer is sent, so the answer itself still travels at the old
    // rate.
    if (answer.SwitchBaud > 0) FLineBaud = answer.SwitchBaud;
}

void TSimulator::Send(const QByteArray& bytes, const TSimFaults& faults, std::chrono::steady_clock::time_point start) {
    // FSent receives only the bytes within the limit, matching what is written before the port
    // closes.
    const int limit = faults.CloseAfterBytes >= 0 ? std::min<int>(faults.CloseAfterBytes, bytes.size()) : bytes.size();
    {
        std::lock_guard lock(FMutex);
        FSent.append(bytes.constData(), limit);
    }
    if (!faults.Pacing) {
        FPty.Write(Bytes(bytes), size_t(limit));
    } else {
        // The bytes go out in slices of a few milliseconds, each written when the last of its
        // bytes has crossed the wire, as a USB serial adapter hands them on: the answer ends at
        // the same moment as byte by byte, for a fifth of the wake-ups.
        std::this_thread::sleep_until(start);
        auto next = start;
        const auto byteTime = ByteTime(FLineBaud.load());
        // Integer division of the durations gives the slice. At 115200 baud a byte takes 86 µs, so
        // a slice is 5000 / 86 = 58 bytes. A rate slow enough that one byte outlasts the slice
        // still sends one byte at a time.
        const int slice = std::max<int>(1, int(kPaceSlice / byteTime));
        for (int sent = 0; sent < limit && !FStop;) {
            const int n = std::min(slice, limit - sent);
            // Deadlines advance from `start` rather than from each wake-up, so lateness in the
            // sleeps does not add up.
            next += byteTime * n;
            std::this_thread::sleep_until(next);
            if (!FPty.Write(Bytes(bytes) + sent, size_t(n))) break;
            sent += n;
        }
    }
    // The port closes even when a Stop or a failed write ended the paced loop early.
    if (faults.CloseAfterBytes >= 0) ClosePort();
}

} // namespace w5::sim
