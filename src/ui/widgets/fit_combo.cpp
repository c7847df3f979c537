#include "ui/widgets/fit_combo.h"

#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace w5 {

TFitComboBox::TFitComboBox(int DesignWidth, QWidget* Parent) : QComboBox(Parent), FDesignWidth(DesignWidth) {
    // Item texts change with the language: the list asks its layout for a new width each time.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int TFitComboBox::NeededWidth() const {
    int widest = 0;
    const QFontMetrics fm = fontMetrics();
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    // What the style keeps of the width for the frame and the arrow, measured on a sample width;
    // the label is drawn a pixel in from each side of the field that is left.
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.rect = QRect(0, 0, 200, std::max(height(), 20));
    const int field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width();
    return widest + 2 + (200 - field);
}

QSize TFitComboBox::sizeHint() const {
    QSize s = QComboBox::sizeHint();
    s.setWidth(std::max({FDesignWidth, NeededWidth()}));
    return s;
}

QSize TFitComboBox::minimumSizeHint() const {
    QSize s = QComboBox::minimumSizeHint();
    s.setWidth(sizeHint().width());
    return s;
}

} // namespace w5
