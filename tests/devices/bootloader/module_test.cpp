// The bootloader module without a link: its contract towards the manager, the layouts of its
// requests and the decoding of its answers into its state and the W5 module's device information.

#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"

#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <map>

using namespace w5;

namespace {

// Fixture with a W5 module and a bootloader sharing one manager, with no open port. SetDevice
// points the bootloader at the W5 module's device information, which is where its info answer is
// decoded to.
class BootModule : public ::testing::Test {
protected:
    BootModule() {
        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic);
        Boot.SetDevice(&W5.Info());
        test::MergeModules(Mgr, Logic);
    }

    // A whole answer frame: preamble, length, code, payload, checksum.
    static TAnswerArray Frame(uint8_t code, const std::vector<uint8_t>& payload) {
        // For example, three payload bytes give a seven-byte frame, the GetTest minimum.
        return test::AnswerFrame(0xBF, code, payload);
    }
    // An answer of `length` bytes whose payload byte k is k + 1.
    static TAnswerArray Filled(uint8_t code, int length) {
        // Filled(0x02, 66) gives 62 payload bytes holding 1 to 62.
        std::vector<uint8_t> p(size_t(std::max(length - 4, 0)));
        for (size_t k = 0; k < p.size(); ++k) p[k] = uint8_t(k + 1);
        return Frame(code, p);
    }
    // The raw bytes of the bootloader's device state and the device information.
    std::map<QString, TBytes> Snapshot() {
        // The device information fields are included because GetInfo writes there, not only into
        // the bootloader's own state.
        std::map<QString, TBytes> s;
        for (int i = 0; i < Boot.DevState().VariableCount(); ++i)
            s[Boot.DevState().Variable(i)->FullName()] = Boot.DevState().Variable(i)->RawData();
        for (int f = 0; f < TDeviceInfo::FieldCount; ++f) {
            const TVariable* v = W5.Info().Field(TDeviceInfo::TField(f));
            s[v->FullName()] = v->RawData();
        }
        return s;
    }
    QStringList Errors() const { return Mgr.SessionCommandErrors(); }

    TManager Mgr;
    test::TTestLogic Logic;
    TW5Protocol W5Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    // Bootloader requests start with 0xBE, and its answers start with 0xBF, the byte Frame puts
    // first.
    TW5Protocol BootProtocol{&Mgr.ComPort(), 0xBE, 0xBF, 0xEE, 6};
    TModuleW5 W5{&W5Protocol, Mgr.InternalDevState(), &Logic.UI};
    TModuleBootloader Boot{&BootProtocol, Mgr.InternalDevState(), &Logic.UI};
};

// ---------------------------------------------------------------- contract

TEST_F(BootModule, ItsOwnVerdictSwitchesTheManagersBootloaderModeAndSurvivesTheLossOfTheDevice) {
    // SetModuleCompatible(true) switches the manager into bootloader mode without making the
    // device compatible. Disabling the module, or giving it a parent, makes it report
    // incompatible, and clearing its own flag ends bootloader mode.
    EXPECT_EQ(Boot.ModuleName(), "Bootloader");
    EXPECT_FALSE(Boot.ChangeCompatiblityAllowed());
    Boot.SetModuleCompatible(true);
    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_FALSE(Mgr.DeviceCompatible());
    EXPECT_TRUE(Boot.GetModuleCompatible()) << "the device as a whole is not consulted";
    Mgr.SetDeviceCompatible(false);
    EXPECT_TRUE(Boot.InternalModuleCompatible()) << "the manager may not clear it";
    Boot.SetEnabled(false);
    EXPECT_FALSE(Boot.GetModuleCompatible());
    Boot.SetEnabled(true);
    Boot.SetParent(&W5);
    EXPECT_FALSE(Boot.GetModuleCompatible()) << "with a parent, the parent counts";
    Boot.SetParent(nullptr);
    Boot.SetModuleCompatible(false);
    EXPECT_FALSE(Mgr.BootloaderMode());
}

