#pragma once
// Markdown to HTML for the user guide the build ships in the Docs folder.
//
// It covers the Markdown the guide is written in, as a Markdown viewer shows it: headings (with
// the anchors such viewers give them), paragraphs with hard breaks, fenced code, bullet and
// numbered lists (nested, tight or loose), block quotes, tables, thematic breaks, and inline
// code, strong and emphasised text, links and pictures. Raw HTML is not passed through: the guide
// writes "<version>" and "<50C.deg" as text, so every '<' is shown as written.

#include <QString>
#include <QStringList>

#include <functional>

namespace w5::tools {

// Where a relative link or picture of a page goes in the written page: `Path` is the link as
// written up to its "#", `Anchor` what follows it; the answer replaces `Path`.
using TRelink = std::function<QString(const QString& Path, const QString& Anchor, bool Picture)>;

struct THtmlPage {
    QString Title;       // the text of the first level-1 heading ("" when there is none)
    QString Body;        // the page's blocks as HTML
    QStringList Anchors; // the ids of its headings, in page order
};

THtmlPage MarkdownToHtml(const QString& Markdown, const TRelink& Relink);

// The anchor a heading of this text gets: lower case, punctuation dropped, blanks as '-'.
QString HeadingAnchor(const QString& Text);

} // namespace w5::tools
