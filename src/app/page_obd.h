#pragma once
// The product's OBD pages: the generic pages on the OBD module of the product's logic, with the
// controller's connection and trouble-code commands on their buttons and the product's
// trouble-code explanations.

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

class TrPageOBDExtended : public TPageOBDExtended {
    Q_OBJECT
public:
    explicit TrPageOBDExtended(QWidget* AOwner);
};

} // namespace w5
