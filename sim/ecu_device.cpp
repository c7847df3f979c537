/*
 * Simulates the gas ECU's application. Handle ignores every request while the bootloader runs.
 * Otherwise it locks FMutex and catches the simulated engine up to the wall clock. It then looks
 * the command up in kRequests, which checks the code, the frame length and the first release, and
 * calls the row's member handler. Handlers read and write the unit's memory (FMem), mostly through
 * Store, which sets FChanged. After the handler, Handle records one change with the PC code and
 * date that the latest readings request carried. OnGoToBootloader and StartApplication hand the
 * line over to the bootloader and back again.
 */
#include "sim/ecu_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace w5::sim {

namespace {

// Pads with spaces or truncates to exactly width bytes, so "12:30" at width 8 becomes "12:30"
// followed by three spaces. The text must be a NUL-terminated string, since strlen measures it.
void AppendText(QByteArray& out, const char* text, int width) {
    QByteArray field(text, int(std::strlen(text)));
    field = field.left(width);
    while (field.size() < width) field.append(' ');
    out.append(field);
}

} // namespace

// Three bytes, plus twelve more from release B on. toupper makes a lower-case 'b' count too.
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

// A fixed 60-byte layout: 5 application bytes, 8 + 11 text bytes, 5 boot bytes, 8 + 11 text bytes,
// 5 product bytes, a 4-byte serial and 3 date bytes. The bootloader's information answer reuses
// it.
void AppendIdentityBlock(QByteArray& p, const TSimEcuIdentity& id) {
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
    // Big-endian; a negative serial is sent as its 32-bit two's complement.
    const uint32_t sn = uint32_t(id.SerialNumber);
    p.append(char(sn >> 24)).append(char(sn >> 16)).append(char(sn >> 8)).append(char(sn));
    p.append(char(id.ProductionYear));
    p.append(char(id.ProductionMonth));
    p.append(char(id.ProductionDay));
}

// The 60-byte block plus 4 option bytes, plus 5 more when the release is at least
// serviceModeRelease.
QByteArray ApplicationInfoPayload(const TSimEcuIdentity& id, char serviceModeRelease) {
    QByteArray p;
    AppendIdentityBlock(p, id);
    p.append(char(id.DeviceType));
    p.append(char(id.SoftOptions));
    p.append(char(id.HardwareOptions));
    p.append(char(id.HardwareVersion));
    if (std::toupper(id.ReleaseVersion) >= serviceModeRelease) {
        p.append(char(id.ServiceMode));
        p.append(reinterpret_cast<const char*>(id.MinSoftVersion), 4);
    }
    return p;
}

// Release D and later add the service mode and the oldest PC program version they need.
QByteArray TSimEcu::InfoPayload() const { return ApplicationInfoPayload(FIdentity, 'D'); }


// One row per request: code, the request frame's length (checksum included), the first release
// that knows it, and its handler. A request whose length is outside its row's range, or that the
// release does not know, gets an error frame.
const TSimEcu::TRequestRow TSimEcu::kRequests[] = {
    {0x01, 4, 4, 'A', &TSimEcu::OnTest},
    {0x02, 4, 4, 'A', &TSimEcu::OnInfo},
    {0x03, 4, 4, 'A', &TSimEcu::OnGoToBootloader},
    {0x04, 5, 10, 'A', &TSimEcu::OnAction},
    {0x05, 4, 4, 'A', &TSimEcu::OnSession},
    {0x06, 12, 12, 'A', &TSimEcu::OnReadings},
    {0x07, 4, 4, 'A', &TSimEcu::OnConfiguration},
    {0x08, 124, 124, 'A', &TSimEcu::OnConfiguration},
    {0x09, 4, 4, 'A', &TSimEcu::OnCalibration},
    {0x0A, 19, 19, 'A', &TSimEcu::OnCalibration},
    {0x0B, 4, 4, 'A', &TSimEcu::OnModel},
    {0x0C, 72, 72, 'A', &TSimEcu::OnModel},
    {0x0D, 5, 5, 'A', &TSimEcu::OnMapBlock},
    {0x0E, 86, 86, 'A', &TSimEcu::OnMapBlock},
    {0x0F, 5, 5, 'A', &TSimEcu::OnMapBlock},
    {0x10, 5, 5, 'A', &TSimEcu::OnCorrection},
    {0x11, 44, 44, 'A', &TSimEcu::OnCorrection},
    {0x12, 4, 4, 'B', &TSimEcu::OnMapCorrsRanges},
    {0x13, 29, 29, 'B', &TSimEcu::OnMapCorrsRanges},
    {0x14, 5, 5, 'B', &TSimEcu::OnMapCorrsValues},
    {0x15, 5, 5, 'B', &TSimEcu::OnMapCorrsValues},
    {0x16, 77, 77, 'B', &TSimEcu::OnMapCorrsValues},
    {0x17, 77, 77, 'B', &TSimEcu::OnMapCorrsValues},
    {0x18, 4, 4, 'A', &TSimEcu::OnDiagnostic},
    {0x19, 5, 5, 'A', &TSimEcu::OnDiagnostic},
    {0x1A, 4, 4, 'A', &TSimEcu::OnErrors},
    {0x1B, 36, 36, 'A', &TSimEcu::OnErrors},
    {0x1C, 4, 4, 'A', &TSimEcu::OnFreezeFrames},
    {0x1D, 5, 5, 'A', &TSimEcu::OnRpmMapBlock},
    {0x1E, 46, 46, 'A', &TSimEcu::OnRpmMapBlock},
    {0x1F, 5, 5, 'A', &TSimEcu::OnRpmMapBlock},
    {0x20, 4, 4, 'A', &TSimEcu::OnConverterReadings},
    {0x21, 4, 4, 'A', &TSimEcu::OnSmallTable},
    {0x23, 29, 29, 'A', &TSimEcu::OnSmallTable},
    {0x25, 4, 4, 'A', &TSimEcu::OnChangesList},
    {0x26, 86, 86, 'A', &TSimEcu::OnMapBlock},
    {0x27, 46, 46, 'A', &TSimEcu::OnRpmMapBlock},
    {0x28, 4, 4, 'B', &TSimEcu::OnGasInjTestReadings},
    {0x29, 4, 4, 'C', &TSimEcu::OnSmallTable},
    {0x2A, 4, 4, 'C', &TSimEcu::OnSmallTable},
    {0x2B, 29, 29, 'C', &TSimEcu::OnSmallTable},
    {0x2C, 29, 29, 'C', &TSimEcu::OnSmallTable},
};

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray a;
    for (int v : values) a.append(char(uint8_t(v)));
    return a;
}

