/*
 * Paints four kinds of reading display and a collapsible panel. Each display keeps its reading in
 * fields, calls update() only when a setter changes something, and draws everything in paintEvent
 * from those fields. A separate no-value state replaces the reading with the no-value text. The
 * panel builds a header row above a group widget, whose rows layout holds the content, and shows
 * or hides the group on header presses.
 */
#include "ui/widgets/indicators.h"

#include "text/format.h"
#include "ui/widgets/fit_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

namespace w5 {

// ---------------------------------------------------------------- TGauge

TGauge::TGauge(QWidget* Parent) : QWidget(Parent) { setMinimumSize(120, 120); }

void TGauge::SetValue(double Value) {
    // An equal value repaints only if a value was already shown, so SetValue after SetNoValue
    // brings the needle back even when the number is the same.
    if (Value == FValue && FHasValue) return;
    FValue = Value;
    FHasValue = true;
    update();
}

void TGauge::SetNoValue() {
    if (!FHasValue) return;
    FHasValue = false;
    update();
}

void TGauge::SetRange(double Minimum, double Maximum) {
    FMinimum = Minimum;
    // An empty or reversed range becomes one unit wide: SetRange(5, 5) gives 5..6, so angleOf
    // never divides by zero.
    FMaximum = Maximum > Minimum ? Maximum : Minimum + 1;
    update();
}

void TGauge::SetInnerColor(const QColor& Value) {
    if (Value == FInnerColor) return;
    FInnerColor = Value;
    update();
}

QString TGauge::ValueText() const {
    if (!FHasValue) return NoValueText();
    // The zeros in the format set the width: with "0000", 42.6 rounds to 43 and prints as "0043";
    // an empty format still gives one digit.
    const int digits = FValueFormat.count(QLatin1Char('0'));
    return QStringLiteral("%1").arg(qRound(FValue), std::max(digits, 1), 10, QLatin1Char('0'));
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 4;
    const QRectF dial((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.setBrush(QColor(0x20, 0x28, 0x38));
    p.drawEllipse(dial);
    const QPointF c = dial.center();
    const double r = side / 2.0;
    // 240 degrees of sweep, from lower left clockwise to lower right.
    auto angleOf = [this](double v) {
        // Values outside the range pin the needle at an end. Minimum maps to 210 degrees and
        // maximum to -30; with 0..100, the value 50 gives 90 degrees, straight up.
        const double f = std::clamp((v - FMinimum) / (FMaximum - FMinimum), 0.0, 1.0);
        return qDegreesToRadians(210.0 - 240.0 * f);
    };
    QFont f = font();
    f.setPixelSize(std::max(8, int(r / 7)));
    p.setFont(f);
    for (int i = 0; i <= FDivisions; ++i) {
        // With zero divisions the loop draws only the tick at the minimum, and max(…, 1) keeps the
        // division defined.
        const double v = FMinimum + (FMaximum - FMinimum) * i / std::max(FDivisions, 1);
        const double a = angleOf(v);
        // Sine is negated because screen y grows downwards.
        const QPointF dir(std::cos(a), -std::sin(a));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(c + dir * (r * 0.80), c + dir * (r * 0.92));
        const QPointF t = c + dir * (r * 0.66);
        // Tick labels are in thousands, rounded to one decimal: a tick at 2500 reads 2.5.
        p.drawText(QRectF(t.x() - r / 4, t.y() - r / 10, r / 2, r / 5), Qt::AlignCenter,
                   QString::number(qRound(v / 1000.0 * 10) / 10.0));
    }
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - r / 2, c.y() - r / 2.2, r, r / 5), Qt::AlignCenter, FDialText);
    // Inner circle with the value, coloured by the reading's state.
    const double ir = r * 0.28;
    p.setPen(Qt::NoPen);
    p.setBrush(FInnerColor);
    p.drawEllipse(c, ir, ir);
    p.setPen(Qt::black);
    QFont vf = font();
    vf.setPixelSize(std::max(8, int(ir / 2)));
    vf.setBold(true);
    p.setFont(vf);
    p.drawText(QRectF(c.x() - r / 2, c.y() + ir, r, r / 4), Qt::AlignCenter, ValueText());
    // Without a value the dial, the dial text and the no-value text are drawn, but no needle.
    if (!FHasValue) return;
    const double a = angleOf(FValue);
    const QPointF dir(std::cos(a), -std::sin(a));
    p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + dir * (r * 0.85));
}

