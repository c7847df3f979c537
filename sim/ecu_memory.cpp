/*
 * Builds the simulated ECU's stored memory. Big-endian byte helpers never touch bytes outside
 * their array, and the configuration payload length is chosen by release. Factory defaults cover
 * the configuration, calibration, model, correction curves and error actions, and two fuller
 * states describe a configured unit and one with an error history. Configured() starts from
 * Factory() and writes the model before AddEarlierDriveMaps(), because that method computes gas
 * points through this memory's model; it then logs its change records through RecordChange().
 * AddErrorHistory() derives ages and hour stamps from the work times, so it gives the stamps shown
 * in its comments only once those times are set.
 */
#include "sim/ecu_memory.h"

#include "sim/ecu_engine.h"

#include <algorithm>

namespace w5::sim {

// A read outside the array yields 0 instead of failing, so Get16 on the last byte returns that
// byte in the high half and 0 in the low half.
uint8_t Get8(const QByteArray& a, int offset) { return offset >= 0 && offset < a.size() ? uint8_t(a[offset]) : 0; }

// Most significant byte first: the bytes 0x03 0xA7 give 0x03A7 = 935.
uint16_t Get16(const QByteArray& a, int offset) { return uint16_t((Get8(a, offset) << 8) | Get8(a, offset + 1)); }

void Put16(QByteArray& a, int offset, uint16_t value) {
    // Nothing is written unless both bytes fit, so a word never lands half inside the array.
    if (offset < 0 || offset + 1 >= a.size()) return;
    a[offset] = char(value >> 8);
    a[offset + 1] = char(value & 0xFF);
}

// Two separate Put16 calls: if only the upper half fits, it is written and the lower half is
// dropped.
void Put32(QByteArray& a, int offset, uint32_t value) {
    Put16(a, offset, uint16_t(value >> 16));
    Put16(a, offset + 2, uint16_t(value & 0xFFFF));
}

namespace cfg {
// Checked from the newest release down, so the first letter met wins; any letter below 'B' gets
// the 95 bytes.
int PayloadSize(char release) {
    if (ReleaseAtLeast(release, 'E')) return 120;
    if (ReleaseAtLeast(release, 'D')) return 118;
    if (ReleaseAtLeast(release, 'C')) return 116;
    if (ReleaseAtLeast(release, 'B')) return 108;
    return 95;
}
} // namespace cfg

namespace {

constexpr uint16_t kOff = 0xFFFF; // a function switched off

// Bytes not set below stay zero. Words go through Put16, so they are stored big-endian, and times
// are in 1/187 ms ticks (935 / 187 = 5 ms).
QByteArray FactoryConfig() {
    QByteArray c(cfg::kSize, '\0');
    auto b = [&](int off, int v) { c[off] = char(uint8_t(v)); };
    auto w = [&](int off, int v) { Put16(c, off, uint16_t(v)); };
    b(0, 1);     // LPG
    b(1, 2);     // injector type
    w(2, 935);   // full-open time 5 ms
    b(4, 63);
    b(5, 38);
    b(cfg::kCylindersCount, 4);
    b(7, 1);
    b(8, 0);
    b(9, 1);
    b(10, 1);
    w(cfg::kWorkingPressure, 100);
    w(cfg::kSwitchingTemp, 2500);
    w(cfg::kSwitchingRpm, 400);
    w(cfg::kSwitchingDelay, 0);
    w(19, 1000);
    w(cfg::kCylinderSwitchTime, 500);
    b(23, 255);
    w(24, 561);  // fuel overlap 3 ms
    w(26, 1500); // injector heating below 15 degrees
    w(cfg::kMinimalPressure, 50);
    b(30, 4);    // 400 ms
    w(31, kOff);
    w(33, 205);  // micro-injection 1.1
    b(35, 2);
    b(36, 1);
    b(37, 1);
    b(38, 200);
    b(39, 143);
    b(40, 92);
    b(41, 40);
    b(42, 210);
    b(43, 150);  // nozzle 1.5 mm
    b(48, 0);
    w(49, kOff);
    w(51, 8000);
    w(53, 1309); // 7 ms
    w(55, 374);  // 2 ms
    w(57, 250);
    w(59, kOff);
    w(61, 1000);
    w(63, kOff);
    w(65, kOff);
    w(67, kOff);
    w(69, kOff);
    w(71, kOff);
    b(73, 255);
    b(74, 255);
    b(75, 255);
    w(76, kOff);
    b(78, 1);
    b(79, 90);
    w(80, kOff);
    b(82, 1);
    b(83, 90);
    w(84, kOff);
    w(86, 500);
    b(89, 0x55);
    b(92, 5);
    b(94, 20);
    b(103, 255);
    w(104, 1024); // bank 2 multiplier 1.0
    // Bytes 108 ... 115 get 0 ... 7 in turn.
    for (int i = 0; i < 8; ++i) b(108 + i, i);
    b(116, 5);
    b(cfg::kCamshaftRpmDivider, 1);
    b(118, 1);
    return c;
}

// Emits 39 bytes. Each int is cut to its low byte, so a negative value is stored in two's
// complement (-6 becomes 250).
QByteArray Curve(const std::array<int, 19>& ranges, const std::array<int, 20>& values) {
    QByteArray c;
    for (int r : ranges) c.append(char(uint8_t(r)));
    for (int v : values) c.append(char(uint8_t(v)));
    return c;
}

// Returned in the order of kCorrectionCurves. The Pcol and Tred curves get their ranges but 20
// zero values, since {} value-initialises the std::array.
std::array<QByteArray, kCorrectionCurves> StandardCorrections() {
    std::array<int, 19> pressure{}, tred{}, rpm{};
    for (int i = 0; i < 19; ++i) {
        pressure[i] = 20 + 10 * i; // 0.2 ... 2.0 bar
        tred[i] = 5 * i;           // 0 ... 90 degrees
        rpm[i] = 5 + 5 * i;        // 500 ... 9500 r/min in hundreds
    }
    return {
        Curve(pressure, {102, 80, 60, 47, 33, 23, 15, 9, 0, -6, -10, -12, -16, -18, -22, -24, -26, -28, -31, -32}),
        Curve({-30, -20, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80},
              {-8, -7, -6, -6, -5, -5, -4, -4, -3, -3, -2, -1, 0, 1, 1, 2, 2, 3, 4, 5}),
        Curve(rpm, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 8, 10, 11, 12, 13, 14, 15, 16, 17}),
        Curve(pressure, {}),
        Curve(tred, {}),
    };
}

} // namespace

