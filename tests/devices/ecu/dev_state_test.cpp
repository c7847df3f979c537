/*
 * Tests on the EcuStates fixture check ECU variable definitions through their behaviour. They
 * cover which raw bytes decode to which value and text, each variable's class, default bytes,
 * unit, minimum release and persistence, and how edits, colours and correction-map axes behave.
 * The fixture supplies a device state (dev, devGlobal) and a UI state (ui, uiGlobal), plus a ctx
 * whose compatible, updating and injTest flags the tests toggle. The UI state holds the device
 * state's variables at the same indices followed by extra ones, and CopyToDevState carries edited
 * bytes across. Raw bytes are written most significant first, so {0x01, 0x76} is 374.
 */
#include "ecu_fixture.h"

#include <cmath>

using namespace w5;
using namespace w5::test;

namespace {

// ---------------------------------------------------------------- raw layouts

struct RawCase {
    // Section and variable joined by a colon, the form devGlobal.Variable looks up.
    const char* Name; // full name
    // Written as ints so rows can use brace lists; each is narrowed to uint8_t before use.
    std::vector<int> Raw;
    double Value;
    // Expected Formatted() text, which may be an enum name, a value with unit, or a placeholder
    // such as "? [7]" for a number outside the enum.
    const char* Text;
};

// Each RawCase runs on its own fixture instance, so values set by one row never reach another.
class RawLayout : public EcuStates, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawLayout, RawBytesGiveValueAndText) {
    const RawCase& c = GetParam();
    TVariable* v = devGlobal.Variable(QString::fromLatin1(c.Name));
    ASSERT_NE(v, nullptr) << c.Name;
    TBytes raw;
    for (int b : c.Raw) raw.push_back(uint8_t(b));
    // The bytes go in through SetRawData, and both the decoded value and the text are then read
    // from the same variable.
    v->SetRawData(raw, true);
    EXPECT_NEAR(v->DoubleValue(), c.Value, 1e-9) << c.Name;
    EXPECT_EQ(v->Formatted(), QString::fromUtf8(c.Text)) << c.Name;
    EXPECT_EQ(v->RawData(), raw) << "decoding never rewrites what the ECU sent";
}

