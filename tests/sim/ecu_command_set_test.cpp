// The simulated ECU's command set over a real pseudo-terminal with the program's serial port and
// frame protocol: answer lengths per release, echoed numbers, settings kept and recorded, the
// lock, the engine model and an ECU that was never configured.

#include "support/link_fixture.h"

#include "text/conversions.h"
#include "link/w5_protocol.h"
#include "sim/ecu_device.h"

#include <QDateTime>
#include <algorithm>
#include <set>

using namespace w5;
using namespace w5::test;

namespace {

// Frame offsets of readings fields (payload byte + 3).
constexpr int kRpm = 35, kTred = 47, kSystemState = 58, kWorkType = 59, kErrorsNow = 72, kPetrolIdx = 74, kGasIdx = 75;
// Frame offsets of further readings fields, used the same way as those above: the index into the
// whole answer, not into its payload.
constexpr int kCalibrationState = 78, kAutoSetupState = 82, kInfoBits = 85, kFlags3 = 98;
// The PC code every Readings request sends; the tests later find it in the change records as the
// author of a write.
constexpr uint32_t kPcCode = 0x12345678;

// Reads two bytes most significant first and gives -1 when the second byte lies past the end; for
// example, bytes 0x0F then 0xA0 give 4000.
int Word(const TAnswerArray& a, size_t offset) { return offset + 1 < a.size() ? a[offset] << 8 | a[offset + 1] : -1; }
// Joins the Word at `offset` (high half) and the Word two bytes later (low half) into one 32-bit
// number, as the change list stores PC codes and dates.
uint32_t Long(const TAnswerArray& a, size_t offset) { return uint32_t(Word(a, offset)) << 16 | uint32_t(Word(a, offset + 2)); }
// The bytes between the command code and the checksum.
QByteArray Payload(const TAnswerArray& a) { return a.size() < 4 ? QByteArray() : ToBytes(a).mid(3, int(a.size()) - 4); }

// Fixture that starts one simulated ECU on the link and sends it framed requests through the
// program's own W5 protocol object.
class EcuLink : public TLinkFixture {
protected:
    // Forces a manual clock, so simulated time moves only when a test calls `Advance`; the engine
    // and test timings below depend on that.
    std::shared_ptr<sim::TSimEcu> Start(sim::TSimEcuOptions options) {
        options.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(options);
        Connect({Ecu});
        return Ecu;
    }
    // One exchange; `payload` follows the command code. Answers the frame, or an empty array for
    // an error frame or no answer.
    TAnswerArray Ask(uint8_t code, std::vector<uint8_t> payload = {}) {
        // The length byte counts the whole frame, that is the start byte, the length, the code,
        // the payload and the final byte; three payload bytes give 7.
        TCommandArray command{0xC3, uint8_t(payload.size() + 4), code};
        command.insert(command.end(), payload.begin(), payload.end());
        // The final byte, which `Payload` treats as the checksum, is added as zero here.
        command.push_back(0);
        TAnswerArray answer;
        bool isError = false;
        uint32_t written = 0;
        // A transport failure and an error frame both come back empty, so callers can only tell an
        // answer from no answer.
        if (!Protocol.SendAndReceive(command, uint32_t(command.size()), written, answer, isError) || isError) return {};
        return answer;
    }
    // Sends eight payload bytes: the PC code and then the date, each most significant byte first.
    // For example, 0x12345678 goes out as 12 34 56 78. A date of 0 is used when the test does not
    // care.
    TAnswerArray Readings(uint32_t date = 0) {
        std::vector<uint8_t> p;
        for (uint32_t v : {kPcCode, date}) {
            for (int s = 24; s >= 0; s -= 8) p.push_back(uint8_t(v >> s));
        }
        return Ask(0x06, p);
    }
    TAnswerArray Action(uint8_t action, std::vector<uint8_t> data = {}) {
        // The action number becomes payload byte 0 of command 0x04, ahead of its own data.
        data.insert(data.begin(), action);
        return Ask(0x04, data);
    }
    // The configuration write: 120 payload bytes whatever the release.
    TAnswerArray WriteConfig(const TAnswerArray& readAnswer, int offset, std::vector<uint8_t> bytes) {
        // Starts from 120 zeros and copies the read answer's payload, without its three header
        // bytes and final byte, up to that size. A release A read (99 bytes, 95 payload) therefore
        // leaves the tail zero, and a release E read (124 bytes, 120 payload) fills it exactly.
        std::vector<uint8_t> p(120, 0);
        for (size_t i = 3; i + 1 < readAnswer.size() && i - 3 < p.size(); ++i) p[i - 3] = readAnswer[i];
        // `offset` counts payload bytes, so the same field sits at `3 + offset` in the answer
        // frame.
        for (size_t i = 0; i < bytes.size(); ++i) p[size_t(offset) + i] = bytes[i];
        return Ask(0x08, p);
    }

