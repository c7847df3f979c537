/*
 * Checks how a W5 ECU's identity is decoded and turned into text. A TDeviceInfo holds the identity
 * variables and registers itself in a TSupportedDevices list. TIdentityW5 wraps that info together
 * with the EcuStates fixture's device state, UI state and stub context. Each test writes raw bytes
 * into the variables through Set and then checks several things: the version, serial-number and
 * summary texts, the static code-to-text tables, the product, application, service-mode and
 * minimum-version checks, and the decoding of test and info answers. A short answer must be
 * refused, must leave every value as it was, and must register exactly one message through the reg
 * callback.
 */
#include "devices/ecu/identity.h"

#include "ecu_fixture.h"

#include <QStringList>

using namespace w5;
using namespace w5::test;

namespace {

// Gives fixed answers, so a test can see that a call on the info object was forwarded to the main
// module (GetAppFirmwareVersion yields "app").
struct ModuleStub : IDeviceMainModule {
    QString GetAppFirmwareVersion(TVersionAppFormatOption) override { return "app"; }
    QString GetBootFirmwareVersion(TVersionBootFormatOption) override { return "boot"; }
    QString GetModuleName() override { return "W5"; }
    bool GetTest(bool) override { return true; }
    bool GetInfo() override { return true; }
    bool GoToBootloader() override { return false; }
};

// Every test starts with the identity's display handlers attached; the constructor body runs after
// all members below have been built.
class Identity : public EcuStates {
protected:
    Identity() { id.AttachDisplayHandlers(); }

    // Stores the ints as the variable's raw bytes; Bytes truncates each int to its low byte, so
    // 0x12D687 must be passed as four separate bytes.
    void Set(TVariable* v, std::initializer_list<int> raw) { v->SetRawData(Bytes(raw), true); }
    // An info answer: frame header, the given payload bytes (the rest 0), checksum.
    TBytes InfoAnswer(int length, char release, std::initializer_list<std::pair<int, int>> payload = {}) {
        // The frame starts all zero, so any payload byte a test does not name is 0.
        TBytes a(size_t(length), 0);
        a[0] = 0xD3;
        a[1] = uint8_t(length);
        a[2] = 0x02;
        // Payload offsets count from byte 3, so the release letter is payload byte 3 (frame byte
        // 6) and an entry such as {2, 0x2A} lands in frame byte 5.
        a[3 + 3] = uint8_t(release);
        for (auto [i, b] : payload) a[size_t(3 + i)] = uint8_t(b);
        return a;
    }

    TSupportedDevices devices;
    ModuleStub module;
    // Members are built in declaration order, so info exists (and is registered in devices) before
    // id takes a reference to it.
    TDeviceInfo info{&module, &ui, &devices};
    TIdentityW5 id{info, dev, ui, ctx};
    QStringList registered;
    // Collects each registered error text so a test can count the messages and compare their exact
    // wording.
    TRegisterSessionCommandError reg = [this](const QString& t) { registered << t; };
};

// Every identity variable is named "DevInfo:" plus the module name "W5" plus the field name, and
// the UI list returns the same pointer. The loop adds one for each field named W5Tester..., so
// exactly 10 such fields must exist, and only those are not persistable.
TEST_F(Identity, VariablesAreNamedAfterTheModuleAndTesterDataIsNotPersistable) {
    EXPECT_EQ(info.AppMainVersion()->FullName(), "DevInfo:W5AppMainVersion");
    EXPECT_EQ(ui.Variable("DevInfo:W5MinSoftVer_Build"), info.MinSoftVer_Build());
    EXPECT_EQ(info.AppDateCompilation()->DataLength(), 11);
    EXPECT_EQ(info.BootTimeCompilation()->DataLength(), 8);
    EXPECT_EQ(info.TesterSerialNumber()->DataLength(), 4);
    int tester = 0;
    for (int f = 0; f < TDeviceInfo::FieldCount; ++f) {
        TVariable* v = info.Field(TDeviceInfo::TField(f));
        EXPECT_EQ(v->Persistable(), !v->Name().startsWith("W5Tester")) << v->Name().toStdString();
        tester += v->Name().startsWith("W5Tester");
    }
    EXPECT_EQ(tester, 10);
    EXPECT_EQ(devices.DevicesList(), std::vector<TDeviceInfo*>{&info});
    EXPECT_EQ(info.GetAppFirmwareVersion(foFull), "app") << "forwarded to the main module";
}

// A second TDeviceInfo joins the shared registry when it is built and leaves it when it goes out
// of scope, so the count goes from 2 back to 1.
TEST_F(Identity, RegistryForgetsAnIdentityThatIsGone) {
    {
        TVariableList other;
        TDeviceInfo second(&module, &other, &devices);
        EXPECT_EQ(devices.DevicesList().size(), 2u);
    }
    EXPECT_EQ(devices.DevicesList().size(), 1u);
}

struct VersionCase {
    int Main;
    char Release;
    int Revision;
    TVersionAppFormatOption Option;
    const char* Text;
};
// Each case writes the main, release and revision bytes and compares the text produced by one
// format option.
class AppVersion : public Identity, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AppVersion, Formats) {
    const auto& c = GetParam();
    Set(info.AppMainVersion(), {c.Main});
    Set(info.AppReleaseVersion(), {c.Release});
    Set(info.AppRevisionVersion(), {c.Revision});
    EXPECT_EQ(id.GetAppFirmwareVersion(c.Option), c.Text);
}

