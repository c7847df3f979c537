#pragma once
// What the shared services need from whoever shows message boxes. The user interface installs a
// service over QMessageBox; tests and headless tools install their own (a scripted answerer).

#include <QList>
#include <QString>

#include <functional>

namespace w5 {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
enum TMsgDefaultButton { mbDefButton1, mbDefButton2, mbDefButton3 };
using TMsgDlgButtons = QList<TMsgDlgBtn>;

// Dialog results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
// Returned by a question asked while another box is open (nothing was shown).
constexpr int mrBoxOpen = 10;
// The box closed by itself: what it waited for came about (TMessageRequest::ClosesWhen).
constexpr int mrClosedByItself = 11;

// The result a button gives.
constexpr int ButtonResult(TMsgDlgBtn b) {
    switch (b) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    }
    return mrNone;
}

struct TMessageRequest {
    QString Text;
    QString Caption;  // never empty: the services fill in the default caption
    TMsgDlgType Kind = mtInformation;
    TMsgDlgButtons Buttons;
    TMsgDefaultButton DefaultButton = mbDefButton1;
    int X = -1;  // -1: centred over the active window
    int Y = -1;
    // Asked a few times a second while the box is open: once it holds, the box closes by itself
    // and the question answers mrClosedByItself (a question about a device that is gone closes
    // when the device answers again).
    std::function<bool()> ClosesWhen;
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows the box modally and returns the result of the button pressed (mrCancel when closed).
    virtual int ShowMessage(const TMessageRequest& request) = 0;
};

} // namespace w5
