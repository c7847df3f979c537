// The simulated OBD function's trouble codes as the simulator's command line gives them.

#include "sim/obd_device.h"

#include <QString>

#include <gtest/gtest.h>

using namespace w5;

namespace {

struct TCodeCase {
    const char* Text;
    bool Valid;
    uint16_t Code;
};

// The letter sets the top two bits (P 0, C 0x4000, B 0x8000, U 0xC000), and four hex digits up to
// 3FFF fill the rest; C1234 gives 0x5234. Case and surrounding spaces are ignored.
const TCodeCase kCodeCases[] = {
    {"P0301", true, 0x0301}, {"p0171", true, 0x0171}, {"C1234", true, 0x5234}, {"B0001", true, 0x8001},
    {"U0100", true, 0xC100}, {" P3FFF ", true, 0x3FFF}, {"P4000", false, 0}, {"X0301", false, 0},
    {"P030", false, 0},      {"P03011", false, 0},      {"P03G1", false, 0},
};

class TroubleCodeText : public ::testing::TestWithParam<TCodeCase> {};

TEST_P(TroubleCodeText, IsTheJ1979Word) {
    uint16_t code = 0;
    // Only a valid text's value is compared; an invalid one must just return false.
    EXPECT_EQ(sim::ParseTroubleCode(QString::fromLatin1(GetParam().Text), code), GetParam().Valid);
    if (GetParam().Valid) {
        EXPECT_EQ(code, GetParam().Code);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, TroubleCodeText, ::testing::ValuesIn(kCodeCases));

} // namespace