// The main byte's high nibble and low nibble are printed as decimal numbers: 0x12 gives 1 and 2,
// and 0x2A gives 2 and 10. The dotted options give "1.2" or "2.10", the joined ones give "12" or
// "210", and the release letter and " r" plus the revision are appended where the option includes
// them.
INSTANTIATE_TEST_SUITE_P(Options, AppVersion,
                         ::testing::Values(VersionCase{0x12, 'a', 3, foFull, "1.2a r3"},
                                           VersionCase{0x12, 'a', 3, foMainRelease, "12a"},
                                           VersionCase{0x12, 'a', 3, foMainVersion, "1.2"},
                                           VersionCase{0x12, 'a', 3, foMain, "12"},
                                           VersionCase{0x12, 'a', 3, foMainVerRelease, "1.2a"},
                                           VersionCase{0x2A, 'b', 7, foFull, "2.10b r7"},
                                           VersionCase{0x2A, 'b', 7, foMainRelease, "210b"}));

// The same nibble rule applies to the variable's own Formatted text, and the boot version follows
// it too (1, 4, 2 gives "1.4 r2"). A family code with no name is shown in brackets ("[42]").
// Compilation dates stored as "Mon DD YYYY" text are shown as YYYY-MM-DD.
TEST_F(Identity, VersionTextsOfTheVariables) {
    Set(info.AppMainVersion(), {0x2A});
    Set(info.AppReleaseVersion(), {0x61});
    EXPECT_EQ(info.AppMainVersion()->Formatted(), "2.10");
    EXPECT_EQ(info.AppReleaseVersion()->Formatted(), "a");
    Set(dev.V("TestAppReleaseVersion"), {'c'});
    EXPECT_EQ(dev.V("TestAppReleaseVersion")->Formatted(), "c");
    Set(info.BootMainVersion(), {1});
    Set(info.BootReleaseVersion(), {4});
    Set(info.BootRevisionVersion(), {2});
    EXPECT_EQ(id.GetBootFirmwareVersion(bfoFull), "1.4 r2");
    EXPECT_EQ(id.GetBootFirmwareVersion(bfoVersion), "1.4");
    EXPECT_EQ(id.GetBootFirmwareVersion(bfoMain), "14");
    Set(info.AppProductFamilyName(), {99});
    Set(info.BootProductFamilyName(), {1});
    Set(info.BootCompatAppFamily(), {42});
    EXPECT_EQ(info.AppProductFamilyName()->Formatted(), "W5");
    EXPECT_EQ(info.BootProductFamilyName()->Formatted(), "Bootlader");
    EXPECT_EQ(info.BootCompatAppFamily()->Formatted(), "[42]");
    EXPECT_EQ(TDeviceInfo::GetProductFamilyString(98), "Adapter");
    static_cast<TStringVariable*>(info.AppDateCompilation())->SetStringValue("Jan 05 2015");
    EXPECT_EQ(info.AppDateCompilation()->Formatted(), "2015-01-05");
    static_cast<TStringVariable*>(info.BootDateCompilation())->SetStringValue("Dec 31 2009");
    EXPECT_EQ(info.BootDateCompilation()->Formatted(), "2009-12-31");
}

