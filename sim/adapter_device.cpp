/*
 * Simulates the new-generation OBD adapter and the older, test-only adapter. Handle() picks the
 * answer from the command code: 0x01 the test payload, 0x02 the info payload, 0x03 the jump into
 * the bootloader, and 0x04 one action given in a one-byte payload; a wrong payload length is
 * refused. The identity, the ECU and the jump handler sit under FMutex, and the other flags are
 * atomics. AddSimAdapter pairs the adapter with a bootloader that calls StartApplication() to set
 * it running again.
 */
#include "sim/adapter_device.h"

#include <cctype>

namespace w5::sim {

namespace {

// ProductFamily and BootCompatAppFamily both take this code, so the adapter's bootloader accepts
// firmware that AdapterFirmware() marks with it as Device.
constexpr uint8_t kAdapterFamilyCode = 98;
constexpr uint8_t kAccepted = 0xA5, kRefused = 0xA4;

// The error answer carries one byte, the refused command code.
TSimAnswer Refuse(uint8_t code) { return TSimAnswer::Error(QByteArray(1, char(code))); }

// Each value is cut to its low byte, so Bytes({0x1A5}) gives 0xA5.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray a;
    for (int v : values) a.append(char(uint8_t(v)));
    return a;
}

} // namespace

TSimEcuIdentity AdapterIdentity(const TSimAdapterOptions& o) {
    TSimEcuIdentity id;
    id.ProductFamily = kAdapterFamilyCode;
    id.CompatBootVersion = 2;
    id.MainVersion = 0x10; // shown 1.0
    id.ReleaseVersion = uint8_t(o.Release);
    id.RevisionVersion = 3;
    id.ApplicationType = o.ApplicationType;
    id.SupportedModules = o.SupportedModules;
    id.AppTime = "08:15:00";
    id.AppDate = "Jun 02 2012";
    id.BootProductFamily = 1;
    id.BootCompatAppFamily = kAdapterFamilyCode;
    id.BootMainVersion = 2;
    id.BootReleaseVersion = 0;
    id.ProductName = o.ProductName;
    id.KitType = 1;
    id.TesterApplicationType = o.ApplicationType;
    id.HardwareCylinders = 1;
    id.EmulatorType = 1;
    id.SerialNumber = 4711;
    id.ProductionYear = 12, id.ProductionMonth = 6, id.ProductionDay = 2;
    id.DeviceType = 1; // DT_AdOBD_XDG128
    id.SoftOptions = 1, id.HardwareOptions = 1, id.HardwareVersion = 1;
    id.ServiceMode = o.ServiceMode;
    for (int i = 0; i < 4; ++i) id.MinSoftVersion[i] = o.MinSoftVersion[i];
    return id;
}

// Builds the identity from default options only to read its family and boot main version, so the
// update fits the adapter's bootloader; 0x11 release B r4 is newer than the identity's 0x10
// release B r3.
TSimFirmware AdapterFirmware() {
    const TSimEcuIdentity id = AdapterIdentity({});
    TSimFirmware fw;
    fw.Device = id.BootCompatAppFamily;
    fw.Bootloader = id.BootMainVersion;
    fw.MainVersion = 0x11;
    fw.Release = 'B';
    fw.Revision = 4;
    fw.Time = "10:20:30";
    fw.Date = "Mar 14 2013";
    fw.Records = 24;
    return fw;
}

TSimAdapter::TSimAdapter(const TSimAdapterOptions& options) : FOptions(options), FIdentity(AdapterIdentity(options)) {}

TSimEcuIdentity TSimAdapter::Identity() const {
    std::lock_guard lock(FMutex);
    return FIdentity;
}

void TSimAdapter::SetBootloaderPresent(bool present, std::function<void()> onJump) {
    std::lock_guard lock(FMutex);
    FBootloaderPresent = present;
    FOnJump = std::move(onJump);
}

// With firmware, the identity takes its version and an upper-cased release; without, the identity
// stays as it is. Either way the test mode returns to normal and the adapter answers again.
// firstTime is ignored.
void TSimAdapter::StartApplication(const TNewFirmware* firmware, bool) {
    {
        std::lock_guard lock(FMutex);
        if (firmware) {
            FIdentity.MainVersion = firmware->MainVersion;
            FIdentity.ReleaseVersion = uint8_t(std::toupper(uint8_t(firmware->Release)));
            FIdentity.RevisionVersion = firmware->Revision;
        }
    }
    FTestModeFlags = kNormalModeActive;
    FRunning = true;
}

void TSimAdapter::SetEcu(std::shared_ptr<TSimEcu> ecu) {
    std::lock_guard lock(FMutex);
    FEcu = std::move(ecu);
}

// The payload is 12 bytes: six identity bytes, then three OBD and three AIO version bytes.
QByteArray TSimAdapter::TestPayload() const {
    const TSimEcuIdentity id = Identity();
    QByteArray p;
    p.append(char(id.MainVersion));
    p.append(char(id.ReleaseVersion));
    p.append(char(id.CompatBootVersion));
    p.append(char(id.ProductFamily));
    p.append(char(id.ApplicationType));
    p.append(char(id.SupportedModules));
    p.append(reinterpret_cast<const char*>(id.ObdVersion), 3);
    p.append(reinterpret_cast<const char*>(id.AioVersion), 3);
    return p;
}

QByteArray TSimAdapter::InfoPayload() const { return ApplicationInfoPayload(Identity(), 'B'); }

