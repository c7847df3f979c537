// The ECU module's decoders and request layouts, without a link: minimum lengths and their
// messages, release gates, map blocks, action answers, and the session helpers that need no ECU.

#include "module_fixture.h"

#include "variables/variable_rec.h"
#include "devices/ecu/injector_classes.h"

using namespace w5;
using namespace w5::test;

namespace {

using TDecoder = bool (TModuleW5::*)(const TAnswerArray&);

// The minimum is the whole frame length in bytes for a release A ECU. A block decoder's message
// starts with "Block = 0" and reports offset 4 instead of 3, because the block number byte comes
// first.
struct TMinimumCase {
    const char* Decoder;
    uint8_t Code;
    int Minimum;
    TDecoder Decode;
    bool Block; // the message names the repeated block number first
};

// Each row must have Code equal to the decoder's answer code and Decoder equal to the name used in
// its message, because the test builds the expected text from them.
const TMinimumCase kMinimumCases[] = {
    {"Decode_GetSessionVariables", 0x05, 18, &TModuleW5::Decode_GetSessionVariables, false},
    {"Decode_GetReadings", 0x06, 115, &TModuleW5::Decode_GetReadings, false},
    {"Decode_ReadConfiguration", 0x07, 99, &TModuleW5::Decode_ReadConfiguration, false},
    {"Decode_ReadCalibrationParams", 0x09, 18, &TModuleW5::Decode_ReadCalibrationParams, false},
    {"Decode_ReadModel", 0x0B, 72, &TModuleW5::Decode_ReadModel, false},
    {"Decode_ReadMapPetrol", 0x0D, 85, &TModuleW5::Decode_ReadMapPetrol, true},
    {"Decode_GetMapGas", 0x0F, 85, &TModuleW5::Decode_GetMapGas, true},
    {"Decode_ReadCorrection", 0x10, 44, &TModuleW5::Decode_ReadCorrection, true},
    {"Decode_ReadMapCorrsRanges", 0x12, 29, &TModuleW5::Decode_ReadMapCorrsRanges, false},
    {"Decode_ReadMapCorrsValuesB1", 0x14, 77, &TModuleW5::Decode_ReadMapCorrsValuesB1, true},
    {"Decode_ReadMapCorrsValuesB2", 0x15, 77, &TModuleW5::Decode_ReadMapCorrsValuesB2, true},
    {"Decode_ReadDiagnosticParams", 0x18, 5, &TModuleW5::Decode_ReadDiagnosticParams, false},
    {"Decode_ReadActualEepromErrors", 0x1A, 66, &TModuleW5::Decode_ReadActualEepromErrors, false},
    {"Decode_GetFreezeFrames", 0x1C, 60, &TModuleW5::Decode_GetFreezeFrames, false},
    {"Decode_ReadRpmMapPetrol", 0x1D, 45, &TModuleW5::Decode_ReadRpmMapPetrol, true},
    {"Decode_GetRpmMapGas", 0x1F, 45, &TModuleW5::Decode_GetRpmMapGas, true},
    {"Decode_GetATDreadings", 0x20, 18, &TModuleW5::Decode_GetATDreadings, false},
    {"Decode_ReadAdaptCorrsB1", 0x21, 29, &TModuleW5::Decode_ReadAdaptCorrsB1, false},
    {"Decode_GetChangesList", 0x25, 52, &TModuleW5::Decode_GetChangesList, false},
    {"Decode_GetGasInjEffTestReadings", 0x28, 67, &TModuleW5::Decode_GetGasInjEffTestReadings, false},
    {"Decode_ReadOBDAdaptTableB1", 0x29, 29, &TModuleW5::Decode_ReadOBDAdaptTableB1, false},
    {"Decode_ReadOBDAdaptTableB2", 0x2A, 29, &TModuleW5::Decode_ReadOBDAdaptTableB2, false},
};

class EcuModuleMinimum : public EcuModule, public ::testing::WithParamInterface<TMinimumCase> {};

// Setting both last map point indexes to 79 makes the map decoders store every point, so a full
// answer is sure to change some bytes.
TEST_P(EcuModuleMinimum, AnAnswerOfTheMinimumIsDecodedOneByteLessKeepsTheValuesAndIsRegistered) {
    const TMinimumCase& c = GetParam();
    SetRelease('A');
    U("RealLastPetrolMapPointIdx")->SetIntValue(79);
    U("RealLastGasMapPointIdx")->SetIntValue(79);
    // For block decoders, payload byte 0 is set to 0 so the answer names block 0; the other
    // decoders keep the filled byte.
    const int first = c.Block ? 0 : -1;

    const auto before = Snapshot();
    EXPECT_FALSE((Module.*c.Decode)(Filled(c.Code, c.Minimum - 1, 1, first)));
    EXPECT_EQ(Snapshot(), before) << "a short answer changes nothing";
    const QString expected =
        c.Block ? QString("[W5] %1: Block = 0, [Answer] = %2, Offset = 4, Len = %2, Expected = %3")
                      .arg(c.Decoder)
                      .arg(c.Minimum - 1)
                      .arg(c.Minimum)
                : QString("[W5] %1: [Answer] = %2, Offset = 3, Len = %2, Expected = %3")
                      .arg(c.Decoder)
                      .arg(c.Minimum - 1)
                      .arg(c.Minimum);
    EXPECT_EQ(Errors(), QStringList{expected});

    // Clearing the errors first means the empty check below tests only the full-length answer.
    Mgr.ClearSessionErrors();
    EXPECT_TRUE((Module.*c.Decode)(Filled(c.Code, c.Minimum, 1, first)));
    EXPECT_TRUE(Errors().isEmpty());
    // Filled with seed 1 puts k + 1 at payload byte k, so the stored values cannot all match the
    // earlier ones.
    EXPECT_NE(Snapshot(), before) << "the answer's bytes were stored";
}

// The decoder's name becomes the test name, so a failure names the decoder directly.
INSTANTIATE_TEST_SUITE_P(Decoders, EcuModuleMinimum, ::testing::ValuesIn(kMinimumCases),
                         [](const auto& info) { return std::string(info.param.Decoder); });

// ---------------------------------------------------------------- release gates

struct TGateCase {
    char Release;
    int AnswerLength;
    // Stored lists variables that must hold nonzero bytes after decoding; Kept lists variables
    // whose bytes must not change.
    std::vector<const char*> Stored, Kept;
};

class EcuModuleReadingsGates : public EcuModule, public ::testing::WithParamInterface<TGateCase> {};

TEST_P(EcuModuleReadingsGates, LaterFieldsAreReadOnlyFromTheirReleaseAndWhenPresent) {
    const TGateCase& c = GetParam();
    SetRelease(c.Release);
    std::map<std::string, TBytes> before;
    for (const char* n : c.Kept) before[n] = D(n)->RawData();
    // With seed 7 no payload byte is 0, because k + 7 stays at most 127 for payloads of at most
    // 120 bytes. Any field the decoder stores is therefore nonzero.
    ASSERT_TRUE(Module.Decode_GetReadings(Filled(0x06, c.AnswerLength, 7)));
    EXPECT_TRUE(Errors().isEmpty());
    for (const char* n : c.Stored) EXPECT_FALSE(D(n)->RawDataContainsOnly(0)) << n;
    for (const char* n : c.Kept) EXPECT_EQ(D(n)->RawData(), before[n]) << n;
}

// Release A ignores later fields even when a 124-byte answer carries them. Release E on a 115-byte
// answer reads only the release A fields and keeps the rest.
INSTANTIATE_TEST_SUITE_P(
    Releases, EcuModuleReadingsGates,
    ::testing::Values(
        TGateCase{'A', 124, {"RealTransistorEmulatorOnOffMask"}, {"LeftInspectionDistance", "RealBitsInfoToSoft2"}},
        TGateCase{'B', 119, {"LeftInspectionDistance", "RealActualMapCorrsBank2Val"}, {"RealActualTredCorrVal"}},
        // "D" enables the C and D fields but not the E fields.
        TGateCase{'D', 124, {"RealActualTredCorrVal", "RealBitsInfoToSoft2"}, {"RealSystemStateHelper1"}},
        TGateCase{'E', 124, {"RealSystemStateHelper1"}, {}},
        // An E answer cut to the release-A minimum: the later fields are not there to read.
        TGateCase{'E', 115, {"RealEngineLoad"}, {"LeftInspectionDistance", "RealSystemStateHelper1"}}));

// Payload 103 (0xF6) is stored sign-extended as FF F6, which is -10; payload 104 (0x0A) is +10.
TEST_F(EcuModule, ASignedByteBecomesASmallIntegerBySignExtension) {
    SetRelease('C');
    std::vector<uint8_t> p(120, 0);
    p[103] = 0xF6; // -10
    p[104] = 0x0A;
    ASSERT_TRUE(Module.Decode_GetReadings(Frame(0x06, p)));
    EXPECT_EQ(D("RealActualPsysCorrVal")->RawData(), (TBytes{0xFF, 0xF6}));
    EXPECT_EQ(D("RealActualPsysCorrVal")->IntValue(), -10);
    EXPECT_EQ(D("RealActualTgasCorrVal")->IntValue(), 10);
}

// The write is 124 bytes for any release. Byte 1 is the length, byte 2 the command 0x08, and the
// payload starts at byte 3, with the switching rpm 0x04B0 written big-endian at payload 15 and 16.
TEST_F(EcuModule, AConfigurationWriteIsAlways124BytesAndLeavesLaterReleasesAt0) {
    D("ConfigInjectorCorrection1")->SetIntValue(-3);
    D("CamshaftRpmDivider")->SetIntValue(2);
    D("PanelLinBitOptions2")->SetIntValue(1);
    D("ConfigSwitchingRpm")->SetIntValue(0x04B0);

    SetRelease('A');
    TCommandArray a = Module.Prepare_WriteConfiguration();
    ASSERT_EQ(a.size(), 124u);
    EXPECT_EQ(a[1], 124);
    EXPECT_EQ(a[2], 0x08);
    EXPECT_EQ(a[3 + 15], 0x04);
    EXPECT_EQ(a[3 + 16], 0xB0);
    // On a release A ECU, payload bytes 95 to 119 are 0 even though the variables stored there
    // were set.
    for (int k = 95; k < 120; ++k) EXPECT_EQ(a[size_t(3 + k)], 0) << "payload byte " << k;

    SetRelease('D');
    a = Module.Prepare_WriteConfiguration();
    ASSERT_EQ(a.size(), 124u);
    EXPECT_EQ(a[3 + 95], 0xFD) << "the low byte of -3";
    EXPECT_EQ(a[3 + 117], 2);
    EXPECT_EQ(a[3 + 119], 0) << "an E field on a D ECU";
}

// ---------------------------------------------------------------- maps

TEST_F(EcuModule, AMapBlockStoresPointsUpToTheLastIndexAndClearsTheRest) {
    // A class becomes a local value as minimum plus class times step: rpm class 3 gives 800 + 3 x
    // 250 = 1550, and pcol class 4 gives 0.2 + 4 x 0.1 = 0.6.
    SetRelease('D');
    // The decoder reads what the ECU reported: the device state's session and readings.
    D("SessionMinInterestingRpm")->SetIntValue(800);
    D("SessionRpmClassStep")->SetIntValue(250);
    D("SessionMinInterestingPcol")->SetDoubleValue(0.2);
    D("SessionPcolClassStep")->SetDoubleValue(0.1);
    // The last point index is 25, so only points 20 to 25 of block 1 are stored. Points 26 to 39
    // are cleared to 0, including their classes and local values, even though they were preset to
    // 5.
    D("RealLastPetrolMapPointIdx")->SetIntValue(25);
    for (int i = 20; i < 40; ++i) D(qPrintable(QString("MapPetrolPoint_%1_Tb").arg(i)))->SetIntValue(5);

    std::vector<uint8_t> p(82, 0);
    p[0] = 1; // block 1: points 20 … 39
    // Each point takes four payload bytes: a two-byte big-endian time, then the rpm class and the
    // pcol class.
    for (int pos = 0; pos < 20; ++pos) {
        p[size_t(1 + 4 * pos)] = 0x01;
        p[size_t(2 + 4 * pos)] = 0x77;
        p[size_t(3 + 4 * pos)] = 3; // rpm class
        p[size_t(4 + 4 * pos)] = 4; // pcol class
    }
    ASSERT_TRUE(Module.Decode_ReadMapPetrol(Frame(0x0D, p)));
    const auto& map = Module.DevState().FMapPetrol;
    for (int i = 20; i <= 25; ++i) {
        EXPECT_EQ(map[size_t(i)]->Tb()->RawData(), (TBytes{0x01, 0x77})) << i;
        EXPECT_EQ(map[size_t(i)]->LocalRpm()->DoubleValue(), 1550);
        EXPECT_NEAR(map[size_t(i)]->LocalPcol()->DoubleValue(), 0.6, 1e-6);
    }
    for (int i = 26; i < 40; ++i) {
        EXPECT_TRUE(map[size_t(i)]->Tb()->RawDataContainsOnly(0)) << i;
        EXPECT_EQ(map[size_t(i)]->RpmClass()->IntValue(), 0);
        EXPECT_EQ(map[size_t(i)]->LocalRpm()->DoubleValue(), 0);
    }
    EXPECT_EQ(map[19]->Tb()->IntValue(), 0) << "other blocks untouched";
}

// Block k covers points 20k to 20k+19, so block 2 starts at point 40.
TEST_F(EcuModule, TheRepeatedBlockNumberDecidesWhereTheDataGoAndUnknownBlocksAreIgnored) {
    D("RealLastGasMapPointIdx")->SetIntValue(79);
    ASSERT_TRUE(Module.Decode_GetMapGas(Filled(0x0F, 85, 1, 2)));
    EXPECT_FALSE(Module.DevState().FMapGas[40]->Tb()->RawDataContainsOnly(0)) << "block 2 filled";
    EXPECT_TRUE(Module.DevState().FMapGas[0]->Tb()->RawDataContainsOnly(0));

    const auto before = Snapshot();
    // These block numbers fall outside each table. The decoders return false and change nothing,
    // and unlike short answers they register no message.
    EXPECT_FALSE(Module.Decode_GetMapGas(Filled(0x0F, 85, 1, 4)));
    EXPECT_FALSE(Module.Decode_ReadCorrection(Filled(0x10, 44, 1, 5)));
    EXPECT_FALSE(Module.Decode_GetRpmMapGas(Filled(0x1F, 45, 1, 5)));
    // The correction-map table has rows 0 … 11: a block 2 would write past them.
    EXPECT_FALSE(Module.Decode_ReadMapCorrsValuesB1(Filled(0x14, 77, 1, 2)));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Errors().isEmpty());
}