struct CodeTextCase {
    QString (*Op)(int, bool);
    int Code;
    const char* Long;
    const char* Short;
};
class CodeTexts : public ::testing::TestWithParam<CodeTextCase> {};

// Every table function takes the code and a short flag. For an unknown code both forms give
// "ERROR[n]", except the tables that answer "---".
TEST_P(CodeTexts, LongAndShort) {
    const auto& c = GetParam();
    EXPECT_EQ(c.Op(c.Code, false), c.Long);
    EXPECT_EQ(c.Op(c.Code, true), c.Short);
}

// Application type 1 has an empty short form ("std" long), so a summary built from short texts
// shows nothing for it.
INSTANTIATE_TEST_SUITE_P(
    Operations, CodeTexts,
    ::testing::Values(
        CodeTextCase{TIdentityW5::GetProductNameString, 0, "PRODUCTION", "PROD"},
        CodeTextCase{TIdentityW5::GetProductNameString, 3, "SOLAN_W5", "SOLAN_W5"},
        CodeTextCase{TIdentityW5::GetProductNameString, 5, "BNQ", "BNQ"},
        CodeTextCase{TIdentityW5::GetProductNameString, 9, "ERROR[9]", "ERROR[9]"},
        CodeTextCase{TIdentityW5::GetKitTypeString, 1, "STANDARD", "STANDARD"},
        CodeTextCase{TIdentityW5::GetKitTypeString, 2, "ERROR[2]", "ERROR[2]"},
        CodeTextCase{TIdentityW5::GetApplicationTypeString, 1, "std", ""},
        CodeTextCase{TIdentityW5::GetApplicationTypeString, 3, "PRO", "PRO"},
        CodeTextCase{TIdentityW5::GetApplicationTypeString, 4, "ERROR[4]", "ERROR[4]"},
        CodeTextCase{TIdentityW5::GetHardwareCylindersString, 2, "6", "6"},
        CodeTextCase{TIdentityW5::GetEmulatorTypeString, 0, "PRODUCTION", "PROD"},
        CodeTextCase{TIdentityW5::GetEmulatorTypeString, 3, "RL", "RL"},
        CodeTextCase{TIdentityW5::GetDeviceTypeString, 2, "XS128", "XS"},
        CodeTextCase{TIdentityW5::GetDeviceTypeString, 4, "---", "---"},
        CodeTextCase{TIdentityW5::GetSoftwareOptionsString, 1, "W5_ver1", "W5v1"},
        CodeTextCase{TIdentityW5::GetHardwareOptionsString, 0, "UNKNOWN", "UNK"},
        CodeTextCase{TIdentityW5::GetHardwareVersionString, 7, "---", "---"}));

// GetFullSN keeps the last five decimal digits of the big-endian four-byte serial: 0x0012D687 is
// 1234567 and gives "34567". It then adds the product name as two digits and month and year as two
// digits each; the day is not part of the serial.
TEST_F(Identity, SerialNumberAndDescriptions) {
    Set(info.TesterSerialNumber(), {0, 0, 0, 123});
    Set(info.TesterProductName(), {2});
    Set(info.TesterProductionMonth(), {3});
    Set(info.TesterProductionYear(), {11});
    Set(info.TesterProductionDay(), {9});
    EXPECT_EQ(id.GetFullSN(true), "00123-02-0311");
    EXPECT_EQ(id.GetFullSN(false), "00123020311");
    Set(info.TesterSerialNumber(), {0x00, 0x12, 0xD6, 0x87}); // 1234567
    EXPECT_EQ(id.GetFullSN(true), "34567-02-0311");
    EXPECT_EQ(info.TesterSerialNumber()->Formatted(), "1234567");
    EXPECT_EQ(info.TesterProductName()->Formatted(), "ZEL");

    Set(info.TesterSerialNumber(), {0, 0, 0, 123});
    Set(info.HardwareType(), {1});
    Set(info.TesterEmulatorType(), {2});
    Set(info.TesterHardwareCylinders(), {1});
    Set(info.TesterApplicationType(), {2});
    Set(info.TesterKitType(), {0});
    Set(ui.V("AppDeviceType"), {1});
    Set(ui.V("AppSoftOptions"), {1});
    Set(ui.V("AppHardwareOptions"), {0});
    Set(ui.V("AppHardwareVersion"), {1});
    Set(info.AppMainVersion(), {0x2A});
    Set(info.AppReleaseVersion(), {'b'});
    // The application line adds a third group (1 1 0) after the hardware group, built from the
    // device type, software options and hardware options set above. The bootloader line stops
    // after the hardware group, and fitUnknown replaces both values with "(unknown)".
    EXPECT_EQ(id.GetFullInfo(fitApplication),
              "Serial number: 00123020311  |  Hardware: 1 94R 4 09/03/11  |  1 1 0");
    EXPECT_EQ(id.GetFullInfo(fitBootloader), "Serial number: 00123020311  |  Hardware: 1 94R 4 09/03/11");
    EXPECT_EQ(id.GetFullInfo(fitUnknown), "Serial number: (unknown)  |  Hardware: (unknown)");
    EXPECT_EQ(id.GetFullVersionString(false), "212 0111 210b W5v1 [2-PROD] 94R");
    // With kit type 1 and emulator type 1, the version string's first group changes from 212 to
    // 211, the bracket loses its "-PROD" part and the last group is empty.
    Set(info.TesterKitType(), {1});
    Set(info.TesterEmulatorType(), {1});
    EXPECT_EQ(id.GetFullVersionString(false), "211 0111 210b W5v1 [2] ");
    EXPECT_EQ(id.GetCustomProductVersion(), 2);
}

