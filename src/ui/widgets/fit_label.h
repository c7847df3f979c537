#pragma once
// A one-line label whose text is never cut: a text wider than the label is drawn in a smaller
// font, as large as still fits. Made for values in cells of fixed size, where the widest value
// (a long negative number) would otherwise lose its sign or run into the cell beside it; a number
// is never shortened with an ellipsis.

#include <QLabel>

namespace w5 {

class TFitLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The font the text is drawn in: the label's own, or a smaller one that fits its width.
    QFont FittedFont() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace w5
