// The analog in/out function's data model and decoders without a link: the voltage conversions,
// the display and colour rules of the inputs, the curve rule and the curve resets, the request
// layouts and the answers too short to decode.

#include "devices/aio/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"

#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace w5;

namespace {

// Fixture that builds the AIO module over an adapter protocol whose port is never opened, so only
// builders, decoders and variable handlers run. ResetOnStandardSettings is turned off before the
// logic is attached.
class AioModule : public ::testing::Test {
protected:
    AioModule() {
        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic);
        test::MergeModules(Mgr, Logic);
    }
    // A whole answer frame beginning with 0xD4 is four bytes longer than its payload. So a 22-byte
    // readings payload makes the 26-byte frame the decoder expects.
    static TAnswerArray Frame(uint8_t code, const std::vector<uint8_t>& payload) {
        return test::AnswerFrame(0xD4, code, payload);
    }
    QStringList Errors() const {
        // Splitting an empty QString would give one empty entry, so an empty text is turned into
        // an empty list for the equality checks.
        const QString text = Mgr.SessionCommandErrorsText();
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }
    std::map<QString, TBytes> Snapshot() const {
        // Collects the raw bytes of every device state variable by full name. Equal snapshots
        // before and after prove that a refused decode wrote nothing.
        std::map<QString, TBytes> s;
        for (int i = 0; i < Module.DevState().VariableCount(); ++i) {
            const TVariable* v = Module.DevState().Variable(i);
            s[v->FullName()] = v->RawData();
        }
        return s;
    }
    TUIStateAIO& UI() { return Module.UIState(); }
    TVariable* PointX(int curve, int p) { return UI().LamEmuModelPoints[size_t(curve)][size_t(p)]->X(); }
    TVariable* PointY(int curve, int p) { return UI().LamEmuModelPoints[size_t(curve)][size_t(p)]->Y(); }
    // The curve's values to the millivolt it sends (0.8 + 0.4 is not quite 1.2 in binary).
    std::vector<double> Curve(int curve) {
        // Values come out in the order X0, Y0, X1, Y1, X2, Y2 of the UI state's curve, each
        // rounded to three decimals.
        std::vector<double> v;
        for (int p = 0; p < 3; ++p) {
            v.push_back(std::round(PointX(curve, p)->DoubleValue() * 1000) / 1000);
            v.push_back(std::round(PointY(curve, p)->DoubleValue() * 1000) / 1000);
        }
        return v;
    }

    TManager Mgr;
    test::TTestLogic Logic;
    TAdapterProtocol Protocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    // mutable lets the const Snapshot reach the module's device state.
    mutable TModuleAIO Module{&Protocol, Mgr.InternalDevState(), &Logic.UI};
};

// ---------------------------------------------------------------- conversions

