/*
 * Routes a QCustomPlot's mouse and key events, through an event filter, into press, move and
 * release handlers. A left press on the point found by PointAt starts a drag, and each move with
 * the button held passes the plot position to DragPointTo. The release ends the drag; FDragging
 * and FDragIndex carry it between calls.
 */
#include "ui/widgets/point_chart.h"

#include <qcustomplot.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace w5 {

TCtlPointChart::TCtlPointChart(QWidget* Parent, const QString& Name, const QString& PlotName) : QWidget(Parent) {
    setObjectName(Name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    FPlot = new QCustomPlot(this);
    FPlot->setObjectName(PlotName);
    FPlot->setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves without a button held, so the cursor can change over a point.
    FPlot->setMouseTracking(true);
    FPlot->installEventFilter(this);
    l->addWidget(FPlot);
}

QPointF TCtlPointChart::PlotPosition(const QMouseEvent* E) const {
    return {FPlot->xAxis->pixelToCoord(E->position().x()), FPlot->yAxis->pixelToCoord(E->position().y())};
}

bool TCtlPointChart::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FPlot) return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    // Mouse events are consumed, so the plot's own mouse handling never runs; key presses go on
    // unless EditKey took them.
    case QEvent::MouseButtonPress: MousePress(static_cast<QMouseEvent*>(Event)); return true;
    case QEvent::MouseMove: MouseMove(static_cast<QMouseEvent*>(Event)); return true;
    case QEvent::MouseButtonRelease: MouseRelease(static_cast<QMouseEvent*>(Event)); return true;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (EditKey(k->key(), k->modifiers())) return true;
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCtlPointChart::StartDrag(int Index) {
    FDragging = true;
    FDragIndex = Index;
    DragStarted(Index);
}

void TCtlPointChart::MousePress(QMouseEvent* E) {
    FPlot->setFocus(Qt::MouseFocusReason);
    // Locked edits still give the plot focus but take no point.
    if (EditsLocked()) return;
    const QPointF p = PlotPosition(E);
    const int hit = PointAt(p.x(), p.y());
    if (E->button() == Qt::LeftButton && hit >= 0) StartDrag(hit);
}

void TCtlPointChart::MouseMove(QMouseEvent* E) {
    const QPointF p = PlotPosition(E);
    const bool over = PointAt(p.x(), p.y()) >= 0;
    FPlot->setCursor(over || FDragging ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The cursor updates even when edits are locked; a drag moves the point only while the left
    // button is still down.
    if (!FDragging || EditsLocked() || !(E->buttons() & Qt::LeftButton)) return;
    if (DragPointTo(FDragIndex, p.x(), p.y())) Dragged();
}

void TCtlPointChart::MouseRelease(QMouseEvent*) {
    FDragging = false;
    FDragIndex = -1;
}

} // namespace w5
