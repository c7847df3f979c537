#pragma once
// What the simulated gas ECU keeps in its non-volatile memory. Settings are held as the bytes that
// travel on the link (most significant byte first), so a read answers exactly what a write stored
// and the layouts live in one place: the offsets below.

#include <QByteArray>
#include <array>
#include <cstdint>

namespace w5::sim {

// Multi-byte values on the link are big-endian.
uint16_t Get16(const QByteArray& a, int offset);
void Put16(QByteArray& a, int offset, uint16_t value);
void Put32(QByteArray& a, int offset, uint32_t value);
uint8_t Get8(const QByteArray& a, int offset);

// Release letters compare as upper-case letters: 'A' < 'B' < ... < 'E'.
inline bool ReleaseAtLeast(char release, char wanted) { return release >= wanted; }

// Offsets of the configuration (requests 0x07 / 0x08) that the ECU itself acts on.
namespace cfg {
inline constexpr int kSize = 120;
inline constexpr int kCylindersCount = 6;
inline constexpr int kWorkingPressure = 11; // bar x 100
inline constexpr int kSwitchingTemp = 13;   // degrees x 100
inline constexpr int kSwitchingRpm = 15;
inline constexpr int kSwitchingDelay = 17;  // seconds
inline constexpr int kCylinderSwitchTime = 21; // ms
inline constexpr int kMinimalPressure = 28; // bar x 100
inline constexpr int kInjectorCorrection1 = 95;
inline constexpr int kCamshaftRpmDivider = 117;
// Payload bytes the configuration answer carries in each release.
int PayloadSize(char release);
} // namespace cfg

// Offsets of the calibration parameters (requests 0x09 / 0x0A).
namespace cal {
inline constexpr int kSize = 14;
inline constexpr int kMinRpmForMap = 0;
inline constexpr int kMaxRpmForMap = 2;
inline constexpr int kCollectingDelay = 4;
inline constexpr int kModelBitOptions = 5;
inline constexpr int kMapBitOptions = 6;
inline constexpr int kIdlePointTb = 8;
inline constexpr int kIdlePointRpm = 10;
inline constexpr int kIdlePointPcol = 12;
inline constexpr int kIdlePointIsReady = 13;
} // namespace cal

// The class grid of the maps; the session variables (request 0x05) report it.
namespace grid {
inline constexpr int kMinPcol = 20;   // bar x 100
inline constexpr int kMaxPcol = 120;
inline constexpr int kPcolStep = 10;
inline constexpr int kPcolCount = 10;
inline constexpr int kMinRpm = 800;
inline constexpr int kMaxRpm = 6800;
inline constexpr int kRpmStep = 250;
inline constexpr int kRpmCount = 24;
inline constexpr int kAutoSetupMaxStep = 8;
inline constexpr int kCalibrationMaxStep = 16;
} // namespace grid

inline constexpr int kMapPoints = 80;     // 4 blocks of 20 points of 4 bytes
inline constexpr int kRpmBands = 5;       // 2000 ... 6000 r/min
inline constexpr int kRpmBandPoints = 10; // points of 4 bytes per band
inline constexpr int kCorrectionCurves = 5; // Psys, Tgas, Rpm, Pcol, Tred (the block numbers)
inline constexpr int kErrors = 32;
inline constexpr int kFreezeFrames = 4;
inline constexpr int kChangeSlots = 5;

// One map point as it travels: time in 1/187 ms ticks, rpm class, pressure class.
struct TSimMapPoint {
    uint16_t Tb = 0;
    uint8_t RpmClass = 0;
    uint8_t PcolClass = 0;
    bool IsEmpty() const { return Tb == 0 && RpmClass == 0 && PcolClass == 0; }
};

struct TSimEepromError {
    bool RecordingActive = true;
    uint8_t Action = 0;        // 0 ... 3
    uint8_t OccursCount = 0;   // 0 ... 15
    bool Occurred = false;
    uint32_t LastOccurWorkTime = 0; // work-time seconds when it last occurred
    // The ECU's hour stamp of the last occurrence: whole hours on petrol plus whole hours on gas,
    // kept as one byte (it wraps every 256 hours).
    uint8_t LastOccurHourStamp = 0;
    bool AgeOverflowed = false; // the ECU marked the age as past 255 hours (a history older than the work time)
};

struct TSimFreezeFrame {
    uint8_t ErrorCode = 0; // error number 1 ... 32; 0 = an unused frame
    uint16_t Rpm = 0, Tb = 0, Tg = 0, Psys = 0, Pcol = 0, SupplyVolt = 0;
    uint8_t OccursCount = 0;
    uint16_t Tgas = 0, Tred = 0;
    uint8_t LoadTb = 0, LoadTg = 0;
};

struct TSimEcuMemory {
    QByteArray Config = QByteArray(cfg::kSize, '\0');
    QByteArray Calibration = QByteArray(cal::kSize, '\0');
    QByteArray Model = QByteArray(68, '\0');
    std::array<TSimMapPoint, kMapPoints> MapPetrol{}, MapGas{};
    int PetrolPoints = 0, GasPoints = 0; // collected points; the next one goes to this index
    std::array<std::array<TSimMapPoint, kRpmBandPoints>, kRpmBands> RpmMapPetrol{}, RpmMapGas{};
    std::array<int, kRpmBands> RpmPetrolPoints{}, RpmGasPoints{};
    // Per curve: 19 range bytes, then 20 value bytes (the request layout after the type byte).
    std::array<QByteArray, kCorrectionCurves> Corrections;
    QByteArray MapCorrsRanges = QByteArray(25, '\0');
    std::array<QByteArray, 2> MapCorrsValues{QByteArray(144, '\0'), QByteArray(144, '\0')};
    uint8_t DiagnosticBits = 0;
    std::array<TSimEepromError, kErrors> Errors{};
    uint32_t ActiveErrors = 0; // bit n-1 = error n present now
    std::array<TSimFreezeFrame, kFreezeFrames> FreezeFrames{};
    int NextFreezeFrame = 0;
    QByteArray AdaptCorrsB1 = QByteArray(25, '\0');
    std::array<QByteArray, 2> OBDAdaptTables{QByteArray(25, '\0'), QByteArray(25, '\0')};