// The count acts as the last position stored: a count of 3 fills positions 0 to 3 and clears
// positions 4 to 9.
TEST_F(EcuModule, ARpmBandStoresPointsUpToItsCount) {
    D("RealGasMapPointsCount3000")->SetIntValue(3);
    ASSERT_TRUE(Module.Decode_GetRpmMapGas(Filled(0x1F, 45, 1, RPM_MAP_BLOCK_3000)));
    const auto& band = Module.DevState().FMapGasRpm[RPM_MAP_BLOCK_3000];
    for (int pos = 0; pos <= 3; ++pos) EXPECT_FALSE(band[size_t(pos)]->Tb()->RawDataContainsOnly(0)) << pos;
    for (int pos = 4; pos < 10; ++pos) EXPECT_TRUE(band[size_t(pos)]->Tb()->RawDataContainsOnly(0)) << pos;
}

// Block 3 covers points 60 to 79. Payload byte 0 is the block number, then each point's time bytes
// and two classes follow in the read layout, and the last payload byte (81) counts the points
// whose data is nonzero: 60 and 61 give 2.
TEST_F(EcuModule, AMapBlockWriteCountsThePointsInUse) {
    const auto& map = Module.DevState().FMapPetrol;
    map[60]->Tb()->SetRawData({0x02, 0x00}, true);
    map[60]->RpmClass()->SetIntValue(5);
    map[61]->PcolClass()->SetIntValue(1);
    const TCommandArray c = Module.Prepare_WriteMapBlock(TModuleW5::cmdWriteMapPetrolBlock, false, MAP_BLOCK_3);
    ASSERT_EQ(c.size(), 86u);
    EXPECT_EQ(c[3], 3);
    EXPECT_EQ(TBytes(c.begin() + 4, c.begin() + 12), (TBytes{0x02, 0x00, 5, 0, 0, 0, 0, 1}));
    EXPECT_EQ(c[3 + 81], 2);
    // Block 4 lies beyond the map, so every byte from the block number on is 0.
    const TCommandArray beyond = Module.Prepare_WriteMapBlock(TModuleW5::cmdWriteMapPetrolBlock, false, 4);
    EXPECT_TRUE(std::all_of(beyond.begin() + 3, beyond.end(), [](uint8_t b) { return b == 0; }));
}

