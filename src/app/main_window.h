#pragma once
// The main window: a launcher with eight large task buttons, the language button, the logo (it
// opens the program information), a status bar of four panels, and on its right the readings
// column, which moves into whichever task window is showing and comes back when it closes.
// It implements the main-window interface through which the controller and the logic drive the
// windows and pages, and it brings marked bindings to the screen on the 50 ms cycle.

#include "app/controller.h"
#include "ui/framework/base_window.h"

#include <QMainWindow>
#include <QPointer>
#include <QTime>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QSplashScreen;
class QToolBar;

namespace w5 {

class TBasePage;
class TBaseWindow;
class TConfig;
class TCtlReadingsPanel;
class TLogicW5Zel;
class TManager;
class TResizeHelper;

// Which task window holds which page.
struct TPageNameIndex {
    const char* WndClass;
    const char* Name;
};
extern const TPageNameIndex PageNameIndexArray[21];

class TFormMainW5Zel : public QMainWindow, public IOrvoMainForm, public IOrvoReadingsPanel {
    Q_OBJECT
public:
    TFormMainW5Zel(TLogicW5Zel& Logic, TController& AController, TManager& AManager, TConfig& AConfig);
    ~TFormMainW5Zel() override;

    // Settings in force at start, the readings column, page preparation, the port from the settings.
    void FormStart();
    void ShowTaskWindow(const QString& WndClassName);
    // A task button: the window, on its current page.
    void OpenTaskWindow(const QString& WndClassName);
    // The task window showing now, if any.
    TBaseWindow* ShowingWindow() const { return FShowingWindow; }
    void BasePageCreateParams(TBasePage* APage, QWidget*& PageDestination, int& ViewIndex);
    bool FormMainCanChangePage();
    void AfterLoadConfig();
    void ActInvLaterShowWindow();
    // After a resize: the readings column's width and the active page's layout.
    void ActInvLaterFixControlsSize();
    // The readings column in `Host` takes its designed share (220 of 1016) of `Owner`'s width.
    void FitReadingsColumn(QWidget* Owner, QWidget* Host);
    void ActMainHelpAbout();
    TCtlReadingsPanel* ReadingsPanel() const { return FReadingsPanel.get(); }
    QWidget* MainPanelReadings() const { return FMainPanelReadings; }
    QMenu* PortMenu() const { return FPortMenu; }
    // The language list: the Language menu and the launcher's language button.
    QMenu* LanguageMenu() const { return FLanguageMenu; }
    QToolBar* MainToolBar() const { return FMainToolBar; }
    QAction* HelpAboutAction() const { return FActMainHelpAbout; }
    // Whether a window of this program holds the page (the page table names it).
    static bool PageHasWindow(const QString& PageName);
    // Whether the menus offer the action: a command whose page (if it opens one) has a window,
    // or a holder with its submenu.
    static bool OfferedInMenus(const QAction* Action);
    const QList<QAction*>& ChangePortActions() const { return FChangePortActions; }
    // The computer is about to sleep: off-line, and the offer to reconnect.
    void PowerSuspend();
    // Asks "Close application?" after the controller's close check; true when the window may close.
    bool FormCloseQuery();
    // Gives the task window that shows its own name before the program's caption.
    void NameShowingWindow();

    // IOrvoMainForm
    void ChangePage(const QString& PageName, QAction* Action, bool DoChange) override;
    void ShowStatusLabel() override;
    void ShowSettingsWritten(const QTime& At) override;
    void DevicePortUpdatePerform() override;
    void DeviceListPorts(const QStringList& CommPaths, const QStringList& CommNames) override;
    QLabel* GetStatusLabelDeviceSearching() override;
    void WriteAllChangedSettingsToDevice() override;
    void UpdateFormAfterRecorderBufferLoad() override;
    void UpdateFormAfterShowWaitStatusPanel() override {}
    void ApplicationCloseQuery(QObject* Sender, bool& CanClose) override;
    QWidget* Form() override { return this; }
    void ShowStatusMessage(const QString& Text) override;

    // IBaseView
    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;
    void UIStateChange(const TUIStateChange& Change) override;
    void WriteSettings() override {}

    // IOrvoReadingsPanel
    void CheckErrorsWarning() override;

protected:
    // Shows the task window modally; a seam where a failure while a window shows can be made.
    virtual void ExecTaskWindow(TBaseWindow* Window);
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateMenus();
    void CreateMainToolBar();
    // Adds the commands of the categories to the menu in the table's order, a separator between
    // categories and before the commands that start a new part of a menu.
    void FillMenu(QMenu* Menu, const QStringList& Categories);
    // A menu of the menu bar whose entry is hidden while it has nothing to show.
    QMenu* AddTitledMenu(const char* Name, const char* Title);
    QMenu* HolderMenu(const char* Name, const char* Holder);
    void UpdateMenuBarEntries();
    void CreateReadingsPanel();
    void SetPanelCaption(QLabel* Panel, const QString& Text);
    void ReleaseTaskButtons();
    // Moves the readings column into `Host` (a MainPanelReadings).
    void MoveReadingsPanel(QWidget* Host);

    TLogicW5Zel& FLogic;
    TController& FController;
    TManager& FManager;
    TConfig& FConfig;
    QWidget* FMainPanelReadings;
    QWidget* FGdPActions;
    QLabel* FSelImCompanyLogo;
    QLabel* FAdvPnlStatus;
    QLabel* FAdvPnlWritten;
    QTime FSettingsWrittenAt;
    QLabel* FAdvPnlConfig;
    QLabel* FAdvPnlVersion;
    QLabel* FAdvPnlSwitch;
    QLabel* FLblStatusMessage; // what a command just did, over the four panels
    QLabel* FWaitStatusPanel;
    QPushButton* FBtnDebugBindingErrors;
    QMenu* FPortMenu = nullptr;
    QMenu* FLanguageMenu = nullptr;
    QList<QMenu*> FTitledMenus;
    QToolBar* FMainToolBar = nullptr;
    QAction* FActMainHelpAbout = nullptr;
    QSplashScreen* FSplashScreenMain;
    QList<QAction*> FChangePortActions;
    QList<QAction*> FPortMenuItems;
    TResizeHelper* FMainResizeHelper;
    std::unique_ptr<TCtlReadingsPanel> FReadingsPanel;
    QPointer<TBaseWindow> FShowingWindow;
    bool FShownOnce = false;
    bool FClosing = false;
    bool FReadingsLiveTraced = false; // the readings were live at the last status update
    bool FFixSizePosted = false;
};

} // namespace w5
