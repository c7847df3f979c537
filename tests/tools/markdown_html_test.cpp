// The user guide's Markdown as HTML: each construct the guide uses, and the text that looks like
// Markdown but is not ("(*.ddf)", "<version>", snake_case names).

#include "markdown_html.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace w5::tools {
namespace {

// Pages become .html, pictures move into images/; the renderer keeps the anchor.
QString Render(const char* Markdown) {
    // The resolver gets each link or picture path and a Picture flag: pictures keep only their
    // last path segment under images/, e.g. "images/main_window.png" stays so; other paths have
    // ".md" replaced by ".html", which leaves a following "#access" anchor intact.
    return MarkdownToHtml(QString::fromUtf8(Markdown),
                          [](const QString& Path, const QString&, bool Picture) {
                              return Picture ? QStringLiteral("images/") + Path.section(QLatin1Char('/'), -1)
                                             : QString(Path).replace(QStringLiteral(".md"),
                                                                     QStringLiteral(".html"));
                          })
        .Body;
}

// One Markdown source and the exact HTML body it must render to.
struct TCase {
    const char* Markdown;
    const char* Html;
};

class MarkdownHtml : public ::testing::TestWithParam<TCase> {};

// Only the body is compared; title and anchors are checked separately below.
TEST_P(MarkdownHtml, RendersAsAViewerShowsIt) {
    EXPECT_EQ(Render(GetParam().Markdown), QString::fromUtf8(GetParam().Html));
}

// Heading ids are lower-cased with punctuation dropped and a "-1" suffix for a repeat; backslash
// or two trailing spaces make <br>; a newline in a code span becomes a space; a blank line between
// items wraps each in <p>; an ordered list keeps its start number; a short table row gets an empty
// cell with its column's alignment; the web link keeps its .md.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownHtml,
    ::testing::Values(
        TCase{"# Map (F10)\n\nText.", "<h1 id=\"map-f10\">Map (F10)</h1>\n<p>Text.</p>\n"},
        TCase{"## Backups\n## Backups",
              "<h2 id=\"backups\">Backups</h2>\n<h2 id=\"backups-1\">Backups</h2>\n"},
        TCase{"one\ntwo\\\nthree  \nfour", "<p>one\ntwo<br>\nthree<br>\nfour</p>\n"},
        TCase{"**Yes** and *this* but (*.ddf), 2*3*4, RealTimeLPG_1 and <version> & \"x\"",
              "<p><strong>Yes</strong> and <em>this</em> but (*.ddf), 2*3*4, RealTimeLPG_1 and "
              "&lt;version&gt; &amp; "
              "&quot;x&quot;</p>\n"},
        TCase{
            "`a | b` and `` x`y `` and `ls /dev/ttyUSB*\n/dev/ttyACM*`",
            "<p><code>a | b</code> and <code>x`y</code> and <code>ls /dev/ttyUSB* /dev/ttyACM*</code></p>\n"},
        TCase{
            "See [Installing](installation.md#access), [web](https://example.org/a.md) and [here](#top).\n\n"
            "![The main window](images/main_window.png)",
            "<p>See <a href=\"installation.html#access\">Installing</a>, <a "
            "href=\"https://example.org/a.md\">web</a> "
            "and <a href=\"#top\">here</a>.</p>\n<p><img src=\"images/main_window.png\" alt=\"The main "
            "window\"></p>\n"},
        TCase{"```sh\nmake <all> && run\n```\n",
              "<pre><code class=\"language-sh\">make &lt;all&gt; &amp;&amp; run\n</code></pre>\n"},
        TCase{"- one\n  wrapped\n- two\n  - nested\n- three",
              "<ul>\n<li>one\nwrapped</li>\n<li>two\n<ul>\n<li>nested</li>\n</ul></li>\n<li>three</li>\n</"
              "ul>\n"},
        TCase{"1. Add:\n   ```sh\n   sudo x\n   ```\n2. Log out\n\nAfter.",
              "<ol>\n<li>Add:\n<pre><code class=\"language-sh\">sudo x\n</code></pre></li>\n<li>Log "
              "out</li>\n</ol>\n"
              "<p>After.</p>\n"},
        TCase{"3. three\n\n4. four",
              "<ol start=\"3\">\n<li><p>three</p></li>\n<li><p>four</p></li>\n</ol>\n"},
        TCase{"> Question?\n>\n> YES\\\n> NO",
              "<blockquote>\n<p>Question?</p>\n<p>YES<br>\nNO</p>\n</blockquote>\n"},
        TCase{"| What | Where |\n|---|--:|\n| `a\\|b` | x |\n| c |",
              "<table>\n<thead>\n<tr><th>What</th><th "
              "style=\"text-align:right\">Where</th></tr>\n</thead>\n<tbody>\n"
              "<tr><td><code>a|b</code></td><td style=\"text-align:right\">x</td></tr>\n"
              "<tr><td>c</td><td style=\"text-align:right\"></td></tr>\n</tbody>\n</table>\n"},
        TCase{"text\n\n---\n\nmore", "<p>text</p>\n<hr>\n<p>more</p>\n"}));

// The title is the first top-level heading without its emphasis markup; anchors list every heading
// of any level in order.
TEST(MarkdownHtmlPage, TitleIsTheFirstTopHeadingAndAnchorsAreListed) {
    // No resolver is passed, and the source has no links.
    const THtmlPage page =
        MarkdownToHtml(QStringLiteral("# Getting *started*\n\n## Connect the cable\n\n# Other"), {});
    EXPECT_EQ(page.Title, QStringLiteral("Getting started"));
    EXPECT_EQ(page.Anchors, (QStringList{QStringLiteral("getting-started"),
                                         QStringLiteral("connect-the-cable"), QStringLiteral("other")}));
}

} // namespace
} // namespace w5::tools
