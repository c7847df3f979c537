// The ECU module as a whole: creation, identification and the reads that follow, the share of
// each communication-cycle step, writing all settings, factory and standard settings, recorder
// channels, the injector-class fill, bank captions and the predicates pages use.

#include "text/conversions.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/ecu/injector_classes.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"

#include <functional>
#include <vector>

namespace w5 {

// ---------------------------------------------------------------- creation

TModuleW5::TModuleW5(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState, this),
      FUIState(ParentUIState, &FDevState, this) {
    // The device info is made first because the identity is given a reference to it. The identity
    // attaches its display handlers before ResolveVariables runs.
    FDeviceInfo = std::make_unique<TDeviceInfo>(this, &FUIState);
    FIdentity = std::make_unique<TIdentityW5>(*FDeviceInfo, FDevState, FUIState, *this);
    FIdentity->AttachDisplayHandlers();
    ResolveVariables();

    // The handler is bound and then called once by hand. This fills the injector-class raw values
    // from the type held at construction, not only after the first change.
    FUIState.V(QStringLiteral("ConfigGasInjectors"))->OnAfterChange =
        TVariableEvent::Bind(this, &TModuleW5::GasInjectorsChanged);
    GasInjectorsChanged(FUIState.V(QStringLiteral("ConfigGasInjectors")));
    FUIState.HookDerivedValues();
}

TModuleW5::~TModuleW5() = default;

// Index 1 is the tick at the start of the last readings exchange, 2 its end, 3 its length and 4
// the start of the one before. TimerThreadWorkStep sets them, so Tick(1) - Tick(4) is the cycle
// period. Any other index, including 0, gives 0.
uint32_t TModuleW5::Tick(int Index) const {
    switch (Index) {
    case 1:
        return FTick1;
    case 2:
        return FTick2;
    case 3:
        return FTick3;
    case 4:
        return FTick4;
    default:
        return 0;
    }
}

// Both version strings come from the identity, which holds what the identification read; the
// module only forwards the format option.
QString TModuleW5::GetAppFirmwareVersion(TVersionAppFormatOption Option) {
    return FIdentity->GetAppFirmwareVersion(Option);
}

QString TModuleW5::GetBootFirmwareVersion(TVersionBootFormatOption Option) {
    return FIdentity->GetBootFirmwareVersion(Option);
}

// Without a manager this answers false.
bool TModuleW5::FirmwareUpdateInProgress() const {
    // The application's readings stop while the ECU runs its bootloader.
    return Manager && Manager->BootloaderMode();
}

// The qualified name calls the namespace-level function; an unqualified call here would recurse
// into this member.
QString TModuleW5::DecodeTimeAndDateStr(uint32_t Value) const { return w5::DecodeTimeAndDateStr(Value); }

// ---------------------------------------------------------------- section groups

TSectionNames TModuleW5::ConfigurationSections() {
    return {snAppBasic, snAppStrategies, snAppPanel, snAppNozzle, snAppBank};
}

TSectionNames TModuleW5::CalibrationSections() { return {snAppCalibrModel, snAppCalibrMap, snAppCalibrCorrsMap}; }

TSectionNames TModuleW5::DiagnosticsSections() { return {snAppDiagnErrors, snAppDiagnInjsTest, snAppDiagnTests}; }

// The fixed list of file-only sections is joined with every section of the configuration and
// calibration groups. Include on a section already present changes nothing, so overlaps between
// the groups are harmless. All section indices are walked because the sets are only tested and
// filled one section at a time.
TSectionNames TModuleW5::FileSections() {
    TSectionNames s{snAppModel,         snAppMapPetrol,        snAppMapGas,           snAppCorrPsys,
                    snAppCorrTgas,      snAppCorrTred,         snAppCorrRpm,          snAppCorrPcol,
                    snAppMapCorrsRanges, snAppMapCorrsValuesB1, snAppMapCorrsValuesB2, snAppErrors,
                    snAppMapPetrol2000, snAppMapPetrol3000,    snAppMapPetrol4000,    snAppMapPetrol5000,
                    snAppMapPetrol6000, snAppMapGas2000,       snAppMapGas3000,       snAppMapGas4000,
                    snAppMapGas5000,    snAppMapGas6000,       snAppAdaptCorrsB1,     snAppOBDAdaptTableB1,
                    snAppOBDAdaptTableB2};
    for (const TSectionNames& group : {ConfigurationSections(), CalibrationSections()})
        for (int i = 0; i < SectionNameCount; ++i)
            if (group.Contains(TSectionName(i))) s.Include(TSectionName(i));
    return s;
}

// Sections the caller already holds stay in the set; file sections are only added, never removed.
void TModuleW5::PrepareFileSections(TSectionNames& Sections) {
    const TSectionNames file = FileSections();
    for (int i = 0; i < SectionNameCount; ++i)
        if (file.Contains(TSectionName(i))) Sections.Include(TSectionName(i));
}

// ---------------------------------------------------------------- identification and initial reads

void TModuleW5::InitCommunication() {
    // The ticks are cleared before the bootloader check, so a bootloader connection shows no stale
    // cycle times.
    FTick1 = FTick2 = FTick3 = FTick4 = 0;
    // A new identification starts from the standard values: nothing is read until the ECU gives it.
    ForgetReadBlocks();
    // While the bootloader runs, the module is marked incompatible and nothing is asked of the
    // ECU.
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    // GetTest decides compatibility; the initial reads follow only for a compatible module.
    GetTest(false);
    if (GetModuleCompatible()) ReadInitParameters();
}

void TModuleW5::ReadInitParameters() {
    // The last map point indices start at 0. Both read-all flags are raised, as before every full
    // map read in this file, ahead of the map reads below.
    D("LocalLastPetrolMapPointIdx")->SetIntValue(0);
    D("LocalLastGasMapPointIdx")->SetIntValue(0);
    FReadAllPetrolMapBlocks = true;
    FReadAllGasMapBlocks = true;

    // Info and session variables are read even when the tester skips execution; only the readings
    // and settings below are skipped.
    GetInfo();
    GetSessionVariables();
    if (!(Manager && Manager->TesterSkipExecute())) {
        // The readings first: the installer sees the engine live straight after the identity,
        // while the settings (some 2.6 kB, seconds on the cable) are still coming.
        GetReadings();
        // The reads are kept as closures so one loop can report progress and slip readings in
        // between them. They run in the listed order.
        std::vector<std::function<void()>> reads = {
            [this] { ReadConfiguration(ConfigurationSections()); },
            [this] { ReadCalibrationParams(CalibrationSections()); },
            [this] { ReadModel(); },
            [this] { ReadMapPetrol(); },
            [this] { GetMapGas(); },
            [this] { ReadCorrections(); },
            [this] { ReadDiagnosticParams(DiagnosticsSections()); },
            [this] { ReadActualEepromErrors(); },
            [this] { GetFreezeFrames(); },
            [this] { ReadRpmMapPetrol(); },
            [this] { GetRpmMapGas(); },
            [this] { ReadAdaptCorrsB1(); },
            [this] { GetChangesList(); },
        };
        // Four more reads are added for release B onwards. Older releases skip the injector-test
        // readings and both banks' map corrections.
        if (ReleaseFrom('B')) {
            reads.push_back([this] { GetGasInjEffTestReadings(); });
            reads.push_back([this] { ReadMapCorrsRanges(); });
            reads.push_back([this] { ReadMapCorrsValuesB1(); });
            reads.push_back([this] { ReadMapCorrsValuesB2(); });
        }
        // The readings keep flowing between the settings blocks: one exchange after every few
        // hundred bytes of settings, a few tenths of a second on the cable.
        constexpr uint64_t kSettingsBytesBetweenReadings = 400;
        // The byte count is everything read plus written on the port. Without a manager it stays
        // 0, so no readings are ever slipped in.
        const auto bytes = [] { return Manager ? Manager->ComPort().BytesRead() + Manager->ComPort().BytesWritten() : 0; };
        uint64_t sinceReadings = bytes();
        for (size_t i = 0; i < reads.size(); ++i) {
            // Progress is reported before each read, so it goes from 0 up to just under 100. With
            // the 13 base reads the last one reports 100*12/13 = 92. It is set to -1 once all
            // reads ran.
            if (Manager) Manager->SetSettingsReadProgress(int(100 * i / reads.size()));
            reads[i]();
            // No readings are slipped in after the last read. The marker is taken after
            // GetReadings, so the readings' own bytes do not count toward the next 400. For
            // example, if read 2 brings the total to 430 bytes since the marker, readings follow
            // and the count starts over.
            if (i + 1 < reads.size() && bytes() - sinceReadings >= kSettingsBytesBetweenReadings) {
                GetReadings();
                sinceReadings = bytes();
            }
        }
        if (Manager) Manager->SetSettingsReadProgress(-1);
        // The flag is set under FBlocksMutex, and only after every initial read has run. It is
        // never set when the tester skips execution.
        std::lock_guard lock(FBlocksMutex);
        FInitialBlocksExpected = true;
    }

    // Write and test-mode state is reset whether or not the settings were read.
    FWriteSettingsPerformed = false;
    FTestModeInitResult = 0;
    FIsTestModeRequest = FIsTestModeInit = FIsTestModeInitCanErr = FIsTestModeActive = FIsNormalModeActive = false;
}

// ---------------------------------------------------------------- the cycle step

void TModuleW5::TimerThreadWorkStep() {
    // The bootloader check repeats every cycle, so a firmware update started mid-session marks the
    // module incompatible at once.
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    if (!GetModuleCompatible()) return;
    // The injector test drives the injectors itself; only its own readings make sense then.
    if (WorkTypeGasInjsEfficiencyTestActive()) {
        GetGasInjEffTestReadings();
        return;
    }
    // Without a manager, only the real-time readings are taken each cycle.
    const TThreadOptions options = Manager ? Manager->ThreadOptions() : TThreadOptions{optRealVariables};
    // Each change flag is a bit of the device state, tested through its boolean view.
    const auto flag = [this](const TVariable* view) { return DeviceBit(view); };
    const auto forceRefresh = [] {
        if (Manager) Manager->SetForceRefreshUIRequired(true);
    };

    if (options.Contains(optRealVariables)) {
        // FTick1 is atomic, so its old value is loaded explicitly into FTick4 before FTick1 is
        // overwritten.
        FTick4 = FTick1.load();
        FTick1 = GetTickCount();
        GetReadings();
        FTick2 = GetTickCount();
        FTick3 = FTick2 - FTick1;
    }
    // The configuration re-read comes before the short-exit check, so even a short cycle picks up
    // a changed configuration.
    if (flag(FVars.ConfigurationChanged)) {
        ReadConfiguration(ConfigurationSections());
        forceRefresh();
    }
    if (Manager && Manager->TimerThreadShortExit()) return;
    // Blocks the identification could not read are asked for again, once a second, until the
    // ECU gives them: until then the connection is not shown as fully read. Not in a short cycle:
    // a running procedure leaves the line to the readings and the configuration.
    if (TickReached(GetTickCount(), FRetryUnreadTick) && !UnreadBlocks().isEmpty()) {
        // The next retry time is set before the read, so the one-second spacing counts from the
        // start of each attempt. A UI update is requested either way; the forced refresh only when
        // ReadUnreadBlocks reports something read.
        FRetryUnreadTick = GetTickCount() + 1000;
        if (ReadUnreadBlocks()) forceRefresh();
        if (Manager) Manager->SetUpdateUIRequired(true);
    }

    if (flag(FVars.ModelWasAutoChanged)) {
        ReadModel();
        forceRefresh();
    }
    if (flag(FVars.AutoVerifyChanged)) {
        ReadParametersAfterAutoVerify();
        forceRefresh();
    }
    // Errors and freeze frames are re-read on the ECU's flag only while a page wants error codes;
    // the flag alone is not enough.
    if (options.Contains(optErrorsCodes) && flag(FVars.ErrorsStateChanged)) {
        ReadActualEepromErrors();
        GetFreezeFrames();
        if (Manager) Manager->SetUpdateUIRequired(true);
    }
    if (flag(FVars.PetrolMapWasAutoCleared)) {
        // A map the ECU cleared itself is fetched whole: the read-all flag is raised before both
        // the load map and the rpm-band maps are read.
        FReadAllPetrolMapBlocks = true;
        ReadMapPetrol();
        ReadRpmMapPetrol();
        forceRefresh();
    }
    if (flag(FVars.GasMapWasAutoCleared)) {
        FReadAllGasMapBlocks = true;
        GetMapGas();
        GetRpmMapGas();
        forceRefresh();
    }
    if (flag(FVars.MapAdaptationChanged)) {
        ReadCalibrationParams(CalibrationSections());
        ReadAdaptCorrsB1();
        forceRefresh();
    }
    // These option-driven reads run every cycle while their page is open, on top of any
    // flag-driven read above.
    if (options.Contains(optMapPetrol)) ReadMapPetrol();
    if (options.Contains(optMapGas)) GetMapGas();

    // Band b of each array is read as block b, so the arrays' order must follow TRpmMapBlockW5's
    // five blocks.
    static const TTimerThreadOption petrolBands[] = {optMapPetrol2000, optMapPetrol3000, optMapPetrol4000,
                                                     optMapPetrol5000, optMapPetrol6000};
    static const TTimerThreadOption gasBands[] = {optMapGas2000, optMapGas3000, optMapGas4000, optMapGas5000,
                                                  optMapGas6000};
    for (int b = 0; b < 5; ++b)
        if (options.Contains(petrolBands[b])) ReadRpmMapPetrolBlock(TRpmMapBlockW5(b));
    for (int b = 0; b < 5; ++b)
        if (options.Contains(gasBands[b])) GetRpmMapGasBlock(TRpmMapBlockW5(b));

    if (options.Contains(optMapAdaptCorrs)) ReadAdaptCorrsB1();
    // The OBD adaptation page watches the tables the ECU learns while the car drives (from
    // release C; before it the reads answer false without an exchange).
    if (options.Contains(optOBDAdaptTableB1)) ReadOBDAdaptTableB1();
    if (options.Contains(optOBDAdaptTableB2)) ReadOBDAdaptTableB2();

    // The changes list is asked for only after a settings write. When GetChangesList answers
    // false, FWriteSettingsPerformed stays set and the request repeats next cycle.
    if (options.Contains(optGetChangesList) && FWriteSettingsPerformed && GetChangesList()) {
        FWriteSettingsPerformed = false;
        if (Manager) Manager->SetUpdateUIRequired(true);
    }
}

// After auto setup only the gas side and the settings are read again: the petrol maps are left as
// they were. The readings come last.
void TModuleW5::ReadParametersAfterAutoSetup() {
    FReadAllGasMapBlocks = true;
    ReadConfiguration(ConfigurationSections());
    ReadCalibrationParams(CalibrationSections());
    ReadModel();
    GetMapGas();
    GetRpmMapGas();
    ReadAdaptCorrsB1();
    GetReadings();
}

// After auto verify both fuels' maps are read again in full. The configuration is not re-read.
void TModuleW5::ReadParametersAfterAutoVerify() {
    FReadAllPetrolMapBlocks = true;
    FReadAllGasMapBlocks = true;
    ReadCalibrationParams(CalibrationSections());
    ReadModel();
    ReadMapPetrol();
    GetMapGas();
    ReadRpmMapPetrol();
    GetRpmMapGas();
    GetReadings();
}

// ---------------------------------------------------------------- writing all settings

void TModuleW5::WriteAllParameters(TDataTransferOptions DataOptions) {
    // dtoAllOptions stands for every group and, only then, also clears the gas maps.
    const bool all = DataOptions.Contains(dtoAllOptions);
    // Each write runs whatever the one before answered: a refused block must not stop the rest.
    if (all || DataOptions.Contains(dtoSettings)) {
        WriteConfiguration(ConfigurationSections());
        WriteCalibrationParams(CalibrationSections());
        WriteCorrections();
        WriteDiagnosticParams(DiagnosticsSections());
        WriteEepromErrors();
        WriteAdaptCorrsB1();
        // Map corrections travel from release B and the OBD adaptation tables from release C;
        // older ECUs get only the base settings.
        if (ReleaseFrom('B')) {
            WriteMapCorrsRanges();
            WriteMapCorrsValuesB1();
            WriteMapCorrsValuesB2();
        }
        if (ReleaseFrom('C')) {
            WriteOBDAdaptTableB1();
            WriteOBDAdaptTableB2();
        }
    }
    if (all || DataOptions.Contains(dtoModel)) WriteModel();
    if (all || DataOptions.Contains(dtoPetrolMaps)) {
        WriteMapPetrol();
        WriteRpmMapPetrol();
    }
    // A write of settings alone, without dtoAllOptions, keeps the gas maps.
    if (all) {
        // The gas maps were learned with the old settings.
        DoAction(doACT_APP_clearMapGas);
        DoAction(doACT_APP_clearAllGasRpmMaps);
    }
}

void TModuleW5::SetFactorySettings() {
    // Without dtoAllOptions, WriteAllParameters writes the UI state's settings and model and
    // clears nothing. All four maps are then cleared here.
    WriteAllParameters({dtoSettings, dtoModel});
    DoAction(doACT_APP_clearMapPetrol);
    DoAction(doACT_APP_clearMapGas);
    DoAction(doACT_APP_clearAllPetrolRpmMaps);
    DoAction(doACT_APP_clearAllGasRpmMaps);
}

// ---------------------------------------------------------------- standard settings

namespace {
// One curve point as given in the tables below: its range and its correction value.
struct TCurvePoint {
    double Range, Value;
};

// Points fill curve points 0 onward in order, and point 19 gets only LastValue. Curve must hold at
// least 20 entries. Every caller passes 19 points, so points 0–18 take both fields. With fewer
// points, the ones between would keep their old values.
void SetCurve(const std::vector<std::unique_ptr<TCorrectionPoint>>& Curve, std::initializer_list<TCurvePoint> Points,
              double LastValue) {
    int i = 0;
    for (const TCurvePoint& p : Points) {
        Curve[size_t(i)]->Range()->SetDoubleValue(p.Range);
        Curve[size_t(i)]->Value()->SetDoubleValue(p.Value);
        ++i;
    }
    // The last point's range does not travel; only its value is standard.
    Curve[19]->Value()->SetDoubleValue(LastValue);
}
} // namespace

void TModuleW5::SetStandardSettings(const TSectionNames& Sections) {
    // The UI state is reset on the worker too (a device identified again): under the variable lock.
    std::lock_guard lock(TVariable::AtomicSection());
    // An empty set means every section.
    const auto wanted = [&](TSectionName s) { return Sections.Empty() || Sections.Contains(s); };
    TUIStateW5& ui = FUIState;
    TStandardSensorTypes standard;
    // The sensor and injector types are set only when the logic supplies standard types; otherwise
    // those three variables keep their values.
    const bool haveStandard = Manager && Manager->Logic() && Manager->Logic()->StandardSensorTypes(standard);

    if (wanted(snAppBasic) && haveStandard) {
        ui.V(QStringLiteral("ConfigGasInjectors"))->SetIntValue(standard.GasInjectorType);
        ui.V(QStringLiteral("ConfigReducerTempSensor"))->SetIntValue(standard.ReducerTempSensorType);
    }
    if (wanted(snAppPanel) && haveStandard)
        ui.V(QStringLiteral("ConfigGasLevelSensor"))->SetIntValue(standard.GasLevelSensorType);

    // Each model point is a (Tb, Tg) pair: two idle points, then seven model points; point 3, for
    // example, gets Tb 8 and Tg 9.
    if (wanted(snAppModel)) {
        ui.FIdlePoints[0]->Tb()->SetDoubleValue(3);
        ui.FIdlePoints[0]->Tg()->SetDoubleValue(4);
        ui.FIdlePoints[1]->Tb()->SetDoubleValue(6);
        ui.FIdlePoints[1]->Tg()->SetDoubleValue(7);
        static const double model[7][2] = {{0, 1}, {2, 3}, {4, 5}, {8, 9}, {12, 13}, {15, 16}, {25, 26}};
        for (int i = 0; i < 7; ++i) {
            ui.FModelPoints[size_t(i)]->Tb()->SetDoubleValue(model[i][0]);
            ui.FModelPoints[size_t(i)]->Tg()->SetDoubleValue(model[i][1]);
        }
    }
    if (wanted(snAppCorrPsys))
        SetCurve(ui.FCorrectionPsys,
                 {{0.2, 102}, {0.3, 80},  {0.4, 60},  {0.5, 47},  {0.6, 33},  {0.7, 23},  {0.8, 15},
                  {0.9, 9},   {1.0, 0},   {1.1, -6},  {1.2, -10}, {1.3, -12}, {1.4, -16}, {1.5, -18},
                  {1.6, -22}, {1.7, -24}, {1.8, -26}, {1.9, -28}, {2.0, -31}},
                 -32);
    if (wanted(snAppCorrTgas))
        SetCurve(ui.FCorrectionTgas,
                 {{-30, -8}, {-20, -7}, {-10, -6}, {-5, -6}, {0, -5}, {5, -5}, {10, -4}, {15, -4}, {20, -3}, {25, -3},
                  {30, -2},  {35, -1},  {40, 0},   {45, 1},  {50, 1}, {55, 2}, {60, 2},  {70, 3},  {80, 4}},
                 5);
    if (wanted(snAppCorrTred)) {
        for (int i = 0; i < 19; ++i) {
            // The ranges are 0, 5, … 90 for points 0–18, all with value 0; point 19 gets only its
            // value.
            ui.FCorrectionTred[size_t(i)]->Range()->SetDoubleValue(5.0 * i);
            ui.FCorrectionTred[size_t(i)]->Value()->SetDoubleValue(0);
        }
        ui.FCorrectionTred[19]->Value()->SetDoubleValue(0);
    }
    if (wanted(snAppCorrRpm)) {
        static const double values[19] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 8, 10, 11, 12, 13, 14, 15, 16};
        for (int i = 0; i < 19; ++i) {
            // The ranges are 500, 1000, … 9500 for points 0–18, each with the table's value; point
            // 19 gets 17.
            ui.FCorrectionRpm[size_t(i)]->Range()->SetDoubleValue(500.0 * (i + 1));
            ui.FCorrectionRpm[size_t(i)]->Value()->SetDoubleValue(values[i]);
        }
        ui.FCorrectionRpm[19]->Value()->SetDoubleValue(17);
    }
    if (wanted(snAppCorrPcol)) {
        for (int i = 0; i < 19; ++i) {
            // Tenths of a bar, computed from integers so 0.2 … 2.0 are exact in the raw bytes.
            ui.FCorrectionPcol[size_t(i)]->Range()->SetDoubleValue((2 + i) / 10.0);
            ui.FCorrectionPcol[size_t(i)]->Value()->SetDoubleValue(0);
        }
        ui.FCorrectionPcol[19]->Value()->SetDoubleValue(0);
    }
    if (wanted(snAppErrors)) {
        // Only the listed error entries are changed: eleven get action 1, entries 24 and 25 action
        // 2. Every other entry keeps its action.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 22, 23, 28}) ui.FEepromErrors[size_t(i)]->Action()->SetIntValue(1);
        for (int i : {24, 25}) ui.FEepromErrors[size_t(i)]->Action()->SetIntValue(2);
    }
    if (wanted(snAppMapCorrsRanges)) {
        // Only bank 1's correction type is set. Both banks get ranges X = 4*i and Y = 5*i + 5; at
        // i = 2 that is X 8, Y 15. UpdateLocalValues follows once the raw ranges are in.
        ui.ConfigMapCorrsBank1->CorrsType()->SetIntValue(1);
        for (TMapCorrs* bank : {ui.ConfigMapCorrsBank1.get(), ui.ConfigMapCorrsBank2.get()}) {
            for (int i = 0; i < TMapCorrs::AxisCount; ++i) {
                bank->RangeX(i)->SetIntValue(4 * i);
                bank->RangeY(i)->SetIntValue(5 * i + 5);
            }
        }
        ui.ConfigMapCorrsBank1->UpdateLocalValues(Release());
        ui.ConfigMapCorrsBank2->UpdateLocalValues(Release());
    }
}