// ConfigGasInjFullOpenTime decodes both 0x0176 and 0x0177 to 2.00, so its step is coarser than one
// raw unit. RealWorkTimeOnGas 0x00015F8D = 89997 seconds formats as 1:00:59:57, that is one day, 0
// h, 59 min and 57 s. Computer codes show as two hex halves, and 0xFFFF0001 is read signed as
// -65535.
INSTANTIATE_TEST_SUITE_P(
    Sections, RawLayout,
    ::testing::Values(
        RawCase{"AppTest:TestAppMainVersion", {0x2A}, 42, "42"},
        RawCase{"AppInfo:AppDeviceType", {1}, 1, "XDG128"},
        RawCase{"AppInfo:AppHardwareVersion", {1}, 1, "W5_ver1"},
        RawCase{"AppInfo:AppSoftOptions", {9}, 9, "---"},
        RawCase{"AppBasic:ConfigFuelType", {2}, 2, "CNG"},
        RawCase{"AppBasic:ConfigFuelType", {7}, 7, "? [7]"},
        RawCase{"AppBasic:ConfigGasInjFullOpenTime", {0x01, 0x76}, 2.0, "2.00"},
        RawCase{"AppBasic:ConfigGasInjFullOpenTime", {0x01, 0x77}, 2.0, "2.00"},
        RawCase{"AppBasic:ConfigFuelOverlapTime", {0x01, 0x76}, 374.0 / 187, "2.00"},
        RawCase{"AppBasic:ConfigWorkingPressure", {0x00, 0x64}, 1.0, "1.00"},
        RawCase{"AppBasic:ConfigInjectorsHeatingTemp", {0xFF, 0xFF}, 65535, "65535.00"},
        RawCase{"AppBasic:ConfigMinimalPressureDelay", {4}, 400, "400.00"},
        RawCase{"AppBasic:ConfigSwitchingRpm", {0x01, 0x90}, 400, "400"},
        RawCase{"AppStrategies:ConfigAccelerationCorrect", {0xFB}, -5, "-5"},
        RawCase{"AppStrategies:ConfigInjectionSystemCorr", {0xFF, 0xFE}, -2, "-2"},
        RawCase{"AppStrategies:ConfigAutoRetPcolMin", {0xFF}, 255, "255.00"},
        RawCase{"AppStrategies:ConfigAutoRetPcolMin", {0x32}, 0.5, "0.50"},
        RawCase{"AppPanel:PanelLedThreshold0", {255}, 255, "5.00 V"},
        RawCase{"AppBank:ConfigBank2CorrMult", {0x04, 0x66}, 10, "10"},
        RawCase{"AppBank:ConfigBank2CorrOffset", {0x00, 0xBB}, 1.0, "1.00"},
        RawCase{"AppNozzle:ConfigNozzleSize", {150}, 1.5, "1.50"},
        RawCase{"AppReadings:RealTimePetrol_8", {0x01, 0x76}, 374.0 / 187, "2.00"},
        RawCase{"AppReadings:RealTred", {0x0D, 0xAC}, 35.0, "35.0"},
        RawCase{"AppReadings:RealSupplyVoltage", {0x04, 0x7E}, 11.5, "11.5"},
        RawCase{"AppReadings:RealTankLevel", {51}, 51, "1.00 V"},
        RawCase{"AppReadings:RealWorkTimeOnGas", {0x00, 0x01, 0x5F, 0x8D}, 90000 - 3, "1:00:59:57"},
        RawCase{"AppReadings:RealWorkTimeOnPetrol", {0x00, 0x01, 0x5F, 0xCD}, 90061, "1:01:01:01"},
        RawCase{"AppReadings:RealActualMapCorrsBank2Val", {0xFF, 0xF6}, -10, "-10"},
        RawCase{"AppSession:SessionPcolClassStep", {10}, 0.1, "0.10"},
        RawCase{"AppCalibrModel:IdlePointPcol", {0xFF}, 255, "255.00"},
        RawCase{"AppModel:IdlePoint_0_Tb", {0x01, 0x76}, 2.0, "2.0"},
        RawCase{"AppModel:ModelPoint_14_Tg", {0xFF, 0xFF}, 65535, "65535.0"},
        RawCase{"AppModel:ModelPoint_3_Tb", {0x01, 0x78}, 2.0, "2.0"},
        RawCase{"AppMapPetrol:MapPetrolPoint_79_Tb", {0x01, 0x76}, 374.0 / 187, "2.00"},
        RawCase{"AppMapGas6000:MapGasPoint6000_9_Tb", {0x00, 0xBB}, 1.0, "1.00"},
        RawCase{"AppCorrPsys:CorrPsys_0_Range", {150}, 1.5, "1.5"},
        RawCase{"AppCorrTgas:CorrTgas_2_Range", {0xF6}, -10, "-10"},
        RawCase{"AppCorrRpm:CorrRpm_3_Range", {30}, 3000, "3000"},
        RawCase{"AppCorrPcol:CorrPcol_19_Value", {0xFB}, -5, "-5"},
        RawCase{"AppMapCorrsValuesB2:ConfigMapCorrsBank2MapCorrValue_11_11", {0xFF, 0xFB}, -5, "-5"},
        RawCase{"AppFreezeFrame:FreezeFrame_2_Psys", {0x00, 0x96}, 1.5, "1.50"},
        RawCase{"AppFreezeFrame:FreezeFrame_1_Tred", {0x0D, 0xAC}, 35.0, "35.0"},
        RawCase{"AppChanges:FirstPCcomputerCode", {0x12, 0x34, 0xAB, 0xCD}, int32_t(0x1234ABCD), "1234-ABCD"},
        RawCase{"AppChanges:LastChangesPCcomputerCode_4_", {0xFF, 0xFF, 0x00, 0x01}, -65535, "FFFF-0001"},
        RawCase{"AppChanges:LastChangesPCtimeAndDate_0_", {0x7D, 0xF3, 0x3B, 0x99}, 0x7DF33B99, "packed 7df33b99"},
        RawCase{"AppGasInjTest:GasInjsTestCyclesCountTable7_", {0x12, 0x34}, 0x1234, "4660"},
        RawCase{"AppOBDAdaptTableB2:OBDAdaptTableB2_44", {0x00, 0x07}, 7, "7"}));