// ---------------------------------------------------------------- gas times from the model

class EcuModuleGasTimes : public EcuModule {
protected:
    // Readings at idle on gas with the model in use; petrol time 3 ms, the ECU's gas time 0x0123.
    TAnswerArray IdleOnGas() {
        // A model option of 2 and a ready idle point make the decoder compute gas times from the
        // model.
        D("ModelBitOptions")->SetIntValue(2);
        D("IdlePointIsReady")->SetIntValue(1);
        std::vector<uint8_t> p(111, 0);
        for (int n = 0; n < 8; ++n) {
            // 561 ticks stand for 3 ms, which is 187 ticks per ms. That rate turns the model's
            // milliseconds back into ticks below.
            p[size_t(2 * n)] = 0x02, p[size_t(2 * n + 1)] = 0x31;      // 561 ticks = 3 ms
            p[size_t(16 + 2 * n)] = 0x01, p[size_t(17 + 2 * n)] = 0x23; // the ECU's own value
        }
        p[54] = 0x02; // a panel LED lit
        p[55] = 3;    // system state
        return Frame(0x06, p);
    }
    // Sets the petrol time Tb and gas time Tg of model points 0, 1, 2 and so on, in order.
    void Model(std::initializer_list<std::pair<double, double>> points) {
        int i = 0;
        for (auto [tb, tg] : points) {
            Module.DevState().FModelPoints[size_t(i)]->Tb()->SetDoubleValue(tb);
            Module.DevState().FModelPoints[size_t(i)]->Tg()->SetDoubleValue(tg);
            ++i;
        }
    }
};

