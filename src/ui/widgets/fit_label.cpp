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

} // namespace w5