TSimAnswer TSimAdapter::Handle(const TSimRequest& request) {
    // An unplugged adapter, or one that has jumped to its bootloader, sends no answer at all.
    if (!FPresent || !FRunning) return TSimAnswer::Silence();
    const uint8_t code = request.Command;
    const int payload = int(request.Payload.size());
    switch (code) {
    case 0x01:
        if (payload != 0) return Refuse(code);
        return TSimAnswer::Reply(code, TestPayload());
    case 0x02:
        if (payload != 0) return Refuse(code);
        return TSimAnswer::Reply(code, InfoPayload());
    case 0x03: {
        if (payload != 0) return Refuse(code);
        std::function<void()> onJump;
        {
            std::lock_guard lock(FMutex);
            // Without a bootloader behind it the switch is declined.
            if (!FBootloaderPresent) return TSimAnswer::Reply(code, Bytes({0x00}));
            onJump = FOnJump;
        }
        // Running is cleared before the handler runs, so the adapter stays silent once the
        // bootloader takes over. The handler is copied under the lock and called outside it, so it
        // can call Identity() without locking FMutex twice.
        FRunning = false;
        if (onJump) onJump();
        return TSimAnswer::Reply(code, Bytes({kAccepted}));
    }
    case 0x04:
        if (payload != 1) return Refuse(code);
        return OnAction(code, request.Payload);
    default: return Refuse(code);
    }
}

TSimAnswer TSimAdapter::OnAction(uint8_t code, const QByteArray& p) {
    // Reading at(0) needs the one-byte length that Handle checked.
    const uint8_t action = uint8_t(p.at(0));
    switch (action) {
    case 1:
        FLinkAllowed = true;
        return TSimAnswer::Reply(code, Bytes({action, kAccepted}));
    case 2:
        // Every block request is counted, even a refused one. After RefuseBlockActions(2), the
        // first two are answered 0xA4 and leave the link allowed; the third is accepted and blocks
        // it.
        ++FBlockActions;
        if (FRefuseBlock > 0) {
            --FRefuseBlock;
            return TSimAnswer::Reply(code, Bytes({action, kRefused}));
        }
        FLinkAllowed = false;
        return TSimAnswer::Reply(code, Bytes({action, kAccepted}));
    case 3: {
        std::shared_ptr<TSimEcu> ecu;
        {
            std::lock_guard lock(FMutex);
            ecu = FEcu;
        }
        // The ECU pointer is copied under the lock and then used outside it. Detections go to 1
        // the first time a running ECU is seen, and stay there.
        const bool ecuFound = ecu && ecu->ApplicationRunning();
        if (ecuFound && FDetections == 0) FDetections = 1;
        const uint8_t helper1 = FLinkAllowed ? kLinkAllowed : 0;
        const uint8_t helper2 = ecuFound ? kEcuDetected : kWaitingForGasEcu;
        // Status, CAN errors, K-line, CAN, L-line and AIO results: all passed (1) once tested.
        const uint8_t flags = FTestModeFlags;
        const uint8_t result = (flags & kTestModeActive) ? 1 : 0;
        return TSimAnswer::Reply(code, Bytes({action, helper1, helper2, FDetections.load(), flags, result, 0, result,
                                              result, result, result}));
    }
    case 4:
    case 5:
    case 6: {
        // Actions 4 to 6 clear the normal-mode bit and set init; 6 also sets active. Starting from
        // 0x80, action 6 gives 0x0A and action 4 gives 0x02.
        uint8_t flags = uint8_t((FTestModeFlags & ~kNormalModeActive) | kTestModeInit);
        if (action == 6) flags |= kTestModeActive;
        FTestModeFlags = flags;
        return TSimAnswer::Reply(code, Bytes({action, 0x00}));
    }
    case 7:
        FTestModeFlags = uint8_t(FTestModeFlags | kTestModeRequest);
        return TSimAnswer::Reply(code, Bytes({action, 0x00}));
    case 8:
        FTestModeFlags = kNormalModeActive;
        return TSimAnswer::Reply(code, Bytes({action, 0x00}));
    case 9: return TSimAnswer::Reply(code, Bytes({action}));
    default: return Refuse(code);
    }
}

// Any other second byte gives 0.
int TSimAdapterV1::RequestLength(const QByteArray& head) const {
    // Preamble, length, code and the CRC-16.
    return head.size() >= 2 && uint8_t(head[1]) == 0x01 ? 5 : 0;
}

// Every request is counted and gets the same two-byte reply, whatever its content.
TSimAnswer TSimAdapterV1::Handle(const TSimRequest& request) {
    if (!FPresent) return TSimAnswer::Silence();
    ++FTests;
    return TSimAnswer::Reply(request.Command, Bytes({0x01, 0x00}));
}

std::shared_ptr<TSimAdapter> AddSimAdapter(TSimDeviceRegistry& registry, const TSimAdapterOptions& options,
                                           std::shared_ptr<TSimEcu> ecu, std::shared_ptr<TSimBootloader>* boot) {
    // The adapter is registered before its bootloader. The bootloader gets a copy of the adapter's
    // identity as it is now, and is attached so that it can start the adapter.
    auto adapter = std::make_shared<TSimAdapter>(options);
    adapter->SetEcu(std::move(ecu));
    registry.Register(adapter);
    TSimBootloaderOptions bootOptions;
    TSimEcuIdentity bootIdentity = adapter->Identity();
    auto adapterBoot = std::make_shared<TSimBootloader>(bootOptions, bootIdentity);
    adapterBoot->AttachApplication(adapter);
    registry.Register(adapterBoot);
    if (boot) *boot = adapterBoot;
    return adapter;
}

} // namespace w5::sim
