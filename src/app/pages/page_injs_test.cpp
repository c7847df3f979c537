#include "app/pages/page_injs_test.h"

#include "app/logic_w5zel.h"

#include <QApplication>

namespace w5 {

TrPageDiagnosticInjsTest::TrPageDiagnosticInjsTest(QWidget* AOwner)
    : TPageDiagnosticInjsTest(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr) {
    setObjectName(QStringLiteral("rPageDiagnosticInjsTest"));
    // A refused start sounds the program's own beep, which tests can hear.
    OnBeep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) {
            LogicW5Zel->OnBeep();
        } else {
            QApplication::beep();
        }
    };
}

} // namespace w5
