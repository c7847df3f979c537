/*
 * Simulates the adapter's OBD function and the car behind it from one private TState guarded by
 * FMutex. Handle takes the lock and dispatches each request: 0xB0 actions only start a procedure
 * and set its state bytes, and Step advances that procedure. Step is called only from
 * ReadingsPayload, so each 0xB1 request moves the running procedure by exactly one step. Pulses a
 * step raises appear once in the flag bytes of the following readings answer. Payload lengths grow
 * with the adapter release tested by From, and the snapshot getters take the same lock.
 */
#include "sim/obd_device.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

namespace w5::sim {

namespace {

// Flag numbers of the readings' four flag bytes: flag n is bit (n − 1) mod 8 of byte (n − 1) div 8.
enum TFlag {
    // Worked example of the bit rule: flag 6 is bit 5 of byte 0, flag 22 is bit 5 of byte 2 and
    // flag 31 is bit 6 of byte 3.
    fSystemConnected = 6,
    fReadErrorsFinished = 13,
    fTroubleCodes = 18,
    fCheckEngine = 19,
    fFreezeFrame = 20,
    fConnectionResumed = 22,
    fClearErrorsFinished = 25,
    fConnectionBroken = 31,
};

// The PIDs the simulated car supports, 0x01 … 0x60 as twelve J1979 bitmap bytes.
constexpr uint8_t kCarPids[12] = {0xBE, 0x7F, 0x98, 0x13, 0x80, 0x03, 0xB0, 0x11, 0x44, 0x00, 0x00, 0x00};

// Settings the function starts with (payload layout of the settings answer and write).
QByteArray DefaultSettings() {
    // 34 bytes, the length a 0xB4 write must reach; only the first 19 or 24 bytes, depending on
    // the release, are answered or overwritten.
    QByteArray s(34, '\0');
    const uint8_t allows[8] = {0x27, 0xB0, 0x19, 0x80, 0x80, 0x00, 0x11, 0x00};
    for (int i = 0; i < 8; ++i) s[i] = char(allows[i]);
    s[8] = 0;    // protocol: automatic
    s[9] = 8;    // config 1
    s[10] = 2;   // config 2 high bits, adaptation type 2
    s[12] = 2;   // short-term range
    s[15] = 2;   // long-term range
    s[16] = 25;  // maximum correction
    // 1200 is stored big-endian in bytes 17 and 18, as 0x04 then 0xB0.
    s[17] = char(1200 >> 8);
    s[18] = char(1200 & 0xFF);
    return s;
}

// Clamps to 0 … 0xFFFF and writes high byte first, so 70000 becomes FF FF and a negative value
// becomes 00 00; Put8 clamps to 0 … 255 in the same way.
void Put16(QByteArray& a, int at, int v) {
    v = std::clamp(v, 0, 0xFFFF);
    a[at] = char(v >> 8);
    a[at + 1] = char(v & 0xFF);
}
void Put8(QByteArray& a, int at, int v) { a[at] = char(std::clamp(v, 0, 0xFF)); }

} // namespace

// The letter's index in "PCBU" fills bits 15–14, the first digit (0–3 only) bits 13–12 and the
// last three hex digits the rest: "u0100" is trimmed and upper-cased, then gives 3 << 14 | 0x100 =
// 0xC100. Code is written only on success.
bool ParseTroubleCode(const QString& Text, uint16_t& Code) {
    const QString t = Text.trimmed().toUpper();
    if (t.size() != 5) return false;
    const int letter = QStringLiteral("PCBU").indexOf(t[0]);
    const int first = t[1].digitValue();
    bool ok = false;
    const int rest = t.mid(2).toInt(&ok, 16);
    if (letter < 0 || first < 0 || first > 3 || !ok) return false;
    Code = uint16_t((letter << 14) | (first << 12) | rest);
    return true;
}

// Main is the function's main state as set here: 1 idle, 2 and 3 connecting, 4 connected, 6
// disconnecting, 15 disconnected, 23 connection failed, 24 detecting; the code treats 4 and 5 as
// connected. Helper1 bits 0 and 1 are switched by actions 10–13.
struct TSimObd::TState {
    uint8_t Main = 1, Detect = 1, Connecting = 1, Connected = 0, Protocol = 0;
    uint8_t StateClear = 0, StateRead[3] = {0, 0, 0};
    uint8_t InitErrors = 0;
    int Steps = 0;          // steps left in the running procedure
    int Readings = 0;
    bool ReadFinishedPulse = false, ClearFinishedPulse = false, ResumedPulse = false;
    uint8_t Helper1 = 4;    // simulation compiled in
    std::vector<uint16_t> Stored, Pending;
    QByteArray FreezeFrame = QByteArray(14, '\0');
    QByteArray Settings = DefaultSettings();
    enum TProc { prNone, prDetect, prConnect, prDisconnect, prRead, prClear } Proc = prNone;
    uint8_t ConnectProtocol = 0;
};

TSimObd::TSimObd(const TSimObdOptions& options, std::shared_ptr<TSimEcu> engine)
    : FOptions(options), FEngine(std::move(engine)), FState(std::make_unique<TState>()) {
    TState& s = *FState;
    s.Stored = options.StoredCodes;
    s.Pending = options.PendingCodes;
    // ErrorsPayload has room for seven words of each list (bytes 0–13 and 14–27), so longer lists
    // are cut here.
    if (s.Stored.size() > 7) s.Stored.resize(7);
    if (s.Pending.size() > 7) s.Pending.resize(7);
    if (!s.Stored.empty()) {
        // The conditions when the first code was stored: warm engine at part load, closed loop.
        const uint8_t frame[12] = {2, 2, 89, 90 + 40, 131, 130, 127, 129, 45, 0x0B, 0xB8, 52};
        // Freeze-frame bytes 0–1 hold the first stored code, high byte first, followed by the
        // twelve condition bytes.
        s.FreezeFrame[0] = char(s.Stored.front() >> 8);
        s.FreezeFrame[1] = char(s.Stored.front() & 0xFF);
        for (int i = 0; i < 12; ++i) s.FreezeFrame[2 + i] = char(frame[i]);
    }
    // With the default byte 9 of 8, this makes it 10.
    if (options.AdaptationEnabled) s.Settings[9] = char(s.Settings[9] | 0x02);
    // Starting connected skips the connect procedure: Main is 4 at once and no pulse is raised.
    if (options.StartConnected) {
        s.Main = 4;
        s.Connecting = 1;
        s.Connected = 1;
        s.Detect = 1;
        s.Protocol = options.CarProtocol;
        // It connected with a protocol it keeps: the one the car speaks.
        s.Settings[8] = char(options.CarProtocol);
    }
}

TSimObd::~TSimObd() = default;

QByteArray TSimObd::Settings() const {
    std::lock_guard lock(FMutex);
    // A deep copy: a shared one would let the serving thread write into bytes a test still reads.
    return QByteArray(FState->Settings.constData(), FState->Settings.size());
}
std::vector<uint16_t> TSimObd::StoredCodes() const {
    std::lock_guard lock(FMutex);
    return FState->Stored;
}
uint8_t TSimObd::ActionMain() const {
    std::lock_guard lock(FMutex);
    return FState->Main;
}
int TSimObd::ReadingsCount() const {
    std::lock_guard lock(FMutex);
    return FState->Readings;
}

// The payload builders and Step run under this lock and take the state by reference; calling a
// locking getter from them would deadlock on the non-recursive mutex.
TSimAnswer TSimObd::Handle(const TSimRequest& request) {
    std::lock_guard lock(FMutex);
    TState& s = *FState;
    const QByteArray& p = request.Payload;
    switch (request.Command) {
    case 0xB0: return p.isEmpty() ? TSimAnswer::Error() : OnAction(s, uint8_t(p[0]), p);
    case 0xB1: return TSimAnswer::Reply(0xB1, ReadingsPayload(s));
    case 0xB2: return TSimAnswer::Reply(0xB2, ErrorsPayload(s));
    case 0xB3: return TSimAnswer::Reply(0xB3, SettingsPayload(s));
    case 0xB4: {
        // A short write is refused before any settings byte changes; the answer echoes the
        // settings as stored, not as sent.
        if (p.size() < 34) return TSimAnswer::Error();
        // The adapter keeps what its release knows of; the fixed tail is its own.
        const int kept = From('B') ? 24 : 19;
        for (int i = 0; i < kept; ++i) s.Settings[i] = p[i];
        return TSimAnswer::Reply(0xB4, SettingsPayload(s));
    }
    // Command 0xB5 and releases below the required one fall through to an error frame.
    case 0xB6:
        if (!From('B')) return TSimAnswer::Error();
        return TSimAnswer::Reply(0xB6, ExtdPayload(s));
    case 0xB7:
        if (!From('C')) return TSimAnswer::Error();
        return TSimAnswer::Reply(0xB7, DebugPayload());
    default: return TSimAnswer::Error();
    }
}

// Actions 1–9 answer with the code and 0xA5 when they start, or 0x00 when the current state
// forbids them. Actions 10–14 answer with the code alone, and unknown codes get an error frame.
// Only the connection state is checked, so a new action replaces whatever Proc was running.
TSimAnswer TSimObd::OnAction(TState& s, uint8_t code, const QByteArray& p) {
    const auto accepted = [code](bool ok) {
        return TSimAnswer::Reply(0xB0, QByteArray(1, char(code)) + char(ok ? 0xA5 : 0x00));
    };
    const bool connected = s.Main == 4 || s.Main == 5;
    switch (code) {
    case 1: // detect the protocol
        if (connected) return accepted(false);
        s.Proc = TState::prDetect;
        s.Main = 24;
        s.Detect = 2;
        s.Protocol = 0;
        return accepted(true);
    case 2: // cancel the detection
        if (s.Proc != TState::prDetect) return accepted(false);
        s.Proc = TState::prNone;
        s.Main = 1;
        s.Detect = 10;
        return accepted(true);
    case 3: // connect with the protocol given
        if (connected) return accepted(false);
        s.Proc = TState::prConnect;
        // A missing or zero protocol byte connects with the car's own protocol and always
        // succeeds; a different nonzero protocol fails when Step finishes the connection.
        s.ConnectProtocol = p.size() > 1 ? uint8_t(p[1]) : 0;
        s.Protocol = s.ConnectProtocol ? s.ConnectProtocol : FOptions.CarProtocol;
        s.Main = 2;
        s.Connecting = 2;
        s.InitErrors = 0;
        return accepted(true);
    case 4: // disconnect
        if (!connected) return accepted(false);
        s.Proc = TState::prDisconnect;
        s.Main = 6;
        // Two steps: the first readings request still reports Main 6 and the second reports 15.
        s.Steps = 2;
        return accepted(true);
    case 5: // clear the codes
        if (!connected) return accepted(false);
        s.Proc = TState::prClear;
        s.StateClear = 2;
        s.Steps = 2;
        return accepted(true);
    case 6:
    case 7:
    case 8:
    case 9: // read the codes
        if (!connected) return accepted(false);
        s.Proc = TState::prRead;
        for (uint8_t& r : s.StateRead) r = 2;
        s.Steps = 2;
        return accepted(true);
    case 10: s.Helper1 |= 1; break;
    case 11: s.Helper1 &= uint8_t(~1); break;
    case 12: s.Helper1 &= uint8_t(~2); break;
    case 13: s.Helper1 |= 2; break;
    case 14: break;
    default: return TSimAnswer::Error();
    }
    return TSimAnswer::Reply(0xB0, QByteArray(1, char(code)));
}

// Detection with CarProtocol 4 takes five steps: Detect/Protocol go 3/1, 4/2, 5/3, 6/4, then
// Detect 8 and Main back to 1 (idle, not connected). Detect stops at 7, so a car protocol above 5
// is jumped to directly. Connection takes four steps: Main 3, then Connecting 4 and 5, then
// success or failure.
void TSimObd::Step(TState& s) {
    switch (s.Proc) {
    case TState::prNone: break;
    case TState::prDetect:
        // Tries the protocols one by one until the car answers.
        if (s.Detect == 2) {
            s.Detect = 3;
            s.Protocol = 1;
        } else if (s.Protocol < FOptions.CarProtocol && s.Detect < 7) {
            ++s.Detect;
            ++s.Protocol;
        } else {
            s.Protocol = FOptions.CarProtocol;
            s.Detect = 8;
            s.Main = 1;
            s.Proc = TState::prNone;
        }
        break;
    case TState::prConnect:
        if (s.Main == 2) {
            s.Main = 3;
            s.Connecting = 3;
        } else if (s.Connecting < 5) {
            ++s.Connecting;
        } else if (s.Protocol == FOptions.CarProtocol) {
            s.Main = 4;
            s.Connecting = 1;
            s.Connected = 1;
            s.Proc = TState::prNone;
            s.ResumedPulse = true;
        } else {
            // The car does not answer on that protocol.
            s.Connecting = 8;
            s.InitErrors = 4;
            s.Main = 23;
            s.Proc = TState::prNone;
        }
        break;
    case TState::prDisconnect:
        if (--s.Steps <= 0) {
            s.Main = 15;
            s.Connected = 0;
            s.Proc = TState::prNone;
        }
        break;
    case TState::prRead:
        if (--s.Steps <= 0) {
            for (uint8_t& r : s.StateRead) r = 3;
            s.ReadFinishedPulse = true;
            s.Proc = TState::prNone;
        }
        break;
    case TState::prClear:
        if (--s.Steps <= 0) {
            s.StateClear = 3;
            s.Stored.clear();
            s.Pending.clear();
            s.FreezeFrame.fill('\0');
            s.ClearFinishedPulse = true;
            s.Proc = TState::prNone;
        }
        break;
    }
}

QByteArray TSimObd::ReadingsPayload(TState& s) {
    // A pulse raised by the previous step is reported once, then the next step runs.
    const bool readPulse = std::exchange(s.ReadFinishedPulse, false);
    const bool clearPulse = std::exchange(s.ClearFinishedPulse, false);
    const bool resumedPulse = std::exchange(s.ResumedPulse, false);
    Step(s);
    // n is the count before this request, 0 for the first, and it drives the alternating trims and
    // sensor values below.
    const int n = s.Readings++;
    const bool connected = s.Main == 4 || s.Main == 5;

    TSimEcu::TEngineView e;
    if (FEngine) e = FEngine->EngineView();
    else e = {850, 20, 0.35, true, false, 60000};
    if (!connected) e = {};

    // 62 bytes before release B; B and later add the last four PID bitmap bytes and bytes 66–71.
    QByteArray a(From('B') ? 72 : 62, '\0');
    uint32_t flags = 0;
    // Flag f sets bit f − 1 of a 32-bit word that is then stored low byte first in bytes 0–3; flag
    // 1 is always set.
    const auto flag = [&](int f, bool on) {
        if (on) flags |= 1u << (f - 1);
    };
    flag(1, true);
    flag(fSystemConnected, connected);
    flag(fReadErrorsFinished, readPulse);
    flag(fClearErrorsFinished, clearPulse);
    flag(fConnectionResumed, resumedPulse);
    flag(fTroubleCodes, !s.Stored.empty() || !s.Pending.empty());
    flag(fCheckEngine, !s.Stored.empty());
    flag(fFreezeFrame, !s.Stored.empty());
    for (int i = 0; i < 4; ++i) a[i] = char((flags >> (8 * i)) & 0xFF);
    a[4] = char(s.Main);
    a[5] = char(s.Detect);
    a[6] = char(s.Connecting);
    a[7] = char(s.Connected);
    a[8] = char(s.StateClear);
    for (int i = 0; i < 3; ++i) a[9 + i] = char(s.StateRead[i]);
    a[12] = char(s.Protocol);
    a[13] = char(connected ? 1 : 0);
    a[14] = 0;
    for (int i = 0; i < 8; ++i) a[15 + i] = char(connected ? kCarPids[i] : 0);
    a[23] = char(s.Stored.size());
    if (connected) {
        // The car's ECU trims the mixture: the short-term trim swings round the long-term one.
        const int swing = (n % 12) < 6 ? (n % 6) - 3 : 3 - (n % 6);
        const int lt = e.OnGas ? 134 : 130;
        Put8(a, 24, lt + swing * 2);
        Put8(a, 25, lt);
        Put8(a, 26, lt - swing * 2);
        Put8(a, 27, lt - 1);
        // With its adaptation on, the adapter hands the long-term trims to the gas ECU.
        if (FEngine && (uint8_t(s.Settings[9]) & 0x02))
            FEngine->LearnOBDAdaptation((lt - 128) * 100.0 / 128, (lt - 1 - 128) * 100.0 / 128, uint8_t(s.Settings[16]));
        // Four units per rpm, as J1979 PID 0x0C counts: 850 rpm is sent as 3400.
        Put16(a, 28, e.Rpm * 4);
        // Zero up to 1100 rpm; 2000 rpm gives (2000 − 900) / 28 = 39.
        const int speed = e.Rpm > 1100 ? (e.Rpm - 900) / 28 : 0;
        Put8(a, 30, speed);
        // Load percent scaled to 0–255: a load of 40 gives 102.
        Put8(a, 31, int(e.Load * 255 / 100));
        // Warms by 1 °C every 4 s from 20 °C and stops at 90 °C after 280 s; the byte carries the
        // J1979 offset of 40.
        const int coolant = std::min(90, 20 + int(e.ElapsedMs / 4000));
        Put8(a, 32, coolant + 40);
        // Hundredths of a bar, saturating at 255 (2.55 bar).
        Put8(a, 33, int(std::lround(e.PcolBar * 100)));
        Put8(a, 34, (12 + 64) * 2);
        Put8(a, 35, 25 + 40);
        Put16(a, 36, int(e.Rpm * int(e.Load) / 20));
        Put8(a, 38, int(e.Load * 255 / 100 * 8 / 10));
        // 0 when the engine is not running, 1 below 60 °C coolant (the first 160 s), 2 from then
        // on.
        const int fuel = !e.Running ? 0 : coolant >= 60 ? 2 : 1;
        Put8(a, 39, fuel);
        Put8(a, 40, 0);
        Put8(a, 41, (n % 2) ? 160 : 24); // a narrow-band sensor switching rich / lean
        Put8(a, 42, 130);
        Put8(a, 43, (n % 2) ? 28 : 150);
        Put8(a, 44, 126);
        Put16(a, 45, 32787); // lambda 1.00
        Put16(a, 47, 128 * 256 + 10);
        Put16(a, 49, 32787);
        Put16(a, 51, 128 * 256 + 8);
        // 12 while any stored code is present, else 0.
        Put16(a, 53, s.Stored.empty() ? 0 : 12);
    }
    a[55] = 6; // EOBD
    Put16(a, 56, 0);
    // Set to 4 by a failed connection and reset to 0 only when a new connection is started.
    a[58] = char(s.InitErrors);
    a[61] = char(s.Helper1);
    if (From('B')) {
        for (int i = 0; i < 4; ++i) a[62 + i] = char(connected ? kCarPids[8 + i] : 0);
        if (connected) {
            Put8(a, 66, 100);      // 3 bar
            Put16(a, 67, 0);
            Put16(a, 69, 0);
            Put8(a, 71, 101);
        }
    }
    return a;
}

// Layout: stored codes at 0–13, pending codes at 14–27 and the freeze frame at 28–41; unused slots
// and a cleared freeze frame stay zero.
QByteArray TSimObd::ErrorsPayload(const TState& s) const {
    QByteArray a(42, '\0');
    for (size_t i = 0; i < s.Stored.size(); ++i) Put16(a, int(2 * i), s.Stored[i]);
    for (size_t i = 0; i < s.Pending.size(); ++i) Put16(a, int(14 + 2 * i), s.Pending[i]);
    for (int i = 0; i < 14; ++i) a[28 + i] = s.FreezeFrame[i];
    return a;
}

QByteArray TSimObd::SettingsPayload(const TState& s) const { return s.Settings.left(From('B') ? 24 : 19); }

QByteArray TSimObd::ExtdPayload(const TState& s) const {
    // 63 bytes, or 66 from release C; byte 46 is set even when not connected.
    QByteArray a(From('C') ? 66 : 63, '\0');
    const bool connected = s.Main == 4 || s.Main == 5;
    TSimEcu::TEngineView e;
    if (FEngine) e = FEngine->EngineView();
    if (connected) {
        // Elapsed engine time in whole seconds.
        Put16(a, 0, int(e.ElapsedMs / 1000));
        Put8(a, 13, 153); // 60 %
        Put16(a, 15, 420);
        for (int i = 0; i < 4; ++i) Put16(a, 19 + 2 * i, (420 + 40) * 10);
        Put16(a, 27, 14100);
        Put8(a, 34, 20 + 40);
    }
    a[46] = 1; // automatic clearing idle
    if (From('C')) {
        a[63] = 1;
        a[64] = 2;
        a[65] = 3;
    }
    return a;
}

// Fixed bytes that do not depend on the state or the engine.
QByteArray TSimObd::DebugPayload() const {
    QByteArray a(104, '\0');
    // The engine controller answers on the standard CAN identifier 0x7E8.
    a[15] = char(0xFD);
    a[33] = char(0xFD);
    a[52] = 1; // addressing: CAN 11 bit
    a[55] = 1;
    return a;
}

} // namespace w5::sim
