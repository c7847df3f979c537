#pragma once
// The simulated bootloader of the gas ECU: what answers on the bootloader frame family while the
// ECU runs its bootloader instead of its application. It answers the test, information and
// action requests with their exact layouts; its identity is the boot part of the simulated ECU's
// identity, and the application it reports is the one the simulated ECU runs.

#include "sim/ecu_device.h"
#include "sim/sim_device.h"

#include <mutex>

namespace w5::sim {

struct TSimBootloaderOptions {
    // The bootloader's information bits: 1 no runnable application, 64 held by the user,
    // 128 the application's check failed.
    uint8_t InfoBits = 0x01;
};

class TSimBootloader : public TSimDevice {
public:
    explicit TSimBootloader(const TSimBootloaderOptions& options = {}, const TSimEcuIdentity& identity = {});

    const TSimFamily& Family() const override { return kBootloaderFamily; }
    TSimAnswer Handle(const TSimRequest& request) override;

    const TSimEcuIdentity& Identity() const { return FIdentity; }
    // Whether this bootloader knows the baud-rate change (its information block is then longer).
    bool Extended() const;
    // Payloads (the bytes after the command code) of the two identification answers.
    QByteArray TestPayload() const;
    QByteArray InfoPayload() const;
    uint8_t InfoBits() const;

private:
    TSimEcuIdentity FIdentity;
    mutable std::mutex FMutex; // the serving thread and a test's thread
    uint8_t FInfoBits;
};

} // namespace w5::sim
