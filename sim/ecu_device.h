#pragma once
// The simulated gas ECU application. For now it identifies itself (test and info requests) with
// the fixed identity below and answers every other request with an error frame.

#include "sim/sim_device.h"

#include <QByteArray>
#include <cstdint>

namespace w5::sim {

struct TSimEcuIdentity {
    uint8_t ProductFamily = 99;   // "W5"
    uint8_t CompatBootVersion = 3;
    uint8_t MainVersion = 0x21;   // shown 2.1
    uint8_t ReleaseVersion = 'D'; // release D: the info answer carries service mode and minimum PC version
    uint8_t RevisionVersion = 4;
    uint8_t ApplicationType = 2;  // APP_W5_PLUS
    uint8_t SupportedModules = 0x03;
    uint8_t ObdVersion[3] = {0x11, 'A', 2};
    uint8_t AioVersion[3] = {0x10, 'A', 1};
    const char* AppTime = "10:20:30";
    const char* AppDate = "Mar 14 2011";
    uint8_t BootProductFamily = 1;
    uint8_t BootCompatAppFamily = 99;
    uint8_t BootMainVersion = 1;
    uint8_t BootReleaseVersion = 2;
    uint8_t BootRevisionVersion = 0;
    const char* BootTime = "09:00:00";
    const char* BootDate = "Jan 05 2010";
    uint8_t ProductName = 2;      // PN_W5_ZEL, the product this program is built for
    uint8_t KitType = 1;          // KT_W5_STANDARD
    uint8_t TesterApplicationType = 2;
    uint8_t HardwareCylinders = 1; // four cylinders
    uint8_t EmulatorType = 1;
    int32_t SerialNumber = 12345;
    uint8_t ProductionYear = 11, ProductionMonth = 3, ProductionDay = 14;
    uint8_t DeviceType = 2;       // DT_W5_XS128
    uint8_t SoftOptions = 1, HardwareOptions = 1, HardwareVersion = 1;
    uint8_t ServiceMode = 0;
    uint8_t MinSoftVersion[4] = {1, 0, 0, 0};
};

class TSimEcu : public TSimDevice {
public:
    static constexpr uint8_t kCmdTest = 0x01;
    static constexpr uint8_t kCmdInfo = 0x02;

    explicit TSimEcu(const TSimEcuIdentity& identity = {}) : FIdentity(identity) {}

    const TSimFamily& Family() const override { return kW5Family; }
    TSimAnswer Handle(const TSimRequest& request) override;

    const TSimEcuIdentity& Identity() const { return FIdentity; }
    // Payloads (the bytes after the command code) of the two identification answers.
    QByteArray TestPayload() const;
    QByteArray InfoPayload() const;

private:
    TSimEcuIdentity FIdentity;
};

} // namespace w5::sim