// ---------------------------------------------------------------- recorder channels

void TModuleW5::AddRecorderVariables(TVariableRecList& RecList) {
    // Every channel goes in with the fifth argument true. Only the state and work-type channels
    // are permanent.
    const auto add = [&](const char* name, double lo, double hi, TColor color, bool visible, bool permanent) {
        RecList.Add(D(name), lo, hi, color, true, visible, permanent);
    };
    RecList.SetCategory(Gettext("Readings"));
    add("RealSystemState", 0, 5, 0x606060, false, true);
    add("RealSystemWorkType", 0, 4, 0xA0A0A0, false, true);
    // In adapter standalone mode the recorder gets only the two state channels.
    if (Manager && Manager->Logic() && Manager->Logic()->AdapterStandaloneMode()) return;

    add("RealAvgTb", 0, 30, 0x4040DA, true, false);
    add("RealAvgTg", 0, 30, 0x40DA40, true, false);
    add("RealPsys", 0, 3, 0x808000, true, false);
    add("RealPcol", 0, 3, 0x800080, true, false);
    add("RealTgas", -30, 120, 0xFF00FF, true, false);
    add("RealTred", -30, 120, 0xFF0000, true, false);
    add("RealRPM", 0, 8000, 0x800000, true, false);
    add("RealSupplyVoltage", 0, 20, 0x008800, true, false);
    add("RealLoadTb", 0, 100, 0x000060, true, false);
    add("RealLoadTg", 0, 100, 0x004000, true, false);
    add("RealEngineLoad", 0, 100, 0x604000, true, false);
    add("RealPred", 0, 3, 0xFF8080, false, false);
    add("RealTempPCB", 0, 150, 0x8080FF, true, false);

    RecList.SetCategory(Gettext("Readings (petrol)"));
    // Every variable of the device state's petrol and gas real-time lists becomes a visible,
    // non-permanent channel on a 0–30 scale, one colour per fuel.
    for (TVariable* v : FDevState.FRealTimePetrol) RecList.Add(v, 0, 30, 0x0000FF, true, true, false);
    RecList.SetCategory(Gettext("Readings (gas)"));
    for (TVariable* v : FDevState.FRealTimeGas) RecList.Add(v, 0, 30, 0x00FF00, true, true, false);
}

