#pragma once
// The simulated OBD adapter: a box on the same line as the gas ECU, answering the adapter's own
// frame channel (command codes 0x01 to 0x04 of the adapter family; its OBD and AIO functions
// answer other codes of the same family). It identifies itself, jumps into its bootloader, keeps
// the internal link with the gas ECU allowed or blocked as told, detects the simulated ECU, and
// runs a small test mode. It can refuse the block action a number of times, and vanish from the
// line as an unplugged adapter does.
//
// The older generation (TSimAdapterV1) only answers its fixed-length test.
//
// The serving thread calls Handle(); tests may call the other public operations at any time.

#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/firmware_image.h"
#include "sim/sim_device.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace w5::sim {

struct TSimAdapterOptions {
    char Release = 'B';           // 'B' and later: the info answer carries service mode and minimum PC version
    uint8_t ProductName = 2;      // PN_ADAPTER_DWA, the adapter this program supports
    uint8_t ApplicationType = 1;  // APP_ADAPTER_OBDv2
    uint8_t SupportedModules = 0x01; // bit 0: hosts the OBD function
    uint8_t ServiceMode = 0;
    uint8_t MinSoftVersion[4] = {0, 1, 0, 0};
};

// The adapter's identity in the layout the ECU's identity answers share.
TSimEcuIdentity AdapterIdentity(const TSimAdapterOptions& options);

// A newer firmware for the simulated adapter (1.1B r4), for the adapter's family and the
// bootloader it carries: its update file is accepted and the adapter then runs that version.
TSimFirmware AdapterFirmware();

class TSimAdapter : public TSimDevice, public TSimBootApplication {
public:
    // The internal-link flags of its state (AdapterHelper1) and the ECU-detection flags (AdapterHelper2).
    static constexpr uint8_t kLinkAllowed = 0x01;
    static constexpr uint8_t kEcuDetected = 0x01, kWaitingForGasEcu = 0x20;
    // Its test mode as the state's summary byte shows it.
    static constexpr uint8_t kTestModeRequest = 0x01, kTestModeInit = 0x02, kTestModeActive = 0x08,
                             kNormalModeActive = 0x80;

    explicit TSimAdapter(const TSimAdapterOptions& options = {});

    const TSimFamily& Family() const override { return kAdapterFamily; }
    bool Accepts(uint8_t command) const override { return command >= 0x01 && command <= 0x04; }
    TSimAnswer Handle(const TSimRequest& request) override;

    // --- TSimBootApplication
    TSimEcuIdentity Identity() const override;
    bool ApplicationRunning() const override { return FRunning.load(); }
    void SetBootloaderPresent(bool present, std::function<void()> onJump = {}) override;
    void StartApplication(const TNewFirmware* firmware, bool firstTime) override;

    // The gas ECU the adapter finds on its internal link (none: it waits for one).
    void SetEcu(std::shared_ptr<TSimEcu> ecu);
    // Whether the adapter lets the gas ECU's internal link run; others (its OBD function) read it.
    bool InternalLinkAllowed() const { return FLinkAllowed.load(); }
    // The next `times` block actions are refused (answered 0xA4).
    void RefuseBlockActions(int times) { FRefuseBlock = times; }
    int BlockActions() const { return FBlockActions.load(); }
    // Unplugged: the adapter stops answering anything until it is plugged in again.
    void SetPresent(bool present) { FPresent = present; }
    bool Present() const { return FPresent.load(); }
    // Puts the test mode's summary byte as a bench would (the state answer reports it).
    void SetTestModeFlags(uint8_t flags) { FTestModeFlags = flags; }

    QByteArray TestPayload() const;
    QByteArray InfoPayload() const;

private:
    TSimAnswer OnAction(uint8_t code, const QByteArray& payload);

    const TSimAdapterOptions FOptions;
    mutable std::mutex FMutex; // the identity, the ECU and the jump handler
    TSimEcuIdentity FIdentity;
    std::shared_ptr<TSimEcu> FEcu;
    std::function<void()> FOnJump;
    bool FBootloaderPresent = false;
    std::atomic<bool> FRunning{true};
    std::atomic<bool> FPresent{true};
    std::atomic<bool> FLinkAllowed{true};
    std::atomic<int> FRefuseBlock{0};
    std::atomic<int> FBlockActions{0};
    std::atomic<uint8_t> FTestModeFlags{kNormalModeActive};
    std::atomic<uint8_t> FDetections{0};
};

// The adapter of the previous generation: fixed-length frames, one test request.
class TSimAdapterV1 : public TSimDevice {
public:
    const TSimFamily& Family() const override { return kAdapterTesterFamily; }
    bool Accepts(uint8_t command) const override { return command == 0x01; }
    int RequestLength(const QByteArray& head) const override;
    TSimAnswer Handle(const TSimRequest& request) override;

    void SetPresent(bool present) { FPresent = present; }
    int Tests() const { return FTests.load(); }

private:
    std::atomic<bool> FPresent{true};
    std::atomic<int> FTests{0};
};

// Puts a new-generation adapter with its bootloader (which accepts the adapter's family) on
// `registry`; the adapter detects `ecu` when one is given. `boot`, when given, receives the
// adapter's bootloader.
std::shared_ptr<TSimAdapter> AddSimAdapter(TSimDeviceRegistry& registry, const TSimAdapterOptions& options = {},
                                           std::shared_ptr<TSimEcu> ecu = {},
                                           std::shared_ptr<TSimBootloader>* boot = nullptr);

} // namespace w5::sim
