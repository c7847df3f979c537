#pragma once
// Where the tests that take pictures of the program leave them: bin/screenshots in the build tree,
// kept for looking at and never compared, or the folder W5_SCREENSHOT_DIR names
// (scripts/doc-screenshots points it at the user documentation's pictures).

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace w5::test {

inline QString ScreenshotDir() {
    const QString chosen = qEnvironmentVariable("W5_SCREENSHOT_DIR");
    const QString dir = chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots") : chosen;
    QDir().mkpath(dir);
    return dir;
}

// The full path of the picture called Name (e.g. "map_page.png").
inline QString ScreenshotPath(const QString& Name) { return QDir(ScreenshotDir()).filePath(Name); }

} // namespace w5::test
