/*
 * Sets up the settings dialog with a resize helper that the dialog owns, sends every close through
 * the close-query callback, and binds buttons to actions.
 */
#include "ui/framework/settings_dialog.h"

#include "ui/framework/resize_helper.h"

#include <QAbstractButton>
#include <QAction>

namespace w5 {

TSettingsDialog::TSettingsDialog(QWidget* Parent, Qt::WindowFlags Flags) : QDialog(Parent, Flags) {
    FResizeHelperDlg = new TResizeHelper(this);
    FResizeHelperDlg->setObjectName(QStringLiteral("ResizeHelperDlg"));
}

void TSettingsDialog::done(int Result) {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    // When the callback clears the flag, QDialog::done is skipped, so the dialog stays open and
    // sets no result.
    if (canClose) QDialog::done(Result);
}

void LinkButtonToAction(QAbstractButton* Button, QAction* Action) {
    if (!Button || !Action) return;
    auto follow = [Button, Action] {
        Button->setText(Action->text());
        Button->setToolTip(Action->toolTip());
        Button->setEnabled(Action->isEnabled());
        Button->setVisible(Action->isVisible());
    };
    // Copies the action's state once, so the button matches it before the first change signal.
    follow();
    // Both connections belong to the button: they end with it, while the action lives on.
    QObject::connect(Action, &QAction::changed, Button, follow);
    QObject::connect(Button, &QAbstractButton::clicked, Action, [Action] { Action->trigger(); });
}

} // namespace w5
