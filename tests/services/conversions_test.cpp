/*
 * Tests the free conversion helpers used in file formats and display texts, the TExecutionHistory
 * ring of log lines, and the crypt_stream byte scrambling. Conversion checks are table-driven,
 * with SCOPED_TRACE naming the failing row. The history tests cover wrapping at capacity, entry
 * formats and concurrent writers. The crypt tests show that scrambling undoes itself, repeats per
 * block, and is what CryptLangFiles writes into .lng files.
 */
#include "text/conversions.h"
#include "services/crypt_stream.h"
#include "services/execution_history.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <clocale>
#include <thread>
#include <vector>

using namespace w5;

// The second and third rows show the layout: year shifted by 20, month by 16, day by 11, hour by
// 6, then the minute, with no seconds. For example, 2000-01-01 00:00 packs to
// (2000<<20)+(1<<16)+(1<<11). Because seconds are dropped, decoding is compared with the input
// minus its seconds, so 23:59:01 comes back as 23:59.
TEST(PackedDateTime, EncodesAndDecodesBothWays) {
    struct Case { QDateTime when; uint32_t packed; const char* text; };
    const Case cases[] = {
        {QDateTime(QDate(2015, 3, 7), QTime(14, 25, 59)), 0x7DF33B99u, "2015-03-07 14:25"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), (2000u << 20) + (1u << 16) + (1u << 11), "2000-01-01 00:00"},
        {QDateTime(QDate(2099, 12, 31), QTime(23, 59, 1)),
         (2099u << 20) + (12u << 16) + (31u << 11) + (23u << 6) + 59u, "2099-12-31 23:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeTimeAndDate(c.when), c.packed);
        int y, mo, d, h, mi;
        DecodeTimeAndDate(c.packed, y, mo, d, h, mi);
        EXPECT_EQ(QDateTime(QDate(y, mo, d), QTime(h, mi)), c.when.addSecs(-c.when.time().second()));
        EXPECT_EQ(DecodeTimeAndDateStr(c.packed), c.text);
    }
}

// The previous LC_NUMERIC is saved and restored at the end; only non-fatal EXPECTs sit in between,
// so the restore is always reached.
TEST(Conversions, FileNumbersIgnoreTheLocale) {
    // A locale with a decimal comma must not leak into file formats.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C.UTF-8");
    struct Case { double value; const char* text; };
    // In these rows the value is rounded to two decimals with halves away from zero, for example
    // 0.125 to "0.13" and -0.125 to "-0.13". A negative value that rounds to zero prints "0.00"
    // with no sign. 12345678.9 stays in fixed form, while 123456789.0 switches to exponent form.
    const Case cases[] = {
        {0.125, "0.13"},    {0.145, "0.15"},   {-0.125, "-0.13"},  {2.5, "2.50"},     {0.0, "0.00"},
        {-0.001, "0.00"},   {0.005, "0.01"},   {99.995, "100.00"}, {1234.5, "1234.50"},
        {12345678.9, "12345679.00"}, {1.0 / 3.0, "0.33"}, {123456789.0, "1.2345679E+8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DoubleAsString(c.value), c.text);
    }
    // Surrounding spaces are accepted. A decimal comma, a thousands separator, "nan" and an empty
    // text all read as 0.0.
    EXPECT_DOUBLE_EQ(StringAsDouble("0.125"), 0.125);
    EXPECT_DOUBLE_EQ(StringAsDouble(" -3.5 "), -3.5);
    EXPECT_EQ(StringAsDouble("0,125"), 0.0);
    EXPECT_EQ(StringAsDouble("1,000.5"), 0.0);
    EXPECT_EQ(StringAsDouble("nan"), 0.0);
    EXPECT_EQ(StringAsDouble(""), 0.0);
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// Trailing junk, an empty text, a fraction and a value beyond 32 bits all give 0, so a caller
// cannot tell these from a real zero.
TEST(Conversions, TextToNumberGivesZeroWhenUnreadable) {
    struct Case { const char* text; int32_t value; };
    const Case cases[] = {{"12", 12}, {"-7", -7}, {"12a", 0}, {"", 0}, {"3.5", 0}, {"99999999999", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToInt(c.text), c.value);
    }
    EXPECT_EQ(StringToFloat("abc"), 0.0);
    EXPECT_EQ(StringToFloat(""), 0.0);
}

// Only the exact text "On" is true; other casing, digits and a leading space are all false.
TEST(Conversions, BooleansAreOnAndOffExactly) {
    EXPECT_EQ(BoolAsString(true), "On");
    EXPECT_EQ(BoolAsString(false), "Off");
    EXPECT_TRUE(StringAsBool("On"));
    for (const char* no : {"on", "ON", "Off", "1", "", " On"}) EXPECT_FALSE(StringAsBool(no)) << no;
}

// parts starts as "stale" to show that StringSplit replaces the list instead of appending. A
// quoted field keeps its separator, a doubled quote inside quotes becomes one quote, and an empty
// field between two separators is kept. An empty input gives an empty list, not one empty field.
TEST(Conversions, StringSplitHonoursQuotes) {
    QStringList parts{"stale"};
    StringSplit(';', "a;\"b;c\";;\"say \"\"hi\"\"\"", parts);
    EXPECT_EQ(parts, QStringList({"a", "b;c", "", "say \"hi\""}));
    StringSplit(';', "", parts);
    EXPECT_TRUE(parts.isEmpty());
}

// The input is "Mon dd yyyy". A one-digit day gives "", and an unknown month name is passed
// through into the month slot.
TEST(Conversions, DecodeShortDateOfBuildDates) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Mar 07 2015", "2015-03-07"}, {"Dec 31 1999", "1999-12-31"}, {"Jan 01 2024", "2024-01-01"},
        {"Mar 7 2015", ""},            {"", ""},                      {"Xyz 07 2015", "2015-Xyz-07"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeShortDate(c.in), c.out) << c.in;
}

// 501 entries go into a ring of 500, so entry "1" is overwritten. AddHistoryToStrings appends
// after the lines already in the list, oldest first, so lines[1] is "2". After clearing, an empty
// entry is not stored, and each stored entry ends with "\n".
TEST(ExecutionHistory, RingWrapsAndListsOldestFirst) {
    TExecutionHistory history;
    for (int i = 1; i <= 501; ++i) history.LogHistory(QString::number(i));
    QStringList lines{"kept"};
    history.AddHistoryToStrings(lines);
    ASSERT_EQ(lines.size(), 501);  // the list's own line + 500 entries
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines.last(), "501");

    history.ClearExecutionHistory();
    EXPECT_EQ(history.GetExecutionHistory(), "");
    history.LogHistory("a");
    history.LogHistory("");
    history.LogHistory("b");
    EXPECT_EQ(history.GetExecutionHistory(), "a\nb\n");
}

