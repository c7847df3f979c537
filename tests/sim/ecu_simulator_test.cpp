// The simulated ECU's identification answers, in process and through the w5-simulator program.

#include "support/link_fixture.h"

#include "link/w5_protocol.h"
#include "sim/ecu_device.h"

#include <QProcess>
#include <algorithm>
#include <QFileInfo>
#include <unistd.h>

using namespace w5;
using namespace w5::test;

namespace {

// Resolves `/proc/self/exe` to find the directory of the running test binary. `readlink` does not
// terminate the string, hence the spare byte and `exe[n] = 0`. On failure it returns an empty
// string.
QString BuildBinDir() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(exe)).absolutePath();
}

// Builds the same frame as the command-set fixture's `Ask` and reports only whether a non-error
// answer arrived.
bool Exchange(TW5Protocol& protocol, uint8_t code, TAnswerArray& answer, std::vector<uint8_t> payload = {}) {
    TCommandArray command{0xC3, uint8_t(payload.size() + 4), code};
    command.insert(command.end(), payload.begin(), payload.end());
    command.push_back(0);
    bool isError = false;
    uint32_t written = 0;
    return protocol.SendAndReceive(command, uint32_t(command.size()), written, answer, isError) && !isError;
}

} // namespace

class EcuSimulator : public TLinkFixture {};

// A default simulated ECU, which answers as release D.
TEST_F(EcuSimulator, IdentificationAnswersHaveTheirLayouts) {
    Connect({std::make_shared<sim::TSimEcu>()});
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    const sim::TSimEcuIdentity id;

    TAnswerArray test;
    ASSERT_TRUE(Exchange(protocol, 0x01, test));
    // Release D answers with the extended test fields: 12 payload bytes.
    ASSERT_EQ(test.size(), 16u);
    EXPECT_EQ(test[3], id.MainVersion);
    EXPECT_EQ(test[4], 'D');
    EXPECT_EQ(test[5], id.CompatBootVersion);
    EXPECT_EQ(test[6], 99);

    TAnswerArray info;
    ASSERT_TRUE(Exchange(protocol, 0x02, info));
    // 69 payload bytes: the minimum of 68 frame bytes plus the release D fields.
    ASSERT_EQ(info.size(), 73u);
    const auto payload = [&](int k) { return info[3 + k]; };
    EXPECT_EQ(payload(2), id.MainVersion);
    // Payload 13 to 23 hold the date text as 11 plain characters, with no terminator.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&info[3 + 13]), 11), QByteArray("Mar 14 2011"));
    EXPECT_EQ(payload(48), 2);
    // Serial number 12345, most significant byte first.
    EXPECT_EQ((payload(53) << 24) | (payload(54) << 16) | (payload(55) << 8) | payload(56), 12345);
    EXPECT_EQ(payload(63), id.HardwareVersion);
    EXPECT_EQ(payload(65), id.MinSoftVersion[0]); // minimum PC version, major first
    EXPECT_EQ(payload(66), id.MinSoftVersion[1]);

    // A code that is not part of the command set is refused with an error frame.
    TCommandArray other{0xC3, 0x04, 0x22, 0x00};
    TAnswerArray answer;
    bool isError = false;
    uint32_t written = 0;
    // The exchange itself succeeds; the refusal shows only through `isError`.
    ASSERT_TRUE(protocol.SendAndReceive(other, 4, written, answer, isError));
    EXPECT_TRUE(isError);
}

// What the line carried to the program, answer after answer, and nothing twice.
TEST_F(EcuSimulator, GivesTheBytesItSentOnce) {
    Connect({std::make_shared<sim::TSimEcu>()});
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    TAnswerArray test, info;
    ASSERT_TRUE(Exchange(protocol, 0x01, test));
    ASSERT_TRUE(Exchange(protocol, 0x02, info));
    QByteArray both = ToBytes(test);
    both += ToBytes(info);
    // The fixture returns the answer bytes it sent, in order, and empties its record, so the
    // second take is empty.
    EXPECT_EQ(Simulator.TakeSent(), both);
    EXPECT_TRUE(Simulator.TakeSent().isEmpty());
}