TEST(AioConversions, AnalogValuesAreSignedMillivolts) {
    // Raw words are signed millivolts: 0xFF38 is -200, so -0.2 V. The ends of the word give 32.767
    // and -32.768.
    struct Case {
        int16_t Raw;
        double Value;
    } cases[] = {{int16_t(0xFF38), -0.2}, {0x03E8, 1.0}, {0, 0.0}, {32767, 32.767}, {-32768, -32.768}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(AIOAnalogRawToValue(c.Raw), c.Value) << c.Raw;
}

// The conversion back cuts toward zero, 1.9 mV to 1 and -1.9 mV to -1, and clamps to the 16-bit
// range, so 1e300 ends at 32767. A NaN gives a result that tests false.
TEST(AioConversions, AnalogValueToRawTruncatesClampsAndRefusesNaN) {
    struct Case {
        double Value;
        int16_t Raw;
    } cases[] = {{1.0, 1000}, {-0.2, -200}, {0.0019, 1}, {-0.0019, -1}, {4.35, 4350},
                 {40.0, 32767}, {-40.0, -32768}, {1e300, 32767}};
    for (const Case& c : cases) EXPECT_EQ(AIOAnalogValueToRaw(c.Value), c.Raw) << c.Value;
    EXPECT_FALSE(AIOAnalogValueToRaw(std::numeric_limits<double>::quiet_NaN()));
}

// Curve points read back with one decimal, and exact halves go to the even tenth: 1250 gives 1.2,
// 1350 gives 1.4 and -250 gives -0.2. Writing rounds to the nearest millivolt the same way, 0.5 mV
// to 0 and 1.5 mV to 2, with the same clamp.
TEST(AioConversions, CurvePointsHaveOneDecimalAndRoundedRawValues) {
    struct Case {
        int16_t Raw;
        double Value;
    } toValue[] = {{1234, 1.2}, {1250, 1.2}, {1350, 1.4}, {1260, 1.3}, {-250, -0.2}, {5000, 5.0}};
    for (const Case& c : toValue) EXPECT_DOUBLE_EQ(AIOPointRawToValue(c.Raw), c.Value) << c.Raw;
    struct Back {
        double Value;
        int16_t Raw;
    } toRaw[] = {{1.25, 1250}, {0.0005, 0}, {0.0015, 2}, {-0.8, -800}, {99.0, 32767}, {-99.0, -32768}};
    for (const Back& c : toRaw) EXPECT_EQ(AIOPointValueToRaw(c.Value), c.Raw) << c.Value;
    EXPECT_FALSE(AIOPointValueToRaw(std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(AioModule, VariablesConvertThroughTheirRawBytes) {
    // Raw bytes are big-endian, high byte first.
    TVariable* in = Module.DevState().RealAnalogInput[0];
    in->SetRawData({0xFF, 0x38}, true);
    EXPECT_DOUBLE_EQ(in->DoubleValue(), -0.2);
    TVariable* x = Module.DevState().LamEmuModelPoints[0][1]->X();
    x->SetRawData({0x04, 0xD2}, true); // 1234 mV
    EXPECT_DOUBLE_EQ(x->DoubleValue(), 1.2);
    EXPECT_EQ(x->RawData(), (TBytes{0x04, 0xD2})); // what the device sent stays as it came
    x->SetDoubleValue(1.25);
    EXPECT_EQ(x->RawData(), (TBytes{0x04, 0xE2})); // 1250 mV
    x->SetDoubleValue(50.0);                       // beyond the word: the value follows the raw
    EXPECT_EQ(x->RawData(), (TBytes{0x7F, 0xFF}));
    EXPECT_DOUBLE_EQ(x->DoubleValue(), 32.767);
    // A NaN value is refused with an EVariableError.
    EXPECT_THROW(x->SetDoubleValue(std::nan("")), EVariableError);
}

// ---------------------------------------------------------------- display and colours

TEST_F(AioModule, InputsAndOutputsShowDashesWhileTheirInputIsDisabled) {
    // Display follows the input type. With a lambda type both values show two decimals; with
    // Disabled or UNKNOWN both the input and its output show dashes.
    UI().RealAnalogInput[0]->SetRawData({0x01, 0xF4}, true); // 0.5 V
    UI().RealAnalogOutput[0]->SetRawData({0x03, 0xE8}, true);
    UI().AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Lambda_0_1V);
    EXPECT_EQ(UI().RealAnalogInput[0]->Formatted(), QStringLiteral("0.50"));
    EXPECT_EQ(UI().RealAnalogOutput[0]->Formatted(), QStringLiteral("1.00"));
    for (int type : {AIO_TYPE_IN1_Disabled, AIO_TYPE_IN1_UNKNOWN}) {
        UI().AnalogInputType[0]->SetIntValue(type);
        EXPECT_EQ(UI().RealAnalogInput[0]->Formatted(), QStringLiteral("-----")) << type;
        EXPECT_EQ(UI().RealAnalogOutput[0]->Formatted(), QStringLiteral("-----")) << type;
    }
    // The device state's handlers serve the UI state's variables after the events are synced:
    // they still look at the UI state's type.
    EXPECT_EQ(UI().RealAnalogInput[1]->Formatted(), QStringLiteral("-----"));
    // Setting only the UI state's type of input 1 makes its UI value show 0.00, while the device
    // state's own input 1 still shows dashes.
    UI().AnalogInputType[1]->SetIntValue(AIO_TYPE_IN1_Lambda_0_5V);
    EXPECT_EQ(UI().RealAnalogInput[1]->Formatted(), QStringLiteral("0.00"));
    EXPECT_EQ(Module.DevState().RealAnalogInput[1]->Formatted(), QStringLiteral("-----"));
}

// Each row sets the probe type, then a value at or one millivolt past the limit. Type 2 turns red
// above 500, type 3 above 2500, type 4 below 2500 and type 5 above 1200; types 0 and 1 give back
// the colour passed in, black here.
TEST_F(AioModule, InputColourFollowsTheProbeType) {
    struct Case {
        int Type;
        int Millivolts;
        TColor Expected;
    } cases[] = {
        {2, 501, clRed},  {2, 500, clLime}, {3, 2501, clRed}, {3, 2500, clLime}, {4, 2499, clRed},
        {4, 2500, clLime}, {5, 1201, clRed}, {5, 1200, clLime}, {1, 4000, clBlack}, {0, 4000, clBlack},
    };
    TVariable* in = UI().RealAnalogInput[2];
    for (const Case& c : cases) {
        UI().AnalogInputType[2]->SetIntValue(c.Type);
        in->SetRawData({uint8_t(c.Millivolts >> 8), uint8_t(c.Millivolts & 0xFF)}, true);
        EXPECT_EQ(in->GetColor(clBlack), c.Expected) << c.Type << " " << c.Millivolts;
    }
}

// ---------------------------------------------------------------- curves

TEST(AioRanges, DefaultEmulationRangeByInputType) {
    using R = std::pair<double, double>;
    // Types 6 and 255 get 0 to 0, the same as types 0 and 1.
    const std::map<int, R> expected{{0, {0, 0}}, {1, {0, 0}},     {2, {0, 1}},
                                    {3, {0, 5}}, {4, {0, 5}},     {5, {0.8, 1.6}}, {6, {0, 0}}, {255, {0, 0}}};
    for (const auto& [type, range] : expected) EXPECT_EQ(AIODefaultEmulationRange(type), range) << type;
}

// The rows run in order on the same curve and depend on one another. Point 1's X is held between 0
// and 5, so -1 becomes 0, 9 becomes 5 and 3 is kept; its Y of 6 is held at 5. Point 0's X of 4 is
// held under the new 3, and point 2's X of 1 is lifted to 3. The end points' Y have only one
// neighbour, so -2 and 7 stay.
TEST_F(AioModule, CurveRuleKeepsEachCoordinateNonDecreasing) {
    UI().AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Lambda_0_5V); // curve 0, 2.5, 5
    struct Case {
        int Point;
        bool X;
        double Set, Expected;
    } cases[] = {
        {1, true, -1.0, 0.0}, {1, true, 9.0, 5.0}, {1, true, 3.0, 3.0}, {1, false, 6.0, 5.0},
        {0, true, 4.0, 3.0},  {0, false, -2.0, -2.0}, {2, true, 1.0, 3.0}, {2, false, 7.0, 7.0},
    };
    for (const Case& c : cases) {
        TVariable* v = c.X ? PointX(0, c.Point) : PointY(0, c.Point);
        v->SetDoubleValue(c.Set);
        EXPECT_DOUBLE_EQ(v->DoubleValue(), c.Expected) << c.Point << (c.X ? " X " : " Y ") << c.Set;
    }
    // The other curve is not touched by curve 1's rule.
    EXPECT_EQ(Curve(1), std::vector<double>(6, 0.0));
}

TEST_F(AioModule, InputTypeChangeResetsItsCurve) {
    UI().LamEmulationType[0]->SetIntValue(3);
    // A type change puts the curve on the diagonal of the type's default range, here 0.8 to 1.6
    // with 1.2 in the middle, and keeps the emulation type. Disabling the input zeroes the curve
    // and the emulation type and hides the values.
    UI().AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Lambda_0_8_1_6V);
    EXPECT_EQ(Curve(0), (std::vector<double>{0.8, 0.8, 1.2, 1.2, 1.6, 1.6}));
    EXPECT_EQ(UI().LamEmulationType[0]->IntValue(), 3);
    UI().AnalogInputType[1]->SetIntValue(AIO_TYPE_IN1_Lambda_0_1V);
    EXPECT_EQ(Curve(1), (std::vector<double>{0, 0, 0.5, 0.5, 1, 1}));

    UI().RealAnalogInput[0]->SetRawData({0x03, 0xE8}, true);
    UI().AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Disabled);
    EXPECT_EQ(Curve(0), std::vector<double>(6, 0.0));
    EXPECT_EQ(UI().LamEmulationType[0]->IntValue(), 0);
    EXPECT_EQ(UI().RealAnalogInput[0]->Formatted(), QStringLiteral("-----"));
    EXPECT_EQ(UI().RealAnalogOutput[0]->Formatted(), QStringLiteral("-----"));

    // Inputs 3 and 4 have no curve.
    UI().AnalogInputType[2]->SetIntValue(AIO_TYPE_IN1_Lambda_0_5V);
    EXPECT_EQ(Curve(1), (std::vector<double>{0, 0, 0.5, 0.5, 1, 1}));
}

