#pragma once
// The simulated bootloader of the gas ECU: what answers on the bootloader frame family while the
// ECU runs its bootloader instead of its application. It answers the test, information and
// action requests with their exact layouts, and takes a programming run: mass erase, first-time
// flag, program records in address order (sim/firmware_image.h), an optional faster baud rate,
// and the reset that starts the application again.
//
// On its own it always answers (an ECU found in its bootloader). Attached to a simulated
// application it answers only while that application has jumped into it, and its reset starts
// the application with the firmware just programmed.

#include "sim/ecu_device.h"
#include "sim/firmware_image.h"
#include "sim/sim_device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace w5::sim {

struct TSimBootloaderOptions {
    // The bootloader's information bits: 1 no runnable application, 64 held by the user,
    // 128 the application's check failed.
    uint8_t InfoBits = 0x01;
};

class TSimBootloader : public TSimDevice {
public:
    explicit TSimBootloader(const TSimBootloaderOptions& options = {}, const TSimEcuIdentity& identity = {});

    // The record answer's status byte (payload byte 1): 0 taken.
    enum TRecordStatus : uint8_t { rsOk = 0, rsWrongAddress = 1, rsNotErased = 2, rsBeyondImage = 3, rsBadLength = 4 };

    // Puts this bootloader behind `application`: it answers only while the application is in
    // the bootloader, and its identity's application part is the application's.
    void AttachApplication(std::shared_ptr<TSimBootApplication> application);

    const TSimFamily& Family() const override { return kBootloaderFamily; }
    // Several bootloaders may share the line (the gas ECU's and the adapter's): only the one whose
    // application has jumped into it takes the requests.
    bool Accepts(uint8_t) const override { return Active(); }
    TSimAnswer Handle(const TSimRequest& request) override;

    TSimEcuIdentity Identity() const;
    // Whether this bootloader knows the baud-rate change (its information block is then longer).
    bool Extended() const;
    // Payloads (the bytes after the command code) of the two identification answers.
    QByteArray TestPayload() const;
    QByteArray InfoPayload() const;
    uint8_t InfoBits() const;

    // The programming as it stands: the records taken since the last erase, and whether they
    // make the whole image the first record announced.
    int ProgrammedRecords() const;
    QByteArray ProgrammedImage() const;
    bool ImageComplete() const;
    int Erases() const;
    // The baud rate the bootloader talks at now.
    int BaudRate() const;

private:
    TSimAnswer OnRecord(uint8_t code, const QByteArray& p);
    TSimAnswer OnReset(uint8_t code);
    bool Active() const; // answers the line now

    TSimEcuIdentity FIdentity;
    std::shared_ptr<TSimBootApplication> FApplication;
    mutable std::mutex FMutex; // the serving thread and a test's thread
    std::atomic<uint8_t> FInfoBits; // also set by the application's jump into the bootloader
    bool FErased = false;
    bool FFirstTime = false;
    uint32_t FNextAddress = 0;
    QByteArray FImage;
    std::optional<TSimImageHeader> FHeader;
    int FErases = 0;
    int FBaud = 9600;
};

} // namespace w5::sim
