/*
 * Simulates an engine and the gas ECU's procedures in fixed 100 ms ticks. Advance turns elapsed
 * milliseconds into whole calls of Tick. Each Tick moves rpm and load toward the drive profile,
 * updates temperatures and pressures, lets UpdateFuel pick the system state, derives the gas time
 * from the calibration model in mem.Model, then steps the procedure FWorkType names and collects
 * map points. State is shared through TSimEcuMemory (configuration, calibration, model, maps,
 * errors) and the member fields. Calibration, auto-setup and the injector test each hand FWorkType
 * back to wtNormal when they end. A malfunction raised by ProvokeError overrides any fuel choice.
 */
#include "sim/ecu_engine.h"

#include <algorithm>
#include <cmath>

namespace w5::sim {

namespace {

// Seconds per tick (0.1), used by the exponential warm-ups and the distance count.
constexpr double kTick = TSimEngine::kTickMs / 1000.0; // seconds
// FTimeMs counts from ignition on, so the engine is declared running on the 15th tick.
constexpr uint32_t kStartMs = 1500;                     // the starter turns this long
constexpr double kIdleRpm = 850, kIdleLoad = 12;
constexpr double kAmbient = 12;                         // degrees at ignition on
// End marker for model points; FinishCalibration's 0xFF fill leaves every unused word at this
// value.
constexpr uint16_t kOff = 0xFFFF;
// Cycles each injector needs in the test when its correction is 0: injector 4 runs lean and 7
// rich, the others are close to the norm.
constexpr uint16_t kInjTestCycles[8] = {100, 104, 96, 112, 99, 101, 93, 108};
// Each selected injector is tested for 20 ticks.
constexpr uint32_t kInjTestPerInjectorMs = 2000;
constexpr uint32_t kCalibrationStepMs = 1500;
constexpr uint32_t kAutoSetupStepMs = 1000;

// Rounds to the nearest class and clamps it into 0 ... count-1. For example value 2130, min 500,
// step 250 gives (1630 + 125) / 250 = 7. Values below min truncate toward zero or go negative, and
// the clamp turns both into class 0.
int ClassOf(int value, int min, int step, int count) { return std::clamp((value - min + step / 2) / step, 0, count - 1); }

} // namespace

// At idle (load 12, 850 r/min) this gives 2.0 + 1.32 + 0 = 3.32 ms. The result never drops below
// 1.5 ms.
double EnginePetrolTbMs(double load, double rpm) { return std::max(1.5, 2.0 + 0.11 * load + (rpm - kIdleRpm) / 20000.0); }

// Load 12 gives 0.36 bar and load 100 gives 0.96 bar.
double EnginePcolBar(double load) { return 0.28 + load * 0.0068; }

// For 3.32 ms: 0.55 + 3.519 + 0.099 ≈ 4.168 ms. A non-positive petrol time needs no gas.
double EngineGasNeedMs(double tbMs) { return tbMs <= 0 ? 0 : 0.55 + 1.06 * tbMs + 0.009 * tbMs * tbMs; }

// Truncates rather than rounds, so callers add 0.5 to round. Negative values, zero and NaN give 0,
// and anything from 65535 up saturates.
uint16_t Word16(double value) {
    if (!(value > 0)) return 0; // also NaN
    return value >= 65535 ? 65535 : uint16_t(value);
}

// Keeps the count in 1 ... 8, so masks built as (1 << n) - 1 stay within a byte.
int TSimEngine::Cylinders(const TSimEcuMemory& mem) const { return std::clamp<int>(Get8(mem.Config, cfg::kCylindersCount), 1, 8); }

// Returning on an unchanged state keeps a valve or emulator mask set by hand until the state
// really changes. With 4 cylinders, entering gas sets the emulators to 0x0F.
void TSimEngine::SetState(uint8_t state, const TSimEcuMemory& mem) {
    if (state == FState) return;
    FState = state;
    // The valve and the emulators follow the fuel; the installation tests may set them by hand
    // in between.
    const bool gas = state == ssGas || state == ssWait;
    FValve = gas ? 1 : 0;
    FEmulators = state == ssGas ? uint8_t((1u << Cylinders(mem)) - 1) : 0;
}

// Negative input adds nothing. For example 250 ms runs two ticks and carries 50 ms to the next
// call.
void TSimEngine::Advance(int ms, TSimEcuMemory& mem) {
    FCarryMs += std::max(ms, 0);
    while (FCarryMs >= kTickMs) {
        FCarryMs -= kTickMs;
        Tick(mem);
    }
}

// A 40 s lap: idle until 3 s, cruise 3-11 s, near 2900-3000 r/min 11-18 s, 4000 r/min 18-23 s,
// coasting 23-27 s, then idle until the lap ends. The ±8 r/min ripple is added in every work type.
void TSimEngine::DriveProfile(double& targetRpm, double& targetLoad) const {
    targetRpm = kIdleRpm;
    targetLoad = kIdleLoad;
    // Procedures are run at idle.
    if (FWorkType == wtNormal) {
        const double s = std::fmod(FRunMs / 1000.0, 40.0);
        const int lap = int(FRunMs / 40000);
        // Cruising, the driver changes the load every 2 s; each lap starts the steps elsewhere so
        // that the maps keep gaining points.
        const int loadStep = int(s / 2) + lap;
        if (s >= 3 && s < 11) {
            targetRpm = 2000 + 250 * (lap % 3);
            targetLoad = 18 + 12 * (loadStep % 6);
        } else if (s >= 11 && s < 18) {
            targetRpm = lap % 2 ? 3000 : 2900;
            targetLoad = 24 + 12 * ((loadStep + 3) % 6);
        } else if (s >= 18 && s < 23) {
            targetRpm = 4000;
            targetLoad = 70 + 10 * std::sin(FRunMs / 1900.0);
        } else if (s >= 23 && s < 27) {
            targetRpm = 1100; // coasting with the throttle closed
            targetLoad = 3;
        }
    }
    targetRpm += 8 * std::sin(FRunMs / 370.0);
}

// Order matters. UpdateFuel runs before the trim so the trim sees this tick's state. FTbMs is
// replaced by the trimmed petrol time before GasTimeMs, so the gas time follows what the car's ECU
// commands.
void TSimEngine::Tick(TSimEcuMemory& mem) {
    FTimeMs += kTickMs;
    if (!FOn && FTimeMs >= kStartMs) {
        FOn = true;
        FRunMs = 0;
        // The engine starts from 300 r/min, and the lag below brings it toward idle.
        FRpm = 300;
        SetState(ssPetrol, mem);
    }
    if (FOn) {
        FRunMs += kTickMs;
        double targetRpm = 0, targetLoad = 0;
        DriveProfile(targetRpm, targetLoad);
        // First-order lags: from 300 toward 850 the first tick closes a quarter of the 550 gap,
        // giving 437.5.
        FRpm += (targetRpm - FRpm) * 0.25;
        FLoad += (targetLoad - FLoad) * 0.4;
        FTbMs = EnginePetrolTbMs(FLoad, FRpm);
        FPcol = EnginePcolBar(FLoad);
        // The reducer warms with the engine's coolant, the gas follows it a little.
        FTred = 85 - (85 - FTred) * std::exp(-kTick / 45.0);
        FTgas = kAmbient + (FTred - kAmbient) * 0.35;
        FVolts = 13.9 + 0.05 * std::sin(FRunMs / 700.0);
        FTempPCB = 48 - (48 - FTempPCB) * std::exp(-kTick / 120.0);
        // The peak is kept in TempPCB's hundredths of a degree.
        mem.HighestTempPCB = std::max<uint16_t>(mem.HighestTempPCB, TempPCB());
    } else {
        FRpm = 0;
        FLoad = 0;
        FTbMs = 0;
        // Engine off: manifold at 1.0 bar and battery voltage without charging.
        FPcol = 1.0;
        FVolts = 12.4;
    }
    UpdateFuel(mem);
    // Only normal driving is trimmed; procedures see the untrimmed petrol time.
    if (OnGas() && FWorkType == wtNormal) FTbMs = PetrolTbOnGasMs(FTbMs, mem);
    // The setting is divided by 100. With the valve open the system pressure aims at manifold plus
    // working pressure, otherwise manifold plus 0.15, and closes 30% of the gap per tick.
    const double workingPressure = Get16(mem.Config, cfg::kWorkingPressure) / 100.0;
    const double targetPsys = FValve ? FPcol + workingPressure : FPcol + 0.15;
    FPsys += (targetPsys - FPsys) * 0.3;
    FTgMs = GasTimeMs(FTbMs, mem);

    // Drains 0.002 per tick on gas and stops at 20, which lights no level LED.
    if (OnGas()) FTankAtd = std::max(20.0, FTankAtd - 0.002);
    FSecondMs += kTickMs;
    // Counts whole seconds of running into the gas or petrol work time, whichever fuel is active
    // at that second.
    if (FSecondMs >= 1000) {
        FSecondMs -= 1000;
        if (FOn) ++(OnGas() ? mem.WorkTimeOnGas : mem.WorkTimeOnPetrol);
    }
    // Uses rpm / 40 as a speed per hour: at 2000 r/min that is 50, about 0.0014 per tick.
    if (FRpm > 1200) mem.DrivenKm += (FRpm / 40.0) * kTick / 3600.0;

    // A combined procedure runs auto-setup until FSetupState reaches 7, then hands each tick to
    // the calibration steps.
    if (FWorkType == wtCalibration || (FWorkType == wtAutoSetupCalibration && FSetupState == 7)) StepCalibration(mem);
    else if (FWorkType == wtAutoSetup || FWorkType == wtAutoSetupCalibration) StepAutoSetup(mem);
    else if (FWorkType == wtGasInjTest) StepInjectorTest(mem);
    if (FMapAdaptation) StepMapAdaptation(mem);
    if (FAutoVerify && OnGas()) {
        FAutoVerifyMs += kTickMs;
        // The counter only grows on gas, so the bit is raised once per 100 ticks on gas.
        if (FAutoVerifyMs % 10000 == 0) FInfoBits |= info::kAutoVerifyChanged;
    }
    CollectMapPoints(mem);
}

// Precedence: engine off, then malfunction, then the state a procedure dictates, then the fuel
// request.
void TSimEngine::UpdateFuel(TSimEcuMemory& mem) {
    if (!FOn) {
        SetState(ssIgnition, mem);
        FConditionsMs = 0;
        return;
    }
    if (FMalfunctionMs > 0) {
        // Counts down without wrapping. Reaching zero ends the malfunction (auto-return). A
        // malfunction raised with FMalfunctionMs 0 has no countdown.
        FMalfunctionMs = FMalfunctionMs > kTickMs ? FMalfunctionMs - kTickMs : 0;
        if (FMalfunctionMs == 0) FMalfunction = false;
    }
    if (FMalfunction) {
        SetState(ssMalfunction, mem);
        FConditionsMs = 0;
        return;
    }
    switch (FWorkType) {
    case wtGasInjTest:
    case wtAutoSetup:
        SetState(ssPetrol, mem);
        return;
    case wtCalibration:
    case wtAutoSetupCalibration:
        // Calibration compares petrol and gas running: gas in its later steps.
        SetState(FCalState >= 5 && FCalState <= 16 ? ssGas : ssPetrol, mem);
        return;
    default: break;
    }
    bool wantGas = false;
    switch (FFuel) {
    case frPetrol: wantGas = false; break;
    case frGas: wantGas = true; break;
    case frAuto: {
        // Tred() is in hundredths of a degree, and the setting is compared with it as is.
        const bool conditions = Tred() >= Get16(mem.Config, cfg::kSwitchingTemp) && Rpm() >= Get16(mem.Config, cfg::kSwitchingRpm);
        FConditionsMs = conditions ? FConditionsMs + kTickMs : 0;
        // Once waiting or on gas, auto keeps gas even if the conditions lapse. The delay setting
        // is in seconds.
        wantGas = FState == ssGas || FState == ssWait || (conditions && FConditionsMs >= Get16(mem.Config, cfg::kSwitchingDelay) * 1000u);
        break;
    }
    }
    if (!wantGas) {
        SetState(ssPetrol, mem);
        return;
    }
    if (FState == ssGas) return;
    // A forced gas request skips the wait state.
    if (FFuel == frGas) {
        SetState(ssGas, mem);
        return;
    }
    if (FState != ssWait) {
        SetState(ssWait, mem); // the valve opens, the cylinders follow one after the other
        FWaitMs = 0;
    }
    // FWaitMs restarts at 0 on entering the wait, so gas follows after the switch time rounded up
    // to whole ticks, and never in less than one tick.
    FWaitMs += kTickMs;
    if (FWaitMs >= Get16(mem.Config, cfg::kCylinderSwitchTime)) SetState(ssGas, mem);
}

// Switches at once only in normal running without malfunction. Auto leaves the state to
// UpdateFuel, which keeps an engine already on gas on gas.
void TSimEngine::RequestFuel(TFuelRequest request, TSimEcuMemory& mem) {
    FFuel = request;
    FConditionsMs = 0;
    if (request == frPetrol && FOn && !FMalfunction && FWorkType == wtNormal) SetState(ssPetrol, mem);
    if (request == frGas && FOn && !FMalfunction && FWorkType == wtNormal) SetState(ssGas, mem);
}

// The model holds up to 15 petrol-time words from byte 8 and matching gas-time words from byte 38,
// both scaled by 187. Reading stops at the first end marker or at a petrol time not above the
// previous one, so slopes never divide by zero. With fewer than two points a default line is used.
double TSimEngine::GasTimeMs(double tbMs, const TSimEcuMemory& mem) const {
    if (tbMs <= 0) return 0;
    // The calibration model, when there is one: straight lines between its points.
    double xs[15], ys[15];
    int n = 0;
    for (int i = 0; i < 15; ++i) {
        const uint16_t tb = Get16(mem.Model, 8 + 2 * i), tg = Get16(mem.Model, 38 + 2 * i);
        if (tb == kOff || tg == kOff) break;
        if (n > 0 && tb <= xs[n - 1] * 187) break;
        xs[n] = tb / 187.0;
        ys[n] = tg / 187.0;
        ++n;
    }
    if (n < 2) return tbMs * 1.15 + 0.4;
    int j = 1;
    while (j < n - 1 && xs[j] < tbMs) ++j;
    const double slope = (ys[j] - ys[j - 1]) / (xs[j] - xs[j - 1]);
    // A model the PC wrote may be steep or odd; the injectors cannot open longer than this anyway.
    return std::clamp(ys[j - 1] + (tbMs - xs[j - 1]) * slope, 0.0, 300.0);
}

// A fixed-point search over six passes: each pass scales the commanded time by need / gas and
// keeps it within ±25% of tbMs. With no model and 3.32 ms: need 4.168, gas 4.218, so the commanded
// time drops to about 3.281 and settles near 3.277, since the default line is rich.
double TSimEngine::PetrolTbOnGasMs(double tbMs, const TSimEcuMemory& mem) const {
    if (tbMs <= 0) return tbMs;
    const double need = EngineGasNeedMs(tbMs);
    // The trim settles where the model's gas time meets the need; a fuel trim reaches only so far.
    double commanded = tbMs;
    for (int i = 0; i < 6; ++i) {
        const double gas = GasTimeMs(commanded, mem);
        if (!(gas > 0)) break;
        commanded = std::clamp(commanded * need / gas, tbMs * 0.75, tbMs * 1.25);
    }
    return commanded;
}

uint16_t TSimEngine::PetrolTicks(int cylinder, const TSimEcuMemory& mem) const {
    if (!FOn || cylinder < 0 || cylinder >= Cylinders(mem)) return 0;
    // (c * 3) % 5 - 2 gives -2, 1, -1, 2, 0, -2, 1, -1 for cylinders 0 ... 7, so each cylinder is
    // offset by up to ±2%.
    const double spread = 1 + 0.01 * ((cylinder * 3) % 5 - 2);
    return Word16(FTbMs * spread * 187);
}

uint16_t TSimEngine::GasTicks(int cylinder, const TSimEcuMemory& mem) const {
    if (cylinder < 0 || cylinder >= Cylinders(mem)) return 0;
    // Depends on the emulator bit, not on whether the engine runs.
    if (!(FEmulators & (1u << cylinder))) return 0;
    const double spread = 1 + 0.01 * ((cylinder * 3) % 5 - 2);
    // The signed byte is a percentage: +5 lengthens the gas time by 5%.
    const int8_t correction = int8_t(Get8(mem.Config, cfg::kInjectorCorrection1 + cylinder));
    return Word16(FTgMs * spread * (1 + correction / 100.0) * 187);
}

uint8_t TSimEngine::PanelOutputs() const {
    // LED level bits 0x02 ... 0x10 from the tank level, 0x40 lit on gas, 0x20 green once warm.
    uint8_t out = 0;
    // The starting level 160 lights three LEDs (0x02, 0x04, 0x08).
    const int leds = FTankAtd > 200 ? 4 : FTankAtd > 143 ? 3 : FTankAtd > 92 ? 2 : FTankAtd > 40 ? 1 : 0;
    for (int i = 0; i < leds; ++i) out |= uint8_t(0x02 << i);
    if (OnGas()) out |= 0x40;
    if (FState == ssGas || FState == ssWait) out |= 0x20;
    return out;
}

uint8_t TSimEngine::Flags1() const {
    uint8_t f = 0;
    if (FOn && FRpm > kIdleRpm + 300 && FLoad > 40) f |= 0x01; // accelerating
    if (FOn && FLoad < 5 && FRpm > 1000) f |= 0x04;            // fuel cut-off while coasting
    if (FWorkType == wtGasInjTest) f |= 0x80;
    return f;
}

uint8_t TSimEngine::Flags2() const {
    uint8_t f = 0;
    // Also set while the engine cranks up from 300 r/min.
    if (FOn && FRpm < 600) f |= 0x01;
    if (FOn && FRpm > 3800) f |= 0x02;
    return f;
}

void TSimEngine::CollectMapPoints(TSimEcuMemory& mem) {
    // Points are only taken in normal driving on steady petrol or gas, not while waiting or in
    // malfunction.
    if (!FOn || FWorkType != wtNormal || !(FState == ssPetrol || FState == ssGas)) {
        FCellRpm = FCellPcol = -1;
        return;
    }
    const int rpm = Rpm();
    const int rpmClass = ClassOf(rpm, grid::kMinRpm, grid::kRpmStep, grid::kRpmCount);
    const int pcolClass = ClassOf(Pcol(), grid::kMinPcol, grid::kPcolStep, grid::kPcolCount);
    // The first tick in a new cell only restarts the timer.
    if (rpmClass != FCellRpm || pcolClass != FCellPcol) {
        FCellRpm = rpmClass;
        FCellPcol = pcolClass;
        FCellMs = 0;
        return;
    }
    FCellMs += kTickMs;
    // A point is taken once the engine has stayed in its cell for the collecting delay.
    const uint32_t delayMs = std::max<uint32_t>(1, Get8(mem.Calibration, cal::kCollectingDelay)) * 100;
    if (FCellMs != delayMs) return;
    const bool gas = OnGas();
    // Both maps hold the petrol time the car's ECU commands: on gas it differs by the model's error.
    const TSimMapPoint point{AvgTbTicks(), uint8_t(rpmClass), uint8_t(pcolClass)};
    auto same = [&](const TSimMapPoint& p) { return p.RpmClass == point.RpmClass && p.PcolClass == point.PcolClass; };
    // The main map accepts a cell only inside the rpm window, only once, and only while it has
    // room.
    if (rpm >= Get16(mem.Calibration, cal::kMinRpmForMap) && rpm <= Get16(mem.Calibration, cal::kMaxRpmForMap)) {
        auto& map = gas ? mem.MapGas : mem.MapPetrol;
        int& count = gas ? mem.GasPoints : mem.PetrolPoints;
        if (count < kMapPoints && std::none_of(map.begin(), map.begin() + count, same)) map[count++] = point;
    }
    for (int band = 0; band < kRpmBands; ++band) {
        // Each band is 2000 + 1000 × band ± 150 r/min: 2900 falls in band 1, while 2250 falls in
        // none.
        if (std::abs(rpm - (2000 + 1000 * band)) > 150) continue;
        auto& map = gas ? mem.RpmMapGas[band] : mem.RpmMapPetrol[band];
        int& count = gas ? mem.RpmGasPoints[band] : mem.RpmPetrolPoints[band];
        if (count < kRpmBandPoints && std::none_of(map.begin(), map.begin() + count, same)) map[count++] = point;
    }
}

// Clears both procedures' counters. A combined run starts in auto-setup, and calibration begins
// when setup reaches state 7.
bool TSimEngine::StartAutoCalibration(bool withAutoSetup) {
    if (!FOn || FWorkType != wtNormal || FMalfunction) return false;
    FWorkType = withAutoSetup ? wtAutoSetupCalibration : wtCalibration;
    FCombined = withAutoSetup;
    FCalState = FCalStatus = 0;
    FCalStep = 0;
    FSetupState = FSetupStatus = FSetupStep = 0;
    FPhaseMs = 0;
    return true;
}

bool TSimEngine::StartAutoSetup() {
    if (!FOn || FWorkType != wtNormal || FMalfunction) return false;
    FWorkType = wtAutoSetup;
    FCombined = false;
    FSetupState = FSetupStatus = FSetupStep = 0;
    FPhaseMs = 0;
    return true;
}

void TSimEngine::StopAutoCalibration() {
    if (FWorkType != wtCalibration && FWorkType != wtAutoSetupCalibration) return;
    // State 17 marks a calibration stopped from outside. A combined run also marks its setup
    // stopped (9).
    FCalState = 17;
    FCalStatus = 0;
    if (FWorkType == wtAutoSetupCalibration) FSetupState = 9;
    FWorkType = wtNormal;
}

void TSimEngine::StopAutoSetup() {
    if (FWorkType != wtAutoSetup && FWorkType != wtAutoSetupCalibration) return;
    // Stopping a combined run during its calibration phase also marks the calibration stopped.
    if (FWorkType == wtAutoSetupCalibration && FSetupState == 7) FCalState = 17;
    FSetupState = 9;
    FSetupStatus = 0;
    FWorkType = wtNormal;
}

void TSimEngine::StepAutoSetup(TSimEcuMemory& mem) {
    FPhaseMs += kTickMs;
    switch (FSetupState) {
    case 0: // preparing
        if (FPhaseMs >= 1000) {
            // FTred is in degrees here, so a reducer below 50 must warm first.
            FSetupState = FTred < 50 ? 2 : 1;
            FPhaseMs = 0;
        }
        return;
    case 2: // waiting for a warm reducer
        if (FTred >= 50) {
            FSetupState = 1;
            FPhaseMs = 0;
        }
        return;
    case 6: // preparing the calibration phase
        if (FPhaseMs >= 1000) {
            FSetupState = 7;
            FCalState = 0;
            FPhaseMs = 0;
        }
        return;
    default: break;
    }
    // States 1, 3, 4 and 5 each last 1000 ms. Every step moves along the cycle, and min keeps the
    // table index in range.
    if (FPhaseMs < kAutoSetupStepMs) return;
    FPhaseMs = 0;
    ++FSetupStep;
    if (FSetupStep < grid::kAutoSetupMaxStep) {
        static constexpr uint8_t kNext[6] = {0, 3, 0, 4, 5, 1}; // 1 -> 3 -> 4 -> 5 -> 1
        FSetupState = kNext[std::min<int>(FSetupState, 5)];
        return;
    }
    // The configuration is now the one it found; the program should read it again.
    FInfoBits |= info::kConfigChanged;
    if (FCombined) {
        FSetupState = 6;
        return;
    }
    FSetupState = 8;
    FSetupStatus = 1;
    FWorkType = wtNormal;
    (void)mem;
}

void TSimEngine::StepCalibration(TSimEcuMemory& mem) {
    FPhaseMs += kTickMs;
    switch (FCalState) {
    case 0:
        if (FPhaseMs >= 1000) {
            // From state 4 with step 0 the procedure waits for the reducer to reach 50 degrees.
            FCalState = FTred < 50 ? 4 : 1;
            FPhaseMs = 0;
        }
        return;
    case 4:
        if (FCalStep == 0) { // waiting for a warm reducer before the first step
            if (FTred >= 50) {
                FCalState = 1;
                FPhaseMs = 0;
            }
            return;
        }
        break;
    default: break;
    }
    if (FPhaseMs < kCalibrationStepMs) return;
    FPhaseMs = 0;
    ++FCalStep;
    // With a failure set, the run ends in state 19 at half the steps, reporting that status. A
    // combined setup ends in state 9 with status 2.
    if (FCalFailure && FCalStep >= grid::kCalibrationMaxStep / 2) {
        // The ECU gives up: it says why, and a combined procedure ends with it.
        FCalState = 19;
        FCalStatus = FCalFailure;
        if (FCombined) {
            FSetupState = 9;
            FSetupStatus = 2;
        }
        FWorkType = wtNormal;
        return;
    }
    if (FCalStep >= grid::kCalibrationMaxStep) {
        FinishCalibration(mem);
        return;
    }
    // Each 1500 ms step advances the state, skipping 4 and stopping at 16: 1, 2, 3, 5 … gas starts
    // with the third step.
    FCalState = uint8_t(FCalState + 1 == 4 ? 5 : FCalState + 1);
    if (FCalState > 16) FCalState = 16;
}

void TSimEngine::FinishCalibration(TSimEcuMemory& mem) {
    // The model: gas time against petrol time, a little above it as the injectors need.
    static constexpr double kTb[10] = {0, 2, 4, 6, 8, 10, 12, 15, 20, 25};
    // The fill marks every model word as unused, so GasTimeMs later reads exactly the ten points
    // written below.
    mem.Model.fill(char(0xFF));
    const double idleTb = std::max(FTbMs, 1.5);
    // Idle words: petrol time, twice it, and the gas times for both on the same line. At 3.32 ms
    // that gives 620, 1241, 798 and 1493.
    const uint16_t idle[4] = {Word16(idleTb * 187), Word16(idleTb * 2 * 187), Word16((idleTb * 1.12 + 0.55) * 187),
                              Word16((idleTb * 2 * 1.12 + 0.55) * 187)};
    for (int i = 0; i < 4; ++i) Put16(mem.Model, 2 * i, idle[i]);
    for (int i = 0; i < 10; ++i) {
        Put16(mem.Model, 8 + 2 * i, uint16_t(kTb[i] * 187));
        Put16(mem.Model, 38 + 2 * i, uint16_t((kTb[i] * 1.12 + 0.55) * 187));
    }
    Put16(mem.Calibration, cal::kIdlePointTb, idle[0]);
    Put16(mem.Calibration, cal::kIdlePointRpm, Rpm());
    // Capped at 254 so it fits the byte.
    mem.Calibration[cal::kIdlePointPcol] = char(std::min<int>(Pcol(), 254));
    mem.Calibration[cal::kIdlePointIsReady] = char(1);
    FInfoBits |= info::kModelChanged;
    FCalState = 18;
    FCalStatus = 1;
    FCalStep = grid::kCalibrationMaxStep;
    if (FCombined) {
        FSetupState = 8;
        FSetupStatus = 1;
        FSetupStep = grid::kAutoSetupMaxStep;
    }
    FWorkType = wtNormal;
}

// Needs only a running engine; the work type is not checked.
bool TSimEngine::StartAutoVerification() {
    if (!FOn) return false;
    FAutoVerify = true;
    FAutoVerifyMs = 0;
    return true;
}

bool TSimEngine::StartMapAdaptation() {
    if (!FOn) return false;
    FMapAdaptation = true;
    FAdaptMs = 0;
    return true;
}

int8_t TSimEngine::MapAdaptCorrection(const TSimEcuMemory& mem) const {
    if (!FMapAdaptation || !OnGas()) return 0;
    // A 5 × 5 table: rows by thousands of r/min, columns by 20% of load, both capped at 4. For
    // example 2900 r/min at load 60 selects cell 13.
    const int row = std::min(4, int(FRpm / 1000)), col = std::min(4, int(FLoad / 20));
    return int8_t(Get8(mem.AdaptCorrsB1, row * 5 + col));
}

void TSimEngine::StepMapAdaptation(TSimEcuMemory& mem) {
    if (!OnGas()) return;
    FAdaptMs += kTickMs;
    // The timer only grows on gas, so a cell moves at most one step per 2 s on gas.
    if (FAdaptMs % 2000 != 0) return;
    // Each cell of the table drifts, one percent at a time, towards what the engine needs there.
    const int row = std::min(4, int(FRpm / 1000)), col = std::min(4, int(FLoad / 20));
    const int cell = row * 5 + col;
    // Targets lie in -5 ... 5: for cell 13, 91 % 11 - 5 = -2.
    const int target = (cell * 7) % 11 - 5;
    const int value = int8_t(Get8(mem.AdaptCorrsB1, cell));
    if (value == target) return;
    mem.AdaptCorrsB1[cell] = char(int8_t(value + (target > value ? 1 : -1)));
    FInfoBits |= info::kMapAdaptChanged;
}

bool TSimEngine::StartGasInjectorTest(uint8_t cylinderMask, const TSimEcuMemory& mem) {
    // The mask is limited to existing cylinders: 0xFF with 4 cylinders becomes 0x0F. Testing
    // starts at the lowest selected cylinder.
    const uint8_t mask = uint8_t(cylinderMask & ((1u << Cylinders(mem)) - 1));
    if (!FOn || FWorkType != wtNormal || mask == 0) return false;
    FWorkType = wtGasInjTest;
    FInjTestMask = mask;
    FInjTestState = 1;
    FInjTestFinished = false;
    FInjTestProgress = 0;
    FInjTestMs = 0;
    std::fill(std::begin(FInjTestCycles), std::end(FInjTestCycles), 0);
    FInjTestActive = uint8_t(__builtin_ctz(mask));
    return true;
}

void TSimEngine::StopGasInjectorTest() {
    if (FWorkType != wtGasInjTest) return;
    FWorkType = wtNormal;
    FInjTestState = 0;
    FInjTestFinished = false;
}

void TSimEngine::StepInjectorTest(const TSimEcuMemory& mem) {
    FInjTestMs += kTickMs;
    const int selected = __builtin_popcount(FInjTestMask);
    const uint32_t total = uint32_t(selected) * kInjTestPerInjectorMs;
    // Progress is a percentage of the whole run, held at 99 until the run finishes.
    FInjTestProgress = uint8_t(std::min<uint32_t>(99, FInjTestMs * 100 / total));
    if (FInjTestMs % kInjTestPerInjectorMs != 0) return;
    // The active injector is done: a corrected injector needs proportionally fewer cycles.
    const int c = FInjTestActive;
    const int8_t correction = int8_t(Get8(mem.Config, cfg::kInjectorCorrection1 + c));
    // The stored cycles are divided by 1 + correction / 100, with a floor of 0.2. Index 3 (112
    // cycles) with +12 gives 112 / 1.12 = 100.
    FInjTestCycles[c] = uint16_t(std::lround(kInjTestCycles[c] / std::max(0.2, 1 + correction / 100.0)));
    int next = c + 1;
    while (next < 8 && !(FInjTestMask & (1u << next))) ++next;
    if (next < 8) {
        FInjTestActive = uint8_t(next);
        return;
    }
    // After the last injector, the active index is set past the last cylinder and the state to 2.
    FInjTestActive = uint8_t(Cylinders(mem));
    FInjTestFinished = true;
    FInjTestState = 2;
    FInjTestProgress = 99;
    FWorkType = wtNormal;
}

void TSimEngine::ProvokeError(int number, TSimEcuMemory& mem) {
    if (number < 1 || number > kErrors) return;
    const int idx = number - 1;
    mem.ActiveErrors |= 1u << idx;
    FInfoBits |= info::kErrorsChanged;
    TSimEepromError& e = mem.Errors[idx];
    if (e.RecordingActive) {
        e.Occurred = true;
        // The count saturates at 15. The freeze frame below has its own count, capped at 255.
        e.OccursCount = uint8_t(std::min(15, e.OccursCount + 1));
        e.LastOccurWorkTime = TotalWorkTime(mem);
        e.LastOccurHourStamp = mem.HourStamp();
        e.AgeOverflowed = false;
        int slot = -1;
        for (int i = 0; i < kFreezeFrames; ++i) {
            // A frame already holding this code is reused (the last one if several match).
            // Otherwise the ring takes the next slot, overwriting the oldest.
            if (mem.FreezeFrames[i].ErrorCode == number) slot = i;
        }
        const uint8_t occurs = slot >= 0 ? uint8_t(std::min(255, mem.FreezeFrames[slot].OccursCount + 1)) : 1;
        if (slot < 0) {
            slot = mem.NextFreezeFrame;
            mem.NextFreezeFrame = (mem.NextFreezeFrame + 1) % kFreezeFrames;
        }
        TSimFreezeFrame& f = mem.FreezeFrames[slot];
        f = {uint8_t(number), Rpm(), AvgTbTicks(), AvgTgTicks(), Psys(), Pcol(), SupplyVoltage(), occurs, Tgas(), Tred(), LoadTb(), LoadTg()};
    }
    // Action 1 holds petrol until the errors clear. Action 2 returns after 10 s through
    // UpdateFuel's countdown. A malfunction already active stays active under action 0.
    if (e.Action == 1) {
        FMalfunction = true; // switch to petrol until the errors are cleared
        FMalfunctionMs = 0;
    } else if (e.Action == 2) {
        FMalfunction = true; // petrol with auto-return
        FMalfunctionMs = 10000;
    }
    // Changes the state at once, so readings show it before the next tick. This only happens while
    // running.
    if (FMalfunction && FOn) SetState(ssMalfunction, mem);
}

void TSimEngine::ClearActiveError(int number, TSimEcuMemory& mem) {
    if (number < 1 || number > kErrors) return;
    mem.ActiveErrors &= ~(1u << (number - 1));
    FInfoBits |= info::kErrorsChanged;
    // Clearing the last active error also ends the malfunction.
    if (mem.ActiveErrors == 0) FMalfunction = false;
}

// Each error's RecordingActive and Action stay as they are; only its history is cleared.
void TSimEngine::ClearAllErrors(TSimEcuMemory& mem) {
    mem.ActiveErrors = 0;
    for (TSimEepromError& e : mem.Errors) {
        e.Occurred = false;
        e.OccursCount = 0;
        e.LastOccurWorkTime = 0;
        e.LastOccurHourStamp = 0;
        e.AgeOverflowed = false;
    }
    mem.FreezeFrames = {};
    mem.NextFreezeFrame = 0;
    FMalfunction = false;
    FMalfunctionMs = 0;
    FInfoBits |= info::kErrorsChanged;
}

} // namespace w5::sim