// ---------------------------------------------------------------- TBarIndicator

TBarIndicator::TBarIndicator(QWidget* Parent) : QWidget(Parent) { setMinimumSize(20, 10); }

void TBarIndicator::SetPosition(double Value) {
    if (Value == FPosition && FHasValue) return;
    FPosition = Value;
    FHasValue = true;
    update();
}

void TBarIndicator::SetNoValue() {
    if (!FHasValue) return;
    FHasValue = false;
    update();
}

void TBarIndicator::SetDimmed(bool Value) {
    if (Value == FDimmed) return;
    FDimmed = Value;
    update();
}

QString TBarIndicator::Text() const { return FHasValue ? QString::number(FPosition, 'f', 1) : NoValueText(); }

void TBarIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    QLinearGradient back(r.topLeft(), r.bottomLeft());
    back.setColorAt(0, QColor(0xE3, 0xEF, 0xFF)); // $FFEFE3 as blue-green-red bytes
    back.setColorAt(1, QColor(0xAF, 0xD2, 0xFF));
    p.fillRect(r, back);
    // Fraction of the bar to fill: position 25 of maximum 50 fills half; no value, or a maximum of
    // zero or less, leaves it empty.
    const double f = FHasValue && FMaximum > 0 ? std::clamp(FPosition / FMaximum, 0.0, 1.0) : 0.0;
    const QColor grey(0x90, 0x90, 0x90);
    // The fill is one pixel taller than r, so it covers the widget's full height under the outline
    // drawn next.
    p.fillRect(QRect(r.left(), r.top(), int(r.width() * f), r.height() + 1), FDimmed ? grey.lighter(120) : FFill);
    p.setPen(grey.darker(112));
    p.drawRect(r);
    p.setPen(FDimmed || !FHasValue ? grey.darker(140) : QColor(Qt::black));
    p.drawText(r, Qt::AlignCenter, Text());
}

// ---------------------------------------------------------------- TDigitalDisplay

TDigitalDisplay::TDigitalDisplay(QWidget* Parent) : QWidget(Parent) { setMinimumSize(40, 18); }

void TDigitalDisplay::SetText(const QString& Value) {
    if (Value == FText) return;
    FText = Value;
    update();
}

void TDigitalDisplay::SetColor(const QColor& Value) {
    if (Value == FColor) return;
    FColor = Value;
    update();
}

namespace {

// Segments a..g as bits 0..6.
uint8_t SegmentsOf(QChar ch) {
    static const uint8_t digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (ch.isDigit()) return digits[ch.digitValue()];
    // A minus lights only bit 6, the middle bar g; any other character lights nothing and draws as
    // an unlit cell.
    if (ch == QLatin1Char('-')) return 0x40;
    return 0;
}

} // namespace

void TDigitalDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    const auto isPoint = [](QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char(','); };
    int cells = 0, points = 0;
    for (QChar ch : FText) ++(isPoint(ch) ? points : cells);
    const double h = height() - 6;
    // A decimal point gets a narrow cell of its own: drawn inside a digit's cell it merged with
    // the lit corner of the digit before it, and 85.0 read as 850.
    constexpr double PointCell = 0.4; // of a digit's width
    // Digit width for at least four digits, so a short value keeps the size of a long one.
    const double w = std::min(h * 0.55, (width() - 6.0) / (std::max(cells, 4) + PointCell * points));
    // Stroke thickness follows digit width but never drops below 1.5 pixels.
    const double t = std::max(1.5, w / 6);
    double x = width() - 3 - w * (cells + PointCell * points); // right-aligned
    const double y = 3;
    auto seg = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    // Unlit segments are drawn at a sixth of the colour, so the full figure eight stays faintly
    // visible.
    const QColor dim = QColor(FColor.red() / 6, FColor.green() / 6, FColor.blue() / 6);
    for (int i = 0; i < FText.size(); ++i) {
        const QChar ch = FText.at(i);
        if (isPoint(ch)) {
            p.setPen(Qt::NoPen);
            p.setBrush(FColor);
            const double d = t * 1.4;
            p.drawEllipse(QRectF(x + (w * PointCell - d) / 2 - t / 2, y + h - d / 2 - t / 4, d, d));
            p.setBrush(Qt::NoBrush);
            x += w * PointCell;
            continue;
        }
        const uint8_t s = SegmentsOf(ch);
        // Segment ends are inset by the stroke so the round caps of neighbouring segments stay
        // apart; m is the middle row and b the bottom.
        const double l = x + t, r = x + w - t * 1.5, m = y + h / 2, b = y + h;
        // Rows follow the bit order: top, upper right, lower right, bottom, lower left, upper
        // left, middle.
        const double pts[7][4] = {{l, y, r, y}, {r, y, r, m}, {r, m, r, b}, {l, b, r, b},
                                  {l, m, l, b}, {l, y, l, m}, {l, m, r, m}};
        for (int k = 0; k < 7; ++k) {
            p.setPen(QPen((s >> k) & 1 ? FColor : dim, t, Qt::SolidLine, Qt::RoundCap));
            seg(pts[k][0], pts[k][1], pts[k][2], pts[k][3]);
        }
        x += w;
    }
}

