#pragma once
// A word-wrapped caption that asks its layout for the height its lines need at the width it got:
// layouts that size their rows from size hints alone would otherwise cut a third line.

#include <QLabel>

namespace w5 {

class TWrappedLabel : public QLabel {
public:
    explicit TWrappedLabel(QWidget* Parent = nullptr);
    // Sets the text and the height it needs at the present width.
    void SetCaption(const QString& Text);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FitHeight();
};

} // namespace w5
