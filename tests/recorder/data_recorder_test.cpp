// The data recorder against the gas ECU module's real channel list: channel lists, runs and
// overwriting, the file format with its error codes, decimated copies for the chart, and a
// writer and a reader thread sharing the buffer.

#include "cli/session.h"
#include "recorder/data_recorder.h"
#include "variables/variable.h"

#include "support/no_room_for_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <thread>

namespace w5 {
namespace {

// The fixture builds the recorder on the session's manager; Session is declared before Recorder,
// so it is constructed first and Mgr() is ready when Recorder is built. Each test starts with
// freshly prepared settings and an emptied buffer.
class DataRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder.PrepareSettings();
        Recorder.ClearBuffer(true);
    }
    // Looks a channel up by name among the variables of the manager's internal device state;
    // AddSample records their current values.
    TVariable* Var(const char* Name) { return Session.Mgr().InternalDevState()->Variable(QString::fromLatin1(Name)); }
    void SetReadings(int Rpm, double Tgas) {
        Var("RealRPM")->SetIntValue(Rpm);
        Var("RealTgas")->SetDoubleValue(Tgas);
    }
    // Sample i gets RealRPM Rpm0 + i and RealTgas 20 + 0.25 i, so Record(5, 1000) records 1000 to
    // 1004.
    void Record(int Samples, int Rpm0 = 800) {
        for (int i = 0; i < Samples; ++i) {
            SetReadings(Rpm0 + i, 20.0 + i * 0.25);
            Recorder.AddSample();
        }
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    QString Write(const QByteArray& Text, const char* Name = "in.rec") {
        const QString path = Dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        return path;
    }
    QByteArray Read(const QString& Path) {
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // "set:block:count ..." of the buffer.
    QString Shape() {
        QStringList parts;
        // Each block reads as set:block:count@start, so "0:1:2@3" is block 1 of set 0, holding 2
        // samples that begin at buffer index 3.
        Recorder.ForEachBlock([&](int s, int b, const TRecorderSet&, const TRecorderBlock& block) {
            parts << QStringLiteral("%1:%2:%3@%4").arg(s).arg(b).arg(block.DataCount()).arg(block.StartIndex());
        });
        return parts.join(QLatin1Char(' '));
    }
    double ValueAt(int Index, const char* Name) {
        TRecorderSample sample;
        // -999 marks a failed lookup; otherwise the value of the first, and here only, requested
        // channel.
        if (!Recorder.SampleAt(Index, {QString::fromLatin1(Name)}, sample)) return -999;
        return sample.Values[0];
    }

    TCliSession Session;
    TDataRecorder Recorder{&Session.Mgr()};
    QTemporaryDir Dir;
};

TEST_F(DataRecorderTest, DefaultListPutsPermanentChannelsFirstAndKeepsOnlyRecordedOnes) {
    const TVariableRecList list = Recorder.CurrentVariables();
    ASSERT_EQ(list.Count(), 31); // 2 permanent + 13 readings + 8 petrol + 8 gas times
    EXPECT_EQ(list[0].Source->Name(), "RealSystemState");
    EXPECT_EQ(list[1].Source->Name(), "RealSystemWorkType");
    EXPECT_TRUE(list[0].Permanent);
    EXPECT_EQ(list[30].Source->Name(), "RealTimeLPG_8");
}

// Pausing and resuming opens block 1 in the same set, starting at index 3 where block 0 ended, and
// the position stays just after the last sample.
TEST_F(DataRecorderTest, PauseStartsANewRunInTheSameSetWhereTheLastEnded) {
    Recorder.StartRecording();
    Record(3);
    Recorder.SetPaused(true);
    Recorder.SetPaused(false);
    Record(2);
    EXPECT_EQ(Shape(), "0:0:3@0 0:1:2@3");
    EXPECT_EQ(Recorder.Position(), 5);
}

// Restarting with an unchanged channel list adds a block to set 0; after the list is cut to copies
// of the first four default channels, the next start opens set 1 at index 3.
TEST_F(DataRecorderTest, StartingAfterAChannelChangeOpensANewSetOtherwiseANewBlock) {
    Recorder.StartRecording();
    Record(2);
    Recorder.StopRecording();
    Recorder.StartRecording();
    Record(1);
    Recorder.StopRecording();
    TVariableRecList fewer;
    Recorder.GetDefaultRecList(fewer);
    TVariableRecList two;
    for (int i = 0; i < 4; ++i) two.Add(std::make_unique<TVariableRec>(fewer[i]));
    Recorder.SetCurrentVariables(two);
    Recorder.StartRecording();
    Record(1);
    EXPECT_EQ(Shape(), "0:0:2@0 0:1:1@2 1:0:1@3");
}

TEST_F(DataRecorderTest, MovingThePositionBackOverwritesFromThereThenAppends) {
    Recorder.StartRecording();
    Record(5, 1000);
    Recorder.SetPosition(2);
    // After SetPosition(2), the values 2000, 2001 and 2002 replace indices 2 to 4 and 2003 lands
    // at the new index 5, so the count grows by only one.
    Record(4, 2000); // overwrites 2, 3, 4 and appends one
    EXPECT_EQ(Recorder.DataCount(), 6);
    EXPECT_EQ(ValueAt(1, "RealRPM"), 1001);
    EXPECT_EQ(ValueAt(2, "RealRPM"), 2000);
    EXPECT_EQ(ValueAt(5, "RealRPM"), 2003);
    EXPECT_EQ(Recorder.Position(), 6);
}

TEST_F(DataRecorderTest, ABufferWithoutAnySetStillRecords) {
    TRecorderOrder order;
    // After the failed read, AddSample is called before any StartRecording, and StartRecording is
    // then called while paused; both samples must be kept and must end up in a single set.
    EXPECT_FALSE(Recorder.ReadBuffer(Write("garbage"), order)); // leaves no set at all
    EXPECT_EQ(Recorder.SetsCount(), 0);
    Record(1); // the worker may sample before anyone starts
    Recorder.SetPaused(true);
    Recorder.StartRecording();
    Record(1);
    EXPECT_EQ(Recorder.DataCount(), 2);
    EXPECT_EQ(Recorder.SetsCount(), 1);
}

TEST_F(DataRecorderTest, SaveAndLoadGiveBackSetsBlocksStampsValuesAndOrder) {
    // A set header line lists Date/Time with its format and then name|unit|min|max|field for each
    // channel; going by the order the test reads back, a number in the last field gives the
    // channel's place in the order and "*" gives none. Each RECBLOCK starts a block and each new
    // header line starts a new set.
    const QByteArray file =
        "RECDATA\r\n"
        "DecimalSeparator;\".\"\r\n"
        "Date/Time|yyyy-mm-dd hh:mm:ss.zzz;RealSystemState|||5|*;RealRPM|rpm|0|8000|1;RealTgas||0|1|3\r\n"
        "RECBLOCK\r\n"
        "2026-03-01 10:00:00.001;5.0000;812.0000;-12.3456\r\n"
        "2026-03-01 10:00:00.101;5.0000;813.0000;99.9999\r\n"
        "RECBLOCK\r\n"
        "2026-03-01 10:05:00.999;0.0000;0.0000;0.0001\r\n"
        "Date/Time|yyyy-mm-dd hh:mm:ss.zzz;RealSystemState|||5|*;RealAvgTb|ms|0|30|2\r\n"
        "RECBLOCK\r\n"
        "2026-03-02 23:59:59.500;1.0000;3.1416\r\n"
        "RECBLOCK\r\n"
        "2026-03-03 00:00:00.000;2.0000;7.5000\r\n"
        "2026-03-03 00:00:00.050;2.0000;7.2500\r\n";
    TRecorderOrder order;
    ASSERT_TRUE(Recorder.ReadBuffer(Write(file), order));
    EXPECT_EQ(Shape(), "0:0:2@0 0:1:1@2 1:0:1@3 1:1:2@4");
    EXPECT_EQ(order[0], "RealRPM");
    EXPECT_EQ(order[1], "RealAvgTb");
    EXPECT_EQ(order[2], "RealTgas");
    EXPECT_DOUBLE_EQ(ValueAt(0, "RealTgas"), -12.3456);
    EXPECT_DOUBLE_EQ(ValueAt(3, "RealAvgTb"), 3.1416);
    EXPECT_TRUE(std::isnan(ValueAt(3, "RealTgas")) == false); // every set records the default list
    TRecorderSample last;
    ASSERT_TRUE(Recorder.SampleAt(5, {QStringLiteral("RealAvgTb")}, last));
    // Index 5 is the second sample of set 1's second block, and its time stamp keeps the
    // milliseconds.
    EXPECT_EQ(last.When, QDateTime(QDate(2026, 3, 3), QTime(0, 0, 0, 50)));
    EXPECT_DOUBLE_EQ(last.Values[0], 7.25);

    // Saved and loaded again: the same file, byte for byte.
    const QString first = Dir.filePath(QStringLiteral("first.rec"));
    // Saving, loading and saving again must give the same bytes and the same order.
    ASSERT_TRUE(Recorder.SaveBuffer(first, order));
    TRecorderOrder again;
    ASSERT_TRUE(Recorder.ReadBuffer(first, again));
    EXPECT_EQ(again, order);
    EXPECT_EQ(Shape(), "0:0:2@0 0:1:1@2 1:0:1@3 1:1:2@4");
    const QString second = Dir.filePath(QStringLiteral("second.rec"));
    ASSERT_TRUE(Recorder.SaveBuffer(second, again));
    EXPECT_EQ(Read(first), Read(second));
    // The saved row has 0.0000 in the column after RealSystemState, not RealRPM's 812, so saving
    // writes the full channel list and a channel missing from the loaded file is saved as zero.
    EXPECT_TRUE(Read(first).contains("\r\n2026-03-01 10:00:00.001;5.0000;0.0000;"));
}

TEST_F(DataRecorderTest, ARecordedBufferSurvivesTheRoundTrip) {
    Recorder.StartRecording();
    Record(70);
    Recorder.SetPaused(true);
    Recorder.SetPaused(false);
    // Index 72 is the last of the 73 samples, in the second block.
    Record(3);
    const QString path = Dir.filePath(QStringLiteral("rec.rec"));
    TRecorderOrder order{QStringLiteral("RealRPM")};
    ASSERT_TRUE(Recorder.SaveBuffer(path, order));
    TRecorderSample before;
    ASSERT_TRUE(Recorder.SampleAt(72, {QStringLiteral("RealRPM"), QStringLiteral("RealTgas")}, before));
    const QString shape = Shape();
    TRecorderOrder loaded;
    ASSERT_TRUE(Recorder.ReadBuffer(path, loaded));
    EXPECT_EQ(Shape(), shape);
    TRecorderSample after;
    ASSERT_TRUE(Recorder.SampleAt(72, {QStringLiteral("RealRPM"), QStringLiteral("RealTgas")}, after));
    EXPECT_EQ(after.Values, before.Values);
    EXPECT_EQ(after.When, before.When);
    EXPECT_EQ(loaded[0], "RealRPM");
}

TEST_F(DataRecorderTest, BadFilesAreRefusedWithTheirCodeAndKeepWhatWasRead) {
    const QByteArray head = "RECDATA\r\nDecimalSeparator;\".\"\r\n";
    const QByteArray set = "Date/Time|yyyy-mm-dd hh:mm:ss.zzz;RealSystemState|||5|*;RealRPM|rpm|0|8000|1\r\n";
    const QByteArray block = "RECBLOCK\r\n2026-03-01 10:00:00.000;5;800\r\n2026-03-01 10:00:00.100;5;810\r\n";
    struct Case {
        const char* Name;
        QByteArray Text;
        const char* Message;
        // Kept is DataCount after the failed read: B5 keeps the two samples of the valid block
        // read before the unknown channel name.
        int Kept;
    };
    const Case cases[] = {
        {"A1", "RECDAT\r\n", "[A1] - Unrecognized file header", 0},
        {"A2", "RECDATA\r\nDecimalSeparator;\",,\"\r\n", "[A2] - Invalid element in file header (DecimalSeparator)", 0},
        {"B3", head + "RECBLOCK\r\n", "[B3] - Missing header of variables block", 0},
        {"B4", head + "Date/Time|x;|rpm|0|1|*\r\n", "[B4] - Missing variable name in header of variables block", 0},
        {"B5", head + set + block + "Date/Time|x;Bogus|x|0|1|*\r\n", "[B5] - Unrecognized name of recorder variable: Bogus", 2},
        {"empty", "", "[A1]", 0},
        {"binary", QByteArray("\x00\x01\xff\xfeRECDATA\x00", 12), "[A1]", 0},
        {"bad number", head + set + "RECBLOCK\r\n2026-03-01 10:00:00.000;5;8x0\r\n", "Invalid number", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecorderOrder order;
        QString error;
        EXPECT_FALSE(Recorder.ReadBuffer(Write(c.Text), order, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Message))) << error.toStdString();
        // Only the cases named A… or B… are checked for the full error prefix; the empty, binary
        // and bad-number cases are matched by their code or text alone.
        if (QByteArray(c.Name).startsWith('A') || QByteArray(c.Name).startsWith('B')) {
            EXPECT_TRUE(error.startsWith("Invalid recorder file: \r\n\r\n * ")) << error.toStdString();
        }
        EXPECT_EQ(Recorder.DataCount(), c.Kept);
    }
    QString error;
    TRecorderOrder order;
    // A file that does not exist is refused with an error text as well.
    EXPECT_FALSE(Recorder.ReadBuffer(Dir.filePath(QStringLiteral("missing.rec")), order, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DataRecorderTest, ACommaFileLoadsWithoutChangingTheProcessAndExtraFieldsAreIgnored) {
    // The default locale is captured so the test can show that reading a comma file does not
    // change the process's decimal point.
    const QLocale before;
    const QByteArray file = "RECDATA\r\nDecimalSeparator;\",\"\r\n"
                            "Date/Time|x;RealSystemState|||5|*;RealTgas|C|-30,0000|120,0000|*\r\n"
                            "RECBLOCK\r\n"
                            "2026-03-01 10:00:00.000;5,0000;-12,5000;77,0000;88,0000\r\n";
    TRecorderOrder order;
    ASSERT_TRUE(Recorder.ReadBuffer(Write(file), order));
    EXPECT_DOUBLE_EQ(ValueAt(0, "RealTgas"), -12.5);
    EXPECT_EQ(ValueAt(0, "RealAvgTb"), 0.0); // the extra fields have no column and go nowhere
    EXPECT_EQ(QLocale().decimalPoint(), before.decimalPoint());
    const QString out = Dir.filePath(QStringLiteral("out.rec"));
    ASSERT_TRUE(Recorder.SaveBuffer(out, order));
    // Whatever separator the file was read with, saving writes "." as the separator.
    EXPECT_TRUE(Read(out).contains("DecimalSeparator;\".\"\r\n"));
    EXPECT_TRUE(Read(out).contains(";-12.5000;"));
}

// A value the fixed notation cannot hold and values that are no number are saved as they are and
// load back the same; nothing but the values' own characters goes into the file.
TEST_F(DataRecorderTest, HugeValuesAndValuesThatAreNoNumberSurviveSaveAndLoad) {
    const QByteArray file = "RECDATA\r\nDecimalSeparator;\".\"\r\n"
                            "Date/Time|x;RealSystemState|||5|*;RealTgas|C|-30.0000|120.0000|*\r\n"
                            "RECBLOCK\r\n"
                            "2026-03-01 10:00:00.000;5;1e+60\r\n"
                            "2026-03-01 10:00:00.100;5;-1.5e+300\r\n"
                            "2026-03-01 10:00:00.200;5;nan\r\n"
                            "2026-03-01 10:00:00.300;5;inf\r\n"
                            "2026-03-01 10:00:00.400;5;-inf\r\n"
                            "2026-03-01 10:00:00.500;5;12.5\r\n";
    TRecorderOrder order;
    ASSERT_TRUE(Recorder.ReadBuffer(Write(file), order));
    const QString out = Dir.filePath(QStringLiteral("out.rec"));
    ASSERT_TRUE(Recorder.SaveBuffer(out, order));
    const QByteArray text = Read(out);
    // Every byte must be printable ASCII, CR or LF; the byte is cast to uint8_t so the failure
    // message prints 0 to 255 rather than a negative number.
    for (char ch : text) ASSERT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\r' || ch == '\n') << int(uint8_t(ch));
    EXPECT_TRUE(text.contains(";nan;") && text.contains(";-inf;")) << text.toStdString();

    // The buffer is emptied first, so the six values come from the saved file only.
    Recorder.ClearBuffer(true);
    ASSERT_TRUE(Recorder.ReadBuffer(out, order));
    ASSERT_EQ(Recorder.DataCount(), 6);
    EXPECT_EQ(ValueAt(0, "RealTgas"), 1e60);
    EXPECT_EQ(ValueAt(1, "RealTgas"), -1.5e300);
    EXPECT_TRUE(std::isnan(ValueAt(2, "RealTgas")));
    // HUGE_VAL is positive infinity for double, so "inf" and "-inf" must load back as infinities.
    EXPECT_EQ(ValueAt(3, "RealTgas"), HUGE_VAL);
    EXPECT_EQ(ValueAt(4, "RealTgas"), -HUGE_VAL);
    EXPECT_EQ(ValueAt(5, "RealTgas"), 12.5);
}

TEST_F(DataRecorderTest, AFailedSaveLeavesTheOldFile) {
    Recorder.StartRecording();
    Record(2);
    const QString path = Dir.filePath(QStringLiteral("keep.rec"));
    ASSERT_TRUE(Recorder.SaveBuffer(path, {}));
    const QByteArray old = Read(path);
    Record(2);
    QString error;
    {
        // TNoRoomForFiles is in effect only within this scope, so only the second save fails; the
        // first saved file must survive it byte for byte.
        test::TNoRoomForFiles full; // the new text cannot be written
        EXPECT_FALSE(Recorder.SaveBuffer(path, {}, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(path), old);
}

TEST_F(DataRecorderTest, CsvHasNamedColumnsWithUnitsAndOneRowPerSample) {
    Recorder.StartRecording();
    Record(3, 900);
    const QString path = Dir.filePath(QStringLiteral("out.csv"));
    // With samples 900, 901 and 902 recorded, the arguments 1 and 2 give exactly the rows for
    // indices 1 and 2.
    ASSERT_TRUE(Recorder.ExportCsv(path, 1, 2));
    const QList<QByteArray> lines = Read(path).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Date/Time,RealSystemState,RealSystemWorkType,"));
    EXPECT_TRUE(lines[0].contains(",RealRPM [rpm],"));
    // The commas before "RealRPM" in the header give its zero-based column index.
    const int rpmColumn = static_cast<int>(lines[0].left(lines[0].indexOf("RealRPM")).count(','));
    EXPECT_EQ(lines[1].split(',')[rpmColumn], "901.0000");
    EXPECT_EQ(lines[2].split(',')[rpmColumn], "902.0000");
    EXPECT_EQ(lines.size(), 4); // header, two rows, the empty rest after the last line end
}

TEST_F(DataRecorderTest, ADecimatedWindowKeepsEveryBucketsExtremes) {
    Recorder.StartRecording();
    for (int i = 0; i < 1000; ++i) {
        // RealRPM jumps between 1000 and 1210 with (i * 37) % 211, so each bucket's extremes can
        // fall anywhere inside it.
        SetReadings(1000 + (i * 37) % 211, 0);
        Recorder.AddSample();
        if (i == 500) { // a second run inside the window
            Recorder.SetPaused(true);
            Recorder.SetPaused(false);
        }
    }
    const QStringList names{QStringLiteral("RealRPM"), QStringLiteral("NotRecorded")};
    for (int buckets : {1000, 100, 7, 3}) {
        SCOPED_TRACE(buckets);
        TRecorderWindow w;
        Recorder.CopyWindow(10, 990, names, buckets, w);
        ASSERT_LE(static_cast<int>(w.X.size()), buckets);
        for (size_t k = 0; k < w.X.size(); ++k) {
            double lo = 1e9, hi = -1e9;
            const int from = static_cast<int>(w.X[k]);
            // The reference scan goes up to index 990, so the window includes its last index; a
            // bucket may be cut short at that end.
            for (int i = from; i < std::min(991, from + w.BucketSize); ++i) {
                lo = std::min(lo, ValueAt(i, "RealRPM"));
                hi = std::max(hi, ValueAt(i, "RealRPM"));
            }
            EXPECT_EQ(w.Min[0][k], lo);
            EXPECT_EQ(w.Max[0][k], hi);
            // A channel that is not recorded gives NaN in every bucket.
            EXPECT_TRUE(std::isnan(w.Min[1][k]));
        }
        // The pause after sample 500 makes index 501 the one block start inside the window,
        // whatever the bucket count.
        EXPECT_EQ(w.BlockStarts, std::vector<int>{501});
    }
}

TEST_F(DataRecorderTest, AWriterAndAReaderShareTheBuffer) {
    Recorder.StartRecording();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            Recorder.AddSample();
            // The writer pauses at i = 0, 600, 1200 and 1800 and resumes at 300, 900 and 1500, yet
            // the count must end at 2000, so AddSample stores samples while paused too.
            if (i % 300 == 0) Recorder.SetPaused(i % 600 == 0);
        }
        done = true;
    });
    int reads = 0;
    // The reader runs at least once and goes on until the writer is done.
    while (!done || reads == 0) {
        TRecorderWindow w;
        const int n = Recorder.DataCount();
        Recorder.CopyWindow(0, n, {QStringLiteral("RealRPM")}, 50, w);
        TRecorderSample sample;
        Recorder.SampleAt(n / 2, {QStringLiteral("RealRPM")}, sample);
        // n is read before the copy and the count only grows, so the window must hold at least n
        // samples.
        EXPECT_GE(w.DataCount, n);
        ++reads;
    }
    writer.join();
    EXPECT_EQ(Recorder.DataCount(), 2000);
}

} // namespace
} // namespace w5