// High byte first, as are Append32's words.
void Append16(QByteArray& a, uint16_t v) {
    a.append(char(v >> 8));
    a.append(char(v & 0xFF));
}

void Append32(QByteArray& a, uint32_t v) {
    Append16(a, uint16_t(v >> 16));
    Append16(a, uint16_t(v & 0xFFFF));
}

// A point is 4 bytes: Tb as a big-endian word, then the rpm class and the pcol class. PointAt
// reads the same layout back.
void AppendPoint(QByteArray& a, const TSimMapPoint& p) {
    Append16(a, p.Tb);
    a.append(char(p.RpmClass));
    a.append(char(p.PcolClass));
}

TSimMapPoint PointAt(const QByteArray& a, int offset) { return {Get16(a, offset), Get8(a, offset + 2), Get8(a, offset + 3)}; }

// The count a map reports: one past its last point that is not empty.
template <typename Points> int UsedPoints(const Points& points) {
    // Empty points before the last used one still count: with points 0 and 2 used and 1 empty, the
    // result is 3.
    int used = 0;
    for (int i = 0; i < int(points.size()); ++i) {
        if (!points[i].IsEmpty()) used = i + 1;
    }
    return used;
}

// The readings report the index of a map's last collected point (0 also for an empty map,
// whose point 0 is all zeros).
int LastPointIndex(int collected) { return collected > 0 ? collected - 1 : 0; }

// Stored errors per release: 29 before B, 31 before E, 32 from E.
int ErrorCount(char release) { return release >= 'E' ? 32 : release >= 'B' ? 31 : 29; }

TSimAnswer Refuse(uint8_t code) { return TSimAnswer::Error(QByteArray(1, char(code))); }

} // namespace

// The release is upper-cased and clamped to A..E, so 'f' becomes 'E' and '1' becomes 'A'. The
// clock reference starts at construction.
TSimEcu::TSimEcu(const TSimEcuOptions& options, const TSimEcuIdentity& identity)
    : FIdentity(identity), FManualClock(options.ManualClock), FInjectorsCountHW(options.InjectorsCountHW) {
    const char release = char(std::toupper(uint8_t(options.Release)));
    FIdentity.ReleaseVersion = uint8_t(std::clamp(release, 'A', 'E'));
    FRelease = FIdentity.ReleaseVersion;
    FMem = options.Empty ? TSimEcuMemory::Factory() : TSimEcuMemory::Configured();
    if (options.ErrorHistory) FMem.AddErrorHistory();
    FEngine.SetCalibrationFailure(options.CalibrationFailure);
    FMem.Locked = options.Locked;
    FMem.LockCode = options.LockCode;
    FLastClock = std::chrono::steady_clock::now();
}

// Every code outside 0xB0..0xBF and 0xD0..0xDF belongs to this application.
bool TSimEcu::Accepts(uint8_t command) const {
    // The OBD (0xB0 ...) and AIO (0xD0 ...) channels answer on the same preamble.
    return !((command >= 0xB0 && command <= 0xBF) || (command >= 0xD0 && command <= 0xDF));
}

// The first row with the code wins. Codes with no row, such as 0x22 or 0x24, return null and are
// refused.
const TSimEcu::TRequestRow* TSimEcu::FindRow(uint8_t code) {
    for (const TRequestRow& row : kRequests) {
        if (row.Code == code) return &row;
    }
    return nullptr;
}

void TSimEcu::SetBootloaderPresent(bool present, std::function<void()> onJump) {
    std::lock_guard lock(FMutex);
    FBootloaderPresent = present;
    FOnJumpToBootloader = std::move(onJump);
}

TSimEcuIdentity TSimEcu::Identity() const {
    std::lock_guard lock(FMutex);
    return FIdentity;
}

void TSimEcu::SetSerialNumber(int32_t number) {
    std::lock_guard lock(FMutex);
    FIdentity.SerialNumber = number;
}

// New firmware sets the versions and the clamped release. Its texts get a NUL appended and are
// kept in FFirmwareTexts, so AppTime and AppDate can serve as C strings. A first-time start resets
// the memory to factory contents, and every start leaves test mode.
void TSimEcu::StartApplication(const TNewFirmware* firmware, bool firstTime) {
    std::lock_guard lock(FMutex);
    if (firmware) {
        FIdentity.MainVersion = firmware->MainVersion;
        FIdentity.ReleaseVersion = uint8_t(std::clamp(char(std::toupper(uint8_t(firmware->Release))), 'A', 'E'));
        FRelease = FIdentity.ReleaseVersion;
        FIdentity.RevisionVersion = firmware->Revision;
        FFirmwareTexts.push_back(firmware->Time + '\0');
        FIdentity.AppTime = FFirmwareTexts.back().constData();
        FFirmwareTexts.push_back(firmware->Date + '\0');
        FIdentity.AppDate = FFirmwareTexts.back().constData();
    }
    if (firstTime) FMem = TSimEcuMemory::Factory();
    FTestMode = 0;
    FApplicationRunning = true;
}

