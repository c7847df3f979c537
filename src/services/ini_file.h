#pragma once
// A small INI file in the private-profile dialect the program's files use: sections and keys keep
// the order they were first written in, values are stored verbatim (no quoting, no escaping),
// section and key names compare case-insensitively, CRLF and LF line ends are both read, and the
// file is written as CRLF through a temporary file that replaces the old one only when complete.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace w5 {

class TIniFile {
public:
    TIniFile() = default;

    // Reads `path`. A missing file is an empty INI and not an error; an unreadable one returns
    // false with a message in `error`. Lines outside any section and lines without "=" are kept
    // out of the data (they carry nothing a reader could use).
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Takes time in proportion to the text. A section or a key met again keeps its first place and
    // takes the last value; `repeated` then receives it once, as "[Section]" or "Section:Key", so a
    // caller can tell the user that only one of the values counts. `progress` (when given) hears
    // now and then how many characters of the text are read; when it answers false the reading
    // stops there and the result is false.
    using TProgress = std::function<bool(qsizetype Done, qsizetype Total)>;
    bool LoadFromText(const QString& text, QStringList* repeated = nullptr, const TProgress& progress = {});

    // Writes everything to `path` through a temporary file and a rename (WriteFileAtomically);
    // on failure the old file is left as it was and `error` says why.
    bool SaveToFile(const QString& path, QString* error = nullptr) const;
    QString ToText() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal integer (optionally signed, surrounding blanks allowed); `def` when missing or malformed.
    int64_t ReadInteger(const QString& section, const QString& key, int64_t def) const;
    // "1"/"0" (any non-zero integer is true); `def` when missing or malformed.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Line breaks cannot live inside a value or a name; they become blanks so the file stays readable.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int64_t value);
    void WriteBool(const QString& section, const QString& key, bool value);

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear() {
        FSections.clear();
        FSectionIndex.clear();
    }

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    // Names are found through an index by their case-folded form, so a file of many keys loads
    // and reads in time proportional to its size.
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        QHash<QString, int> Index; // case-folded key -> position in Entries

        const TEntry* Find(const QString& key) const;
        // The entry of `key`, added at the end with an empty value when missing; `added` says which.
        TEntry& ForWriting(const QString& key, bool* added = nullptr);
        void Reindex();
    };

    const TSection* FindSection(const QString& name) const;
    TSection& SectionForWriting(const QString& name, bool* added = nullptr);
    void ReindexSections();

    std::vector<TSection> FSections;
    QHash<QString, int> FSectionIndex; // case-folded name -> position in FSections
};

// Writes `data` to `path` so that a failure never leaves a half-written or missing file: the text
// goes to a new temporary file in the same folder (unnamed where the file system allows, else
// under a fresh unique name, never following a link planted there), is flushed to disk, replaces
// the old file by a rename, and the folder is flushed so the rename survives a power loss. A
// failure removes the temporary file. Shared by every file the program writes.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace w5