    // Change records: the PC that configured the ECU first and the last five changes.
    uint32_t FirstPCcode = 0, FirstPCdate = 0;
    std::array<uint32_t, kChangeSlots> ChangePCcode{}, ChangePCdate{};
    uint8_t LastModificationIdx = 0;
    int ChangeCount = 0;
    uint8_t InspectionTimeDistRatio = 50;
    uint16_t NextInspectionDistance = 1000;

    uint8_t SoftwareMarkers = 0;
    uint8_t NumOfEmergencyStarts = 0, NumOfResets = 0;
    uint16_t HighestTempPCB = 0; // degrees x 100
    uint32_t WorkTimeOnPetrol = 0, WorkTimeOnGas = 0; // seconds
    double DrivenKm = 0;

    bool Locked = false;
    uint16_t LockCode = 0;

    // Notes a settings change by the PC identified by `pcCode` at `pcDate` (packed date): the
    // first change ever also becomes the first-configuration record; changes by the same PC within
    // the same minute share one record.
    void RecordChange(uint32_t pcCode, uint32_t pcDate);

    // The firmware's own defaults: what a never configured ECU holds.
    static TSimEcuMemory Factory();
    // An ECU that an installer has set up: model, idle point, some map points, change records.
    static TSimEcuMemory Configured();
    // The maps a configured ECU kept from an earlier drive (the model must be in place).
    void AddEarlierDriveMaps();
    // The hour stamp the ECU gives an error occurring now.
    uint8_t HourStamp() const { return uint8_t((WorkTimeOnPetrol / 3600 + WorkTimeOnGas / 3600) & 0xFF); }
    // A car that has had trouble: errors in the memory with counts, ages and freeze frames, two of
    // them present now, one too old for its age to be known.
    void AddErrorHistory();
};

} // namespace w5::sim
