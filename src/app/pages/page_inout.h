#pragma once
// The product's input/output pages: the generic pages on the AIO module of the product's logic,
// the control page with the program's own beep.

#include "ui/pages/inout/page_inout.h"
#include "ui/pages/inout/page_inout_emulation.h"

namespace w5 {

class TrPageInOut : public TPageInOut {
    Q_OBJECT
public:
    explicit TrPageInOut(QWidget* AOwner);
};

// The page of lambda emulation output `Curve` + 1.
class TrPageInOutEmulation : public TPageInOutEmulation {
    Q_OBJECT
public:
    TrPageInOutEmulation(QWidget* AOwner, int Curve);
};

} // namespace w5