// The program as a user starts it: the first line names the terminal, the test request is
// answered, SIGTERM ends it cleanly.
TEST(SimulatorProgram, AnswersTheTestRequest) {
    QProcess process;
    // Started with no arguments, the program uses its default ECU.
    process.start(BuildBinDir() + QStringLiteral("/w5-simulator"), {});
    ASSERT_TRUE(process.waitForStarted(5000));
    while (!process.canReadLine()) ASSERT_TRUE(process.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/")));

    TComMultiPort port;
    // Every port number resolves to the terminal path the program printed.
    port.SetDevicePathResolver([path](int) { return path; });
    port.SetBaudRate(comBR9600);
    port.Open();
    TW5Protocol protocol(&port, 0xC3, 0xD3, 0xEE, 6);
    TAnswerArray test;
    ASSERT_TRUE(Exchange(protocol, 0x01, test));
    // The 12 payload bytes must equal an in-process default ECU's test payload, since both use the
    // defaults.
    EXPECT_EQ(ToBytes(test).mid(3, 12), sim::TSimEcu().TestPayload());
    port.Close();

    // `terminate` sends SIGTERM on Unix; exit status and code then show a clean end.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The options a user gives: an older release, never configured, locked.
TEST(SimulatorProgram, TakesReleaseEmptyAndLockOptions) {
    QProcess process;
    // The lowercase release letter is accepted and answered as 'B'; lock code 77 is sent below as
    // 0x00, 0x4D.
    process.start(BuildBinDir() + QStringLiteral("/w5-simulator"), {"--release", "b", "--empty", "--locked", "77"});
    ASSERT_TRUE(process.waitForStarted(5000));
    while (!process.canReadLine()) ASSERT_TRUE(process.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();

    TComMultiPort port;
    port.SetDevicePathResolver([path](int) { return path; });
    port.SetBaudRate(comBR9600);
    port.Open();
    TW5Protocol protocol(&port, 0xC3, 0xD3, 0xEE, 6);
    TAnswerArray answer;
    ASSERT_TRUE(Exchange(protocol, 0x01, answer));
    ASSERT_EQ(answer.size(), 16u);
    EXPECT_EQ(answer[4], 'B');
    ASSERT_TRUE(Exchange(protocol, 0x25, answer));
    ASSERT_EQ(answer.size(), 56u);
    // Zeros in payload 0 to 7 mean there is no first-configuration record.
    EXPECT_EQ(ToBytes(answer).mid(3, 8), QByteArray(8, '\0'));
    ASSERT_TRUE(Exchange(protocol, 0x06, answer, std::vector<uint8_t>(8, 0)));
    // Release B readings are 119 bytes; byte 98 holds the lock flag in bit 0.
    ASSERT_EQ(answer.size(), 119u);
    EXPECT_EQ(answer[98] & 1, 1); // locked
    ASSERT_TRUE(Exchange(protocol, 0x04, answer, {29, 0, 77}));
    EXPECT_EQ(answer.at(4), 0);
    port.Close();

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(SimulatorProgram, DocumentsItsOptionsAndRefusesUnknownOnes) {
    QProcess help;
    help.start(BuildBinDir() + QStringLiteral("/w5-simulator"), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char* option : {"--release", "--empty", "--locked", "--error", "--pace", "--drop-byte", "--random-faults", "--seed"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    // Each argument list must make the program exit with code 2. Release F is past E, 70000 does
    // not fit the two bytes an unlock sends, and --random-faults refuses 0 and 101 while 100 is
    // taken elsewhere.
    for (const QStringList& args : {QStringList{"--release", "F"}, QStringList{"--locked", "70000"}, QStringList{"--bogus"},
                                    QStringList{"--random-faults", "0"}, QStringList{"--random-faults", "101"},
                                    QStringList{"--seed", "x"}}) {
        QProcess bad;
        bad.start(BuildBinDir() + QStringLiteral("/w5-simulator"), args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2) << args.join(' ').toStdString();
    }
}

// With random faults on every answer, the program reports on exit that each request it answered
// got one, by kind.
TEST(SimulatorProgram, ReportsTheRandomFaultsItInjectedOnExit) {
    QProcess process;
    // A rate of 100 puts a fault on every answer; the seed fixes which faults.
    process.start(BuildBinDir() + QStringLiteral("/w5-simulator"), {"--random-faults", "100", "--seed", "3"});
    ASSERT_TRUE(process.waitForStarted(5000));
    while (!process.canReadLine()) ASSERT_TRUE(process.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();
    TComMultiPort port;
    port.SetDevicePathResolver([path](int) { return path; });
    port.SetBaudRate(comBR9600);
    port.Open();
    TW5Protocol protocol(&port, 0xC3, 0xD3, 0xEE, 6);
    // Without repeats, each of the four exchanges is one request, so the report counts exactly
    // four; their results are ignored.
    protocol.SetRepeatCommandIfError(false);
    TAnswerArray answer;
    for (int i = 0; i < 4; ++i) Exchange(protocol, 0x01, answer);
    port.Close();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString report = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(report.contains(QLatin1String("requests answered: 4\nfaults injected: 4\n"))) << report.toStdString();
}

// The same seed gives the same faults to the same requests; each answer gets at most one fault,
// and the counts by kind add up to the answers that got one.
TEST_F(EcuSimulator, RandomFaultsFollowTheirSeed) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    protocol.SetRepeatCommandIfError(false);
    protocol.SetPreambleDetectExtraBytes(50);
    const auto run = [&](uint32_t seed) {
        Simulator.ResetInjectedFaults();
        Simulator.SetExchangeLog(true);
        // About half the answers get a fault, with delays of up to 40 ms.
        Simulator.SetRandomFaults({.Seed = seed, .Rate = 0.5, .MaxDelayMs = 40});
        TAnswerArray answer;
        // Each request carries its own number, so the 20 requests differ from one another.
        for (uint8_t i = 0; i < 20; ++i) Exchange(protocol, 0x2A, answer, {i});
        Simulator.ClearRandomFaults();
        std::vector<uint32_t> kinds;
        for (const sim::TSimExchangeRecord& r : Simulator.TakeExchangeLog()) kinds.push_back(r.Faults);
        Simulator.SetExchangeLog(false);
        return kinds;
    };
    const std::vector<uint32_t> first = run(5);
    // The counts must be taken here: each later `run` resets them first.
    const sim::TSimFaultCounts counts = Simulator.InjectedFaults();
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(run(5), first);
    EXPECT_NE(run(6), first);
    const int faulty = int(std::count_if(first.begin(), first.end(), [](uint32_t k) { return k != 0; }));
    EXPECT_GT(faulty, 0);
    EXPECT_LT(faulty, 20);
    EXPECT_EQ(counts.Total(), faulty);
    EXPECT_EQ(counts.Answers, 20);
    // `k & (k - 1)` is zero only when at most one bit is set; for example, 0b0100 & 0b0011 = 0,
    // but 0b0110 & 0b0101 = 0b0100.
    for (const uint32_t k : first) EXPECT_EQ(k & (k - 1), 0u) << "one fault at most";
}
