// The recorder's file: text, lines ending in CR LF.
//
//   RECDATA
//   DecimalSeparator;"."
//   Date/Time|yyyy-mm-dd hh:mm:ss.zzz;Name|unit|min|max|slot;...     one header per set
//   RECBLOCK                                                          one per block
//   2026-12-13 10:15:02.250;1.0000;0.0000;...                         one line per sample
//
// Numbers are written with "." whatever the locale; a file written elsewhere with another
// separator is read with the separator its second line names, without touching any setting of
// the process. Writing and reading are hand-made: an hour of 50 channels is 1.8 million numbers.
// A value with four decimals too long for a number field is written in exponent form (1e+60);
// a value that is no number is written "nan", "inf" or "-inf" and reads back as it was, in the
// CSV export as well, so that a spreadsheet shows it rather than a made-up 0.
//
// A file whose last line has no line end was cut off (a full disk, a copy broken off): the whole
// lines load and the user is told what was left out.

#include "recorder/data_recorder.h"

#include "services/common.h"
#include "services/ini_file.h"
#include "text/translation.h"
#include "variables/errors.h"

#include <QFile>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace w5 {

namespace {

const char* const HeaderLine = "RECDATA";
const char* const SeparatorKey = "DecimalSeparator;";
const char* const SetKey = "Date/Time|";
const char* const BlockLine = "RECBLOCK";
const char* const StampPattern = "yyyy-mm-dd hh:mm:ss.zzz";

void AppendNumber(QByteArray& Out, double Value) {
    if (std::isnan(Value)) {
        Out.append("nan");
        return;
    }
    if (std::isinf(Value)) {
        Out.append(Value > 0 ? "inf" : "-inf");
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 4);
    // The shortest exponent form of a double always fits.
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific);
    if (r.ec != std::errc()) return; // cannot happen; an empty field rather than stray bytes
    Out.append(buf, r.ptr - buf);
}

void AppendDigits(char*& P, int Value, int Digits) {
    for (int i = Digits - 1; i >= 0; --i) {
        P[i] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    }
    P += Digits;
}

void AppendStamp(QByteArray& Out, const QDateTime& When) {
    const QDate d = When.date();
    const QTime t = When.time();
    char buf[24];
    char* p = buf;
    AppendDigits(p, d.year(), 4);
    *p++ = '-';
    AppendDigits(p, d.month(), 2);
    *p++ = '-';
    AppendDigits(p, d.day(), 2);
    *p++ = ' ';
    AppendDigits(p, t.hour(), 2);
    *p++ = ':';
    AppendDigits(p, t.minute(), 2);
    *p++ = ':';
    AppendDigits(p, t.second(), 2);
    *p++ = '.';
    AppendDigits(p, t.msec(), 3);
    Out.append(buf, p - buf);
}

bool ParseInt(std::string_view Text, int& Value) {
    const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return r.ec == std::errc() && r.ptr == Text.data() + Text.size();
}

bool ParseStamp(std::string_view Text, QDateTime& When) {
    // yyyy-mm-dd hh:mm:ss.zzz, the milliseconds optional
    if (Text.size() != 23 && Text.size() != 19) return false;
    int y, mo, d, h, mi, s, ms = 0;
    if (Text[4] != '-' || Text[7] != '-' || Text[10] != ' ' || Text[13] != ':' || Text[16] != ':') return false;
    if (!ParseInt(Text.substr(0, 4), y) || !ParseInt(Text.substr(5, 2), mo) || !ParseInt(Text.substr(8, 2), d) ||
        !ParseInt(Text.substr(11, 2), h) || !ParseInt(Text.substr(14, 2), mi) || !ParseInt(Text.substr(17, 2), s))
        return false;
    if (Text.size() == 23 && (Text[19] != '.' || !ParseInt(Text.substr(20, 3), ms))) return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid()) return false;
    When = QDateTime(date, time);
    return true;
}

bool ParseNumber(std::string_view Text, char Separator, double& Value) {
    while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\r')) Text.remove_suffix(1);
    if (Text.empty()) return false;
    char buf[64];
    if (Text.size() >= sizeof buf) return false;
    std::memcpy(buf, Text.data(), Text.size());
    if (Separator != '.')
        for (size_t i = 0; i < Text.size(); ++i) {
            if (buf[i] == Separator) buf[i] = '.';
            else if (buf[i] == '.') return false; // not this file's separator
        }
    const char* first = buf;
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, buf + Text.size(), Value);
    return r.ec == std::errc() && r.ptr == buf + Text.size();
}

