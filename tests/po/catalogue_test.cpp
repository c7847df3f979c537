// The catalogues against the sources: the template lists every text the sources mark (found with
// the same xgettext command the w5-pot target runs), every catalogue holds the template's texts,
// the complete catalogues translate all of them, and no translation loses a placeholder, an
// accelerator or a hint's "|".

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace {

// W5_SOURCE_DIR is a macro the build has to define; every path these tests read is built from it,
// so the checks work from any build folder.
const QString SourceDir = QStringLiteral(W5_SOURCE_DIR);
const QString PoDir = SourceDir + QStringLiteral("/po");
const QString Template = PoDir + QStringLiteral("/w5-workshop.pot");
// Catalogues a translator keeps complete: every text translated, none fuzzy.
const QStringList CompleteLanguages = {QStringLiteral("pl"), QStringLiteral("de"), QStringLiteral("ru"),
                                       QStringLiteral("lt"), QStringLiteral("it"), QStringLiteral("cs")};

// Text is the msgstr, left empty for an untranslated entry; Fuzzy is set when the entry's "#,"
// flag line contains "fuzzy".
struct TEntry {
    QString Text;
    bool Fuzzy = false;
};
using TCatalogue = std::map<QString, TEntry>; // msgid -> translation (the header left out)

QString Unquote(const QString& line) {
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    const qsizetype close = line.lastIndexOf(QLatin1Char('"'));
    QString out;
    for (qsizetype i = open + 1; i < close; ++i) {
        QChar c = line.at(i);
        // The i + 1 < close test keeps a backslash just before the closing quote from consuming
        // that quote; such a backslash is kept as a plain character.
        if (c == QLatin1Char('\\') && i + 1 < close) {
            const QChar e = line.at(++i);
            c = e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('t') ? QChar(u'\t') : e;
        }
        out += c;
    }
    return out;
}

// The live entries of a .po/.pot file (obsolete "#~" entries are not part of it).
TCatalogue ReadCatalogue(const QString& path) {
    QFile file(path);
    // ADD_FAILURE marks the test failed but lets it go on with an empty catalogue, so the callers'
    // own size or emptiness checks then fail too.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    TCatalogue out;
    QString id, str;
    bool fuzzy = false, haveEntry = false;
    // Tells which string a continuation line that starts with a quote is appended to: the msgid or
    // the msgstr.
    enum { None, Id, Str } part = None;
    // Stores the collected entry only if a msgid line was seen and the id is not empty, which
    // drops the header entry (msgid ""), then resets all state for the next entry.
    const auto flush = [&] {
        if (haveEntry && !id.isEmpty()) out[id] = TEntry{str, fuzzy};
        id.clear();
        str.clear();
        fuzzy = haveEntry = false;
        part = None;
    };
    // Lines are trimmed, so CRLF files read the same as LF files. Obsolete "#~" lines match
    // neither "#," nor "msgid ", so they fall to the last branch and are skipped.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("#,"))) {
            // A flag line after a msgstr belongs to the next entry, so the previous entry is
            // stored first; flush clears fuzzy, and the new flag is read only after it.
            if (part == Str) flush();
            fuzzy = line.contains(QLatin1String("fuzzy"));
        } else if (line.startsWith(QLatin1String("msgid "))) {
            // A msgid that follows a msgstr with no blank line between them closes the previous
            // entry; the fuzzy value held at that moment is put back after flush clears it.
            if (part == Str) {
                const bool f = fuzzy;
                flush();
                fuzzy = f;
            }
            // For a multi-line id written as msgid "" the text starts empty and the quoted lines
            // that follow build it up, because part becomes Id.
            id = Unquote(line);
            part = Id;
            haveEntry = true;
        } else if (line.startsWith(QLatin1String("msgstr "))) {
            // A msgstr does not set haveEntry, so a msgstr with no msgid before it is never
            // stored.
            str = Unquote(line);
            part = Str;
        } else if (line.startsWith(QLatin1Char('"'))) {
            (part == Id ? id : str) += Unquote(line);
        } else if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            // A blank line or any other comment line ends an entry only once its msgstr has
            // started; before that, the entry being read stays open.
            if (part == Str) flush();
        }
    }
    // Stores the last entry when the file does not end with a blank line.
    flush();
    return out;
}

QStringList Languages() {
    QStringList out;
    for (const QFileInfo& f : QDir(PoDir).entryInfoList({QStringLiteral("*.po")}, QDir::Files, QDir::Name))
        out << f.completeBaseName();
    return out;
}