TEST_F(AioModule, CurveReadFromTheDeviceIsTakenAsItCame) {
    // Copied one variable after another, each point would meet a neighbour still holding its old
    // value; the rule is for edits only.
    TDevStateAIO& d = Module.DevState();
    const double values[] = {0.8, 0.9, 1.2, 1.1, 1.6, 1.7};
    for (int p = 0; p < 3; ++p) {
        d.LamEmuModelPoints[0][size_t(p)]->X()->SetDoubleValue(values[2 * p]);
        d.LamEmuModelPoints[0][size_t(p)]->Y()->SetDoubleValue(values[2 * p + 1]);
    }
    // The curve-1 emulation section is copied whole with vcopyAll, and the UI curve ends up equal
    // to the device state's values.
    Logic.UI.CopyFromDevState(SectionNameText(snAIOLam1Emulation), vcopyAll);
    EXPECT_EQ(Curve(0), (std::vector<double>(std::begin(values), std::end(values))));
}

TEST_F(AioModule, PanelLambdaFlagFollowsItsInput) {
    // Inputs 2 and 4 set the local flag; inputs 1 and 0 clear it.
    for (auto [input, active] : std::vector<std::pair<int, int>>{{2, 1}, {1, 0}, {4, 1}, {0, 0}}) {
        UI().PanelLambdaInput->SetIntValue(input);
        EXPECT_EQ(UI().LocalPanelLambdaInputActive->IntValue(), active) << input;
    }
}

