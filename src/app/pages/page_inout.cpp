/*
 * Builds the input/output control page and the emulation pages on the logic's AIO module. The
 * control page sounds the logic's beep, or the system beep when the logic sets none.
 */
#include "app/pages/page_inout.h"

#include "app/logic_w5zel.h"

#include <QApplication>

namespace w5 {

TrPageInOut::TrPageInOut(QWidget* AOwner) : TPageInOut(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleAIO() : nullptr) {
    setObjectName(QStringLiteral("rPageInOut"));
    OnBeep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) LogicW5Zel->OnBeep();
        else QApplication::beep();
    };
}

TrPageInOutEmulation::TrPageInOutEmulation(QWidget* AOwner, int Curve)
    : TPageInOutEmulation(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleAIO() : nullptr, Curve) {
    // Curve counts from 0, so curve 0 is named rPageInOutEmulation1.
    setObjectName(QStringLiteral("rPageInOutEmulation%1").arg(Curve + 1));
}

} // namespace w5