QString Latin1(std::string_view Text) { return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())); }

// The load errors of the file's structure, each with its code.
[[noreturn]] void FileError(const char* CodeText, const QString& Extra = {}) {
    const QString text = Gettext("Invalid recorder file") + QStringLiteral(": \r\n\r\n * ") + Gettext(CodeText) + Extra;
    throw EError(text);
}

} // namespace

// ---------------------------------------------------------------- saving

QByteArray TDataRecorder::FileText(const TRecorderOrder& Order) const {
    std::lock_guard lock(FLock);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(FBuffer.DataCount()) * 16 * 8 + 4096);
    out.append(HeaderLine).append("\r\n");
    out.append(SeparatorKey).append("\".\"\r\n");
    for (int s = 0; s < FBuffer.SetsCount(); ++s) {
        const TRecorderSet* set = FBuffer.Set(s);
        const TVariableRecList& list = set->RecList();
        out.append(SetKey).append(StampPattern);
        for (int i = 0; i < list.Count(); ++i) {
            const TVariableRec& rec = list[i];
            const QString name = rec.Source ? rec.Source->Name() : QString();
            QString unit = rec.Source ? rec.Source->VarUnit() : QString();
            if (unit.isEmpty() && rec.Source) unit = rec.Source->DblUnit();
            out.append(';').append(name.toLatin1()).append('|').append(unit.toLatin1()).append('|');
            AppendNumber(out, rec.RangeMin);
            out.append('|');
            AppendNumber(out, rec.RangeMax);
            out.append('|');
            int slot = -1;
            for (int k = 0; k < RECORDER_VIEW_PANELS && slot < 0; ++k)
                if (!name.isEmpty() && Order[static_cast<size_t>(k)] == name) slot = k;
            if (slot >= 0) out.append(QByteArray::number(slot + 1));
            else out.append('*');
        }
        out.append("\r\n");
        for (int b = 0; b < set->BlocksCount(); ++b) {
            const TRecorderBlock* block = set->Block(b);
            out.append(BlockLine).append("\r\n");
            for (int k = 0; k < block->DataCount(); ++k) {
                const TRecDataArray& data = block->Data(k);
                AppendStamp(out, data.When);
                for (double v : data.Values) {
                    out.append(';');
                    AppendNumber(out, v);
                }
                out.append("\r\n");
            }
        }
    }
    return out;
}

bool TDataRecorder::SaveBuffer(const QString& Path, const TRecorderOrder& Order, QString* Error) {
    const QByteArray text = FileText(Order); // under the lock; the disk is written without it
    QString error;
    if (WriteFileAtomically(Path, text, &error)) {
        std::lock_guard lock(FLock);
        FFilePath = Path;
        return true;
    }
    if (Error) *Error = error.isEmpty() ? Path : error;
    return false;
}

QString TDataRecorder::FilePath() const {
    std::lock_guard lock(FLock);
    return FFilePath;
}

// ---------------------------------------------------------------- loading