TEST_F(AioModule, StandardSettingsResetTheCurvesTheSectionsName) {
    UI().AnalogInputType[0]->SetIntValue(AIO_TYPE_IN1_Lambda_0_1V);
    UI().AnalogInputType[1]->SetIntValue(AIO_TYPE_IN1_Lambda_0_5V);
    // spoil moves point 2 of both curves each round. The spoiled values are read back only
    // afterwards, since the curve rule may keep something other than 0.3.
    const auto spoil = [&] {
        for (int c = 0; c < 2; ++c) {
            PointX(c, 2)->SetDoubleValue(0.3);
            PointY(c, 2)->SetDoubleValue(0.3);
        }
    };
    // The reset values follow the types set above: 0 to 1 V for curve 0 and 0 to 5 V for curve 1.
    const std::vector<double> reset0{0, 0, 0.5, 0.5, 1, 1}, reset1{0, 0, 2.5, 2.5, 5, 5};
    struct Case {
        TSectionNames Sections;
        bool Curve0, Curve1;
    } cases[] = {
        {{}, true, true},
        {{snAIOSettings}, false, false},
        {{snAIOLam1Emulation}, true, false},
        {{snAIOLam2Emulation, snAppReadings}, false, true},
    };
    // An empty section list resets both curves, the settings section resets neither, and each
    // emulation section resets only its own curve, also when another section is listed with it.
    for (const Case& c : cases) {
        spoil();
        const std::vector<double> spoiled0 = Curve(0), spoiled1 = Curve(1);
        Module.SetStandardSettings(c.Sections);
        EXPECT_EQ(Curve(0), c.Curve0 ? reset0 : spoiled0);
        EXPECT_EQ(Curve(1), c.Curve1 ? reset1 : spoiled1);
    }
}

// ---------------------------------------------------------------- requests and decoders