// The fixture starts compatible, where the byte decodes to LPG; after ctx.compatible is cleared,
// Refresh(false) makes the text fall back to "?".
TEST_F(EcuStates, FuelTypeIsUnknownUntilTheEcuIsCompatible) {
    TVariable* fuel = ui.V("ConfigFuelType");
    EXPECT_EQ(fuel->Formatted(), "LPG");
    ctx.compatible = false;
    fuel->Refresh(false);
    EXPECT_EQ(fuel->Formatted(), "?");
}

// ---------------------------------------------------------------- definitions

struct DefinitionCase {
    const char* Name;
    const char* ClassName;
    std::vector<int> DefaultRaw; // empty: a reading
    const char* Unit;
    // Release letter compared as text, from "A" to "E" in these rows.
    const char* MinRelease;
    // Independent of ReadOnly: NextInspectionDistance has a default and is writable yet is not
    // persistable.
    bool Persistable;
};

class Definition : public EcuStates, public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(Definition, TypeDefaultUnitReleaseAndPersistence) {
    const DefinitionCase& c = GetParam();
    // Both lists are checked, so each definition must be identical in the device and UI states.
    for (TVariableList* list : {static_cast<TVariableList*>(&dev), static_cast<TVariableList*>(&ui)}) {
        TVariable* v = list->Variable(QString::fromLatin1(c.Name));
        ASSERT_NE(v, nullptr) << c.Name;
        EXPECT_STREQ(v->ClassName(), c.ClassName) << c.Name;
        TBytes raw;
        for (int b : c.DefaultRaw) raw.push_back(uint8_t(b));
        // A non-empty DefaultRaw means a writable setting whose bytes before any edit equal the
        // default; an empty one means a read-only reading.
        if (!raw.empty()) {
            EXPECT_FALSE(v->ReadOnly()) << c.Name;
            EXPECT_EQ(v->RawData(), raw) << c.Name;
        } else {
            EXPECT_TRUE(v->ReadOnly()) << c.Name;
        }
        EXPECT_EQ(v->VarUnit(), QString::fromLatin1(c.Unit)) << c.Name;
        EXPECT_EQ(v->MinimumVersion(), QString::fromLatin1(c.MinRelease)) << c.Name;
        EXPECT_EQ(v->Persistable(), c.Persistable) << c.Name;
    }
}

