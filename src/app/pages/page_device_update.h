#pragma once
// The product's firmware-update page: the generic update page wired to the program: the gas ECU
// and the OBD adapter beside it to choose from, the controller's save and restore questions
// around the update, its file dialog and its beep.

#include "ui/pages/update/page_device_update.h"

namespace w5 {

class TrPageDeviceUpdate : public TPageDeviceUpdate {
    Q_OBJECT
public:
    explicit TrPageDeviceUpdate(QWidget* AOwner);
    ~TrPageDeviceUpdate() override;
};

extern TrPageDeviceUpdate* rPageDeviceUpdate;

} // namespace w5
