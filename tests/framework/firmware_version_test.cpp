// The one comparison of firmware versions that every message about them uses: main version, then
// release letter, then revision, each as a number; a part one side does not know is left out.

#include "framework/firmware_version.h"

#include <gtest/gtest.h>

namespace w5 {
namespace {

TEST(FirmwareVersion, ComparesMainVersionThenReleaseThenRevisionAsNumbers) {
    const struct Case {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {
        {"2.2D r7", "2.1E", 1},    // a later main version wins over an earlier letter
        {"2.1E", "2.2D r7", -1},   {"2.0F", "2.1E", -1},     {"2.1E r9", "2.1D r4", 1},
        {"2.1E r9", "2.1E r10", -1}, // revisions as numbers, not as text
        {"2.10A", "2.9Z", 1},      // minor versions as numbers
        {"2.1e", "2.1E", 0},       {"2.1E r4", "2.1E", 0},   {"2.1E r4", "2.1E r4", 0},
        {"1.1B r4", "B", 0},       {"1.1C r1", "B", 1},      {"1.1A r9", "B", -1},
        {"", "2.1E", 0},           {"rubbish", "2.1E", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        const int r = CompareFirmwareVersions(TFirmwareVersion::Parse(QString::fromLatin1(c.A)),
                                              TFirmwareVersion::Parse(QString::fromLatin1(c.B)));
        EXPECT_EQ((r > 0) - (r < 0), c.Sign);
    }
}

TEST(FirmwareVersion, TheIdentitysBytesReadAsTheTextShowsThem) {
    const TFirmwareVersion v = TFirmwareVersion::FromBytes(0x21, 'e', 4);
    EXPECT_EQ(v.Major, 2);
    EXPECT_EQ(v.Minor, 1);
    EXPECT_EQ(v.Release, 'E');
    EXPECT_EQ(v.Revision, 4);
    EXPECT_EQ(CompareFirmwareVersions(v, TFirmwareVersion::Parse(QStringLiteral("2.1E r4"))), 0);
    EXPECT_EQ(TFirmwareVersion::FromBytes(0x22, 0, 1).Release, 0) << "no release given";
}

} // namespace
} // namespace w5