struct ProductCase {
    int Build, Device;
    bool Valid;
    const char* Supported;
};
class ProductName : public ::testing::TestWithParam<ProductCase> {};

// The static check reports whether the build serves the device's product and always fills
// supported with the build's product list.
TEST_P(ProductName, BuildServesItsSet) {
    const auto& c = GetParam();
    QString supported;
    EXPECT_EQ(TIdentityW5::CheckProductNameValid(c.Build, c.Device, supported), c.Valid);
    EXPECT_EQ(supported, c.Supported);
}

// Build 1 serves products 1 and 3, and build 5 accepts any device code. Builds with no list (0, 7)
// are refused and report "{?}" followed by the build number.
INSTANTIATE_TEST_SUITE_P(Builds, ProductName,
                         ::testing::Values(ProductCase{1, 1, true, "1, 3"}, ProductCase{1, 3, true, "1, 3"},
                                           ProductCase{1, 2, false, "1, 3"}, ProductCase{2, 2, true, "2"},
                                           ProductCase{2, 1, false, "2"}, ProductCase{3, 3, true, "3"},
                                           ProductCase{4, 5, false, "4"}, ProductCase{5, 0, true, "5"},
                                           ProductCase{5, 9, true, "5"}, ProductCase{0, 0, false, "{?}0"},
                                           ProductCase{7, 7, false, "{?}7"}));

// The member check compares the connected ECU's product against this build, which serves product
// 2, so product 1 is refused.
TEST_F(Identity, ChecksOfTheConnectedEcu) {
    QString text;
    Set(info.TesterProductName(), {2});
    EXPECT_TRUE(id.CheckProductNameValid(text)) << "this build serves product 2";
    Set(info.TesterProductName(), {1});
    EXPECT_FALSE(id.CheckProductNameValid(text));

    // Only application types 1 to 3 pass, and the supported text is the same for valid and invalid
    // types.
    for (int type = 0; type < 6; ++type) {
        Set(info.TesterApplicationType(), {type});
        EXPECT_EQ(id.CheckApplicationTypeValid(text), type >= 1 && type <= 3) << type;
        EXPECT_EQ(text, "std, PLUS, PRO");
    }

    // Service mode counts as active only when the tester field is exactly 1 and the context
    // reports a compatible module; value 2 or an incompatible module gives false.
    Set(info.TesterServiceMode(), {1});
    EXPECT_TRUE(id.ServiceModeActive());
    ctx.compatible = false;
    EXPECT_FALSE(id.ServiceModeActive());
    ctx.compatible = true;
    Set(info.TesterServiceMode(), {2});
    EXPECT_FALSE(id.ServiceModeActive());
}

struct FirmwareCase {
    char Release;
    std::vector<int> MinSoft;
    const char* Program;
    bool Compatible;
    bool Warn;
};
class FirmwareSoftware : public Identity, public ::testing::WithParamInterface<FirmwareCase> {};