// ConfigCutOffEnrichTg and the model points default to 0xFFFF, the Disabled word of their tick
// families, while TSingleVariable local values have no default and are read-only.
INSTANTIATE_TEST_SUITE_P(
    Sections, Definition,
    ::testing::Values(
        DefinitionCase{"SoftMarkers:SoftwareMarkers", "TBoolByteVariable", {0}, "", "A", false},
        DefinitionCase{"AppBasic:ConfigGasInjFullOpenTime", "TDoubleVariable", {0x03, 0xA7}, "ms", "A", true},
        DefinitionCase{"AppBasic:ConfigMicroInjectionTime", "TDoubleVariable", {0x00, 0xCD}, "sec", "A", true},
        DefinitionCase{"AppBasic:ConfigMinimalPressureDelay", "TDoubleVariable", {4}, "ms", "A", true},
        DefinitionCase{"AppBasic:ConfigPetrolSeqReturnTime", "TWordVariable", {0xFF, 0xFF}, "ms", "A", true},
        DefinitionCase{"AppBasic:CamshaftRpmDivider", "TByteVariable", {1}, "", "D", true},
        DefinitionCase{"AppStrategies:ConfigCutOffEnrichTg", "TDoubleVariable", {0xFF, 0xFF}, "ms", "A", true},
        DefinitionCase{"AppStrategies:ConfigCutOffPressLettingOff", "TDoubleVariable", {0x00, 0xFA}, "bar", "A", true},
        DefinitionCase{"AppStrategies:ConfigAutoRetPcolMin", "TDoubleVariable", {0xFF}, "bar", "A", true},
        DefinitionCase{"AppStrategies:ConfigIgnitionSequence_5_", "TByteVariable", {4}, "", "C", true},
        DefinitionCase{"AppStrategies:ConfigNumberOfShiftedIgnitions", "TByteVariable", {255}, "", "B", true},
        DefinitionCase{"AppPanel:PanelLinBitOptions", "TBoolByteVariable", {0x55}, "", "A", true},
        DefinitionCase{"AppPanel:PanelLowGasLevelIndicMethod", "TByteVariable", {1}, "", "E", true},
        DefinitionCase{"AppBank:ConfigInjectorCorrection8", "TSmallIntVariable", {0, 0}, "%", "B", true},
        DefinitionCase{"AppBank:ConfigBank2CorrMult", "TSmallIntVariable", {0x04, 0x00}, "%", "A", true},
        DefinitionCase{"AppNozzle:ConfigNozzleSize", "TDoubleVariable", {150}, "mm", "A", true},
        DefinitionCase{"AppReadings:RealRPM", "TWordVariable", {}, "rpm", "A", false},
        DefinitionCase{"AppReadings:LeftInspectionDistance", "TWordVariable", {}, "", "B", false},
        DefinitionCase{"AppReadings:RealPetrolMapPointsCount6000", "TByteVariable", {}, "", "A", false},
        DefinitionCase{"AppReadings:RealSystemStateFlags4", "TBoolByteVariable", {}, "", "A", false},
        DefinitionCase{"AppSession:SessionCalibrationMaxStep", "TWordVariable", {}, "", "A", false},
        DefinitionCase{"AppCalibrCorrsMap:CorrsMapBitOptions", "TBoolByteVariable", {3}, "", "A", true},
        DefinitionCase{"AppCalibrMap:MaxRpmForMap", "TWordVariable", {0x0B, 0xB8}, "", "A", true},
        DefinitionCase{"AppModel:ModelPoint_0_Tb", "TDoubleVariable", {0xFF, 0xFF}, "ms", "A", true},
        DefinitionCase{"AppModel:IdlePoint_1_Tg", "TDoubleVariable", {0xFF, 0xFF}, "ms", "A", true},
        DefinitionCase{"AppMapGas:MapGasPoint_0_RpmClass", "TByteVariable", {0}, "", "A", true},
        DefinitionCase{"AppMapPetrol3000:MapPetrolPoint3000_9_LocalPcol", "TSingleVariable", {}, "bar", "A", false},
        DefinitionCase{"AppCorrTred:CorrTred_19_Value", "TDoubleVariable", {0}, "%", "C", true},
        DefinitionCase{"AppCorrRpm:CorrRpm_0_Range", "TDoubleVariable", {0}, "r/min", "A", true},
        DefinitionCase{"AppMapCorrsRanges:ConfigMapCorrsBank1MapCorrsType", "TByteVariable", {1}, "", "B", true},
        DefinitionCase{"AppMapCorrsRanges:ConfigMapCorrsBank2LocalRangeY_11", "TSingleVariable", {}, "r/min", "B", false},
        DefinitionCase{"AppErrors:ActualErrorsByte_3_", "TByteVariable", {}, "", "A", false},
        DefinitionCase{"AppErrors:EepromError_28_RecordingActive", "TByteVariable", {1}, "", "A", true},
        DefinitionCase{"AppErrors:EepromError_29_Action", "TByteVariable", {0}, "", "B", true},
        DefinitionCase{"AppErrors:EepromError_31_TimeOfLastOccur", "TByteVariable", {}, "hour", "B", false},
        DefinitionCase{"AppFreezeFrame:FreezeFrame_3_LoadTg", "TByteVariable", {}, "%", "C", false},
        DefinitionCase{"AppATDvalues:DetectGasInj8ATD", "TByteVariable", {}, "", "A", false},
        DefinitionCase{"AppAdaptCorrsB1:AdaptCorrsB1_42", "TSmallIntVariable", {0, 0}, "%", "A", true},
        DefinitionCase{"AppChanges:InspectionTimeDistRatio", "TByteVariable", {50}, "", "B", false},
        DefinitionCase{"AppChanges:NextInspectionDistance", "TWordVariable", {0x03, 0xE8}, "", "B", false},
        DefinitionCase{"AppGasInjTest:GasInjsTestResultTable7_", "TIntVariable", {}, "", "B", false},
        DefinitionCase{"AppOBDAdaptTableB1:OBDAdaptTableB1_00", "TSmallIntVariable", {0, 0}, "%", "C", true},
        DefinitionCase{"TestMode:W5TestModeAioResult", "TByteVariable", {}, "", "A", false}));

