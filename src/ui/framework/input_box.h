#pragma once
// The program's input boxes: a 512-pixel-wide dialog with a prompt, one edit box and OK/Cancel,
// OK enabled only while the entry is valid.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QLabel;

namespace w5 {

// Validation callback: sets `valid` for the entered text.
using TInputBoxValidateEvent = std::function<void(const QString& text, bool& valid)>;

class TInputBoxDialog : public QDialog {
    Q_OBJECT
public:
    // `numeric`: digits only (with an optional leading minus when `min` is negative) within min..max.
    TInputBoxDialog(QWidget* owner, const QString& title, const QString& text, const QString& value, int maxLength,
                    TInputBoxValidateEvent validate, bool numeric = false, int64_t min = 0, int64_t max = 0);

    QString Value() const;
    QLineEdit* Edit() const { return FEdit; }
    QPushButton* OkButton() const { return FOk; }
    bool EntryValid() const;

private:
    void UpdateOk();

    QLabel* FLabel = nullptr;
    QLineEdit* FEdit = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    TInputBoxValidateEvent FValidate;
    bool FNumeric;
    int64_t FMin, FMax;
};

// Shows a built dialog modally; a caller may put its own in place of exec() (tests answer the box
// there: they type into Edit() and click OkButton()).
using TInputBoxShow = std::function<void(TInputBoxDialog& dialog)>;

// True (and `value` updated) when the dialog ends with OK. A `password` entry is never shown: the
// edit box echoes only bullets (secret codes the device keeps).
bool TextInputBox(QWidget* owner, const QString& title, const QString& text, QString& value, int maxLength = 0,
                  TInputBoxValidateEvent validate = {}, bool password = false, const TInputBoxShow& show = {});
bool NumInputBox(QWidget* owner, const QString& title, const QString& text, int64_t min, int64_t max, int64_t& value,
                 int maxLength = 0, TInputBoxValidateEvent validate = {});

} // namespace w5
