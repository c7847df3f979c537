/*
 * Turns Markdown text into an HTML page body, and along the way collects the page title and the
 * list of heading anchors. MarkdownToHtml normalises line ends and tabs, then TRenderer::Blocks
 * walks the lines. It classifies each line with the predicates above (fence, heading, rule, quote,
 * list marker, table) and calls itself again for the contents of quotes and list items. Inline
 * renders the text inside a block: escapes, code spans, links, pictures, emphasis and autolinks.
 * It calls itself again for link labels and emphasised text. One renderer serves the whole
 * document, so its Page and its anchor counts span every nested call. Href hands relative targets
 * to the caller's TRelink.
 */
#include "markdown_html.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace w5::tools {

namespace {

QString Escape(const QString& Text) {
    return Text.toHtmlEscaped();
}

// Whitespace of any kind counts, so a line of only blanks or tabs is blank.
bool Blank(const QString& Line) {
    return Line.trimmed().isEmpty();
}

// Counts blanks only. MarkdownToHtml has already turned each tab into four blanks, so this is a
// column count.
int Indent(const QString& Line) {
    int n = 0;
    while (n < Line.size() && Line[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// `Line` without up to `Columns` leading blanks.
QString Unindent(const QString& Line, int Columns) {
    // Strips at most `Columns` blanks. With six leading blanks and Columns 4, "      x" becomes "
    // x". With two leading blanks, only those two are removed.
    return Line.mid(std::min(Indent(Line), Columns));
}

// A line that opens or closes fenced code: its fence ("```" or longer, or "~~~") and the info
// word after an opening one.
bool IsFence(const QString& Line, QString* Fence = nullptr, QString* Info = nullptr) {
    // Up to three leading blanks, then a run of three or more backticks or tildes. An info word
    // may not contain a backtick. Only its first word is kept, so "```cpp numbered" gives Info
    // "cpp".
    static const QRegularExpression re(QStringLiteral(R"(^ {0,3}(`{3,}|~{3,})\s*([^`]*)$)"));
    const QRegularExpressionMatch m = re.match(Line);
    if (!m.hasMatch()) return false;
    if (Fence) *Fence = m.captured(1);
    if (Info) *Info = m.captured(2).trimmed().section(QLatin1Char(' '), 0, 0);
    return true;
}

bool ClosesFence(const QString& Line, const QString& Fence) {
    const QString t = Line.trimmed();
    // The closing line must start with the whole opening fence and hold nothing but that
    // character. So "````" closes a "```" fence, but "``" does not, and neither does a tilde run.
    return Indent(Line) < 4 && t.startsWith(Fence) && t.count(Fence[0]) == t.size();
}

bool IsHeading(const QString& Line, int* Level = nullptr, QString* Text = nullptr) {
    // One to six '#', then text after at least one blank, with an optional closing run of '#'. "##
    // Setup ##" gives Level 2 and Text "Setup". "#tag" fails because no blank follows the '#'. A
    // lone "#" is a level-1 heading with empty text.
    static const QRegularExpression re(
        QStringLiteral(R"(^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$)"));
    const QRegularExpressionMatch m = re.match(Line);
    if (!m.hasMatch()) return false;
    if (Level) *Level = int(m.captured(1).size());
    if (Text) *Text = m.captured(2);
    return true;
}

bool IsRule(const QString& Line) {
    // Three or more of the same character ('*', '-' or '_'), blanks allowed between them: "***",
    // "- - -" or "___".
    static const QRegularExpression re(
        QStringLiteral(R"(^ {0,3}(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$)"));
    return re.match(Line).hasMatch();
}

bool IsQuote(const QString& Line) {
    return Indent(Line) < 4 && Line.trimmed().startsWith(QLatin1Char('>'));
}

// Assumes IsQuote held. It drops the indent, the '>' and one blank after it, so "  > text" gives
// "text".
QString QuoteContent(const QString& Line) {
    QString t = Line.mid(Indent(Line) + 1);
    if (t.startsWith(QLatin1Char(' '))) t.remove(0, 1);
    return t;
}

struct TListMarker {
    bool Ordered = false;
    QChar Kind;      // the bullet, or the delimiter after the number
    int Start = 1;   // the first number of a numbered list
    int Content = 0; // the column the item's text starts at
    // True when nothing follows the marker on its line, so the item's text starts on the next,
    // indented line.
    bool Empty = false;
};

std::optional<TListMarker> ListMarker(const QString& Line) {
    // Group 5 demands blanks or the line end right after the marker, so "-x" and "1.5" are not
    // items. Numbers have at most nine digits.
    static const QRegularExpression re(QStringLiteral(R"(^( {0,3})(?:([-*+])|(\d{1,9})([.)]))( +|$)(.*)$)"));
    const QRegularExpressionMatch m = re.match(Line);
    // A rule is tested first because "- - -" or "* * *" would otherwise match as a bullet.
    if (!m.hasMatch() || IsRule(Line)) return std::nullopt;
    TListMarker marker;
    marker.Ordered = m.capturedLength(3) > 0;
    marker.Kind = marker.Ordered ? m.captured(4)[0] : m.captured(2)[0];
    if (marker.Ordered) marker.Start = m.captured(3).toInt();
    // For "12. Item": Start is 12, Kind is '.', markerEnd is 3, one blank follows, so Content is
    // 4. For "-" followed by six blanks and "code", Content is 2.
    const int markerEnd = int(m.capturedEnd(marker.Ordered ? 4 : 2));
    const int blanks = int(m.capturedLength(5));
    marker.Empty = m.captured(6).trimmed().isEmpty();
    // More than four blanks after the marker make indented text of the item, not its column.
    marker.Content = markerEnd + (marker.Empty || blanks > 4 ? 1 : blanks);
    return marker;
}

// A line that ends the paragraph before it. A numbered item interrupts a paragraph only when it
// starts at 1, so that a wrapped sentence with a number at the start of a line stays text.
bool StartsBlock(const QString& Line) {
    if (IsFence(Line) || IsHeading(Line) || IsRule(Line) || IsQuote(Line)) return true;
    const auto marker = ListMarker(Line);
    // An empty marker never interrupts a paragraph either.
    return marker && !marker->Empty && (!marker->Ordered || marker->Start == 1);
}

// A table row's cells: split at '|' outside code spans, without the outer pipes.
QStringList TableCells(const QString& Line) {
    // "| a | `x|y` | b\|c |" gives "a", "`x|y`" and "b|c". A trailing "\|" is kept so that its
    // escape is still read below.
    QString t = Line.trimmed();
    if (t.startsWith(QLatin1Char('|'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|')) && !t.endsWith(QStringLiteral("\\|"))) t.chop(1);
    QStringList cells;
    QString cell;
    bool code = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('\\') && i + 1 < t.size() && t[i + 1] == QLatin1Char('|')) {
            cell += QLatin1Char('|');
            ++i;
        } else if (c == QLatin1Char('`')) {
            code = !code;
            cell += c;
        } else if (c == QLatin1Char('|') && !code) {
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell.trimmed();
    return cells;
}

bool IsTableSeparator(const QString& Line) {
    static const QRegularExpression re(QStringLiteral(R"(^ {0,3}\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$)"));
    // Cells of dashes with optional colons, such as "|:---|---:|". Requiring a '|' keeps a lone
    // "---" (a rule) from being taken for a separator.
    return Line.contains(QLatin1Char('|')) && re.match(Line).hasMatch();
}

// The text of rendered inline HTML: tags dropped, entities back to characters.
QString PlainText(QString Html) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    Html.remove(tag);
    Html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    Html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    Html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // "&amp;" is replaced last, so escaped text such as "&amp;lt;" comes back as "&lt;" and not as
    // "<". Used for the title, the anchors and picture alt text.
    Html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return Html;
}

bool IsPunctuationOrSymbol(QChar c) {
    // Only ASCII punctuation and symbols can be escaped. A backslash before any other character
    // stays as written.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

class TRenderer {
public:
    explicit TRenderer(const TRelink& Relink) : FRelink(Relink) {}

    THtmlPage Page;

    // Each branch consumes its lines and leaves `i` on the first line it did not use. When Tight
    // is true, paragraphs are written without <p>, as the items of a tight list need. The order of
    // the tests matters. Lists are tried before tables, so "- a | b" is a list item. Any line no
    // test claims starts a paragraph.
    QString Blocks(const QStringList& Lines, bool Tight) {
        QString out;
        int i = 0;
        const int n = int(Lines.size());
        while (i < n) {
            const QString& line = Lines[i];
            if (Blank(line)) {
                ++i;
                continue;
            }
            QString fence, info, text;
            int level = 0;
            if (IsFence(line, &fence, &info)) {
                const int indent = Indent(line);
                QStringList code;
                // An unclosed fence runs to the end of Lines. Each code line loses as many leading
                // blanks as the opening fence had.
                for (++i; i < n && !ClosesFence(Lines[i], fence); ++i)
                    code << Unindent(Lines[i], indent);
                // Steps past the closing fence only when one was found.
                if (i < n) ++i;
                const QString cls =
                    info.isEmpty() ? QString() : QStringLiteral(" class=\"language-%1\"").arg(Escape(info));
                // The code ends with a newline unless it has no lines at all.
                out += QStringLiteral("<pre><code%1>%2</code></pre>\n")
                           .arg(cls, Escape(code.join(QLatin1Char('\n')) + (code.isEmpty() ? "" : "\n")));
            } else if (IsHeading(line, &level, &text)) {
                const QString html = Inline(text.trimmed());
                const QString plain = PlainText(html);
                QString anchor = HeadingAnchor(plain);
                // A second heading of the same text gets "-1", a third "-2", as viewers number them.
                const int seen = FAnchors[anchor]++;
                if (seen > 0) anchor += QLatin1Char('-') + QString::number(seen);
                // Anchors are recorded in page order, nested headings included, since quotes and
                // list items render through this same renderer.
                Page.Anchors << anchor;
                if (level == 1 && Page.Title.isEmpty()) Page.Title = plain;
                out += QStringLiteral("<h%1 id=\"%2\">%3</h%1>\n").arg(level).arg(Escape(anchor), html);
                ++i;
            } else if (IsRule(line)) {
                out += QStringLiteral("<hr>\n");
                ++i;
            } else if (IsQuote(line)) {
                QStringList inner;
                // A quote runs to the first blank line. Its inner lines are rendered again with
                // Tight false, so paragraphs inside a quote get <p>.
                for (; i < n && !Blank(Lines[i]); ++i) {
                    if (IsQuote(Lines[i]))
                        inner << QuoteContent(Lines[i]);
                    else if (!StartsBlock(Lines[i]))
                        inner << Lines[i]; // a lazy continuation of the quoted paragraph
                    else
                        break;
                }
                out += QStringLiteral("<blockquote>\n") + Blocks(inner, false) +
                       QStringLiteral("</blockquote>\n");
            } else if (const auto marker = ListMarker(line)) {
                out += List(Lines, i, *marker);
            } else if (i + 1 < n && line.contains(QLatin1Char('|')) && IsTableSeparator(Lines[i + 1])) {
                out += Table(Lines, i);
            } else {
                // Each paragraph line loses its indent. The paragraph ends at a blank line or at
                // any line that starts a block.
                QStringList para{line.mid(Indent(line))};
                for (++i; i < n && !Blank(Lines[i]) && !StartsBlock(Lines[i]); ++i)
                    para << Lines[i].mid(Indent(Lines[i]));
                const QString html = Paragraph(para);
                out += Tight ? html + QLatin1Char('\n') : QStringLiteral("<p>%1</p>\n").arg(html);
            }
        }
        return out;
    }

private:
    // Holds a reference, so the TRelink passed to the constructor must outlive the renderer, as it
    // does in MarkdownToHtml.
    const TRelink& FRelink;
    // How many headings have given each base anchor so far, across the whole document.
    QHash<QString, int> FAnchors;

    // Lines of one paragraph: a line ending in '\' or in two blanks breaks there.
    QString Paragraph(const QStringList& Lines) {
        // Breaks are first marked with \x01 because Inline escapes its text: a "<br>" added here
        // would come out as "&lt;br&gt;". The last line never breaks, and a line ending in "\\"
        // (an escaped backslash) does not break. A soft break stays as "\n".
        QString text;
        for (int k = 0; k < Lines.size(); ++k) {
            QString l = Lines[k];
            const bool last = k + 1 == Lines.size();
            bool hardBreak = false;
            if (!last && l.endsWith(QLatin1Char('\\')) && !l.endsWith(QStringLiteral("\\\\"))) {
                l.chop(1);
                hardBreak = true;
            } else if (!last && l.endsWith(QStringLiteral("  "))) {
                hardBreak = true;
            }
            text += l.trimmed();
            if (!last) text += hardBreak ? QStringLiteral("\x01") : QStringLiteral("\n");
        }
        return Inline(text).replace(QChar(0x01), QStringLiteral("<br>\n"));
    }

    // Called with `i` on the first item's marker line. It returns with `i` on the first line after
    // the list. Items continue while the next marker has the same ordering and Kind, so a change
    // of bullet starts a new list.
    QString List(const QStringList& Lines, int& i, TListMarker Marker) {
        const int n = int(Lines.size());
        QList<QStringList> items;
        bool loose = false;
        while (true) {
            // An empty marker gives the item an empty first line. Its text then comes from the
            // indented lines that follow.
            QStringList item{Marker.Empty ? QString() : Lines[i].mid(Marker.Content)};
            bool afterBlank = false;
            bool inFence = false;
            for (++i; i < n; ++i) {
                const QString& l = Lines[i];
                if (Blank(l)) {
                    item << QString();
                    afterBlank = true;
                    continue;
                }
                // Lines indented to at least Content belong to the item. They lose exactly Content
                // blanks, so a nested list keeps its own relative indent for the recursive Blocks
                // call.
                if (Indent(l) >= Marker.Content) {
                    const QString inner = l.mid(Marker.Content);
                    // A blank line between two blocks of the item itself (not inside its code or a
                    // list of its own) spreads the list out.
                    if (afterBlank && !inFence && Indent(inner) == 0 && !ListMarker(inner)) loose = true;
                    // Tracks code fences inside the item, so blank lines within item code do not
                    // make the list loose.
                    if (IsFence(inner)) inFence = !inFence;
                    item << inner;
                    afterBlank = false;
                    continue;
                }
                // A lazy continuation line of the item's paragraph.
                if (!afterBlank && !inFence && !StartsBlock(l) && !ListMarker(l)) {
                    // A lazy continuation line counts only right after text, never after a blank
                    // line or inside a fence.
                    item << l.mid(Indent(l));
                    continue;
                }
                break;
            }
            // Blank lines at the end of an item are dropped. If another item follows, they make
            // the whole list loose.
            int trailing = 0;
            while (!item.isEmpty() && Blank(item.last())) {
                item.removeLast();
                ++trailing;
            }
            items << item;
            const auto next = i < n ? ListMarker(Lines[i]) : std::nullopt;
            if (!next || next->Ordered != Marker.Ordered || next->Kind != Marker.Kind) break;
            if (trailing > 0) loose = true;
            // The list keeps the first item's number, so items "3." and "7." give <ol start="3">.
            const int start = Marker.Start;
            Marker = *next;
            Marker.Start = start;
        }
        QString out;
        if (Marker.Ordered)
            out = Marker.Start == 1 ? QStringLiteral("<ol>\n")
                                    : QStringLiteral("<ol start=\"%1\">\n").arg(Marker.Start);
        else
            out = QStringLiteral("<ul>\n");
        for (const QStringList& item : items) {
            // Loose lists wrap each item's paragraphs in <p>. Tight lists write them bare.
            QString body = Blocks(item, !loose);
            // Drops the last newline so that "</li>" directly follows the item's content.
            if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
            out += QStringLiteral("<li>") + body + QStringLiteral("</li>\n");
        }
        out += Marker.Ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        return out;
    }

    QString Table(const QStringList& Lines, int& i) {
        const QStringList head = TableCells(Lines[i]);
        QStringList align;
        // ":---:" gives center, "---:" right, ":---" left, and plain dashes no style.
        for (const QString& rule : TableCells(Lines[i + 1])) {
            const bool left = rule.startsWith(QLatin1Char(':')), right = rule.endsWith(QLatin1Char(':'));
            align << (left && right ? QStringLiteral(" style=\"text-align:center\"")
                      : right       ? QStringLiteral(" style=\"text-align:right\"")
                      : left        ? QStringLiteral(" style=\"text-align:left\"")
                                    : QString());
        }
        // The header fixes the column count. Extra cells in a row are dropped, and missing cells
        // come out empty.
        const auto row = [&](const QStringList& Cells, const char* Tag) {
            QString r = QStringLiteral("<tr>");
            for (int c = 0; c < head.size(); ++c)
                r += QStringLiteral("<%1%2>%3</%1>")
                         .arg(QLatin1String(Tag), c < align.size() ? align[c] : QString(),
                              c < Cells.size() ? Inline(Cells[c]) : QString());
            return r + QStringLiteral("</tr>\n");
        };
        QString out =
            QStringLiteral("<table>\n<thead>\n") + row(head, "th") + QStringLiteral("</thead>\n<tbody>\n");
        const int n = int(Lines.size());
        // Body rows run while a line is non-blank, contains a '|' and does not start another
        // block. `i` ends on the first line after the table.
        for (i += 2;
             i < n && !Blank(Lines[i]) && Lines[i].contains(QLatin1Char('|')) && !StartsBlock(Lines[i]); ++i)
            out += row(TableCells(Lines[i]), "td");
        return out + QStringLiteral("</tbody>\n</table>\n");
    }

    // From `From`, the next run of exactly `Delimiter` that can close, skipping code spans and
    // escaped characters; -1 when there is none.
    static int Closer(const QString& Text, int From, const QString& Delimiter) {
        // Needs a non-blank character just before the run and no letter or digit just after it. `k
        // > From` keeps the enclosed text non-empty. For "*a* b" from 1 with "*", it answers 2. A
        // run of a different length, such as "**" when "*" is sought, is not a closer.
        for (int k = From; k < Text.size(); ++k) {
            if (SkipEscapeOrCode(Text, k)) continue;
            const QChar c = Text[k];
            if (Text.mid(k, Delimiter.size()) == Delimiter &&
                       RunLength(Text, k, c) == Delimiter.size()) {
                const bool afterText = k > From && !Text[k - 1].isSpace();
                const int after = k + int(Delimiter.size());
                const bool wordFollows = after < Text.size() && Text[after].isLetterOrNumber();
                if (afterText && !wordFollows) return k;
                k = after - 1;
            }
        }
        return -1;
    }

    // At an escape or a code span, moves `K` onto its last character (the caller's loop steps
    // past it) and answers true: nothing inside either opens or closes anything.
    static bool SkipEscapeOrCode(const QString& Text, int& K) {
        const QChar c = Text[K];
        if (c == QLatin1Char('\\')) {
            ++K;
            return true;
        }
        if (c != QLatin1Char('`')) return false;
        const int run = RunLength(Text, K, c);
        const int end = CodeSpanEnd(Text, K, run);
        // An escape leaves K on the escaped character. An unclosed backtick run skips just that
        // run, so its text is still scanned.
        K = (end < 0 ? K + run : end) - 1;
        return true;
    }

    static int RunLength(const QString& Text, int At, QChar C) {
        int n = 0;
        while (At + n < Text.size() && Text[At + n] == C)
            ++n;
        return n;
    }

    // The position just after the run of `Run` backticks that closes the code span opened at
    // `At`; -1 when nothing closes it.
    static int CodeSpanEnd(const QString& Text, int At, int Run) {
        for (int k = At + Run; k < Text.size();) {
            if (Text[k] != QLatin1Char('`')) {
                ++k;
                continue;
            }
            const int run = RunLength(Text, k, QLatin1Char('`'));
            // Only a run of the same length closes. In "``a`b``", the single backtick inside is
            // passed over and the answer is the position after the final "``".
            if (run == Run) return k + run;
            k += run;
        }
        return -1;
    }

    // "[text](target "title")" from `At` (the '['): the text, the target, the position after it.
    static bool LinkAt(const QString& Text, int At, QString* Label, QString* Target, int* End) {
        // Counts bracket depth so "[a [b] c](x)" takes the whole label. Code spans and escapes are
        // skipped, so "`]`" does not close it. With no matching ']', k reaches the end and the
        // test below fails.
        int depth = 0, k = At;
        for (; k < Text.size(); ++k) {
            if (SkipEscapeOrCode(Text, k)) continue;
            const QChar c = Text[k];
            if (c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char(']') && --depth == 0) {
                break;
            }
        }
        if (k + 1 >= Text.size() || Text[k + 1] != QLatin1Char('(')) return false;
        // The target ends at the first ')' after the '('.
        const int close = int(Text.indexOf(QLatin1Char(')'), k + 2));
        if (close < 0) return false;
        QString inside = Text.mid(k + 2, close - k - 2).trimmed();
        // A quoted title at the end is dropped, and so are angle brackets around the target. A
        // target that still holds a blank is refused, so the text stays literal.
        // "[Guide](setup.md#wifi \"Wi-Fi\")" gives Label "Guide" and Target "setup.md#wifi".
        static const QRegularExpression title(QStringLiteral(R"(\s+"[^"]*"$)"));
        inside.remove(title);
        if (inside.startsWith(QLatin1Char('<')) && inside.endsWith(QLatin1Char('>')))
            inside = inside.mid(1, inside.size() - 2);
        if (inside.contains(QLatin1Char(' '))) return false;
        *Label = Text.mid(At + 1, k - At - 1);
        *Target = inside;
        *End = close + 1;
        return true;
    }

    // Fragment-only and scheme targets (such as "https:" or "mailto:") pass unchanged. So does
    // everything when no TRelink is set. Otherwise "setup.md#wifi" becomes the result of
    // Relink("setup.md", "wifi", false) followed by "#wifi".
    QString Href(const QString& Target, bool Picture) {
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        if (Target.startsWith(QLatin1Char('#')) || scheme.match(Target).hasMatch() || !FRelink) return Target;
        const int hash = int(Target.indexOf(QLatin1Char('#')));
        const QString path = hash < 0 ? Target : Target.left(hash);
        const QString anchor = hash < 0 ? QString() : Target.mid(hash + 1);
        const QString written = FRelink(path, anchor, Picture);
        return anchor.isEmpty() ? written : written + QLatin1Char('#') + anchor;
    }

public:
    // Scans left to right. Each branch writes escaped output and moves `k` past what it used.
    // Anything not recognised is written as one escaped character.
    QString Inline(const QString& Text) {
        QString out;
        for (int k = 0; k < Text.size();) {
            const QChar c = Text[k];
            if (c == QLatin1Char('\\') && k + 1 < Text.size() && IsPunctuationOrSymbol(Text[k + 1])) {
                out += Escape(Text.mid(k + 1, 1));
                k += 2;
            } else if (c == QLatin1Char('`')) {
                const int run = RunLength(Text, k, c);
                const int end = CodeSpanEnd(Text, k, run);
                // An unclosed backtick run is written as it stands.
                if (end < 0) {
                    out += Text.mid(k, run);
                    k += run;
                    continue;
                }
                QString code = Text.mid(k + run, end - run - k - run);
                code.replace(QLatin1Char('\n'), QLatin1Char(' '));
                // A code span's newlines become blanks, and one surrounding blank on each side is
                // stripped. With a double-backtick fence, the content " `x` " becomes "`x`".
                if (code.size() > 2 && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')))
                    code = code.mid(1, code.size() - 2);
                out += QStringLiteral("<code>") + Escape(code) + QStringLiteral("</code>");
                k = end;
            } else if ((c == QLatin1Char('[') ||
                        (c == QLatin1Char('!') && k + 1 < Text.size() && Text[k + 1] == QLatin1Char('[')))) {
                const bool picture = c == QLatin1Char('!');
                QString label, target;
                int end = 0;
                // When the text is not a link, only the '[' or '!' is written, and scanning
                // resumes at the next character.
                if (!LinkAt(Text, picture ? k + 1 : k, &label, &target, &end)) {
                    out += Escape(QString(c));
                    ++k;
                    continue;
                }
                // Alt text is the label rendered and then reduced to plain text, so it carries no
                // tags.
                if (picture)
                    out += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                               .arg(Escape(Href(target, true)), Escape(PlainText(Inline(label))));
                else
                    out += QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(Escape(Href(target, false)), Inline(label));
                k = end;
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
                const int run = RunLength(Text, k, c);
                const bool wordBefore = k > 0 && Text[k - 1].isLetterOrNumber();
                const bool textAfter = k + run < Text.size() && !Text[k + run].isSpace();
                // Emphasis opens at the start of a word only, so "2*3*4", "snake_case_name" and
                // "(*.ddf)" with no closer stay as written.
                const int len = std::min(run, 2);
                const int close = !wordBefore && textAfter ? Closer(Text, k + len, QString(len, c)) : -1;
                // Runs of three or more, and runs with no closer, are written literally. The text
                // between opener and closer is rendered again, so emphasis can nest.
                if (run > 2 || close < 0) {
                    out += QString(run, c);
                    k += run;
                    continue;
                }
                const QString tag = len == 2 ? QStringLiteral("strong") : QStringLiteral("em");
                out += QStringLiteral("<%1>%2</%1>").arg(tag, Inline(Text.mid(k + len, close - k - len)));
                k = close + len;
            } else if (c == QLatin1Char('<')) {
                // Only http, https and mailto targets in angle brackets become links. Any other
                // '<' is escaped, so raw HTML shows as text.
                static const QRegularExpression autolink(
                    QStringLiteral(R"(^<((?:https?|mailto):[^\s<>]+)>)"));
                const QRegularExpressionMatch m = autolink.match(Text.mid(k));
                if (m.hasMatch()) {
                    out += QStringLiteral("<a href=\"%1\">%1</a>").arg(Escape(m.captured(1)));
                    k += int(m.capturedLength(0));
                } else {
                    out += QStringLiteral("&lt;");
                    ++k;
                }
            } else {
                out += Escape(QString(c));
                ++k;
            }
        }
        return out;
    }
};

} // namespace

// "Wi-Fi & Setup (2)" gives "wi-fi--setup-2": letters, digits, '-' and '_' are kept, each blank
// becomes '-', and everything else is dropped.
QString HeadingAnchor(const QString& Text) {
    QString anchor;
    for (const QChar c : Text.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

THtmlPage MarkdownToHtml(const QString& Markdown, const TRelink& Relink) {
    QString text = Markdown;
    // CRLF is folded first so no stray '\r' ends up in a line after the split.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Each tab becomes exactly four blanks, not padding to the next tab stop, so Indent can
    // compare columns directly.
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    TRenderer renderer(Relink);
    // The top level is not tight, so its paragraphs get <p>.
    renderer.Page.Body = renderer.Blocks(text.split(QLatin1Char('\n')), false);
    return renderer.Page;
}

} // namespace w5::tools
