/*
 * Paints an 18-pixel lamp as a shaded circle in one colour and turns a left click on it into the
 * clicked signal.
 */
#include "ui/widgets/lamp_shape.h"

#include <QMouseEvent>
#include <QPainter>

namespace w5 {

TLampShape::TLampShape(const QColor& Color, QWidget* Parent) : QWidget(Parent), FColor(Color) {
    setFixedSize(18, 18);
    // A lamp that goes out keeps its place, so the rows beside it do not move.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void TLampShape::SetColor(const QColor& Value) {
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TLampShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the middle, giving a highlight that fades to the
    // plain colour at the rim.
    QRadialGradient glow(QPointF(width() * 0.4, height() * 0.35), width() * 0.6);
    glow.setColorAt(0, FColor.lighter(160));
    glow.setColorAt(1, FColor);
    p.setBrush(glow);
    p.setPen(QPen(FColor.darker(160), 1));
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void TLampShape::mouseReleaseEvent(QMouseEvent* Event) {
    // A release outside the lamp, after pressing and dragging off, emits nothing.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(Event);
}

} // namespace w5