TEST_F(EcuStates, NumberedReadingsCarryTheirTexts) {
    // Arrays are zero-based while names count cylinders from 1, so element 2 is RealTimePetrol_3.
    TVariable* v = dev.FRealTimePetrol[2];
    EXPECT_EQ(v->Name(), "RealTimePetrol_3");
    EXPECT_EQ(v->VarDesc(), "Tb3");
    EXPECT_EQ(v->VarHint(), "Petrol injection time - cylinder 3");
    EXPECT_EQ(dev.FRealTimeGas[7]->VarHint(), "Gas injection time - cylinder 8");
    // Adaptation names do not follow the array index: element 24 is named AdaptCorrsB1_44.
    EXPECT_EQ(dev.FAdaptCorrsB1[24]->Name(), "AdaptCorrsB1_44");
}

TEST_F(EcuStates, UiStateMirrorsTheDeviceStateIndexForIndex) {
    // VariablesCountInDevState is how many leading UI variables mirror dev; UI indices beyond it
    // belong to the UI state alone.
    ASSERT_EQ(uiGlobal.VariablesCountInDevState(), dev.VariableCount());
    for (int i = 0; i < dev.VariableCount(); ++i)
        ASSERT_EQ(ui.Variable(i)->FullName(), dev.Variable(i)->FullName()) << i;
    EXPECT_GT(ui.VariableCount(), dev.VariableCount());
    // The handlers are the same, so a conversion defined in the device state also governs the UI
    // copy.
    EXPECT_EQ(ui.Variable("RealTred")->OnRawToValue(), dev.Variable("RealTred")->OnRawToValue())
        << "the UI state converts with the device state's handlers";
}

// ---------------------------------------------------------------- edits

TEST_F(EcuStates, EditsAreClampedAndTheValueFollowsWhatIsSent) {
    TVariable* tg = ui.V("ConfigCutOffEnrichTg"); // ticks, Disabled
    // 400 * 187 is far above 65534, so the raw is held at 0xFFFE and the value reads back as
    // 65534/187, about 350.45.
    tg->SetDoubleValue(400);
    EXPECT_EQ(tg->RawData(), Bytes({0xFF, 0xFE})) << "never the Disabled value by accident";
    EXPECT_NEAR(tg->DoubleValue(), 65534.0 / 187, 1e-9);
    // Only the exact value 65535 selects the Disabled word.
    tg->SetDoubleValue(65535);
    EXPECT_EQ(tg->RawData(), Bytes({0xFF, 0xFF}));
    // 2.0 * 187 = 374 = 0x0176.
    tg->SetDoubleValue(2.0);
    EXPECT_EQ(tg->RawData(), Bytes({0x01, 0x76}));

    TVariable* mult = ui.V("ConfigBank2CorrMult");
    // 10 encodes to 1024 + 102 = 1126 = 0x0466, the word the MULT decode maps back to 10.
    mult->SetIntValue(10);
    EXPECT_EQ(mult->RawData(), Bytes({0x04, 0x66}));
    // Below -100 the raw is clamped at 0, so the value read back is -100 rather than -200.
    mult->SetIntValue(-200);
    EXPECT_EQ(mult->RawData(), Bytes({0x00, 0x00}));
    EXPECT_EQ(mult->IntValue(), -100);

    TVariable* acc = ui.V("ConfigAccelerationCorrect"); // signed byte
    // -300 is held at the signed byte minimum 0x80, read back as -128.
    acc->SetDoubleValue(-300);
    EXPECT_EQ(acc->RawData(), Bytes({0x80}));
    EXPECT_EQ(acc->DoubleValue(), -128);
    // Out-of-range numbers are clamped, but NaN is refused with an EVariableError.
    EXPECT_THROW(acc->SetDoubleValue(std::nan("")), EVariableError);

    // written through to the device state unchanged
    ui.V("ConfigGasInjFullOpenTime")->SetDoubleValue(2.0);
    // vcopyAll copies the AppBasic section, and the device side must decode the copied bytes to
    // the same 2.0.
    uiGlobal.CopyToDevState(SectionNameText(snAppBasic), vcopyAll);
    EXPECT_EQ(dev.V("ConfigGasInjFullOpenTime")->RawData(), Bytes({0x01, 0x76}));
    EXPECT_EQ(dev.V("ConfigGasInjFullOpenTime")->DoubleValue(), 2.0);
}

