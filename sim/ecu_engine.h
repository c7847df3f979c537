#pragma once
// The engine the simulated ECU pretends to run, and the ECU's procedures that progress with it.
// Time advances in fixed 100 ms ticks and nothing is random, so a test that steps the clock sees
// the same values every run.
//
// The story it plays after ignition on: the starter turns (1.5 s), the engine idles on petrol
// while the reducer warms up, then switches to gas once the reducer reaches the configured
// switching temperature at the configured rpm (after the configured delay); it then drives a
// repeating 40 s profile of idle, cruising near 2000 and 2900 r/min and revving to 4000 r/min under
// load, and collects map points wherever it passes. Auto-setup, auto-calibration, map adaptation,
// auto-verification and the gas-injector test run step by step when started.

#include "sim/ecu_memory.h"

#include <cstdint>

namespace w5::sim {

// Bits of the "what the ECU changed by itself" byte of the readings.
namespace info {
inline constexpr uint8_t kGasMapCleared = 1, kPetrolMapCleared = 2, kModelChanged = 4, kPsysCorrsChanged = 8,
                         kAutoVerifyChanged = 16, kErrorsChanged = 32, kConfigChanged = 64, kMapAdaptChanged = 128;
}

// System states and work types as the readings report them.
enum TSimSystemState : uint8_t { ssOff = 0, ssIgnition = 1, ssMalfunction = 2, ssPetrol = 3, ssWait = 4, ssGas = 5 };
enum TSimWorkType : uint8_t { wtNormal = 0, wtCalibration = 1, wtAutoSetup = 2, wtGasInjTest = 3, wtAutoSetupCalibration = 4 };

// A value in the unit of a 16-bit field, clamped to the field: settings the PC wrote (a steep
// model, a huge working pressure) must not push a reading out of its word.
uint16_t Word16(double value);

// The simulated engine's own character, shared by the running engine and by the maps an earlier
// drive left in a configured ECU. The petrol time the car's ECU commands at a load (0 ... 100 %)
// and speed, the manifold pressure at that load, and the gas time the engine really needs for a
// petrol time: a little richer than one to one, more so at high load, so a straight calibration
// model is lean at one end and rich at the other.
double EnginePetrolTbMs(double load, double rpm);
double EnginePcolBar(double load);
double EngineGasNeedMs(double tbMs);

class TSimEngine {
public:
    static constexpr int kTickMs = 100;

    // Advances by `ms` (whole ticks; the remainder is carried to the next call).
    void Advance(int ms, TSimEcuMemory& mem);

    // Fuel choice of the installer.
    enum TFuelRequest { frAuto, frPetrol, frGas };
    void RequestFuel(TFuelRequest request, TSimEcuMemory& mem);

    // Procedures; each answers whether the ECU accepted it.
    bool StartAutoCalibration(bool withAutoSetup);
    bool StartAutoSetup();
    void StopAutoCalibration();
    void StopAutoSetup();
    // A calibration status 3 ... 6 with which every calibration fails halfway (0: none fails).
    void SetCalibrationFailure(uint8_t status) { FCalFailure = status; }
    bool StartAutoVerification();
    void StopAutoVerification() { FAutoVerify = false; }
    bool StartMapAdaptation();
    void StopMapAdaptation() { FMapAdaptation = false; }
    bool StartGasInjectorTest(uint8_t cylinderMask, const TSimEcuMemory& mem);
    void StopGasInjectorTest();

    // An error occurring now: stored with a freeze frame of the current conditions unless its
    // recording is switched off; an error whose action is not 0 also stops gas operation.
    void ProvokeError(int number, TSimEcuMemory& mem);
    void ClearActiveError(int number, TSimEcuMemory& mem);
    void ClearAllErrors(TSimEcuMemory& mem);

    // Reads and clears what the ECU changed by itself since the last readings answer.
    uint8_t TakeInfoBits() {
        const uint8_t b = FInfoBits;
        FInfoBits = 0;
        return b;
    }
    void NoteInfo(uint8_t bits) { FInfoBits |= bits; }

