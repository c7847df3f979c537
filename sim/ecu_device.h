#pragma once
// The simulated gas ECU application: answers every request of the ECU command set with the
// layouts and lengths of its release (A to E), keeps its settings, maps, error memory and change
// records in memory, locks with a 16-bit code, and runs the engine model of sim/ecu_engine.h.
// The serving thread calls Handle(); tests may call the other public operations from their own
// thread at any time.

#include "sim/ecu_engine.h"
#include "sim/ecu_memory.h"
#include "sim/sim_device.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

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
    uint8_t MinSoftVersion[4] = {0, 1, 0, 0}; // the oldest PC program this ECU fully supports
};

struct TSimEcuOptions {
    char Release = 'D';      // application release letter 'A' ... 'E': answer lengths and gated fields
    bool Empty = false;      // never configured: factory settings, no model, no maps, no change records
    bool Locked = false;     // starts locked with LockCode
    uint16_t LockCode = 0;
    bool ManualClock = false; // time moves only through Advance(); otherwise with the wall clock
    uint8_t InjectorsCountHW = 8; // injector drivers the hardware has (the session variables report it)
    bool ErrorHistory = false;    // the error memory holds a few past and present errors (TSimEcuMemory::AddErrorHistory)
    uint8_t CalibrationFailure = 0; // a calibration status 3 ... 6: every auto-calibration fails with it halfway
};

// The identity block that the application's and the bootloader's information answers share: the
// application, the bootloader and the factory tester's data, up to the production date.
void AppendIdentityBlock(QByteArray& out, const TSimEcuIdentity& identity);
// The application's information answer; releases from `serviceModeRelease` on add the service
// mode and the oldest PC program version they need.
QByteArray ApplicationInfoPayload(const TSimEcuIdentity& identity, char serviceModeRelease);

// An application that a simulated bootloader stands behind (the gas ECU's, the adapter's): the
// bootloader answers only while the application has jumped into it, and starts it again.
class TSimBootApplication {
public:
    struct TNewFirmware {
        uint8_t MainVersion;
        char Release;
        uint8_t Revision;
        QByteArray Time, Date;
    };
    virtual ~TSimBootApplication() = default;
    // The identity whose application part the bootloader's information answer carries.
    virtual TSimEcuIdentity Identity() const = 0;
    virtual bool ApplicationRunning() const = 0;
    // `onJump` runs when the application jumps into the bootloader (on the serving thread).
    virtual void SetBootloaderPresent(bool present, std::function<void()> onJump = {}) = 0;
    // With the firmware just programmed when there is one; a first-time flag makes the new
    // application start on factory settings.
    virtual void StartApplication(const TNewFirmware* firmware, bool firstTime) = 0;
};

class TSimEcu : public TSimDevice, public TSimBootApplication {
public:
    explicit TSimEcu(const TSimEcuOptions& options = {}, const TSimEcuIdentity& identity = {});

    const TSimFamily& Family() const override { return kW5Family; }
    // Only the application's own command codes; the 8-bit OBD and AIO channels share the family.
    bool Accepts(uint8_t command) const override;
    TSimAnswer Handle(const TSimRequest& request) override;

    // A copy: a firmware update changes the application's part of the identity.
    TSimEcuIdentity Identity() const override;
    // Another car's ECU behind the same cable: set while the line is stopped.
    void SetSerialNumber(int32_t number);
    char Release() const { return char(FRelease.load()); }

    // The switch between application and bootloader. With a bootloader behind it the application
    // accepts the jump into the bootloader and then falls silent until the bootloader starts it
    // again, with the firmware just programmed when there is one; a first-time flag set in the
    // bootloader makes the new application start on factory settings.
    // `onJump` runs when the application jumps into the bootloader (on the serving thread).
    void SetBootloaderPresent(bool present, std::function<void()> onJump = {}) override;
    bool ApplicationRunning() const override { return FApplicationRunning.load(); }
    void StopApplication() { FApplicationRunning = false; }
    void StartApplication(const TNewFirmware* firmware, bool firstTime) override;
    // Payloads (the bytes after the command code) of the two identification answers.
    QByteArray TestPayload() const;
    QByteArray InfoPayload() const;

    // Moves the engine and the running procedures on by `ms`.
    void Advance(int ms);
    // Error number 1 ... 32 occurs now (stored with a freeze frame) / is no longer present.
    void ProvokeError(int number);
    void ClearError(int number);
    // The combined auto-setup started from the unit's side: what a program finds that connects
    // to an ECU in the middle of its procedure. False when the engine could not run it.
    bool StartAutoSetupWithCalibration();