// ---------------------------------------------------------------- injector classes

void TModuleW5::GasInjectorsChanged(TVariable* Variable) {
    // An injector type with no class leaves the three values as they are. The full open time is
    // stored high byte first: 0x0123 becomes {0x01, 0x23}.
    const TInjectorClassW5* cls = InjectorClassOfType(Variable->IntValue());
    if (!cls) return;
    U("ConfigGasInjFullOpenTime")
        ->SetRawData({uint8_t(cls->FullOpenTime >> 8), uint8_t(cls->FullOpenTime & 0xFF)}, true);
    U("ConfigGasInjPwmFrequency")->SetRawData({cls->PwmFrequency}, true);
    U("ConfigGasInjPwmDuty")->SetRawData({cls->PwmDuty}, true);
}

// ---------------------------------------------------------------- predicates and captions

bool TModuleW5::DeviceBit(const TVariable* View) const {
    // The view's source and mask are fixed when the UI state is built.
    const auto* view = static_cast<const TBoolVariable*>(View);
    // The bit is read from the device state's variable named by the view's source, not from the UI
    // state. View must really be a TBoolVariable for the cast.
    return (FDevState.V(view->Source()->Name())->IntValue() & view->Mask()) != 0;
}

namespace {
// Pages and the worker both ask: the UI state's value, read under the variable lock.
bool Is(const TModuleW5& m, const TVariable* v, int value) {
    // An incompatible module or a null variable answers false without taking the lock.
    if (!m.GetModuleCompatible() || !v) return false;
    std::lock_guard lock(TVariable::AtomicSection());
    return v->IntValue() == value;
}
} // namespace