// Only the newest slot is compared, so a PC that returns with the same code and date after another
// PC's change gets a new slot. ChangeCount keeps rising past kChangeSlots while the ring
// overwrites its oldest slot: a sixth distinct change goes back to slot 0.
void TSimEcuMemory::RecordChange(uint32_t pcCode, uint32_t pcDate) {
    // Both zero means no first record yet; Configured() fills them before its first call, so there
    // this branch does nothing.
    if (FirstPCcode == 0 && FirstPCdate == 0) {
        FirstPCcode = pcCode;
        FirstPCdate = pcDate;
    }
    // A ring index past the five slots (a corrupt unit) is taken round the ring, never past it.
    size_t last = LastModificationIdx % kChangeSlots;
    if (ChangeCount > 0 && ChangePCcode[last] == pcCode && ChangePCdate[last] == pcDate) return;
    // The very first record goes into the slot the index already names instead of advancing, so a
    // fresh memory starts at slot 0.
    if (ChangeCount > 0) last = (last + 1) % kChangeSlots;
    LastModificationIdx = uint8_t(last);
    ChangePCcode[last] = pcCode;
    ChangePCdate[last] = pcDate;
    ++ChangeCount;
}

// Starts from an all-zero memory, so every field not set here keeps its declared default.
TSimEcuMemory TSimEcuMemory::Factory() {
    TSimEcuMemory m;
    m.Config = FactoryConfig();
    Put16(m.Calibration, cal::kMinRpmForMap, 1500);
    Put16(m.Calibration, cal::kMaxRpmForMap, 3000);
    m.Calibration[cal::kCollectingDelay] = char(15);
    m.Calibration[7] = char(3); // Psys and Tgas corrections active
    m.Model.fill(char(0xFF));   // no model points: every time switched off
    m.Corrections = StandardCorrections();
    // Byte 0 is 1, bytes 1 ... 12 get 0, 4, ... 44 and bytes 13 ... 24 get 5, 10, ... 60.
    m.MapCorrsRanges[0] = char(1);
    for (int i = 0; i < 12; ++i) {
        m.MapCorrsRanges[1 + i] = char(4 * i);
        m.MapCorrsRanges[13 + i] = char(5 * i + 5);
    }
    // Indices are zero-based: errors 1 ... 8, 23, 24 and 29 get action 1, errors 25 and 26 get
    // action 2, and every other error keeps action 0.
    for (int e : {0, 1, 2, 3, 4, 5, 6, 7, 22, 23, 28}) m.Errors[e].Action = 1;
    for (int e : {24, 25}) m.Errors[e].Action = 2;
    return m;
}