TEST_F(EcuModuleGasTimes, AtIdleOnGasTheGasTimeFollowsTheModel) {
    Model({{0, 1}, {2, 3}, {4, 5}, {8, 9}, {12, 13}, {15, 16}, {25, 26}, {30, 31}, {40, 41}, {50, 51}, {60, 61},
           {70, 71}, {80, 81}, {90, 91}, {100, 101}});
    ASSERT_TRUE(Module.Decode_GetReadings(IdleOnGas()));
    // 1 + 3 x 5 / 4 = 4.75 ms = 888.25 ticks
    EXPECT_EQ(D("RealTimeLPG_1")->RawData(), (TBytes{0x03, 0x78}));
    EXPECT_EQ(D("RealTimeLPG_8")->RawData(), (TBytes{0x03, 0x78}));
}

// All petrol times are 0, so the model gives no usable point and the ECU's 0x0123 is kept.
TEST_F(EcuModuleGasTimes, AModelPointWithoutPetrolTimeFallsBackToTheEcusOwnGasTime) {
    Model({{0, 1}, {0, 3}, {0, 5}, {0, 9}, {0, 13}, {0, 16}, {0, 26}, {0, 31}, {0, 41}, {0, 51}, {0, 61}, {0, 71},
           {0, 81}, {0, 91}, {0, 101}});
    ASSERT_TRUE(Module.Decode_GetReadings(IdleOnGas()));
    EXPECT_EQ(D("RealTimeLPG_1")->RawData(), (TBytes{0x01, 0x23}));
}

