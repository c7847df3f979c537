#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace w5 {

QString ProgramFilePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

QString ProgramDir() { return QFileInfo(ProgramFilePath()).absolutePath() + QLatin1Char('/'); }

namespace {
QString BesideOrShared(const QString& beside, const QString& shared) {
    if (QFileInfo(beside).isDir()) return beside;
    const QString installed = QDir::cleanPath(ProgramDir() + shared) + QLatin1Char('/');
    return QFileInfo(installed).isDir() ? installed : beside;
}
} // namespace

QString ResourceDir() {
    return BesideOrShared(ProgramDir() + QStringLiteral("Resource/"), QStringLiteral("../share/w5-workshop/Resource"));
}

QString DocsDir() {
    return BesideOrShared(ProgramDir() + QStringLiteral("Docs/"), QStringLiteral("../share/w5-workshop/Docs"));
}

QString LocaleDir() { return BesideOrShared(ProgramDir() + QStringLiteral("locale/"), QStringLiteral("../share/locale")); }

TUserFolders StandardUserFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

} // namespace w5
