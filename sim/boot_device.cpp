/*
 * Simulates the gas ECU's bootloader: Handle checks each frame's length (payload plus 4) and
 * dispatches test, information, reset, action, record, erase, first-time and baud requests. A
 * programming run must go in this order: erase (0x06), then records (0x05) at consecutive
 * addresses from kImageBase, then reset (0x03). The first record's data yields the image header
 * that bounds the run. The reset hands a complete image to the attached application and starts it.
 * Programming state is guarded by FMutex, while the information bits are atomic because the
 * application's jump callback sets them.
 */
#include "sim/boot_device.h"

#include <cstring>

namespace w5::sim {

namespace {

// An error frame that carries the refused command code.
TSimAnswer Refuse(uint8_t code) { return TSimAnswer::Error(QByteArray(1, char(code))); }

// Each value is cut to its low byte.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray a;
    for (int v : values) a.append(char(uint8_t(v)));
    return a;
}

// The information bits described in TSimBootloaderOptions.
constexpr uint8_t kEmergencyActive = 0x01, kEmergencyUser = 0x40, kEmergencyCrc = 0x80;
constexpr uint8_t kConfirm = 0xA5;
// Slot 0 is not a valid ordinal; for example, ordinal 5 selects 115200.
constexpr int kRates[] = {0, 9600, 19200, 38400, 57600, 115200}; // by the ordinal the PC sends

} // namespace

TSimBootloader::TSimBootloader(const TSimBootloaderOptions& options, const TSimEcuIdentity& identity)
    : FIdentity(identity), FInfoBits(options.InfoBits) {}

// The application must not be null. The jump callback captures this, so the bootloader must
// outlive the application's use of it. A jump sets 0x41 (active and held by the user) but leaves
// the check-failed bit as it was.
void TSimBootloader::AttachApplication(std::shared_ptr<TSimBootApplication> application) {
    std::lock_guard lock(FMutex);
    FApplication = std::move(application);
    // The application runs: its check passed and nobody holds it in the bootloader. Its jump
    // into the bootloader is a user's hold.
    if (FApplication->ApplicationRunning()) FInfoBits = 0;
    FApplication->SetBootloaderPresent(true, [this] { FInfoBits.fetch_or(kEmergencyActive | kEmergencyUser); });
}

// Without an application the bootloader is always active; with one, only while that application is
// not running.
bool TSimBootloader::Active() const {
    std::lock_guard lock(FMutex);
    return !FApplication || !FApplication->ApplicationRunning();
}

// The pointer is copied under the lock and the application is queried after the lock is released,
// so this lock is not held across the application's own code.
TSimEcuIdentity TSimBootloader::Identity() const {
    std::shared_ptr<TSimBootApplication> application;
    {
        std::lock_guard lock(FMutex);
        application = FApplication;
    }
    if (!application) return FIdentity;
    // The boot part is this bootloader's own, the application part the one it starts.
    TSimEcuIdentity id = application->Identity();
    id.BootProductFamily = FIdentity.BootProductFamily;
    id.BootCompatAppFamily = FIdentity.BootCompatAppFamily;
    id.BootMainVersion = FIdentity.BootMainVersion;
    id.BootReleaseVersion = FIdentity.BootReleaseVersion;
    id.BootRevisionVersion = FIdentity.BootRevisionVersion;
    id.BootTime = FIdentity.BootTime;
    id.BootDate = FIdentity.BootDate;
    return id;
}

// Examples: 7.4 and 8.2 are extended; 7.3, 8.1 and 6.9 are not.
bool TSimBootloader::Extended() const {
    const int m = FIdentity.BootMainVersion, r = FIdentity.BootReleaseVersion;
    return ((m == 5 || m == 7 || m == 9) && r > 3) || (m == 8 && r > 1);
}

uint8_t TSimBootloader::InfoBits() const { return FInfoBits.load(); }

