/*
 * Simulates the adapter's analog in/out function, answering commands 0xD0 to 0xD3 through Handle.
 * Handle first checks that the host adapter is present and running its application, then switches
 * pins, returns a readings frame or reads or replaces the stored settings bytes. Each readings
 * request moves the lambda swing phase forward, at a pace set by the optional rpm source. The
 * outputs are then worked out from the inputs through the curves held in the settings. All mutable
 * state sits behind FMutex, because the serving thread and a test's thread both reach it.
 */
#include "sim/aio_device.h"

#include <algorithm>
#include <cmath>

namespace w5::sim {

namespace {
// Settings layout offsets
constexpr int kInputTypes = 2, kLamEmulationTypes = 8, kCurves = 10;
// The four request codes, which are exactly the range that Accepts lets through.
constexpr uint8_t kDoAction = 0xD0, kReadings = 0xD1, kReadSettings = 0xD2, kWriteSettings = 0xD3;

// Writes a signed 16-bit word high byte first, clamping first: -1 gives 0xFF 0xFF, and 40000
// becomes 32767, giving 0x7F 0xFF.
void PutWord(QByteArray& out, int value) {
    const auto w = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(value, -32768, 32767)));
    out.append(char(w >> 8));
    out.append(char(w & 0xFF));
}
} // namespace

TSimAio::TSimAio() {
    // What a new adapter holds: inputs disabled, 12 V output type 1, no panel lambda, no emulation.
    FSettings = QByteArray(SettingsLength, '\0');
    for (int i = 0; i < 4; ++i) FSettings[kInputTypes + i] = 1;
    FSettings[6] = 1;
    FSettings[7] = 1;
}

// Each curve takes 12 bytes from offset 10: three points of 4 bytes, X word then Y word, high byte
// first. Input 1's last point therefore sits at bytes 30 to 33 (1000 = 0x03 0xE8), inside the
// 38-byte settings.
void TSimAio::InstallLambdaProbes() {
    std::lock_guard lock(FMutex);
    for (int n = 0; n < 2; ++n) {
        FSettings[kInputTypes + n] = 2; // lambda 0-1 V
        FSettings[kLamEmulationTypes + n] = 1;
        // The identity curve over the probe's range: (0, 0), (0.5, 0.5), (1, 1) in millivolts.
        const int curve = kCurves + 12 * n;
        for (int point = 0; point < 3; ++point) {
            const int mv = point * 500;
            for (int xy = 0; xy < 2; ++xy) {
                FSettings[curve + point * 4 + xy * 2] = char(mv >> 8);
                FSettings[curve + point * 4 + xy * 2 + 1] = char(mv & 0xFF);
            }
        }
    }
    FSettings[7] = 2; // the driver's panel shows input 1
}

void TSimAio::SetRpmSource(std::function<uint16_t()> source) {
    std::lock_guard lock(FMutex);
    FRpmSource = std::move(source);
}

// Reads a big-endian signed word at offset and offset + 1. It takes no lock, so callers must
// already hold FMutex.
int16_t TSimAio::SettingWord(int offset) const {
    return static_cast<int16_t>(uint16_t(uint8_t(FSettings[offset]) << 8 | uint8_t(FSettings[offset + 1])));
}

// Runs with FMutex held (from ReadingsPayload), and it calls FRpmSource under that lock, so the
// source must not call back into this object. At phase 0 input 0 gives 500 mV and input 1 gives
// 500 + 400 * sin(1.3), about 885 mV.
int TSimAio::InputMv(int n) const {
    switch (n) {
    case 0:
    case 1: {
        // A warm narrow-band probe: 0.1 V lean to 0.9 V rich; a stopped engine leaves it at
        // the middle, where a cold probe rests.
        const uint16_t rpm = FRpmSource ? FRpmSource() : 0;
        if (rpm == 0) return 450;
        return int(std::lround(500 + 400 * std::sin(FPhase + n * 1.3)));
    }
    case 2: return 0;
    // Input 4 reads 5000 mV while the pull-up is on and 0 otherwise.
    default: return FPullUp ? 5000 : 0;
    }
}

// With the identity curve and x = 885, x is above px[1] = 500, so segment 1 is used: 500 + 500 *
// 385 / 500 = 885. A zero or falling span returns the right point's Y rather than dividing.
int TSimAio::OutputMv(int n) const {
    if (FSettings[kLamEmulationTypes + n] == 0) return 0;
    // Piecewise linear through the three points (X measured -> Y given), flat beyond the ends.
    const double x = InputMv(n);
    double px[3], py[3];
    for (int p = 0; p < 3; ++p) {
        px[p] = SettingWord(kCurves + n * 12 + p * 4);
        py[p] = SettingWord(kCurves + n * 12 + p * 4 + 2);
    }
    if (x <= px[0]) return int(py[0]);
    if (x >= px[2]) return int(py[2]);
    const int s = x <= px[1] ? 0 : 1;
    const double span = px[s + 1] - px[s];
    const double y = span <= 0 ? py[s + 1] : py[s] + (py[s + 1] - py[s]) * (x - px[s]) / span;
    return int(std::lround(y));
}

