// The command-line tool against the simulated ECU over real pseudo-terminals: every command
// in-process (output and exit code), a port with nothing behind it, refused input to `set` that
// leaves the ECU untouched, and the w5-cli executable itself against w5-simulator.

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/headless_messages.h"
#include "files/backups.h"
#include "platform/port_listing.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/ecu_memory.h"
#include "sim/firmware_image.h"
#include "sim/simulator.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace w5;
using namespace w5::cli;

namespace {

// The outcome of one in-process run. Code starts at -1, but RunTool always overwrites it with what
// RunCli returns.
struct TRun {
    int Code = -1;
    QString Out, Err;
    // Splits stdout on '\n' and drops empty pieces, so a trailing newline or a blank line adds no
    // entry to the list the tests compare against.
    QStringList Lines() const { return Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs the tool inside this process: string streams stand in for stdout and stderr, so each test
// reads the exact text and exit code without starting a process. The environment is
// default-constructed unless a test passes one, for example one with BackupsDir or In set.
TRun RunTool(const QStringList& args, const TCliEnvironment& env = {}) {
    std::ostringstream out, err;
    TRun r;
    r.Code = RunCli(args, out, err, env);
    r.Out = QString::fromStdString(out.str());
    r.Err = QString::fromStdString(err.str());
    return r;
}

// Each test gets a fresh simulated ECU on a pseudo-terminal of its own. SetUp builds and starts
// it, and TearDown stops it, so no ECU memory or recorded requests carry over from one test to the
// next.
class CliAgainstEcu : public ::testing::Test {
protected:
    void SetUp() override {
        sim::TSimEcuOptions options;
        // The ECU runs on a manual clock. The single Advance below is what, per its comment, has
        // the engine running before any command connects.
        options.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(options);
        Ecu->Advance(3000); // the engine runs
        // The ECU is registered before Start, so the line already has a device behind it when the
        // port begins to serve. If Start fails, it fills error, and the ASSERT ends SetUp with
        // that message.
        Simulator.Devices().Register(Ecu);
        QString error;
        ASSERT_TRUE(Simulator.Start(&error)) << error.toStdString();
        // The pseudo-terminal path every RunOnPort call passes as --port, and that other tests
        // add, link or list.
        Port = Simulator.PortPath();
    }
    // Stopping the simulator ends the pseudo-terminal at the end of each test.
    void TearDown() override { Simulator.Stop(); }

    // Runs a device command on the simulator's port.
    TRun RunOnPort(const QString& command, const QStringList& rest = {}) {
        // The command name comes first, then --port and its path, then the test's own arguments,
        // so assignments and files follow the option.
        return RunTool(QStringList{command, QStringLiteral("--port"), Port} + rest);
    }
    // The command codes of the requests the ECU received.
    QList<int> Codes() const {
        QList<int> codes;
        // The third byte (index 2) of each recorded raw request is taken as its command code. The
        // tests' own comments name 0x02 the information request, 0x06 the readings, 0x07 the
        // configuration read and 0x08 the configuration write.
        for (const QByteArray& r : Simulator.Requests()) codes << uint8_t(r.at(2));
        return codes;
    }

    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    QString Port;
};

// A healthy ECU: the fixed lines must match whole lines, while the keys whose values vary are only
// looked for as text.
TEST_F(CliAgainstEcu, IdentifyPrintsTheEcuAndExitsZero) {
    const TRun r = RunOnPort("identify");
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    for (const char* line : {"device: ECU application", "release: D", "service mode: Off"})
        EXPECT_TRUE(r.Lines().contains(QString::fromLatin1(line))) << line << "\n" << r.Out.toStdString();
    for (const char* key : {"port: COM", "family: ", "application: ", "bootloader: ", "serial number: ", "product: ",
                            "application type: "})
        EXPECT_TRUE(r.Out.contains(QString::fromLatin1(key))) << key;
    // The port is printed as the simulator's device path, not just as a COM name.
    EXPECT_TRUE(r.Out.contains(Port)) << "the port is named with its device path";
}

// An information request refused, or answered short, is asked again; an identity that could not be
// read at all is an error, never an empty identity reported as found.
TEST_F(CliAgainstEcu, IdentifyReadsAnInformationAnswerAgainAndFailsWithoutOne) {
    // Answers counts how many information answers are spoiled; -1 is the "always" case, which must
    // end in exNoDevice.
    struct TCase {
        const char* Name;
        bool ShortAnswer;
        int Answers; // how many information answers the fault spoils
        int Code;
    } cases[] = {{"refused once", false, 1, exOk}, {"short once", true, 1, exOk}, {"refused always", false, -1, exNoDevice}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        sim::TSimFaults fault;
        // Exactly one of the two faults is on in each case: an error frame (a refusal) or a short
        // answer.
        fault.ErrorFrame = !c.ShortAnswer;
        fault.ShortAnswer = c.ShortAnswer;
        fault.OnlyCommand = 0x02; // the information request
        // The fault is limited to command 0x02, so the test request and the other reads are
        // answered normally.
        Simulator.SetFaults(fault, c.Answers);
        const TRun r = RunOnPort("identify");
        // Faults are cleared right after each run, so the next case starts on a clean line.
        Simulator.ClearFaults();
        EXPECT_EQ(r.Code, c.Code) << r.Out.toStdString() << r.Err.toStdString();
        // On success, release D must still be read. On failure, no identity field may reach
        // stdout, and stderr must name the information request.
        if (c.Code == exOk) {
            EXPECT_TRUE(r.Lines().contains(QStringLiteral("release: D"))) << r.Out.toStdString();
            EXPECT_FALSE(r.Out.contains(QStringLiteral("[0]"))) << r.Out.toStdString();
        } else {
            EXPECT_FALSE(r.Out.contains(QStringLiteral("family:"))) << r.Out.toStdString();
            EXPECT_TRUE(r.Err.contains(QStringLiteral("information"))) << r.Err.toStdString();
        }
    }
}

// On a poor line one request and its repeat both go unanswered now and then; the identification
// is tried again, as the program's cycle does, instead of reporting that no device answered.
TEST_F(CliAgainstEcu, AnIdentificationCutByTwoLostAnswersIsTriedAgain) {
    // Command -1 aims the fault at whichever request comes first. The others aim it at the
    // information (0x02) or the configuration (0x07) request.
    const struct {
        const char* Name;
        int Command; // the request whose answer and repeat are lost; -1: the first request
    } cases[] = {{"the test request", -1}, {"the information", 0x02}, {"the configuration", 0x07}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both commands go through identification, so each must survive the same two lost answers.
        for (const char* command : {"identify", "read-settings"}) {
            SCOPED_TRACE(command);
            sim::TSimFaults fault;
            fault.NoAnswer = true;
            fault.OnlyCommand = c.Command;
            // Two answers are lost: the request and its one repeat. The run must still end in
            // exOk, because the identification is tried again as a whole.
            Simulator.SetFaults(fault, 2);
            const TRun r = RunOnPort(command);
            Simulator.ClearFaults();
            EXPECT_EQ(r.Code, exOk) << r.Err.toStdString();
            EXPECT_FALSE(r.Err.contains("no device answered")) << r.Err.toStdString();
        }
    }
}

TEST_F(CliAgainstEcu, ASearchFindsTheEcuOnAnAddedPort) {
    // Without --port the tool searches. --add-port puts the simulator's path among the ports
    // searched, and --verbose reports each port tried, the session errors and the history on
    // stderr.
    const TRun r = RunTool({"identify", "--add-port", Port, "--verbose"});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(Port));
    // The added port is tried under a COM name, as the ports listing below shows it.
    EXPECT_TRUE(r.Err.contains("trying COM")) << "verbose names each port tried";
    EXPECT_TRUE(r.Err.contains("session errors: 0")) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("execution history:"));
}

TEST_F(CliAgainstEcu, PortsListsAnAddedPortWithItsComNumber) {
    const TRun r = RunTool({"ports", "--add-port", Port});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    // One whole line: a COM name, a tab, then the port path, escaped so its characters match
    // literally. MultilineOption lets ^ and $ match at each line of the output.
    const QRegularExpression line(QStringLiteral("^COM\\d+\\t") + QRegularExpression::escape(Port) + "$",
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(r.Out).hasMatch()) << r.Out.toStdString();
}

TEST_F(CliAgainstEcu, ReadSettingsPrintsEverySettingAsFilesHoldIt) {
    const TRun r = RunOnPort("read-settings");
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    const QStringList lines = r.Lines();
    // More than 100 settings. Each must be printed as Section:Name=Value, the way configuration
    // files hold it.
    EXPECT_GT(lines.size(), 100);
    // Allowed values are a whole number (possibly negative) or one with two or more decimals, On
    // or Off, or scientific notation such as 1.5E+03. For example
    // "AppBasic:ConfigCylindersCount=4" matches.
    const QRegularExpression form(QStringLiteral("^App\\w+:\\w+=(-?\\d+(\\.\\d{2,})?|On|Off|\\d\\.\\d+E[+-]\\d+)$"));
    for (const QString& l : lines) EXPECT_TRUE(form.match(l).hasMatch()) << l.toStdString();
    const sim::TSimEcuMemory mem = Ecu->Memory();
    // The cylinder count is one byte of the simulated configuration. Casting it to uint8_t makes
    // arg print it as a number, not as a character.
    EXPECT_TRUE(lines.contains(QStringLiteral("AppBasic:ConfigCylindersCount=%1")
                                   .arg(uint8_t(mem.Config.at(sim::cfg::kCylindersCount)))))
        << r.Out.left(2000).toStdString();
    EXPECT_TRUE(r.Out.contains("AppModel:")) << "the calibration model is a setting";
    // Names containing ":Real" are readings (compare AppReadings:RealRPM, which set refuses), so
    // they must not appear among the settings.
    EXPECT_FALSE(r.Out.contains(":Real")) << "readings are not settings";

    const TRun json = RunOnPort("read-settings", {"--json"});
    ASSERT_EQ(json.Code, exOk);
    // The JSON form puts one object on each line, between an opening and a closing bracket line.
    // That is why it has exactly two lines more than the text form.
    EXPECT_TRUE(json.Out.startsWith("[\n"));
    EXPECT_TRUE(json.Out.contains("{\"section\":\"AppBasic\",\"name\":\"ConfigCylindersCount\",\"value\":\""));
    EXPECT_EQ(json.Lines().size(), lines.size() + 2);
}

TEST_F(CliAgainstEcu, ReadingsGivesOneRecordPerCycleInEachFormat) {
    // Lines is the number of output lines for three cycles. CSV has four, a header and three
    // records; text and JSON print one line per record.
    struct Case {
        const char* Format;
        int Lines;
        const char* Pattern; // every record line
    };
    const Case cases[] = {
        {"text", 3, "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} .*\\bRealRPM=\\d+\\b"},
        {"csv", 4, "^(Time,.*\\bRealRPM\\b.*|\\d{4}-[^,]*(,[^,]*)+)$"},
        {"json", 3, "^\\{\"Time\":\"\\d{4}-[^\"]*\",.*\"RealRPM\":\\d+.*\\}$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format);
        // Requests are cleared for each format, so Codes() counts only this run's requests.
        Simulator.ClearRequests();
        const TRun r = RunOnPort("readings", {"--count", "3", "--format", c.Format});
        ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
        ASSERT_EQ(r.Lines().size(), c.Lines) << r.Out.toStdString();
        const QRegularExpression pattern(QString::fromLatin1(c.Pattern));
        for (const QString& l : r.Lines()) EXPECT_TRUE(pattern.match(l).hasMatch()) << l.left(300).toStdString();
        // Identification reads the readings once; each cycle reads them again.
        EXPECT_GE(Codes().count(0x06), 1 + 3);
    }
}

TEST_F(CliAgainstEcu, SetWritesThroughTheEcuAndPrintsWhatItHolds) {
    // ChangeCount is read before the write, so the check below counts exactly the writes this set
    // made.
    const int changes = Ecu->Memory().ChangeCount;
    const TRun r = RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1234", "AppBasic:ConfigCylindersCount=6"});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    EXPECT_EQ(r.Lines(), QStringList({"AppBasic:ConfigSwitchingRpm=1234", "AppBasic:ConfigCylindersCount=6"}));
    const sim::TSimEcuMemory mem = Ecu->Memory();
    EXPECT_EQ(sim::Get16(mem.Config, sim::cfg::kSwitchingRpm), 1234);
    EXPECT_EQ(uint8_t(mem.Config.at(sim::cfg::kCylindersCount)), 6);
    // Two assignments go out together in a single configuration write: one change, and one 0x08
    // request.
    EXPECT_EQ(mem.ChangeCount, changes + 1) << "one configuration write";
    EXPECT_EQ(Codes().count(0x08), 1);
    // The configuration is read during identification and again after the write. The printed
    // values come from that read-back.
    EXPECT_GE(Codes().count(0x07), 2) << "read at identification and read back after the write";

    // The next session reads what was written.
    const TRun again = RunOnPort("read-settings");
    // A separate session, which reads the ECU afresh, sees the written value.
    EXPECT_TRUE(again.Lines().contains("AppBasic:ConfigSwitchingRpm=1234"));
}

// The configuration read refused with an error frame: once (at identification) the set reads it
// again and changes only the switching speed; every time, nothing is written and the exit says so.
TEST_F(CliAgainstEcu, SetNeverWritesSettingsTheEcuDidNotGive) {
    // With 1 refusal, only the read at identification fails, and set reads the configuration again
    // itself. With 3 refusals it never gets the configuration, so it writes nothing.
    for (const int refusals : {1, 3}) {
        SCOPED_TRACE(refusals);
        sim::TSimFaults refused;
        refused.ErrorFrame = true;
        refused.OnlyCommand = 0x07;
        // The fault hits only command 0x07, the configuration read, and only for the given number
        // of answers.
        Simulator.SetFaults(refused, refusals);
        const QByteArray before = Ecu->Memory().Config;
        const TRun r = RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1500"});
        const QByteArray after = Ecu->Memory().Config;
        Simulator.ClearFaults();
        if (refusals == 1) {
            ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
            EXPECT_EQ(r.Lines(), QStringList{"AppBasic:ConfigSwitchingRpm=1500"});
            EXPECT_EQ(sim::Get16(after, sim::cfg::kSwitchingRpm), 1500);
            // Every configuration byte except the two of the 16-bit switching speed must be
            // unchanged. A write built on settings that were never read would alter others.
            for (int i = 0; i < after.size(); ++i) {
                if (i != sim::cfg::kSwitchingRpm && i != sim::cfg::kSwitchingRpm + 1) {
                    EXPECT_EQ(after.at(i), before.at(i)) << "configuration byte " << i;
                }
            }
        } else {
            EXPECT_EQ(r.Code, exNoDevice);
            EXPECT_TRUE(r.Lines().isEmpty()) << "no value printed without its read-back";
            EXPECT_TRUE(r.Err.contains("nothing was written")) << r.Err.toStdString();
            // With every read refused, the configuration stays byte for byte as it was, and stdout
            // stays empty.
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(CliAgainstEcu, RefusedInputToSetWritesNothing) {
    const struct Case {
        QStringList Assignments;
        const char* Message;
    } cases[] = {
        {{"AppBasic:NoSuchSetting=1"}, "AppBasic:NoSuchSetting: no such setting"},
        {{"AppReadings:RealRPM=900"}, "AppReadings:RealRPM: no such setting"},
        {{"AppBasic:ConfigCylindersCount=300"}, "out of Byte range"},
        {{"AppBasic:ConfigCylindersCount=four"}, "is not a whole number"},
        {{"AppBasic:ConfigSwitchingRpm"}, "expected Section:Name=Value"},
        {{"AppModel:ModelPoint_0_Tb=1000"}, "is out of range"},
        {{"AppModel:ModelPoint_0_Tb=1,5"}, "is not a number"},
        {{"AppMapGas:MapGasPoint_0_Tb=1"}, "learned by the ECU"},
        // One good assignment does not get written beside a refused one.
        {{"AppBasic:ConfigSwitchingRpm=1500", "AppBasic:ConfigCylindersCount=-1"}, "out of Byte range"},
    };
    // The snapshot is taken once before all cases. Any write by any case would show in the
    // comparison after the loop.
    const sim::TSimEcuMemory before = Ecu->Memory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Assignments.join(' ').toStdString());
        // Requests are cleared for each case, so the write-code check sees only that case's
        // traffic.
        Simulator.ClearRequests();
        const TRun r = RunOnPort("set", c.Assignments);
        EXPECT_EQ(r.Code, exRefused);
        EXPECT_TRUE(r.Err.contains(QString::fromLatin1(c.Message))) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains("nothing was written"));
        EXPECT_TRUE(r.Out.isEmpty());
        // These are the codes this test treats as write requests. None of them may reach the ECU
        // for a refused input, not even the valid assignment paired with an invalid one.
        for (int code : {0x08, 0x0A, 0x0C, 0x0E, 0x11, 0x13, 0x1B, 0x1E, 0x23})
            EXPECT_FALSE(Codes().contains(code)) << "write request 0x" << std::hex << code;
    }
    const sim::TSimEcuMemory after = Ecu->Memory();
    // Change count, configuration and calibration must all match the snapshot, so no case reached
    // the ECU's memory.
    EXPECT_EQ(after.ChangeCount, before.ChangeCount);
    EXPECT_EQ(after.Config, before.Config);
    EXPECT_EQ(after.Calibration, before.Calibration);
}

// ---------------------------------------------------------------- configuration files

TEST_F(CliAgainstEcu, SaveThenLoadRestoresTheEcuAfterBackingItUp) {
    // The temporary folder and everything written into it is removed when it goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath("car.ddf");
    // The order is set 1234, save, set 1500, then load. The ECU must end back at 1234, and the
    // backup taken by load must hold 1500.
    ASSERT_EQ(RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1234"}).Code, exOk);
    const TRun save = RunOnPort("save", {file});
    ASSERT_EQ(save.Code, exOk) << save.Err.toStdString();
    EXPECT_EQ(save.Lines(), QStringList{"saved " + file});
    ASSERT_EQ(RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1500"}).Code, exOk);

    // Backups go into the temporary folder, where the test can find and read them.
    TCliEnvironment env;
    env.BackupsDir = dir.filePath("backups");
    const TRun load = RunTool({"load", "--port", Port, file}, env);
    ASSERT_EQ(load.Code, exOk) << load.Err.toStdString();
    EXPECT_TRUE(load.Lines().contains("loaded " + file)) << load.Out.toStdString();
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234);
    // load prints the path of the backup it took on a line of its own, starting "backup: ".
    const QStringList backup = load.Lines().filter(QRegularExpression("^backup: "));
    ASSERT_EQ(backup.size(), 1) << load.Out.toStdString();
    // mid(8) drops the eight characters of "backup: ", leaving the path.
    QFile saved(backup.front().mid(8));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The setting is looked for between CR LF pairs, the line ends of the saved .ddf file.
    EXPECT_TRUE(saved.readAll().contains("\r\nConfigSwitchingRpm=1500\r\n")) << "what the ECU had before";
}

// diff: a file against itself is equal (0); against the ECU after one setting changed there, that
// one setting differs (1), named by its caption; a side that cannot be read is an error (2).
TEST_F(CliAgainstEcu, DiffNamesTheSettingsThatDifferAndSaysSoInItsExitStatus) {
    QTemporaryDir dir;
    const QString file = dir.filePath("car.ddf");
    ASSERT_EQ(RunOnPort("save", {file}).Code, exOk);
    // Two files are compared without any port: a file against itself gives exit 0 and prints "no
    // differences".
    const TRun same = RunTool({"diff", file, file});
    EXPECT_EQ(same.Code, 0) << same.Err.toStdString();
    EXPECT_EQ(same.Lines(), QStringList{"no differences"});
    // "ecu" as a side of the comparison reads the device on --port.
    EXPECT_EQ(RunOnPort("diff", {"ecu", file}).Code, 0) << "the ECU still holds what was saved";

    ASSERT_EQ(RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1500"}).Code, exOk);
    const TRun one = RunOnPort("diff", {file, "ecu"});
    EXPECT_EQ(one.Code, 1) << one.Err.toStdString();
    // Each difference row ends with three spaces and the setting's key in parentheses. Filtering
    // on "   (" keeps only those rows.
    const QStringList rows = one.Lines().filter(QStringLiteral("   ("));
    ASSERT_EQ(rows.size(), 1) << one.Out.toStdString();
    // The row shows the caption path, then old value -> new value, then the key. Only the ECU's
    // new value of 1500 is fixed here.
    EXPECT_TRUE(rows[0].contains(QStringLiteral("Switching to gas: Switch-over RPM [r/min]: ")) &&
                rows[0].endsWith(QStringLiteral(" -> 1500   (AppBasic:ConfigSwitchingRpm)")))
        << rows[0].toStdString();

    const TRun json = RunOnPort("diff", {"--json", file, "ecu"});
    EXPECT_EQ(json.Code, 1);
    // With --json the output is one object whose "differences" array holds one entry per setting.
    // "right" is the value on the right side, here the ECU.
    const QJsonObject doc = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    const QJsonArray differences = doc.value("differences").toArray();
    ASSERT_EQ(differences.size(), 1) << json.Out.toStdString();
    EXPECT_EQ(differences[0].toObject().value("caption").toString(), QStringLiteral("Switch-over RPM"));
    EXPECT_EQ(differences[0].toObject().value("right").toString(), QStringLiteral("1500"));

    // A missing file or a port that does not exist both end in exit 2.
    const TRun missing = RunTool({"diff", file, dir.filePath("none.ddf")});
    EXPECT_EQ(missing.Code, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("does not exist"))) << missing.Err.toStdString();
    EXPECT_EQ(RunTool({"diff", "--port", dir.filePath("no-port"), file, "ecu"}).Code, 2);
}

// restore: a backup goes back into the ECU, whose settings go to a backup of their own first;
// without --yes nothing is sent.
TEST_F(CliAgainstEcu, RestoreBringsTheBackupBackAfterSeveralWrites) {
    QTemporaryDir dir;
    TCliEnvironment env;
    env.BackupsDir = dir.filePath("backups");
    const QString file = dir.filePath("car.ddf");
    ASSERT_EQ(RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1234"}).Code, exOk);
    ASSERT_EQ(RunOnPort("save", {file}).Code, exOk);
    // load writes the file back into the ECU. The ECU held 1234 at that moment, so the backup load
    // takes holds 1234.
    const TRun load = RunTool({"load", "--port", Port, file}, env); // the backup of 1234
    ASSERT_EQ(load.Code, exOk) << load.Err.toStdString();
    // value(0) gives an empty string when load printed no backup line, which the next ASSERT
    // catches.
    const QString backup = load.Lines().filter(QRegularExpression("^backup: ")).value(0).mid(8);
    ASSERT_FALSE(backup.isEmpty());
    // Three more writes move the ECU away from the backed-up 1234, ending at 1500.
    for (const char* rpm : {"1300", "1400", "1500"})
        ASSERT_EQ(RunOnPort("set", {QStringLiteral("AppBasic:ConfigSwitchingRpm=") + rpm}).Code, exOk);

    // The request count is taken before the refused restore, to show it sent nothing at all.
    const int requests = Simulator.Requests().size();
    EXPECT_EQ(RunTool({"restore", "--port", Port, backup}, env).Code, exUsage);
    EXPECT_EQ(Simulator.Requests().size(), requests) << "nothing was sent without --yes";

    const TRun restore = RunTool({"restore", "--port", Port, "--yes", backup}, env);
    ASSERT_EQ(restore.Code, exOk) << restore.Err.toStdString();
    EXPECT_TRUE(restore.Lines().contains("restored " + backup)) << restore.Out.toStdString();
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234);
    // Before restoring, the tool backs up the ECU's current settings to a file ending
    // "_restore.ddf". It must hold 1500.
    const QString before = restore.Lines().filter(QRegularExpression("^backup: ")).value(0).mid(8);
    EXPECT_TRUE(before.endsWith(QStringLiteral("_restore.ddf"))) << before.toStdString();
    QFile saved(before);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\r\nConfigSwitchingRpm=1500\r\n")) << "what the ECU had before the restore";
    // Only what the running engine keeps learning (the maps it collects) may differ by now.
    const TRun after = RunOnPort("diff", {"--json", "ecu", backup});
    // Every remaining difference between the ECU and the backup must have a key starting with
    // AppMap. An empty array passes as well.
    for (const QJsonValue& row : QJsonDocument::fromJson(after.Out.toUtf8()).object().value("differences").toArray())
        EXPECT_TRUE(row.toObject().value("key").toString().startsWith(QStringLiteral("AppMap"))) << after.Out.toStdString();
}

// A question about the file refuses it without --yes (nothing reaches the ECU) and is answered
// yes with it.
TEST_F(CliAgainstEcu, AFileThatRaisesAQuestionLoadsOnlyWithYes) {
    QTemporaryDir dir;
    const QString file = dir.filePath("newer.ddf");
    ASSERT_EQ(RunOnPort("save", {file}).Code, exOk);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    // The Device line is rewritten up to its CR to a newer device version. Loading this file
    // raises the "newer version of device" question.
    text.replace(QRegularExpression("Device=ZEL [^\\r]*"), "Device=ZEL 2.2A r1");
    // The switching speed is changed to 1999, so a load that does happen shows in the ECU's
    // memory.
    text.replace(QRegularExpression("ConfigSwitchingRpm=\\d+"), "ConfigSwitchingRpm=1999");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();

    const sim::TSimEcuMemory before = Ecu->Memory();
    Simulator.ClearRequests();
    // Without --yes the question is answered no. The exit is exRefused, stdout stays empty, and
    // every message part must appear on stderr.
    const TRun refused = RunOnPort("load", {file});
    EXPECT_EQ(refused.Code, exRefused);
    for (const char* part : {"newer version of device: [2.2A]", "w5-cli: answered no (--yes answers yes)",
                             "was not loaded", "nothing was written to the ECU"})
        EXPECT_TRUE(refused.Err.contains(QString::fromLatin1(part))) << part << "\n" << refused.Err.toStdString();
    EXPECT_TRUE(refused.Out.isEmpty());
    // This list also contains 0x04, the action request that the actions test reads from, beside
    // the configuration write codes.
    for (int code : {0x04, 0x08, 0x0A, 0x0C, 0x0E, 0x11, 0x13, 0x1B, 0x1E, 0x23})
        EXPECT_FALSE(Codes().contains(code)) << "write request 0x" << std::hex << code;
    EXPECT_EQ(Ecu->Memory().Config, before.Config);

    // With --yes the same file loads, and stderr records that the question was answered yes.
    const TRun yes = RunOnPort("load", {"--yes", file});
    ASSERT_EQ(yes.Code, exOk) << yes.Err.toStdString();
    EXPECT_TRUE(yes.Err.contains("w5-cli: answered yes (--yes)"));
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1999);

    // A file that does not exist ends in exFile before any device work.
    const TRun missing = RunOnPort("load", {dir.filePath("no-such.ddf")});
    EXPECT_EQ(missing.Code, exFile);
    EXPECT_TRUE(missing.Err.contains("cannot read")) << missing.Err.toStdString();
}

TEST_F(CliAgainstEcu, ActionsByNameAndTheirOutcome) {
    struct Case {
        QStringList Args;
        int Code;
        const char* Out;
        // SentAction is byte index 3 of the one 0x04 request expected, or 0 when the run may send
        // no action at all.
        int SentAction; // the action number the ECU received, 0 for none
    };
    const Case cases[] = {
        {{"toPetrolImmediately"}, exOk, "toPetrolImmediately: done", 8},
        {{"clearAllErrors"}, exOk, "clearAllErrors: done", 13},
        {{"getRpmWithoutAverage"}, exOk, "rpm: ", 48},
        {{"noSuchAction"}, exRefused, "", 0},
        {{"lockDevice"}, exRefused, "", 0}, // the code is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        Simulator.ClearRequests();
        const TRun r = RunOnPort("action", c.Args);
        EXPECT_EQ(r.Code, c.Code) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(QString::fromLatin1(c.Out))) << r.Out.toStdString();
        QList<int> actions;
        // Only action requests (code 0x04) are collected, each with the action number from byte
        // index 3.
        for (const QByteArray& req : Simulator.Requests())
            if (uint8_t(req.at(2)) == 0x04) actions << uint8_t(req.at(3));
        // The run must send exactly the one expected action, or none.
        EXPECT_EQ(actions, c.SentAction ? QList<int>{c.SentAction} : QList<int>{});
    }
    EXPECT_EQ(ActionNames().size(), 48);
    // The prefixed name resolves to 8, the same number that the short name toPetrolImmediately
    // sent above.
    EXPECT_EQ(ActionByName("doACT_APP_toPetrolImmediately"), 8);
}

TEST_F(CliAgainstEcu, LockedEcuRefusesSetUntilUnlocked) {
    // The lock code is fed as standard input through env.In. The stream lives only for the call,
    // and RunTool returns before the stream goes away.
    const auto lockAction = [&](const char* name, const char* code) {
        std::istringstream in(code);
        TCliEnvironment env;
        env.In = &in;
        return RunTool({"action", "--port", Port, name}, env).Code;
    };
    // Locks the ECU with 4660. The set that follows must be refused and mention "locked".
    ASSERT_EQ(lockAction("lockDevice", "4660\n"), exOk);
    const TRun set = RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1500"});
    EXPECT_EQ(set.Code, exRefused);
    EXPECT_TRUE(set.Err.contains("locked"));
    // A wrong unlock code is answered with exNoDevice and leaves the ECU locked. The right code
    // then unlocks it, and the set goes through.
    EXPECT_EQ(lockAction("unLockDevice", "0001\n"), exNoDevice) << "a wrong code";
    EXPECT_EQ(lockAction("unLockDevice", "4660\n"), exOk);
    EXPECT_EQ(RunOnPort("set", {"AppBasic:ConfigSwitchingRpm=1500"}).Code, exOk);
}

TEST_F(CliAgainstEcu, StatsReportsTheCycleAgainstTheWireLimit) {
    const TRun r = RunOnPort("stats", {"--seconds", "1"});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    const QRegularExpression cycles(QStringLiteral("^cycles: (\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = cycles.match(r.Out);
    ASSERT_TRUE(m.hasMatch()) << r.Out.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
    // The limit of 960 bytes/s is 9600 baud divided by ten bits per byte. The line shows the
    // measured rate with one decimal, and what share of that limit it is.
    EXPECT_TRUE(r.Out.contains(QRegularExpression("^bytes/s: \\d+\\.\\d of 960 \\(\\d+\\.\\d% of the wire limit at 9600 baud\\)$",
                                                  QRegularExpression::MultilineOption)))
        << r.Out.toStdString();
    // Link use is the same ratio written with three decimals, for example 0.250 for 240 bytes/s.
    EXPECT_TRUE(r.Out.contains(QRegularExpression("^link use: \\d+\\.\\d{3} \\(bytes/s measured / wire limit\\)$",
                                                  QRegularExpression::MultilineOption)))
        << r.Out.toStdString();
    // On a clean simulated line, every error counter must be zero.
    for (const char* line : {"repeats: 0", "checksum errors: 0", "error frames: 0", "failed requests: 0"})
        EXPECT_TRUE(r.Lines().contains(QString::fromLatin1(line))) << line;
}

TEST_F(CliAgainstEcu, RecordsTheCycleToAFileThatExportsAsCsv) {
    QTemporaryDir dir;
    const QString rec = dir.filePath(QStringLiteral("drive.rec"));
    const TRun r = RunOnPort("record", {"--seconds", "1", "--out", rec});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    // The record command reports how many samples it wrote and the channel count, which is 31.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^recorded (\\d+) samples of 31 channels to ")).match(r.Out);
    ASSERT_TRUE(m.hasMatch()) << r.Out.toStdString();
    const int samples = m.captured(1).toInt();
    EXPECT_GT(samples, 0);

    const TRun csv = RunTool({"export", rec, "--csv"});
    ASSERT_EQ(csv.Code, exOk) << csv.Err.toStdString();
    // CSV rows end in CR LF. The export has one header row plus one row per recorded sample.
    const QStringList rows = csv.Out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), samples + 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Date/Time,RealSystemState,"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral(",RealRPM [rpm],")));
    // 31 commas make 32 fields: the date and time plus the 31 channels.
    EXPECT_EQ(rows[1].count(QLatin1Char(',')), 31);
    // The simulated engine idles: its revolutions are in the file.
    const int rpm = int(rows[0].left(rows[0].indexOf(QStringLiteral("RealRPM"))).count(QLatin1Char(',')));
    EXPECT_GT(rows.last().split(QLatin1Char(','))[rpm].toDouble(), 0.0);

    const TRun bad = RunTool({"export", dir.filePath(QStringLiteral("missing.rec")), "--csv"});
    EXPECT_EQ(bad.Code, exFile);
    // export without --csv is a usage error.
    EXPECT_EQ(RunTool({"export", rec}).Code, exUsage);
}

// Recordings fed to `export`: values the fixed notation cannot hold and values that are no number
// come out as they are; a recording cut off mid-line exports its whole samples and says what was
// left out.
TEST(CliExport, WritesEveryValueAsItIsAndExportsTheWholePartOfACutRecording) {
    QTemporaryDir dir;
    // A minimal recording header declaring the Date/Time, RealSystemState and RealTgas columns,
    // followed by RECBLOCK and then the sample lines.
    const QByteArray head = "RECDATA\r\nDecimalSeparator;\".\"\r\n"
                            "Date/Time|yyyy-mm-dd hh:mm:ss.zzz;RealSystemState|||5|*;RealTgas|C|-30.0000|120.0000|*\r\n"
                            "RECBLOCK\r\n";
    struct Case {
        const char* Name;
        QByteArray Text;
        QStringList Tgas; // the column's cells, row by row
        QString Said;     // on the error stream
    };
    // Values too large for the fixed four-decimal form, and nan or inf, come out exactly as
    // written. An ordinary 12.5 comes out as "12.5000".
    const Case cases[] = {
        {"extremes",
         head + "2026-03-01 10:00:00.000;5;1e+60\r\n2026-03-01 10:00:00.100;5;-1.5e+300\r\n"
                "2026-03-01 10:00:00.200;5;nan\r\n2026-03-01 10:00:00.300;5;inf\r\n"
                "2026-03-01 10:00:00.400;5;-inf\r\n2026-03-01 10:00:00.500;5;12.5\r\n",
         {"1e+60", "-1.5e+300", "nan", "inf", "-inf", "12.5000"},
         ""},
        {"cut off",
         head + "2026-03-01 10:00:00.000;5;12.5\r\n2026-03-01 10:00:00.100;5;13\r\n2026-03-01 10:00:0",
         {"12.5000", "13.0000"},
         "The recording is cut off: its last line is incomplete and was left out (18 bytes). The 2 whole "
         "samples before it were loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases reuse one file path. Truncate makes each case's content replace the previous
        // one.
        const QString rec = dir.filePath(QStringLiteral("in.rec"));
        {
            QFile f(rec);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Text);
        }
        const TRun csv = RunTool({"export", rec, "--csv"});
        ASSERT_EQ(csv.Code, exOk) << csv.Err.toStdString();
        // Where no message is expected, stderr must stay empty. A cut recording must say what it
        // left out, yet still exit with exOk.
        if (c.Said.isEmpty()) EXPECT_TRUE(csv.Err.isEmpty()) << csv.Err.toStdString();
        else EXPECT_TRUE(csv.Err.contains(c.Said)) << csv.Err.toStdString();
        const QStringList rows = csv.Out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), c.Tgas.size() + 1) << csv.Out.toStdString();
        const QStringList header = rows[0].split(QLatin1Char(','));
        qsizetype column = -1;
        // The column is found by its name's prefix, because header names can carry a unit, as in
        // "RealRPM [rpm]".
        for (qsizetype i = 0; i < header.size(); ++i)
            if (header[i].startsWith(QStringLiteral("RealTgas"))) column = i;
        // Column 0 is Date/Time, so the RealTgas column must lie after it.
        ASSERT_GT(column, 0) << rows[0].toStdString();
        QStringList cells;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QStringList fields = rows[r].split(QLatin1Char(','));
            // Every row must have as many fields as the header, so no printed value may add or
            // lose a comma.
            EXPECT_EQ(fields.size(), header.size()) << rows[r].toStdString();
            // value() returns an empty string for a row that is too short, so the comparison below
            // fails instead of crashing.
            cells << fields.value(column);
        }
        EXPECT_EQ(cells, c.Tgas);
    }
}