// ---------------------------------------------------------------- colours

struct ColorCase {
    const char* Name;
    double Value;
    TColor Expected; // clWindow: left unchanged
};

class Colors : public EcuStates, public ::testing::WithParamInterface<ColorCase> {
protected:
    // Thresholds the colour rules read: switching temperature 40, minimal pressure 0.5 and system
    // state 5. For example, RealTred 35 is below 40 and shows red.
    void SetUp() override {
        ui.V("ConfigSwitchingTemp")->SetDoubleValue(40);
        ui.V("ConfigMinimalPressure")->SetDoubleValue(0.5);
        ui.V("RealSystemState")->SetIntValue(5);
    }
};

TEST_P(Colors, ReadingsAreFlagged) {
    const ColorCase& c = GetParam();
    TVariable* v = ui.V(QString::fromLatin1(c.Name));
    // The reading is set through the UI state, and GetColor returns its argument when no rule
    // fires.
    v->SetDoubleValue(c.Value);
    EXPECT_EQ(v->GetColor(clWindow), c.Expected) << c.Name << " " << c.Value;
    // Each flag is restored before the next is tried, so each one on its own must suppress the
    // colour.
    ctx.compatible = false;
    EXPECT_EQ(v->GetColor(clWindow), clWindow) << "only a compatible ECU's readings are judged";
    ctx.compatible = true;
    ctx.updating = true;
    EXPECT_EQ(v->GetColor(clWindow), clWindow);
    ctx.updating = false;
    ctx.injTest = true;
    EXPECT_EQ(v->GetColor(clWindow), clWindow);
}

// The shown boundaries are exclusive. RealTempPCB 100 stays default but 100.5 is red,
// RealSupplyVoltage 11.5 stays default but 11.49 is red, and RealPsys 0.5, equal to the minimal
// pressure, is not red.
INSTANTIATE_TEST_SUITE_P(
    Rules, Colors,
    ::testing::Values(ColorCase{"RealRPM", 0, clRed}, ColorCase{"RealRPM", 800, clWindow},
                      ColorCase{"RealTred", 35, clRed}, ColorCase{"RealTred", 45, clOlive},
                      ColorCase{"RealTred", 40, clWindow}, ColorCase{"RealTred", 55, clWindow},
                      ColorCase{"RealTgas", 90.5, clRed},
                      ColorCase{"RealTgas", 20, clWindow}, ColorCase{"RealTempPCB", 100.5, clRed},
                      ColorCase{"RealTempPCB", 100, clWindow}, ColorCase{"RealSupplyVoltage", 11.49, clRed},
                      ColorCase{"RealSupplyVoltage", 11.5, clWindow}, ColorCase{"RealPcol", 0.19, clRed},
                      ColorCase{"RealPcol", 1.11, clOlive}, ColorCase{"RealPcol", 0.5, clWindow},
                      ColorCase{"RealPsys", 0.49, clRed}, ColorCase{"RealPsys", 0.5, clWindow}));

// Psys 1.0 is above the 0.5 minimum yet red at system state 3. Setting ModelBitOptions 0x02,
// IdlePointIsReady and RealPanelOutputs 0x04 together clears the colour, and the malfunction flag
// in RealSystemStateFlags3 brings red back.
TEST_F(EcuStates, SystemPressureIsNotJudgedOnTheIdleModel) {
    TVariable* psys = ui.V("RealPsys");
    ui.V("ConfigMinimalPressure")->SetDoubleValue(0.5);
    psys->SetDoubleValue(1.0);
    ui.V("RealSystemState")->SetIntValue(3);
    EXPECT_EQ(psys->GetColor(clWindow), clRed) << "below state 5 the pressure is red";
    ui.V("ModelBitOptions")->SetIntValue(0x02);
    ui.V("IdlePointIsReady")->SetIntValue(1);
    ui.V("RealPanelOutputs")->SetIntValue(0x04);
    EXPECT_EQ(psys->GetColor(clWindow), clWindow);
    ui.V("RealSystemStateFlags3")->SetIntValue(0x10); // malfunction
    EXPECT_EQ(psys->GetColor(clWindow), clRed);
}

