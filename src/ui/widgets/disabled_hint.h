#pragma once
// Hints of disabled controls. A control gated by the device's release is disabled and carries a
// hint saying from which version it is available; but Qt hands a disabled widget's tool-tip
// request to its enabled parents, so the hint would never show. Installed on a container, this
// filter answers the tool-tip request for the disabled control under the mouse with that
// control's own hint.

#include <QObject>

class QWidget;

namespace w5 {

class TDisabledHintFilter : public QObject {
    Q_OBJECT
public:
    // Watches `Container` (and the tool-tip requests that reach it from its children).
    static TDisabledHintFilter* Install(QWidget* Container);
    // The hint of the disabled control at `Pos` (container coordinates), or empty.
    static QString DisabledHintAt(const QWidget* Container, const QPoint& Pos);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    using QObject::QObject;
};

} // namespace w5
