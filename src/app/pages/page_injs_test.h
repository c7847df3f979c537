#pragma once
// The product's gas-injector test page: the generic page on the ECU module of the product's
// logic, with the program's own beep.

#include "ui/pages/diagnostics/page_injs_test.h"

namespace w5 {

class TrPageDiagnosticInjsTest : public TPageDiagnosticInjsTest {
    Q_OBJECT
public:
    explicit TrPageDiagnosticInjsTest(QWidget* AOwner);
};

} // namespace w5