    std::shared_ptr<sim::TSimEcu> Ecu;
    TW5Protocol Protocol{&Port, 0xC3, 0xD3, 0xEE, 6};
};

struct TRequestCase {
    const char* Name;
    uint8_t Code;
    std::vector<uint8_t> Payload;
    int Length[5]; // answer frame length for releases A ... E; 0: refused with an error frame
    int Echo;      // the number repeated in payload byte 0, or -1
};

// Lengths include the four framing bytes, so the payload is four less; for example, the release E
// configuration answer of 124 bytes carries the 120 bytes that `WriteConfig` sends back. A row of
// all zeros is a request every release refuses.
const std::vector<TRequestCase> kRequestCases = {
    {"test", 0x01, {}, {7, 16, 16, 16, 16}, -1},
    {"info", 0x02, {}, {68, 68, 68, 73, 73}, -1},
    {"bootloader declined", 0x03, {}, {5, 5, 5, 5, 5}, 0x00},
    {"session", 0x05, {}, {18, 18, 18, 18, 18}, -1},
    {"readings", 0x06, {0, 0, 0, 0, 0, 0, 0, 0}, {115, 119, 123, 123, 124}, -1},
    {"readings without the PC", 0x06, {}, {0, 0, 0, 0, 0}, -1},
    {"configuration", 0x07, {}, {99, 112, 120, 122, 124}, -1},
    {"calibration", 0x09, {}, {18, 18, 18, 18, 18}, -1},
    {"model", 0x0B, {}, {72, 72, 72, 72, 72}, -1},
    {"petrol map block 2", 0x0D, {2}, {85, 85, 85, 85, 85}, 2},
    {"petrol map block 4", 0x0D, {4}, {0, 0, 0, 0, 0}, -1},
    {"gas map block 3", 0x0F, {3}, {85, 85, 85, 85, 85}, 3},
    {"Tgas correction", 0x10, {1}, {44, 44, 44, 44, 44}, 1},
    {"Tred correction", 0x10, {4}, {0, 0, 44, 44, 44}, 4},
    {"correction type 5", 0x10, {5}, {0, 0, 0, 0, 0}, -1},
    {"map correction ranges", 0x12, {}, {0, 29, 29, 29, 29}, -1},
    {"bank 1 values block 1", 0x14, {1}, {0, 77, 77, 77, 77}, 1},
    {"bank 2 values block 0", 0x15, {0}, {0, 77, 77, 77, 77}, 0},
    {"bank 2 values block 2", 0x15, {2}, {0, 0, 0, 0, 0}, -1},
    {"diagnostic options", 0x18, {}, {5, 5, 5, 5, 5}, -1},
    {"error memory", 0x1A, {}, {66, 70, 70, 70, 72}, -1},
    {"freeze frames", 0x1C, {}, {60, 60, 84, 84, 84}, -1},
    {"petrol 6000 band", 0x1D, {4}, {45, 45, 45, 45, 45}, 4},
    {"gas 2000 band", 0x1F, {0}, {45, 45, 45, 45, 45}, 0},
    {"band 5", 0x1F, {5}, {0, 0, 0, 0, 0}, -1},
    {"converter readings", 0x20, {}, {18, 18, 28, 28, 28}, -1},
    {"adaptive corrections", 0x21, {}, {29, 29, 29, 29, 29}, -1},
    {"changes list", 0x25, {}, {52, 56, 56, 56, 56}, -1},
    {"injector test readings", 0x28, {}, {0, 67, 67, 67, 67}, -1},
    {"OBD table bank 1", 0x29, {}, {0, 0, 29, 29, 29}, -1},
    {"OBD table bank 2", 0x2A, {}, {0, 0, 29, 29, 29}, -1},
    {"unused code 0x22", 0x22, {}, {0, 0, 0, 0, 0}, -1},
    {"unused code 0x24", 0x24, {}, {0, 0, 0, 0, 0}, -1},
    {"stop auto-calibration", 0x04, {2}, {6, 6, 6, 6, 6}, 2},
    {"buzzer", 0x04, {35}, {5, 5, 5, 5, 5}, 35},
    {"test-mode state", 0x04, {39}, {15, 15, 15, 15, 15}, 39},
    {"relay emulator state", 0x04, {46}, {6, 6, 6, 6, 6}, 46},
    {"rpm without average", 0x04, {48}, {7, 7, 7, 7, 7}, 48},
    {"unlock", 0x04, {29, 0, 0}, {6, 6, 6, 6, 6}, 29},
    {"unlock without its code", 0x04, {29}, {0, 0, 0, 0, 0}, -1},
    {"action 0", 0x04, {0}, {0, 0, 0, 0, 0}, -1},
    {"action 49", 0x04, {49}, {0, 0, 0, 0, 0}, -1},
    {"short configuration write", 0x08, std::vector<uint8_t>(20, 0), {0, 0, 0, 0, 0}, -1},
};

} // namespace