TEST_F(AioModule, RequestLayouts) {
    // Requests start with 0xC4, then their whole length in bytes (5, 7, 12), then the code. The
    // readings request carries both 32-bit arguments big-endian.
    EXPECT_EQ(Module.Prepare_DoAction(doACT_AIO_SET_12Vout_PIN), (TCommandArray{0xC4, 5, 0xD0, 3, 0}));
    Module.SetXgatePwmDuty(40, 60);
    EXPECT_EQ(Module.Prepare_DoAction(doACT_AIO_START_XGATE_PWM_DUTY), (TCommandArray{0xC4, 7, 0xD0, 7, 40, 60, 0}));
    EXPECT_EQ(Module.Prepare_GetReadings(0x01020304, 0xA0B0C0D0),
              (TCommandArray{0xC4, 12, 0xD1, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0}));
    EXPECT_TRUE(Errors().isEmpty());

    // Unknown codes are still sent, after a note.
    EXPECT_EQ(Module.Prepare_DoAction(TDoActionAIO(9)), (TCommandArray{0xC4, 5, 0xD0, 9, 0}));
    EXPECT_EQ(Errors(), QStringList{"[AIO] Prepare_DoAction {case}: Param = 9"});

    // The settings travel in layout order: curve points as signed millivolts.
    TDevStateAIO& d = Module.DevState();
    d.AnalogInputType[3]->SetIntValue(5);
    d.PanelLambdaInput->SetIntValue(2);
    d.LamEmuModelPoints[1][2]->Y()->SetDoubleValue(-0.5);
    d.Out12vParam[3]->SetIntValue(77);
    const TCommandArray w = Module.Prepare_WriteConfig();
    ASSERT_EQ(w.size(), 42u);
    EXPECT_EQ(w[2], 0xD3);
    EXPECT_EQ(w[3 + 5], 5);
    EXPECT_EQ(w[3 + 7], 2);
    EXPECT_EQ(w[3 + 32], 0xFE); // -500 mV
    EXPECT_EQ(w[3 + 33], 0x0C);
    EXPECT_EQ(w[3 + 37], 77);
}

