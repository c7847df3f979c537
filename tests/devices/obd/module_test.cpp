// The OBD module's decoders and request layouts without a link: minimum lengths and their
// messages, the fields of newer adapter releases, the settings layout, action answers, and the
// CAN identifier and PID bitmap helpers.

#include "obd_fixture.h"

#include "variables/variable_rec.h"

#include <cmath>

using namespace w5;
using namespace w5::test;

namespace {

using TDecoder = bool (TModuleOBD::*)(const TAnswerArray&);

// Decoder is used both in the expected error text and as the test name. Code is the answer code
// put into the frame. Minimum is the shortest accepted length. Decode is the member function to
// call.
struct TMinimumCase {
    const char* Decoder;
    uint8_t Code;
    int Minimum;
    TDecoder Decode;
};

const TMinimumCase kMinimumCases[] = {
    {"Decode_GetReadings", 0xB1, 66, &TModuleOBD::Decode_GetReadings},
    {"Decode_GetAllErrorsTables", 0xB2, 46, &TModuleOBD::Decode_GetAllErrorsTables},
    {"Decode_ReadConfig", 0xB3, 23, &TModuleOBD::Decode_ReadConfig},
    {"Decode_GetExtdReadings", 0xB6, 67, &TModuleOBD::Decode_GetExtdReadings},
    {"Decode_GetDebugState", 0xB7, 108, &TModuleOBD::Decode_GetDebugState},
};

class ObdModuleMinimum : public ObdModule, public ::testing::WithParamInterface<TMinimumCase> {};

// A frame one byte short must fail and leave the snapshot unchanged. It must log exactly one
// message, in which the answer length and Len are the same number. For Decode_GetReadings that is
// "Len = 65, Expected = 66". The frame of exactly Minimum bytes must then decode and change the
// state.
TEST_P(ObdModuleMinimum, AShortAnswerChangesNothingAndIsRegisteredTheMinimumIsDecoded) {
    const TMinimumCase& c = GetParam();
    Connect('C');
    const auto before = Snapshot();
    const int len = c.Minimum - 1;
    EXPECT_FALSE((Obd.*c.Decode)(Filled(c.Code, len)));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("[OBD] %1: [Answer] = %2, Offset = 3, Len = %2, Expected = %3")
                                        .arg(QLatin1String(c.Decoder))
                                        .arg(len)
                                        .arg(c.Minimum)});
    EXPECT_TRUE((Obd.*c.Decode)(Filled(c.Code, c.Minimum)));
    EXPECT_NE(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Decoders, ObdModuleMinimum, ::testing::ValuesIn(kMinimumCases),
                         [](const auto& info) { return std::string(info.param.Decoder); });

// Fields of newer adapter releases: decoded only when the release has them and the frame holds them.
struct TGateCase {
    // Name becomes the test name. Payload is the field's offset. A decoded field must hold Payload
    // + 1 in its first raw byte, so a field read from the wrong offset fails the check.
    const char* Name;
    char Release;
    uint8_t Code;
    int Length;
    const char* Variable;
    int Payload; // where the field's first byte is
    bool Decoded;
};

// Rows pair a release with a frame length. Release A never takes the newer field. Release B takes
// OBDPIDs41to48 at 67 bytes but not at 66, and leaves the rail pressure at 69 alone at 71 bytes.
// Extended readings need release C, and settings need release B with 28 bytes.
const TGateCase kGateCases[] = {
    {"ReadingsReleaseA", 'A', 0xB1, 76, "OBDBarometricPressure", 71, false},
    {"ReadingsReleaseB", 'B', 0xB1, 76, "OBDBarometricPressure", 71, true},
    {"ReadingsReleaseBShortFrame", 'B', 0xB1, 66, "OBDPIDs41to48", 62, false},
    {"ReadingsReleaseBFirstNewByte", 'B', 0xB1, 67, "OBDPIDs41to48", 62, true},
    {"ReadingsReleaseBRailPressureBeyondFrame", 'B', 0xB1, 71, "OBDFuelRailPressureDiesel", 69, false},
    {"ExtendedReleaseB", 'B', 0xB6, 70, "OBDonBoardTestInfo__[3]", 65, false},
    {"ExtendedReleaseC", 'C', 0xB6, 70, "OBDonBoardTestInfo__[3]", 65, true},
    {"ExtendedReleaseCShortFrame", 'C', 0xB6, 67, "OBDonBoardTestInfo__[1]", 63, false},
    {"SettingsReleaseA", 'A', 0xB3, 28, "OBDAutoClearErrorsType", 23, false},
    {"SettingsReleaseB", 'B', 0xB3, 28, "OBDAutoClearErrorsType", 23, true},
    {"SettingsReleaseBShortFrame", 'B', 0xB3, 27, "OBDAutoClearErrorsType", 23, false},
};

