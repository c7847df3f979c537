#include "ui/widgets/fit_label.h"

#include <QPainter>
#include <QStyle>

namespace w5 {

namespace {
// Smaller than this a value is no longer read at a glance; it is drawn this size and cut.
constexpr double kSmallestPoints = 5.0;
} // namespace

QFont TFitLabel::FittedFont() const {
    QFont f = font();
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = text();
    if (shown.isEmpty() || room <= 0 || QFontMetrics(f).horizontalAdvance(shown) <= room) return f;
    // A font given in pixels (a style sheet's) shrinks in pixels, any other in points.
    const bool pixels = f.pointSizeF() <= 0;
    double size = pixels ? f.pixelSize() : f.pointSizeF();
    const double smallest = pixels ? kSmallestPoints * 4 / 3 : kSmallestPoints;
    while (size > smallest && QFontMetrics(f).horizontalAdvance(shown) > room) {
        size = std::max(smallest, size - (pixels ? 1.0 : 0.5));
        if (pixels) f.setPixelSize(int(size));
        else f.setPointSizeF(size);
    }
    return f;
}

void TFitLabel::paintEvent(QPaintEvent* Event) {
    const QFont fitted = FittedFont();
    if (fitted == font()) {
        QLabel::paintEvent(Event);
        return;
    }
    QPainter p(this);
    p.setFont(fitted);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, room, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
}

void TElidedLabel::SetFullText(const QString& Text, const QString& Hint) {
    FEliding = true;
    FFull = Text;
    FHint = Hint;
    Elide();
}

QSize TElidedLabel::minimumSizeHint() const {
    // The caption may shrink to its ellipsis: the layout need not keep room for the whole text.
    QSize s = QLabel::minimumSizeHint();
    if (FEliding) s.setWidth(std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))));
    return s;
}

void TElidedLabel::resizeEvent(QResizeEvent* Event) {
    QLabel::resizeEvent(Event);
    if (FEliding) Elide();
}

void TElidedLabel::Elide() {
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    const QString shown = room > 0 ? fontMetrics().elidedText(FFull, Qt::ElideRight, room) : FFull;
    if (text() != shown) setText(shown);
    const QString hint = shown == FFull || FFull.isEmpty() ? FHint : FHint.isEmpty() ? FFull : FFull + QLatin1Char('\n') + FHint;
    if (toolTip() != hint) setToolTip(hint);
}

} // namespace w5