TEST_F(BootModule, WithoutACompatibleBootloaderNoRequestButTheTestIsSent) {
    // GetInfo and DoAction refuse before any exchange while the module is not compatible. GetTest
    // is sent anyway and fails on the never-opened port, counting one failure.
    EXPECT_FALSE(Boot.GetInfo());
    EXPECT_FALSE(Boot.DoAction(doACT_BOOT_readEmergencyActive));
    EXPECT_EQ(Mgr.SessionCommandFailureCount(), 0) << "no exchange was tried";
    EXPECT_FALSE(Boot.GetTest(false)) << "the port is closed";
    EXPECT_EQ(Mgr.SessionCommandFailureCount(), 1) << "the test is tried";
}

TEST_F(BootModule, WhileTheApplicationAnswersTheModuleStaysOut) {
    // Once the manager holds the device compatible, both the worker step and InitCommunication
    // clear the bootloader's own flag, each without sending anything.
    Boot.SetInternalModuleCompatible(true);
    Mgr.SetDeviceCompatible(true);
    Boot.TimerThreadWorkStep();
    EXPECT_FALSE(Boot.InternalModuleCompatible());
    Boot.SetInternalModuleCompatible(true);
    Boot.InitCommunication();
    EXPECT_FALSE(Boot.InternalModuleCompatible());
    EXPECT_EQ(Mgr.SessionCommandFailureCount(), 0) << "nothing sent";
}

// ---------------------------------------------------------------- answers

TEST_F(BootModule, TheTestAnswerNamesTheBootloaderAndTheFamilyItAccepts) {
    // The test answer's payload is the main version, the release version and the accepted
    // application family, one byte each.
    ASSERT_TRUE(Boot.Decode_GetTest(Frame(0x01, {9, 4, 99})));
    EXPECT_EQ(Boot.DevState().TestBootMainVersion()->IntValue(), 9);
    EXPECT_EQ(Boot.DevState().TestBootReleaseVersion()->IntValue(), 4);
    EXPECT_EQ(Boot.DevState().TestCompatibleApplicationFamily()->IntValue(), 99);
}

// A device information field and the payload offset of its first byte.
struct TInfoField {
    TDeviceInfo::TField Field;
    int Payload;
};

class BootInfoLayout : public BootModule, public ::testing::WithParamInterface<TInfoField> {};

// With payload byte k holding k + 1, a field at offset P of length L must read P + 1 to P + L. The
// field at offset 13, for example, starts with 14.
TEST_P(BootInfoLayout, EachFieldComesFromItsPayloadBytes) {
    const TInfoField f = GetParam();
    ASSERT_TRUE(Boot.Decode_GetInfo(Filled(0x02, 66)));
    const TVariable* v = W5.Info().Field(f.Field);
    TBytes expected;
    for (int k = 0; k < int(v->DataLength()); ++k) expected.push_back(uint8_t(f.Payload + k + 1));
    EXPECT_EQ(v->RawData(), expected) << v->FullName().toStdString();
}

using F = TDeviceInfo;
INSTANTIATE_TEST_SUITE_P(
    Layout, BootInfoLayout,
    ::testing::Values(TInfoField{F::fldAppProductFamilyName, 0}, TInfoField{F::fldAppCompatBootVersion, 1},
                      TInfoField{F::fldAppMainVersion, 2}, TInfoField{F::fldAppReleaseVersion, 3},
                      TInfoField{F::fldAppRevisionVersion, 4}, TInfoField{F::fldAppTimeCompilation, 5},
                      TInfoField{F::fldAppDateCompilation, 13}, TInfoField{F::fldBootProductFamilyName, 24},
                      TInfoField{F::fldBootCompatAppFamily, 25}, TInfoField{F::fldBootMainVersion, 26},
                      TInfoField{F::fldBootReleaseVersion, 27}, TInfoField{F::fldBootRevisionVersion, 28},
                      TInfoField{F::fldBootTimeCompilation, 29}, TInfoField{F::fldBootDateCompilation, 37},
                      TInfoField{F::fldTesterProductName, 48}, TInfoField{F::fldTesterKitType, 49},
                      TInfoField{F::fldTesterApplicationType, 50}, TInfoField{F::fldTesterHardwareCylinders, 51},
                      TInfoField{F::fldTesterEmulatorType, 52}, TInfoField{F::fldTesterSerialNumber, 53},
                      TInfoField{F::fldTesterProductionYear, 57}, TInfoField{F::fldTesterProductionMonth, 58},
                      TInfoField{F::fldTesterProductionDay, 59}),
    [](const auto& info) { return "Payload" + std::to_string(info.param.Payload); });