// The clock is caught up before the handler runs, so answers reflect the present. For example,
// action 0x04 with one payload byte has length 5, within its 5..10 row. FChanged is cleared per
// request, so a request that alters nothing records no change.
TSimAnswer TSimEcu::Handle(const TSimRequest& request) {
    // While the bootloader runs, the application hears nothing.
    if (!FApplicationRunning) return TSimAnswer::Silence();
    std::lock_guard lock(FMutex);
    CatchUpClock();
    const TRequestRow* row = FindRow(request.Command);
    const int length = int(request.Payload.size()) + 4;
    if (!row || !From(row->FromRelease) || length < row->MinLength || length > row->MaxLength) return Refuse(request.Command);
    FChanged = false;
    TSimAnswer answer = (this->*row->Handler)(request.Command, request.Payload);
    if (FChanged) NoteChange();
    return answer;
}

void TSimEcu::CatchUpClock() {
    const auto now = std::chrono::steady_clock::now();
    // With a manual clock the engine moves only through Advance; the reference is kept current so
    // that wall time is never replayed.
    if (FManualClock) {
        FLastClock = now;
        return;
    }
    // The step is capped at 60 s: a 3-minute pause advances the engine by 60000 ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FLastClock).count();
    // After a long pause (a suspended machine) the engine does not replay hours of driving.
    FEngine.Advance(int(std::min<long long>(elapsed, 60'000)), FMem);
    FLastClock = now;
}

uint16_t TSimEcu::Rpm() const {
    std::lock_guard lock(FMutex);
    return FEngine.Rpm();
}

void TSimEcu::Advance(int ms) {
    std::lock_guard lock(FMutex);
    FEngine.Advance(ms, FMem);
}

void TSimEcu::ProvokeError(int number) {
    std::lock_guard lock(FMutex);
    FEngine.ProvokeError(number, FMem);
}

void TSimEcu::ClearError(int number) {
    std::lock_guard lock(FMutex);
    FEngine.ClearActiveError(number, FMem);
}

TSimEcuMemory TSimEcu::Memory() const {
    std::lock_guard lock(FMutex);
    return FMem;
}

bool TSimEcu::StartAutoSetupWithCalibration() {
    std::lock_guard lock(FMutex);
    return FEngine.StartAutoCalibration(true);
}

// Edits bypass Store, so they ignore the lock and record no change.
void TSimEcu::EditMemory(const std::function<void(TSimEcuMemory&)>& edit) {
    std::lock_guard lock(FMutex);
    if (edit) edit(FMem);
}

TSimEcu::TEngineView TSimEcu::EngineView() const {
    std::lock_guard lock(FMutex);
    // Pcol is reported divided by 100.
    return {FEngine.Rpm(), FEngine.EngineLoad(), FEngine.Pcol() / 100.0, FEngine.Running(), FEngine.OnGas(),
            FEngine.ElapsedMs()};
}

namespace {

// The cell of the OBD adaptation tables the engine works in: row by load, column by rpm.
int OBDAdaptCell(uint16_t Rpm, uint8_t Load) {
    // Columns split at 2000, 3000, 4000 and 5000 rpm; rows are load / 20, capped at 4. At 3500 rpm
    // and load 45 the cell is 2 * 5 + 2 = 12.
    const int column = Rpm <= 2000 ? 0 : Rpm < 3000 ? 1 : Rpm < 4000 ? 2 : Rpm < 5000 ? 3 : 4;
    const int row = std::clamp(Load / 20, 0, 4);
    return row * 5 + column;
}

// The OBD adaptation is fed while the adapter talks to the car; a pause longer than this ends it.
constexpr uint32_t kOBDAdaptFeedGapMs = 2000;

} // namespace

// Needs release C or later and gas operation. Every feed stamps the engine time that
// ReadingsPayload checks, but only every fifth moves each bank's cell one step toward its target.
// The writes bypass Store, so they ignore the lock and record no change.
void TSimEcu::LearnOBDAdaptation(double LtFtB1, double LtFtB2, int MaxCorr) {
    std::lock_guard lock(FMutex);
    if (FRelease.load() < 'C' || !FEngine.OnGas()) return;
    FOBDAdaptLastMs = FEngine.ElapsedMs();
    // One step every few feeds: the tables fill over minutes of driving, not at once.
    if (++FOBDAdaptFeeds % 5 != 0) return;
    const int cell = OBDAdaptCell(FEngine.Rpm(), FEngine.EngineLoad());
    const double trims[2] = {LtFtB1, LtFtB2};
    for (int b = 0; b < 2; ++b) {
        // This engine runs leaner on gas the harder it works: higher rows ask for more.
        const int target = std::clamp(int(std::lround(trims[b] * (1.0 + 0.5 * (cell / 5)))), -MaxCorr, MaxCorr);
        QByteArray& t = FMem.OBDAdaptTables[size_t(b)];
        const int now = int8_t(t[cell]);
        if (now != target) t[cell] = char(now + (target > now ? 1 : -1));
    }
}

uint8_t TSimEcu::SystemState() const {
    std::lock_guard lock(FMutex);
    return FEngine.SystemState();
}

uint8_t TSimEcu::WorkType() const {
    std::lock_guard lock(FMutex);
    return FEngine.WorkType();
}

// Refuses while locked, for a negative offset or one past the end, and for bytes that are already
// stored; the target never grows. Only an actual replacement marks the request as a change.
void TSimEcu::Store(QByteArray& target, int offset, const QByteArray& bytes) {
    if (FMem.Locked || offset < 0 || offset + bytes.size() > target.size()) return;
    if (target.mid(offset, bytes.size()) == bytes) return;
    target.replace(offset, bytes.size(), bytes);
    FChanged = true;
}

// Records the change with the PC code and date taken from the latest readings request.
void TSimEcu::NoteChange() { FMem.RecordChange(FPcCode, FPcDate); }

// ---- identification -------------------------------------------------------------------------

TSimAnswer TSimEcu::OnTest(uint8_t code, const QByteArray&) { return TSimAnswer::Reply(code, TestPayload()); }

TSimAnswer TSimEcu::OnInfo(uint8_t code, const QByteArray&) { return TSimAnswer::Reply(code, InfoPayload()); }

// Declined with 0x00 and accepted with 0xA5. From then on Handle stays silent until
// StartApplication. The callback runs with FMutex held.
TSimAnswer TSimEcu::OnGoToBootloader(uint8_t code, const QByteArray&) {
    // Without a bootloader behind this application the switch is declined.
    if (!FBootloaderPresent) return TSimAnswer::Reply(code, Bytes({0x00}));
    FApplicationRunning = false;
    if (FOnJumpToBootloader) FOnJumpToBootloader();
    return TSimAnswer::Reply(code, Bytes({0xA5}));
}

// ---- actions ----------------------------------------------------------------------------------

TSimAnswer TSimEcu::OnAction(uint8_t code, const QByteArray& p) {
    const uint8_t action = Get8(p, 0);
    // Payload bytes each action needs, its number included; 0: not an action of this ECU.
    static constexpr uint8_t kPayload[49] = {0, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             1, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 3, 3, 1, 1, 2, 6,
                                             2, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 3, 1};
    // The index check comes before the table lookup. Action 28, for example, needs 3 bytes: its
    // number plus a 16-bit code.
    if (action >= 49 || kPayload[action] == 0 || p.size() < kPayload[action]) return Refuse(code);
    // The lock state is read once, before the switch, so action 29 or 28 does not affect the other
    // checks of the same request.
    const bool locked = FMem.Locked;
    auto echo = [&] { return TSimAnswer::Reply(code, Bytes({action})); };
    auto confirm = [&](bool ok) { return TSimAnswer::Reply(code, Bytes({action, ok ? 0xA5 : 0x00})); };
    auto withByte = [&](uint8_t b) { return TSimAnswer::Reply(code, Bytes({action, b})); };
    // Actions that change what the ECU keeps are refused while it is locked.
    auto change = [&](auto&& apply) {
        if (locked) return;
        apply();
        FChanged = true;
    };
    switch (action) {
    case 1: return confirm(!locked && FEngine.StartAutoCalibration(false));
    case 33: return confirm(!locked && FEngine.StartAutoCalibration(true));
    case 2: FEngine.StopAutoCalibration(); return confirm(true);
    case 3: return confirm(!locked && FEngine.StartAutoSetup());
    case 4: FEngine.StopAutoSetup(); return confirm(true);
    case 5: return confirm(FEngine.StartAutoVerification());
    case 6: FEngine.StopAutoVerification(); return confirm(true);
    case 17: return confirm(!locked && FEngine.StartMapAdaptation());
    case 18: FEngine.StopMapAdaptation(); return confirm(true);
    case 21: return confirm(FEngine.StartGasInjectorTest(Get8(p, 1), FMem));
    case 22: FEngine.StopGasInjectorTest(); return confirm(true);
    case 7: FEngine.RequestFuel(TSimEngine::frAuto, FMem); return echo();
    case 8:
    case 10: FEngine.RequestFuel(TSimEngine::frPetrol, FMem); return echo();
    case 9: FEngine.RequestFuel(TSimEngine::frGas, FMem); return echo();
    case 11:
        change([&] {
            FMem.MapPetrol = {};
            FMem.PetrolPoints = 0;
            FEngine.NoteInfo(info::kPetrolMapCleared);
        });
        return echo();
    case 12:
        change([&] {
            FMem.MapGas = {};
            FMem.GasPoints = 0;
            FEngine.NoteInfo(info::kGasMapCleared);
        });
        return echo();
    case 13: change([&] { FEngine.ClearAllErrors(FMem); }); return echo();
    case 14:
        change([&] {
            // Back to the firmware's defaults; the history of the unit (change records, work
            // time, counters, lock) stays.
            TSimEcuMemory fresh = TSimEcuMemory::Factory();
            fresh.FirstPCcode = FMem.FirstPCcode;
            fresh.FirstPCdate = FMem.FirstPCdate;
            fresh.ChangePCcode = FMem.ChangePCcode;
            fresh.ChangePCdate = FMem.ChangePCdate;
            fresh.LastModificationIdx = FMem.LastModificationIdx;
            fresh.ChangeCount = FMem.ChangeCount;
            fresh.WorkTimeOnPetrol = FMem.WorkTimeOnPetrol;
            fresh.WorkTimeOnGas = FMem.WorkTimeOnGas;
            fresh.NumOfEmergencyStarts = FMem.NumOfEmergencyStarts;
            fresh.NumOfResets = FMem.NumOfResets;
            fresh.HighestTempPCB = FMem.HighestTempPCB;
            fresh.DrivenKm = FMem.DrivenKm;
            FMem = fresh;
            FEngine.NoteInfo(info::kConfigChanged | info::kModelChanged | info::kPetrolMapCleared | info::kGasMapCleared |
                             info::kErrorsChanged | info::kMapAdaptChanged);
        });
        return echo();
    case 15:
        change([&] {
            FMem.RpmMapPetrol = {};
            FMem.RpmPetrolPoints = {};
            FEngine.NoteInfo(info::kPetrolMapCleared);
        });
        return echo();
    case 16:
        change([&] {
            FMem.RpmMapGas = {};
            FMem.RpmGasPoints = {};
            FEngine.NoteInfo(info::kGasMapCleared);
        });
        return echo();
    case 19: change([&] { FMem.AdaptCorrsB1.fill('\0'); FEngine.NoteInfo(info::kMapAdaptChanged); }); return echo();
    case 20: return echo(); // bank 2 adapts in the same table on this unit
    case 23: FEngine.SetEmulatorsMask(Get8(p, 1)); return echo();
    case 24: FEngine.SetValvePin(Get8(p, 1)); return echo();
    case 34: FTransistorMask = Get8(p, 1); return echo();
    case 45: FRelayMask = Get8(p, 1); return echo();
    case 46: return withByte(FRelayMask);
    case 25: change([&] { FMem.NumOfEmergencyStarts = 0; }); return echo();
    case 26: change([&] { FMem.NumOfResets = 0; }); return echo();
    case 27: change([&] { FMem.HighestTempPCB = FEngine.TempPCB(); }); return echo();
    // Locking while already locked keeps the old code.
    case 28:
        if (!locked) {
            FMem.Locked = true;
            FMem.LockCode = Get16(p, 1);
        }
        return echo();
    case 29: {
        // 0: unlocked (or was not locked); 1: wrong code.
        if (locked && Get16(p, 1) != FMem.LockCode) return withByte(1);
        FMem.Locked = false;
        return withByte(0);
    }
    case 30: change([&] { FEngine.NoteInfo(info::kPsysCorrsChanged); }); return echo();
    case 31: return withByte(FMem.SoftwareMarkers);
    case 32: change([&] { FMem.SoftwareMarkers = Get8(p, 1); }); return withByte(FMem.SoftwareMarkers);
    case 35: ++FBuzzerBeeps; return echo();
    case 36:
        change([&] {
            FMem.InspectionTimeDistRatio = Get8(p, 1);
            FMem.NextInspectionDistance = Get16(p, 2);
            FMem.DrivenKm = 0; // the distance counts from this inspection
        });
        return echo();
    case 37: change([&] { FMem.OBDAdaptTables[0].fill('\0'); }); return echo();
    case 38: change([&] { FMem.OBDAdaptTables[1].fill('\0'); }); return echo();
    // The reply is 11 bytes. Test mode 3 reports 0x0B with all four result bytes at 1; mode 0
    // reports 0x80 and zeros.
    case 39: {
        // Global result: bit 0 test mode requested, 1 initialised, 3 active, 7 normal mode.
        uint8_t global = 0x80;
        if (FTestMode == 1) global = 0x01;
        if (FTestMode == 2) global = 0x03;
        if (FTestMode == 3) global = 0x0B;
        const int ok = FTestMode >= 2 ? 1 : 0;
        return TSimAnswer::Reply(code, Bytes({action, 0, 0, 0, global, FTestMode, 0, ok, ok, ok, ok}));
    }
    case 40:
    case 41:
    // These work only once test mode has been requested (43): action 42 selects mode 3, actions 40
    // and 41 mode 2, and from mode 0 the answer is 0.
    case 42: {
        if (FTestMode == 0) return withByte(0);
        FTestMode = uint8_t(action == 42 ? 3 : 2);
        return withByte(1);
    }
    case 43: FTestMode = 1; return withByte(1);
    case 44: FTestMode = 0; return withByte(1);
    // The divider is the engine rpm over the camshaft rpm, rounded and kept within 1..4: 3000 /
    // 1500 gives 2, and 800 / 1000 rounds to 1. Zero is ignored, and Store still honours the lock.
    case 47: {
        const uint16_t camshaftRpm = Get16(p, 1);
        if (camshaftRpm > 0 && From('D')) {
            const int divider = std::clamp(int(std::lround(double(FEngine.Rpm()) / camshaftRpm)), 1, 4);
            Store(FMem.Config, cfg::kCamshaftRpmDivider, Bytes({divider}));
        }
        return echo();
    }
    case 48: {
        const uint16_t rpm = FEngine.Rpm();
        return TSimAnswer::Reply(code, Bytes({action, rpm >> 8, rpm & 0xFF}));
    }
    default: return Refuse(code);
    }
}

// ---- live values --------------------------------------------------------------------------------

TSimAnswer TSimEcu::OnSession(uint8_t code, const QByteArray&) {
    // 14 bytes in all: the injector count and four pcol grid bytes, then the rpm grid as two words
    // and two bytes, the auto-setup step byte and the calibration step word.
    QByteArray a = Bytes({FInjectorsCountHW, grid::kMinPcol, grid::kMaxPcol, grid::kPcolStep, grid::kPcolCount});
    Append16(a, grid::kMinRpm);
    Append16(a, grid::kMaxRpm);
    a.append(char(grid::kRpmStep));
    a.append(char(grid::kRpmCount));
    a.append(char(grid::kAutoSetupMaxStep));
    Append16(a, grid::kCalibrationMaxStep);
    return TSimAnswer::Reply(code, a);
}

// Each curve holds 19 range bytes, then 19 values, then a 39th value for anything beyond the last
// range; the first range at or above x wins. At 2450 rpm, x is 24, so ranges 10, 20, 30 pick index
// 2, the value at byte 21.
int8_t TSimEcu::CorrectionNow(int curve) const {
    if (!FEngine.OnGas()) return 0;
    // Which option bit switches each curve on: Psys, Tgas and Tred in the corrections-map
    // options, rpm and manifold pressure in the map options.
    const uint8_t corrsBits = Get8(FMem.Calibration, 7), mapBits = Get8(FMem.Calibration, cal::kMapBitOptions);
    const bool active[kCorrectionCurves] = {bool(corrsBits & 1), bool(corrsBits & 2), bool(mapBits & 1), bool(mapBits & 2),
                                            bool(corrsBits & 8)};
    if (!active[curve]) return 0;
    const QByteArray& c = FMem.Corrections[size_t(curve)];
    // The measured value in the unit of the curve's range bytes.
    const int x = curve == 0 ? FEngine.Psys() : curve == 1 ? FEngine.Tgas() / 100 : curve == 2 ? FEngine.Rpm() / 100
                  : curve == 3 ? FEngine.Pcol() : FEngine.Tred() / 100;
    // The temperature curves (1 and 4) compare their ranges as signed bytes.
    const bool signedRange = curve == 1 || curve == 4;
    for (int i = 0; i < 19; ++i) {
        const int range = signedRange ? int(int8_t(Get8(c, i))) : int(Get8(c, i));
        if (x <= range) return int8_t(Get8(c, 19 + i));
    }
    return int8_t(Get8(c, 38));
}

// The table is 12 x 12 per bank, with columns by tb2 (ticks * 2 / 187) against bytes 1..12 and
// rows by rpm / 100 against bytes 13..24. Scanning down from 11 keeps the lowest index whose range
// is at or above the value; anything above every range stays at 11.
int8_t TSimEcu::MapCorrsNow(int bank) const {
    // Only the petrol-time by rpm layout (type 1) is evaluated here.
    if (!FEngine.OnGas() || !(Get8(FMem.Calibration, 7) & 4) || Get8(FMem.MapCorrsRanges, 0) != 1) return 0;
    const int tb2 = FEngine.AvgTbTicks() * 2 / 187, rpm100 = FEngine.Rpm() / 100;
    int col = 11, row = 11;
    for (int i = 11; i >= 0; --i) {
        if (tb2 <= Get8(FMem.MapCorrsRanges, 1 + i)) col = i;
        if (rpm100 <= Get8(FMem.MapCorrsRanges, 13 + i)) row = i;
    }
    return int8_t(Get8(FMem.MapCorrsValues[size_t(bank)], row * 12 + col));
}

// The field order is fixed; releases B, C and E each append a tail, and the PC relies on the
// offsets.
QByteArray TSimEcu::ReadingsPayload() {
    const TSimEngine& e = FEngine;
    QByteArray a;
    for (int c = 0; c < 8; ++c) Append16(a, e.PetrolTicks(c, FMem));
    for (int c = 0; c < 8; ++c) Append16(a, e.GasTicks(c, FMem));
    for (uint16_t v : {e.Rpm(), e.AvgTbTicks(), e.AvgTgTicks(), e.Pcol(), e.Psys(), e.Pred(), e.Tred(), e.Tgas()}) Append16(a, v);
    a.append(char(e.LoadTb()));
    a.append(char(e.LoadTg()));
    Append16(a, e.SupplyVoltage());
    int occurred = 0;
    for (const TSimEepromError& err : FMem.Errors) occurred += err.Occurred ? 1 : 0;
    // Bit 0 means locked and bit 4 a malfunction.
    const uint8_t flags3 = uint8_t((FMem.Locked ? 0x01 : 0) | (e.Malfunction() ? 0x10 : 0));
    a += Bytes({e.TankLevel(), 180, e.PanelOutputs(), e.SystemState(), e.WorkType(), e.EmulatorsMask(), FTransistorMask,
                FRelayMask, e.ValvePin()});
    Append32(a, FMem.WorkTimeOnPetrol);
    Append32(a, FMem.WorkTimeOnGas);
    const uint8_t injectionSystem = Get8(FMem.Config, 7);
    // The first byte counts the set bits of the active-errors mask.
    a += Bytes({__builtin_popcount(FMem.ActiveErrors), occurred, LastPointIndex(FMem.PetrolPoints), LastPointIndex(FMem.GasPoints), injectionSystem,
                injectionSystem, e.CalibrationState(), e.CalibrationStatus()});
    Append16(a, e.CalibrationStep());
    a += Bytes({e.AutoSetupState(), e.AutoSetupStatus(), e.AutoSetupStep(), FEngine.TakeInfoBits()});
    for (int b = 0; b < kRpmBands; ++b) a.append(char(FMem.RpmPetrolPoints[size_t(b)]));
    for (int b = 0; b < kRpmBands; ++b) a.append(char(FMem.RpmGasPoints[size_t(b)]));
    a += Bytes({e.Flags1(), e.Flags2(), flags3, 0, FMem.NumOfEmergencyStarts, FMem.NumOfResets});
    Append16(a, e.TempPCB());
    Append16(a, FMem.HighestTempPCB);
    a += Bytes({CorrectionNow(0), CorrectionNow(1), CorrectionNow(2), CorrectionNow(3), e.MapAdaptCorrection(FMem)});
    a += Bytes({e.EmulatorsMask(), e.EngineLoad(), FTransistorMask});
    if (From('B')) {
        // The distance left never goes below zero, and its fractional part is dropped.
        const double left = std::max(0.0, FMem.NextInspectionDistance - FMem.DrivenKm);
        Append16(a, uint16_t(left));
        a += Bytes({MapCorrsNow(0), MapCorrsNow(1)});
    }
    if (From('C')) {
        // While the adapter feeds the OBD adaptation, the cells the engine works in correct it.
        const bool obdAdapting = FEngine.OnGas() && FOBDAdaptFeeds > 0 &&
                                 FEngine.ElapsedMs() - FOBDAdaptLastMs < kOBDAdaptFeedGapMs;
        const int cell = OBDAdaptCell(FEngine.Rpm(), FEngine.EngineLoad());
        const auto obdCorr = [&](int b) { return obdAdapting ? int(int8_t(FMem.OBDAdaptTables[size_t(b)][cell])) : 0; };
        a += Bytes({obdCorr(0), obdCorr(1), CorrectionNow(4), 0});
    }
    if (From('E')) a.append(char(e.SwitchOnGas() ? 0x04 : 0x00)); // the fuel switch stands at gas
    return a;
}

// The 8 payload bytes form two 32-bit values, each built from two big-endian words.
TSimAnswer TSimEcu::OnReadings(uint8_t code, const QByteArray& p) {
    // The request names the PC and its clock; settings changes are recorded with them.
    FPcCode = uint32_t(Get16(p, 0)) << 16 | Get16(p, 2);
    FPcDate = uint32_t(Get16(p, 4)) << 16 | Get16(p, 6);
    return TSimAnswer::Reply(code, ReadingsPayload());
}

TSimAnswer TSimEcu::OnConverterReadings(uint8_t code, const QByteArray&) {
    const TSimEngine& e = FEngine;
    auto atd = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    // Raw converter bytes, 14 of them, or 24 from release C. Scaling example: a supply of 1380
    // gives 13.8 * 255 / 20, about 176; a Tgas of 4000 gives 255 - 80 = 175.
    QByteArray a(From('C') ? 24 : 14, '\0');
    a[2] = char(atd(e.SupplyVoltage() / 100.0 * 255 / 20));
    a[4] = char(e.TankLevel());
    a[8] = char(atd(e.Pcol() * 255 / 250.0));
    a[9] = char(atd(e.Pred() * 255 / 400.0));
    a[10] = char(atd(255 - e.Tgas() / 100.0 * 2));
    a[11] = char(atd(255 - e.Tred() / 100.0 * 2));
    a[12] = char(atd(e.Running() ? 140 : 0));
    a[13] = 0;
    if (From('C')) {
        // Emulator channels read 200 when their mask bit is set and 30 otherwise.
        for (int c = 0; c < 8; ++c) a[16 + c] = char(e.EmulatorsMask() & (1u << c) ? 200 : 30);
    }
    return TSimAnswer::Reply(code, a);
}

// 63 bytes: 2 state bytes, 4 words, 5 test bytes, then 8 result words of 32 bits and 8 cycle
// counts.
TSimAnswer TSimEcu::OnGasInjTestReadings(uint8_t code, const QByteArray&) {
    const TSimEngine& e = FEngine;
    QByteArray a = Bytes({e.WorkType(), e.SystemState()});
    for (uint16_t v : {e.Rpm(), e.Pcol(), e.Psys(), e.Tred()}) Append16(a, v);
    a += Bytes({e.InjTestState(), e.InjTestActive(), e.InjTestMask(), e.InjTestFinished() ? 1 : 0, e.InjTestProgress()});
    // Result per injector: the gas it let through, in arbitrary units of the test.
    for (int c = 0; c < 8; ++c) Append32(a, uint32_t(e.InjTestCycles(c)) * 250u);
    for (int c = 0; c < 8; ++c) Append16(a, e.InjTestCycles(c));
    return TSimAnswer::Reply(code, a);
}

// ---- settings -----------------------------------------------------------------------------------

TSimAnswer TSimEcu::OnConfiguration(uint8_t code, const QByteArray& p) {
    // A write stores only this release's leading bytes, and the reply returns the same length.
    const int size = cfg::PayloadSize(Release());
    // A write carries every release's fields; this release keeps those it knows.
    if (code == 0x08) Store(FMem.Config, 0, p.left(size));
    return TSimAnswer::Reply(code, FMem.Config.left(size));
}

TSimAnswer TSimEcu::OnCalibration(uint8_t code, const QByteArray& p) {
    if (code == 0x0A) Store(FMem.Calibration, 0, p.left(cal::kSize));
    return TSimAnswer::Reply(code, FMem.Calibration);
}

TSimAnswer TSimEcu::OnModel(uint8_t code, const QByteArray& p) {
    if (code == 0x0C) Store(FMem.Model, 0, p.left(FMem.Model.size()));
    return TSimAnswer::Reply(code, FMem.Model);
}

// Four blocks of 20 points cover 80 points. Codes 0x0D and 0x0E read and write petrol; 0x0F and
// 0x26 read and write gas. While locked a write is ignored but still answered with the stored
// block. The used-point count is recomputed after each write.
TSimAnswer TSimEcu::OnMapBlock(uint8_t code, const QByteArray& p) {
    const int block = Get8(p, 0);
    if (block > 3) return Refuse(code);
    const bool gas = code == 0x0F || code == 0x26;
    auto& map = gas ? FMem.MapGas : FMem.MapPetrol;
    if ((code == 0x0E || code == 0x26) && !FMem.Locked) {
        bool changed = false;
        for (int i = 0; i < 20; ++i) {
            const TSimMapPoint point = PointAt(p, 1 + 4 * i);
            TSimMapPoint& stored = map[size_t(20 * block + i)];
            changed |= point.Tb != stored.Tb || point.RpmClass != stored.RpmClass || point.PcolClass != stored.PcolClass;
            stored = point;
        }
        (gas ? FMem.GasPoints : FMem.PetrolPoints) = UsedPoints(map);
        // A test write of the gas map tries values out; it is not a settings change.
        FChanged |= changed && code == 0x0E;
    }
    QByteArray a = Bytes({block});
    for (int i = 0; i < 20; ++i) AppendPoint(a, map[size_t(20 * block + i)]);
    return TSimAnswer::Reply(code, a);
}

// The same scheme per rpm band: 0x1E and 0x27 write, and a band outside kRpmBands is refused.
TSimAnswer TSimEcu::OnRpmMapBlock(uint8_t code, const QByteArray& p) {
    const int band = Get8(p, 0);
    if (band >= kRpmBands) return Refuse(code);
    const bool gas = code == 0x1F || code == 0x27;
    auto& map = (gas ? FMem.RpmMapGas : FMem.RpmMapPetrol)[size_t(band)];
    if ((code == 0x1E || code == 0x27) && !FMem.Locked) {
        bool changed = false;
        for (int i = 0; i < kRpmBandPoints; ++i) {
            const TSimMapPoint point = PointAt(p, 1 + 4 * i);
            TSimMapPoint& stored = map[size_t(i)];
            changed |= point.Tb != stored.Tb || point.RpmClass != stored.RpmClass || point.PcolClass != stored.PcolClass;
            stored = point;
        }
        (gas ? FMem.RpmGasPoints : FMem.RpmPetrolPoints)[size_t(band)] = UsedPoints(map);
        FChanged |= changed && code == 0x1E;
    }
    QByteArray a = Bytes({band});
    for (const TSimMapPoint& point : map) AppendPoint(a, point);
    return TSimAnswer::Reply(code, a);
}

// Types 0..4 match CorrectionNow's curves. A write stores 39 bytes taken after the type byte, and
// the reply prefixes the type.
TSimAnswer TSimEcu::OnCorrection(uint8_t code, const QByteArray& p) {
    const int type = Get8(p, 0);
    // The reducer-temperature curve arrived with release C.
    if (type >= kCorrectionCurves || (type == 4 && !From('C'))) return Refuse(code);
    QByteArray& curve = FMem.Corrections[size_t(type)];
    if (code == 0x11) Store(curve, 0, p.mid(1, 39));
    return TSimAnswer::Reply(code, Bytes({type}) + curve);
}

TSimAnswer TSimEcu::OnMapCorrsRanges(uint8_t code, const QByteArray& p) {
    // 25 bytes: the layout type, 12 column ranges and 12 row ranges, as MapCorrsNow reads them.
    if (code == 0x13) Store(FMem.MapCorrsRanges, 0, p.left(25));
    return TSimAnswer::Reply(code, FMem.MapCorrsRanges);
}

// Codes 0x14 and 0x16 address bank 0, 0x15 and 0x17 bank 1. Block 1 is bytes 72..143, rows 6 to 11
// of the 12 x 12 table.
TSimAnswer TSimEcu::OnMapCorrsValues(uint8_t code, const QByteArray& p) {
    const int block = Get8(p, 0);
    if (block > 1) return Refuse(code);
    QByteArray& values = FMem.MapCorrsValues[size_t(code == 0x15 || code == 0x17 ? 1 : 0)];
    if (code == 0x16 || code == 0x17) Store(values, 72 * block, p.mid(1, 72));
    return TSimAnswer::Reply(code, Bytes({block}) + values.mid(72 * block, 72));
}

TSimAnswer TSimEcu::OnDiagnostic(uint8_t code, const QByteArray& p) {
    if (code == 0x19 && !FMem.Locked && FMem.DiagnosticBits != Get8(p, 0)) {
        FMem.DiagnosticBits = Get8(p, 0);
        FChanged = true;
    }
    return TSimAnswer::Reply(code, Bytes({FMem.DiagnosticBits}));
}

// Unlike the other fields, the active-errors mask is sent low byte first. Each error's flags hold
// recording in bit 0, the action in bits 1-2 and the count (capped at 15) in bits 3-6. Bit 7 is
// set if the age is over 255 or the stamp wrapped: from a total of 1000000, a last occurrence at
// 100000 gives 250, while one at 0 gives 277 and sets it.
QByteArray TSimEcu::ErrorsPayload() const {
    QByteArray a;
    for (int i = 0; i < 4; ++i) a.append(char((FMem.ActiveErrors >> (8 * i)) & 0xFF));
    const uint32_t now = FMem.WorkTimeOnPetrol + FMem.WorkTimeOnGas;
    for (int i = 0; i < ErrorCount(Release()); ++i) {
        const TSimEepromError& e = FMem.Errors[size_t(i)];
        // The second byte is the hour stamp of the last occurrence; the overflow bit says the
        // stamp has wrapped since, so the age is no longer known.
        const uint32_t hours = e.Occurred ? (now - std::min(now, e.LastOccurWorkTime)) / 3600 : 0;
        const uint8_t flags = uint8_t((e.RecordingActive ? 1 : 0) | (e.Action & 3) << 1 | (std::min<int>(e.OccursCount, 15) << 3) |
                                      (hours > 255 || e.AgeOverflowed ? 0x80 : 0));
        a.append(char(flags));
        a.append(char(e.Occurred ? e.LastOccurHourStamp : 0));
    }
    return a;
}

// The write payload holds 32 bytes (length 36); only the first ErrorCount of them are used.
TSimAnswer TSimEcu::OnErrors(uint8_t code, const QByteArray& p) {
    if (code == 0x1B && !FMem.Locked) {
        // One byte per error: its action plus 16 when it is to be recorded. Actions the error
        // memory cannot hold (above 3) leave the error as it was.
        for (int i = 0; i < ErrorCount(Release()); ++i) {
            const uint8_t b = Get8(p, i);
            const uint8_t action = b & 0x0F;
            if (action > 3) continue;
            TSimEepromError& e = FMem.Errors[size_t(i)];
            const bool recording = (b & 0x10) != 0;
            FChanged |= e.Action != action || e.RecordingActive != recording;
            e.Action = action;
            e.RecordingActive = recording;
        }
    }
    return TSimAnswer::Reply(code, ErrorsPayload());
}

// 14 bytes per frame; from release C, 6 more per frame follow after all frames.
TSimAnswer TSimEcu::OnFreezeFrames(uint8_t code, const QByteArray&) {
    QByteArray a;
    for (const TSimFreezeFrame& f : FMem.FreezeFrames) {
        a.append(char(f.ErrorCode));
        for (uint16_t v : {f.Rpm, f.Tb, f.Tg, f.Psys, f.Pcol, f.SupplyVolt}) Append16(a, v);
        a.append(char(f.OccursCount));
    }
    if (From('C')) {
        for (const TSimFreezeFrame& f : FMem.FreezeFrames) {
            Append16(a, f.Tgas);
            Append16(a, f.Tred);
            a += Bytes({f.LoadTb, f.LoadTg});
        }
    }
    return TSimAnswer::Reply(code, a);
}

// An absent table reaches the default, the adaptive corrections table, through the read and write
// codes 0x21 and 0x23.
TSimAnswer TSimEcu::OnSmallTable(uint8_t code, const QByteArray& p) {
    // Adaptive corrections (0x21 read, 0x23 write) and the two OBD adaptation tables (0x29 and
    // 0x2A read, 0x2B and 0x2C write): 5 x 5 signed bytes each.
    QByteArray* table = &FMem.AdaptCorrsB1;
    if (code == 0x29 || code == 0x2B) table = &FMem.OBDAdaptTables[0];
    if (code == 0x2A || code == 0x2C) table = &FMem.OBDAdaptTables[1];
    if (code == 0x23 || code == 0x2B || code == 0x2C) Store(*table, 0, p.left(25));
    return TSimAnswer::Reply(code, *table);
}

// An 8-byte pair for the first PC, one per change slot, then 4 more bytes from release B.
TSimAnswer TSimEcu::OnChangesList(uint8_t code, const QByteArray&) {
    QByteArray a;
    Append32(a, FMem.FirstPCcode);
    Append32(a, FMem.FirstPCdate);
    for (int i = 0; i < kChangeSlots; ++i) {
        Append32(a, FMem.ChangePCcode[size_t(i)]);
        Append32(a, FMem.ChangePCdate[size_t(i)]);
    }
    if (From('B')) {
        a += Bytes({FMem.LastModificationIdx, FMem.InspectionTimeDistRatio});
        Append16(a, FMem.NextInspectionDistance);
    }
    return TSimAnswer::Reply(code, a);
}

} // namespace w5::sim
