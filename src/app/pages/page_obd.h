#pragma once
// The product's OBD pages: the generic pages on the OBD module of the product's logic, with the
// controller's connection and trouble-code commands on their buttons and the product's
// trouble-code explanations; the adaptation page with the ECU's tables beside the OBD function's
// settings and the controller's reset on its button.

#include "ui/pages/obd/page_obd_adaptation.h"
#include "ui/pages/obd/page_obd_extended.h"
#include "ui/pages/obd/page_obd_live_data.h"
#include "ui/pages/obd/page_obd_trouble_codes.h"

namespace w5 {

class TrPageOBDLiveData : public TPageOBDLiveData {
    Q_OBJECT
public:
    explicit TrPageOBDLiveData(QWidget* AOwner);
};

class TrPageOBDTroubleCodes : public TPageOBDTroubleCodes {
    Q_OBJECT
public:
    explicit TrPageOBDTroubleCodes(QWidget* AOwner);
};

class TrPageOBDAdaptation : public TPageOBDAdaptation {
    Q_OBJECT
public:
    explicit TrPageOBDAdaptation(QWidget* AOwner);
};

class TrPageOBDExtended : public TPageOBDExtended {
    Q_OBJECT
public:
    explicit TrPageOBDExtended(QWidget* AOwner);
};

} // namespace w5
