#pragma once
// A list that is never narrower than its widest item: whichever item is chosen shows whole, in
// every language. It keeps the width it was designed with as its least.

#include <QComboBox>

namespace w5 {

class TFitComboBox : public QComboBox {
public:
    explicit TFitComboBox(int DesignWidth = 0, QWidget* Parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The width the widest item needs, frame and arrow included.
    int NeededWidth() const;

private:
    int FDesignWidth;
};

} // namespace w5