std::string Listed(const QStringList& texts) {
    QString out;
    // Puts each text quoted on its own indented line, so a failure message shows one text per
    // line.
    for (const QString& t : texts) out += QStringLiteral("\n  \"%1\"").arg(t);
    return out.toStdString();
}

TEST(Catalogues, TheTemplateListsExactlyTheTextsTheSourcesMark) {
    QStringList sources;
    for (QDirIterator it(SourceDir + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        sources << QDir(SourceDir).relativeFilePath(it.next());
    // Sorting gives xgettext the same file order on every run; the size check keeps a wrong or
    // empty source folder from making the comparison pass with nothing in it.
    sources.sort();
    ASSERT_GT(sources.size(), 50);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString fresh = tmp.filePath(QStringLiteral("fresh.pot"));
    // The xgettext options come in as one macro string separated by '|'; SkipEmptyParts makes an
    // empty macro add no arguments.
    QStringList args = QString::fromUtf8(W5_XGETTEXT_OPTIONS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    args << QStringLiteral("-o") << fresh << sources;
    QProcess xgettext;
    // The source paths are relative to the source folder, so xgettext has to run from there to
    // find them.
    xgettext.setWorkingDirectory(SourceDir);
    xgettext.start(QStringLiteral(W5_XGETTEXT), args);
    // Waits at most 120000 ms, two minutes, for xgettext to finish.
    ASSERT_TRUE(xgettext.waitForFinished(120000)) << "xgettext did not finish";
    ASSERT_EQ(xgettext.exitCode(), 0) << xgettext.readAllStandardError().toStdString();

    const TCatalogue marked = ReadCatalogue(fresh), listed = ReadCatalogue(Template);
    // More than 500 marked texts guards against options that extract almost nothing and would make
    // both catalogues look equal.
    ASSERT_GT(marked.size(), 500u);
    QStringList missing, stale;
    // Only the msgids are compared, in both directions; the template's empty msgstr texts play no
    // part.
    for (const auto& [id, e] : marked)
        if (!listed.count(id)) missing << id;
    for (const auto& [id, e] : listed)
        if (!marked.count(id)) stale << id;
    EXPECT_TRUE(missing.isEmpty()) << "texts the sources mark that po/w5-workshop.pot lacks (refresh it: cmake --build "
                                      "--preset debug --target w5-pot, then msgmerge the catalogues):"
                                   << Listed(missing);
    EXPECT_TRUE(stale.isEmpty()) << "texts po/w5-workshop.pot lists that no source marks any more (refresh it with the "
                                    "w5-pot target):"
                                 << Listed(stale);
}

TEST(Catalogues, EveryCatalogueHoldsEveryTemplateText) {
    const TCatalogue listed = ReadCatalogue(Template);
    ASSERT_FALSE(listed.empty());
    // At least seven catalogues must be found. Every catalogue must hold each template id; only
    // those in CompleteLanguages also need a non-empty, non-fuzzy translation for each.
    ASSERT_GE(Languages().size(), 7);
    for (const QString& lang : Languages()) {
        SCOPED_TRACE(lang.toStdString());
        const TCatalogue catalogue = ReadCatalogue(PoDir + QLatin1Char('/') + lang + QStringLiteral(".po"));
        QStringList missing, untranslated;
        for (const auto& [id, e] : listed) {
            const auto found = catalogue.find(id);
            if (found == catalogue.end()) missing << id;
            else if (CompleteLanguages.contains(lang) && (found->second.Text.isEmpty() || found->second.Fuzzy))
                untranslated << id;
        }
        EXPECT_TRUE(missing.isEmpty()) << "template texts the catalogue lacks (msgmerge --update --backup=none):"
                                       << Listed(missing);
        EXPECT_TRUE(untranslated.isEmpty()) << "texts the complete catalogue leaves untranslated or fuzzy:"
                                            << Listed(untranslated);
    }
}

// The placeholders of a text, sorted: Qt's %1..%99, printf's conversions (%s, %d, %.2f, %%).
QStringList Placeholders(const QString& text) {
    // Matches Qt's %N with one or two digits, a literal "%%", or a printf conversion with optional
    // flags, width, precision and length modifier. Sorting lets a translation reorder its
    // placeholders as long as it keeps the same set, counting repeats: "Port %1: %2 (%d%%, %.2f V,
    // %s)" gives %%, %.2f, %1, %2, %d, %s.
    static const QRegularExpression pattern(QStringLiteral(R"(%(\d{1,2}|%|[-+#0]*\d*(\.\d+)?(l|ll|h)?[diouxXeEfgGcsp]))"));
    QStringList out;
    for (auto it = pattern.globalMatch(text); it.hasNext();) out << it.next().captured(0);
    out.sort();
    return out;
}

// A text written as a key ("ERR_VALVE_SHORT"): its words, English included, come from the catalogues.
bool IsKey(const QString& id) {
    // The text must start with an uppercase letter and have at least one underscore-separated part
    // of uppercase letters and digits: "ERR_VALVE_SHORT" matches, while "OK" (no underscore) and
    // "Err_X" (lowercase) do not.
    static const QRegularExpression key(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    return key.match(id).hasMatch();
}

// The English catalogue words every key, so that no language shows one raw.
TEST(Catalogues, TheEnglishCatalogueWordsEveryKey) {
    QStringList raw;
    int keys = 0;
    for (const auto& [id, e] : ReadCatalogue(PoDir + QStringLiteral("/en.po"))) {
        if (!IsKey(id)) continue;
        ++keys;
        // A key counts as unworded when its English text is empty, is the key itself, or is fuzzy;
        // keys > 0 shows that the file was read and holds keys at all.
        if (e.Text.isEmpty() || e.Text == id || e.Fuzzy) raw << id;
    }
    EXPECT_GT(keys, 0);
    EXPECT_TRUE(raw.isEmpty()) << "keys without English words:" << Listed(raw);
}

// "&&" is a literal ampersand, so it is removed before the single '&' marks are counted: "&File"
// gives 1, "Load && save" gives 0 and "&&&x" gives 1. The copy is needed because remove changes
// the string it is called on.
int Accelerators(const QString& text) { return int(QString(text).remove(QLatin1String("&&")).count(QLatin1Char('&'))); }

TEST(Catalogues, TranslationsKeepPlaceholdersAcceleratorsAndHintParts) {
    for (const QString& lang : Languages()) {
        SCOPED_TRACE(lang.toStdString());
        QStringList wrong;
        for (const auto& [id, e] : ReadCatalogue(PoDir + QLatin1Char('/') + lang + QStringLiteral(".po"))) {
            // Untranslated and fuzzy entries are skipped; only the other tests check those.
            if (e.Text.isEmpty() || e.Fuzzy) continue;
            // In en.po a text that is not a key must be its own translation; keys are exempt
            // because en.po is where they get their English words.
            if (lang == QLatin1String("en") && e.Text != id && !IsKey(id)) wrong << id + QStringLiteral("  (English differs)");
            if (Placeholders(e.Text) != Placeholders(id)) wrong << id + QStringLiteral("  (placeholders)");
            if (Accelerators(e.Text) != Accelerators(id)) wrong << id + QStringLiteral("  (accelerator &)");
            // The number of '|' characters must match, so a hint keeps all of its parts.
            if (e.Text.count(QLatin1Char('|')) != id.count(QLatin1Char('|'))) wrong << id + QStringLiteral("  (hint |)");
        }
        EXPECT_TRUE(wrong.isEmpty()) << "translations that do not match their English text:" << Listed(wrong);
    }
}

// Besides checking the helpers, it writes a small catalogue with a header, a fuzzy entry, a
// multi-line id with escaped quotes and an empty translation, and an obsolete "#~" entry. Exactly
// two entries must come back: the header is dropped for its empty id and the obsolete entry is
// skipped.
TEST(Catalogues, TheCheckSeesWhatItLooksFor) {
    EXPECT_EQ(Placeholders(QStringLiteral("Port %1: %2 (%d%%, %.2f V, %s)")),
              (QStringList{"%%", "%.2f", "%1", "%2", "%d", "%s"}));
    EXPECT_EQ(Accelerators(QStringLiteral("&File")), 1);
    EXPECT_EQ(Accelerators(QStringLiteral("Load && save")), 0);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("x.po"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("msgid \"\"\nmsgstr \"\"\n\"Language: pl\\n\"\n\n#, fuzzy\nmsgid \"A\"\nmsgstr \"B\"\n\nmsgid \"\"\n\"Two \\\"parts\\\"\"\n"
            "msgstr \"\"\n\n#~ msgid \"Old\"\n#~ msgstr \"Stary\"\n");
    f.close();
    const TCatalogue c = ReadCatalogue(path);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c.at(QStringLiteral("A")).Fuzzy);
    EXPECT_EQ(c.at(QStringLiteral("A")).Text, QStringLiteral("B"));
    EXPECT_FALSE(c.at(QStringLiteral("Two \"parts\"")).Fuzzy);
    EXPECT_TRUE(c.at(QStringLiteral("Two \"parts\"")).Text.isEmpty());
}

} // namespace
