#pragma once
// The product's auto-setup page: the generic page on the ECU module of the product's logic. It
// always runs the combined procedure (set-up, then calibration) with all cylinders switched
// together, so the procedure options stay hidden; "Factory settings" loads the program's default
// configuration of the fuel type after the ECU's firmware defaults.

#include "ui/pages/autosetup/page_auto_setup.h"

namespace w5 {

class TrPageAutoSetup : public TPageAutoSetup {
    Q_OBJECT
public:
    explicit TrPageAutoSetup(QWidget* AOwner);
    ~TrPageAutoSetup() override;
};

// The page while it exists (the controller asks whether its dialog is open).
extern TrPageAutoSetup* rPageAutoSetup;

} // namespace w5
