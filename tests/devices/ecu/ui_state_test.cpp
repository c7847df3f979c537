/*
 * Tests the program-side state `ui` against the device state `dev`, both set up by the EcuStates
 * fixture. Boolean views read and write one bit of a shared source variable. Program-side
 * variables exist only in `ui`. Derived flags and grids are recomputed only after
 * HookDerivedValues has run. CopyFromDevState moves device values into `ui` and computes extra
 * values on the way, so each test sets `dev` or the settings first and reads `ui` after.
 */
#include "ecu_fixture.h"

using namespace w5;
using namespace w5::test;

namespace {

// One row per bit view: View is the section-qualified name the view is looked up by, Source is the
// plain name of the byte it reads, Mask is the single bit it owns, and MinRelease is the release
// the view must report.
struct ViewCase {
    const char* View;
    const char* Source;
    int Mask;
    const char* MinRelease;
};

class BitViews : public EcuStates, public ::testing::WithParamInterface<ViewCase> {};

// Write the source so that every bit except the view's own is set. A view that reads the wrong bit
// would then report true. Setting all bits afterwards flips only the view's bit, so exactly one
// notification is expected across the two writes.
TEST_P(BitViews, ReadAndWriteOnlyTheirBit) {
    const ViewCase& c = GetParam();
    auto* view = dynamic_cast<TBoolVariable*>(ui.Variable(QString::fromLatin1(c.View)));
    ASSERT_NE(view, nullptr) << c.View;
    TVariable* source = ui.V(QString::fromLatin1(c.Source));
    EXPECT_EQ(view->Source(), source);
    EXPECT_EQ(view->MinimumVersion(), c.MinRelease);
    int notified = 0;
    view->OnAfterChange = [&](TVariable*) { ++notified; };
    source->SetRawData(TBytes{uint8_t(0xFF & ~c.Mask)}, true);
    EXPECT_FALSE(view->Enabled());
    source->SetRawData(TBytes{0xFF}, true);
    EXPECT_TRUE(view->Enabled());
    EXPECT_EQ(notified, 1) << "only a change of its own bit notifies the view";
    // Writing through the view must touch only its bit. For mask 8 the source becomes 0xFF & ~8 =
    // 0xF7, with the other seven bits kept.
    view->SetEnabled(false);
    EXPECT_EQ(source->IntValue(), 0xFF & ~c.Mask);
    // Starting from a zero source, enabling the view must set exactly its mask, for example 128
    // for OptionBank2Injector_8.
    source->SetIntValue(0);
    view->SetEnabled(true);
    EXPECT_EQ(source->IntValue(), c.Mask);
}

// BankInjectorBits appears with both 1 and 128, so the lowest and highest bit of one source are
// both covered. The MinRelease column covers the releases "A" and "E".
INSTANTIATE_TEST_SUITE_P(
    Sources, BitViews,
    ::testing::Values(ViewCase{"AppBank:OptionBank2Injector_1", "BankInjectorBits", 1, "A"},
                      ViewCase{"AppBank:OptionBank2Injector_8", "BankInjectorBits", 128, "A"},
                      ViewCase{"AppPanel:OptionPanelLedStateColorDisabled", "PanelLinBitOptions", 128, "A"},
                      ViewCase{"AppPanel:OptionPanelSignalingSwitchingToGas", "PanelLinBitOptions2", 2, "E"},
                      ViewCase{"AppBasic:OptionEngineTurbo", "ConfigBasicBitOptions", 8, "A"},
                      ViewCase{"AppStrategies:OptionPollPetrolReadingsEnabled", "ConfigStrategiesBitOptions", 8, "A"},
                      ViewCase{"AppCalibrModel:OptionOBDadaptActive", "ModelBitOptions", 4, "A"},
                      ViewCase{"AppCalibrMap:OptionMapAdaptationLocked", "MapBitOptions", 8, "E"},
                      ViewCase{"AppCalibrCorrsMap:OptionTredCorrActive", "CorrsMapBitOptions", 8, "A"},
                      ViewCase{"AppReadings:RealPanelLedLevel0", "RealPanelOutputs", 2, "A"},
                      ViewCase{"AppReadings:RealMapAdaptationChanged", "RealBitsInfoToSoft", 128, "A"},
                      ViewCase{"AppReadings:RealOBDadaptAllowExec", "RealBitsInfoToSoft2", 128, "A"},
                      ViewCase{"AppReadings:RealSwitchOn", "RealSystemStateHelper1", 4, "A"},
                      ViewCase{"AppReadings:GasInjectorsEfficiencyTestingInProgress", "RealSystemStateFlags1", 128, "A"},
                      ViewCase{"AppReadings:LowRPMModeInProgress", "RealSystemStateFlags2", 1, "A"},
                      ViewCase{"AppReadings:RealMalfunction", "RealSystemStateFlags3", 16, "A"},
                      ViewCase{"AppReadings:RealEmulatorMask3", "RealEmulatorsOnOffMask", 4, "A"},
                      ViewCase{"AppGasInjTest:GasInjsTestSelCylMask8", "GasInjsTestASelectedCylindersMask", 128, "A"}));

// Program-side variables carry their own description, hint and section. LocalVariable can still
// differ between them. The camshaft value is a string variable holding "700" that is not
// persistable. The lookup on `dev` must come back null.
TEST_F(EcuStates, ProgramSideVariables) {
    EXPECT_EQ(ui.V("LocalAccelerationCorrActive")->VarDesc(), "ACC*");
    EXPECT_EQ(ui.V("LocalInjectorsCorrActive")->VarHint(), "Injectors corrections");
    EXPECT_FALSE(ui.V("LocalAccelerationCorrActive")->LocalVariable());
    EXPECT_TRUE(ui.V("LocalMapRpmCorrectCount")->LocalVariable());
    EXPECT_EQ(ui.V("LocalLastGasMapPointIdx")->Section(), "AppMapGas");
    auto* camshaft = static_cast<TStringVariable*>(ui.V("LocalCamshaftRpmValue"));
    EXPECT_EQ(camshaft->StringValue(), "700");
    EXPECT_FALSE(camshaft->Persistable());
    EXPECT_EQ(dev.Var("LocalCamshaftRpmValue"), nullptr) << "the device state has no program-side variables";
}

// The constructor hooks the derived values before any test body runs, so every setting changed
// below already triggers the recalculation. Flag treats any nonzero integer value as set.
class Derived : public EcuStates {
protected:
    Derived() { ui.HookDerivedValues(); }
    bool Flag(const char* name) { return ui.V(name)->IntValue() != 0; }
};

TEST_F(Derived, FlagsFollowTheirSettings) {
    // Any nonzero acceleration correction, including a negative one such as -3, marks the
    // correction active.
    ui.V("ConfigAccelerationCorrect")->SetDoubleValue(-3);
    EXPECT_TRUE(Flag("LocalAccelerationCorrActive"));
    ui.V("ConfigAccelerationCorrect")->SetDoubleValue(0);
    EXPECT_FALSE(Flag("LocalAccelerationCorrActive"));

    // Only a real minimum RPM turns petrol adding on. Both 0 and 65535 leave it off.
    ui.V("ConfigPetrolAddRpmMin")->SetIntValue(1500);
    EXPECT_TRUE(Flag("LocalAddingPetrolActive"));
    ui.V("ConfigPetrolAddRpmMin")->SetIntValue(65535);
    EXPECT_FALSE(Flag("LocalAddingPetrolActive")) << "Disabled";
    ui.V("ConfigPetrolAddRpmMin")->SetIntValue(0);
    EXPECT_FALSE(Flag("LocalAddingPetrolActive"));

    // The cut-off flag is tested with press-letting-off held at 65535. Enrichment 2.0 alone turns
    // the flag on, while 65535 or 0 for enrichment keeps it off.
    ui.V("ConfigCutOffPressLettingOff")->SetDoubleValue(65535);
    ui.V("ConfigCutOffEnrichTg")->SetDoubleValue(65535);
    EXPECT_FALSE(Flag("LocalCutOffMechanismsActive"));
    ui.V("ConfigCutOffEnrichTg")->SetDoubleValue(2.0);
    EXPECT_TRUE(Flag("LocalCutOffMechanismsActive"));
    ui.V("ConfigCutOffEnrichTg")->SetDoubleValue(0);
    EXPECT_FALSE(Flag("LocalCutOffMechanismsActive"));

    ui.V("ConfigInjectionSystemCorr")->SetIntValue(-4);
    EXPECT_TRUE(Flag("LocalInjSystemCorrActive"));
}

// Only corrections of cylinders inside ConfigCylindersCount count. Index 5 is ignored with 4
// cylinders and counted once the count reaches 6.
TEST_F(Derived, InjectorCorrectionsCountUpToTheCylinderCount) {
    ui.V("ConfigCylindersCount")->SetIntValue(4);
    ui.FConfigInjectorCorrection[5]->SetIntValue(3); // cylinder 6
    EXPECT_FALSE(Flag("LocalInjectorsCorrActive"));
    ui.V("ConfigCylindersCount")->SetIntValue(6);
    EXPECT_TRUE(Flag("LocalInjectorsCorrActive"));
    ui.FConfigInjectorCorrection[5]->SetIntValue(0);
    EXPECT_FALSE(Flag("LocalInjectorsCorrActive"));
}

// Without turbo the pressure grid is 0.2 to 1.1 in 10 points and the RPM grid ends at 9000 with 18
// points. Enabling OptionEngineTurbo through its bit view (bit 8 of ConfigBasicBitOptions, per the
// table above) must be enough to move the maximum to 2.0, the count to 20 and the range to 2.2.
TEST_F(Derived, ManifoldPressureGridFollowsTurbo) {
    EXPECT_NEAR(ui.V("LocalMapPcolCorrectMin")->DoubleValue(), 0.2, 1e-6) << "computed once when hooked";
    EXPECT_NEAR(ui.V("LocalMapPcolCorrectMax")->DoubleValue(), 1.1, 1e-6);
    EXPECT_EQ(ui.V("LocalMapPcolCorrectCount")->IntValue(), 10);
    EXPECT_EQ(ui.V("LocalMapRpmCorrectMax")->IntValue(), 9000);
    EXPECT_EQ(ui.V("LocalMapRpmCorrectCount")->IntValue(), 18);
    static_cast<TBoolVariable*>(ui.V("OptionEngineTurbo"))->SetEnabled(true);
    EXPECT_NEAR(ui.V("LocalMapPcolCorrectMax")->DoubleValue(), 2.0, 1e-6);
    EXPECT_EQ(ui.V("LocalMapPcolCorrectCount")->IntValue(), 20);
    EXPECT_NEAR(ui.V("LocalMapPcolRange")->DoubleValue(), 2.2, 1e-6);
}

// Both banks get the same raw first Y value of 30. Bank 1's type then decides the scale: type 2
// shows 0.3 with "%.01f", and type 3 shows 3000 with "%.0f". Bank 2's 3000 while bank 1 is type 2
// shows that the type is held per bank.
TEST_F(Derived, CorrectionMapTypeSetsAxisFormatsAndValues) {
    ctx.release = "B";
    TMapCorrs& bank1 = *ui.ConfigMapCorrsBank1;
    ui.ConfigMapCorrsBank2->RangeY(0)->SetIntValue(30);
    bank1.RangeY(0)->SetIntValue(30);
    bank1.CorrsType()->SetIntValue(2);
    EXPECT_EQ(bank1.LocalRangeY(0)->DisplayFormat(), "%.01f");
    EXPECT_NEAR(bank1.LocalRangeY(0)->DoubleValue(), 0.3, 1e-6);
    EXPECT_NEAR(ui.ConfigMapCorrsBank2->LocalRangeY(0)->DoubleValue(), 3000, 1e-6) << "bank 2 keeps its own type";
    bank1.CorrsType()->SetIntValue(3);
    EXPECT_EQ(bank1.LocalRangeY(0)->DisplayFormat(), "%.0f");
    EXPECT_NEAR(bank1.LocalRangeY(0)->DoubleValue(), 3000, 1e-6);
}

// All 15 model points get raw Tb 0x0176 and Tg 0x00BB, which are shown as 2.0 and 1.0. The Tb raw
// is twice the Tg raw, matching the 2:1 ratio of the shown values.
TEST_F(EcuStates, CopyFromTheDeviceStateComputesTheExtras) {
    for (int i = 0; i < 15; ++i) {
        dev.FModelPoints[i]->Tb()->SetRawData(Bytes({0x01, 0x76}), true);
        dev.FModelPoints[i]->Tg()->SetRawData(Bytes({0x00, 0xBB}), true);
    }
    // The 0xFFFF at point 9 ends the valid model, so the last valid index is 8 and points 9
    // through 14 are all read as 65535.
    dev.FModelPoints[9]->Tb()->SetRawData(Bytes({0xFF, 0xFF}), true); // Disabled
    // 100 + 2000000000 = 2000000100 still fits in an int, so the total is exact.
    dev.V("RealWorkTimeOnPetrol")->SetIntValue(100);
    dev.V("RealWorkTimeOnGas")->SetIntValue(2000000000);
    dev.V("RealRPM")->SetIntValue(2000);
    uiGlobal.CopyFromDevState(vcopyAll);
    EXPECT_EQ(ui.OriginalModelLastIdx, 8);
    EXPECT_DOUBLE_EQ(ui.FOriginalModel[8].Tb, 2.0);
    EXPECT_DOUBLE_EQ(ui.FOriginalModel[8].Tg, 1.0);
    EXPECT_DOUBLE_EQ(ui.FOriginalModel[9].Tg, 65535) << "the invalid point";
    EXPECT_DOUBLE_EQ(ui.FOriginalModel[14].Tb, 65535) << "and every later one";
    EXPECT_EQ(ui.V("LocalTotalWorkTime")->IntValue(), 2000000100);
    EXPECT_TRUE(ui.RpmBaseMapBeep);

    // Here 2000000000 + 2000000000 exceeds 2147483647, so the total must saturate. RPM 3001,
    // against the 2000 used before, turns the beep off. Restoring point 9 makes all 15 points
    // valid again, so the last index becomes 14.
    dev.V("RealWorkTimeOnPetrol")->SetIntValue(2000000000);
    dev.V("RealRPM")->SetIntValue(3001);
    dev.FModelPoints[9]->Tb()->SetRawData(Bytes({0x01, 0x76}), true);
    uiGlobal.CopyFromDevState(vcopyAll);
    EXPECT_EQ(ui.V("LocalTotalWorkTime")->IntValue(), 2147483647) << "held at the limit, never wrapped";
    EXPECT_FALSE(ui.RpmBaseMapBeep);
    EXPECT_EQ(ui.OriginalModelLastIdx, 14);
}

} // namespace
