/*
 * Writes a box's caption and text to the error stream and returns an answer chosen from its
 * buttons, without asking anyone.
 */
#include "cli/headless_messages.h"

namespace w5 {

int THeadlessMessageService::NonInteractiveResult(const TMsgDlgButtons& Buttons) {
    // Yes plus No gives No's result; Retry alone gives its own result; an empty set gives
    // mrCancel.
    for (TMsgDlgBtn preferred : {mbCancel, mbNo, mbAbort, mbIgnore, mbOK})
        if (Buttons.contains(preferred)) return ButtonResult(preferred);
    return Buttons.isEmpty() ? mrCancel : ButtonResult(Buttons.first());
}

int THeadlessMessageService::ShowMessage(const TMessageRequest& request) {
    QString text = request.Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FErr << request.Caption.toStdString() << ": " << text.toStdString() << std::endl;
    return NonInteractiveResult(request.Buttons);
}

} // namespace w5
