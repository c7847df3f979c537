/*
 * Tests the message box service, which turns a TMessageRequest into a QMessageBox, and the input
 * box dialog with its validation. Modal dialogs are driven by a zero-delay QTimer. The timer fires
 * once the dialog's own event loop runs, finds the active modal widget and clicks a button. That
 * is how the calls that block until a choice get their result.
 */
#include "services/common.h"
#include "support/qt_printers.h"
#include "ui/test_app.h"
#include "ui/framework/input_box.h"
#include "ui/framework/message_box_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace w5;

using w5::test::App;

TEST(MessageBoxService, ButtonsDefaultAndTranslatedTexts) {
    App();
    TCommon common;
    // Switches to Polish so that the button texts come out translated. The language is set back to
    // "en" at the end.
    common.InitGnuGetText(TextDomain, "pl");
    TMessageRequest request;
    request.Text = "Write?";
    request.Caption = "ZEL";
    request.Kind = mtWarning;
    request.Buttons = {mbYes, mbNo, mbCancel};
    request.DefaultButton = mbDefButton2;
    // CreateBox only builds the box without showing it, and the unique_ptr deletes it.
    std::unique_ptr<QMessageBox> box(TMessageBoxService::CreateBox(request));
    EXPECT_EQ(box->windowTitle(), "ZEL");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    ASSERT_EQ(box->buttons().size(), 3);
    // The second default of Yes, No and Cancel is No. Each button carries its modal result in the
    // w5Result property, and Escape maps to Cancel.
    EXPECT_EQ(box->defaultButton()->text(), "&Nie");
    EXPECT_EQ(box->defaultButton()->property("w5Result").toInt(), mrNo);
    EXPECT_EQ(box->escapeButton()->property("w5Result").toInt(), mrCancel);
    common.SetLanguage("en");
}

TEST(MessageBoxService, ShowReturnsTheClickedButtonsResult) {
    App();
    TCommon common;
    TMessageBoxService service;
    common.SetMessageService(&service);
    // defaultYes picks the default button, so clicking the default answers yes only when it is
    // true.
    for (auto [defaultYes, expected] : {std::pair{true, true}, std::pair{false, false}}) {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->defaultButton()->click();
        });
        EXPECT_EQ(common.YesNoQuestion("Close application?", "", defaultYes), expected);
    }
}

TEST(InputBox, OkOnlyWhileTheEntryIsValid) {
    App();
    // Initial "5", at most 4 characters, no check callback, numeric entry limited to 1..1000. OK
    // is enabled only for a non-empty number inside the range.
    TInputBoxDialog numbers(nullptr, "Lock", "Code:", "5", 4, {}, true, 1, 1000);
    EXPECT_EQ(numbers.width(), 512);
    EXPECT_TRUE(numbers.OkButton()->isEnabled());
    struct Case { const char* text; bool ok; };
    for (const Case& c : {Case{"1000", true}, Case{"1001", false}, Case{"0", false}, Case{"", false}, Case{"12", true}}) {
        numbers.Edit()->setText(c.text);
        EXPECT_EQ(numbers.OkButton()->isEnabled(), c.ok) << c.text;
    }
    numbers.Edit()->setText("12345");
    // QLineEdit cuts set text at its maximum length, so only the first 4 characters remain.
    EXPECT_EQ(numbers.Value(), "1234");  // maximum length

    // The callback decides validity: here only 4-character texts. The empty start leaves OK
    // disabled.
    TInputBoxDialog text(nullptr, "Lock", "Code:", "", 0, [](const QString& t, bool& valid) { valid = t.size() == 4; });
    EXPECT_FALSE(text.OkButton()->isEnabled());
    text.Edit()->setText("abcd");
    EXPECT_TRUE(text.OkButton()->isEnabled());

    QString value = "old";
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TInputBoxDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit()->setText("new");
        dialog->OkButton()->click();
    });
    // OK returns true and writes the edited text into the reference.
    EXPECT_TRUE(TextInputBox(nullptr, "T", "Text:", value));
    EXPECT_EQ(value, "new");

    int64_t number = 7;
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->findChild<QPushButton*>("BtnCancel")->click(); });
    // Cancel is found by its object name. It returns false and leaves the number at its old 7.
    EXPECT_FALSE(NumInputBox(nullptr, "T", "Number:", 0, 10, number));
    EXPECT_EQ(number, 7);
}
