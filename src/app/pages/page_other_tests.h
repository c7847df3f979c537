#pragma once
// The product's installation tests page: the generic page on the ECU module of the product's
// logic, with the program's own beep.

#include "ui/pages/diagnostics/page_other_tests.h"

namespace w5 {

class TrPageDiagnosticOtherTests : public TPageDiagnosticOtherTests {
    Q_OBJECT
public:
    explicit TrPageDiagnosticOtherTests(QWidget* AOwner);
};

} // namespace w5