TEST_F(AioModule, ReadingsAndSettingsAnswersAreDecoded) {
    // The 22-byte readings payload holds four ATD bytes, then four inputs and two outputs as
    // signed big-endian millivolts (0x1388 is 5.0 V, 0x0200 is 0.512 V). After them come the 12 V
    // pin, an unchecked byte, the relay, both lambda pins and the helper byte.
    std::vector<uint8_t> r{10, 20, 30, 40, 0xFF, 0x38, 0x03, 0xE8, 0, 0, 0x13, 0x88, 0x02, 0x00, 0x00, 0x64,
                           1,  0,  1,  1,  0,    0x81};
    ASSERT_TRUE(Module.Decode_GetReadings(Frame(0xD1, r)));
    TDevStateAIO& d = Module.DevState();
    EXPECT_EQ(d.AnalogInputATD[3]->IntValue(), 40);
    EXPECT_DOUBLE_EQ(d.RealAnalogInput[0]->DoubleValue(), -0.2);
    EXPECT_DOUBLE_EQ(d.RealAnalogInput[1]->DoubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(d.RealAnalogInput[3]->DoubleValue(), 5.0);
    EXPECT_DOUBLE_EQ(d.RealAnalogOutput[0]->DoubleValue(), 0.512);
    EXPECT_DOUBLE_EQ(d.RealAnalogOutput[1]->DoubleValue(), 0.1);
    EXPECT_EQ(d.Out12vPin->IntValue(), 1);
    EXPECT_EQ(d.AIORelayPin->IntValue(), 1);
    EXPECT_EQ(d.OutLambda1Pin->IntValue(), 1);
    EXPECT_EQ(d.OutLambda2Pin->IntValue(), 0);
    EXPECT_EQ(d.AIOhelper1->IntValue(), 0x81);

    // In the 38-byte settings payload, byte 0 is the first config byte, byte 2 input type 0 and
    // byte 9 the emulation type of curve 1. Bytes 10 and 11 hold curve 0's point 0 X (0x0320 is
    // 800 mV), and byte 37 holds the fourth 12 V parameter.
    std::vector<uint8_t> s(38, 0);
    s[0] = 0x05;
    s[2] = 2;
    s[9] = 1;
    s[10] = 0x03; // curve 1 point 0 X = 800 mV
    s[11] = 0x20;
    s[37] = 9;
    ASSERT_TRUE(Module.Decode_ReadConfig(Frame(0xD2, s)));
    EXPECT_EQ(d.AIOConfigs1->IntValue(), 5);
    EXPECT_EQ(d.AnalogInputType[0]->IntValue(), 2);
    EXPECT_EQ(d.LamEmulationType[1]->IntValue(), 1);
    EXPECT_DOUBLE_EQ(d.LamEmuModelPoints[0][0]->X()->DoubleValue(), 0.8);
    EXPECT_EQ(d.Out12vParam[3]->IntValue(), 9);
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(AioModule, ShortAnswersChangeNothingAndAreReported) {
    // Each row's frame is exactly Length bytes and needs one more: 25 against 26 for readings, 41
    // against 42 for settings, 4 against 5 for an action. Unknown actions 0 and 200 are refused by
    // their code, so their message carries no lengths.
    struct Case {
        const char* Name;
        int Length; // whole frame
        std::function<bool(TModuleAIO&, const TAnswerArray&)> Decode;
        const char* Message;
    } cases[] = {
        {"readings", 25, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_GetReadings(a); },
         "[AIO] Decode_GetReadings: [Answer] = 25, Offset = 3, Len = 25, Expected = 26"},
        {"readings empty", 5, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_GetReadings(a); },
         "[AIO] Decode_GetReadings: [Answer] = 5, Offset = 3, Len = 5, Expected = 26"},
        {"settings", 41, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_ReadConfig(a); },
         "[AIO] Decode_ReadConfig: [Answer] = 41, Offset = 3, Len = 41, Expected = 42"},
        {"action", 4, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_DoAction(doACT_AIO_SET_EMU_RELAY_PIN, a); },
         "[AIO] Decode_DoAction {0B}: Param = 1, [Answer] = 4, Offset = 4, Len = 4, Expected = 5"},
        {"unknown action", 5, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_DoAction(TDoActionAIO(0), a); },
         "[AIO] Decode_DoAction {case}: Param = 0"},
        {"unknown action 200", 5, [](TModuleAIO& m, const TAnswerArray& a) { return m.Decode_DoAction(TDoActionAIO(200), a); },
         "[AIO] Decode_DoAction {case}: Param = 200"},
    };
    for (const Case& c : cases) {
        Mgr.ClearSessionErrors();
        const auto before = Snapshot();
        // The payload is Length less the four header and checksum bytes, never negative, filled
        // with 0x11.
        std::vector<uint8_t> payload(size_t(std::max(c.Length - 4, 0)), 0x11);
        TAnswerArray answer = Frame(0xD1, payload);
        answer.resize(size_t(c.Length), 0);
        EXPECT_FALSE(c.Decode(Module, answer)) << c.Name;
        EXPECT_EQ(Errors(), QStringList{c.Message}) << c.Name;
        EXPECT_EQ(Snapshot(), before) << c.Name;
    }
    // Long enough: an action is done.
    Mgr.ClearSessionErrors();
    // One payload byte, five bytes in all, is enough for an action's answer.
    EXPECT_TRUE(Module.Decode_DoAction(doACT_AIO_STOP_XGATE_PWM_DUTY, Frame(0xD0, {8})));
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(AioModule, RecorderChannelsExceptInAdapterStandaloneMode) {
    // Outside standalone mode the module offers seven channels under the "In/Out" category. In
    // standalone mode it offers none.
    TVariableRecList list;
    Module.AddRecorderVariables(list);
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list[0].Category, QStringLiteral("In/Out"));
    EXPECT_TRUE(list.Contains(QStringLiteral("AIOReadings:Out12vPin")));

    Logic.Standalone = true;
    TVariableRecList none;
    Module.AddRecorderVariables(none);
    EXPECT_EQ(none.Count(), 0);

    // available starts true, so a false afterwards shows the call cleared it. Still in standalone
    // mode, output 1 is refused and input 1 is kept.
    bool available = true;
    Module.IsVariableRecordable(Module.DevState().RealAnalogOutput[1], available);
    EXPECT_FALSE(available);
    available = true;
    Module.IsVariableRecordable(Module.DevState().RealAnalogInput[1], available);
    EXPECT_TRUE(available);
}

TEST_F(AioModule, ConfigurationFilesCarryTheThreeSections) {
    // Configuration files get these three sections in this order.
    TSectionNames sections;
    Module.PrepareFileSections(sections);
    EXPECT_EQ(sections, (TSectionNames{snAIOSettings, snAIOLam1Emulation, snAIOLam2Emulation}));
}

} // namespace