// An earlier drive on the engine the simulator runs: a petrol map over the cruising cells, the
// first gas points (the petrol time the car's ECU commanded on gas, through this memory's model)
// and a few points of the 2000 r/min band.
void TSimEcuMemory::AddEarlierDriveMaps() {
    // A fresh engine object is used only for PetrolTbOnGasMs, which reads this memory's model.
    const TSimEngine engine;
    const auto point = [&](int rpmClass, int pcolClass, bool gas) {
        // Rpm class 5 is 800 + 5 x 250 = 2050 r/min, and pressure class 2 is (20 + 20) / 100 = 0.4
        // bar. The load is that pressure's linear position between EnginePcolBar(0) and
        // EnginePcolBar(100), in percent.
        const double rpm = grid::kMinRpm + rpmClass * grid::kRpmStep;
        const double pcol = (grid::kMinPcol + pcolClass * grid::kPcolStep) / 100.0;
        const double load = (pcol - EnginePcolBar(0)) / (EnginePcolBar(100) - EnginePcolBar(0)) * 100;
        double tb = EnginePetrolTbMs(load, rpm);
        if (gas) tb = engine.PetrolTbOnGasMs(tb, *this);
        // Times go out in the 1/187 ms ticks TSimMapPoint holds, so 3 ms is about 561 ticks.
        return TSimMapPoint{Word16(tb * 187 + 0.5), uint8_t(rpmClass), uint8_t(pcolClass)};
    };
    // Counts restart at zero, so a second call rewrites the same points rather than appending.
    PetrolPoints = GasPoints = 0;
    // 24 petrol points: rpm classes 3 ... 8 (1550 ... 2800 r/min) by pressure classes 2 ... 5, at
    // indices 0 ... 23.
    for (int rpmClass = 3; rpmClass <= 8; ++rpmClass)
        for (int pcolClass = 2; pcolClass <= 5; ++pcolClass) MapPetrol[size_t(PetrolPoints++)] = point(rpmClass, pcolClass, false);
    // Seven gas points along rpm class 5, pressure classes 2 ... 8.
    for (int pcolClass = 2; pcolClass <= 8; ++pcolClass) MapGas[size_t(GasPoints++)] = point(5, pcolClass, true);
    // Band 0 gets the same three petrol and gas cells (5, 2), (5, 3), (5, 4), and its counts are
    // set to 3; the other bands stay empty.
    for (int p = 0; p < 3; ++p) {
        RpmMapPetrol[0][size_t(p)] = point(5, 2 + p, false);
        RpmMapGas[0][size_t(p)] = point(5, 2 + p, true);
    }
    RpmPetrolPoints[0] = 3;
    RpmGasPoints[0] = 3;
}