// Builds the 22-byte readings frame (ReadingsLength): 4 input bytes scaled to 0..255 over 5 V (450
// mV gives 22), 4 input words, 2 output words, then six status bytes. It also counts the request
// and advances the phase.
QByteArray TSimAio::ReadingsPayload() {
    std::lock_guard lock(FMutex);
    ++FReadings;
    const uint16_t rpm = FRpmSource ? FRpmSource() : 0;
    // Faster swings at higher speed, as a car's own mixture control cycles.
    FPhase = std::fmod(FPhase + 0.3 + rpm / 4000.0, 2 * M_PI);
    QByteArray p;
    for (int n = 0; n < 4; ++n) p.append(char(std::clamp(InputMv(n) * 255 / 5000, 0, 255)));
    for (int n = 0; n < 4; ++n) PutWord(p, InputMv(n));
    for (int n = 0; n < 2; ++n) PutWord(p, OutputMv(n));
    p.append(char(F12v));
    p.append(char(FPullUp));
    p.append(char(FRelay));
    p.append(char(FSettings[kLamEmulationTypes] != 0));
    p.append(char(FSettings[kLamEmulationTypes + 1] != 0));
    p.append(char(0)); // state flags: nothing to report
    return p;
}

void TSimAio::SetHost(std::shared_ptr<TSimAdapter> host) {
    std::lock_guard lock(FMutex);
    FHost = std::move(host);
}

// The host check takes the lock only inside its own scope. ReadingsPayload and Settings lock
// FMutex themselves, and std::mutex cannot be locked twice by one thread. With no host set, only
// Silent can mute the function.
TSimAnswer TSimAio::Handle(const TSimRequest& request) {
    {
        std::lock_guard lock(FMutex);
        if (FHost && !(FHost->Present() && FHost->ApplicationRunning())) return TSimAnswer::Silence();
    }
    if (Silent) return TSimAnswer::Silence();
    const QByteArray& p = request.Payload;
    switch (request.Command) {
    // Codes 1 to 6 set or clear the relay, the 12 V output and the pull-up in pairs. Code 7 needs
    // two duty bytes and code 8 zeroes both. The reply echoes the code, and a refused code leaves
    // every pin as it was.
    case kDoAction: {
        if (p.size() < 1) return TSimAnswer::Error();
        const uint8_t code = uint8_t(p[0]);
        std::lock_guard lock(FMutex);
        switch (code) {
        case 1: FRelay = true; break;
        case 2: FRelay = false; break;
        case 3: F12v = true; break;
        case 4: F12v = false; break;
        case 5: FPullUp = true; break;
        case 6: FPullUp = false; break;
        case 7:
            if (p.size() < 3) return TSimAnswer::Error();
            FPwm = {uint8_t(p[1]), uint8_t(p[2])};
            break;
        case 8: FPwm = {0, 0}; break;
        default: return TSimAnswer::Error();
        }
        return TSimAnswer::Reply(request.Command, QByteArray(1, char(code)));
    }
    case kReadings:
        // A readings request must carry exactly 8 payload bytes; their contents are not used.
        if (p.size() != 8) return TSimAnswer::Error();
        return TSimAnswer::Reply(request.Command, ReadingsPayload());
    case kReadSettings:
        if (!p.isEmpty()) return TSimAnswer::Error();
        return TSimAnswer::Reply(request.Command, Settings());
    case kWriteSettings: {
        // A write replaces the whole settings block and answers with what is now stored.
        if (p.size() != SettingsLength) return TSimAnswer::Error();
        std::lock_guard lock(FMutex);
        FSettings = p;
        return TSimAnswer::Reply(request.Command, FSettings);
    }
    default: return TSimAnswer::Error();
    }
}

QByteArray TSimAio::Settings() const {
    std::lock_guard lock(FMutex);
    // A deep copy: a shared one would let the serving thread write into bytes a test still reads.
    return QByteArray(FSettings.constData(), FSettings.size());
}
bool TSimAio::RelayPin() const {
    std::lock_guard lock(FMutex);
    return FRelay;
}
bool TSimAio::Out12vPin() const {
    std::lock_guard lock(FMutex);
    return F12v;
}
bool TSimAio::PullUpPin() const {
    std::lock_guard lock(FMutex);
    return FPullUp;
}
std::array<uint8_t, 2> TSimAio::PwmDuty() const {
    std::lock_guard lock(FMutex);
    return FPwm;
}
int TSimAio::Readings() const {
    std::lock_guard lock(FMutex);
    return FReadings;
}

// The lambda holds its own reference to the engine, so the ECU stays alive as long as this source
// does. Its Rpm() is called while this object's FMutex is held.
std::shared_ptr<TSimAio> AddSimAio(TSimDeviceRegistry& registry, std::shared_ptr<TSimAdapter> host,
                                   std::shared_ptr<TSimEcu> engine) {
    auto aio = std::make_shared<TSimAio>();
    aio->SetHost(std::move(host));
    if (engine) aio->SetRpmSource([engine] { return engine->Rpm(); });
    registry.Register(aio);
    return aio;
}

} // namespace w5::sim