// Application type 1, 2 and 3 are told apart by the three predicates; any other value makes all
// three false.
bool TModuleW5::AppTypeStandard() const { return Is(*this, U("TestAppApplicationType"), 1); }
bool TModuleW5::AppTypePlus() const { return Is(*this, U("TestAppApplicationType"), 2); }
bool TModuleW5::AppTypePro() const { return Is(*this, U("TestAppApplicationType"), 3); }
// Work types 0–4 each have one predicate; a value outside them makes all five false.
bool TModuleW5::WorkTypeNormalActive() const { return Is(*this, FVars.SystemWorkType, 0); }
bool TModuleW5::WorkTypeCalibrationActive() const { return Is(*this, FVars.SystemWorkType, 1); }
bool TModuleW5::WorkTypeAutoSetupActive() const { return Is(*this, FVars.SystemWorkType, 2); }
bool TModuleW5::WorkTypeGasInjsEfficiencyTestActive() const { return Is(*this, FVars.SystemWorkType, 3); }
bool TModuleW5::WorkTypeAutoSetupWithCalibrationActive() const { return Is(*this, FVars.SystemWorkType, 4); }

QString TModuleW5::GetBankInjectorsString(uint8_t BankNum) {
    // Only BankNum 2 means bank 2; any other number lists bank 1.
    const bool bank2 = BankNum == 2;
    QStringList injectors;
    std::lock_guard lock(TVariable::AtomicSection());
    // At most eight cylinders are listed. With 4 cylinders and injectors 3 and 4 flagged for bank
    // 2, bank 1 reads "BANK 1 (Inj: 1, 2)". A count of 0 or below gives the None caption.
    const int cylinders = std::min(U("ConfigCylindersCount")->IntValue(), 8);
    for (int n = 1; n <= cylinders; ++n) {
        const bool inBank2 = FUIState.V(Format("OptionBank2Injector_%d", {n}))->IntValue() != 0;
        if (inBank2 == bank2) injectors << QString::number(n);
    }
    if (injectors.isEmpty()) return bank2 ? Gettext("BANK 2 (None)") : Gettext("BANK 1 (None)");
    return (bank2 ? Gettext("BANK 2 (Inj:") : Gettext("BANK 1 (Inj:")) + QLatin1Char(' ') +
           injectors.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace w5
