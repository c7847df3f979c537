/*
 * Holds an INI file as a vector of sections, each holding a vector of entries, plus hash indexes
 * from case-folded names to vector positions. Lookups go through the index while output keeps the
 * first-written order. Erasing shifts positions, so every erase rebuilds the affected index.
 * Saving renders CRLF text and hands it to WriteFileAtomically, which builds the new file beside
 * the target and renames it over the old one.
 */
#include "services/ini_file.h"

#include "text/translation.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w5 {

namespace {

// The CRLF pair is replaced first so that it becomes one blank instead of two.
QString OneLine(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString Folded(const QString& s) { return s.toCaseFolded(); }

} // namespace

// Clearing first means a missing file also leaves the object empty instead of holding earlier
// data.
bool TIniFile::LoadFromFile(const QString& path, QString* error) {
    Clear();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = Gettext("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    LoadFromText(QString::fromUtf8(file.readAll()));
    return true;
}

bool TIniFile::LoadFromText(const QString& text, QStringList* repeated, const TProgress& progress) {
    Clear();
    TSection* current = nullptr;
    QSet<QString> reported; // case-folded, so each repetition is listed once
    const auto report = [&](const QString& what) {
        if (repeated && !reported.contains(Folded(what))) {
            reported.insert(Folded(what));
            *repeated << what;
        }
    };
    QSet<QString> opened; // case-folded names of the sections this text has opened
    int lines = 0;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        // Progress is asked only every 2048th line and is given the character offset of that
        // line's start. On a false answer, the sections parsed so far stay in the object.
        if (progress && ++lines % 2048 == 0 && !progress(line.data() - text.constData(), text.size())) return false;
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
        // A header needs brackets at both ends after trimming, and the name inside is trimmed too.
        // "[ Main ]" names the section "Main", and "[]" opens a section with an empty name.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            // A repeated header selects the existing section, so its keys merge there. current is
            // reassigned after every call because a push_back into FSections may move the vector
            // and invalidate older section pointers.
            current = &SectionForWriting(name);
            if (opened.contains(Folded(name))) report(QLatin1Char('[') + current->Name + QLatin1Char(']'));
            opened.insert(Folded(name));
            continue;
        }
        // The split is at the first "=", so "a=b=c" gives key "a" and value "b=c". Only the key is
        // trimmed, so blanks around the value are kept.
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty()) continue;
        bool added = false;
        // A repeated key keeps its first position and spelling and takes the new value.
        TEntry& entry = current->ForWriting(key, &added);
        entry.Value = line.mid(eq + 1).toString();
        if (!added) report(current->Name + QLatin1Char(':') + entry.Key);
    }
    return true;
}

// Sections are separated by one empty line, and a section without entries is still written as its
// header. An empty object gives an empty string.
QString TIniFile::ToText() const {
    QString out;
    bool first = true;
    for (const TSection& s : FSections) {
        if (!first) out += QLatin1String("\r\n");
        first = false;
        out += QLatin1Char('[') + s.Name + QLatin1String("]\r\n");
        for (const TEntry& e : s.Entries) out += e.Key + QLatin1Char('=') + e.Value + QLatin1String("\r\n");
    }
    return out;
}

bool TIniFile::SaveToFile(const QString& path, QString* error) const {
    return WriteFileAtomically(path, ToText().toUtf8(), error);
}

const TIniFile::TEntry* TIniFile::TSection::Find(const QString& key) const {
    const auto it = Index.constFind(Folded(key));
    return it == Index.constEnd() ? nullptr : &Entries[size_t(*it)];
}

// A new key is stored with the caller's spelling and indexed at the position it is about to take.
// Later writes in another case reuse that entry and its spelling.
TIniFile::TEntry& TIniFile::TSection::ForWriting(const QString& key, bool* added) {
    const QString folded = Folded(key);
    const auto it = Index.constFind(folded);
    if (added) *added = it == Index.constEnd();
    if (it != Index.constEnd()) return Entries[size_t(*it)];
    Index.insert(folded, int(Entries.size()));
    Entries.push_back({key, {}});
    return Entries.back();
}

void TIniFile::TSection::Reindex() {
    Index.clear();
    for (size_t i = 0; i < Entries.size(); ++i) Index.insert(Folded(Entries[i].Key), int(i));
}

const TIniFile::TSection* TIniFile::FindSection(const QString& name) const {
    const auto it = FSectionIndex.constFind(Folded(name));
    return it == FSectionIndex.constEnd() ? nullptr : &FSections[size_t(*it)];
}

// The name is made one line before it is folded, stored or looked up, but it is not trimmed here.
TIniFile::TSection& TIniFile::SectionForWriting(const QString& name, bool* added) {
    const QString oneLine = OneLine(name);
    const QString folded = Folded(oneLine);
    const auto it = FSectionIndex.constFind(folded);
    if (added) *added = it == FSectionIndex.constEnd();
    if (it != FSectionIndex.constEnd()) return FSections[size_t(*it)];
    FSectionIndex.insert(folded, int(FSections.size()));
    FSections.push_back({oneLine, {}, {}});
    return FSections.back();
}

void TIniFile::ReindexSections() {
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.insert(Folded(FSections[i].Name), int(i));
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    return s && s->Find(key);
}

QStringList TIniFile::Sections() const {
    QStringList out;
    for (const TSection& s : FSections) out << s.Name;
    return out;
}

