#pragma once
// Message boxes for a program without windows: the text goes to the error stream and nobody is
// asked anything. A question gets the answer that changes nothing (Cancel, else No, else the only
// button), so a box raised deep in the device side can never make the tool act on its own.

#include "services/message_service.h"

#include <ostream>

namespace w5 {

class THeadlessMessageService : public IMessageService {
public:
    explicit THeadlessMessageService(std::ostream& Err) : FErr(Err) {}
    int ShowMessage(const TMessageRequest& request) override;

    // The result a headless run gives a box with these buttons.
    static int NonInteractiveResult(const TMsgDlgButtons& Buttons);

private:
    std::ostream& FErr;
};

} // namespace w5
