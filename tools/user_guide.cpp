// Build tool: writes the user guide of one language as HTML pages for the program's Docs folder.
// Usage: w5-userguide <guide folder> <output folder> <language code>
//
// Every .md page of the guide folder becomes a page of the output folder, its README.md the
// index.html, and links between pages point to the .html pages. The pictures the pages show are
// copied into images/ beside them, so each language's folder stands on its own. A link to a page
// or picture that is not there, or to a heading a page does not have, fails the build: the
// installer would only find out with the car in front of him.

#include "markdown_html.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <cstdio>

namespace {

using w5::tools::THtmlPage;

QString PageFileName(const QString& MarkdownName) {
    return MarkdownName == QStringLiteral("README.md")
               ? QStringLiteral("index.html")
               : QFileInfo(MarkdownName).completeBaseName() + QStringLiteral(".html");
}

// Plain and readable on a laptop in the workshop; the pictures never wider than the window.
const char* const Style =
    R"(body { font-family: "DejaVu Sans", sans-serif; line-height: 1.5; color: #1a1a1a; margin: 0; }
main, nav { max-width: 60em; margin: 0 auto; padding: 0 1.5em; }
nav { padding-top: 1em; font-size: 0.9em; }
h1, h2, h3 { line-height: 1.25; }
h2 { border-bottom: 1px solid #ddd; padding-bottom: 0.2em; margin-top: 1.8em; }
a { color: #0b57a4; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 0.9em; background: #f2f2f2; padding: 0.1em 0.3em; border-radius: 3px; }
pre { background: #f2f2f2; padding: 0.8em 1em; overflow-x: auto; border-radius: 4px; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
blockquote { margin: 1em 0; padding: 0.2em 1em; border-left: 4px solid #ccc; color: #333; }
img { max-width: 100%; height: auto; border: 1px solid #ddd; }
)";

bool WriteText(const QString& Path, const QString& Text, QString* Error) {
    QSaveFile f(Path);
    if (f.open(QIODevice::WriteOnly) && f.write(Text.toUtf8()) >= 0 && f.commit()) return true;
    *Error = QStringLiteral("cannot write %1: %2").arg(Path, f.errorString());
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <guide folder> <output folder> <language code>\n", argv[0]);
        return 2;
    }
    const QDir source(QFile::decodeName(argv[1]));
    const QDir output(QFile::decodeName(argv[2]));
    const QString language = QFile::decodeName(argv[3]);
    const QStringList pages = source.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    QStringList errors;
    if (!pages.contains(QStringLiteral("README.md")))
        errors << source.path() + QStringLiteral(": no README.md to make the index of");

    struct TLink {
        QString From, To, Anchor;
    };
    QList<TLink> links;
    QMap<QString, QString> pictures; // name in images/ -> source file
    QMap<QString, THtmlPage> rendered;
    for (const QString& name : pages) {
        QFile f(source.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            errors << QStringLiteral("cannot read %1").arg(f.fileName());
            continue;
        }
        const auto relink = [&](const QString& Path, const QString& Anchor, bool Picture) -> QString {
            const QFileInfo target(QDir::cleanPath(source.absoluteFilePath(Path)));
            if (Picture) {
                const QString written = QStringLiteral("images/") + target.fileName();
                if (!target.isFile())
                    errors << QStringLiteral("%1: no picture %2").arg(name, Path);
                else if (pictures.contains(written) && pictures[written] != target.filePath())
                    errors << QStringLiteral("%1: two pictures are called %2").arg(name, target.fileName());
                else
                    pictures[written] = target.filePath();
                return written;
            }
            if (!target.isFile() || target.absolutePath() != source.absolutePath() ||
                target.suffix() != QStringLiteral("md")) {
                errors << QStringLiteral("%1: %2 is not a page of the guide").arg(name, Path);
                return Path;
            }
            if (!Anchor.isEmpty()) links << TLink{name, target.fileName(), Anchor};
            return PageFileName(target.fileName());
        };
        rendered[name] = w5::tools::MarkdownToHtml(QString::fromUtf8(f.readAll()), relink);
        if (rendered[name].Title.isEmpty())
            errors << name + QStringLiteral(": no level-1 heading for its title");
    }
    for (const TLink& l : links)
        if (!rendered.value(l.To).Anchors.contains(l.Anchor))
            errors << QStringLiteral("%1: %2 has no heading #%3").arg(l.From, l.To, l.Anchor);

    if (errors.isEmpty()) {
        // The folder is this tool's alone: a page or picture the guide dropped goes with it.
        QDir(output.path()).removeRecursively();
        if (!output.mkpath(QStringLiteral("images")))
            errors << QStringLiteral("cannot create %1").arg(output.path());
    }
    const QString guide = rendered.value(QStringLiteral("README.md")).Title;
    for (auto p = rendered.cbegin(); errors.isEmpty() && p != rendered.cend(); ++p) {
        const bool index = p.key() == QStringLiteral("README.md");
        const QString title = index ? guide : p->Title + QStringLiteral(" - ") + guide;
        const QString nav =
            index ? QString()
                  : QStringLiteral("<nav><a href=\"index.html\">%1</a></nav>\n").arg(guide.toHtmlEscaped());
        const QString html =
            QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<title>%2</title>\n<style>\n%3</style>\n</head>\n<body>\n%4<main>\n%5</main>\n"
                           "</body>\n</html>\n")
                .arg(language.toHtmlEscaped(), title.toHtmlEscaped(), QString::fromUtf8(Style), nav, p->Body);
        QString error;
        if (!WriteText(output.filePath(PageFileName(p.key())), html, &error)) errors << error;
    }
    for (auto p = pictures.cbegin(); errors.isEmpty() && p != pictures.cend(); ++p)
        if (!QFile::copy(p.value(), output.filePath(p.key())))
            errors << QStringLiteral("cannot copy %1 to %2").arg(p.value(), output.filePath(p.key()));

    for (const QString& e : errors)
        std::fprintf(stderr, "w5-userguide: %s\n", qPrintable(e));
    return errors.isEmpty() ? 0 : 1;
}
