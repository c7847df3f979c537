/*
 * Lets a disabled child show its own tool-tip: the filter sits on a container, catches the
 * tool-tip requests that reach it, and answers with the hint of the innermost disabled widget
 * under the mouse.
 */
#include "ui/widgets/disabled_hint.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace w5 {

// Parented to the container, so the filter lives and dies with it.
TDisabledHintFilter* TDisabledHintFilter::Install(QWidget* Container) {
    auto* filter = new TDisabledHintFilter(Container);
    filter->setObjectName(QStringLiteral("w5DisabledHintFilter"));
    Container->installEventFilter(filter);
    return filter;
}

QString TDisabledHintFilter::DisabledHintAt(const QWidget* Container, const QPoint& Pos) {
    // The innermost widget there, then outwards: the first disabled one with a hint speaks.
    for (const QWidget* w = Container->childAt(Pos); w && w != Container; w = w->parentWidget())
        if (!w->isEnabled() && !w->toolTip().isEmpty()) return w->toolTip();
    return QString();
}

bool TDisabledHintFilter::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::ToolTip) return false;
    auto* container = qobject_cast<QWidget*>(Watched);
    if (!container) return false;
    auto* help = static_cast<QHelpEvent*>(Event);
    const QString hint = DisabledHintAt(container, help->pos());
    // With no disabled hint there, returning false leaves the request to Qt's usual handling.
    if (hint.isEmpty()) return false;
    QToolTip::showText(help->globalPos(), hint, container);
    return true;
}

} // namespace w5
