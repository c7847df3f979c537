/*
 * Turns a message request into a QMessageBox and runs it modally. CreateBox maps the request's
 * kind to an icon, and gives each requested button a role, its catalogue text and a "w5Result"
 * property. ShowMessage owns the box, moves it when asked, polls ClosesWhen while it is open, and
 * reads the answer back from the clicked button's property.
 */
#include "ui/framework/message_box_service.h"
#include "ui/framework/common_ui.h"

#include "text/translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace w5 {

QString TMessageBoxService::ButtonText(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return Gettext("&Yes");
    case mbNo: return Gettext("&No");
    case mbOK: return Gettext("OK");
    case mbCancel: return Gettext("Cancel");
    case mbAbort: return Gettext("&Abort");
    case mbRetry: return Gettext("&Retry");
    case mbIgnore: return Gettext("&Ignore");
    }
    // Reached only for a value outside the listed buttons, which gives an empty label.
    return {};
}

QMessageBox* TMessageBoxService::CreateBox(const TMessageRequest& request) {
    QWidget* owner = TCommonUI::DialogOwner();
    // The box is parented to the dialog owner; ShowMessage deletes it itself once it has run.
    auto* box = new QMessageBox(owner);
    box->setWindowTitle(request.Caption);
    box->setText(request.Text);
    switch (request.Kind) {
    case mtWarning: box->setIcon(QMessageBox::Warning); break;
    case mtError: box->setIcon(QMessageBox::Critical); break;
    case mtInformation: box->setIcon(QMessageBox::Information); break;
    case mtConfirmation: box->setIcon(QMessageBox::Question); break;
    case mtCustom: break;
    }
    const int defaultIndex = static_cast<int>(request.DefaultButton);
    for (int i = 0; i < request.Buttons.size(); ++i) {
        const TMsgDlgBtn b = request.Buttons[i];
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (b == mbNo) role = QMessageBox::NoRole;
        else if (b == mbCancel || b == mbAbort) role = QMessageBox::RejectRole;
        else if (b == mbYes) role = QMessageBox::YesRole;
        QPushButton* button = box->addButton(ButtonText(b), role);
        button->setProperty("w5Result", ButtonResult(b));
        if (i == defaultIndex) {
            box->setDefaultButton(button);
            button->setFocus();
        }
        // With only Yes and No, No becomes the Escape button; once Cancel is present, only Cancel
        // is.
        if (b == mbCancel || (b == mbNo && !request.Buttons.contains(mbCancel))) box->setEscapeButton(button);
    }
    return box;
}

int TMessageBoxService::ShowMessage(const TMessageRequest& request) {
    std::unique_ptr<QMessageBox> box(CreateBox(request));
    // A negative coordinate keeps that axis where Qt placed it, so X 100 with Y -1 moves the box
    // only horizontally. adjustSize gives the box its real size before the move.
    if (request.X >= 0 || request.Y >= 0) {
        box->adjustSize();
        box->move(request.X >= 0 ? request.X : box->x(), request.Y >= 0 ? request.Y : box->y());
    }
    // One sound per box, when it appears; the desktop chooses the sound.
    QApplication::beep();
    bool closedByItself = false;
    QTimer watch;
    if (request.ClosesWhen) {
        // Four looks a second: quick enough to feel immediate, cheap while the box waits.
        watch.setInterval(250);
        QObject::connect(&watch, &QTimer::timeout, box.get(), [&] {
            // The flag keeps done() from running twice if another tick comes before exec returns.
            if (closedByItself || !request.ClosesWhen()) return;
            closedByItself = true;
            box->done(QDialog::Accepted);
        });
        watch.start();
    }
    box->exec();
    // Stopped before the lambda's captured locals go out of scope.
    watch.stop();
    if (closedByItself) return mrClosedByItself;
    QAbstractButton* clicked = box->clickedButton();
    // No clicked button, or one without a readable result, counts as Cancel.
    if (!clicked) return mrCancel;
    bool ok = false;
    const int result = clicked->property("w5Result").toInt(&ok);
    return ok ? result : mrCancel;
}

} // namespace w5
