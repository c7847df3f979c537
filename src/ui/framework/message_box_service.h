#pragma once
// Shows the shared services' message boxes with QMessageBox: the kind's icon, button texts from
// the catalogue, the requested default button, the kind's sound, and the box centred over the
// active window unless a position is given.

#include "services/message_service.h"

class QMessageBox;

namespace w5 {

class TMessageBoxService : public IMessageService {
public:
    int ShowMessage(const TMessageRequest& request) override;

    // Builds the box without showing it (the result of each button is in its "w5Result" property).
    static QMessageBox* CreateBox(const TMessageRequest& request);
    // The catalogue text of a button.
    static QString ButtonText(TMsgDlgBtn button);
};

} // namespace w5
