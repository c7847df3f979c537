#pragma once
// A small INI file in the private-profile dialect the program's files use: sections and keys keep
// the order they were first written in, values are stored verbatim (no quoting, no escaping),
// section and key names compare case-insensitively, CRLF and LF line ends are both read, and the
// file is written as CRLF through a temporary file that replaces the old one only when complete.

#include <QString>
#include <QStringList>
#include <vector>

namespace w5 {

class TIniFile {
public:
    TIniFile() = default;

    // Reads `path`. A missing file is an empty INI and not an error; an unreadable one returns
    // false with a message in `error`. Lines outside any section and lines without "=" are kept
    // out of the data (they carry nothing a reader could use).
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    void LoadFromText(const QString& text);

    // Writes everything to `path` via `path` + ".tmp" and a rename; on failure the old file is left
    // as it was and `error` says why.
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
    void Clear() { FSections.clear(); }

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;
    TSection& SectionForWriting(const QString& name);

    std::vector<TSection> FSections;
};

// Writes `data` to `path` through `path` + ".tmp" and a rename, so a failure never leaves a
// half-written file behind. Shared by every file the program writes.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace w5