QStringList TIniFile::Keys(const QString& section) const {
    QStringList out;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries) out << e.Key;
    return out;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    if (const TSection* s = FindSection(section))
        if (const TEntry* e = s->Find(key)) return e->Value;
    return def;
}

// An empty, non-numeric or out-of-range text fails the conversion and gives def. So does a missing
// key, since ReadString then returns an empty string.
int64_t TIniFile::ReadInteger(const QString& section, const QString& key, int64_t def) const {
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    return ok ? v : def;
}

// Any integer text decides: "2" and "-1" read as true, while "yes" or "true" give def.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    return ok ? v != 0 : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // The key is made one line and trimmed; the value is made one line but otherwise kept as
    // given.
    SectionForWriting(section).ForWriting(OneLine(key).trimmed()).Value = OneLine(value);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int64_t value) {
    WriteString(section, key, QString::number(static_cast<qlonglong>(value)));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString& section) {
    const QString folded = Folded(section);
    // Every section whose folded name matches is removed, and the index is rebuilt only when at
    // least one went.
    if (std::erase_if(FSections, [&](const TSection& s) { return Folded(s.Name) == folded; }) > 0) ReindexSections();
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    const auto it = FSectionIndex.constFind(Folded(section));
    if (it == FSectionIndex.constEnd()) return;
    TSection& s = FSections[size_t(*it)];
    const QString folded = Folded(key);
    if (std::erase_if(s.Entries, [&](const TEntry& e) { return Folded(e.Key) == folded; }) > 0) s.Reindex();
}

namespace {

// A name for the temporary file that no earlier write (or crash) has used: hidden, beside the
// target, so the rename stays within one file system.
QByteArray TemporaryName(const QByteArray& Base) {
    // For a target "a.ini", this gives ".a.ini." followed by a random 64-bit number in hex and
    // ".tmp".
    return '.' + Base + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
}

// Closes a descriptor when the scope ends.
struct TFd {
    int Fd = -1;
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
};

// write may store fewer bytes than asked, so the loop continues from where it stopped. An
// interrupted call is retried, and any other error fails the whole write.
bool WriteAll(int Fd, const QByteArray& Data) {
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.constData() + done, static_cast<size_t>(Data.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    const QFileInfo info(path);
    const QByteArray base = QFile::encodeName(info.fileName());
    QByteArray temp; // the temporary file's name in the folder, once it has one
    TFd folder, file;
    // errno is saved first because building the message may change it. The temporary file is
    // unlinked only when it has a name in the folder.
    auto fail = [&](const char* what) {
        const int err = errno;
        if (error) *error = Gettext(what).arg(path, QString::fromLocal8Bit(std::strerror(err)));
        if (!temp.isEmpty() && folder.Fd >= 0) ::unlinkat(folder.Fd, temp.constData(), 0);
        return false;
    };
    folder.Fd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.Fd < 0) return fail(N_("Cannot create %1: %2"));

    // An unnamed file first: a crash before the rename leaves nothing behind. Where the file
    // system cannot make one, a fresh name that nothing may occupy, a planted link included.
    bool unnamed = true;
    file.Fd = ::openat(folder.Fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (file.Fd < 0) {
        unnamed = false;
        // Up to 16 random names are tried. Only a name already taken leads to another try; any
        // other error ends the loop at once.
        for (int attempt = 0; attempt < 16 && file.Fd < 0; ++attempt) {
            temp = TemporaryName(base);
            file.Fd = ::openat(folder.Fd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (file.Fd < 0 && errno != EEXIST) break;
        }
        if (file.Fd < 0) {
            // The last name tried belongs to some other file or was never created.
            temp.clear(); // not ours to remove
            return fail(N_("Cannot create %1: %2"));
        }
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    // fstatat follows a link at the target name, so the mode comes from the file it points to.
    // Without an old regular file, the new file keeps the mode given to openat, limited by the
    // umask.
    if (::fstatat(folder.Fd, base.constData(), &old, 0) == 0 && S_ISREG(old.st_mode)) ::fchmod(file.Fd, old.st_mode & 07777);
    // The content is flushed before the rename so the name never points to data that is still only
    // in memory.
    if (!WriteAll(file.Fd, data) || ::fsync(file.Fd) != 0) return fail(N_("Cannot write %1: %2"));
    if (unnamed) {
        // The finished file gets its name only now.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.Fd);
        for (int attempt = 0; attempt < 16; ++attempt) {
            temp = TemporaryName(base);
            // The unnamed file is linked under a temporary name first, because linkat refuses an
            // existing name while renameat replaces it.
            if (::linkat(AT_FDCWD, self.constData(), folder.Fd, temp.constData(), AT_SYMLINK_FOLLOW) == 0) break;
            const bool taken = errno == EEXIST;
            temp.clear();
            if (!taken) return fail(N_("Cannot write %1: %2"));
        }
        if (temp.isEmpty()) return fail(N_("Cannot write %1: %2"));
    }
    // The descriptor is closed and checked before the rename, since close can report a write error
    // that write itself did not. Release keeps the destructor from closing it a second time.
    if (::close(file.Release()) != 0) return fail(N_("Cannot write %1: %2"));
    if (::renameat(folder.Fd, temp.constData(), folder.Fd, base.constData()) != 0) return fail(N_("Cannot replace %1: %2"));
    temp.clear();
    // The rename is on disk only once the folder is. The new file is in place whatever this
    // returns, so a failure here is not reported as a failed write.
    ::fsync(folder.Fd);
    return true;
}

} // namespace w5