// The information block with the given bootloader version, information bits and byte 61.
std::vector<uint8_t> InfoPayload(int main, int release, uint8_t bits, uint8_t byte61, bool minimumVersion) {
    // Offsets 26 and 27 hold the bootloader version and 60 the information bits, while byte 61
    // feeds the hardware type and service mode. The minimum version adds four bytes, 1 to 4,
    // making 66 in all.
    std::vector<uint8_t> p(62, 0);
    p[26] = uint8_t(main);
    p[27] = uint8_t(release);
    p[60] = bits;
    p[61] = byte61;
    if (minimumVersion) p.insert(p.end(), {1, 2, 3, 4});
    return p;
}

struct TVersionCase {
    int Main, Release;
    bool Extended;
};

class BootInfoVersions : public BootModule, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(BootInfoVersions, OnlyBootloadersThatKnowTheBaudRateChangeCarryServiceModeAndMinimumVersion) {
    const TVersionCase c = GetParam();
    // TesterServiceMode is preset to 7, so the 0 read back after an older bootloader shows the
    // field was written. The extended cases read 0x05 as service mode 5, and the appended bytes as
    // major 1 and build 4.
    W5.Info().TesterServiceMode()->SetRawData({7}, true);
    ASSERT_TRUE(Boot.Decode_GetInfo(Frame(0x02, InfoPayload(c.Main, c.Release, 0xC1, 0x05, true))));
    EXPECT_EQ(Boot.KnowsBaudRateChange(c.Main, c.Release), c.Extended);
    EXPECT_EQ(W5.Info().HardwareType()->IntValue(), 3) << "bits 1-2 of 0x05, plus 1";
    EXPECT_EQ(W5.Info().TesterServiceMode()->IntValue(), c.Extended ? 5 : 0);
    EXPECT_EQ(W5.Info().MinSoftVer_Major()->IntValue(), c.Extended ? 1 : 0);
    EXPECT_EQ(W5.Info().MinSoftVer_Build()->IntValue(), c.Extended ? 4 : 0);
    EXPECT_EQ(Boot.DevState().BootInfoBitOptions()->IntValue(), 0xC1);
}

// Versions 7.4, 8.2, 5.4 and 9.4 are extended; 7.3, 8.1, 9.3 and 1.9 are not.
INSTANTIATE_TEST_SUITE_P(Versions, BootInfoVersions,
                         ::testing::Values(TVersionCase{7, 3, false}, TVersionCase{7, 4, true},
                                           TVersionCase{8, 1, false}, TVersionCase{8, 2, true},
                                           TVersionCase{5, 4, true}, TVersionCase{9, 3, false},
                                           TVersionCase{9, 4, true}, TVersionCase{1, 9, false}),
                         [](const auto& info) {
                             return "Boot" + std::to_string(info.param.Main) + "_" + std::to_string(info.param.Release);
                         });

// Decoder name, answer code, shortest accepted frame length, and the message for one byte less.
struct TMinimum {
    const char* Decoder;
    uint8_t Code;
    int Minimum;
    const char* Message; // for one byte less
};

class BootMinimum : public BootModule, public ::testing::WithParamInterface<TMinimum> {
protected:
    void Decode(const TAnswerArray& a) {
        // Decoders are picked by name; anything other than GetTest and GetInfo goes to
        // Decode_DoAction.
        const QString d = QString::fromLatin1(GetParam().Decoder);
        if (d == "GetTest") Boot.Decode_GetTest(a);
        else if (d == "GetInfo") Boot.Decode_GetInfo(a);
        else Boot.Decode_DoAction(a);
    }
    TAnswerArray Answer(int length) const {
        TAnswerArray a = Filled(GetParam().Code, length);
        // Byte 3 of an action answer is the action, overwritten with a known one so that the
        // length alone decides.
        if (GetParam().Code == 0x04) a[3] = doACT_BOOT_readEmergencyActive;
        return a;
    }
};

