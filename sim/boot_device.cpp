#include "sim/boot_device.h"

#include <cstring>

namespace w5::sim {

namespace {

TSimAnswer Refuse(uint8_t code) { return TSimAnswer::Error(QByteArray(1, char(code))); }

constexpr uint8_t kEmergencyActive = 0x01, kEmergencyUser = 0x40, kEmergencyCrc = 0x80;

} // namespace

TSimBootloader::TSimBootloader(const TSimBootloaderOptions& options, const TSimEcuIdentity& identity)
    : FIdentity(identity), FInfoBits(options.InfoBits) {}

bool TSimBootloader::Extended() const {
    const int m = FIdentity.BootMainVersion, r = FIdentity.BootReleaseVersion;
    return ((m == 5 || m == 7 || m == 9) && r > 3) || (m == 8 && r > 1);
}

uint8_t TSimBootloader::InfoBits() const {
    std::lock_guard lock(FMutex);
    return FInfoBits;
}

QByteArray TSimBootloader::TestPayload() const {
    QByteArray p;
    p.append(char(FIdentity.BootMainVersion));
    p.append(char(FIdentity.BootReleaseVersion));
    p.append(char(FIdentity.BootCompatAppFamily));
    return p;
}

QByteArray TSimBootloader::InfoPayload() const {
    const TSimEcuIdentity& id = FIdentity;
    QByteArray p;
    AppendIdentityBlock(p, id);
    p.append(char(InfoBits()));
    // Bits 1-2: the hardware version less one; the newer bootloaders add the service mode in bit 0
    // and the minimum PC program version.
    uint8_t hardware = uint8_t(((id.HardwareVersion - 1) & 0x03) << 1);
    if (Extended()) hardware |= uint8_t(id.ServiceMode & 0x01);
    p.append(char(hardware));
    if (Extended()) p.append(reinterpret_cast<const char*>(id.MinSoftVersion), 4);
    return p;
}

TSimAnswer TSimBootloader::Handle(const TSimRequest& request) {
    const int length = int(request.Payload.size()) + 4;
    const uint8_t code = request.Command;
    switch (code) {
    case 0x01:
        if (length != 4) return Refuse(code);
        return TSimAnswer::Reply(code, TestPayload());
    case 0x02:
        if (length != 4) return Refuse(code);
        return TSimAnswer::Reply(code, InfoPayload());
    case 0x04: {
        if (length != 5) return Refuse(code);
        const uint8_t action = uint8_t(request.Payload.at(0));
        std::lock_guard lock(FMutex);
        if (action == 2) {
            // The application may run again unless its check failed.
            FInfoBits &= uint8_t(~kEmergencyUser);
            if (!(FInfoBits & kEmergencyCrc)) FInfoBits &= uint8_t(~kEmergencyActive);
        } else if (action != 1) {
            return Refuse(code);
        }
        QByteArray answer;
        answer.append(char(action)).append(char(FInfoBits));
        return TSimAnswer::Reply(code, answer);
    }
    default: return Refuse(code);
    }
}

} // namespace w5::sim
