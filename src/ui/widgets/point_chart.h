#pragma once
// A chart whose points the installer moves with the mouse and the keys. The plot is the keyboard
// field of the editing keys; a left press on a point takes it, moving with the button held drags
// it, the release lets it go, and the cursor says when a point is under the mouse. What a point
// is, what a drag may do with it and which keys edit are the derived chart's: its own rules
// decide, the mechanism only delivers the installer's gestures in plot coordinates.

#include <QPointF>
#include <QWidget>

class QCustomPlot;
class QMouseEvent;

namespace w5 {

class TCtlPointChart : public QWidget {
    Q_OBJECT
public:
    TCtlPointChart(QWidget* Parent, const QString& Name, const QString& PlotName);

    QCustomPlot* Plot() const { return FPlot; }
    bool Dragging() const { return FDragging; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // The point under plot coordinates (X, Y), -1 when none.
    virtual int PointAt(double X, double Y) const = 0;
    // A drag of point `Index` to (X, Y); false when nothing changed.
    virtual bool DragPointTo(int Index, double X, double Y) = 0;
    // A key press on the plot; true when it was an editing key (then it goes no further).
    virtual bool EditKey(int Key, Qt::KeyboardModifiers Modifiers) = 0;
    // While true the points stay where they are.
    virtual bool EditsLocked() const { return false; }
    // A drag of point `Index` starts (the point is the chosen one from now on).
    virtual void DragStarted(int Index) = 0;
    // After a drag step that changed the point.
    virtual void Dragged() = 0;

    // The mouse gestures. The default press takes a point under the left button; derived charts
    // add their own gestures around it.
    virtual void MousePress(QMouseEvent* E);
    virtual void MouseMove(QMouseEvent* E);
    virtual void MouseRelease(QMouseEvent* E);
    // Starts dragging point `Index`.
    void StartDrag(int Index);
    // Where the mouse is, in the coordinates of the bottom and left axes.
    QPointF PlotPosition(const QMouseEvent* E) const;

    QCustomPlot* FPlot;
    bool FDragging = false;
    int FDragIndex = -1;
};

} // namespace w5