// IncompatibleFirmwareSoftware always fills f with the ECU's minimum software version as four
// dotted numbers and s with the given program version. It returns true only when a warning
// applies.
TEST_P(FirmwareSoftware, ComparesTheFourNumbers) {
    const auto& c = GetParam();
    ctx.compatible = c.Compatible;
    Set(info.AppReleaseVersion(), {c.Release});
    Set(info.MinSoftVer_Major(), {c.MinSoft[0]});
    Set(info.MinSoftVer_Minor(), {c.MinSoft[1]});
    Set(info.MinSoftVer_Release(), {c.MinSoft[2]});
    Set(info.MinSoftVer_Build(), {c.MinSoft[3]});
    QString f, s;
    EXPECT_EQ(id.IncompatibleFirmwareSoftware(f, s, c.Program), c.Warn);
    EXPECT_EQ(f, QString("%1.%2.%3.%4").arg(c.MinSoft[0]).arg(c.MinSoft[1]).arg(c.MinSoft[2]).arg(c.MinSoft[3]));
    EXPECT_EQ(s, c.Program);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareSoftware,
    ::testing::Values(FirmwareCase{'D', {1, 2, 10, 0}, "1.2.9.0", true, true}, // as texts it would sort lower
                      FirmwareCase{'d', {1, 2, 9, 0}, "1.2.10.0", true, false},
                      FirmwareCase{'E', {1, 2, 9, 0}, "1.2.9.0", true, false},
                      FirmwareCase{'E', {2, 0, 0, 0}, "1.9.9.9", true, true},
                      FirmwareCase{'C', {9, 0, 0, 0}, "1.0.0.0", true, false},
                      FirmwareCase{'D', {9, 0, 0, 0}, "1.0.0.0", false, false}));

TEST(Versions, CompareNumerically) {
    EXPECT_EQ(TIdentityW5::CompareVersions("1.2.10.0", "1.2.9.0"), 1);
    EXPECT_EQ(TIdentityW5::CompareVersions("1.2.9.0", "1.2.9"), 0);
    EXPECT_EQ(TIdentityW5::CompareVersions("0.9.0.0", "0.10.0.0"), -1);
    EXPECT_EQ(TIdentityW5::ProgramFileVersion().count('.'), 3);
}

// ---------------------------------------------------------------- answers

TEST_F(Identity, TestAnswerNeedsTheLengthOfItsRelease) {
    // A release A test answer is 7 bytes: header 0xD3, length, code 0x01, main 0x2A, release 'a',
    // compatible boot version 3, and a final byte.
    const TBytes releaseA = Bytes({0xD3, 7, 0x01, 0x2A, 'a', 3, 0x00});
    ASSERT_TRUE(id.DecodeTest(releaseA, reg));
    EXPECT_EQ(dev.V("TestAppMainVersion")->IntValue(), 0x2A);
    EXPECT_EQ(dev.V("TestAppReleaseVersion")->Formatted(), "a");
    EXPECT_EQ(dev.V("TestAppCompatBootVersion")->IntValue(), 3);
    EXPECT_TRUE(registered.isEmpty());

    // release B: 16 bytes; 15 leave everything as it was
    TBytes releaseB = Bytes({0xD3, 16, 0x01, 0x31, 'b', 4, 99, 2, 3, 0x10, 'a', 1, 0x20, 'c', 2, 0x00});
    // Release B needs 16 bytes. The 15-byte cut is refused, the main version keeps 0x2A, and one
    // message names the answer length, offset 3 and the expected 16.
    const TBytes shortB(releaseB.begin(), releaseB.end() - 1);
    EXPECT_FALSE(id.DecodeTest(shortB, reg));
    EXPECT_EQ(dev.V("TestAppMainVersion")->IntValue(), 0x2A);
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0], "[W5] Decode_GetTest: [Answer] = 15, Offset = 3, Len = 15, Expected = 16");
    ASSERT_TRUE(id.DecodeTest(releaseB, reg));
    EXPECT_EQ(dev.V("TestAppProductFamilyName")->IntValue(), 99);
    EXPECT_EQ(dev.V("TestAppAIORevisionVersion")->IntValue(), 2);
    EXPECT_EQ(dev.V("TestAppOBDReleaseVersion")->IntValue(), 'a');

    // Six bytes is one short of even release A's 7, so the answer is refused and a second message
    // is registered.
    EXPECT_FALSE(id.DecodeTest(Bytes({0xD3, 6, 0x01, 0x2A, 'a', 0}), reg));
    EXPECT_EQ(registered.size(), 2);
}

