#pragma once
// The product's input/output page: the generic page on the AIO module of the product's logic,
// with the program's own beep.

#include "ui/pages/inout/page_inout.h"

namespace w5 {

class TrPageInOut : public TPageInOut {
    Q_OBJECT
public:
    explicit TrPageInOut(QWidget* AOwner);
};

} // namespace w5