// ---------------------------------------------------------------- TExpanderPanel

TExpanderPanel::TExpanderPanel(const QString& Name, const QString& Caption, bool Collapsible, QWidget* Parent)
    : QWidget(Parent), FCaption(Caption), FCollapsible(Collapsible) {
    setObjectName(Name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FHeader = new QWidget(this);
    FHeader->setObjectName(QStringLiteral("Hdr_") + Name);
    FHeader->setAutoFillBackground(true);
    // A collapsible header is thinner than the single-line header, which also carries a value.
    FHeader->setFixedHeight(Collapsible ? 15 : 20);
    FHeaderLayout = new QHBoxLayout(FHeader);
    FHeaderLayout->setContentsMargins(3, 0, 3, 0);
    FHeaderLayout->setSpacing(2);
    FExpanderMark = new QLabel(FHeader);
    FExpanderMark->setFixedWidth(10);
    FExpanderMark->setVisible(Collapsible);
    FHeaderLabel = new TElidedLabel(FHeader);
    QFont bold = FHeaderLabel->font();
    bold.setBold(true);
    bold.setPointSize(8);
    FHeaderLabel->setFont(bold);
    // The mark keeps the caption's size: inherited, it would grow with a larger window's font
    // while the header keeps its height.
    FExpanderMark->setFont(bold);
    FHeaderLabel->SetFullText(Caption);
    FHeaderLayout->addWidget(FExpanderMark);
    FHeaderLayout->addWidget(FHeaderLabel, 1);
    column->addWidget(FHeader);
    FGroup = new QWidget(this);
    FGroup->setObjectName(QStringLiteral("Grp_") + Name);
    FRows = new QVBoxLayout(FGroup);
    FRows->setContentsMargins(0, 0, 0, 0);
    FRows->setSpacing(0);
    column->addWidget(FGroup);
    // A non-collapsible panel's group stays hidden for good, since SetExpanded only toggles the
    // group when the panel is collapsible.
    FGroup->setVisible(Collapsible);
    SetHeaderColor(QColor(0x88, 0xAE, 0xE4)); // $E4AE88 as blue-green-red bytes
    FHeader->installEventFilter(this);
    // FExpanded already starts true, so this sets the mark without emitting ExpandedChanged.
    SetExpanded(true);
}

void TExpanderPanel::SetHeaderColor(const QColor& Value) {
    QPalette pal = FHeader->palette();
    pal.setColor(QPalette::Window, Value);
    FHeader->setPalette(pal);
}

void TExpanderPanel::SetCaption(const QString& Value) {
    FCaption = Value;
    FHeaderLabel->SetFullText(Value);
}

void TExpanderPanel::SetExpanded(bool Value) {
    // A non-collapsible panel is always expanded; a request to collapse it is ignored.
    if (!FCollapsible) Value = true;
    const bool changed = Value != FExpanded;
    FExpanded = Value;
    FExpanderMark->setText(Value ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
    if (FCollapsible) FGroup->setVisible(Value);
    // The mark and visibility are refreshed on every call, but the signal fires only on a real
    // change.
    if (changed) emit ExpandedChanged(Value);
}

bool TExpanderPanel::eventFilter(QObject* Watched, QEvent* Event) {
    // A press on the header toggles a collapsible panel and is consumed; other events go on as
    // usual.
    if (Watched == FHeader && FCollapsible && Event->type() == QEvent::MouseButtonPress) {
        SetExpanded(!FExpanded);
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace w5