TEST_F(Identity, InfoAnswerOfReleaseC) {
    Set(info.TesterServiceMode(), {1});
    // Payload bytes 5 to 12 carry the time text and bytes 13 to 23 the date text, matching the 8-
    // and 11-byte lengths checked earlier. Bytes 53 to 56 hold the big-endian serial 123.
    const TBytes answer = InfoAnswer(68, 'c',
                                     {{0, 99}, {2, 0x2A}, {4, 7}, {5, 'H'}, {12, 'S'}, {13, 'J'}, {23, '5'}, {26, 2},
                                      {48, 2}, {53, 0}, {54, 0}, {55, 0}, {56, 123}, {57, 11}, {58, 3}, {59, 9},
                                      {60, 1}, {61, 1}, {62, 0}, {63, 1}});
    ASSERT_TRUE(id.DecodeInfo(answer, reg));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(info.AppProductFamilyName()->Formatted(), "W5");
    EXPECT_EQ(info.AppMainVersion()->Formatted(), "2.10");
    EXPECT_EQ(id.GetAppFirmwareVersion(foFull), "2.10c r7");
    // The string value ends at the first zero byte, while RawData keeps all eight bytes, so 'S' is
    // still at index 7.
    EXPECT_EQ(static_cast<TStringVariable*>(info.AppTimeCompilation())->StringValue(), "H") << "up to the first zero";
    EXPECT_EQ(info.AppTimeCompilation()->RawData(0), 'H');
    EXPECT_EQ(info.AppTimeCompilation()->RawData(7), 'S');
    EXPECT_EQ(info.AppDateCompilation()->RawData(0), 'J');
    EXPECT_EQ(info.AppDateCompilation()->RawData(10), '5');
    EXPECT_EQ(info.BootMainVersion()->IntValue(), 2);
    EXPECT_EQ(id.GetFullSN(true), "00123-02-0311");
    EXPECT_EQ(dev.V("AppDeviceType")->Formatted(), "XDG128");
    EXPECT_EQ(info.HardwareType()->IntValue(), 1) << "a copy of the hardware version";
    // Service mode had been set to 1 before decoding; a release C answer sets it back to 0.
    EXPECT_EQ(info.TesterServiceMode()->IntValue(), 0) << "a release C ECU has no service mode";
}

TEST_F(Identity, InfoAnswerOfReleaseDCarriesServiceModeAndMinimumVersion) {
    const TBytes answer = InfoAnswer(73, 'D', {{64, 1}, {65, 1}, {66, 2}, {67, 10}, {68, 0}});
    ASSERT_TRUE(id.DecodeInfo(answer, reg));
    EXPECT_TRUE(id.ServiceModeActive());
    QString f, s;
    EXPECT_TRUE(id.IncompatibleFirmwareSoftware(f, s, "1.2.9.0"));
    EXPECT_EQ(f, "1.2.10.0");
}

// Each answer is one byte below its release's length (68 for c, 73 for d). Both are refused, each
// registers its own message, and the earlier main version and device type stay as they were.
TEST_F(Identity, ShortInfoAnswersChangeNothing) {
    Set(info.AppMainVersion(), {0x11});
    Set(dev.V("AppDeviceType"), {3});
    EXPECT_FALSE(id.DecodeInfo(InfoAnswer(67, 'c', {{2, 0x2A}, {60, 1}}), reg));
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0], "[W5] Decode_GetInfo: [Answer] = 67, Offset = 3, Len = 67, Expected = 68");
    // a release D answer must carry its five extra bytes
    EXPECT_FALSE(id.DecodeInfo(InfoAnswer(72, 'd', {{2, 0x2A}, {60, 1}}), reg));
    ASSERT_EQ(registered.size(), 2);
    EXPECT_EQ(registered[1], "[W5] Decode_GetInfo: [Answer] = 72, Offset = 3, Len = 72, Expected = 73");
    EXPECT_EQ(info.AppMainVersion()->IntValue(), 0x11);
    EXPECT_EQ(dev.V("AppDeviceType")->IntValue(), 3);
}

} // namespace