TEST_F(EcuModuleGasTimes, OnPetrolTheEcusGasTimeIsShown) {
    Model({{0, 1}, {2, 3}, {4, 5}});
    TAnswerArray a = IdleOnGas();
    // System state 5 replaces 3. The last byte is then recomputed as the 8-bit sum of all earlier
    // bytes, so the edited frame still carries a matching checksum.
    a[3 + 55] = 5;
    a.back() = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i) a.back() = uint8_t(a.back() + a[i]);
    ASSERT_TRUE(Module.Decode_GetReadings(a));
    EXPECT_EQ(D("RealTimeLPG_3")->RawData(), (TBytes{0x01, 0x23}));
}

// ---------------------------------------------------------------- actions

struct TActionCase {
    const char* Name;
    std::vector<uint8_t> Payload; // repeated action number first
    bool Result;
    const char* Message; // registered text, or nullptr
};

class EcuModuleActionAnswers : public EcuModule, public ::testing::WithParamInterface<TActionCase> {};

TEST_P(EcuModuleActionAnswers, TheRepeatedNumberSelectsTheRule) {
    const TActionCase& c = GetParam();
    // Action answers use code 0x04, and payload byte 0 repeats the action number, which picks the
    // length and value rules.
    EXPECT_EQ(Module.Decode_DoAction(Frame(0x04, c.Payload)), c.Result);
    EXPECT_EQ(Errors(), c.Message ? QStringList{c.Message} : QStringList{});
}