// The parameter is the release letter, 'A' to 'E'.
class EcuCommandSet : public EcuLink, public ::testing::WithParamInterface<char> {};

TEST_P(EcuCommandSet, AnswersHaveTheLengthsOfTheRelease) {
    const char release = GetParam();
    Start({.Release = release});
    for (const TRequestCase& c : kRequestCases) {
        SCOPED_TRACE(c.Name);
        const TAnswerArray answer = Ask(c.Code, c.Payload);
        // `release - 'A'` maps the letters A to E onto columns 0 to 4 of `Length`.
        const int expected = c.Length[release - 'A'];
        // An ASSERT inside the loop ends the whole test at the first wrong length, and the trace
        // names the case.
        ASSERT_EQ(int(answer.size()), expected);
        if (expected == 0) continue;
        // Answer byte 2 repeats the command code; byte 3 is payload byte 0, where the echoed
        // number sits.
        EXPECT_EQ(answer[2], c.Code);
        if (c.Echo >= 0) {
            EXPECT_EQ(answer[3], c.Echo);
        }
    }
    // From release B the test answer grows to 16 bytes, and its payload byte 1 names the release
    // letter; release A answers with 7 bytes.
    if (release >= 'B') {
        TAnswerArray test = Ask(0x01);
        ASSERT_EQ(test.size(), 16u);
        EXPECT_EQ(test[4], uint8_t(release));
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, EcuCommandSet, ::testing::Values('A', 'B', 'C', 'D', 'E'));

TEST_F(EcuLink, AConfirmedActionEchoesItsNumberAndA5) {
    Start({});
    Ecu->Advance(3000); // engine running
    // Action 21 with mask 0x0F starts the gas injector test, the same request the injector test
    // below uses.
    const TAnswerArray start = Action(21, {0x0F});
    ASSERT_EQ(start.size(), 6u);
    EXPECT_EQ(start[3], 21);
    // 0xA5 in payload byte 1 confirms the action; a refusal keeps the six-byte length with 0x00
    // there.
    EXPECT_EQ(start[4], 0xA5);
    // Auto-calibration needs its five parameter bytes and an idle engine; a test is running.
    const TAnswerArray refused = Action(1, {0x02, 0x30, 0x01, 0x00, 0x50});
    ASSERT_EQ(refused.size(), 6u);
    EXPECT_EQ(refused[4], 0x00);
    // With only one of its five parameter bytes, the request is refused by an error frame rather
    // than a status byte.
    EXPECT_TRUE(Action(1, {0x02}).empty());
}

TEST_F(EcuLink, ACorruptRingIndexIsReportedAsItIsAndTakenRoundTheRingByTheNextChange) {
    Start({.Release = 'E'});
    // Puts the stored ring index at 7, outside the five entries of the ring.
    Ecu->EditMemory([](sim::TSimEcuMemory& m) { m.LastModificationIdx = 7; });
    const uint32_t date = EncodeTimeAndDate(QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    ASSERT_FALSE(Readings(date).empty());
    // Payload byte 48 of the change list is the last ring index, and it is reported unchanged as
    // 7.
    EXPECT_EQ(Ask(0x25).at(3 + 48), 7);
    // Setting the next inspection (ratio 60, 2000 km) is a change: it goes after entry 7 mod 5.
    ASSERT_FALSE(Action(36, {60, 0x07, 0xD0}).empty());
    const TAnswerArray after = Ask(0x25);
    ASSERT_EQ(after.size(), 56u);
    // The new entry goes to (7 + 1) % 5 = 3.
    EXPECT_EQ(after[3 + 48], 3);
    // Each ring entry is 8 payload bytes starting at payload 8: the PC code and then the date.
    // Entry 3 therefore starts at payload 32, its date at payload 36.
    EXPECT_EQ(Long(after, 3 + 8 + 8 * 3), kPcCode);
    EXPECT_EQ(Long(after, 3 + 12 + 8 * 3), date);
    EXPECT_EQ(after[3 + 49], 60);
    EXPECT_EQ(Word(after, 3 + 50), 2000);
}

TEST_F(EcuLink, AWriteIsAnsweredWithWhatItHoldsAndRecordedAsAChange) {
    Start({.Release = 'D'});
    const uint32_t date = EncodeTimeAndDate(QDateTime(QDate(2015, 3, 7), QTime(14, 25, 59)));
    ASSERT_FALSE(Readings(date).empty()); // the ECU learns who is asking
    const TAnswerArray before = Ask(0x25);
    ASSERT_EQ(before.size(), 56u);
    // The ring index before the write, from which the slot of the new record follows.
    const int lastIdx = before[3 + 48];

    const TAnswerArray config = Ask(0x07);
    ASSERT_EQ(config.size(), 122u);
    // Switching at 40.00 degrees and 1200 r/min; bytes 118 and 119 belong to release E.
    TAnswerArray written = WriteConfig(config, 13, {0x0F, 0xA0, 0x04, 0xB0});
    ASSERT_EQ(written.size(), 122u);
    EXPECT_EQ(Word(written, 3 + 13), 4000);
    EXPECT_EQ(Word(written, 3 + 15), 1200);
    // A fresh read returns exactly the payload the write answered with, so the value was stored
    // and not only echoed.
    EXPECT_EQ(Payload(Ask(0x07)), Payload(written));

    const TAnswerArray after = Ask(0x25);
    ASSERT_EQ(after.size(), 56u);
    const int idx = after[3 + 48];
    EXPECT_EQ(idx, (lastIdx + 1) % 5);
    EXPECT_EQ(Long(after, 3 + 8 + 8 * size_t(idx)), kPcCode);
    EXPECT_EQ(Long(after, 3 + 12 + 8 * size_t(idx)), date);
    // Payload 0 to 7 hold the first configuration's record; a configured ECU already has one, so
    // this write does not replace it.
    EXPECT_NE(Long(after, 3), kPcCode); // the first configuration stays the earlier one

    // The same values again, or another write in the same minute, add no record.
    ASSERT_FALSE(WriteConfig(written, 13, {0x0F, 0xA0}).empty());
    TAnswerArray calibration = Ask(0x09);
    ASSERT_EQ(calibration.size(), 18u);
    // The read payload is 14 bytes; the write request takes one byte more, appended below.
    std::vector<uint8_t> cal(calibration.begin() + 3, calibration.end() - 1);
    cal[4] = 20; // collecting delay
    cal.push_back(1);
    const TAnswerArray calWritten = Ask(0x0A, cal);
    ASSERT_EQ(calWritten.size(), 18u);
    EXPECT_EQ(calWritten[3 + 4], 20);
    // The calibration write falls in the same minute as the configuration write, so the ring index
    // is still the one recorded above.
    EXPECT_EQ(Ask(0x25)[3 + 48], idx);

    // A map block written comes back, with the block number repeated.
    std::vector<uint8_t> block(82, 0);
    block[0] = 1;
    block[1] = 0x02, block[2] = 0x00, block[3] = 5, block[4] = 3;
    block[81] = 1;
    const TAnswerArray map = Ask(0x0E, block);
    ASSERT_EQ(map.size(), 85u);
    EXPECT_EQ(map[3], 1);
    // Answer bytes 4 to 7 are the first four data bytes sent.
    EXPECT_EQ(ToBytes(map).mid(4, 4), Hex("02000503"));
}

TEST_F(EcuLink, AReleaseAWriteKeepsOnlyTheFieldsItKnows) {
    Start({.Release = 'A'});
    const TAnswerArray config = Ask(0x07);
    ASSERT_EQ(config.size(), 99u);
    // Payload offset 95 lies past release A's 95 payload bytes, so these bytes fall outside what
    // the release keeps.
    const TAnswerArray written = WriteConfig(config, 95, {5, 5, 5});
    ASSERT_EQ(written.size(), 99u);
    EXPECT_EQ(Payload(written), Payload(config));
}

TEST_F(EcuLink, LocksAndUnlocksWithItsCode) {
    Start({});
    // Bit 0 of that readings byte is the lock flag.
    ASSERT_EQ(Readings().at(kFlags3) & 1, 0);
    // The lock code is sent most significant byte first: 0x1234. The lock answer is five bytes,
    // with no status byte.
    const TAnswerArray lock = Action(28, {0x12, 0x34});
    ASSERT_EQ(lock.size(), 5u);
    EXPECT_EQ(lock[3], 28);
    EXPECT_EQ(Readings().at(kFlags3) & 1, 1);

    // Locked, a write changes nothing and leaves no record; actions that change settings are refused.
    const int changes = Ecu->Memory().ChangeCount;
    const TAnswerArray config = Ask(0x07);
    const TAnswerArray written = WriteConfig(config, 6, {6});
    EXPECT_EQ(Payload(written), Payload(config));
    EXPECT_EQ(Ecu->Memory().ChangeCount, changes);
    // The engine must be running before action 3 is tried, so that the refusal comes from the
    // lock.
    Ecu->Advance(3000);
    EXPECT_EQ(Action(3).at(4), 0x00);

    const TAnswerArray wrong = Action(29, {0x43, 0x21});
    ASSERT_EQ(wrong.size(), 6u);
    // For unlocking, 0 means success and anything else is a wrong code; this differs from the 0xA5
    // confirmation of other actions.
    EXPECT_NE(wrong[4], 0);
    EXPECT_EQ(Readings().at(kFlags3) & 1, 1);
    const TAnswerArray right = Action(29, {0x12, 0x34});
    ASSERT_EQ(right.size(), 6u);
    EXPECT_EQ(right[4], 0);
    EXPECT_EQ(Readings().at(kFlags3) & 1, 0);
    // Once unlocked, the same write as before now stores payload byte 6.
    EXPECT_EQ(WriteConfig(config, 6, {6}).at(3 + 6), 6);
}

TEST_F(EcuLink, StartsLockedWhenAsked) {
    // Lock code 4321 is 0x10E1, which is why the unlock below sends 0x10, 0xE1.
    Start({.Locked = true, .LockCode = 4321});
    EXPECT_EQ(Readings().at(kFlags3) & 1, 1);
    EXPECT_EQ(Action(29, {0x10, 0xE1}).at(4), 0);
    EXPECT_EQ(Readings().at(kFlags3) & 1, 0);
}

TEST_F(EcuLink, TheEngineWarmsUpSwitchesToGasAndCollectsMapPoints) {
    Start({});
    TAnswerArray r = Readings();
    EXPECT_EQ(r.at(kSystemState), 1); // ignition
    EXPECT_EQ(Word(r, kRpm), 0);

    Ecu->Advance(2000);
    r = Readings();
    EXPECT_EQ(r.at(kSystemState), 3); // petrol while the reducer is cold
    EXPECT_GT(Word(r, kRpm), 0);
    const int coldTred = Word(r, kTred);
    const int gasPoints = r.at(kGasIdx);

    int seconds = 0;
    // Polls once per simulated second, for at most about 60 seconds, until state 5 (gas) appears.
    while (r.at(kSystemState) != 5 && seconds++ < 60) {
        Ecu->Advance(1000);
        r = Readings();
        // The default release answers readings with 123 bytes, matching the release D column of
        // the table.
        ASSERT_EQ(r.size(), 123u);
    }
    EXPECT_EQ(r.at(kSystemState), 5);
    EXPECT_GE(Word(r, kTred), 2500); // the configured switching temperature
    EXPECT_GT(Word(r, kTred), coldTred);

    // One lap of the drive profile: rpm moves, new gas map points appear and can be read.
    std::set<int> rpms;
    for (int i = 0; i < 40; ++i) {
        Ecu->Advance(1000);
        r = Readings();
        // Rpm is grouped in steps of 100, so more than five distinct groups means the engine
        // really changed speed.
        rpms.insert(Word(r, kRpm) / 100);
    }
    EXPECT_GT(rpms.size(), 5u);
    const int newGasPoints = r.at(kGasIdx);
    ASSERT_GT(newGasPoints, gasPoints);
    // Each map block holds 20 points of 4 bytes after its block number. Point n - 1 is in block (n
    // - 1) / 20 at slot (n - 1) % 20; for example, 23 points put the last one in block 1, slot 2,
    // with its word at frame offset 12.
    const TAnswerArray block = Ask(0x0F, {uint8_t((newGasPoints - 1) / 20)});
    ASSERT_EQ(block.size(), 85u);
    EXPECT_NE(Word(block, 4 + 4 * size_t((newGasPoints - 1) % 20)), 0);
    EXPECT_GT(r.at(kPetrolIdx) + r.at(kGasIdx), 0);
}

TEST_F(EcuLink, AutoCalibrationRunsStepByStepAndRenewsTheModel) {
    // An ECU that was never configured, whose model starts as 0xFFFF words.
    Start({.Empty = true});
    Ecu->Advance(60000); // a warm reducer
    ASSERT_EQ(Action(1, {0x00, 0x00, 0x01, 0x00, 0x00}).at(4), 0xA5);
    TAnswerArray r = Readings();
    // Work type 1 marks the running auto-calibration, and it drops back to 0 when the calibration
    // ends.
    EXPECT_EQ(r.at(kWorkType), 1);
    std::set<int> states;
    uint8_t infoBits = 0;
    // Each reading's info bits are ORed together, so a flag raised in any single step is still
    // seen at the end.
    for (int i = 0; i < 60 && r.at(kWorkType) == 1; ++i) {
        Ecu->Advance(1000);
        r = Readings();
        states.insert(r.at(kCalibrationState));
        infoBits |= r.at(kInfoBits);
    }
    EXPECT_EQ(r.at(kWorkType), 0);
    EXPECT_EQ(r.at(kCalibrationState), 18);
    EXPECT_GT(states.size(), 10u);
    EXPECT_TRUE(infoBits & 0x04); // the model changed
    const TAnswerArray model = Ask(0x0B);
    ASSERT_EQ(model.size(), 72u);
    // The model word at payload 10 must no longer hold the 0xFFFF of an unfilled model.
    EXPECT_NE(Word(model, 3 + 8 + 2), 0xFFFF);
    EXPECT_EQ(Ask(0x09).at(3 + 13), 1); // idle point ready
}

TEST_F(EcuLink, AutoSetupWithCalibrationPassesThroughBothPhases) {
    Start({});
    Ecu->Advance(60000);
    // Action 33 starts auto-setup; while it runs, work type is 4, and it ends with setup state 8.
    ASSERT_EQ(Action(33, {0x00, 0x00, 0x00, 0x00, 0x00}).at(4), 0xA5);
    std::set<int> setupStates;
    TAnswerArray r = Readings();
    for (int i = 0; i < 80 && r.at(kWorkType) == 4; ++i) {
        Ecu->Advance(1000);
        r = Readings();
        setupStates.insert(r.at(kAutoSetupState));
    }
    EXPECT_EQ(r.at(kWorkType), 0);
    EXPECT_EQ(r.at(kAutoSetupState), 8);
    EXPECT_TRUE(setupStates.count(7)); // the calibration phase
}

TEST_F(EcuLink, TheGasInjectorTestProgressesInjectorByInjector) {
    Start({});
    Ecu->Advance(3000);
    ASSERT_EQ(Action(21, {0x0F}).at(4), 0xA5);
    std::vector<int> progress;
    TAnswerArray t = Ask(0x28);
    // Payload byte 0 stays 3 while the injector test runs; byte 14 is its progress, which must
    // only grow.
    for (int i = 0; i < 20 && t.at(3 + 0) == 3; ++i) {
        Ecu->Advance(1000);
        t = Ask(0x28);
        ASSERT_EQ(t.size(), 67u);
        progress.push_back(t[3 + 14]);
    }
    ASSERT_GE(progress.size(), 4u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), progress.back());
    EXPECT_EQ(t[3 + 13], 1); // finished
    // Payload 47 onward holds one word per cylinder; the four bits of mask 0x0F fill the first
    // four.
    for (int c = 0; c < 4; ++c) EXPECT_GT(Word(t, 3 + 47 + 2 * size_t(c)), 0) << c;
    EXPECT_EQ(Word(t, 3 + 47 + 2 * 4), 0); // a cylinder that was not selected
}

TEST_F(EcuLink, AProvokedErrorIsStoredWithAFreezeFrameAndCleared) {
    Start({.Release = 'C'});
    Ecu->Advance(5000);
    Ecu->ProvokeError(5);
    const TAnswerArray r = Readings();
    EXPECT_EQ(r.at(kErrorsNow), 1);
    EXPECT_TRUE(r.at(kInfoBits) & 0x20);
    EXPECT_EQ(r.at(kSystemState), 2); // error 5 switches to petrol

    TAnswerArray errors = Ask(0x1A);
    ASSERT_EQ(errors.size(), 70u);
    EXPECT_EQ(errors[3], 0x10); // error 5 present now
    // The entry for error 5 is the word at payload 4 + 2 * 4; bits 3 to 6 of its first byte count
    // the occurrences.
    EXPECT_EQ((errors[3 + 4 + 2 * 4] >> 3) & 0x0F, 1); // occurred once
    const TAnswerArray frames = Ask(0x1C);
    ASSERT_EQ(frames.size(), 84u);
    EXPECT_EQ(frames[3], 5);
    EXPECT_GT(Word(frames, 4), 0);              // rpm
    EXPECT_GT(Word(frames, 3 + 56 + 2), 0);     // reducer temperature (release C)

    // Action 13 clears the stored errors and their freeze frames; it is answered with five bytes.
    ASSERT_EQ(Action(13).size(), 5u);
    errors = Ask(0x1A);
    EXPECT_EQ(errors.at(3), 0);
    EXPECT_EQ(Ask(0x1C).at(3), 0);
    Ecu->Advance(1000);
    // A second after clearing, the forced petrol state 2 gives way to state 3.
    EXPECT_EQ(Readings().at(kSystemState), 3);
}

TEST_F(EcuLink, AnEmptyEcuHasNoChangeRecordsUntilItsFirstWrite) {
    Start({.Empty = true});
    const uint32_t date = EncodeTimeAndDate(QDateTime(QDate(2024, 5, 1), QTime(9, 30)));
    const TAnswerArray r = Readings(date);
    EXPECT_EQ(r.at(kPetrolIdx), 0);
    EXPECT_EQ(r.at(kGasIdx), 0);
    TAnswerArray changes = Ask(0x25);
    ASSERT_EQ(changes.size(), 56u);
    // Payload 0 to 47, that is the first-configuration record and all five ring entries, are zero.
    for (size_t i = 3; i < 3 + 48; ++i) EXPECT_EQ(changes[i], 0) << i;
    const TAnswerArray model = Ask(0x0B);
    ASSERT_EQ(model.size(), 72u);
    EXPECT_EQ(Word(model, 3 + 8), 0xFFFF);

    ASSERT_FALSE(WriteConfig(Ask(0x07), 6, {6}).empty());
    changes = Ask(0x25);
    // The first write fills both the first-configuration record (PC code at payload 0, date at
    // payload 4) and the first ring entry at payload 8.
    EXPECT_EQ(Long(changes, 3), kPcCode);
    EXPECT_EQ(Long(changes, 7), date);
    EXPECT_EQ(Long(changes, 11), kPcCode);
}

TEST_F(EcuLink, MalformedRequestsGetErrorFramesAndTheEcuGoesOn) {
    Start({});
    // Every code with the wrong length, and a few without any payload.
    for (int code = 0; code < 0x30; ++code) {
        SCOPED_TRACE(code);
        // Thirty 0xFF bytes are a wrong length for every code from 0 to 0x2F, so each must be
        // refused.
        EXPECT_TRUE(Ask(uint8_t(code), std::vector<uint8_t>(30, 0xFF)).empty());
    }
    EXPECT_TRUE(Ask(0x04).empty());
    EXPECT_TRUE(Ask(0x0E, {0}).empty());
    // After all the refusals, the ECU still answers a normal test request.
    EXPECT_EQ(Ask(0x01).size(), 16u);
}

TEST_F(EcuLink, ExtremeSettingsKeepEveryReadingInItsField) {
    Start({.Release = 'E'});
    // Working pressure 655.35 bar, switching at once, 255 cylinders, every injector -128 %.
    TAnswerArray config = WriteConfig(Ask(0x07), 6, {0xFF});
    config = WriteConfig(config, 11, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
    config = WriteConfig(config, 95, std::vector<uint8_t>(8, 0x80));
    // The configuration answer keeps release E's 124-byte length after all three writes.
    ASSERT_EQ(config.size(), 124u);
    // A model that climbs 60000 ticks within one tick of petrol time.
    std::vector<uint8_t> model(68, 0xFF);
    // The model payload is 68 bytes of 0xFF, except the words at 8 and 38 (zero), the word at 10
    // (1) and the word at 40 (0xEA60 = 60000).
    for (size_t i : {8u, 9u, 38u, 39u}) model[i] = 0;
    model[10] = 0, model[11] = 1, model[40] = 0xEA, model[41] = 0x60;
    ASSERT_EQ(Ask(0x0C, model).size(), 72u);
    std::vector<uint8_t> calibration(15, 0);
    calibration[2] = 0xFF, calibration[3] = 0xFF; // collect at every rpm, no delay
    ASSERT_EQ(Ask(0x0A, calibration).size(), 18u);

    TAnswerArray r;
    for (int i = 0; i < 50; ++i) {
        Ecu->Advance(1000);
        r = Readings();
        ASSERT_EQ(r.size(), 124u);
    }
    EXPECT_EQ(r.at(kSystemState), 5);
    EXPECT_EQ(Word(r, 43), 65535);      // system pressure saturates
    // 300 * 187 = 56100.
    EXPECT_EQ(Word(r, 39), 300 * 187);  // the gas time stops at the injectors' limit
    // Mask 0xFF selects all eight bits, and the test must still run and give 67-byte answers.
    ASSERT_EQ(Action(21, {0xFF}).at(4), 0xA5);
    for (int i = 0; i < 20; ++i) {
        Ecu->Advance(1000);
        ASSERT_EQ(Ask(0x28).size(), 67u);
    }
    EXPECT_EQ(Ask(0x20).size(), 28u);
}
