#include "ui/widgets/wrapped_label.h"

#include <QEvent>
#include <QResizeEvent>

namespace w5 {

TWrappedLabel::TWrappedLabel(QWidget* Parent) : QLabel(Parent) { setWordWrap(true); }

void TWrappedLabel::SetCaption(const QString& Text) {
    if (text() == Text) return;
    setText(Text);
    FitHeight();
}

void TWrappedLabel::FitHeight() {
    const int room = contentsRect().width() - 2 * margin();
    if (room <= 0) return;
    // The lines the text takes at the label's own width; QLabel's height for a width runs ahead
    // of a layout that is still settling and kept asking for two lines where one fits.
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, room, 100000), int(alignment()) | Qt::TextWordWrap, text());
    const int needed = lines.height() + 2 * margin() + (height() - contentsRect().height());
    // Only a change: the new minimum makes the layout run again, which resizes this label.
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

void TWrappedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    if (e->size().width() != e->oldSize().width()) FitHeight();
}

void TWrappedLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) FitHeight();
}

} // namespace w5
