/*
 * Builds the user interface's copy of the ECU state on top of the device-state variables it
 * inherits. Each row of one table becomes one or eight Boolean views onto bits of an option or
 * state byte, and each row of another becomes a program-side variable. HookDerivedValues binds
 * change handlers that keep the local summary flags and map-axis values in step with the settings
 * they depend on. After every copy from the device state, CopyExtraFromDevState rebuilds the
 * original model, the total working time and the map-collection beep from the cached variables.
 */
#include "devices/ecu/ui_state.h"

#include "text/format.h"
#include "text/translation.h"
#include "devices/ecu/dev_state_context.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace w5 {

namespace {

using enum TVarKindW5;
using enum TConvW5;
using enum TDisplayW5;
using enum TColorRuleW5;

// A Boolean view of some bits of an option or state byte. A row with mask 0 makes eight views,
// one per bit, numbered 1 … 8 in the name.
struct TViewRowW5 {
    // Name of an existing variable; CreateViews throws unless it is a TBoolVariable.
    const char* Source;
    // Zero makes a family of eight views, one per bit from bit 0 upward; any other value is used
    // as the mask of a single view.
    uint8_t Mask;
    // With mask 0 the name must hold one "%d", which receives the bit number plus one.
    const char* Name;
    TSectionName Section;
    // 'A' means no minimum version is set on the view; any other letter is passed to
    // SetMinimumVersion.
    char MinRelease = 'A';
    // The views that the readings column shows as function buttons carry a caption short enough
    // for the button (a code, like the program's own "ACC*") and a hint that says what it is.
    const char* Desc = nullptr;
    // Both texts are copied to the view only when present; the hint is marked with N_ so that it
    // can be translated.
    const char* Hint = nullptr;
};

// clang-format off
const TViewRowW5 kViews[] = {
    // source byte                  bit   view                                       section
    {"BankInjectorBits",             0,   "OptionBank2Injector_%d",                  snAppBank},
    {"PanelLinBitOptions",           1,   "OptionPanelBlinkingErrorCodes",           snAppPanel},
    {"PanelLinBitOptions",           2,   "OptionPanelLedStateColor",                snAppPanel},
    {"PanelLinBitOptions",           4,   "OptionPanelBlinkingTempToGasSwitching",   snAppPanel},
    {"PanelLinBitOptions",           8,   "OptionPanelGasReserveSoundAtStart",       snAppPanel},
    {"PanelLinBitOptions",          16,   "OptionPanelBuzzerEnabled",                snAppPanel},
    {"PanelLinBitOptions",          32,   "OptionPanelHideSwitchingToPetrol",        snAppPanel},
    {"PanelLinBitOptions",          64,   "OptionPanelSignalizingDrivingOnPetrol",   snAppPanel},
    {"PanelLinBitOptions",         128,   "OptionPanelLedStateColorDisabled",        snAppPanel},
    {"PanelLinBitOptions2",          1,   "OptionPanelAutoSwitchToSilenMalf",        snAppPanel, 'E'},
    {"PanelLinBitOptions2",          2,   "OptionPanelSignalingSwitchingToGas",      snAppPanel, 'E'},
    {"ConfigBasicBitOptions",        1,   "OptionHotEngineStartOnGas",               snAppBasic},
    {"ConfigBasicBitOptions",        2,   "OptionPetrolInjPlusControl",              snAppBasic},
    {"ConfigBasicBitOptions",        4,   "OptionMasterMode",                        snAppBasic},
    {"ConfigBasicBitOptions",        8,   "OptionEngineTurbo",                       snAppBasic},
    {"ConfigBasicBitOptions",       16,   "OptionEngineValvetronic",                 snAppBasic},
    {"ConfigBasicBitOptions",       32,   "OptionEngineHemi",                        snAppBasic},
    {"ConfigStrategiesBitOptions",   1,   "OptionStrategiesActive",                  snAppStrategies, 'A', "STR", N_("Strategies")},
    {"ConfigStrategiesBitOptions",   2,   "OptionSemiSeqGasControl",                 snAppStrategies},
    {"ConfigStrategiesBitOptions",   4,   "OptionAdvInjSysChangesSensing",           snAppStrategies},
    {"ConfigStrategiesBitOptions",   8,   "OptionPollPetrolReadingsEnabled",         snAppStrategies},
    {"ModelBitOptions",              1,   "OptionUseOnIdleModel",                    snAppCalibrModel},
    {"ModelBitOptions",              2,   "OptionAutoVerifyEnabled",                 snAppCalibrModel},
    {"ModelBitOptions",              4,   "OptionOBDadaptActive",                    snAppCalibrModel},
    {"MapBitOptions",                1,   "OptionRpmCorrActive",                     snAppCalibrMap, 'A', "RPM", N_("RPM corrections")},
    {"MapBitOptions",                2,   "OptionPcolCorrActive",                    snAppCalibrMap, 'A', "PCOL", N_("Pcol corrections")},
    {"MapBitOptions",                4,   "OptionMapAdaptationEnabled",              snAppCalibrMap, 'A', "DOZI", N_("DOZI - Map On-board System Adaptation")},
    {"MapBitOptions",                8,   "OptionMapAdaptationLocked",               snAppCalibrMap, 'E'},
    {"CorrsMapBitOptions",           1,   "OptionPsysCorrActive",                    snAppCalibrCorrsMap, 'A', "PSYS", N_("Psys corrections")},
    {"CorrsMapBitOptions",           2,   "OptionTgasCorrActive",                    snAppCalibrCorrsMap, 'A', "TGAS", N_("Tgas corrections")},
    {"CorrsMapBitOptions",           4,   "OptionCorrsMapActive",                    snAppCalibrCorrsMap, 'A', "MAP", N_("Corrections map")},
    {"CorrsMapBitOptions",           8,   "OptionTredCorrActive",                    snAppCalibrCorrsMap, 'A', "TRED", N_("Tred corrections")},
    {"RealPanelOutputs",             2,   "RealPanelLedLevel0",                      snAppReadings},
    {"RealPanelOutputs",             4,   "RealPanelLedLevel1",                      snAppReadings},
    {"RealPanelOutputs",             8,   "RealPanelLedLevel2",                      snAppReadings},
    {"RealPanelOutputs",            16,   "RealPanelLedLevel3",                      snAppReadings},
    {"RealPanelOutputs",            32,   "RealPanelLedStateColor",                  snAppReadings},
    {"RealPanelOutputs",            64,   "RealPanelLedState",                       snAppReadings},
    {"RealPanelOutputs",           128,   "RealPanelBuzzer",                         snAppReadings},
    {"RealBitsInfoToSoft",           1,   "RealGasMapWasAutoCleared",                snAppReadings},
    {"RealBitsInfoToSoft",           2,   "RealPetrolMapWasAutoCleared",             snAppReadings},
    {"RealBitsInfoToSoft",           4,   "RealModelWasAutoChanged",                 snAppReadings},
    {"RealBitsInfoToSoft",           8,   "RealPsysCorrsWasAutoChanged",             snAppReadings},
    {"RealBitsInfoToSoft",          16,   "RealAutoVerifyChanged",                   snAppReadings},
    {"RealBitsInfoToSoft",          32,   "RealErrorsStateChanged",                  snAppReadings},
    {"RealBitsInfoToSoft",          64,   "RealConfigurationChanged",                snAppReadings},
    {"RealBitsInfoToSoft",         128,   "RealMapAdaptationChanged",                snAppReadings},
    {"RealBitsInfoToSoft2",          1,   "RealIsCheckVersion_Adapter",              snAppReadings},
    {"RealBitsInfoToSoft2",          2,   "RealIsSendValues_Adapter",                snAppReadings},
    {"RealBitsInfoToSoft2",          4,   "RealIsSendConfigs_Adapter",               snAppReadings},
    {"RealBitsInfoToSoft2",          8,   "RealAreECUadaptConditions",               snAppReadings},
    {"RealBitsInfoToSoft2",         16,   "RealIsOBDadaptBank1Active",               snAppReadings},
    {"RealBitsInfoToSoft2",         32,   "RealIsOBDadaptBank2Active",               snAppReadings},
    {"RealBitsInfoToSoft2",         64,   "RealOBDadaptWasChanged",                  snAppReadings},
    {"RealBitsInfoToSoft2",        128,   "RealOBDadaptAllowExec",                   snAppReadings},
    {"RealSystemStateHelper1",       4,   "RealSwitchOn",                            snAppReadings},
    {"RealSystemStateFlags1",        1,   "RealCarIsAccelerating",                   snAppReadings},
    {"RealSystemStateFlags1",        2,   "RealAddingPetrolOnGasActive",             snAppReadings},
    {"RealSystemStateFlags1",        4,   "RealCutOffState",                         snAppReadings},
    {"RealSystemStateFlags1",        8,   "CutOffModeInProgress",                    snAppReadings},
    {"RealSystemStateFlags1",       16,   "IgnitionTypeCorrInProgress",              snAppReadings},
    {"RealSystemStateFlags1",       32,   "IsInjectorsHeatingProcessInProgress",     snAppReadings},
    {"RealSystemStateFlags1",       64,   "PreinjectionsDuringCutOffForLowRpmActive", snAppReadings},
    {"RealSystemStateFlags1",      128,   "GasInjectorsEfficiencyTestingInProgress", snAppReadings},
    {"RealSystemStateFlags2",        1,   "LowRPMModeInProgress",                    snAppReadings},
    {"RealSystemStateFlags2",        2,   "HighRPMModeInProgress",                   snAppReadings},
    {"RealSystemStateFlags2",        4,   "HighLoadPetrolModeInProgress",            snAppReadings},
    {"RealSystemStateFlags2",        8,   "LowPcolModeInProgress",                   snAppReadings},
    {"RealSystemStateFlags2",       16,   "LowTgasAndHighLoadPetrolModeInProgress",  snAppReadings},
    {"RealSystemStateFlags2",       32,   "LowTredAndHighLoadPetrolModeInProgress",  snAppReadings},
    {"RealSystemStateFlags2",       64,   "PetrolMergeModeInProgress",               snAppReadings},
    {"RealSystemStateFlags2",      128,   "GasMergeModeInProgress",                  snAppReadings},
    {"RealSystemStateFlags3",        1,   "RealDeviceIsLocked",                      snAppReadings},
    {"RealSystemStateFlags3",        2,   "RealHighEngineLoadModeInProgress",        snAppReadings},
    {"RealSystemStateFlags3",        4,   "RealAutoRetTbMaxModeInProgress",          snAppReadings},
    {"RealSystemStateFlags3",        8,   "RealPreinjectionProcessDuringCutOffStarted", snAppReadings},
    {"RealSystemStateFlags3",       16,   "RealMalfunction",                         snAppReadings},
    {"RealSystemStateFlags3",       32,   "RealPulsesPerRoundModeActiv",             snAppReadings},
    {"RealEmulatorsOnOffMask",       0,   "RealEmulatorMask%d",                      snAppReadings},
    {"GasInjsTestASelectedCylindersMask", 0, "GasInjsTestSelCylMask%d",             snAppGasInjTest},
};

// Program-side variables of the local section. The first five are the summary flags that the
// derived-value handlers set, with button captions and hints. LocalCamshaftRpmValue is a four-byte
// text that is not persisted and defaults to "700". The rest carry vfLocal.
const TVarRowW5 kLocals[] = {
    {snLocal, "LocalAccelerationCorrActive", Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 1, 0,
     "ACC*", N_("Acceleration correction")},
    {snLocal, "LocalAddingPetrolActive",     Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 1, 0,
     "APE*", N_("Adding petrol")},
    {snLocal, "LocalCutOffMechanismsActive", Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 1, 0,
     "COF*", N_("Cut-off mechanisms")},
    {snLocal, "LocalInjSystemCorrActive",    Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 1, 0,
     "ISC*", N_("Injection system change correction")},
    {snLocal, "LocalInjectorsCorrActive",    Bool, reading, "", None, 'A', nullptr, dispNone, colNone, 0, 0, 1, 0,
     "INJ*", N_("Injectors corrections")},
    {snLocal,        "LocalMapCorrsRelative",     Bool,   reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalCamshaftRpmValue",     Str4,   reading, "",      None, 'A', nullptr, dispNone, colNone,
     vfNotPersistable, 0, 1, 0, nullptr, nullptr, "700"},
    {snLocal,        "LocalMapPcolCorrectMin",    Single, reading, "bar",   None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapPcolCorrectMax",    Single, reading, "bar",   None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapPcolRange",         Single, reading, "bar",   None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapPcolCorrectCount",  Int,    reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapRpmAdvancedView",   Bool,   reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapRpmCorrectMin",     Int,    reading, "r/min", None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapRpmCorrectMax",     Int,    reading, "r/min", None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalMapRpmCorrectCount",   Int,    reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalEditErrorAction",      Byte,   reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
    {snLocal,        "LocalModelManualChange",    Bool,   reading, "",      None, 'A', nullptr, dispNone, colNone, vfLocal},
};
// clang-format on

bool Active(const TVariable* v) { return !v->RawDataContainsOnly(0xFF) && !v->RawDataContainsOnly(0x00); }

} // namespace

// The base constructor has already created the device-state variables, so the views can find their
// source bytes by name. The cached pointers are looked up last, once all variables exist.
TUIStateW5::TUIStateW5(TGlobalDevState* AParent, TDevStateW5* DevState, IDevStateContextW5* Context)
    : TDevStateW5(AParent, Context), FDevState(DevState) {
    // Views must come before the local rows and the lookups below, because later code finds views
    // such as OptionEngineTurbo by name.
    CreateViews();
    for (const auto& row : kLocals) CreateRow(row);
    DescribeSettings();
    // Cached here so that CopyExtraFromDevState, which runs after every copy, need not search by
    // name each time.
    FWorkTimeOnPetrol = V(QStringLiteral("RealWorkTimeOnPetrol"));
    FWorkTimeOnGas = V(QStringLiteral("RealWorkTimeOnGas"));
    FTotalWorkTime = V(QStringLiteral("LocalTotalWorkTime"));
    FRpm = V(QStringLiteral("RealRPM"));
    FMinRpmForMap = V(QStringLiteral("MinRpmForMap"));
    FMaxRpmForMap = V(QStringLiteral("MaxRpmForMap"));
}

// Turns each table row into one masked view, or into eight views when its mask is 0, and registers
// each view.
void TUIStateW5::CreateViews() {
    for (const TViewRowW5& row : kViews) {
        // A wrong source name or a source of another type stops construction with an
        // EVariableError that names the source.
        auto* source = dynamic_cast<TBoolVariable*>(V(QString::fromLatin1(row.Source)));
        if (!source) throw EVariableError(Format("%s is not a bit variable", {row.Source}));
        for (int bit = 0; bit < 8; ++bit) {
            // For a family row at bit 3 the mask is 1 << 3 = 8 and the name becomes, for example,
            // "RealEmulatorMask4".
            const uint8_t mask = row.Mask ? row.Mask : uint8_t(1u << bit);
            const QString name = row.Mask ? QString::fromLatin1(row.Name) : Format(row.Name, {bit + 1});
            // The full name is the section's text, a colon and the view name, so the same view
            // name can exist in different sections.
            TVariable* v = TBoolByteVariable::CreateMasked(this, SectionNameText(row.Section) + ':' + name, {},
                                                           source, mask);
            Register(v);
            if (row.MinRelease != 'A') v->SetMinimumVersion(QString(QLatin1Char(row.MinRelease)));
            if (row.Desc) v->SetVarDesc(QString::fromLatin1(row.Desc));
            if (row.Hint) v->SetVarHint(QString::fromLatin1(row.Hint));
            // A single-bit row needs only one pass of the loop.
            if (row.Mask) break;
        }
    }
}

// ---------------------------------------------------------------- derived values

void TUIStateW5::HookDerivedValues() {
    // Assigning OnAfterChange replaces whatever handler the variable had before, so each variable
    // keeps just the one bound here.
    const auto hook = [this](const char* name, void (TUIStateW5::*handler)(TVariable*)) {
        V(QString::fromLatin1(name))->OnAfterChange = TVariableEvent::Bind(this, handler);
    };
    hook("OptionEngineTurbo", &TUIStateW5::EngineTurboChanged);
    hook("OptionRpmCorrActive", &TUIStateW5::RpmCorrActiveChanged);
    // Both handlers are run once by hand so that the grid values are correct before any change
    // event arrives.
    EngineTurboChanged(V(QStringLiteral("OptionEngineTurbo")));
    RpmCorrActiveChanged(V(QStringLiteral("OptionRpmCorrActive")));

    // The cylinder count and every per-injector correction share one handler, because the summary
    // flag depends on both.
    hook("ConfigCylindersCount", &TUIStateW5::InjectorsCorrChanged);
    for (TVariable* v : FConfigInjectorCorrection) v->OnAfterChange = TVariableEvent::Bind(this, &TUIStateW5::InjectorsCorrChanged);
    hook("ConfigAccelerationCorrect", &TUIStateW5::AccelerationCorrectChanged);
    hook("ConfigPetrolAddRpmMin", &TUIStateW5::PetrolAddRpmMinChanged);
    hook("ConfigCutOffPressLettingOff", &TUIStateW5::CutOffMechanismsChanged);
    hook("ConfigCutOffEnrichTg", &TUIStateW5::CutOffMechanismsChanged);
    hook("ConfigInjectionSystemCorr", &TUIStateW5::InjectionSystemCorrChanged);
    // Only the bank 1 correction type is hooked, and it is not run here, so axis formats keep
    // their defaults until that type changes.
    ConfigMapCorrsBank1->CorrsType()->OnAfterChange = TVariableEvent::Bind(this, &TUIStateW5::MapCorrsTypeChanged);
}

// Any nonzero acceleration correction sets the local flag to 1; zero clears it.
void TUIStateW5::AccelerationCorrectChanged(TVariable* Variable) {
    V(QStringLiteral("LocalAccelerationCorrActive"))->SetIntValue(Variable->IntValue() != 0);
}

// Active is false when the raw bytes are all 0xFF or all 0x00.
void TUIStateW5::PetrolAddRpmMinChanged(TVariable* Variable) {
    // All ones (Disabled) and all zeros both mean that no petrol is added.
    V(QStringLiteral("LocalAddingPetrolActive"))->SetIntValue(Active(Variable));
}

// The argument is ignored: both settings are read again, so a change to either gives the same
// result.
void TUIStateW5::CutOffMechanismsChanged(TVariable*) {
    const bool active = Active(V(QStringLiteral("ConfigCutOffPressLettingOff"))) ||
                        Active(V(QStringLiteral("ConfigCutOffEnrichTg")));
    V(QStringLiteral("LocalCutOffMechanismsActive"))->SetIntValue(active);
}

void TUIStateW5::InjectionSystemCorrChanged(TVariable* Variable) {
    V(QStringLiteral("LocalInjSystemCorrActive"))->SetIntValue(Variable->IntValue() != 0);
}

// Sets the injectors flag when any correction of a cylinder in use is nonzero.
void TUIStateW5::InjectorsCorrChanged(TVariable* Variable) {
    TVariable* cylinders = V(QStringLiteral("ConfigCylindersCount"));
    const int count = cylinders->IntValue();
    bool active = false;
    // Only the first count corrections are checked, and never more than eight. A count of 4 checks
    // corrections 1 to 4; a count of 0 or less leaves the flag false.
    for (int n = 1; n <= 8 && n <= count; ++n) active = active || FConfigInjectorCorrection[n - 1]->IntValue() != 0;
    V(QStringLiteral("LocalInjectorsCorrActive"))->SetIntValue(active);
    // Only a change of the cylinder count refreshes the eight bank 2 injector views; a change to a
    // single correction does not.
    if (Variable == cylinders)
        for (int n = 1; n <= 8; ++n) V(Format("OptionBank2Injector_%d", {n}))->Refresh(true);
}

// The static_cast relies on OptionEngineTurbo being a TBoolVariable, which is what CreateViews
// makes.
void TUIStateW5::EngineTurboChanged(TVariable* Variable) {
    const bool turbo = static_cast<TBoolVariable*>(Variable)->Enabled();
    V(QStringLiteral("LocalMapPcolCorrectMin"))->SetDoubleValue(0.2);
    // A turbo engine gets a Pcol axis up to 2.0 bar in 20 steps with a range of 2.2. Without turbo
    // the axis goes up to 1.1 bar in 10 steps with a range of 1.1. The minimum is 0.2 bar either
    // way.
    V(QStringLiteral("LocalMapPcolCorrectMax"))->SetDoubleValue(turbo ? 2.0 : 1.1);
    V(QStringLiteral("LocalMapPcolCorrectCount"))->SetIntValue(turbo ? 20 : 10);
    V(QStringLiteral("LocalMapPcolRange"))->SetDoubleValue(turbo ? 2.2 : 1.1);
}

// The option's value is not used: the rpm axis is always 500 to 9000 r/min in 18 steps.
void TUIStateW5::RpmCorrActiveChanged(TVariable*) {
    V(QStringLiteral("LocalMapRpmCorrectMin"))->SetIntValue(500);
    V(QStringLiteral("LocalMapRpmCorrectMax"))->SetIntValue(9000);
    V(QStringLiteral("LocalMapRpmCorrectCount"))->SetIntValue(18);
}

// Chooses the axis display formats for the correction-map type, then recomputes the local axis
// values of both banks.
void TUIStateW5::MapCorrsTypeChanged(TVariable* Variable) {
    const int type = Variable->IntValue();
    QString x, y;
    switch (type) {
    // Types 1 and 3 show X with one decimal and Y as a whole number.
    case 1:
    case 3:
        x = QStringLiteral("%.01f");
        y = QStringLiteral("%.0f");
        break;
    case 2:
        x = y = QStringLiteral("%.01f");
        break;
    // Any other type leaves both formats and local axis values as they were.
    default:
        return;
    }
    // The formats are set only on bank 1's axis variables, while the values of both banks are
    // recomputed below.
    for (int i = 0; i < TMapCorrs::AxisCount; ++i) {
        ConfigMapCorrsBank1->LocalRangeX(i)->SetDisplayFormat(x);
        ConfigMapCorrsBank1->LocalRangeY(i)->SetDisplayFormat(y);
    }
    // Without a context the local values are recomputed for an empty release string.
    const QString release = FContext ? FContext->ReleaseVersion() : QString();
    ConfigMapCorrsBank1->UpdateLocalValues(release);
    ConfigMapCorrsBank2->UpdateLocalValues(release);
}

void TUIStateW5::ModelReadFromDevice() {
    // Takes the same variable lock as a copy into the UI state, so the flag cannot change halfway
    // through a copy.
    std::lock_guard lock(TVariable::AtomicSection());
    V(QStringLiteral("LocalModelManualChange"))->SetIntValue(0);
}

// Runs after each copy from the device state and reads the device state's model points directly.
void TUIStateW5::CopyExtraFromDevState() {
    // 1. The model as the ECU holds it; from the first unusable point on, every point is Disabled.
    OriginalModelLastIdx = 14;
    bool invalidSeen = false;
    for (int i = 0; i < 15; ++i) {
        const double tb = FDevState->FModelPoints[i]->Tb()->DoubleValue();
        const double tg = FDevState->FModelPoints[i]->Tg()->DoubleValue();
        // A point is unusable when Tb or Tg lies outside 0 to 30000, or when an earlier point was
        // unusable. Example: if point 5 has Tb = -1, OriginalModelLastIdx becomes 4 and points 5
        // to 14 are stored as DisabledValue. If point 0 is unusable, the index is -1.
        const bool invalid = invalidSeen || tb < 0 || tb > 30000 || tg < 0 || tg > 30000;
        if (invalid && !invalidSeen) OriginalModelLastIdx = i - 1;
        invalidSeen = invalid;
        FOriginalModel[i] = invalid ? TModelPair{DisabledValue, DisabledValue} : TModelPair{tb, tg};
    }
    // 2. Total working time; a sum beyond 32 bits is held at the limit rather than wrapped.
    const int64_t total = int64_t(FWorkTimeOnPetrol->IntValue()) + FWorkTimeOnGas->IntValue();
    FTotalWorkTime->SetIntValue(static_cast<int32_t>(
        std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    // 3. The beep that tells the installer the engine is in the map-collection band.
    const int rpm = FRpm->IntValue();
    // The band is inclusive at both ends. When the minimum is above the maximum, the beep is
    // always false.
    RpmBaseMapBeep = FMinRpmForMap->IntValue() <= rpm && rpm <= FMaxRpmForMap->IntValue();
}

} // namespace w5