TSimEcuMemory TSimEcuMemory::Configured() {
    TSimEcuMemory m = Factory();
    Put16(m.Config, 44, 85);   // engine power kW
    Put16(m.Config, 46, 1598); // cubic capacity
    // 561 ticks is 3 ms, the same value as the first idle model word.
    Put16(m.Calibration, cal::kIdlePointTb, 561);
    Put16(m.Calibration, cal::kIdlePointRpm, 850);
    m.Calibration[cal::kIdlePointPcol] = char(35);
    m.Calibration[cal::kIdlePointIsReady] = char(1);
    // Idle points (3, 4) and (6, 7) ms, model points up to 25 ms, the rest switched off.
    const uint16_t idle[4] = {561, 1122, 748, 1309};
    // Model bytes 0 ... 7 hold the four idle words, 8 ... 21 the seven tb words and 38 ... 51 the
    // seven tg words; bytes 22 ... 37 and 52 ... 67 keep the 0xFF that Factory() wrote.
    for (int i = 0; i < 4; ++i) Put16(m.Model, 2 * i, idle[i]);
    const uint16_t tb[7] = {0, 374, 748, 1496, 2244, 2805, 4675};
    const uint16_t tg[7] = {187, 561, 935, 1683, 2431, 2992, 4862};
    for (int i = 0; i < 7; ++i) {
        Put16(m.Model, 8 + 2 * i, tb[i]);
        Put16(m.Model, 38 + 2 * i, tg[i]);
    }
    // Must follow the model writes above, because the gas points are computed through this model.
    m.AddEarlierDriveMaps();
    // Set directly, so the first RecordChange call below leaves them as they are and only fills
    // slot 0.
    m.FirstPCcode = 0x3C1A7E22;
    m.FirstPCdate = (2011u << 20) + (3u << 16) + (20u << 11) + (10u << 6) + 15u;
    m.RecordChange(m.FirstPCcode, m.FirstPCdate);
    m.RecordChange(0x51B0C3D4, (2012u << 20) + (6u << 16) + (2u << 11) + (16u << 6) + 40u);
    m.RecordChange(0x0A77E310, (2013u << 20) + (4u << 16) + (11u << 11) + (9u << 6) + 5u);
    // Same PC code as the first record but a new date, so it takes its own slot. The four calls
    // fill slots 0 ... 3, leaving LastModificationIdx at 3 and ChangeCount at 4.
    m.RecordChange(0x3C1A7E22, (2014u << 20) + (10u << 16) + (27u << 11) + (13u << 6) + 52u);
    // 19234 s on petrol and 432321 s on gas, so HourStamp() gives 5 + 120 = 125.
    m.WorkTimeOnPetrol = 5 * 3600 + 1234;
    m.WorkTimeOnGas = 120 * 3600 + 321;
    // 61.50 degrees in the header's x 100 unit.
    m.HighestTempPCB = 6150;
    m.NumOfResets = 3;
    return m;
}

void TSimEcuMemory::AddErrorHistory() {
    // 451555 s with the times Configured() sets.
    const uint32_t now = WorkTimeOnPetrol + WorkTimeOnGas;
    struct TPast {
        int Number, Count, HoursAgo; // HoursAgo above 255: the age overflowed
        bool Present;
    };
    const TPast past[] = {{3, 2, 7, false}, {18, 1, 2, true}, {23, 5, 0, true}, {26, 3, 40, false}, {31, 1, 300, false}};
    for (const TPast& p : past) {
        TSimEepromError& e = Errors[size_t(p.Number - 1)];
        e.Occurred = true;
        e.OccursCount = uint8_t(p.Count);
        // Clamped at zero: error 31, 300 hours ago, is older than the whole work time and gets 0.
        e.LastOccurWorkTime = now - std::min<uint32_t>(now, uint32_t(p.HoursAgo) * 3600);
        // The history ran on gas: the petrol hours were what they are now.
        const uint32_t ago = uint32_t(p.HoursAgo) * 3600;
        // Only the gas time is wound back. Error 3, 7 hours ago, gives 432321 - 25200 = 407121 s,
        // which is 113 whole hours and a stamp of 5 + 113 = 118. Error 23, 0 hours ago, gets 125,
        // the same as HourStamp() now.
        const uint32_t gasThen = WorkTimeOnGas - std::min(WorkTimeOnGas, ago);
        e.LastOccurHourStamp = uint8_t((WorkTimeOnPetrol / 3600 + gasThen / 3600) & 0xFF);
        e.AgeOverflowed = p.HoursAgo > 255;
        // Errors 18 and 23 set bits 17 and 22, so ActiveErrors becomes 0x420000.
        if (p.Present) ActiveErrors |= 1u << (p.Number - 1);
    }
    // Frames of the engine's state at the last occurrence: warm idle, a pull at 3000 r/min.
    FreezeFrames[0] = {3, 2980, 1496, 1683, 120, 75, 1385, 2, 4050, 6520, 41, 44};
    // Fields in declaration order: code, rpm, tb, tg, Psys, Pcol, supply voltage, count, Tgas,
    // Tred, then the two loads. Each count matches that error's OccursCount above.
    FreezeFrames[1] = {18, 860, 561, 655, 105, 35, 1402, 1, 3820, 0, 12, 14};
    FreezeFrames[2] = {23, 3450, 2244, 2618, 48, 88, 1376, 5, 4410, 7010, 63, 70};
    // Three frames are filled, so the next one goes to the last of the four slots; errors 26 and
    // 31 have no frame.
    NextFreezeFrame = 3;
}

} // namespace w5::sim
