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

// A one-line caption cut with an ellipsis where its room ends, the whole text then in its hint
// (before the label's own hint): for captions whose translations run longer than the room a
// narrow column has. Texts given with setText are shown as a plain label shows them.
class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetFullText(const QString& Text, const QString& Hint = {});
    QString FullText() const { return FFull; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Elide();
    QString FFull, FHint;
    bool FEliding = false;
};

} // namespace w5
