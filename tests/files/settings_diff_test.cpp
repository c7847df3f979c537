// The difference report's rows: single settings, tables counted by point, option words split into
// their check boxes, and the ticked rows applied.

#include "files/settings_diff.h"

#include <gtest/gtest.h>

namespace w5 {
namespace {

// A text that fails to load fails the test but still returns whatever was parsed.
TIniFile Ini(const char* Text) {
    TIniFile ini;
    EXPECT_TRUE(ini.LoadFromText(QString::fromUtf8(Text)));
    return ini;
}

// The two files differ in SaveDate and in ConfigSwitchingTemp, 25.00 against 35. The option word
// differs as 0 against 9, which is bits 1 and 8. CorrPsys points 1 and 2 differ, while
// ConfigWorkingPressure 1.00 and 1.0 are equal as numbers and give no row.
const char* const kLeft = "[Info]\nSaveDate=yesterday\n"
                          "[AppBasic]\nConfigSwitchingTemp=25.00\nConfigSwitchingRpm=400\nConfigBasicBitOptions=0\n"
                          "ConfigWorkingPressure=1.00\n"
                          "[AppCorrPsys]\nCorrPsys_0_Range=0.20\nCorrPsys_0_Value=102.00\nCorrPsys_1_Range=0.30\nCorrPsys_1_Value=80.00\n"
                          "CorrPsys_2_Range=0.40\nCorrPsys_2_Value=60.00\n";
const char* const kRight = "[Info]\nSaveDate=today\n"
                           "[AppBasic]\nConfigSwitchingTemp=35\nConfigSwitchingRpm=400\nConfigBasicBitOptions=9\n"
                           "ConfigWorkingPressure=1.0\n"
                           "[AppCorrPsys]\nCorrPsys_0_Range=0.20\nCorrPsys_0_Value=102.00\nCorrPsys_1_Range=0.30\nCorrPsys_1_Value=81.00\n"
                           "CorrPsys_2_Range=0.45\nCorrPsys_2_Value=61.00\n";

TEST(SettingsDiff, RowsNameWhatDiffersAsThePagesShowIt) {
    const auto rows = CompareSettings(Ini(kLeft), Ini(kRight));
    ASSERT_EQ(rows.size(), 4u); // the temperature, two check boxes, the Psys curve; not the header
    EXPECT_EQ(rows[0].Key, QStringLiteral("AppBasic:ConfigSwitchingTemp"));
    EXPECT_EQ(rows[0].Caption, QStringLiteral("Switch-over temperature"));
    EXPECT_EQ(rows[0].Group, QStringLiteral("Switching to gas"));
    EXPECT_EQ(rows[0].Page, QStringLiteral("Basic configuration"));
    // Numbers are shown as values, so "25.00" appears as "25".
    EXPECT_EQ(rows[0].Left, QStringLiteral("25"));
    EXPECT_EQ(rows[0].Right, QStringLiteral("35"));
    // Bits 1 and 8 of the option word: "Hot start" and "TURBO", each its own row.
    EXPECT_EQ(rows[1].Key, QStringLiteral("AppBasic:ConfigBasicBitOptions#1"));
    EXPECT_EQ(rows[1].Caption, QStringLiteral("Hot start"));
    EXPECT_EQ(rows[1].Right, QStringLiteral("on"));
    EXPECT_EQ(rows[2].Key, QStringLiteral("AppBasic:ConfigBasicBitOptions#8"));
    EXPECT_EQ(rows[3].Key, QStringLiteral("AppCorrPsys:CorrPsys"));
    EXPECT_EQ(rows[3].Caption, QStringLiteral("Psys correction"));
    EXPECT_EQ(rows[3].Points, 3) << "a point's range and value are one point";
    // Point 1 differs only in its value, while point 2 differs in both range and value, giving
    // three keys to write.
    EXPECT_EQ(rows[3].PointsDiffering, 2);
    EXPECT_EQ(rows[3].Keys.size(), 3) << "the values that differ, each to be written";

    // Identical files produce no rows at all.
    EXPECT_TRUE(CompareSettings(Ini(kLeft), Ini(kLeft)).empty());
}

TEST(SettingsDiff, OnlyTheTickedRowsAreApplied) {
    const TIniFile left = Ini(kLeft), right = Ini(kRight);
    auto rows = CompareSettings(left, right);
    // Keep the temperature and TURBO; leave "Hot start" and the curve.
    const TIniFile applied = ApplyDifferences(left, right, {rows[0], rows[2]});
    EXPECT_EQ(applied.ReadString(QStringLiteral("AppBasic"), QStringLiteral("ConfigSwitchingTemp")), QStringLiteral("35"));
    EXPECT_EQ(applied.ReadInteger(QStringLiteral("AppBasic"), QStringLiteral("ConfigBasicBitOptions"), -1), 8);
    EXPECT_EQ(applied.ReadString(QStringLiteral("AppCorrPsys"), QStringLiteral("CorrPsys_1_Value")), QStringLiteral("80.00"));
    EXPECT_EQ(applied.ReadString(QStringLiteral("Info"), QStringLiteral("SaveDate")), QStringLiteral("yesterday"));
    // Comparing the result with the right file leaves exactly the two unticked rows, in their
    // original order.
    const auto left2 = CompareSettings(applied, right);
    ASSERT_EQ(left2.size(), 2u);
    EXPECT_EQ(left2[0].Key, QStringLiteral("AppBasic:ConfigBasicBitOptions#1"));
    EXPECT_EQ(left2[1].Key, QStringLiteral("AppCorrPsys:CorrPsys"));
}

TEST(SettingsDiff, AKeyOnlyOneSideHasIsADifference) {
    // A key present only on the right still makes a row.
    const auto rows = CompareSettings(Ini("[AppBasic]\nConfigSwitchingRpm=400\n"),
                                      Ini("[AppBasic]\nConfigSwitchingRpm=400\nSomethingNew=3\n"));
    ASSERT_EQ(rows.size(), 1u);
    // With no caption known, the row names the key as section:key, and its missing side is empty.
    EXPECT_EQ(rows[0].Caption, QStringLiteral("AppBasic:SomethingNew"));
    EXPECT_TRUE(rows[0].Left.isEmpty());
    EXPECT_EQ(rows[0].Right, QStringLiteral("3"));
}

} // namespace
} // namespace w5
