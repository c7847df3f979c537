/*
 * Turns a quarter arc by 30 degrees every 80 ms while the widget shows: showing starts the timer,
 * hiding stops it, and each tick repaints. Painting draws a grey ring with the arc over it,
 * centred in the widget.
 */
#include "ui/widgets/circular_progress.h"

#include <QPainter>

namespace w5 {

TCircularProgress::TCircularProgress(QWidget* Parent) : QWidget(Parent) {
    FTimer.setInterval(80);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // Twelve steps make a full turn, about 960 ms, and the angle stays within 0 to 330.
        FAngle = (FAngle + 30) % 360;
        update();
    });
}

void TCircularProgress::SetColor(const QColor& Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TCircularProgress::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FTimer.start();
}

void TCircularProgress::hideEvent(QHideEvent* Event) {
    FTimer.stop();
    QWidget::hideEvent(Event);
}

void TCircularProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, the 24×24 size hint gives a side of 20 and a pen width of 2.
    const int side = std::min(width(), height()) - 4;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPen track(QColor(0xD0, 0xD0, 0xD0), std::max(2, side / 8));
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(FColor, std::max(2, side / 8));
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts sixteenths of a degree, counter-clockwise: a quarter arc turning clockwise.
    p.drawArc(r, -FAngle * 16, 90 * 16);
}

} // namespace w5
