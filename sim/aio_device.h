#pragma once
// The simulated analog in/out function of the OBD adapter (command codes 0xD0 ... 0xD3 on the
// adapter's frame family). Inputs 1 and 2 carry narrow-band lambda probes that swing between
// lean and rich faster as the simulated engine revs; input 3 reads nothing and input 4 follows
// its pull-up. Each output gives its input's voltage through the stored emulation curve while
// its emulation is on. The actions switch the pins; the settings are stored and answered.

#include "sim/adapter_device.h"
#include "sim/ecu_device.h"
#include "sim/sim_device.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace w5::sim {

class TSimAio : public TSimDevice {
public:
    static constexpr int SettingsLength = 38, ReadingsLength = 22;

    TSimAio();

    const TSimFamily& Family() const override { return kAdapterFamily; }
    bool Accepts(uint8_t command) const override { return command >= 0xD0 && command <= 0xD3; }
    TSimAnswer Handle(const TSimRequest& request) override;

    // Where the engine speed comes from (the simulated ECU); without it the engine stands.
    void SetRpmSource(std::function<uint16_t()> source);
    // The adapter that hosts the function: silent while it does not run its application.
    void SetHost(std::shared_ptr<TSimAdapter> host);
    std::atomic<bool> Silent{false};

    // An installation with narrow-band probes (0-1 V) on inputs 1 and 2, their outputs passing the
    // probe through unchanged, as the demo shows it.
    void InstallLambdaProbes();

    // Snapshots for tests.
    QByteArray Settings() const;
    QByteArray ReadingsPayload();
    bool RelayPin() const;
    bool Out12vPin() const;
    bool PullUpPin() const;
    std::array<uint8_t, 2> PwmDuty() const;
    int Readings() const;

private:
    // Input n (0 ... 3) and output n (0, 1) in millivolts, now.
    int InputMv(int n) const;
    int OutputMv(int n) const;
    int16_t SettingWord(int offset) const;

    mutable std::mutex FMutex; // the serving thread and a test's thread
    QByteArray FSettings;
    std::function<uint16_t()> FRpmSource;
    std::shared_ptr<TSimAdapter> FHost;
    double FPhase = 0; // of the lambda swing, moved on by every readings request
    int FReadings = 0;
    bool FRelay = false, F12v = false, FPullUp = false;
    std::array<uint8_t, 2> FPwm{};
};

// Puts the analog function of `host` on `registry`, its probes following `engine` when given.
std::shared_ptr<TSimAio> AddSimAio(TSimDeviceRegistry& registry, std::shared_ptr<TSimAdapter> host,
                                   std::shared_ptr<TSimEcu> engine = {});

} // namespace w5::sim