    // Snapshots for tests and tools.
    TSimEcuMemory Memory() const;
    // Changes the memory directly, as a unit that went wrong or a long service history would have
    // left it (change records a test needs, a corrupt ring index); not a settings change.
    void EditMemory(const std::function<void(TSimEcuMemory&)>& edit);
    uint8_t SystemState() const;
    uint8_t WorkType() const;
    // What the car's own diagnostics see of the engine (the simulated OBD function reads it).
    struct TEngineView {
        uint16_t Rpm = 0;
        uint8_t Load = 0; // %
        double PcolBar = 1.0;
        bool Running = false;
        bool OnGas = false;
        uint32_t ElapsedMs = 0; // since ignition on
    };
    TEngineView EngineView() const;
    // The adapter's OBD adaptation at work: it hands over the car's long-term fuel trims of both
    // banks (%) with the largest correction allowed. On gas the ECU moves the cell of each bank's
    // table where the engine works now (column by rpm, row by load) one step towards what the
    // trims ask for, and reports that cell as its OBD correction.
    void LearnOBDAdaptation(double LtFtB1, double LtFtB2, int MaxCorr);
    // The engine speed now (r/min); the adapter's lambda inputs swing with it.
    uint16_t Rpm() const;
    // How often the driver's switch has been told to beep.
    int BuzzerBeeps() const { return FBuzzerBeeps.load(); }

private:
    using THandler = TSimAnswer (TSimEcu::*)(uint8_t code, const QByteArray& payload);
    struct TRequestRow {
        uint8_t Code;
        uint8_t MinLength; // whole request frame, checksum included
        uint8_t MaxLength;
        char FromRelease;
        THandler Handler;
    };
    static const TRequestRow kRequests[];
    static const TRequestRow* FindRow(uint8_t code);

    void CatchUpClock();
    bool From(char release) const { return FIdentity.ReleaseVersion >= release; }
    // Stores `bytes` over `target` when the ECU is unlocked; a real difference is a settings
    // change and gets a change record.
    void Store(QByteArray& target, int offset, const QByteArray& bytes);
    void NoteChange();

    TSimAnswer OnTest(uint8_t code, const QByteArray& p);
    TSimAnswer OnInfo(uint8_t code, const QByteArray& p);
    TSimAnswer OnGoToBootloader(uint8_t code, const QByteArray& p);
    TSimAnswer OnAction(uint8_t code, const QByteArray& p);
    TSimAnswer OnSession(uint8_t code, const QByteArray& p);
    TSimAnswer OnReadings(uint8_t code, const QByteArray& p);
    TSimAnswer OnConfiguration(uint8_t code, const QByteArray& p);
    TSimAnswer OnCalibration(uint8_t code, const QByteArray& p);
    TSimAnswer OnModel(uint8_t code, const QByteArray& p);
    TSimAnswer OnMapBlock(uint8_t code, const QByteArray& p);
    TSimAnswer OnCorrection(uint8_t code, const QByteArray& p);
    TSimAnswer OnMapCorrsRanges(uint8_t code, const QByteArray& p);
    TSimAnswer OnMapCorrsValues(uint8_t code, const QByteArray& p);
    TSimAnswer OnDiagnostic(uint8_t code, const QByteArray& p);
    TSimAnswer OnErrors(uint8_t code, const QByteArray& p);
    TSimAnswer OnFreezeFrames(uint8_t code, const QByteArray& p);
    TSimAnswer OnRpmMapBlock(uint8_t code, const QByteArray& p);
    TSimAnswer OnConverterReadings(uint8_t code, const QByteArray& p);
    TSimAnswer OnSmallTable(uint8_t code, const QByteArray& p);
    TSimAnswer OnChangesList(uint8_t code, const QByteArray& p);
    TSimAnswer OnGasInjTestReadings(uint8_t code, const QByteArray& p);

    QByteArray ReadingsPayload();
    QByteArray ErrorsPayload() const;
    int8_t CorrectionNow(int curve) const;
    int8_t MapCorrsNow(int bank) const;

    TSimEcuIdentity FIdentity;
    std::atomic<uint8_t> FRelease;
    std::atomic<bool> FBootloaderPresent{false};
    std::function<void()> FOnJumpToBootloader; // set before serving starts
    std::atomic<bool> FApplicationRunning{true};
    std::list<QByteArray> FFirmwareTexts; // the build time and date the identity points to
    const bool FManualClock;
    const uint8_t FInjectorsCountHW;
    mutable std::mutex FMutex; // the serving thread and a test's thread
    TSimEcuMemory FMem;
    // Feeds of the OBD adaptation since it started, and whether one came lately (readings).
    int FOBDAdaptFeeds = 0;
    uint32_t FOBDAdaptLastMs = 0;
    std::atomic<int> FBuzzerBeeps{0};
    TSimEngine FEngine;
    std::chrono::steady_clock::time_point FLastClock;
    // The PC that last asked for readings, as its requests name it: change records carry it.
    uint32_t FPcCode = 0, FPcDate = 0;
    bool FChanged = false; // the current request changed a setting
    // Small device states that actions set and read.
    uint8_t FTransistorMask = 0, FRelayMask = 0;
    uint8_t FTestMode = 0; // 0 normal, 1 requested, 2 initialised, 3 active
};

} // namespace w5::sim
