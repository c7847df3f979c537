/*
 * Builds and runs the program's input dialog. The constructor lays out the prompt, the edit box
 * and the buttons, and ties every text change to UpdateOk, so OK is enabled only while EntryValid
 * accepts the text. TextInputBox and NumInputBox each build one dialog on the stack, show it
 * modally, and copy the text back only when it ends accepted.
 */
#include "ui/framework/input_box.h"

#include "text/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace w5 {

TInputBoxDialog::TInputBoxDialog(QWidget* owner, const QString& title, const QString& text, const QString& value,
                                 int maxLength, TInputBoxValidateEvent validate, bool numeric, int64_t min, int64_t max)
    : QDialog(owner), FValidate(std::move(validate)), FNumeric(numeric), FMin(min), FMax(max) {
    setObjectName(QStringLiteral("InputBoxDialog"));
    setWindowTitle(title);
    setFixedWidth(512);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    FLabel = new QLabel(text, this);
    FLabel->setObjectName(QStringLiteral("LblText"));
    FLabel->setWordWrap(true);
    FEdit = new QLineEdit(value, this);
    FEdit->setObjectName(QStringLiteral("EdtValue"));
    // Zero or a negative length leaves the edit box's own limit in place.
    if (maxLength > 0) FEdit->setMaxLength(maxLength);
    if (numeric) {
        // The validator lets only digits be typed and allows an empty entry, so the range check is
        // left to EntryValid.
        const QString pattern = min < 0 ? QStringLiteral("-?\\d*") : QStringLiteral("\\d*");
        FEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), FEdit));
    }
    FOk = new QPushButton(Gettext("OK"), this);
    FOk->setObjectName(QStringLiteral("BtnOK"));
    FOk->setDefault(true);
    FCancel = new QPushButton(Gettext("Cancel"), this);
    FCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLabel);
    layout->addWidget(FEdit);
    layout->addLayout(buttons);

    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // Run once here so that OK starts out matching the initial value, before any text change.
    UpdateOk();
}

QString TInputBoxDialog::Value() const { return FEdit->text(); }

bool TInputBoxDialog::EntryValid() const {
    const QString text = FEdit->text();
    if (FNumeric) {
        bool ok = false;
        // Empty text or a lone minus fails to parse, so OK stays disabled. With min -5 and max 10,
        // "-7" parses but is below min and is refused.
        const qlonglong v = text.toLongLong(&ok);
        if (!ok || v < FMin || v > FMax) return false;
    }
    bool valid = true;
    // The callback runs only after the numeric check passes, and `valid` starts true, so leaving
    // it untouched accepts the text.
    if (FValidate) FValidate(text, valid);
    return valid;
}

void TInputBoxDialog::UpdateOk() { FOk->setEnabled(EntryValid()); }

bool TextInputBox(QWidget* owner, const QString& title, const QString& text, QString& value, int maxLength,
                  TInputBoxValidateEvent validate, bool password, const TInputBoxShow& show) {
    TInputBoxDialog dialog(owner, title, text, value, maxLength, std::move(validate));
    if (password) dialog.Edit()->setEchoMode(QLineEdit::Password);
    // The outcome is read from result() below, so a caller's show function must end the dialog
    // with accept for the text to be taken.
    if (show) show(dialog);
    else dialog.exec();
    if (dialog.result() != QDialog::Accepted) return false;
    value = dialog.Value();
    return true;
}

bool NumInputBox(QWidget* owner, const QString& title, const QString& text, int64_t min, int64_t max, int64_t& value,
                 int maxLength, TInputBoxValidateEvent validate) {
    TInputBoxDialog dialog(owner, title, text, QString::number(value), maxLength, std::move(validate), true, min, max);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The number is parsed again from the text, since the dialog keeps only the string.
    value = dialog.Value().toLongLong();
    return true;
}

} // namespace w5