// Counts whole records only.
int TSimBootloader::ProgrammedRecords() const {
    std::lock_guard lock(FMutex);
    return FImage.size() / kRecordData;
}

QByteArray TSimBootloader::ProgrammedImage() const {
    std::lock_guard lock(FMutex);
    return QByteArray(FImage.constData(), FImage.size());
}

// False while no header has been read.
bool TSimBootloader::ImageComplete() const {
    std::lock_guard lock(FMutex);
    return FHeader && FImage.size() == FHeader->Records * kRecordData;
}

int TSimBootloader::Erases() const {
    std::lock_guard lock(FMutex);
    return FErases;
}

int TSimBootloader::BaudRate() const {
    std::lock_guard lock(FMutex);
    return FBaud;
}

// Three bytes: the boot main version, the boot release and the compatible application family.
QByteArray TSimBootloader::TestPayload() const {
    QByteArray p;
    p.append(char(FIdentity.BootMainVersion));
    p.append(char(FIdentity.BootReleaseVersion));
    p.append(char(FIdentity.BootCompatAppFamily));
    return p;
}

// After the identity block and the information bits, the hardware byte packs the version less one
// into bits 1 and 2. Hardware version 3 gives 0x04, or 0x05 with service mode on an extended
// bootloader.
QByteArray TSimBootloader::InfoPayload() const {
    const TSimEcuIdentity id = Identity();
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

// Every outcome is a normal reply of three bytes: the records taken before this one, a
// TRecordStatus, and the low byte of the expected address for a wrong address. The checks run in
// order: length, erase, address, then past the header's record count. The address is big-endian in
// bytes 0 to 3, and the data follows from byte 4.
TSimAnswer TSimBootloader::OnRecord(uint8_t code, const QByteArray& p) {
    std::lock_guard lock(FMutex);
    const uint8_t taken = uint8_t(FImage.size() / kRecordData);
    if (p.size() != TUpdateFileInfo::RecordSize) return TSimAnswer::Reply(code, Bytes({taken, rsBadLength, 0}));
    if (!FErased) return TSimAnswer::Reply(code, Bytes({taken, rsNotErased, 0}));
    const uint32_t address = (uint32_t(uint8_t(p[0])) << 24) | (uint32_t(uint8_t(p[1])) << 16) |
                             (uint32_t(uint8_t(p[2])) << 8) | uint32_t(uint8_t(p[3]));
    if (address != FNextAddress) return TSimAnswer::Reply(code, Bytes({taken, rsWrongAddress, int(FNextAddress & 0xFF)}));
    const QByteArray data = p.mid(4, kRecordData);
    // Only the first record after an erase yields the header. If it cannot be read, no bound
    // applies and the image never counts as complete.
    if (FImage.isEmpty()) FHeader = ReadImageHeader(data);
    if (FHeader && FImage.size() >= FHeader->Records * kRecordData)
        return TSimAnswer::Reply(code, Bytes({taken, rsBeyondImage, 0}));
    FImage.append(data);
    FNextAddress += kRecordData;
    // A complete image passes the application's check; the user's hold stays until cleared.
    if (FHeader && FImage.size() == FHeader->Records * kRecordData) FInfoBits.fetch_and(uint8_t(~kEmergencyCrc));
    return TSimAnswer::Reply(code, Bytes({taken, rsOk, 0}));
}

// The application starts only when one is attached and the active bit is clear, and it gets the
// firmware only if the image is complete. Programming state is cleared first, and the lock is
// released before StartApplication so that this lock is not held across the application's code.
// Every reset returns to 9600 baud and confirms with 0xA5.
TSimAnswer TSimBootloader::OnReset(uint8_t code) {
    std::unique_lock lock(FMutex);
    FBaud = 9600;
    if (FApplication && !(FInfoBits & kEmergencyActive)) {
        std::optional<TSimBootApplication::TNewFirmware> firmware;
        if (FHeader && FImage.size() == FHeader->Records * kRecordData)
            firmware = TSimBootApplication::TNewFirmware{FHeader->MainVersion, FHeader->Release, FHeader->Revision, FHeader->Time,
                                             FHeader->Date};
        const bool firstTime = FFirstTime;
        FFirstTime = false;
        FErased = false;
        FImage.clear();
        FHeader.reset();
        auto application = FApplication;
        lock.unlock();
        // The firmware pointer is valid only for the duration of this call.
        application->StartApplication(firmware ? &*firmware : nullptr, firstTime);
    }
    TSimAnswer answer = TSimAnswer::Reply(code, Bytes({kConfirm}));
    answer.SwitchBaud = 9600;
    return answer;
}

TSimAnswer TSimBootloader::Handle(const TSimRequest& request) {
    if (!Active()) return TSimAnswer::Silence();
    // A request with an empty payload counts as 4, so the codes that take no data demand length 4
    // and those with one byte demand 5.
    const int length = int(request.Payload.size()) + 4;
    const uint8_t code = request.Command;
    switch (code) {
    case 0x01:
        if (length != 4) return Refuse(code);
        return TSimAnswer::Reply(code, TestPayload());
    case 0x02:
        if (length != 4) return Refuse(code);
        return TSimAnswer::Reply(code, InfoPayload());
    case 0x03:
        if (length != 4) return Refuse(code);
        return OnReset(code);
    // Action 1 only reports; action 2 releases the user's hold. Bits 0x41 become 0x00, while 0xC1
    // becomes 0x81 and stays active because the check still fails. The reply is the action
    // followed by the bits.
    case 0x04: {
        if (length != 5) return Refuse(code);
        const uint8_t action = uint8_t(request.Payload.at(0));
        std::lock_guard lock(FMutex);
        if (action == 2) {
            // The application may run again unless its check failed.
            FInfoBits.fetch_and(uint8_t(~kEmergencyUser));
            if (!(FInfoBits & kEmergencyCrc)) FInfoBits.fetch_and(uint8_t(~kEmergencyActive));
        } else if (action != 1) {
            return Refuse(code);
        }
        QByteArray answer;
        answer.append(char(action)).append(char(FInfoBits.load()));
        return TSimAnswer::Reply(code, answer);
    }
    case 0x05: return OnRecord(code, request.Payload);
    // Erasing also sets the active and check-failed bits, so a reset cannot start the application
    // until a complete image has been taken and the hold released.
    case 0x06: {
        if (length != 4) return Refuse(code);
        std::lock_guard lock(FMutex);
        FErased = true;
        FImage.clear();
        FHeader.reset();
        FNextAddress = kImageBase;
        ++FErases;
        FInfoBits.fetch_or(kEmergencyActive | kEmergencyCrc);
        return TSimAnswer::Reply(code, Bytes({0x00}));
    }
    // The flag is handed to the application on the next reset that starts it.
    case 0x0C: {
        if (length != 4) return Refuse(code);
        std::lock_guard lock(FMutex);
        FFirstTime = true;
        return TSimAnswer::Reply(code, Bytes({0x00}));
    }
    // Needs an extended bootloader. An ordinal outside 1 to 5 is answered with 0x00 and leaves the
    // rate unchanged.
    case 0x18: {
        if (length != 5 || !Extended()) return Refuse(code);
        const int ordinal = uint8_t(request.Payload.at(0));
        if (ordinal < 1 || ordinal > 5) return TSimAnswer::Reply(code, Bytes({0x00}));
        {
            std::lock_guard lock(FMutex);
            FBaud = kRates[ordinal];
        }
        // Confirmed at the old rate; the line runs at the new one from the next byte on.
        TSimAnswer answer = TSimAnswer::Reply(code, Bytes({kConfirm}));
        answer.SwitchBaud = kRates[ordinal];
        return answer;
    }
    default: return Refuse(code);
    }
}

} // namespace w5::sim