TEST_F(CliAgainstEcu, StatsAndVerboseReportAnEcuThatRefusesEveryRequest) {
    sim::TSimFaults refused;
    refused.ErrorFrame = true;
    // Without a count, the error frame answers every request for the whole run.
    Simulator.SetFaults(refused);
    // A well-formed error frame still shows that an ECU is on the line; every request fails.
    const TRun r = RunOnPort("stats", {"--seconds", "0.5", "--verbose"});
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    // count returns -1 when its line is missing, which makes the checks around it fail visibly.
    const auto count = [&](const char* what) {
        const QRegularExpression re(QStringLiteral("^%1: (\\d+)$").arg(what), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(r.Out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    EXPECT_GT(count("cycles"), 0) << r.Out.toStdString();
    EXPECT_GT(count("error frames"), 0);
    // Each refused request is counted once as an error frame and once as a failed request.
    EXPECT_EQ(count("failed requests"), count("error frames")) << "each refused request is given up";
    EXPECT_EQ(count("repeats"), 0) << "an error frame is an answer, not a reason to repeat";
    EXPECT_EQ(count("checksum errors"), 0);
    // --verbose writes each refused frame to stderr.
    EXPECT_TRUE(r.Err.contains("ErrorFrame: [D3, 06, EE, 06, 00]")) << "the readings request was refused";
}

// ---------------------------------------------------------------- nothing answering

// The ECU with its bootloader behind it on one simulated line, serving once Start() is called.
struct TEcuWithBootloader {
    // One simulated line carries both the application and its bootloader, built from the same
    // identity. The constructor does not start the line, so a test can set line options such as
    // SetRatesMustMatch first.
    explicit TEcuWithBootloader(const sim::TSimEcuIdentity& Identity = {}) {
        sim::TSimEcuOptions options;
        options.ManualClock = true;
        Ecu = std::make_shared<sim::TSimEcu>(options, Identity);
        Boot = std::make_shared<sim::TSimBootloader>(sim::TSimBootloaderOptions{}, Identity);
        // The bootloader is joined to the application, the link the update runs here go through
        // when they erase and program it.
        Boot->AttachApplication(Ecu);
        Simulator.Devices().Register(Ecu);
        Simulator.Devices().Register(Boot);
    }
    bool Start() {
        QString error;
        const bool started = Simulator.Start(&error);
        // This uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in
        // functions returning void. Callers assert on the returned flag.
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }
    // Simulator is declared last, so it is destroyed first, before the devices it registered.
    std::shared_ptr<sim::TSimEcu> Ecu;
    std::shared_ptr<sim::TSimBootloader> Boot;
    sim::TSimulator Simulator;
};

// The firmware update: the ECU's settings survive the factory start of the new firmware, and a
// file that would send wrong data is refused before the port is opened.
TEST(CliUpdate, ReplacesTheFirmwareKeepsTheSettingsAndRefusesABadFileUnsent) {
    TEcuWithBootloader line;
    ASSERT_TRUE(line.Start());
    auto& ecu = line.Ecu;
    sim::TSimulator& simulator = line.Simulator;
    const QString port = simulator.PortPath();
    QTemporaryDir dir;
    const QString file = dir.filePath("w5.up4");
    // The update file has 30 records. The set that follows gives the ECU a switching speed that
    // the update must keep.
    ASSERT_TRUE(sim::WriteUpdateFile(file, {.Records = 30}));
    ASSERT_EQ(RunTool({"set", "--port", port, "AppBasic:ConfigSwitchingRpm=1234"}).Code, exOk);

    QFile odd(dir.filePath("odd.up4"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    // The malformed file drops the first byte of a default update file and sets the last byte to
    // the low eight bits of the shortened length.
    QByteArray bytes = sim::MakeUpdateFile({}).mid(1);
    bytes[bytes.size() - 1] = char(uint8_t(bytes.size() & 0xFF));
    odd.write(bytes);
    odd.close();
    simulator.ClearRequests();
    const TRun refused = RunTool({"update", "--port", port, odd.fileName()});
    EXPECT_EQ(refused.Code, exRefused);
    EXPECT_TRUE(refused.Err.contains("incomplete program record; nothing was sent")) << refused.Err.toStdString();
    // The malformed file must be refused before the port is opened, so the simulator sees no
    // request at all.
    EXPECT_EQ(simulator.RequestCount(), 0);

    TCliEnvironment env;
    env.BackupsDir = dir.filePath("backups");
    const TRun r = RunTool({"update", "--port", port, file}, env);
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    // Progress goes to stderr. stdout carries the new application version and one line naming the
    // firmware-update backup the settings came back from.
    EXPECT_TRUE(r.Err.contains("programming: 100%")) << r.Err.toStdString();
    EXPECT_TRUE(r.Lines().contains("application: 2.2D r7")) << r.Out.toStdString();
    EXPECT_EQ(r.Lines().filter(QRegularExpression("^settings restored from .*firmware-update")).size(), 1)
        << r.Out.toStdString();
    EXPECT_EQ(ecu->Identity().RevisionVersion, 7);
    // The factory start of the new firmware must not cost the ECU its switching speed of 1234.
    EXPECT_EQ(sim::Get16(ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234) << "written back after the factory start";
    simulator.Stop();
}

// An update cut short leaves the ECU in its bootloader with its application erased. The next
// `update` finds it (at 9600 baud, or at the faster rate the cut-short run left it at), programs
// it and writes back the settings of this ECU's last pre-update backup (never another ECU's), or
// with --no-restore names that file and exits non-zero.
struct TRecoveryCase {
    bool Fast;
    bool NoRestore;
};

// Two cases: a fast cut run that is then restored, and a slow one that is then run with
// --no-restore.
class CliUpdateRecovery : public ::testing::TestWithParam<TRecoveryCase> {};

TEST_P(CliUpdateRecovery, AnEcuLeftInItsBootloaderGetsTheSettingsOfItsLastBackupBack) {
    const TRecoveryCase c = GetParam();
    sim::TSimEcuIdentity identity;
    identity.BootMainVersion = 9; // knows the rate change
    identity.BootReleaseVersion = 4;
    TEcuWithBootloader line(identity);
    auto& ecu = line.Ecu;
    auto& boot = line.Boot;
    sim::TSimulator& simulator = line.Simulator;
    // This is set before Start. The baud rates of the line and of the bootloader then matter,
    // which the 38400 step below depends on.
    simulator.SetRatesMustMatch(true);
    ASSERT_TRUE(line.Start());
    const QString port = simulator.PortPath();
    QTemporaryDir dir;
    const QString file = dir.filePath("w5.uw5");
    // The file's bootloader value of 9 matches the identity's BootMainVersion. The file carries 12
    // records.
    ASSERT_TRUE(sim::WriteUpdateFile(file, {.Bootloader = 9, .Records = 12}));
    ASSERT_EQ(RunTool({"set", "--port", port, "AppBasic:ConfigSwitchingRpm=1234"}).Code, exOk);
    TCliEnvironment env;
    env.BackupsDir = dir.filePath("backups");

    // No record answered: the run is tried three times, then given up.
    sim::TSimFaults refused;
    refused.NoAnswer = true;
    refused.OnlyCommand = 0x05;
    refused.OnlyPreamble = 0xBE;
    simulator.SetFaults(refused);
    QStringList first{"update", "--port", port, file};
    // --fast goes right after the command name.
    if (c.Fast) first.insert(1, "--fast");
    const TRun cut = RunTool(first, env);
    ASSERT_EQ(cut.Code, exNoDevice) << cut.Err.toStdString();
    EXPECT_TRUE(cut.Err.contains("attempt 3 of 3")) << cut.Err.toStdString();
    // Each of the three attempts begins with an erase, so three erases leave the application gone.
    EXPECT_EQ(boot->Erases(), 3);
    EXPECT_FALSE(ecu->ApplicationRunning());
    EXPECT_EQ(simulator.LineBaud(), 9600) << "the bootloader was told to go back to 9600 baud";
    EXPECT_EQ(boot->BaudRate(), 9600);
    // The one backup made before the cut run is the file a later run must restore from.
    const QStringList made = BackupFiles(env.BackupsDir);
    ASSERT_EQ(made.size(), 1);
    const QString backup = QDir(env.BackupsDir).filePath(made.front());
    EXPECT_TRUE(cut.Err.contains(backup)) << "the settings' file is named: " << cut.Err.toStdString();
    simulator.ClearFaults();
    if (c.Fast) simulator.SetLineBaud(38400); // as if the word to go back had been lost

    // A later backup of another ECU (another serial number) in the same folder is not this one's.
    TIniFile other;
    QString error;
    ASSERT_TRUE(other.LoadFromFile(backup, &error)) << error.toStdString();
    other.WriteString("Info", "Version", "54321-02-0311");
    other.WriteInteger("AppBasic", "ConfigSwitchingRpm", 2500);
    const QString otherPath = QDir(env.BackupsDir).filePath("2099-01-01_00-00-00-000_firmware-update.ddf");
    ASSERT_TRUE(other.SaveToFile(otherPath, &error)) << error.toStdString();

    QStringList again{"update", "--port", port, file};
    if (c.NoRestore) again.insert(1, "--no-restore");
    const TRun r = RunTool(again, env);
    EXPECT_TRUE(r.Err.contains("programming: 100%")) << r.Err.toStdString();
    EXPECT_TRUE(ecu->ApplicationRunning());
    EXPECT_EQ(ecu->Identity().RevisionVersion, 7);
    // Whatever rate the run found the bootloader at, the line is back at 9600 baud afterwards.
    EXPECT_EQ(simulator.LineBaud(), 9600);
    if (c.NoRestore) {
        // With --no-restore the ECU keeps its factory settings. The exit is not exOk, and stderr
        // names the backup to restore by hand.
        EXPECT_NE(r.Code, exOk);
        EXPECT_FALSE(r.Out.contains("Update finished successfully.")) << r.Out.toStdString();
        EXPECT_TRUE(r.Err.contains(backup)) << r.Err.toStdString();
        EXPECT_NE(sim::Get16(ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234) << "factory settings";
    } else {
        ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
        EXPECT_TRUE(r.Lines().contains("settings restored from " + backup)) << r.Out.toStdString();
        EXPECT_EQ(sim::Get16(ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234) << "this ECU's backup written back";
        EXPECT_TRUE(r.Out.contains("Update finished successfully.")) << r.Out.toStdString();
    }
    simulator.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, CliUpdateRecovery,
                         ::testing::Values(TRecoveryCase{true, false}, TRecoveryCase{false, true}),
                         [](const auto& info) {
                             // Test names are built from both flags, for example "FastRestore" and
                             // "SlowNoRestore".
                             return std::string(info.param.Fast ? "Fast" : "Slow") +
                                    (info.param.NoRestore ? "NoRestore" : "Restore");
                         });

// A record whose answer is lost is sent again and refused (the bootloader took it the first time):
// the run starts again from the erase on its own, and the link errors are reported.
TEST(CliUpdate, ALostRecordAnswerStartsTheRunAgainFromTheErase) {
    TEcuWithBootloader line;
    ASSERT_TRUE(line.Start());
    auto& ecu = line.Ecu;
    auto& boot = line.Boot;
    sim::TSimulator& simulator = line.Simulator;
    QTemporaryDir dir;
    const QString file = dir.filePath("w5.up4");
    ASSERT_TRUE(sim::WriteUpdateFile(file, {.Records = 20}));
    sim::TSimFaults lost;
    lost.NoAnswer = true;
    lost.OnlyCommand = 0x05;
    lost.OnlyPreamble = 0xBE;
    // Only one record answer is lost. The repeat is refused, and the tool starts over from the
    // erase.
    simulator.SetFaults(lost, 1);
    TCliEnvironment env;
    env.BackupsDir = dir.filePath("backups");
    const TRun r = RunTool({"update", "--port", simulator.PortPath(), file}, env);
    ASSERT_EQ(r.Code, exOk) << r.Err.toStdString();
    // A second attempt happens, but no third. Two erases in total, and the link errors are
    // reported on stdout.
    EXPECT_TRUE(r.Err.contains("attempt 2 of 3")) << r.Err.toStdString() << r.Out.toStdString();
    EXPECT_FALSE(r.Err.contains("attempt 3 of 3")) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(QRegularExpression("link errors: [1-9]"))) << r.Out.toStdString();
    EXPECT_EQ(boot->Erases(), 2);
    EXPECT_EQ(ecu->Identity().RevisionVersion, 7);
    EXPECT_TRUE(ecu->ApplicationRunning());
    simulator.Stop();
}

// A line with only a bootloader: identify reports it and exits with exBootloader, and readings,
// which need an application, exit the same way.
TEST(CliAgainstBootloader, IdentifySaysBootloaderAndExitsTwo) {
    sim::TSimulator boot;
    boot.Devices().Register(std::make_shared<sim::TSimBootloader>());
    QString error;
    ASSERT_TRUE(boot.Start(&error)) << error.toStdString();
    const TRun r = RunTool({"identify", "--port", boot.PortPath()});
    EXPECT_EQ(r.Code, exBootloader) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("device: bootloader")) << r.Out.toStdString();
    const TRun readings = RunTool({"readings", "--port", boot.PortPath()});
    EXPECT_EQ(readings.Code, exBootloader) << "no application to read from";
    boot.Stop();
}

TEST(CliWithoutDevice, APortWithNothingBehindItExitsOne) {
    sim::TSimulator silent; // a pseudo-terminal with no device registered
    QString error;
    ASSERT_TRUE(silent.Start(&error)) << error.toStdString();
    // Another test process may still be searching a port of its own that had this terminal's
    // name and hold it for a moment: "in use by another program" is then the right answer, and
    // the run is made again once that is over.
    const auto runOnSilent = [&](const QStringList& args) {
        TRun r = RunTool(args);
        // Retries up to 20 times, 250 ms apart, so about 5 s, but only while the port is reported
        // as in use by another program.
        for (int i = 0; i < 20 && r.Err.contains(QStringLiteral("in use by another program")); ++i) {
            QThread::msleep(250);
            r = RunTool(args);
        }
        return r;
    };
    // Each command must end in exNoDevice with nothing on stdout, and name the silent port on
    // stderr.
    for (const char* command : {"identify", "readings", "read-settings", "stats"}) {
        SCOPED_TRACE(command);
        const TRun r = runOnSilent({command, "--port", silent.PortPath()});
        EXPECT_EQ(r.Code, exNoDevice);
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        EXPECT_TRUE(r.Err.contains("no device answered on " + silent.PortPath())) << r.Err.toStdString();
    }
    const TRun set = runOnSilent({"set", "--port", silent.PortPath(), "AppBasic:ConfigCylindersCount=4"});
    EXPECT_EQ(set.Code, exNoDevice);
    silent.Stop();

    // After Stop, a path that never existed is reported with the open error, still as exNoDevice.
    const TRun gone = RunTool({"identify", "--port", "/dev/pts/no-such-terminal"});
    EXPECT_EQ(gone.Code, exNoDevice);
    EXPECT_TRUE(gone.Err.contains("cannot open /dev/pts/no-such-terminal: No such device"))
        << gone.Err.toStdString();
}

// ---------------------------------------------------------------- the command line

TEST(CliCommandLine, HelpUsageErrorsAndExitCodes) {
    const struct Case {
        QStringList Args;
        int Code;
        const char* Text; // in stdout for help, in stderr otherwise
    } cases[] = {
        {{"--help"}, exOk, "usage: w5-cli"},
        {{"ports", "--help"}, exOk, "usage: w5-cli ports"},
        {{"identify", "--help"}, exOk, "usage: w5-cli identify"},
        {{"readings", "--help"}, exOk, "--format text|csv|json"},
        {{"read-settings", "--help"}, exOk, "--json"},
        {{"set", "--help"}, exOk, "Section:Name=Value"},
        {{"action", "--help"}, exOk, "toPetrolImmediately"},
        {{"stats", "--help"}, exOk, "--seconds S"},
        {{"save", "--help"}, exOk, "usage: w5-cli save [--port PATH|COMn] FILE"},
        {{"load", "--help"}, exOk, "--yes"},
        {{"load"}, exUsage, "load: wrong number of arguments"},
        {{"save", "a.ddf", "b.ddf"}, exUsage, "save: wrong number of arguments"},
        {{"--help", "stats"}, exOk, "usage: w5-cli stats"},
        {{}, exUsage, "usage: w5-cli"},
        {{"fly"}, exUsage, "unknown command fly"},
        {{"identify", "--count", "3"}, exUsage, "identify takes no option --count"},
        {{"readings", "--count", "0"}, exUsage, "--count needs a whole number"},
        {{"readings", "--format", "xml"}, exUsage, "--format is one of text, csv, json"},
        {{"stats", "--seconds"}, exUsage, "--seconds needs a value"},
        {{"set"}, exUsage, "set: wrong number of arguments"},
        {{"action"}, exUsage, "action needs the name of an action"},
        {{"identify", "extra"}, exUsage, "identify takes no argument extra"},
        {{"action", "--code", "4660", "lockDevice"}, exUsage, "W5_LOCK_CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TRun r = RunTool(c.Args);
        EXPECT_EQ(r.Code, c.Code);
        // Help text is looked for in stdout, and any other expected text in stderr.
        const QString& where = c.Code == exOk ? r.Out : r.Err;
        EXPECT_TRUE(where.contains(QString::fromLatin1(c.Text))) << where.toStdString();
    }
    const TRun list = RunTool({"action", "--list"});
    EXPECT_EQ(list.Code, exOk);
    // action --list prints exactly the names of ActionNames(), one per line, in the same order.
    EXPECT_EQ(list.Lines(), ActionNames());
}

TEST(CliMessages, BoxesAnswerWithoutAskingAnybody) {
    std::ostringstream err;
    THeadlessMessageService service(err);
    TMessageRequest request;
    request.Text = "Close application?";
    request.Caption = "Confirm";
    request.Buttons = {mbYes, mbNo, mbCancel};
    // With Yes, No and Cancel offered, the headless service answers Cancel, after writing
    // "Caption: Text" on a line to its stream.
    EXPECT_EQ(service.ShowMessage(request), mrCancel);
    EXPECT_EQ(err.str(), "Confirm: Close application?\n");
    // The non-interactive answers the code expects are No when Yes and No are offered, Ok when
    // only OK is offered, and Cancel when Retry and Cancel are offered.
    EXPECT_EQ(THeadlessMessageService::NonInteractiveResult({mbYes, mbNo}), mrNo);
    EXPECT_EQ(THeadlessMessageService::NonInteractiveResult({mbOK}), mrOk);
    EXPECT_EQ(THeadlessMessageService::NonInteractiveResult({mbRetry, mbCancel}), mrCancel);
}

// ---------------------------------------------------------------- the executables

QString BuildBinDir() {
    // readlink on /proc/self/exe gives this test binary's path. w5-cli and w5-simulator are
    // started from the same folder.
    char exe[4096];
    // readlink does not end the text with a NUL. One byte is kept free so the terminator can be
    // written after the n bytes read.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // When the link cannot be read, the folder is empty, and the programs are then looked for as
    // "/w5-cli" and "/w5-simulator".
    if (n <= 0) return {};
    exe[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(exe)).absolutePath();
}

// A lock code is one the program's lock and unlock boxes take too: four digits, 0001 ... 9999. It
// comes from the environment or standard input, never from the command line, where every user of
// the machine could read it in the process list.
TEST_F(CliAgainstEcu, TheLockCodeComesFromTheEnvironmentOrStandardInputAndFollowsTheProgramsRule) {
    QTemporaryDir home;
    const auto cli = [&](const QStringList& args, const char* variable, const char* input, QString* err) {
        // HOME and XDG_CONFIG_HOME point into a temporary folder, so the started tool reads no
        // settings of the user running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        // Any inherited W5_LOCK_CODE is removed first, so only the case's own value is seen.
        env.remove("W5_LOCK_CODE");
        if (variable) env.insert("W5_LOCK_CODE", QString::fromLatin1(variable));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(BuildBinDir() + "/w5-cli", QStringList{"action", "--port", Port} + args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // Closing the write channel gives the tool an end of input. A case with no input sees an
        // empty standard input right away.
        if (input) p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        // A crash or a kill returns -1, which no case expects.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const struct {
        const char* Name;
        QStringList Args;
        const char* Variable; // W5_LOCK_CODE, or none
        const char* Input;    // standard input
        int Code;
        bool Locked;         // what the ECU is afterwards
        int LockCode;        // the code it holds when locked
        // The cases run in order against the same ECU. Each starts from the lock state the
        // previous one left: locked with 42, still locked, unlocked, locked with 9999 (the
        // environment wins over standard input), then unlocked again.
        const char* Err;     // in the messages
    } cases[] = {
        {"the code in the environment", {"lockDevice"}, "0042", nullptr, exOk, true, 42, ""},
        {"a wrong code on standard input", {"unLockDevice"}, nullptr, "0043\n", exNoDevice, true, 42, ""},
        {"the code on standard input", {"unLockDevice"}, nullptr, "0042\n", exOk, false, 0, ""},
        {"the environment before standard input", {"lockDevice"}, "9999", "0001\n", exOk, true, 9999, ""},
        {"unlocked again", {"unLockDevice"}, "9999", nullptr, exOk, false, 0, ""},
        {"five digits", {"lockDevice"}, "12345", nullptr, exRefused, false, 0, "four digits"},
        {"above the program's range", {"lockDevice"}, "65535", nullptr, exRefused, false, 0, "four digits"},
        {"four zeros", {"lockDevice"}, nullptr, "0000\n", exRefused, false, 0, "four digits"},
        {"three digits", {"lockDevice"}, nullptr, "123\n", exRefused, false, 0, "four digits"},
        {"not a number", {"lockDevice"}, nullptr, "12a4\n", exRefused, false, 0, "four digits"},
        {"no code at all", {"lockDevice"}, nullptr, "", exRefused, false, 0, "W5_LOCK_CODE"},
        {"on the command line", {"--code", "4711", "lockDevice"}, nullptr, nullptr, exUsage, false, 0, "W5_LOCK_CODE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Simulator.ClearRequests();
        QString err;
        EXPECT_EQ(cli(c.Args, c.Variable, c.Input, &err), c.Code) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.Err))) << err.toStdString();
        // Neither 4711 nor 0042 may be echoed in the messages.
        EXPECT_FALSE(err.contains("4711") || err.contains("0042")) << "the code is never echoed";
        EXPECT_EQ(Ecu->Memory().Locked, c.Locked);
        // The held code is checked only while the ECU is locked.
        if (c.Locked) EXPECT_EQ(Ecu->Memory().LockCode, c.LockCode);
        // A refused code or a usage error must not even open the port, so the simulator records no
        // requests.
        if (c.Code == exRefused || c.Code == exUsage)
            EXPECT_TRUE(Simulator.Requests().isEmpty()) << "a refused code is refused before the port is opened";
    }
}

TEST(CliProgram, RunsAgainstTheSimulatorProgram) {
    QProcess simulator;
    // The simulator program prints its pseudo-terminal path as its first line of output, which is
    // read here.
    simulator.start(BuildBinDir() + "/w5-simulator", {"--release", "C"});
    ASSERT_TRUE(simulator.waitForReadyRead(10000));
    const QString port = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(port.startsWith("/dev/")) << port.toStdString();

    // The tool reads the program's settings file; give it a home of its own.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    const auto cli = [&](const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(BuildBinDir() + "/w5-cli", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out, err;
    EXPECT_EQ(cli({"identify", "--port", port}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("release: C")) << out.toStdString();
    // A COM number is the cable the desktop program calls by it: the tool reads the program's own
    // settings file (its product's folder), not a file of another name.
    {
        // The tool looks for COM names in w5-workshop.ini under the product's folder in the
        // temporary config home. COM7 is mapped there to this terminal's port identity.
        const QString folder = home.path() + "/.config/" + w5::TCommon().DefaultProductName();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile ini(folder + "/w5-workshop.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Ports]\nCOM7=" + w5::SerialPortIdentity(port) + "\n").toUtf8());
    }
    EXPECT_EQ(cli({"identify", "--port", "COM7"}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("release: C")) << out.toStdString();
    // A successful identify through a COM name writes nothing on stderr.
    EXPECT_TRUE(err.isEmpty()) << "messages only when something is wrong: " << err.toStdString();
    EXPECT_EQ(cli({"set", "--port", port, "AppBasic:ConfigCylindersCount=8"}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out, "AppBasic:ConfigCylindersCount=8\n");
    // As exit codes of the process: 3 for the refused set, 64 for an unknown command, 0 for
    // success and 1 for a terminal that is gone.
    EXPECT_EQ(cli({"set", "--port", port, "AppBasic:ConfigCylindersCount=999"}, &out, &err), 3);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains("nothing was written"));
    EXPECT_EQ(cli({"read-settings", "--port", port}, &out, &err), 0);
    EXPECT_TRUE(out.contains("AppBasic:ConfigCylindersCount=8\n"));
    EXPECT_EQ(cli({"fly"}, &out, &err), 64);
    // The simulator's own update file, through its bootloader.
    const QString update = home.filePath("w5.up4");
    QProcess make;
    // --make-update has the simulator program write its own update file, which is then sent
    // through its bootloader.
    make.start(BuildBinDir() + "/w5-simulator", {"--make-update", update});
    ASSERT_TRUE(make.waitForFinished(10000));
    EXPECT_EQ(cli({"update", "--port", port, update}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("Update finished successfully.")) << out.toStdString();
    EXPECT_EQ(cli({"read-settings", "--port", port}, &out, &err), 0);
    // The cylinder count of 8 written before the update is still there after it.
    EXPECT_TRUE(out.contains("AppBasic:ConfigCylindersCount=8\n")) << "the settings were kept";

    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(10000));
    // A terminal that is gone. Not the simulator's own name: the kernel may hand a freed
    // terminal's name at once to another test's simulator running beside this one.
    EXPECT_EQ(cli({"identify", "--port", home.filePath("pts-gone")}, &out, &err), 1) << "the terminal is gone";
}

} // namespace

// A cable plugged in after the command started: with --wait the command waits for the device's
// port to appear and answer; without it, or when the wait runs out, it ends as with no device.
TEST_F(CliAgainstEcu, WaitTakesTheDeviceWhosePortAppearsLater) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ecu"));
    // No file exists at the link path yet. With --wait 1 the wait runs out, and the run ends as
    // with no device.
    const TRun expired = RunTool({"identify", "--wait", "1", "--port", link});
    EXPECT_EQ(expired.Code, exNoDevice);
    EXPECT_TRUE(expired.Err.contains("waiting up to 1 s for the device")) << expired.Err.toStdString();

    // After 1.5 s a symbolic link to the simulator's port appears at the waited-for path, while
    // the second run waits up to 20 s.
    std::thread plug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QFile::link(Port, link);
    });
    const TRun r = RunTool({"identify", "--wait", "20", "--port", link});
    // The thread is joined before any check, so the link has been made even if the run returned
    // early.
    plug.join();
    EXPECT_EQ(r.Code, exOk) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("device: ECU application")) << r.Out.toStdString();

    // A wait that is not a number is a usage error.
    EXPECT_EQ(RunTool({"identify", "--wait", "soon", "--port", link}).Code, exUsage);
}