TEST_P(BootMinimum, AnAnswerOfTheMinimumIsDecodedOneByteLessKeepsTheValuesAndIsRegistered) {
    // One byte short leaves everything as it was and registers exactly one message. At the minimum
    // something changes and no second message appears.
    const TMinimum m = GetParam();
    const auto before = Snapshot();
    Decode(Answer(m.Minimum - 1));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Errors(), QStringList{QString::fromLatin1(m.Message)});
    Decode(Answer(m.Minimum));
    EXPECT_NE(Snapshot(), before);
    EXPECT_EQ(Errors().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Minimums, BootMinimum,
    ::testing::Values(
        TMinimum{"GetTest", 0x01, 7, "[B] Decode_GetTest: [Answer] = 6, Offset = 3, Len = 6, Expected = 7"},
        TMinimum{"GetInfo", 0x02, 66, "[B] Decode_GetInfo: [Answer] = 65, Offset = 3, Len = 65, Expected = 66"},
        TMinimum{"DoAction", 0x04, 6,
                 "[B] Decode_DoAction {1B}: Param = 1, [Answer] = 5, Offset = 4, Len = 5, Expected = 6"}),
    [](const auto& info) { return std::string(info.param.Decoder); });

TEST_F(BootModule, ABootloaderThatKnowsTheRateChangeMustSendItsMinimumVersionOrNothingIsTaken) {
    // Bootloader 7.4 knows the rate change, so its block must reach 70 bytes, and at 69 nothing is
    // taken. Version 7.3's 66-byte block is decoded, with hardware type from 0x02: bits 1 and 2
    // give 1, plus 1.
    const auto before = Snapshot();
    std::vector<uint8_t> extended = InfoPayload(7, 4, 0x01, 0x02, true);
    extended.resize(extended.size() - 1); // 69 bytes: one short of the minimum version
    EXPECT_FALSE(Boot.Decode_GetInfo(Frame(0x02, extended)));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Errors(), QStringList{"[B] Decode_GetInfo: [Answer] = 69, Offset = 3, Len = 69, Expected = 70"});
    // An older bootloader's block ends at the hardware byte.
    EXPECT_TRUE(Boot.Decode_GetInfo(Frame(0x02, InfoPayload(7, 3, 0x01, 0x02, false))));
    EXPECT_EQ(W5.Info().HardwareType()->IntValue(), 2);
    EXPECT_EQ(Errors().size(), 1);
}

// ---------------------------------------------------------------- actions

TEST_F(BootModule, ActionsCarryTheirNumberAndTheAnswerSetsTheInformationBits) {
    // An action request is 0xBE, length 5, code 0x04, the action number and a last 0. Information
    // bits 0x81 show as " [1/0/1]" and 0x40 as " [0/1/0]".
    EXPECT_EQ(Boot.Prepare_DoAction(doACT_BOOT_clearEmergencyActive), (TCommandArray{0xBE, 0x05, 0x04, 0x02, 0x00}));
    EXPECT_TRUE(Errors().isEmpty());
    Boot.Decode_DoAction(Frame(0x04, {doACT_BOOT_readEmergencyActive, 0x81}));
    EXPECT_EQ(Boot.DevState().BootInfoBitOptions()->IntValue(), 0x81);
    EXPECT_EQ(Boot.UIState().BootInfoBitOptions()->IntValue(), 0x81) << "copied into the UI state";
    EXPECT_EQ(Boot.GetEmergencyActiveStatus(), " [1/0/1]");
    Boot.Decode_DoAction(Frame(0x04, {doACT_BOOT_clearEmergencyActive, 0x40}));
    EXPECT_EQ(Boot.GetEmergencyActiveStatus(), " [0/1/0]");
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(BootModule, UnknownActionsAreRegisteredWhenBuiltAndWhenAnswered) {
    // Action 5 is still built, with a note. An answer naming action 0 is registered and leaves the
    // bits at 0.
    EXPECT_EQ(Boot.Prepare_DoAction(TDoActionBootloader(5)), (TCommandArray{0xBE, 0x05, 0x04, 0x05, 0x00}));
    Boot.Decode_DoAction(Frame(0x04, {0, 0x01}));
    EXPECT_EQ(Errors(), QStringList({"[B] Prepare_DoAction {case}: Param = 5", "[B] Decode_DoAction {case}: Param = 0"}));
    EXPECT_EQ(Boot.DevState().BootInfoBitOptions()->IntValue(), 0);
}

} // namespace