// Start 21 is confirmed only by 0xA5, and unlock 29 is accepted only by 0. State 39 needs ten data
// bytes after the number, and rpm 48 needs two. An unknown number, including 0, returns false and
// registers "{case}" with the number.
INSTANTIATE_TEST_SUITE_P(
    Actions, EcuModuleActionAnswers,
    ::testing::Values(
        TActionCase{"ConfirmedStart", {21, 0xA5}, true, nullptr},
        TActionCase{"RefusedStart", {21, 0x00}, false, nullptr},
        TActionCase{"StartWithoutConfirmationByte", {1}, false,
                    "[W5] Decode_DoAction {1B}: Param = 1, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
        TActionCase{"Lock", {28}, true, nullptr},
        TActionCase{"UnlockAccepted", {29, 0}, true, nullptr},
        TActionCase{"UnlockRefused", {29, 3}, false, nullptr},
        TActionCase{"StateTooShort", {39, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
                    "[W5] Decode_DoAction {doACT_APP_GET_STATE}: Param = 39, [Answer] = 14, Offset = 4, Len = 14, "
                    "Expected = 15"},
        TActionCase{"TestModeInit", {41, 7}, true, nullptr},
        TActionCase{"RpmWithOneDataByte", {48, 0x12}, false,
                    "[W5] Decode_DoAction {doACT_APP_getRpmWithoutAverage}: Param = 48, [Answer] = 6, Offset = 4, "
                    "Len = 6, Expected = 7"},
        TActionCase{"PlainAction", {7}, true, nullptr},
        TActionCase{"UnknownNumber", {60}, false, "[W5] Decode_DoAction {case}: Param = 60"},
        TActionCase{"NumberZero", {0, 0xA5}, false, "[W5] Decode_DoAction {case}: Param = 0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EcuModule, ActionAnswersCarryTheirData) {
    // The two rpm bytes are read big-endian: 0x12, 0x34 gives 0x1234.
    EXPECT_TRUE(Module.Decode_DoAction(Frame(0x04, {48, 0x12, 0x34})));
    EXPECT_EQ(Module.RpmWithoutAverage(), 0x1234);
    EXPECT_TRUE(Module.Decode_DoAction(Frame(0x04, {46, 0x0F})));
    EXPECT_EQ(Module.RelayEmulatorOnOffMask(), 0x0F);
    EXPECT_TRUE(Module.Decode_DoAction(Frame(0x04, {31, 0x42})));
    EXPECT_EQ(U("SoftwareMarkers")->IntValue(), 0x42) << "copied to the UI state";
    // In the state answer, the flag byte 0x8B at payload 4 sets the test-mode and normal-mode
    // predicates checked below, and the last data byte, 6, becomes the AIO test result.
    EXPECT_TRUE(Module.Decode_DoAction(Frame(0x04, {39, 0, 0, 0, 0x8B, 1, 2, 3, 4, 5, 6})));
    EXPECT_TRUE(Module.IsTestModeRequest());
    EXPECT_TRUE(Module.IsTestModeInit());
    EXPECT_FALSE(Module.IsTestModeInitCanErr());
    EXPECT_TRUE(Module.IsTestModeActive());
    EXPECT_TRUE(Module.IsNormalModeActive());
    EXPECT_EQ(U("W5TestModeAioResult")->IntValue(), 6);
    EXPECT_TRUE(Module.Decode_DoAction(Frame(0x04, {29, 0})));
    // An accepted unlock asks the manager to refresh the hardware lock.
    EXPECT_TRUE(Mgr.RefreshHardwareLockRequired());
}

struct TPrepareCase {
    TDoActionW5 Action;
    TBytes Expected; // without the checksum placeholder
};

class EcuModuleActionRequests : public EcuModule, public ::testing::WithParamInterface<TPrepareCase> {};

// Request bytes are the preamble 0xC3, the length, the command 4, the action number, then that
// action's data. The values set here supply the data: lock code 0x1234, camshaft rpm 700 (0x02BC),
// relay mask 5 and valve pin 1.
TEST_P(EcuModuleActionRequests, ActionsCarryTheirData) {
    Module.AutoCalibrationParams().InitialOffset = 1.0;
    Module.AutoCalibrationParams().OptionAllCylinders = true;
    Module.AutoCalibrationParams().OptionMazdaCar = true;
    Module.AutoCalibrationParams().MinInjTime = 2.5;
    Module.SetDeviceLockCode(0x1234);
    Module.SetSetRpmFromCamshaft(700);
    Module.SetRelayEmulatorOnOffMask(0x05);
    U("RealValvePin")->SetIntValue(1);
    const TCommandArray c = Module.Prepare_DoAction(GetParam().Action);
    EXPECT_EQ(TBytes(c.begin(), c.end() - 1), GetParam().Expected);
    // The length byte counts the whole command, including the final checksum byte.
    EXPECT_EQ(c[1], c.size());
}

INSTANTIATE_TEST_SUITE_P(Actions, EcuModuleActionRequests,
                         ::testing::Values(TPrepareCase{doACT_APP_autoCalibration_START,
                                                        {0xC3, 10, 4, 1, 0x00, 0xBB, 0x03, 0x01, 0xD3}},
                                           TPrepareCase{doACT_APP_gasInjectorsTest_START, {0xC3, 6, 4, 21, 0xFF}},
                                           TPrepareCase{doACT_APP_setGasValveState, {0xC3, 6, 4, 24, 1}},
                                           TPrepareCase{doACT_APP_lockDevice, {0xC3, 7, 4, 28, 0x12, 0x34}},
                                           TPrepareCase{doACT_APP_setNextInspection, {0xC3, 8, 4, 36, 50, 0x03, 0xE8}},
                                           TPrepareCase{doACT_APP_setGasRelayEmulatorState, {0xC3, 6, 4, 45, 5}},
                                           TPrepareCase{doACT_APP_determineCamshaftRpmDivider,
                                                        {0xC3, 7, 4, 47, 0x02, 0xBC}},
                                           TPrepareCase{doACT_APP_autoSetup_START, {0xC3, 5, 4, 3}}));

// An action with no data rule is still built as a bare request carrying its number, and a message
// naming the number is registered.
TEST_F(EcuModule, AnUnknownActionIsRegisteredAndSentAnyway) {
    const TCommandArray c = Module.Prepare_DoAction(TDoActionW5(49));
    EXPECT_EQ(TBytes(c.begin(), c.end() - 1), (TBytes{0xC3, 5, 4, 49}));
    EXPECT_EQ(Errors(), QStringList{"[W5] Prepare_DoAction {case}: Param = 49"});
}

// ---------------------------------------------------------------- changes list and other answers

TEST_F(EcuModule, AnAllZeroFirstPcCodeMarksTheEcuEmptyEvenWithADate) {
    // A 48-byte payload makes the 52-byte minimum frame. Payload 7 holds a date, but the first PC
    // code bytes are all zero, so the manager marks the device empty.
    std::vector<uint8_t> p(48, 0);
    p[7] = 0x55; // a first date, but no first PC
    ASSERT_TRUE(Module.Decode_GetChangesList(Frame(0x25, p)));
    EXPECT_TRUE(Mgr.EmptyDevice());
    // One nonzero byte in the first PC code is enough to clear the empty mark.
    p[3] = 0x01;
    ASSERT_TRUE(Module.Decode_GetChangesList(Frame(0x25, p)));
    EXPECT_FALSE(Mgr.EmptyDevice());
}

TEST_F(EcuModule, ShortTestAndConverterAnswersKeepThePreviousValues) {
    SetRelease('C');
    const auto before = Snapshot();
    // On a release C ECU the converter readings need 28 bytes rather than release A's 18.
    EXPECT_FALSE(Module.Decode_GetATDreadings(Filled(0x20, 27)));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Errors(), QStringList{"[W5] Decode_GetATDreadings: [Answer] = 27, Offset = 3, Len = 27, Expected = 28"});
    EXPECT_TRUE(Module.Decode_GetATDreadings(Filled(0x20, 28)));
    // With seed 1, payload byte 23 holds 24, which is where the eighth injector's value is read.
    EXPECT_EQ(D("DetectGasInj8ATD")->IntValue(), 24);
}

TEST_F(EcuModule, ErrorMemoryBitsAreSplitIntoTheirFields) {
    SetRelease('A');
    std::vector<uint8_t> p(62, 0);
    // The byte is read from the top bit down: bit 7 is overflow, bits 6 to 3 are the count (5),
    // bits 2 and 1 are the action (2), and bit 0 is recording.
    p[4] = 0b1'0101'10'1; // overflow, 5 occurrences, action 2, recording
    p[5] = 17;
    ASSERT_TRUE(Module.Decode_ReadActualEepromErrors(Frame(0x1A, p)));
    const TEepromError& e = *Module.DevState().FEepromErrors[0];
    EXPECT_EQ(e.RecordingActive()->IntValue(), 1);
    EXPECT_EQ(e.Action()->IntValue(), 2);
    EXPECT_EQ(e.OccursCount()->IntValue(), 5);
    EXPECT_EQ(e.TimeOfLastOccurOverflow()->IntValue(), 1);
    EXPECT_EQ(e.TimeOfLastOccur()->IntValue(), 17);
    // The error write is 36 bytes and packs the same fields into a different layout, giving 18 as
    // its first payload byte.
    const TCommandArray w = Module.Prepare_WriteEepromErrors();
    ASSERT_EQ(w.size(), 36u);
    EXPECT_EQ(w[3], 2 + 16);
}

// ---------------------------------------------------------------- session helpers

TEST_F(EcuModule, AnInjectorTypeFillsItsClassesDriveAndAnUnknownTypeChangesNothing) {
    // Setting the injector type fills its class values at once: type 3 gives full open time
    // 0x0336, PWM frequency 125 and duty 38.
    U("ConfigGasInjectors")->SetIntValue(3); // VALTEK 3 ohm: class 9
    EXPECT_EQ(U("ConfigGasInjFullOpenTime")->RawData(), (TBytes{0x03, 0x36}));
    EXPECT_EQ(U("ConfigGasInjPwmFrequency")->IntValue(), 125);
    EXPECT_EQ(U("ConfigGasInjPwmDuty")->IntValue(), 38);
    // Type 31 has no class, so the values from type 3 remain, and InjectorClassOfType returns
    // nullptr for it and for -1.
    U("ConfigGasInjectors")->SetIntValue(31);
    EXPECT_EQ(U("ConfigGasInjFullOpenTime")->RawData(), (TBytes{0x03, 0x36}));
    EXPECT_EQ(U("ConfigGasInjPwmDuty")->IntValue(), 38);
    EXPECT_EQ(InjectorClassOfType(-1), nullptr);
    EXPECT_EQ(InjectorClassOfType(31), nullptr);
}

TEST_F(EcuModule, BankCaptionsListTheInjectorsOfEachBank) {
    U("ConfigCylindersCount")->SetIntValue(4);
    // Bit n set puts injector n+1 in bank 2; with four cylinders, 0x04 moves injector 3 there and
    // leaves 1, 2 and 4 in bank 1.
    U("BankInjectorBits")->SetIntValue(0x04);
    EXPECT_EQ(Module.GetBankInjectorsString(1), "BANK 1 (Inj: 1, 2, 4)");
    EXPECT_EQ(Module.GetBankInjectorsString(2), "BANK 2 (Inj: 3)");
    U("BankInjectorBits")->SetIntValue(0);
    EXPECT_EQ(Module.GetBankInjectorsString(2), "BANK 2 (None)");
}

TEST_F(EcuModule, StandardSettingsTouchOnlyTheListedSections) {
    U("ConfigGasInjectors")->SetIntValue(9);
    U("ConfigGasLevelSensor")->SetIntValue(7);
    // Only the listed panel section is reset: the level sensor goes from 7 to 3, while the
    // injectors and correction ranges stay as they were.
    Module.SetStandardSettings({snAppPanel});
    EXPECT_EQ(U("ConfigGasLevelSensor")->IntValue(), 3);
    EXPECT_EQ(U("ConfigGasInjectors")->IntValue(), 9);
    EXPECT_EQ(U("CorrPsys_0_Range")->DoubleValue(), 0);

    // An empty list resets every section, including injectors, correction tables, model and idle
    // points, error actions and bank maps.
    Module.SetStandardSettings({});
    EXPECT_EQ(U("ConfigGasInjectors")->IntValue(), 6);
    EXPECT_EQ(U("ConfigReducerTempSensor")->IntValue(), 2);
    EXPECT_EQ(U("CorrPsys_0_Range")->RawData(), TBytes{20});
    EXPECT_EQ(U("CorrPsys_19_Value")->IntValue(), -32);
    EXPECT_EQ(U("CorrTgas_0_Range")->IntValue(), -30);
    EXPECT_EQ(U("CorrRpm_18_Range")->RawData(), TBytes{95});
    EXPECT_EQ(U("CorrPcol_18_Range")->RawData(), TBytes{200});
    EXPECT_EQ(U("CorrTred_18_Range")->IntValue(), 90);
    EXPECT_EQ(U("ModelPoint_6_Tg")->DoubleValue(), 26);
    EXPECT_EQ(U("IdlePoint_1_Tb")->DoubleValue(), 6);
    EXPECT_EQ(U("EepromError_24_Action")->IntValue(), 2);
    EXPECT_EQ(U("EepromError_28_Action")->IntValue(), 1);
    EXPECT_EQ(U("EepromError_8_Action")->IntValue(), 0);
    EXPECT_EQ(Module.UIState().ConfigMapCorrsBank2->RangeY(11)->IntValue(), 60);
    EXPECT_EQ(Module.UIState().ConfigMapCorrsBank1->RangeX(11)->IntValue(), 44);
}

TEST_F(EcuModule, RecorderChannels) {
    TVariableRecList list;
    Module.AddRecorderVariables(list);
    // With the normal logic there are 31 channels. The first, the system state, is permanent and
    // hidden, and the last is the eighth gas time.
    ASSERT_EQ(list.Count(), 31);
    EXPECT_EQ(list[0].Source, D("RealSystemState"));
    EXPECT_TRUE(list[0].Permanent);
    EXPECT_FALSE(list[0].Visible);
    EXPECT_EQ(list[2].Color, 0x4040DAu);
    EXPECT_EQ(list[14].Source, D("RealTempPCB"));
    EXPECT_EQ(list[15].Category, "Readings (petrol)");
    EXPECT_EQ(list[30].Source, D("RealTimeLPG_8"));

    // In standalone mode only 2 channels are added.
    Logic.Standalone = true;
    TVariableRecList standalone;
    Module.AddRecorderVariables(standalone);
    EXPECT_EQ(standalone.Count(), 2);
}

// The fixture connects no compatible module, so the predicates are false and the read calls return
// false.
TEST_F(EcuModule, PredicatesAreFalseWhileTheModuleIsNotCompatible) {
    U("RealSystemWorkType")->SetIntValue(3);
    D("TestAppApplicationType")->SetIntValue(2);
    EXPECT_FALSE(Module.WorkTypeGasInjsEfficiencyTestActive());
    EXPECT_FALSE(Module.AppTypePlus());
    EXPECT_FALSE(Module.GetInfo()) << "no exchange without a compatible module";
    EXPECT_FALSE(Module.ReadCorrectionBlock(CORRECTION_BLOCK_Psys));
}

TEST_F(EcuModule, FileSectionsAddTheConfigurationCalibrationAndTables) {
    TSectionNames s{snAppTest};
    // Sections are added to the given set, which still holds the test section. The readings and
    // diagnostic error sections are never added.
    Module.PrepareFileSections(s);
    for (TSectionName n : {snAppTest, snAppBasic, snAppBank, snAppCalibrCorrsMap, snAppModel, snAppMapGas6000,
                           snAppOBDAdaptTableB2, snAppErrors})
        EXPECT_TRUE(s.Contains(n)) << SectionNameText(n).toStdString();
    EXPECT_FALSE(s.Contains(snAppReadings));
    EXPECT_FALSE(s.Contains(snAppDiagnErrors));
}

} // namespace
