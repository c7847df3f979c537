/*
 * Finds the program's folders from the executable's resolved path: each folder is taken beside the
 * executable when it exists there, otherwise at a path relative to the executable's folder. The
 * user folders come from QStandardPaths.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace w5 {

QString ProgramFilePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

QString ProgramDir() { return QFileInfo(ProgramFilePath()).absolutePath() + QLatin1Char('/'); }

namespace {
#ifndef W5_DATA_FROM_BIN
// These paths are relative to the executable's folder, and a build may define its own before this
// point.
#define W5_DATA_FROM_BIN "../share"
#endif
#ifndef W5_LOCALE_FROM_BIN
#define W5_LOCALE_FROM_BIN "../share/locale"
#endif
const QString DataFromBin = QStringLiteral(W5_DATA_FROM_BIN "/w5-workshop/");

// Returns `beside` when that folder exists, else the shared path when that exists, else `beside`
// anyway. With the executable in /usr/bin/, Resource resolves to /usr/share/w5-workshop/Resource/.
QString BesideOrShared(const QString& beside, const QString& shared) {
    if (QFileInfo(beside).isDir()) return beside;
    const QString installed = QDir::cleanPath(ProgramDir() + shared) + QLatin1Char('/');
    return QFileInfo(installed).isDir() ? installed : beside;
}
} // namespace

QString ResourceDir() {
    return BesideOrShared(ProgramDir() + QStringLiteral("Resource/"), DataFromBin + QStringLiteral("Resource"));
}

QString DocsDir() {
    return BesideOrShared(ProgramDir() + QStringLiteral("Docs/"), DataFromBin + QStringLiteral("Docs"));
}

QString LocaleDir() { return BesideOrShared(ProgramDir() + QStringLiteral("locale/"), QStringLiteral(W5_LOCALE_FROM_BIN)); }

TUserFolders StandardUserFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

} // namespace w5
