/*
 * Compares two configuration files key by key and gathers each single setting or table into one
 * row. Each row is labelled from the built-in table list or the caption table, and option words
 * are split into one row per differing bit. CompareSettings walks every key of the left file, then
 * the keys only the right has, skipping the Info section on both sides, and drops rows with no
 * differing member at the end. ApplyDifferences reads the rows' Keys back, including "Key#mask"
 * bit keys, to copy right-hand values into a copy of the left file. The two report functions only
 * format rows.
 */
#include "files/settings_diff.h"

#include "files/setting_captions.h"
#include "text/translation.h"
#include "variables/variable_list.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace w5 {

namespace {

const QString InfoSection = QStringLiteral("Info");

// The tables no single control shows: named here as the pages name them.
struct TTableCaption {
    const char* Key;
    const char* Page;
    const char* Caption;
};
// clang-format off
const TTableCaption kTables[] = {
    {"AppStrategies:ConfigIgnitionSequence",          N_("Advanced configuration"), N_("Ignition sequence")},
    {"AppModel:IdlePoint",                            N_("Model"),        N_("Idle model calibration")},
    {"AppModel:ModelPoint",                           N_("Model"),        N_("Model points")},
    {"AppMapPetrol:MapPetrolPoint",                   N_("Map"),          N_("PETROL map")},
    {"AppMapGas:MapGasPoint",                         N_("Map"),          N_("GAS map")},
    {"AppMapPetrol2000:MapPetrolPoint2000",           N_("Map"),          N_("PETROL map, 2000 r/min")},
    {"AppMapGas2000:MapGasPoint2000",                 N_("Map"),          N_("GAS map, 2000 r/min")},
    {"AppMapPetrol3000:MapPetrolPoint3000",           N_("Map"),          N_("PETROL map, 3000 r/min")},
    {"AppMapGas3000:MapGasPoint3000",                 N_("Map"),          N_("GAS map, 3000 r/min")},
    {"AppMapPetrol4000:MapPetrolPoint4000",           N_("Map"),          N_("PETROL map, 4000 r/min")},
    {"AppMapGas4000:MapGasPoint4000",                 N_("Map"),          N_("GAS map, 4000 r/min")},
    {"AppMapPetrol5000:MapPetrolPoint5000",           N_("Map"),          N_("PETROL map, 5000 r/min")},
    {"AppMapGas5000:MapGasPoint5000",                 N_("Map"),          N_("GAS map, 5000 r/min")},
    {"AppMapPetrol6000:MapPetrolPoint6000",           N_("Map"),          N_("PETROL map, 6000 r/min")},
    {"AppMapGas6000:MapGasPoint6000",                 N_("Map"),          N_("GAS map, 6000 r/min")},
    {"AppAdaptCorrsB1:AdaptCorrsB1",                  N_("Map"),          N_("DOZI correction table")},
    {"AppCorrPsys:CorrPsys",                          N_("Corrections"),  N_("Psys correction")},
    {"AppCorrTgas:CorrTgas",                          N_("Corrections"),  N_("Tgas correction")},
    {"AppCorrTred:CorrTred",                          N_("Corrections"),  N_("Tred correction")},
    {"AppCorrRpm:CorrRpm",                            N_("Corrections"),  N_("RPM correction")},
    {"AppCorrPcol:CorrPcol",                          N_("Corrections"),  N_("Pcol correction")},
    {"AppMapCorrsRanges:ConfigMapCorrsBank1RangeX",   N_("Corrections"),  N_("Bank 1 correction map, columns")},
    {"AppMapCorrsRanges:ConfigMapCorrsBank1RangeY",   N_("Corrections"),  N_("Bank 1 correction map, rows")},
    {"AppMapCorrsRanges:ConfigMapCorrsBank2RangeX",   N_("Corrections"),  N_("Bank 2 correction map, columns")},
    {"AppMapCorrsRanges:ConfigMapCorrsBank2RangeY",   N_("Corrections"),  N_("Bank 2 correction map, rows")},
    {"AppMapCorrsValuesB1:ConfigMapCorrsBank1MapCorrValue", N_("Corrections"), N_("Bank 1 correction map")},
    {"AppMapCorrsValuesB2:ConfigMapCorrsBank2MapCorrValue", N_("Corrections"), N_("Bank 2 correction map")},
    {"AppErrors:EepromError",                         N_("Diagnostics"),  N_("Error settings")},
    {"AppOBDAdaptTableB1:OBDAdaptTableB1",            N_("OSA - OBD System Adaptation"), N_("Bank 1 adaptation table")},
    {"AppOBDAdaptTableB2:OBDAdaptTableB2",            N_("OSA - OBD System Adaptation"), N_("Bank 2 adaptation table")},
};
// clang-format on

const QRegularExpression& MemberName() {
    // The lazy "+?" stops at the first underscore followed by a digit: "ModelPoint_2_1" captures
    // "ModelPoint"; a name with no such part does not match.
    static const QRegularExpression member(QStringLiteral("^(.+?)_\\d"));
    return member;
}

const QRegularExpression& PointNumbers() {
    // Matches every "_digits" part; joined, they name one point, e.g. "_2_1".
    static const QRegularExpression numbers(QStringLiteral("_\\d+"));
    return numbers;
}

// Two values of a file are equal when they read as the same number ("25.00" and "25"), or as the
// same text where they are not numbers.
bool SameValue(const QString& A, const QString& B) {
    if (A == B) return true;
    bool okA = false, okB = false;
    const double a = A.trimmed().toDouble(&okA), b = B.trimmed().toDouble(&okB);
    // Relative tolerance with a floor of 1, so near zero it is absolute: 1000 and 1000.00001
    // differ by 1e-5, above the allowed 1e-6, and are not equal.
    if (okA && okB) return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
    // Non-numbers compare with surrounding whitespace ignored.
    return A.trimmed() == B.trimmed();
}

// The numbers of a file's values as the pages show them: no trailing zeros after the point.
QString Shown(const QString& Text) {
    bool ok = false;
    const QString t = Text.trimmed();
    t.toDouble(&ok);
    // Non-numbers and integers come back only trimmed; zeros are chopped only after a decimal
    // point.
    if (!ok || !t.contains(QLatin1Char('.'))) return t;
    QString s = t;
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

void Describe(TSettingDifference& Row, const QString& Section, const QString& Name, const TVariableList* Units) {
    // Defaults kept when neither the table list nor the caption table knows the key: page "Other
    // settings", caption the raw key.
    Row.Page = Gettext("Other settings");
    Row.Caption = Row.Key;
    // The table list wins and returns early, so its rows never get a group or a unit.
    for (const TTableCaption& t : kTables)
        if (Row.Key == QLatin1String(t.Key)) {
            Row.Page = Gettext(t.Page);
            Row.Caption = Gettext(t.Caption);
            return;
        }
    if (const TSettingCaption* c = FindSettingCaption(Row.Key)) {
        Row.Page = Gettext(c->Page);
        Row.Group = c->Group.isEmpty() ? QString() : Gettext(c->Group);
        // An empty caption falls back to the group, then to the key; a caption equal to the group
        // clears the group, so FullCaption does not print it twice.
        Row.Caption = c->Caption.isEmpty() ? (c->Group.isEmpty() ? Row.Key : Row.Group) : Gettext(c->Caption);
        if (Row.Caption == Row.Group) Row.Group.clear();
    }
    // Units are looked up only for single settings, under the member's own Section:Name.
    if (!Row.IsTable() && Units)
        if (const TVariable* v = Units->Variable(Section + QLatin1Char(':') + Name))
            Row.Unit = v->VarUnit();
}

} // namespace

QString TSettingDifference::FullCaption() const { return Group.isEmpty() ? Caption : Group + QStringLiteral(": ") + Caption; }

QString SettingRowKey(const QString& Section, const QString& Name) {
    const QRegularExpressionMatch m = MemberName().match(Name);
    // Section "AppModel" with "ModelPoint_2" gives "AppModel:ModelPoint"; with "Idle" it gives
    // "AppModel:Idle".
    return Section + QLatin1Char(':') + (m.hasMatch() ? m.captured(1) : Name);
}

std::vector<TSettingDifference> CompareSettings(const TIniFile& Left, const TIniFile& Right, const TVariableList* Units) {
    std::vector<TSettingDifference> rows;
    QHash<QString, size_t> rowOf; // row key -> index in rows
    QHash<QString, QSet<QString>> points, differing; // row key -> the points seen, and those that differ
    const auto visit = [&](const QString& Section, const QString& Name) {
        const QString key = SettingRowKey(Section, Name);
        // A key that SettingRowKey shortened marks a table member.
        const bool table = key != Section + QLatin1Char(':') + Name;
        const bool inLeft = Left.ValueExists(Section, Name), inRight = Right.ValueExists(Section, Name);
        const QString l = Left.ReadString(Section, Name), r = Right.ReadString(Section, Name);
        // Presence counts as well as text, so a key that only one side has always differs.
        const bool differs = inLeft != inRight || !SameValue(l, r);
        auto it = rowOf.find(key);
        if (it == rowOf.end()) {
            TSettingDifference row;
            row.Key = key;
            // The map stores an index, not a pointer, because push_back may move the rows.
            it = rowOf.insert(key, rows.size());
            rows.push_back(row);
        }
        TSettingDifference& row = rows[*it];
        if (table) {
            // A point of a table holds several values (a curve point its range and value): the
            // numbers in the member's name tell the point.
            QString point;
            for (const QRegularExpressionMatch& m : PointNumbers().globalMatch(Name)) point += m.captured(0);
            // Members sharing their digits are one point: "Curve_4_Value" and "Curve_4_Range" both
            // give "_4".
            points[key].insert(point);
            // Counts distinct points, not member names.
            row.Points = int(points[key].size());
            if (differs) {
                differing[key].insert(point);
                row.PointsDiffering = int(differing[key].size());
            }
        } else {
            row.Left = inLeft ? Shown(l) : QString();
            row.Right = inRight ? Shown(r) : QString();
        }
        // Keys holds only differing members; it decides whether the row survives and what
        // ApplyDifferences copies.
        if (differs) row.Keys << Section + QLatin1Char(':') + Name;
        // Described once, at the row's first member; Points is already set by then, so a table row
        // gets no unit.
        if (row.Page.isEmpty()) Describe(row, Section, Name, Units);
    };
    for (const QString& section : Left.Sections()) {
        if (section == InfoSection) continue;
        for (const QString& name : Left.Keys(section)) visit(section, name);
    }
    for (const QString& section : Right.Sections()) {
        if (section == InfoSection) continue;
        for (const QString& name : Right.Keys(section))
            if (!Left.ValueExists(section, name)) visit(section, name);
    }
    // Surviving rows keep their first-seen order.
    std::erase_if(rows, [](const TSettingDifference& r) { return r.Keys.isEmpty(); });
    // An option word shows as its check boxes: one row per bit that differs.
    std::vector<TSettingDifference> out;
    for (TSettingDifference& row : rows) {
        // Tables are never split into bits.
        const auto bits = row.IsTable() ? decltype(FindBitCaptions(row.Key)){} : FindBitCaptions(row.Key);
        bool okL = false, okR = false;
        const uint32_t l = row.Left.toUInt(&okL), r = row.Right.toUInt(&okR);
        // The row stays whole when no check box covers the word or either side is not an unsigned
        // integer, which includes a side that lacks the value (empty text).
        if (bits.empty() || !okL || !okR) {
            out.push_back(std::move(row));
            continue;
        }
        // Left 5, right 12: l^r is 9. With captions for masks 1 and 4, mask 1 makes a bit row (on
        // -> off), mask 4 is skipped as equal, and rest 8 makes a leftover row "Key#8".
        uint32_t rest = l ^ r;
        for (const auto& [mask, caption] : bits) {
            if (((l ^ r) & mask) == 0) continue;
            rest &= ~uint32_t(mask);
            TSettingDifference bit;
            bit.Key = row.Key + QLatin1Char('#') + QString::number(mask);
            bit.Page = Gettext(caption->Page);
            bit.Group = caption->Group.isEmpty() ? QString() : Gettext(caption->Group);
            bit.Caption = Gettext(caption->Caption);
            bit.Left = (l & mask) ? Gettext("on") : Gettext("off");
            bit.Right = (r & mask) ? Gettext("on") : Gettext("off");
            bit.Keys << bit.Key;
            out.push_back(bit);
        }
        if (rest != 0) { // bits no check box shows
            // The leftover key carries only the uncovered bits, so ApplyDifferences copies just
            // those, while Left and Right still show the whole words.
            row.Key += QLatin1Char('#') + QString::number(rest);
            row.Keys = {row.Key};
            out.push_back(std::move(row));
        }
    }
    return out;
}

TIniFile ApplyDifferences(const TIniFile& Left, const TIniFile& Right, const std::vector<TSettingDifference>& Chosen) {
    TIniFile out = Left;
    for (const TSettingDifference& row : Chosen)
        for (const QString& key : row.Keys) {
            // "AppX:Opt#8" gives section "AppX", name "Opt", mask 8; without '#' the name runs to
            // the end.
            const qsizetype colon = key.indexOf(QLatin1Char(':')), hash = key.indexOf(QLatin1Char('#'));
            const QString section = key.left(colon), name = key.mid(colon + 1, hash < 0 ? -1 : hash - colon - 1);
            // A value only the left has stays: a file cannot take a setting away.
            if (!Right.ValueExists(section, name)) continue;
            if (hash < 0) {
                out.WriteString(section, name, Right.ReadString(section, name));
                continue;
            }
            // Some bits of an option word: the others stay as they are.
            const uint32_t mask = key.mid(hash + 1).toUInt();
            // A missing value reads as 0.
            const uint32_t now = uint32_t(out.ReadInteger(section, name, 0)), wanted = uint32_t(Right.ReadInteger(section, name, 0));
            // With now 5, wanted 12 and mask 8: (5 & ~8) | (12 & 8) = 5 | 8 = 13.
            out.WriteInteger(section, name, int64_t((now & ~mask) | (wanted & mask)));
        }
    return out;
}

QString DifferencesText(const std::vector<TSettingDifference>& Rows, const QString& LeftName, const QString& RightName) {
    QString text = QStringLiteral("< ") + LeftName + QStringLiteral("\n> ") + RightName + QLatin1Char('\n');
    QString page;
    const QString missing = Gettext("(missing)");
    for (const TSettingDifference& r : Rows) {
        // A heading is printed whenever the page changes from the previous row, so a page whose
        // rows are not adjacent gets its heading again.
        if (r.Page != page) {
            page = r.Page;
            text += QLatin1Char('\n') + page + QLatin1Char('\n');
        }
        text += QStringLiteral("  ") + r.FullCaption();
        if (!r.Unit.isEmpty()) text += QStringLiteral(" [") + r.Unit + QLatin1Char(']');
        if (r.IsTable())
            text += QStringLiteral(": ") + Gettext("%1 of %2 points differ").arg(r.PointsDiffering).arg(r.Points);
        else
            text += QStringLiteral(": ") + (r.Left.isEmpty() ? missing : r.Left) + QStringLiteral(" -> ") +
                    (r.Right.isEmpty() ? missing : r.Right);
        // Each line ends with the row key, which tells bit rows of one word apart.
        text += QStringLiteral("   (") + r.Key + QStringLiteral(")\n");
    }
    return text;
}

QString DifferencesJson(const std::vector<TSettingDifference>& Rows, const QString& LeftName, const QString& RightName) {
    QJsonArray rows;
    for (const TSettingDifference& r : Rows) {
        QJsonObject o{{QStringLiteral("key"), r.Key},         {QStringLiteral("page"), r.Page},
                      {QStringLiteral("group"), r.Group},     {QStringLiteral("caption"), r.Caption},
                      {QStringLiteral("unit"), r.Unit}};
        // Tables carry point counts instead of values, split the same way as in the text report.
        if (r.IsTable()) {
            o.insert(QStringLiteral("points"), r.Points);
            o.insert(QStringLiteral("pointsDiffering"), r.PointsDiffering);
        } else {
            o.insert(QStringLiteral("left"), r.Left);
            o.insert(QStringLiteral("right"), r.Right);
        }
        rows.append(o);
    }
    const QJsonObject doc{{QStringLiteral("left"), LeftName},
                          {QStringLiteral("right"), RightName},
                          {QStringLiteral("differences"), rows}};
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

} // namespace w5