int TDataRecorder::ParseFile(const QByteArray& Data, TRecorderOrder& Order) {
    std::string_view rest(Data.constData(), static_cast<size_t>(Data.size()));
    // An unfinished last line is left out whole.
    const size_t lastEnd = rest.rfind('\n');
    const size_t whole = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
    const int cut = rest.size() > whole && whole > 0 ? static_cast<int>(rest.size() - whole) : 0;
    if (cut > 0) rest = rest.substr(0, whole);
    int lineNo = 0;
    auto nextLine = [&](std::string_view& Line) {
        if (rest.empty()) return false;
        const size_t nl = rest.find('\n');
        Line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
        ++lineNo;
        return true;
    };

    std::string_view line;
    if (!nextLine(line) || line != HeaderLine) FileError(N_("[A1] - Unrecognized file header"));
    const std::string_view key(SeparatorKey);
    if (!nextLine(line) || line.size() != key.size() + 3 || line.substr(0, key.size()) != key ||
        line[key.size()] != '"' || line[key.size() + 2] != '"')
        FileError(N_("[A2] - Invalid element in file header"), QStringLiteral(" (DecimalSeparator)"));
    const char separator = line[key.size() + 1];

    std::unordered_map<QString, int> master;
    for (int i = 0; i < FAllVariables.Count(); ++i)
        if (FAllVariables[i].Source) master.emplace(FAllVariables[i].Source->Name(), i);

    TRecorderSet* set = nullptr;
    TRecorderBlock* block = nullptr;
    std::vector<int> columns; // file column -> column of the set, -1 when not recorded
    const std::string_view setKey(SetKey);
    while (nextLine(line)) {
        if (line.substr(0, setKey.size()) == setKey) {
            std::lock_guard lock(FLock);
            block = nullptr;
            columns.clear();
            set = FBuffer.AddSet(false);
            TVariableRecList& list = set->RecList();
            GetDefaultRecList(list);
            for (int i = 0; i < list.Count(); ++i) list[i].Visible = false;
            std::string_view elements = line;
            size_t semi = elements.find(';');
            elements = semi == std::string_view::npos ? std::string_view() : elements.substr(semi + 1);
            while (semi != std::string_view::npos) {
                semi = elements.find(';');
                std::string_view element = elements.substr(0, semi);
                elements = semi == std::string_view::npos ? std::string_view() : elements.substr(semi + 1);
                std::string_view fields[5];
                int n = 0;
                for (size_t bar = 0; n < 5; ++n) {
                    bar = element.find('|');
                    fields[n] = element.substr(0, bar);
                    if (bar == std::string_view::npos) {
                        ++n;
                        break;
                    }
                    element.remove_prefix(bar + 1);
                }
                const QString name = Latin1(fields[0]).trimmed();
                if (name.isEmpty()) FileError(N_("[B4] - Missing variable name in header of variables block"));
                const auto found = master.find(name);
                if (found == master.end())
                    FileError(N_("[B5] - Unrecognized name of recorder variable"), QStringLiteral(": ") + name);
                const TVariableRec& rec = FAllVariables[found->second];
                const int column = set->ColumnOf(name);
                columns.push_back(column);
                if (column >= 0 && rec.Visible && !rec.Permanent) list[column].Visible = true;
                int slot = 0;
                if (n >= 5 && fields[4] != "*" && ParseInt(fields[4], slot) && slot >= 1 && slot <= RECORDER_VIEW_PANELS)
                    Order[static_cast<size_t>(slot - 1)] = name;
            }
            FBuffer.CurrentVariables().Assign(&list);
            continue;
        }
        if (line == BlockLine) {
            if (!set) FileError(N_("[B3] - Missing header of variables block"));
            std::lock_guard lock(FLock);
            block = set->AddBlock(FPosition);
            continue;
        }
        if (!block || line.empty()) continue; // any other line is skipped
        TRecDataArray sample;
        sample.Values.assign(static_cast<size_t>(set->RecList().Count()), 0.0);
        size_t semi = line.find(';');
        if (!ParseStamp(line.substr(0, semi), sample.When))
            throw EError(Gettext("Invalid date and time \"%1\" in line %2")
                             .arg(Latin1(line.substr(0, semi)))
                             .arg(lineNo));
        // Fields beyond the header's columns are not read: there is no column to put them in.
        std::string_view values = semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
        for (size_t k = 0; k < columns.size() && semi != std::string_view::npos; ++k) {
            semi = values.find(';');
            const std::string_view field = values.substr(0, semi);
            values = semi == std::string_view::npos ? std::string_view() : values.substr(semi + 1);
            double v = 0.0;
            if (!ParseNumber(field, separator, v))
                throw EError(Gettext("Invalid number \"%1\" in line %2").arg(Latin1(field)).arg(lineNo));
            if (columns[k] >= 0) sample.Values[static_cast<size_t>(columns[k])] = v;
        }
        std::lock_guard lock(FLock);
        block->Append(std::move(sample));
        ++FPosition;
    }
    return cut;
}

