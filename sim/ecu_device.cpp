#include "sim/ecu_device.h"

#include <cstring>

namespace w5::sim {

namespace {

void AppendText(QByteArray& out, const char* text, int width) {
    QByteArray field(text, int(std::strlen(text)));
    field = field.left(width);
    while (field.size() < width) field.append(' ');
    out.append(field);
}

} // namespace

QByteArray TSimEcu::TestPayload() const {
    const TSimEcuIdentity& id = FIdentity;
    QByteArray p;
    p.append(char(id.MainVersion));
    p.append(char(id.ReleaseVersion));
    p.append(char(id.CompatBootVersion));
    // Release B and later add family, type, modules and the versions of the hosted functions.
    if (std::toupper(id.ReleaseVersion) >= 'B') {
        p.append(char(id.ProductFamily));
        p.append(char(id.ApplicationType));
        p.append(char(id.SupportedModules));
        p.append(reinterpret_cast<const char*>(id.ObdVersion), 3);
        p.append(reinterpret_cast<const char*>(id.AioVersion), 3);
    }
    return p;
}

QByteArray TSimEcu::InfoPayload() const {
    const TSimEcuIdentity& id = FIdentity;
    QByteArray p;
    p.append(char(id.ProductFamily));
    p.append(char(id.CompatBootVersion));
    p.append(char(id.MainVersion));
    p.append(char(id.ReleaseVersion));
    p.append(char(id.RevisionVersion));
    AppendText(p, id.AppTime, 8);
    AppendText(p, id.AppDate, 11);
    p.append(char(id.BootProductFamily));
    p.append(char(id.BootCompatAppFamily));
    p.append(char(id.BootMainVersion));
    p.append(char(id.BootReleaseVersion));
    p.append(char(id.BootRevisionVersion));
    AppendText(p, id.BootTime, 8);
    AppendText(p, id.BootDate, 11);
    p.append(char(id.ProductName));
    p.append(char(id.KitType));
    p.append(char(id.TesterApplicationType));
    p.append(char(id.HardwareCylinders));
    p.append(char(id.EmulatorType));
    const uint32_t sn = uint32_t(id.SerialNumber);
    p.append(char(sn >> 24)).append(char(sn >> 16)).append(char(sn >> 8)).append(char(sn));
    p.append(char(id.ProductionYear));
    p.append(char(id.ProductionMonth));
    p.append(char(id.ProductionDay));
    p.append(char(id.DeviceType));
    p.append(char(id.SoftOptions));
    p.append(char(id.HardwareOptions));
    p.append(char(id.HardwareVersion));
    // Release D and later add the service mode and the oldest PC program version they need.
    if (std::toupper(id.ReleaseVersion) >= 'D') {
        p.append(char(id.ServiceMode));
        p.append(reinterpret_cast<const char*>(id.MinSoftVersion), 4);
    }
    return p;
}

TSimAnswer TSimEcu::Handle(const TSimRequest& request) {
    switch (request.Command) {
    case kCmdTest: return TSimAnswer::Reply(request.Command, TestPayload());
    case kCmdInfo: return TSimAnswer::Reply(request.Command, InfoPayload());
    default:
        // Not yet simulated: refuse it the way the ECU refuses what it does not know.
        return TSimAnswer::Error(QByteArray(1, char(request.Command)));
    }
}

} // namespace w5::sim
