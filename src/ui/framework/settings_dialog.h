#pragma once
// A modal settings dialog (banks, driver's panel, diagnostic actions, map corrections): a view the
// logic registers while it shows, with Read / Standard / Write buttons that act through the
// program's settings commands. Every way out (its own buttons, Esc, the window's close button)
// first asks the close query, which may keep it open (a device write still pending, a test
// running on the ECU). The dialog keeps its proportions when shown larger than designed (it
// opens maximised over a maximised owner): its ResizeHelperDlg scales it.

#include <QDialog>

#include <functional>

class QAbstractButton;
class QAction;

namespace w5 {

class TResizeHelper;

class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsDialog(QWidget* Parent = nullptr, Qt::WindowFlags Flags = {});

    // A dialog whose panel lives in a page instead switches it off: the page's window scales it.
    TResizeHelper* ResizeHelperDlg() const { return FResizeHelperDlg; }

    // Sets CanClose to false to keep the dialog open.
    std::function<void(QObject* Sender, bool& CanClose)> OnCloseQuery;

    // Every close goes through here: accept, reject, Esc and the close button.
    void done(int Result) override;

private:
    TResizeHelper* FResizeHelperDlg;
};

// Binds `Button` to `Action` as a tool button's default action would: the button shows the
// action's caption, hint, enabled and visible state as they change, and a click triggers it.
void LinkButtonToAction(QAbstractButton* Button, QAction* Action);

} // namespace w5