    // Live values, in the units they travel in.
    uint16_t Rpm() const { return Word16(FRpm + 0.5); }
    uint16_t PetrolTicks(int cylinder, const TSimEcuMemory& mem) const; // cylinder 0 ... 7
    uint16_t GasTicks(int cylinder, const TSimEcuMemory& mem) const;
    uint16_t AvgTbTicks() const { return FOn ? Word16(FTbMs * 187) : 0; }
    uint16_t AvgTgTicks() const { return OnGas() ? Word16(FTgMs * 187) : 0; }
    uint16_t Pcol() const { return Word16(FPcol * 100 + 0.5); }
    uint16_t Psys() const { return Word16(FPsys * 100 + 0.5); }
    uint16_t Pred() const { return Word16(FPsys * 100 + 8.5); }
    uint16_t Tred() const { return Word16(FTred * 100 + 0.5); }
    uint16_t Tgas() const { return Word16(FTgas * 100 + 0.5); }
    uint16_t SupplyVoltage() const { return Word16(FVolts * 100 + 0.5); }
    uint16_t TempPCB() const { return Word16(FTempPCB * 100 + 0.5); }
    uint8_t LoadTb() const { return FOn ? uint8_t(FLoad) : 0; }
    uint8_t LoadTg() const { return OnGas() ? uint8_t(FLoad * 1.08 > 100 ? 100 : FLoad * 1.08) : 0; }
    uint8_t EngineLoad() const { return uint8_t(FLoad); }
    uint8_t TankLevel() const { return uint8_t(FTankAtd); }
    uint8_t SystemState() const { return FState; }
    uint8_t WorkType() const { return FWorkType; }
    bool OnGas() const { return FState == ssGas; }
    bool Running() const { return FOn; }
    // The installer's fuel switch stands at gas (gas by itself when the conditions hold, or at once).
    bool SwitchOnGas() const { return FFuel != frPetrol; }
    uint8_t ValvePin() const { return FValve; }
    uint8_t EmulatorsMask() const { return FEmulators; }
    void SetValvePin(uint8_t v) { FValve = v ? 1 : 0; }
    void SetEmulatorsMask(uint8_t m) { FEmulators = m; }
    uint8_t PanelOutputs() const;
    uint8_t Flags1() const;
    uint8_t Flags2() const;
    bool Malfunction() const { return FMalfunction; }
    uint8_t CalibrationState() const { return FCalState; }
    uint8_t CalibrationStatus() const { return FCalStatus; }
    uint16_t CalibrationStep() const { return FCalStep; }
    uint8_t AutoSetupState() const { return FSetupState; }
    uint8_t AutoSetupStatus() const { return FSetupStatus; }
    uint8_t AutoSetupStep() const { return FSetupStep; }
    bool MapAdaptationActive() const { return FMapAdaptation; }
    int8_t MapAdaptCorrection(const TSimEcuMemory& mem) const;
    uint32_t ElapsedMs() const { return FTimeMs; }

    // On gas the car's ECU keeps the mixture right through its fuel trim: it commands the petrol
    // time whose gas time by the calibration model meets what the engine needs. A lean model
    // (less gas than needed) so raises the petrol time, which is why a gas map above the petrol
    // map means a lean model.
    double PetrolTbOnGasMs(double tbMs, const TSimEcuMemory& mem) const;

    // Gas-injector test.
    uint8_t InjTestState() const { return FInjTestState; }
    uint8_t InjTestActive() const { return FInjTestActive; }
    uint8_t InjTestMask() const { return FInjTestMask; }
    bool InjTestFinished() const { return FInjTestFinished; }
    uint8_t InjTestProgress() const { return FInjTestProgress; }
    uint16_t InjTestCycles(int cylinder) const { return cylinder >= 0 && cylinder < 8 ? FInjTestCycles[cylinder] : 0; }

private:
    void Tick(TSimEcuMemory& mem);
    void DriveProfile(double& targetRpm, double& targetLoad) const;
    void UpdateFuel(TSimEcuMemory& mem);
    void CollectMapPoints(TSimEcuMemory& mem);
    void StepCalibration(TSimEcuMemory& mem);
    void StepAutoSetup(TSimEcuMemory& mem);
    void StepInjectorTest(const TSimEcuMemory& mem);
    void StepMapAdaptation(TSimEcuMemory& mem);
    void FinishCalibration(TSimEcuMemory& mem);
    double GasTimeMs(double tbMs, const TSimEcuMemory& mem) const;
    int Cylinders(const TSimEcuMemory& mem) const;
    void SetState(uint8_t state, const TSimEcuMemory& mem);

    uint32_t FTimeMs = 0;  // since ignition on
    int FCarryMs = 0;
    bool FOn = false;      // engine running
    uint32_t FRunMs = 0;   // since the engine started
    double FRpm = 0, FLoad = 0, FTbMs = 0, FTgMs = 0, FPcol = 1.0, FPsys = 1.0;
    double FTred = 18, FTgas = 18, FVolts = 12.4, FTempPCB = 24, FTankAtd = 160;
    uint8_t FState = ssIgnition;
    uint8_t FWorkType = wtNormal;
    TFuelRequest FFuel = frAuto;
    uint32_t FConditionsMs = 0; // how long the switch-to-gas conditions have held
    uint32_t FWaitMs = 0;       // time spent in the wait state before gas
    uint8_t FValve = 0, FEmulators = 0;
    uint8_t FInfoBits = 0;
    bool FMalfunction = false;
    uint32_t FMalfunctionMs = 0; // > 0: petrol with auto-return, back to normal when it runs out
    uint32_t FSecondMs = 0;     // work-time accumulator
    // Map collecting: how long the engine has stayed in the current cell.
    int FCellRpm = -1, FCellPcol = -1;
    uint32_t FCellMs = 0;
    // Auto-calibration and auto-setup.
    uint8_t FCalState = 0, FCalStatus = 0, FSetupState = 0, FSetupStatus = 0, FSetupStep = 0;
    uint16_t FCalStep = 0;
    uint32_t FPhaseMs = 0;
    bool FCombined = false;
    uint8_t FCalFailure = 0;
    // Auto-verification and map adaptation.
    bool FAutoVerify = false, FMapAdaptation = false;
    uint32_t FAutoVerifyMs = 0, FAdaptMs = 0;
    // Gas-injector test.
    uint8_t FInjTestState = 0, FInjTestActive = 0, FInjTestMask = 0, FInjTestProgress = 0;
    bool FInjTestFinished = false;
    uint16_t FInjTestCycles[8] = {};
    uint32_t FInjTestMs = 0;
    // Seconds of work time, for the hours since an error last occurred.
    uint32_t TotalWorkTime(const TSimEcuMemory& mem) const { return mem.WorkTimeOnPetrol + mem.WorkTimeOnGas; }
};

} // namespace w5::sim