// ---------------------------------------------------------------- correction maps

struct AxisCase {
    // Correction-map type: 1 to 6 choose axis kinds, while 7 yields local values of 0 and raw
    // bytes rebuilt as 0.
    int Type;
    // Release letter passed to both updates; it can change a scale, as type 2 raw 30 gives Y 0.30
    // under "D" but 0.60 under "E".
    const char* Release;
    int Raw;
    double X, Y;
};

class MapCorrsAxes : public EcuStates, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(MapCorrsAxes, RawBytesToLocalValuesAndBack) {
    const AxisCase& c = GetParam();
    // Bank 2 of the UI state is used; axis index 4 is exercised on both X and Y.
    TMapCorrs& bank = *ui.ConfigMapCorrsBank2;
    bank.CorrsType()->SetIntValue(c.Type);
    bank.RangeX(4)->SetIntValue(c.Raw);
    bank.RangeY(4)->SetIntValue(c.Raw);
    // UpdateLocalValues fills LocalRangeX and LocalRangeY from the raw RangeX and RangeY for the
    // given release.
    bank.UpdateLocalValues(c.Release);
    EXPECT_NEAR(bank.LocalRangeX(4)->DoubleValue(), c.X, 1e-6);
    EXPECT_NEAR(bank.LocalRangeY(4)->DoubleValue(), c.Y, 1e-6);
    // The raw entries are zeroed first, so a match after UpdateRawValues proves they were rebuilt
    // from the local values rather than left over.
    bank.RangeX(4)->SetIntValue(0);
    bank.RangeY(4)->SetIntValue(0);
    bank.UpdateRawValues(c.Release);
    const int back = c.Type >= 1 && c.Type <= 6 ? c.Raw : 0;
    EXPECT_EQ(bank.RangeX(4)->IntValue(), back);
    EXPECT_EQ(bank.RangeY(4)->IntValue(), back);
}

// The rows show raw 30 read as 3000, 15.0, 0.30 or 0.60 depending on type and release.
INSTANTIATE_TEST_SUITE_P(Types, MapCorrsAxes,
                         ::testing::Values(AxisCase{1, "B", 30, 15.0, 3000}, AxisCase{2, "D", 30, 15.0, 0.30},
                                           AxisCase{2, "E", 30, 15.0, 0.60}, AxisCase{3, "C", 30, 0.30, 3000},
                                           AxisCase{4, "e", 30, 0.60, 15.0}, AxisCase{5, "B", 30, 3000, 15.0},
                                           AxisCase{6, "B", 30, 3000, 0.30}, AxisCase{7, "B", 30, 0, 0}));

TEST_F(EcuStates, AxisValuesBeyondAByteAreHeldAtItsLimit) {
    // 90000 rpm is held at the byte maximum 255, and -3 at 0.
    EXPECT_EQ(TMapCorrs::AxisValueToRaw(TMapCorrs::axRpm, 90000, "B"), 255);
    EXPECT_EQ(TMapCorrs::AxisValueToRaw(TMapCorrs::axPetrolTime, -3, "B"), 0);
    // From the axis rows, where raw 30 gave 15.0, petrol time steps by 0.5. So 7.25 is 14.5 steps,
    // and a tie rounds to the even 14.
    EXPECT_EQ(TMapCorrs::AxisValueToRaw(TMapCorrs::axPetrolTime, 7.25, "B"), 14) << "ties to even";
}

TEST_F(EcuStates, ResetCorrValuesClearsTheWholeTable) {
    TMapCorrs& bank = *ui.ConfigMapCorrsBank1;
    bank.Value(0, 0)->SetIntValue(5);
    bank.Value(11, 11)->SetIntValue(-5);
    // Cells at opposite corners are set to 5 and -5, then ResetCorrValues must bring both to 0.
    bank.ResetCorrValues();
    EXPECT_EQ(bank.Value(0, 0)->IntValue(), 0);
    EXPECT_EQ(bank.Value(11, 11)->IntValue(), 0);
    // Bank 1's value cells belong to section AppMapCorrsValuesB1.
    EXPECT_EQ(bank.Value(11, 11)->Section(), "AppMapCorrsValuesB1");
}

} // namespace
