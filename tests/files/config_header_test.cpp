// The header of configuration files without a device: versions compared part by part, the
// checks and questions of a file's Info section, and the variables a firmware release lacks.

#include "files/config_file.h"
#include "files/config_header.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "variables/variable.h"
#include "variables/variable_list.h"

#include "support/qt_printers.h"
#include "support/scripted_messages.h"

#include <gtest/gtest.h>

using namespace w5;

namespace {

TEST(ConfigVersions, ComparePartByPartNumbersAsNumbersLettersAsLetters) {
    const struct Case {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {
        {"10.0", "4.0", 1},       {"4.0", "10.0", -1},   {"2.1", "2.1", 0},        {"2.10", "2.9", 1},
        {"0.10.0.0", "0.1.0.0", 1}, {"0.1.0.0", "0.1.0", 1}, {"2026-12-13", "2026-12-02", 1},
        {"2027-01-01", "2026-12-31", 1}, {"f", "E", 1},   {"2.01", "2.1", 0},       {"", "", 0},
        {"99999999999999999999", "99999999999999999998", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        const int r = CompareVersionTexts(QString::fromLatin1(c.A), QString::fromLatin1(c.B));
        // (r > 0) - (r < 0) folds any result into -1, 0 or 1 before comparing with Sign.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign);
    }
    // Against "2.1E" the main version decides first: "2.2A" is newer despite its earlier letter,
    // and "2.0F" is not despite its later one. Only with an equal main version does the letter
    // decide, so "2.1D" and "2.1E" are not newer. A trailing " r9", an empty text, a missing
    // letter and the lowercase "2.1e" all count as not newer.
    const struct Device {
        const char* File;
        bool Newer; // than 2.1E
    } devices[] = {
        {"2.2A", true}, {"2.0F", false}, {"10.0A", true}, {"2.1E r9", false}, {"2.1E", false}, {"2.1D", false},
        {"1.9E", false}, {"2.1", false}, {"", false}, {"2.1e", false},
    };
    for (const Device& d : devices)
        EXPECT_EQ(NewerDeviceVersion(QString::fromLatin1(d.File), QStringLiteral("2.1E")), d.Newer) << d.File;
}

// Each test routes TCommon's boxes to the scripted answerer, and the link is cleared again in
// TearDown before the members are destroyed.
class ConfigHeader : public ::testing::Test {
protected:
    void SetUp() override { Com.SetMessageService(&Answers); }
    void TearDown() override { Com.SetMessageService(nullptr); }
    test::TScriptedAnswerer Answers;
    TCommon Com;
};

TEST_F(ConfigHeader, AWrittenHeaderIsAcceptedWithoutAQuestion) {
    TIniFile ini;
    // A null device argument writes the header as if no ECU were connected.
    WriteConfigHeaderW5(ini, nullptr);
    // The keys are expected in exactly this written order, twelve in all.
    EXPECT_EQ(ini.Keys("Info"), QStringList({"SaveDate", "Device", "Version", "CompileDate", "CompileTime", "Product",
                                             "SoftVersion", "VersionSoftware", "VersionFirmware", "FirmwareInfo",
                                             "VersionAdapter", "AdapterInfo"}));
    EXPECT_EQ(ini.ReadString("Info", "Device"), "ZEL 2.1E r0") << "no ECU: the version this program supports";
    EXPECT_EQ(ini.ReadString("Info", "SoftVersion"), Com.FileVersion() + ' ' + Com.InternalName());
    QStringList program, file;
    // Device splits on spaces into product, version and revision. The program's own list carries
    // "r*" where the file has "r0", and reading back its own header raises no box.
    EXPECT_TRUE(ReadConfigHeaderW5(ini, program, file));
    EXPECT_EQ(program, QStringList({"ZEL", "2.1E", "r*"}));
    EXPECT_EQ(file, QStringList({"ZEL", "2.1E", "r0"}));
    EXPECT_TRUE(Answers.Shown.empty());
}

// Each header: whether it is accepted with the answer Yes and with No, and the box it brings.
TEST_F(ConfigHeader, ChecksAndQuestions) {
    // Shown is a piece of text the single box must contain. Question says whether that box offers
    // Yes. AcceptedOnYes is the result under Yes, or under any answer when no question is asked.
    const struct Case {
        const char* Name;
        QStringList Lines; // of the Info section
        const char* Shown; // nullptr: no box
        bool Question;
        bool AcceptedOnYes;
    } cases[] = {
        {"same device", {"SaveDate=x", "Device=ZEL 2.1D r9", "Product=ZEL"}, nullptr, false, true},
        {"newer device", {"Device=ZEL 2.2a r2", "Product=ZEL"},
         "* Selected file contains settings for newer version of device: [2.2A]\r\n"
         "* This program supports only version: [2.1E]\r\n\r\n"
         "Some settings might not be loaded correctly and may not be supported by this program.\r\nContinue?",
         true, true},
        {"newer release letter", {"Device=ZEL 2.1F r1"}, "newer version of device: [2.1F]", true, true},
        {"a later letter on an older main version", {"Device=ZEL 1.9F r1"}, nullptr, false, true},
        {"different product", {"Device=ABC 2.1D r4"},
         "Found configuration file for different product:\r\n\r\n  ABC 2.1D r4\r\n\r\n"
         "It may contain incompatible settings.\r\nContinue?",
         true, true},
        {"a product name that only starts alike", {"Device=ZELX 2.1D r4"}, "different product", true, true},
        {"device without version", {"Device=ZEL 2.1D"},
         "Invalid configuration file format:\r\n\r\nIncorrect device info.", false, false},
        {"no device, no product, no date", {"Version=1"},
         "Invalid configuration file format:\r\n\r\nMissing product and device info.", false, false},
        {"no device but date and product", {"SaveDate=x", "Product=ZEL"}, nullptr, false, true},
        {"no device and no product", {"SaveDate=x"},
         "Found configuration file for unknown product.\r\n\r\nIt may contain incompatible settings.\r\nContinue?", true,
         true},
        {"newer program", {"Device=ZEL 2.1D r4", "SoftVersion=0.10.0.0 2026-12-13"},
         "* Selected file contains settings saved in newer program: [0.10.0.0 2026-12-13]", true, true},
        {"newer build", {"Device=ZEL 2.1D r4", "SoftVersion=0.1.0.0 2099-01-01"}, "saved in newer program", true, true},
        {"older program", {"Device=ZEL 2.1D r4", "SoftVersion=0.0.9.0 2020-01-01"}, nullptr, false, true},
    };
    for (const Case& c : cases) {
        // Running every case under both Yes and No shows that only a question's answer changes the
        // result; boxes without Yes must give the same result both times.
        for (const int answer : {mrYes, mrNo}) {
            SCOPED_TRACE(std::string(c.Name) + (answer == mrYes ? " / Yes" : " / No"));
            TIniFile ini;
            // The lines become an [Info] section joined by CRLF. The "2.2a" in the newer-device
            // case is shown uppercased as "[2.2A]".
            ini.LoadFromText("[Info]\r\n" + c.Lines.join("\r\n") + "\r\n");
            Answers.Shown.clear();
            Answers.Answers = {answer};
            QStringList program, file;
            const bool accepted = ReadConfigHeaderW5(ini, program, file);
            // For example, "device without version" shows an error with no Yes and is rejected
            // under both answers. "different product" is accepted only under Yes, and "same
            // device" shows nothing and is accepted under both.
            EXPECT_EQ(accepted, c.Shown && c.Question ? (answer == mrYes && c.AcceptedOnYes) : c.AcceptedOnYes);
            // This is an ASSERT so that Shown[0] below is never read from an empty list.
            ASSERT_EQ(Answers.Shown.size(), c.Shown ? 1u : 0u);
            if (!c.Shown) continue;
            // Matching a part of the text lets short cases such as "ZELX" only check the
            // "different product" wording.
            EXPECT_TRUE(Answers.Shown[0].Text.contains(QString::fromLatin1(c.Shown))) << Answers.Shown[0].Text.toStdString();
            EXPECT_EQ(Answers.Shown[0].Buttons.contains(mbYes), c.Question);
        }
    }
}

// A variable's minimum release decides whether it is left out of a save. The first list item is
// the ECU's release and the second the adapter's; the trailing flags choose OBD through the ECU or
// through the adapter.
TEST(ConfigReleases, AVariableIsLeftOutWhenTheConnectedFirmwareLacksIt) {
    TVariableList list;
    auto* always = TByteVariable::CreateParam(&list, "S:Always", 1);
    // An empty minimum clears the release, so this variable is kept even with no device.
    always->SetMinimumVersion("");
    auto* fromA = TByteVariable::CreateParam(&list, "S:FromA", 1); // every variable is at least of release A
    auto* fromE = TByteVariable::CreateParam(&list, "S:FromE", 1);
    fromE->SetMinimumVersion("E");
    auto* pair = TByteVariable::CreateParam(&list, "S:Pair", 1);
    pair->SetMinimumVersion("D/B");
    auto* malformed = TByteVariable::CreateParam(&list, "S:Malformed", 1);
    malformed->SetMinimumVersion("D/B/A");

    EXPECT_FALSE(SkipVariableWhileSavingW5(QStringList{"", ""}, *always));
    EXPECT_FALSE(SkipVariableWhileSavingW5(QStringList{"A", ""}, *fromA));
    // A release-E variable is skipped on an ECU of release D and kept on E.
    EXPECT_TRUE(SkipVariableWhileSavingW5(QStringList{"D", ""}, *fromE));
    EXPECT_FALSE(SkipVariableWhileSavingW5(QStringList{"E", ""}, *fromE));
    EXPECT_TRUE(SkipVariableWhileSavingW5(QStringList{"", ""}, *fromE)) << "no ECU: nothing of a release";
    // "D/B" holds two letters. With OBD through the ECU the first is compared with the ECU's
    // release, so D keeps the variable and C drops it. With OBD through the adapter, the adapter's
    // A is below B and drops it.
    EXPECT_FALSE(SkipVariableWhileSavingW5(QStringList{"D", ""}, *pair, true, false)) << "OBD through the ECU, ECU release D";
    EXPECT_TRUE(SkipVariableWhileSavingW5(QStringList{"C", ""}, *pair, true, false));
    EXPECT_TRUE(SkipVariableWhileSavingW5(QStringList{"D", "A"}, *pair, false, true)) << "OBD through the adapter of release A";
    EXPECT_FALSE(SkipVariableWhileSavingW5(QStringList{"C", ""}, *pair)) << "no OBD module";
    // Three parts make the minimum malformed, and it throws even though the ECU's release E would
    // satisfy the first letter.
    EXPECT_THROW(SkipVariableWhileSavingW5(QStringList{"E", ""}, *malformed), EConfigFileError);
}

} // namespace