class ObdModuleGates : public ObdModule, public ::testing::WithParamInterface<TGateCase> {};

TEST_P(ObdModuleGates, NewerFieldsAreTakenOnlyWithTheReleaseAndTheBytes) {
    const TGateCase& c = GetParam();
    Connect(c.Release);
    TVariable* v = D(c.Variable);
    const TBytes before = v->RawData();
    // Any code other than 0xB1 or 0xB6 is routed to Decode_ReadConfig, which is how the 0xB3 rows
    // are handled.
    const TDecoder decode = c.Code == 0xB1   ? &TModuleOBD::Decode_GetReadings
                            : c.Code == 0xB6 ? &TModuleOBD::Decode_GetExtdReadings
                                             : &TModuleOBD::Decode_ReadConfig;
    ASSERT_TRUE((Obd.*decode)(Filled(c.Code, c.Length)));
    if (c.Decoded) EXPECT_EQ(v->RawData(0), uint8_t(c.Payload + 1));
    else EXPECT_EQ(v->RawData(), before);
    // Every frame here is at least the decoder's minimum, so a field that is skipped because of
    // the release or the length must log nothing.
    EXPECT_TRUE(Errors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Releases, ObdModuleGates, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ObdModule, ReadingsAreDecodedByTheirPidRules) {
    Connect('B');
    // The payload is 72 bytes, so the release B rail pressure bytes at 69 and 70 are inside it.
    std::vector<uint8_t> p(72, 0);
    p[24] = 0x90;                    // STFT (144 − 128) × 100 / 128 = 12.5 %
    p[28] = 0x2E, p[29] = 0xE3;      // 12003 >> 2 = 3000 r/min
    p[31] = 255;                     // load 100 %
    p[32] = 130;                     // 90 °C
    p[34] = 0;                       // timing −64°
    p[36] = 0x01, p[37] = 0x2C;      // MAF 3.00 g/s
    p[47] = 0x7F, p[48] = 0x80;      // UEGO current 127.5 − 128 = −0.5 mA
    p[56] = 0x03, p[57] = 0xE8;      // 1000 × 2 / 1000 = 2 s
    p[69] = 0x00, p[70] = 0x64;      // diesel rail (0 × 2560 + 100 × 10) / 100 = 10 bar
    ASSERT_TRUE(Obd.Decode_GetReadings(Frame(0xB1, p)));
    EXPECT_DOUBLE_EQ(D("OBDStFtB1")->DoubleValue(), 12.5);
    EXPECT_EQ(D("OBDRPM")->IntValue(), 3000);
    EXPECT_EQ(D("OBDRPM")->RawData(), (TBytes{0x2E, 0xE3})) << "what came is kept";
    EXPECT_DOUBLE_EQ(D("OBDLoad")->DoubleValue(), 100.0);
    EXPECT_DOUBLE_EQ(D("OBDCoolantTemp")->DoubleValue(), 90.0);
    EXPECT_DOUBLE_EQ(D("OBDTimingAdvance")->DoubleValue(), -64.0);
    EXPECT_DOUBLE_EQ(D("OBDMAF")->DoubleValue(), 3.0);
    EXPECT_DOUBLE_EQ(D("OBDLambdaUEGOCurrent1")->DoubleValue(), -0.5);
    EXPECT_DOUBLE_EQ(D("OBDdelayConnectCounter")->DoubleValue(), 2.0);
    EXPECT_DOUBLE_EQ(D("OBDFuelRailPressureDiesel")->DoubleValue(), 10.0);
}

// Each error code is two big-endian bytes read as an int: 0x03, 0x01 gives 0x0301. The freeze
// frame repeats its code at bytes 28 and 29. Its RPM at bytes 39 and 40 uses the same shift by two
// as the live readings: 3000 >> 2 = 750.
TEST_F(ObdModule, ErrorTablesFillTheCodesAndTheFreezeFrame) {
    Connect('B');
    std::vector<uint8_t> p(42, 0);
    p[0] = 0x03, p[1] = 0x01;   // P0301
    p[26] = 0x01, p[27] = 0x71; // last pending: P0171
    p[28] = 0x03, p[29] = 0x01;
    p[30] = 2;                  // closed loop
    p[39] = 0x0B, p[40] = 0xB8; // 3000 >> 2 = 750 r/min
    p[41] = 52;
    ASSERT_TRUE(Obd.Decode_GetAllErrorsTables(Frame(0xB2, p)));
    EXPECT_EQ(D("OBDRecordedError_0")->IntValue(), 0x0301);
    EXPECT_EQ(D("OBDPendingError_6")->IntValue(), 0x0171);
    EXPECT_EQ(D("OBDFreezeFrame_0_ErrorCode")->IntValue(), 0x0301);
    EXPECT_EQ(D("OBDFreezeFrame_0_FuelSysStatB1")->IntValue(), 2);
    EXPECT_EQ(D("OBDFreezeFrame_0_RPM")->IntValue(), 750);
    EXPECT_EQ(D("OBDFreezeFrame_0_Speed")->IntValue(), 52);
}

// ---------------------------------------------------------------- settings layout

TEST_F(ObdModule, ASettingsWriteToReleaseACarriesZerosAfterTheOldLayout) {
    // The request is 38 bytes, with the command 0xB4 at index 2 and the payload from index 3.
    // Config 2 keeps its high five bits and takes the adaptation type in the low three: 0xFF &
    // 0xF8 | 5 = 0xFD. The minimum RPM 0x1234 goes out big-endian. Release A must send zeros for
    // payload bytes 19 to 33, even though the newer variables were set.
    Connect('A');
    D("OBDAllows41to48")->SetIntValue(0xFF);
    D("OBDAutoClearErrorsType")->SetIntValue(3);
    D("OBDConfig_2_EE")->SetIntValue(0xFF);
    D("OBDAdaptType")->SetIntValue(5);
    D("OBDAdaptMinRPM_EE")->SetIntValue(0x1234);
    const TCommandArray c = Obd.Prepare_WriteConfig();
    ASSERT_EQ(c.size(), 38u);
    EXPECT_EQ(c[2], 0xB4);
    EXPECT_EQ(c[3], 0x27) << "OBDAllows01to08 default";
    EXPECT_EQ(c[3 + 10], 0xFD) << "the high bits of config 2 with the adaptation type";
    EXPECT_EQ(c[3 + 17], 0x12);
    EXPECT_EQ(c[3 + 18], 0x34);
    for (int k = 19; k <= 33; ++k) EXPECT_EQ(c[size_t(3 + k)], 0) << "payload byte " << k;
}

// Release B places OBDAllows41to48 at payload byte 19, OBDAllows59to60 at 22 and the auto-clear
// type at 23. Bytes 24 to 33 must match a constant list that none of the variables set here
// change.
TEST_F(ObdModule, ASettingsWriteToReleaseBCarriesTheNewerBytesAndTheFixedTail) {
    Connect('B');
    D("OBDAllows41to48")->SetIntValue(0x40);
    D("OBDAllows59to60")->SetIntValue(0x01);
    D("OBDAutoClearErrorsType")->SetIntValue(3);
    const TCommandArray c = Obd.Prepare_WriteConfig();
    EXPECT_EQ(c[3 + 19], 0x40);
    EXPECT_EQ(c[3 + 22], 0x01);
    EXPECT_EQ(c[3 + 23], 3);
    const std::vector<uint8_t> tail(c.begin() + 3 + 24, c.begin() + 3 + 34);
    EXPECT_EQ(tail, (std::vector<uint8_t>{4, 32, 4, 48, 6, 0, 7, 0, 0, 0}));
}

// 0x8B is 1000 1011 in binary. The high five bits give config 2 as 0x88 and the low three give
// adaptation type 3, the reverse of the packing in the write above.
TEST_F(ObdModule, TheSettingsAnswerSplitsConfigTwoFromTheAdaptationType) {
    Connect('B');
    std::vector<uint8_t> p(24, 0);
    p[10] = 0x8B;
    ASSERT_TRUE(Obd.Decode_ReadConfig(Frame(0xB3, p)));
    EXPECT_EQ(D("OBDConfig_2_EE")->IntValue(), 0x88);
    EXPECT_EQ(D("OBDAdaptType")->IntValue(), 3);
}

// Settings values beyond their raw field are held at its end; NaN cannot be sent.
struct TEncodeCase {
    const char* Name;
    const char* Variable;
    double Value;
    uint8_t Raw;
    double Shown;
};
// These fields are signed bytes. -5 is sent as 0xFB in two's complement, 2.5 becomes 2, and
// out-of-range values stop at 127 (0x7F) and -128 (0x80).
const TEncodeCase kEncodeCases[] = {
    {"SignedInRange", "OBDAdaptStFtBase_EE", -5, 0xFB, -5},
    {"SignedRounded", "OBDAdaptLtFtBaseB1_EE", 2.5, 0x02, 2},
    {"SignedAbove", "OBDAdaptStFtBase_EE", 300, 0x7F, 127},
    {"SignedBelow", "OBDAdaptLtFtBaseB2_EE", -300, 0x80, -128},
};
class ObdEncode : public ObdModule, public ::testing::WithParamInterface<TEncodeCase> {};
// After the raw byte is checked, the value read back must equal that clamped byte and not the
// value that was requested.
TEST_P(ObdEncode, ValuesAreClampedToTheField) {
    const TEncodeCase& c = GetParam();
    U(c.Variable)->SetDoubleValue(c.Value);
    EXPECT_EQ(U(c.Variable)->RawData(0), c.Raw);
    EXPECT_DOUBLE_EQ(U(c.Variable)->DoubleValue(), c.Shown) << "the value shown is the value sent";
}
INSTANTIATE_TEST_SUITE_P(Settings, ObdEncode, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// NaN has no clamped value, so setting it must throw EVariableError rather than store anything.
TEST_F(ObdModule, NaNIsRefused) {
    EXPECT_THROW(U("OBDAdaptStFtBase_EE")->SetDoubleValue(std::nan("")), EVariableError);
}

// ---------------------------------------------------------------- actions

struct TActionCase {
    // Payload starts with the echoed action code, and for most codes a status byte follows. Error
    // is the one expected log line, or nullptr when nothing may be logged.
    const char* Name;
    std::vector<uint8_t> Payload; // echoed code first
    bool Result;
    const char* Error;            // nullptr: none
};
// A status of 0xA5 accepts and 0xA4 refuses without logging anything. Code 10 succeeds with the
// code alone. A frame with only the code is one byte short for detect and clear ("Len = 5,
// Expected = 6"). An unknown code such as 15 fails with a "{case}" message.
const TActionCase kActionCases[] = {
    {"DetectAccepted", {1, 0xA5}, true, nullptr},
    {"DetectShort", {1}, false,
     "[OBD] Decode_DoAction {doACT_OBD_DETECT_PROTOCOL}: Param = 1, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
    {"ConnectRefused", {3, 0xA4}, false, nullptr},
    {"ReadAllAccepted", {9, 0xA5}, true, nullptr},
    {"ClearShort", {5}, false,
     "[OBD] Decode_DoAction {1B}: Param = 5, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"},
    {"SimulationOn", {10}, true, nullptr},
    {"UnknownCode", {15, 0xA5}, false, "[OBD] Decode_DoAction {case}: Param = 15"},
};
class ObdActions : public ObdModule, public ::testing::WithParamInterface<TActionCase> {};
TEST_P(ObdActions, AnswersAreCheckedByTheirCode) {
    const TActionCase& c = GetParam();
    EXPECT_EQ(Obd.Decode_DoAction(Frame(0xB0, c.Payload)), c.Result);
    if (c.Error) EXPECT_EQ(Errors(), QStringList{QString::fromLatin1(c.Error)});
    else EXPECT_TRUE(Errors().isEmpty());
}
INSTANTIATE_TEST_SUITE_P(Codes, ObdActions, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An accepted detection must set FOBDProtocolDetectionStarted on the UI state.
TEST_F(ObdModule, ADetectionTheDeviceAcceptedIsFollowed) {
    EXPECT_TRUE(Obd.Decode_DoAction(Frame(0xB0, {1, 0xA5})));
    EXPECT_TRUE(Obd.UIState().FOBDProtocolDetectionStarted);
}

// A request is 0xC4, then its total length, then 0xB0, the action code, any parameters and a
// trailing 0. Connect adds protocol 5 and is 6 bytes long, while disconnect is 5. An unknown code
// 0 still builds a 5-byte frame but logs a "{case}" error.
TEST_F(ObdModule, TheConnectRequestCarriesTheProtocolAndAnUnknownCodeIsStillSent) {
    D("OBDProtocol_EE")->SetIntValue(5);
    const TCommandArray connect = Obd.Prepare_DoAction(doACT_OBD_CONNECT);
    EXPECT_EQ(connect, (TCommandArray{0xC4, 6, 0xB0, 3, 5, 0}));
    EXPECT_EQ(Obd.Prepare_DoAction(doACT_OBD_DISCONNECT), (TCommandArray{0xC4, 5, 0xB0, 4, 0}));
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(Obd.Prepare_DoAction(TDoActionOBD(0)), (TCommandArray{0xC4, 5, 0xB0, 0, 0}));
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("[OBD] Prepare_DoAction {case}: Param = 0")});
}

// Without Connect every call returns false, and the session failure count stays at zero.
TEST_F(ObdModule, NothingIsSentWhileNotConnected) {
    EXPECT_FALSE(Obd.DoAction(doACT_OBD_CONNECT));
    EXPECT_FALSE(Obd.GetReadings());
    EXPECT_FALSE(Obd.WriteConfig(TModuleOBD::ConfigSections()));
    EXPECT_EQ(Mgr.SessionCommandFailureCount(), 0);
}

// With adapter release C the checks pass against minimum adapter releases B and C and fail against
// D. Even a minimum of "A", "A" fails once the internal module is incompatible, or when
// FUsedOBDwithAdapter is false.
TEST_F(ObdModule, VersionPairsFollowTheParentTheModuleHangsUnder) {
    Connect('C');
    EXPECT_TRUE(Obd.CheckMinReleaseW5andAdapter("D", "B"));
    EXPECT_TRUE(Obd.CheckMinReleaseW5andAdapter("F", "C"));
    EXPECT_FALSE(Obd.CheckMinReleaseW5andAdapter("A", "D"));
    Adapter.SetInternalModuleCompatible(false);
    EXPECT_FALSE(Obd.CheckMinReleaseW5andAdapter("A", "A")) << "the adapter is gone";
    Adapter.SetInternalModuleCompatible(true);
    Obd.FUsedOBDwithAdapter = false;
    EXPECT_FALSE(Obd.CheckMinReleaseW5andAdapter("A", "A")) << "attached under nothing";
}

// The first entry's range follows the STFT rule used above: (0 − 128) × 100 / 128 = −100 and (255
// − 128) × 100 / 128 ≈ 99.22. None of the 35 entries may start out visible or permanent.
TEST_F(ObdModule, TheRecorderOffersTheMainReadings) {
    TVariableRecList list;
    Obd.AddRecorderVariables(list);
    EXPECT_EQ(list.Count(), 35);
    EXPECT_TRUE(list.Contains(QStringLiteral("OBDReadings:OBDRPM")));
    EXPECT_EQ(list[0].Category, QStringLiteral("OBD"));
    EXPECT_DOUBLE_EQ(list[0].RangeMin, -100);
    EXPECT_DOUBLE_EQ(list[0].RangeMax, 99.22);
    for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list[i].Visible || list[i].Permanent);
}

TEST_F(ObdModule, FilesCarryOnlyTheSettings) {
    TSectionNames sections;
    Obd.PrepareFileSections(sections);
    EXPECT_EQ(sections, TSectionNames{snOBDSettings});
}

// ---------------------------------------------------------------- CAN identifiers and PID bitmaps

struct TCanCase {
    // R holds the four identifier register bytes in order, and Id is the identifier expected from
    // them.
    uint8_t R[4];
    uint32_t Id;
};
// Standard: 0xE0 << 3 = 0x700 plus 0xF0 >> 5 = 7 gives 0x707. Extended: R0 << 21, the top three
// bits of R1 << 18, the low two bits of R1 << 15, R2 << 7, and R3 >> 1. 0xE9 = 1110 1001 gives 7
// and 1. Both extended rows have bit 0x08 of R1 set and both standard rows have it clear.
const TCanCase kCanCases[] = {
    {{0xE0, 0xF0, 0x00, 0x00}, 0x707}, // standard frame: (0xE0 shl 3) or (0xF0 shr 5)
    {{0xFD, 0x00, 0x00, 0x00}, 0x7E8},
    {{0xC3, 0x18, 0x5A, 0x03}, (0xC3u << 21) | (0u << 18) | (0u << 15) | (0x5Au << 7) | 1u},
    {{0x01, 0xE9, 0x00, 0x00}, (1u << 21) | (7u << 18) | (1u << 15)},
};
class CanId : public ::testing::TestWithParam<TCanCase> {};
TEST_P(CanId, FollowsTheIdentifierRegisterLayout) {
    const TCanCase& c = GetParam();
    EXPECT_EQ(TModuleOBD::CalculateCANid(c.R[0], c.R[1], c.R[2], c.R[3]), c.Id);
}
INSTANTIATE_TEST_SUITE_P(Registers, CanId, ::testing::ValuesIn(kCanCases));

// Request identifiers are 0x7E0 + n for n from 0 to 7, and any other n gives 0. The bitmap lists
// 32 PIDs from start + 1, most significant bit first, and writes "xx" for clear bits: 0x80 in the
// first byte shows "01", and bit 0 of the last byte after start 0x20 shows "40". The count adds
// the set bits: 0xBE has 6, 0x7F has 7 and 0x01 has 1.
TEST(ObdHelpers, StandardRequestIdentifiersAndPidBitmaps) {
    EXPECT_EQ(TModuleOBD::ConvertNumbertToCANid(0), 0x7E0u);
    EXPECT_EQ(TModuleOBD::ConvertNumbertToCANid(7), 0x7E7u);
    EXPECT_EQ(TModuleOBD::ConvertNumbertToCANid(8), 0u);
    EXPECT_EQ(TModuleOBD::ConvertNumbertToCANid(-1), 0u);
    QString expected = QStringLiteral("01 ");
    for (int i = 0; i < 31; ++i) expected += QStringLiteral("xx ");
    EXPECT_EQ(TModuleOBD::DecodePIDsOrAllows(0x00, 0x80, 0, 0, 0), expected);
    EXPECT_TRUE(TModuleOBD::DecodePIDsOrAllows(0x20, 0, 0, 0, 0x01).endsWith(QStringLiteral("xx 40 ")));
    EXPECT_EQ(TModuleOBD::CalculateNumberOfPIDsOrAllows(0xBE, 0x7F, 0x01, 0), 6 + 7 + 1);
}

} // namespace
