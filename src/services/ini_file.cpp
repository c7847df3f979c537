#include "services/ini_file.h"

#include "text/translation.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w5 {

namespace {

QString OneLine(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

bool TIniFile::LoadFromFile(const QString& path, QString* error) {
    FSections.clear();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = Gettext("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    LoadFromText(QString::fromUtf8(file.readAll()));
    return true;
}

void TIniFile::LoadFromText(const QString& text) {
    FSections.clear();
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            current = &SectionForWriting(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty()) continue;
        // A repeated key keeps its first place and takes the last value, as a reader asking for
        // the key would see only one of them.
        bool found = false;
        for (TEntry& e : current->Entries) {
            if (SameName(e.Key, key)) {
                e.Value = line.mid(eq + 1);
                found = true;
                break;
            }
        }
        if (!found) current->Entries.push_back({key, line.mid(eq + 1)});
    }
}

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

const TIniFile::TSection* TIniFile::FindSection(const QString& name) const {
    for (const TSection& s : FSections)
        if (SameName(s.Name, name)) return &s;
    return nullptr;
}

TIniFile::TSection& TIniFile::SectionForWriting(const QString& name) {
    for (TSection& s : FSections)
        if (SameName(s.Name, name)) return s;
    FSections.push_back({OneLine(name), {}});
    return FSections.back();
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    if (!s) return false;
    for (const TEntry& e : s->Entries)
        if (SameName(e.Key, key)) return true;
    return false;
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
        for (const TEntry& e : s->Entries)
            if (SameName(e.Key, key)) return e.Value;
    return def;
}

int64_t TIniFile::ReadInteger(const QString& section, const QString& key, int64_t def) const {
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    return ok ? v != 0 : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection& s = SectionForWriting(section);
    const QString k = OneLine(key).trimmed();
    for (TEntry& e : s.Entries) {
        if (SameName(e.Key, k)) {
            e.Value = OneLine(value);
            return;
        }
    }
    s.Entries.push_back({k, OneLine(value)});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int64_t value) {
    WriteString(section, key, QString::number(static_cast<qlonglong>(value)));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString& section) {
    std::erase_if(FSections, [&](const TSection& s) { return SameName(s.Name, section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    for (TSection& s : FSections)
        if (SameName(s.Name, section))
            std::erase_if(s.Entries, [&](const TEntry& e) { return SameName(e.Key, key); });
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    auto fail = [&](const char* what) {
        const int err = errno;
        if (error) *error = Gettext(what).arg(path, QString::fromLocal8Bit(std::strerror(err)));
        ::unlink(temp.constData());
        return false;
    };
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (error) *error = Gettext("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return fail(N_("Cannot write %1: %2"));
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail(N_("Cannot write %1: %2"));
    }
    if (::close(fd) != 0) return fail(N_("Cannot write %1: %2"));
    if (::rename(temp.constData(), target.constData()) != 0) return fail(N_("Cannot replace %1: %2"));
    return true;
}

} // namespace w5