// HistoryLog writes "{source (number)} text", and HistoryLogTimed adds a millisecond timestamp
// inside the braces. Four writers times 300 entries makes 1200, more than Capacity, so the ring
// must come back exactly full: no slot lost or doubled under concurrent LogHistory calls.
TEST(ExecutionHistory, EntriesNameSourceAndThreadAndSurviveConcurrentWriters) {
    TExecutionHistory history;
    history.HistoryLog("Binding", "processed");
    EXPECT_TRUE(QRegularExpression("^\\{Binding \\(\\d+\\)\\} processed\n$").match(history.GetExecutionHistory()).hasMatch())
        << history.GetExecutionHistory().toStdString();
    history.ClearExecutionHistory();
    history.HistoryLogTimed("W", "x");
    EXPECT_TRUE(QRegularExpression("^\\{W \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\(\\d+\\)\\} x\n$")
                    .match(history.GetExecutionHistory()).hasMatch())
        << history.GetExecutionHistory().toStdString();

    history.ClearExecutionHistory();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&history] { for (int i = 0; i < 300; ++i) history.LogHistory("e"); });
    for (auto& w : writers) w.join();
    QStringList lines;
    history.AddHistoryToStrings(lines);
    EXPECT_EQ(lines.size(), TExecutionHistory::Capacity);
}

// The buffer is 2600 bytes, more than two 1024-byte blocks. Seeking to 100 first shows that
// CryptStream works on the whole buffer from the start and leaves the position at 0. A second pass
// restores the plain data.
TEST(CryptStream, IsItsOwnInverseAndScramblesPerBlock) {
    QByteArray plain;
    for (int i = 0; i < 2600; ++i) plain.append(static_cast<char>('A' + i % 26));
    QBuffer buffer;
    buffer.setData(plain);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(100);
    CryptStream(buffer);
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_NE(buffer.data(), plain);
    CryptStream(buffer);
    EXPECT_EQ(buffer.data(), plain);

    // Equal bytes scramble differently along a block, and the pattern starts again in every
    // 1024-byte block.
    QByteArray same(2048 + 5, 'x');
    // 2053 equal bytes: the first two differ, the second block repeats the first, and the
    // five-byte tail matches the first five bytes.
    CryptBytes(same);
    EXPECT_NE(same[0], same[1]);
    EXPECT_EQ(same.mid(0, 1024), same.mid(1024, 1024));
    EXPECT_EQ(same.mid(2048), same.mid(0, 5));
}

// The .lng file is written next to the source with the same base name. A missing source in the
// list still leaves the returned list empty.
TEST(CryptStream, CryptLangFilesWritesScrambledLngBeside) {
    QTemporaryDir dir;
    const QString source = dir.filePath("OBD-Codes-xx.lang");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("P0301 Cylinder 1 misfire\r\n");
    }
    EXPECT_TRUE(CryptLangFiles({source, dir.filePath("missing.lang")}).isEmpty());
    QFile out(dir.filePath("OBD-Codes-xx.lng"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    QByteArray data = out.readAll();
    EXPECT_NE(data, QByteArray("P0301 Cylinder 1 misfire\r\n"));
    CryptBytes(data);
    EXPECT_EQ(data, QByteArray("P0301 Cylinder 1 misfire\r\n"));
}
