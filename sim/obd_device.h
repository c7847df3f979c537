#pragma once
// The simulated OBD function of the OBD adapter with the car behind it. It answers the function's
// requests (0xB0 … 0xB7) on the adapter's channel with the layouts of the adapter's release, and
// plays the car: its readings follow the simulated engine of a TSimEcu when one is attached (rpm,
// load, manifold pressure, warming coolant, speed, moving fuel trims), it supports a fixed set of
// PIDs, stores trouble codes with one freeze frame and keeps the function's settings.
//
// The function's own procedures (protocol detection, connection, disconnection, reading and
// clearing the codes) advance one step per live-readings request, so a test sees each step.

#include "sim/ecu_device.h"
#include "sim/sim_device.h"

#include <QByteArray>
#include <memory>
#include <mutex>
#include <vector>

namespace w5::sim {

struct TSimObdOptions {
    char AdapterRelease = 'C';          // 'B' and later: the newer fields; 'C' and later: debug and test bytes
    std::vector<uint16_t> StoredCodes;  // trouble codes as J1979 words (P0301 = 0x0301)
    std::vector<uint16_t> PendingCodes;
    uint8_t CarProtocol = 4;            // the protocol the car speaks (CAN 11 bit 500k)
    bool StartConnected = true;         // the function is connected to the car from the start
    bool AdaptationEnabled = false;     // the OBD adaptation is switched on (settings byte 9, bit 2)
};

// "P0301", "C1234", "B0001", "U0100" as a J1979 trouble-code word; false for anything else.
bool ParseTroubleCode(const QString& Text, uint16_t& Code);

class TSimObd : public TSimDevice {
public:
    explicit TSimObd(const TSimObdOptions& options = {}, std::shared_ptr<TSimEcu> engine = {});
    ~TSimObd() override;

    const TSimFamily& Family() const override { return kAdapterFamily; }
    bool Accepts(uint8_t command) const override { return command >= 0xB0 && command <= 0xB7; }
    TSimAnswer Handle(const TSimRequest& request) override;

    // Snapshots for tests.
    QByteArray Settings() const;
    std::vector<uint16_t> StoredCodes() const;
    uint8_t ActionMain() const;
    // Readings requests answered so far.
    int ReadingsCount() const;

private:
    struct TState;
    void Step(TState& s);
    QByteArray ReadingsPayload(TState& s);
    QByteArray ErrorsPayload(const TState& s) const;
    QByteArray SettingsPayload(const TState& s) const;
    QByteArray ExtdPayload(const TState& s) const;
    QByteArray DebugPayload() const;
    TSimAnswer OnAction(TState& s, uint8_t code, const QByteArray& p);
    bool From(char release) const { return FOptions.AdapterRelease >= release; }

    TSimObdOptions FOptions;
    std::shared_ptr<TSimEcu> FEngine;
    mutable std::mutex FMutex;
    std::unique_ptr<TState> FState;
};

} // namespace w5::sim
