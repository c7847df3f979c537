#include "app/pages/page_workshop.h"

#include "app/logic_w5zel.h"

#include <QApplication>

namespace w5 {

TrPageWorkshop* rPageWorkshop = nullptr;

TrPageWorkshop::TrPageWorkshop(QWidget* AOwner)
    : TPageWorkshop(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr) {
    setObjectName(QStringLiteral("rPageWorkshop"));
    // A refused "Set" sounds the program's own beep, which tests can hear.
    OnBeep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) {
            LogicW5Zel->OnBeep();
        } else {
            QApplication::beep();
        }
    };
    if (!rPageWorkshop) rPageWorkshop = this;
}

TrPageWorkshop::~TrPageWorkshop() {
    if (rPageWorkshop == this) rPageWorkshop = nullptr;
}

} // namespace w5
