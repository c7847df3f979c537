#pragma once
// The base of the task windows: a row of page buttons on top (GdPActions), under it the bar of
// page-specific action buttons (PnlPageActions, holding a TPageActionsBar), the notebook of pages
// NtBView (whose first page "Default" is fixed) in PnlView, and the readings column's host on the
// right. A window registers with the logic before its own constructor creates its pages, so that
// the pages find it; the index it gets is its view index.

#include <QDialog>
#include <QHash>
#include <functional>

class QAction;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolBar;

namespace w5 {

class TBasePage;
class TResizeHelper;

// Named groups of action buttons, one shown at a time; "Default" is the empty group.
class TPageActionsBar : public QWidget {
    Q_OBJECT
public:
    explicit TPageActionsBar(QWidget* Parent);
    QWidget* PnlCtlButtons() const { return FPnlCtlButtons; }
    QStackedWidget* NtBkPageActions() const { return FNotebook; }
    // A group of buttons bound to the actions, in order; returns the group's page.
    QWidget* AddGroup(const QString& Name, const QList<QAction*>& Actions);
    // Buttons on the right of the bar, shown beside whichever group shows (the settings commands).
    QToolBar* AddSettingsButtons(const QList<QAction*>& Actions);
    QToolBar* SettingsButtons() const { return FSettingsButtons; }
    void ShowGroup(const QString& Name);
    QString CurrentGroup() const;

private:
    QWidget* FPnlCtlButtons;
    QStackedWidget* FNotebook;
    QToolBar* FSettingsButtons = nullptr;
    QHash<QString, QWidget*> FGroups;
};

class TBaseWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1016;
    static constexpr int DesignHeight = 529;

    // `Caption` is the English caption; the window shows its translation.
    explicit TBaseWindow(QWidget* Parent, const QString& Name, const char* Caption);

    int ViewIndex() const { return FViewIndex; }
    QWidget* PnlView() const { return FPnlView; }
    QStackedWidget* NtBView() const { return FNtBView; }
    QWidget* MainPanelReadings() const { return FMainPanelReadings; }
    QWidget* PnlButtons() const { return FPnlButtons; }
    QWidget* GdPActions() const { return FGdPActions; }
    TPageActionsBar* PageActions() const { return FPageActions; }
    TResizeHelper* ResizeHelperWindow() const { return FResizeHelperWindow; }
    QAction* MnIWindowClose() const { return FMnIWindowClose; }
    QAction* MnIWindowCancel() const { return FMnIWindowCancel; }

    // A page button bound to `Action` (its caption, check state and shortcut are the action's).
    void AddPageButton(QAction* Action);
    // Shows the action-button group of the active page.
    virtual void UpdatePageActions();
    // The window's own name in English ("CONFIGURATION"), the source of its translated caption.
    QString EnglishCaption() const { return FEnglishCaption; }
    // A line at the window's foot telling what a command just did (where a file was saved);
    // hidden until there is something to tell.
    void ShowStatusMessage(const QString& Text);
    QString StatusMessage() const;
    // The page whose content shows in the window's notebook now, if any.
    TBasePage* CurrentPage() const;
    // Set when the window is shown maximised, shown at all or resized: its page must lay out
    // again for the new size once the resize is over (ActInvLaterFixControlsSize clears it).
    bool UpdateControlsAfterResize() const { return FUpdateControlsAfterResize; }
    void SetUpdateControlsAfterResize(bool Value);
    // The step that follows a resize (posted once however many resize events come): panels the
    // window hosts are fitted (OnFixControlsSize), the layout takes their sizes, and the current
    // page lays out again when UpdateControlsAfterResize is set. Timers stop meanwhile.
    void ActInvLaterFixControlsSize();
    // Fits what the window hosts but does not own to the window's size (the readings column).
    std::function<void(TBaseWindow*)> OnFixControlsSize;

    // The close query the window is shown with (the controller's close check).
    std::function<void(QObject* Sender, bool& CanClose)> OnCloseQuery;
    // Esc; closes the window unless a window handles it itself.
    virtual void WindowCancel();

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    QWidget* FPnlWindow;
    QWidget* FMainPanelReadings;
    QWidget* FPnlButtons;
    QWidget* FGdPActions;
    QGridLayout* FGdPActionsLayout;
    TPageActionsBar* FPageActions;
    QWidget* FPnlPageActionsHighlight;
    QWidget* FPnlView;
    QLabel* FLblStatusMessage = nullptr;
    QStackedWidget* FNtBView;
    TResizeHelper* FResizeHelperWindow;
    QAction* FMnIWindowClose;
    QAction* FMnIWindowCancel;
    int FViewIndex = -1;
    bool FUpdateControlsAfterResize = false;
    QString FEnglishCaption;
    bool FFixSizePosted = false;
};

} // namespace w5
