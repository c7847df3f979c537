/*
 * Builds the installation tests page on the logic's ECU module, with the logic's beep, or the
 * system beep when the logic sets none.
 */
#include "app/pages/page_other_tests.h"

#include "app/logic_w5zel.h"

#include <QApplication>

namespace w5 {

TrPageDiagnosticOtherTests::TrPageDiagnosticOtherTests(QWidget* AOwner)
    : TPageDiagnosticOtherTests(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr) {
    setObjectName(QStringLiteral("rPageDiagnosticOtherTests"));
    OnBeep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) LogicW5Zel->OnBeep();
        else QApplication::beep();
    };
}

} // namespace w5