bool TDataRecorder::ReadBuffer(const QString& Path, TRecorderOrder& Order, QString* Error) {
    {
        std::lock_guard lock(FLock);
        FBuffer.Clear();
        FPosition = 0;
        // What shows came from this file, even when only its first part could be read.
        FFilePath = Path;
    }
    QString error;
    int cut = 0;
    try {
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly)) throw EError(file.errorString());
        const QByteArray data = file.readAll();
        file.close();
        cut = ParseFile(data, Order);
    } catch (const EError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    RefreshAllViews(true, true, true);
    if (error.isEmpty()) {
        if (cut > 0 && Common)
            Common->WarningMessage(Gettext("The recording is cut off: its last line is incomplete and was left out "
                                           "(%1 bytes). The %2 whole samples before it were loaded.")
                                       .arg(cut)
                                       .arg(DataCount()) +
                                   QStringLiteral("\r\n\r\n") + Path);
        return true;
    }
    if (Error) *Error = error;
    if (Common) Common->WarningMessage(QStringLiteral("%1\r\n\r\n%2").arg(error, Path));
    return false;
}

// ---------------------------------------------------------------- CSV

bool TDataRecorder::ExportCsv(const QString& Path, int First, int Last, QString* Error, const TCsvColumns& Columns) const {
    const QByteArray out = CsvText(First, Last, Columns);
    QString error;
    if (WriteFileAtomically(Path, out, &error)) return true;
    if (Error) *Error = error.isEmpty() ? Path : error;
    return false;
}

QByteArray TDataRecorder::CsvText(int First, int Last, const TCsvColumns& Columns) const {
    auto quoted = [](QString t) {
        if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')))
            t = QLatin1Char('"') + t.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        return t;
    };
    QByteArray out;
    std::vector<const TVariable*> channels;
    {
        std::lock_guard lock(FLock);
        const int count = FBuffer.DataCount();
        if (Last < 0 || Last >= count) Last = count - 1;
        First = std::max(0, First);
        // The channels of every set that has samples in the range, in order of first appearance.
        QStringList names;
        auto inRange = [&](const TRecorderBlock* b) {
            return b->DataCount() > 0 && b->StartIndex() <= Last && b->StartIndex() + b->DataCount() - 1 >= First;
        };
        for (int s = 0; s < FBuffer.SetsCount(); ++s) {
            const TRecorderSet* set = FBuffer.Set(s);
            bool used = false;
            for (int b = 0; b < set->BlocksCount(); ++b) used = used || inRange(set->Block(b));
            if (!used) continue;
            for (int i = 0; i < set->RecList().Count(); ++i) {
                const TVariable* v = set->RecList()[i].Source;
                if (!v || names.contains(v->Name())) continue;
                names << v->Name();
                channels.push_back(v);
            }
        }
        std::vector<int> map;
        for (int s = 0; s < FBuffer.SetsCount(); ++s) {
            const TRecorderSet* set = FBuffer.Set(s);
            map.assign(static_cast<size_t>(names.size()), -1);
            for (int c = 0; c < names.size(); ++c) map[static_cast<size_t>(c)] = set->ColumnOf(names[c]);
            for (int b = 0; b < set->BlocksCount(); ++b) {
                const TRecorderBlock* block = set->Block(b);
                if (!inRange(block)) continue;
                const int from = std::max(First, block->StartIndex()) - block->StartIndex();
                const int to = std::min(Last, block->StartIndex() + block->DataCount() - 1) - block->StartIndex();
                for (int k = from; k <= to; ++k) {
                    const TRecDataArray& data = block->Data(k);
                    AppendStamp(out, data.When);
                    for (size_t c = 0; c < map.size(); ++c) {
                        out.append(',');
                        const int col = map[c];
                        if (col < 0 || col >= static_cast<int>(data.Values.size())) continue;
                        const double value = data.Values[static_cast<size_t>(col)];
                        const QString word = Columns.Text && !std::isnan(value) ? Columns.Text(channels[c], value) : QString();
                        if (word.isEmpty()) AppendNumber(out, value);
                        else out.append(quoted(word).toUtf8());
                    }
                    out.append("\r\n");
                }
            }
        }
    }
    // The captions come from the program's texts, asked outside the recorder's lock.
    QByteArray header("Date/Time");
    for (const TVariable* v : channels) {
        QString caption = Columns.Caption ? Columns.Caption(v) : QString();
        if (caption.isEmpty()) {
            const QString unit = v->VarUnit().isEmpty() ? v->DblUnit() : v->VarUnit();
            caption = unit.isEmpty() ? v->Name() : QStringLiteral("%1 [%2]").arg(v->Name(), unit);
        }
        header.append(',').append(quoted(caption).toUtf8());
    }
    header.append("\r\n");
    return header + out;
}

} // namespace w5
