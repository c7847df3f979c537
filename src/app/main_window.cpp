/*
 * Builds the launcher window: a logo, a language button, a two-column grid of task buttons, a
 * status bar of labels, menus filled from the controller's action categories and a short tool bar.
 * It installs hooks in the logic, which the destructor clears. Each page is located through
 * PageNameIndexArray: page name, then window class, then the view index of the registered window
 * with that class. A task window runs modally, and meanwhile the readings column and the action
 * manager move into it. A page change that needs another window is stored in ChangePageInfo, the
 * showing window closes, and ActInvLaterShowWindow completes the change afterwards.
 */
#include "app/main_window.h"
#include "app/action_icons.h"
#include "app/custom.h"

#include "app/pages/page_auto_setup.h"
#include "app/pages/page_calibration.h"
#include "app/dialogs/dlg_help_about.h"
#include "app/logic_w5zel.h"
#include "app/power_events.h"
#include "app/task_windows.h"
#include "services/startup_trace.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/ecu/module.h"
#include "app/pages/page_readings.h"
#include "app/pages/page_recorder.h"
#include "ui/pages/recorder/recorder_view.h"
#include "ui/framework/base_page.h"
#include "ui/framework/base_window.h"
#include "ui/framework/resize_helper.h"
#include "ui/pages/readings_panel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace w5 {

// Maps each page name to the unqualified class name of the task window hosting it. ChangePage,
// BasePageCreateParams and PageHasWindow scan it in order and stop at the first row that matches.
const TPageNameIndex PageNameIndexArray[21] = {
    {"TWndAutoCalibration", "PageAutoSetup"},     {"TWndConfiguration", "PageConfigBasic"},
    {"TWndConfiguration", "PageConfigSwitch"},    {"TWndConfiguration", "PageConfigStrategies"},
    {"TWndConfiguration", "PageModel"},           {"TWndConfiguration", "PageMap"},
    {"TWndConfiguration", "PageCorrections"},     {"TWndDisplay", "PageReadings"},
    {"TWndDiagnostics", "PageDiagnosticCodes"},   {"TWndDiagnostics", "PageDiagnosticOtherTests"},
    {"TWndDiagnostics", "PageDiagnosticInjsTest"}, {"TWndDiagnostics", "PageWorkshop"},
    {"TWndFirmwareUpgrade", "PageDeviceUpdate"},  {"TWndRecorder", "PageRecorder"},
    {"TWndInOut", "PageInOut"},                   {"TWndInOut", "PageInOutEmulation1"},
    {"TWndInOut", "PageInOutEmulation2"},
    {"TWndOBD", "PageOBDLiveData"},               {"TWndOBD", "PageOBDTroubleCodes"},
    {"TWndOBD", "PageOBDAdaptation"},             {"TWndOBD", "PageOBDExtended"},
};

namespace {

// Twice the icons' own 16 px: their lines stay on whole pixels.
constexpr int TaskIconSize = 32;

// "w5::TWndDisplay" -> "TWndDisplay"
QString ClassNameOf(const QObject* o) {
    // Everything up to the last colon is dropped; with no colon, lastIndexOf gives -1 and mid(0)
    // keeps the whole name.
    const QString full = QString::fromLatin1(o->metaObject()->className());
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

// Linear scan of the logic's window registry; the first window whose class matches wins, and -1
// means none is registered.
int ViewIndexOfClass(const TLogicW5Zel& Logic, const QString& WndClass) {
    for (int v = 0; v < Logic.BaseWindowCount(); ++v)
        if (ClassNameOf(Logic.BaseWindowInfo(v).Window) == WndClass) return v;
    return -1;
}

// True only when the logic created a page of that name; a page listed in PageNameIndexArray may
// still be missing here.
bool PageRegistered(const TLogicW5Zel& Logic, const QString& PageName) {
    for (const TBasePageInfo& info : Logic.BasePages())
        if (info.PageName == PageName) return true;
    return false;
}

} // namespace

// A neutral logo drawn here: the family name on a blue plate.
QPixmap DrawLogo(const QSize& Size) {
    // Starts transparent, so the corners outside the rounded plate stay see-through on the label
    // and on the splash card.
    QPixmap pm(Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, Size.height());
    g.setColorAt(0, QColor(0x2C, 0x5A, 0x9E));
    g.setColorAt(1, QColor(0x14, 0x30, 0x60));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The plate is inset 2 px on every side; at 220 by 128 it spans 216 by 124 px with 14 px
    // corner radii.
    p.drawRoundedRect(QRectF(2, 2, Size.width() - 4, Size.height() - 4), 14, 14);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(Size.height() / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    // The title's font is half the height and is centred in the top two thirds: at 128 px high it
    // is 64 px tall, inside rows 0 to 85.
    p.drawText(QRect(0, 0, Size.width(), Size.height() * 2 / 3), Qt::AlignCenter, QStringLiteral("W5"));
    // The subtitle is an eighth of the height but at least 8 px. At 128 px it is 16 px, centred in
    // the band from row 76 to 118, which overlaps the title's box.
    f.setPixelSize(std::max(8, Size.height() / 8));
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, Size.height() * 3 / 5, Size.width(), Size.height() / 3), Qt::AlignCenter,
               QStringLiteral("gas injection workshop"));
    return pm;
}

// Builds the widget tree: a client column on the left that takes the stretch, and beside it the
// host of the readings column. The readings panel itself arrives later, in CreateReadingsPanel.
TFormMainW5Zel::TFormMainW5Zel(TLogicW5Zel& Logic, TController& AController, TManager& AManager, TConfig& AConfig)
    : FLogic(Logic), FController(AController), FManager(AManager), FConfig(AConfig) {
    setObjectName(QStringLiteral("FormMainW5Zel"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* client = new QWidget(central);
    client->setObjectName(QStringLiteral("MainPanelClient"));
    row->addWidget(client, 1);
    FMainPanelReadings = new QWidget(central);
    FMainPanelReadings->setObjectName(QStringLiteral("MainPanelReadings"));
    // Starts at the panel's design width; FitReadingsColumn widens it later in proportion to the
    // window.
    FMainPanelReadings->setFixedWidth(TCtlReadingsPanel::DesignWidth);
    auto* readingsLayout = new QVBoxLayout(FMainPanelReadings);
    readingsLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(FMainPanelReadings);

    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(12, 8, 12, 0);
    auto* top = new QHBoxLayout();
    FSelImCompanyLogo = new QLabel(client);
    FSelImCompanyLogo->setObjectName(QStringLiteral("SelImCompanyLogo"));
    FSelImCompanyLogo->setPixmap(DrawLogo(QSize(220, 128)));
    FSelImCompanyLogo->setCursor(Qt::PointingHandCursor);
    // eventFilter turns a release of the mouse on the logo into the About dialog.
    FSelImCompanyLogo->installEventFilter(this);
    top->addWidget(FSelImCompanyLogo);
    top->addStretch(1);
    // The language button and the Language menu show one list (built with the menus below).
    auto* language = new QToolButton(client);
    language->setObjectName(QStringLiteral("AdvGwBLanguage"));
    language->setDefaultAction(FController.Action(QStringLiteral("ActLanguageSelect")));
    language->setPopupMode(QToolButton::InstantPopup);
    // The current language's flag beside the caption, large enough to tell the flags apart.
    language->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    language->setIconSize(QSize(32, 32));
    top->addWidget(language, 0, Qt::AlignTop);
    column->addLayout(top);

    FGdPActions = new QWidget(client);
    FGdPActions->setObjectName(QStringLiteral("GdPActions"));
    FGdPActions->setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(FGdPActions);
    grid->setSpacing(10);
    // One row per task button. Window holds either a task window class or a controller action
    // name, and IsAction tells which one.
    struct TTask {
        const char* Name;
        const char* Caption;
        const char* Window; // or an action of the controller
        bool IsAction;
        // The action whose icon the button shows: its own, or that of the window's first page.
        const char* IconOf;
    };
    static const TTask tasks[] = {
        {"AdvGwBAutoSetup", N_("AUTO-CALIBRATION"), "TWndAutoCalibration", false, "ActConfigAutoSetup"},
        {"AdvGwBReadings", N_("DISPLAY"), "TWndDisplay", false, "ActLiveReadings"},
        {"AdvGwBConfiguration", N_("CONFIGURATION"), "TWndConfiguration", false, "ActConfigBasic"},
        {"AdvGwBDiagnostics", N_("DIAGNOSTICS"), "TWndDiagnostics", false, "ActDiagnosticCodes"},
        {"AdvGwBLoadConfig", N_("LOAD CONFIGURATION"), "ActFileLoadConfig", true, "ActFileLoadConfig"},
        {"AdvGwBDeviceUpgrade", N_("FIRMWARE UPGRADE"), "TWndFirmwareUpgrade", false, "ActUpdateDevice"},
        {"AdvGwBSaveConfig", N_("SAVE CONFIGURATION"), "ActFileSaveConfig", true, "ActFileSaveConfig"},
        {"AdvGwBInstallManual", N_("MANUALS"), "ActInstallManual", true, "ActInstallManual"},
        {"AdvGwBInOut", N_("IN/OUT"), "TWndInOut", false, "ActInOutControl"},
        {"AdvGwBOBD", N_("OBD"), "TWndOBD", false, "ActOBDLiveData"},
    };
    // Buttons fill two columns row by row: n / 2 is the row and n % 2 the column. The ten tasks
    // take five rows, and the sixth (n = 5) lands in row 2, column 1.
    int n = 0;
    for (const TTask& t : tasks) {
        auto* b = new QPushButton(FGdPActions);
        b->setObjectName(QString::fromLatin1(t.Name));
        // The English caption is stored as source text, so RetranslateUI can translate it again
        // later.
        TCommon::SetSourceText(b, "text", QString::fromLatin1(t.Caption));
        b->setMinimumHeight(72);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QFont f = b->font();
        f.setBold(true);
        f.setPointSize(11);
        b->setFont(f);
        b->setIcon(ActionIcon(QString::fromLatin1(t.IconOf)));
        b->setIconSize(QSize(TaskIconSize, TaskIconSize));
        // eventFilter releases the grid's buttons when the mouse leaves one of them.
        b->installEventFilter(this);
        const QString target = QString::fromLatin1(t.Window);
        if (t.IsAction) {
            connect(b, &QPushButton::clicked, this, [this, target] {
                // A missing action is skipped without error; the buttons are released in either
                // case.
                if (QAction* a = FController.Action(target)) a->trigger();
                ReleaseTaskButtons();
            });
        } else {
            connect(b, &QPushButton::clicked, this, [this, target] {
                // Opened through OpenTaskWindow, so the first task opened also activates a page.
                OpenTaskWindow(target);
                ReleaseTaskButtons();
            });
        }
        grid->addWidget(b, n / 2, n % 2);
        ++n;
    }
    column->addWidget(FGdPActions, 1);

    // Stays hidden until UpdateCyclicValues counts binding errors or exceptions; a click toggles
    // whether binding errors are raised.
    FBtnDebugBindingErrors = new QPushButton(QStringLiteral("EBindingError"), client);
    FBtnDebugBindingErrors->setObjectName(QStringLiteral("BtnDebugBindingErrors"));
    FBtnDebugBindingErrors->hide();
    connect(FBtnDebugBindingErrors, &QPushButton::clicked, this,
            [this] { FLogic.Bindings().SetRaiseBindingErrors(!FLogic.Bindings().RaiseBindingErrors()); });
    column->addWidget(FBtnDebugBindingErrors);

    auto* bottom = new QWidget(client);
    bottom->setObjectName(QStringLiteral("PnlMainBottom"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 4, 0, 4);
    // Each status label is framed and added to the bottom row with the given stretch, so the row
    // splits its width by these stretch values.
    auto panel = [bottom, bl](const char* name, int stretch) {
        auto* l = new QLabel(bottom);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumHeight(22);
        bl->addWidget(l, stretch);
        return l;
    };
    // A double-click connects the device (see eventFilter), and a right-click opens the readings
    // panel's status menu.
    FAdvPnlStatus = panel("AdvPnlStatus", 3);
    TCommon::SetSourceText(FAdvPnlStatus, "toolTip", QStringLiteral(N_("Double-click to auto connect")));
    FAdvPnlStatus->installEventFilter(this);
    FAdvPnlStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    // Before CreateReadingsPanel has run there is no status menu, so a right-click does nothing.
    connect(FAdvPnlStatus, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!FReadingsPanel) return;
        FReadingsPanel->PrepareStatusMenu();
        FReadingsPanel->StatusMenu()->popup(FAdvPnlStatus->mapToGlobal(pos));
    });
    FAdvPnlConfig = panel("AdvPnlConfig", 2);
    // The version's text is short: it gives up the room the time of the last write needs.
    FAdvPnlVersion = panel("AdvPnlVersion", 2);
    FAdvPnlSwitch = panel("AdvPnlSwitch", 2);
    FAdvPnlSwitch->installEventFilter(this);
    // When the settings last reached the device: with auto-save a write is otherwise invisible.
    // As wide as its text, and only once there was a write.
    FAdvPnlWritten = panel("AdvPnlWritten", 0);
    FAdvPnlWritten->hide();
    FLblStatusMessage = new QLabel(client);
    FLblStatusMessage->setObjectName(QStringLiteral("LblStatusMessage"));
    FLblStatusMessage->setFrameShape(QFrame::StyledPanel);
    FLblStatusMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FLblStatusMessage->hide();
    column->addWidget(FLblStatusMessage);
    column->addWidget(bottom);

    // A child of the main window rather than of the client column; the controller receives it
    // below and decides when it shows.
    FWaitStatusPanel = new QLabel(this);
    FWaitStatusPanel->setObjectName(QStringLiteral("WaitStatusPanel"));
    FWaitStatusPanel->setAlignment(Qt::AlignCenter);
    QFont wf = FWaitStatusPanel->font();
    wf.setPointSize(12);
    wf.setBold(true);
    FWaitStatusPanel->setFont(wf);
    FWaitStatusPanel->hide();

    // CreateMenus builds FLanguageMenu, so it has to run before the language button is given that
    // menu.
    CreateMenus();
    CreateMainToolBar();
    language->setMenu(FLanguageMenu);

    FMainResizeHelper = new TResizeHelper(this);
    FMainResizeHelper->setObjectName(QStringLiteral("MainResizeHelper"));
    // 1016 is also the reference width that FitReadingsColumn scales the readings column against.
    resize(1016, 640);
    // The splash: the logo on a plain card 90 px wider and 110 px higher, the logo centred in the
    // part below the top 50 px. It goes once the main window has shown.
    {
        const QPixmap logo = DrawLogo(QSize(220, 128));
        // With the 220 by 128 logo the card is 310 by 238 px. The logo is drawn at x 45 and y 50 +
        // (238 - 50 - 128) / 2 = 80, and the program's name is centred in the top 50 rows.
        QPixmap card(logo.width() + 90, logo.height() + 110);
        card.fill(QColor(0xF4, 0xF6, 0xFA));
        QPainter p(&card);
        p.drawPixmap((card.width() - logo.width()) / 2, 50 + (card.height() - 50 - logo.height()) / 2, logo);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(QRect(0, 0, card.width(), 50), Qt::AlignCenter, QApplication::applicationName());
        p.end();
        // Created here but shown only by FormStart; showEvent finishes it 1.5 s after the first
        // show.
        FSplashScreenMain = new QSplashScreen(card);
        FSplashScreenMain->setObjectName(QStringLiteral("SplashScreenMain"));
    }
    auto* power = new TPowerEvents(this);
    // A system suspend drops the link to the device; PowerSuspend switches to offline mode and
    // offers a reconnection.
    connect(power, &TPowerEvents::Suspending, this, &TFormMainW5Zel::PowerSuspend);

    // The controller reaches the window and its readings column through these pointers; the
    // destructor clears them again.
    FController.SetOrvoForm(this);
    FController.SetOrvoReadingsPanel(this);
    FController.SetWaitStatusPanel(FWaitStatusPanel);
    // Each hook captures this; the destructor resets the same six hooks so that the logic no
    // longer calls into a destroyed window.
    FLogic.OnShowStatusLabels = [this] {
        ShowStatusLabel();
        FController.ActDevicePortUpdatePerform();
    };
    FLogic.OnLoadConfig = [this] { AfterLoadConfig(); };
    FLogic.OnCanChangePage = [this] { return FormMainCanChangePage(); };
    FLogic.OnBasePageCreateParams = [this](TBasePage* p, QWidget*& d, int& v) { BasePageCreateParams(p, d, v); };
    FLogic.OnUIStateChange = [this](const TUIStateChange& c) { UIStateChange(c); };
    FLogic.OnDiagnosticErrorSettings = [this] {
        if (QAction* a = FController.Action(QStringLiteral("ActDiagnosticErrorSettings"))) a->trigger();
    };
    // The actions' shortcuts follow the window that holds the action manager; ShowTaskWindow hands
    // it to a task window and gives it back afterwards.
    FController.MoveActionManager(this);
    // F1 opens the program information here; the status action has no page in this program.
    QAction* status = FController.Action(QStringLiteral("ActDeviceStatus"));
    status->setVisible(false);
    status->setEnabled(false);
    status->setShortcut(QKeySequence());
    FController.Action(QStringLiteral("ActRecordPlay"))->setVisible(false);
    FController.Action(QStringLiteral("ActRecordPause"))->setVisible(false);
    // The program always follows the connected ECU's view: no View menu.
    QAction* view = FController.Action(QStringLiteral("ActMenuViewSelect"));
    view->setVisible(false);
    view->setEnabled(false);
}

// ---------------------------------------------------------------- menus and tool bar

bool TFormMainW5Zel::PageHasWindow(const QString& PageName) {
    // Only pages listed in PageNameIndexArray have a window to open in, whether or not the page
    // has been created.
    for (const TPageNameIndex& entry : PageNameIndexArray)
        if (PageName == QLatin1String(entry.Name)) return true;
    return false;
}

// Commands appear only when they name no page or their page has a window here. Holders appear only
// once they carry a submenu, and every other kind of action stays out of the menus.
bool TFormMainW5Zel::OfferedInMenus(const QAction* Action) {
    switch (TController::ActionKind(Action)) {
    case akCommand: {
        const QString page = Action->property("Page").toString();
        return page.isEmpty() || PageHasWindow(page);
    }
    case akHolder: return Action->menu() != nullptr;
    default: return false;
    }
}

// For each category in the given order, appends the main action manager's actions in the manager's
// own order.
void TFormMainW5Zel::FillMenu(QMenu* Menu, const QStringList& Categories) {
    // Commands that begin a new part of their menu.
    static const QStringList partStarts = {
        QStringLiteral("ActFileExit"),          QStringLiteral("ActDeviceReset"),
        QStringLiteral("ActUpdateDevice"),      QStringLiteral("ActCalibrationSetModel"),
        QStringLiteral("ActDiagnosticReadErrors"), QStringLiteral("ActRecordStart"),
        QStringLiteral("ActRecordReset")};
    for (const QString& category : Categories) {
        bool categoryStarted = false;
        for (QAction* a : FController.ActionManagerMain()) {
            // Skipping the holder whose submenu is being filled keeps that holder from appearing
            // inside its own submenu.
            if (a->property("Category").toString() != category || !OfferedInMenus(a) || a->menu() == Menu) continue;
            // Qt hides separators that would lead, trail or follow one another.
            if (!Menu->actions().isEmpty() && (!categoryStarted || partStarts.contains(a->objectName())))
                Menu->addSeparator();
            categoryStarted = true;
            Menu->addAction(a);
            // UniqueConnection keeps a single connection even when the same action is connected
            // again by a later fill.
            connect(a, &QAction::changed, this, &TFormMainW5Zel::UpdateMenuBarEntries, Qt::UniqueConnection);
        }
    }
}

// The title starts empty and is set as source text so that it can be retranslated. Only menus made
// here are recorded in FTitledMenus, which is the list UpdateMenuBarEntries hides and shows.
QMenu* TFormMainW5Zel::AddTitledMenu(const char* Name, const char* Title) {
    QMenu* menu = menuBar()->addMenu(QString());
    menu->setObjectName(QString::fromLatin1(Name));
    TCommon::SetSourceText(menu, "title", QString::fromUtf8(Title));
    FTitledMenus << menu;
    return menu;
}

// The submenu is parented to this window, so it dies with it; the destructor detaches it from the
// controller's action first. The holder action has to exist in the controller.
QMenu* TFormMainW5Zel::HolderMenu(const char* Name, const char* Holder) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(Name));
    FController.Action(QString::fromLatin1(Holder))->setMenu(menu);
    return menu;
}

void TFormMainW5Zel::CreateMenus() {
    // Every menu but Help is made of the action table's categories, so that a new action
    // appears in its category's menu by itself. Holders (the port, view, language and
    // documentation actions) are the titles of their submenus and follow their own visibility.
    FillMenu(AddTitledMenu("MnuFile", N_("File")), {QStringLiteral("File")});
    FillMenu(AddTitledMenu("MnuSettings", N_("Settings")), {QStringLiteral("Settings"), QStringLiteral("Operations")});
    // The port list, which DeviceListPorts builds, under the port action's caption.
    FPortMenu = HolderMenu("MnuPorts", "ActDevicePort");
    // The tick lists the ports again only when the devices changed; opened, the list is fresh.
    connect(FPortMenu, &QMenu::aboutToShow, this, [this] { FController.ActDevicePortExecute(); });
    FillMenu(AddTitledMenu("MnuConnection", N_("Connection")), {QStringLiteral("Device")});
    FillMenu(AddTitledMenu("MnuConfiguration", N_("Configuration")),
             {QStringLiteral("Configuration"), QStringLiteral("Calibration")});
    FillMenu(AddTitledMenu("MnuDiagnostics", N_("Diagnostics")), {QStringLiteral("Diagnostics")});
    FillMenu(AddTitledMenu("MnuReadings", N_("Readings")),
             {QStringLiteral("Readings"), QStringLiteral("Recorder"), QStringLiteral("InOut")});
    FillMenu(AddTitledMenu("MnuOBD", N_("OBD")), {QStringLiteral("OBD")});
    // The view menu is built like the others, but the constructor hides its holder, so it never
    // shows in this program.
    QMenu* view = HolderMenu("MnuView", "ActMenuViewSelect");
    FillMenu(view, {QStringLiteral("View")});
    // Holders go on the menu bar as actions, so their own visibility decides whether their
    // submenu's title shows.
    menuBar()->addAction(FController.Action(QStringLiteral("ActMenuViewSelect")));
    FLanguageMenu = HolderMenu("MnuLanguage", "ActMenuLanguageSelect");
    FillMenu(FLanguageMenu, {QStringLiteral("Language")});
    menuBar()->addAction(FController.Action(QStringLiteral("ActMenuLanguageSelect")));

    QMenu* help = AddTitledMenu("MnuHelp", N_("Help"));
    QMenu* documentation = HolderMenu("MnuDocumentation", "ActMenuInstallDocumentation");
    FillMenu(documentation, {QStringLiteral("Documentation")});
    help->addAction(FController.Action(QStringLiteral("ActMenuInstallDocumentation")));
    help->addSeparator();
    FActMainHelpAbout = new QAction(this);
    FActMainHelpAbout->setObjectName(QStringLiteral("ActMainHelpAbout"));
    TCommon::SetSourceText(FActMainHelpAbout, "text", QStringLiteral(N_("About...")));
    // The shortcut works in this window because of addAction below; ShowTaskWindow adds the same
    // action to the task window it shows.
    FActMainHelpAbout->setShortcut(QKeySequence(Qt::Key_F1));
    SetActionIcon(FActMainHelpAbout);
    connect(FActMainHelpAbout, &QAction::triggered, this, [this] { ActMainHelpAbout(); });
    help->addAction(FActMainHelpAbout);
    addAction(FActMainHelpAbout);
    // Runs once here for the initial state; afterwards each filled action's changed signal runs it
    // again.
    UpdateMenuBarEntries();
}

// Only titled menus are checked; holder submenus follow their holder action's visibility instead.
void TFormMainW5Zel::UpdateMenuBarEntries() {
    // A menu whose commands are all hidden (the settings commands while auto-save is on) leaves
    // the menu bar instead of opening empty.
    for (QMenu* menu : FTitledMenus) {
        bool any = false;
        // Separators do not count, so a menu left with only separators is hidden as well.
        for (QAction* a : menu->actions()) any = any || (!a->isSeparator() && a->isVisible());
        // The visibility is set only when it differs from the wanted state.
        if (menu->menuAction()->isVisible() != any) menu->menuAction()->setVisible(any);
    }
}

void TFormMainW5Zel::CreateMainToolBar() {
    // The commands used most, under the menu bar.
    FMainToolBar = addToolBar(QString());
    FMainToolBar->setObjectName(QStringLiteral("TbrMain"));
    TCommon::SetSourceText(FMainToolBar, "windowTitle", QStringLiteral(N_("Commands")));
    FMainToolBar->setMovable(false);
    FMainToolBar->setFloatable(false);
    FMainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The icons' own size: drawn at a whole multiple of it, their lines stay sharp.
    FMainToolBar->setIconSize(QSize(16, 16));
    FMainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Three groups of commands: connection, configuration file, and settings read and write.
    const std::initializer_list<const char*> parts[] = {{"ActDeviceConnect", "ActDeviceOffLine"},
                                                        {"ActFileLoadConfig", "ActFileSaveConfig"},
                                                        {"ActSettingsRead", "ActSettingsWrite"}};
    for (const auto& part : parts) {
        QList<QAction*> actions;
        for (const char* n : part) actions << FController.Action(QString::fromLatin1(n));
        // The first group gets no separator; each later group gets one in front of it.
        if (!FMainToolBar->actions().isEmpty()) {
            // A separator shows only while a command after it does (a tool bar keeps it otherwise).
            QAction* separator = FMainToolBar->addSeparator();
            // The lambda keeps its own copy of the group's action list, so it stays valid after
            // this loop iteration ends.
            const auto follow = [separator, actions] {
                separator->setVisible(std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isVisible(); }));
            };
            for (QAction* a : actions) connect(a, &QAction::changed, separator, follow);
            // Sets the separator's initial visibility; afterwards each action's changed signal
            // runs the same check.
            follow();
        }
        FMainToolBar->addActions(actions);
    }
}

TFormMainW5Zel::~TFormMainW5Zel() {
    FLogic.OnShowStatusLabels = nullptr;
    FLogic.OnLoadConfig = nullptr;
    FLogic.OnCanChangePage = nullptr;
    FLogic.OnBasePageCreateParams = nullptr;
    FLogic.OnUIStateChange = nullptr;
    FLogic.OnDiagnosticErrorSettings = nullptr;
    // The form pointer is cleared only while it still points at this window.
    if (FController.OrvoForm() == this) FController.SetOrvoForm(nullptr);
    FController.SetOrvoReadingsPanel(nullptr);
    FController.MoveActionManager(nullptr);
    // The controller outlives the submenus its holders title.
    for (QAction* a : FController.ActionManagerMain())
        if (a->menu() && a->menu()->parent() == this) a->setMenu(static_cast<QMenu*>(nullptr));
    // The readings panel is reset after the bindings are removed from this window's controls, and
    // the splash is deleted last because it has no parent.
    FLogic.Bindings().UnbindControls(this);
    FReadingsPanel.reset();
    delete FSplashScreenMain;
}

// ---------------------------------------------------------------- start

void TFormMainW5Zel::FormStart() {
    // These values are fixed here for every start, whatever the settings file holds, so auto-save
    // is always on when FConfig.AutoSave() is read below.
    FConfig.SetOfflineMode(false);
    FConfig.SetAutoSave(true);
    FConfig.SetMultiplierOnModel(false);
    FLogic.SetAdapterStandalone(false);
    // The readings panel is created before the pages prepare their controls and before the
    // auto-save state is applied.
    CreateReadingsPanel();
    FLogic.AllPagesPrepareControls(FMainResizeHelper);
    FLogic.SetAutoSaveChanges(FConfig.AutoSave());
    FController.Action(QStringLiteral("ActSettingsAutoSave"))->setChecked(FConfig.AutoSave());
    FController.Action(QStringLiteral("ActCheckVersionUpdate"))->setChecked(FConfig.CheckVersionUpdate());
    FController.UpdateViewMenuActions(FController.WindowView());
    // The language of the settings file (already the catalogue's): its action checked, texts in it.
    FController.TranslateUI();
    // The settings commands show only while auto-save is off.
    UpdateGUIToHardware();
    // The port number is clamped to 255 because SetComDevice takes a single byte; a stored 300
    // becomes 255.
    FManager.ComPort().SetComDevice(static_cast<uint8_t>(std::min<uint32_t>(FConfig.ComPortNumber(), 255)));
    FController.UpdateFormCaption(false, false, false, false);
    FLogic.Bindings().ForceBindingEvents(QString());
    FSplashScreenMain->show();
}

void TFormMainW5Zel::CreateReadingsPanel() {
    // Runs once; later calls keep the existing panel.
    if (FReadingsPanel) return;
    TReadingsPanelContext context = MakeReadingsContext();
    context.ShowBanksConfigDialog = [this] { FController.ShowBanksConfigDialog(); };
    FReadingsPanel = std::make_unique<TCtlReadingsPanel>(context);
    TCtlReadingsPanel* panel = FReadingsPanel.get();
    // Called before a feature button opens its page. A variable that is not handled below leaves
    // Allow as the caller set it.
    panel->OnCheckFeatureClick = [](TVariable* Variable, bool& Allow) {
        if (!Variable) return;
        const QString n = Variable->Name();
        // The four linear corrections open the corrections page on their own tab, where the
        // page exists; the OBD adaptation opens its page where it exists; the lambda input has no
        // page here.
        static const std::pair<const char*, TCtlCorrections::TCurve> curves[] = {
            {"OptionTgasCorrActive", TCtlCorrections::crTgas},
            {"OptionTredCorrActive", TCtlCorrections::crTred},
            {"OptionPcolCorrActive", TCtlCorrections::crPcol},
            {"OptionRpmCorrActive", TCtlCorrections::crRpm}};
        for (const auto& [name, curve] : curves)
            if (n == QLatin1String(name)) {
                // Allowed only when the corrections page object exists and has been registered;
                // the curve is chosen before the page opens.
                Allow = rPageCorrections && PageRegistered(*LogicW5Zel, QStringLiteral("PageCorrections"));
                if (Allow) rPageCorrections->SelectCurve(curve);
                return;
            }
        // The OBD adaptation opens only when its page is registered; the lambda input feature is
        // always refused.
        if (n == QLatin1String("OBDConfig_1_EE_isAdaptationEnabled"))
            Allow = PageRegistered(*LogicW5Zel, QStringLiteral("PageOBDAdaptation"));
        else if (n == QLatin1String("OptionAIOPanelLambdaInput"))
            Allow = false;
    };
    panel->OnDiagnosticCodesWarningClick = [this] {
        if (QAction* a = FController.Action(QStringLiteral("ActDiagnosticCodesWarning"))) a->trigger();
    };
    panel->OnOBDTroubleCodesWarningClick = [this] {
        if (QAction* a = FController.Action(QStringLiteral("ActOBDTroubleCodesWarning"))) a->trigger();
    };
    panel->OnPanelSwitchMouseDown = [this](Qt::MouseButton b) { FController.PanelSwitchMouseDown(b); };
    // A standalone adapter gets an empty features panel; otherwise the standard features and the
    // OBD adaptation feature are prepared.
    if (FLogic.AdapterStandalone()) panel->PrepareFeaturesPanel({}, {});
    else {
        panel->PrepareStandardFeaturesPanel();
        panel->PrepareOBDAdaptationFeature();
    }
    panel->PrepareStandardReadingsPanel();
    panel->PrepareDriverPanel();
    // The column goes into the main window's own host, which is where the readings live while no
    // task window shows.
    MoveReadingsPanel(FMainPanelReadings);
    // The colour style paints the column's panels, which exist only from now on.
    if (Custom) Custom->SetColorStyle(Custom->ColorStyle());
}

void TFormMainW5Zel::MoveReadingsPanel(QWidget* Host) {
    if (!FReadingsPanel || !Host) return;
    QWidget* column = FReadingsPanel->PnlReadingsPanel();
    // Calling this again with the same host changes nothing, so the column is not added to the
    // layout twice.
    if (column->parentWidget() == Host) return;
    column->setParent(Host);
    // A host without a layout still becomes the parent, but it does not place the column.
    if (Host->layout()) Host->layout()->addWidget(column);
    column->show();
}

void TFormMainW5Zel::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Everything below runs on the first show only; later shows, after minimising for example,
    // skip it.
    if (FShownOnce) return;
    FShownOnce = true;
    // The splash object is the timer's context, so the call is dropped if the splash is deleted
    // before the timer fires.
    QTimer::singleShot(1500, FSplashScreenMain, [this] { FSplashScreenMain->finish(this); });
    if (FReadingsPanel) FReadingsPanel->UpdateFeaturesPanel();
    FController.Initialize();
    // The first page of each of five windows is selected without showing its window (DoChange is
    // false), so each window opens on that page with its action checked.
    const std::pair<const char*, const char*> first[] = {{"PageAutoSetup", "ActConfigAutoSetup"},
                                                         {"PageConfigBasic", "ActConfigBasic"},
                                                         {"PageReadings", "ActLiveReadings"},
                                                         {"PageDiagnosticCodes", "ActDiagnosticCodes"},
                                                         {"PageDeviceUpdate", "ActUpdateDevice"}};
    for (const auto& [page, action] : first)
        ChangePage(QString::fromLatin1(page), FController.Action(QString::fromLatin1(action)), false);
    // Focus goes to the button grid instead of the first focusable control of the window.
    FGdPActions->setFocus();
}

// ---------------------------------------------------------------- windows and pages

void TFormMainW5Zel::ShowTaskWindow(const QString& WndClassName) {
    int view = -1;
    // The class has to appear in PageNameIndexArray and also belong to a registered window;
    // otherwise view stays -1 and an exception is thrown.
    for (const TPageNameIndex& entry : PageNameIndexArray) {
        if (WndClassName != QLatin1String(entry.WndClass)) continue;
        view = ViewIndexOfClass(FLogic, WndClassName);
        break;
    }
    if (view < 0) throw LogicException(QStringLiteral("Unable to show window ") + WndClassName);
    TBaseWindow* window = FLogic.BaseWindowInfo(view).Window;
    // ChangeWindow's answer is not checked: the window shows even when the view change was
    // refused.
    FLogic.ChangeWindow(view);
    // Centred on the main window; maximised when the main window is.
    window->move(geometry().center() - window->rect().center());
    if (isMaximized()) {
        window->setWindowState(Qt::WindowMaximized);
        window->SetUpdateControlsAfterResize(true);
    }
    // Closing the task window asks the controller the same question the main window asks.
    window->OnCloseQuery = [this](QObject* Sender, bool& CanClose) { FController.FormCloseQuery(Sender, CanClose); };
    // Whatever happens while the window shows, the readings column and the actions come back.
    struct TReturn {
        TFormMainW5Zel* Main;
        TBaseWindow* Window;
        ~TReturn() {
            Main->FShowingWindow = nullptr;
            Main->MoveReadingsPanel(Main->FMainPanelReadings);
            Main->FitReadingsColumn(Main, Main->FMainPanelReadings);
            Main->FController.MoveActionManager(Main);
            Window->removeAction(Main->FActMainHelpAbout);
            Window->setWindowState(Qt::WindowNoState);
        }
    } giveBack{this, window};
    MoveReadingsPanel(window->MainPanelReadings());
    FController.MoveActionManager(window);
    // F1 opens the program information in a task window too.
    window->addAction(FActMainHelpAbout);
    // Set before FitReadingsColumn and before OnFixControlsSize is installed, because that handler
    // acts only for the window that is showing.
    FShowingWindow = window;
    // The column takes its share of the window (the window records its designed layout with it
    // when it first shows), and again after each of its resizes, before the window's page lays
    // out for the new size.
    FitReadingsColumn(window, window->MainPanelReadings());
    // A window that is no longer the showing one is ignored, so a late resize cannot move the
    // column's width.
    window->OnFixControlsSize = [this](TBaseWindow* Window) {
        if (Window == FShowingWindow) FitReadingsColumn(Window, Window->MainPanelReadings());
    };
    NameShowingWindow();
    // Blocks in the window's modal loop until the window closes.
    ExecTaskWindow(window);
    // Posted, not called: the postponed change then runs after this method returns and giveBack
    // has cleared FShowingWindow, so ChangePage opens the target window instead of postponing
    // again.
    if (TChangePageInfo* info = FLogic.ChangePageInfo(); info && info->TargetWindow && Common)
        Common->InvokeLater(this, [this] { ActInvLaterShowWindow(); });
}

void TFormMainW5Zel::OpenTaskWindow(const QString& WndClassName) {
    // Before any page was ever active, showing the window alone would activate none of its pages:
    // the notebook would stay on the page made last, under the first page's checked button, and
    // no page would take the user's edits. The window's current page is opened as its page button
    // would open it.
    if (!FLogic.ActivePage()) {
        const int view = ViewIndexOfClass(FLogic, WndClassName);
        if (TBasePage* page = view >= 0 ? FLogic.CurrentPage(view) : nullptr) {
            // DoChange is true and no window shows yet, so ChangePage both activates the page and
            // shows its window.
            ChangePage(page->PageName(), nullptr, true);
            return;
        }
    }
    ShowTaskWindow(WndClassName);
}

// Separate from ShowTaskWindow, so a subclass can replace the blocking exec.
void TFormMainW5Zel::ExecTaskWindow(TBaseWindow* Window) { Window->exec(); }

void TFormMainW5Zel::ActInvLaterShowWindow() {
    TChangePageInfo* info = FLogic.ChangePageInfo();
    if (!info) return;
    // The target is cleared before ChangePage runs, so ShowTaskWindow does not post this method a
    // second time.
    info->TargetWindow = nullptr;
    ChangePage(info->PageName, info->Action, true);
}

// With DoChange false, the page is only selected in its window. With DoChange true, another window
// that is showing is closed and the change is postponed; with no window showing, the page's window
// opens after the change. Example: PageMap while TWndDiagnostics shows is stored, the diagnostics
// window closes, and ActInvLaterShowWindow later opens TWndConfiguration on PageMap.
void TFormMainW5Zel::ChangePage(const QString& PageName, QAction* Action, bool DoChange) {
    int view = -1;
    QString wndClass;
    for (const TPageNameIndex& entry : PageNameIndexArray) {
        if (PageName != QLatin1String(entry.Name)) continue;
        wndClass = QString::fromLatin1(entry.WndClass);
        view = ViewIndexOfClass(FLogic, wndClass);
        break;
    }
    // A page missing from the table, or whose window class is not registered, is ignored without a
    // message.
    if (view < 0) return;
    QString showClass;
    if (DoChange) {
        if (FShowingWindow && ClassNameOf(FShowingWindow) != wndClass) {
            // Without ChangePageInfo the showing window still closes, but nothing is postponed.
            if (TChangePageInfo* info = FLogic.ChangePageInfo()) {
                info->TargetWindow = FLogic.BaseWindowInfo(view).Window;
                info->PageName = PageName;
                info->ViewIndex = view;
                info->Action = Action;
            }
            FShowingWindow->close();
            return;
        }
        if (!FShowingWindow) showClass = wndClass;
    }
    // A refused view change stops here, before any page changes or any window shows.
    if (!FLogic.ChangeWindow(view)) return;
    const bool registered = PageRegistered(FLogic, PageName);
    if (!DoChange) {
        if (registered) FLogic.SelectPage(PageName, view, Action);
        return;
    }
    // ChangeWindow has already run at this point, so the current window may have changed even
    // though the page change stops here.
    if (Action && !Action->isEnabled()) return;
    if (registered) FLogic.ChangePage(PageName, view, Action);
    else {
        // A page this program does not have yet: the window opens on its empty notebook page.
        FLogic.BaseWindowInfo(view).Notebook->setCurrentIndex(0);
        FLogic.CheckActiveActionInGroup(Action);
    }
    // The window is shown after its page has changed, so it opens on the new page; a window
    // already showing only updates its page actions.
    if (!showClass.isEmpty()) ShowTaskWindow(showClass);
    else if (FShowingWindow) FShowingWindow->UpdatePageActions();
}

void TFormMainW5Zel::BasePageCreateParams(TBasePage* APage, QWidget*& PageDestination, int& ViewIndex) {
    const QString name = APage->PageName();
    for (const TPageNameIndex& entry : PageNameIndexArray) {
        if (name != QLatin1String(entry.Name)) continue;
        // A row whose window is not registered is skipped, so a later row for the same page can
        // still place it.
        const int view = ViewIndexOfClass(FLogic, QString::fromLatin1(entry.WndClass));
        if (view < 0) continue;
        QStackedWidget* notebook = FLogic.BaseWindowInfo(view).Notebook;
        if (!notebook) throw LogicException(QStringLiteral("{BPCP} TNotebook does not exists for: %1").arg(name));
        PageDestination = notebook;
        ViewIndex = view;
        return;
    }
    // A page with no usable row is an error: the page would have no notebook to live in.
    throw LogicException(
        QStringLiteral("Unable to set ViewIndex for: %1, check PageNameIndexArray contents").arg(name));
}

bool TFormMainW5Zel::FormMainCanChangePage() {
    TModuleW5* m = FLogic.ModuleW5();
    TBasePage* active = FLogic.ActivePage();
    // Refused while the gas injectors' efficiency test is active and the active page is not the
    // injectors test page, and also during a firmware update.
    if (m && m->WorkTypeGasInjsEfficiencyTestActive() &&
        (!active || active->PageName() != QLatin1String("PageDiagnosticInjsTest")))
        return false;
    if (FController.FirmwareUpdateInProgress()) return false;
    return true;
}

void TFormMainW5Zel::AfterLoadConfig() {
    FLogic.Bindings().ProcessBindingEvents(QString());
    // PreventCopyFromDevState is raised only for the duration of UpdateActivePage and lowered
    // right after it.
    if (TGlobalUIState* ui = FLogic.UIState()) ui->PreventCopyFromDevState = true;
    FLogic.UpdateActivePage(true);
    if (TGlobalUIState* ui = FLogic.UIState()) ui->PreventCopyFromDevState = false;
    // The cyclic values of the active page and of the active view are refreshed after the loaded
    // settings are applied.
    if (TBasePage* p = FLogic.ActivePage()) p->UpdateCyclicValues();
    if (IBaseView* v = FLogic.ActiveView()) v->UpdateCyclicValues();
}

void TFormMainW5Zel::ActMainHelpAbout() {
    QPointer<TDlgHelpAbout> dlg;
    // The dialog is created and closed through the logic; it is centred on the main window and
    // shown modally in between.
    FLogic.CreateForm(dlg, this, FController);
    dlg->move(geometry().center() - dlg->rect().center());
    dlg->exec();
    FLogic.CloseForm(dlg);
}

// ---------------------------------------------------------------- status and ports

QLabel* TFormMainW5Zel::GetStatusLabelDeviceSearching() {
    return FReadingsPanel ? FReadingsPanel->LblDeviceSearching() : nullptr;
}

void TFormMainW5Zel::SetPanelCaption(QLabel* Panel, const QString& Text) {
    // The text is set only when it changes, because UpdateCyclicValues calls this on every tick.
    if (Panel->text() != Text) Panel->setText(Text);
}

void TFormMainW5Zel::ShowStatusMessage(const QString& Text) {
    FLblStatusMessage->setText(Text);
    FLblStatusMessage->setToolTip(Text);
    // An empty text hides the label instead of leaving an empty frame.
    FLblStatusMessage->setVisible(!Text.isEmpty());
    // A task window covers the launcher: it tells the same.
    if (FShowingWindow) FShowingWindow->ShowStatusMessage(Text);
}

void TFormMainW5Zel::ShowStatusLabel() {
    if (FReadingsPanel) {
        FReadingsPanel->ShowStatusLabel();
        // The readings follow the link the status names: no longer live once it goes. The
        // identification reads readings between its settings blocks while the cyclic refresh
        // waits for the settings (and the connection dialog may be up): the readings' values are
        // shown here meanwhile.
        TModuleW5* m = FLogic.ModuleW5();
        // True only while identification runs and the readings are already live, so the panel
        // shows values before the cyclic refresh begins.
        const bool liveDuringRead =
            FManager.InitCommunicationInProgress() && m && m->ReadingsState(nullptr) == rsLive;
        FReadingsPanel->ShowReadingsState(liveDuringRead);
        // For measurements: each time the readings come alive (the start, every reconnection).
        const bool live = FManager.DeviceCompatible() && m && m->ReadingsState(nullptr) == rsLive;
        // Traced once on each change from not live to live; FReadingsLiveTraced remembers the last
        // state.
        if (live && !FReadingsLiveTraced) {
            TraceStartup("first live value");
            TraceEvent("live value");
        }
        FReadingsLiveTraced = live;
        SetPanelCaption(FAdvPnlStatus, Gettext("Status:") + QLatin1Char(' ') + FReadingsPanel->StatusLabelCaption());
    }
    FController.ShowWaitStatusPanel(true, QString());
}

void TFormMainW5Zel::ShowSettingsWritten(const QTime& At) {
    FSettingsWrittenAt = At;
    // The time is shown as hours, minutes and seconds: a write at 14:05:09 shows "Written
    // 14:05:09".
    const QString text = Gettext("Written %1").arg(At.toString(QStringLiteral("HH:mm:ss")));
    SetPanelCaption(FAdvPnlWritten, text);
    FAdvPnlWritten->show();
    // A task window covers the launcher's status bar: its own status line tells the same.
    if (FShowingWindow) FShowingWindow->ShowStatusMessage(text);
}

void TFormMainW5Zel::DevicePortUpdatePerform() {
    QAction* port = FController.Action(QStringLiteral("ActDevicePort"));
    const bool updating = FController.FirmwareUpdateInProgress();
    const bool noPorts = FLogic.SearchPortNoComPorts();
    if (noPorts) {
        port->setText(Gettext("Port:") + QLatin1Char(' ') + Gettext("None"));
    } else {
        // " (?)" is added only when no compatible device answers and no listed port carries this
        // number: with port 7 and listed tags 3 and 4, the caption reads "Port: COM7 (?)".
        const int number = int(FManager.DevicePortNumber());
        QString name = QStringLiteral("COM%1").arg(number);
        bool exists = false;
        for (QAction* a : FChangePortActions)
            if (a->property("Tag").toInt() == number) exists = true;
        if (!FManager.DeviceCompatible() && !exists) name += QStringLiteral(" (?)");
        port->setText(Gettext("Port:") + QLatin1Char(' ') + name);
    }
    // Connecting and changing the port are disabled during a firmware update; going offline also
    // needs at least one port.
    FController.Action(QStringLiteral("ActDeviceConnect"))->setEnabled(!updating);
    port->setEnabled(!updating);
    FController.Action(QStringLiteral("ActDeviceOffLine"))->setEnabled(!updating && !noPorts);
}

void TFormMainW5Zel::DeviceListPorts(const QStringList& CommPaths, const QStringList& CommNames) {
    // Rebuild only when the list changed: the tick lists the ports when the devices change, the
    // menu each time it opens.
    QStringList captions;
    const bool names = CommNames.size() == CommPaths.size();
    for (int i = 0; i < CommPaths.size(); ++i)
        captions << (names && !CommNames[i].isEmpty() ? Format("%s - %s", {CommPaths[i], CommNames[i]}) : CommPaths[i]);
    QStringList current;
    for (QAction* a : FChangePortActions) current << a->text();
    // The fast path applies when the menu was built before and the captions are the same; it only
    // moves the tick to the configured port.
    if (!FPortMenuItems.isEmpty() && current == captions && (!captions.isEmpty() || FChangePortActions.isEmpty())) {
        for (QAction* a : FChangePortActions) a->setChecked(a->property("Tag").toUInt() == FConfig.ComPortNumber());
        return;
    }
    FPortMenu->clear();
    // The port actions are deleted here; the "No COM ports found" item belongs to the menu and was
    // removed by clear.
    qDeleteAll(FChangePortActions);
    FChangePortActions.clear();
    FPortMenuItems.clear();
    for (int i = 0; i < CommPaths.size(); ++i) {
        auto* a = new QAction(captions[i], this);
        a->setProperty("Category", QStringLiteral("Connection"));
        a->setCheckable(true);
        // The tag is the number after the first three characters, up to the first space: "COM12"
        // gives 12, and text that is not a number gives 0.
        const int tag = CommPaths[i].mid(3).section(QLatin1Char(' '), 0, 0).toInt();
        a->setProperty("Tag", tag);
        a->setChecked(uint32_t(tag) == FConfig.ComPortNumber());
        connect(a, &QAction::triggered, this, [this, a] { FController.ActDeviceChangePortExecute(a); });
        FChangePortActions << a;
        FPortMenu->addAction(a);
        FPortMenuItems << a;
    }
    // An empty list still leaves one disabled item, so the fast path has FPortMenuItems to test on
    // the next call.
    if (CommPaths.isEmpty()) {
        QAction* none = FPortMenu->addAction(QString());
        TCommon::SetSourceText(none, "text", QStringLiteral(N_("No COM ports found")));
        none->setEnabled(false);
        FPortMenuItems << none;
    }
}

void TFormMainW5Zel::WriteAllChangedSettingsToDevice() {
    TBasePage* page = FLogic.ActivePage();
    // Without an active page there is nothing to write.
    if (!page) return;
    bool allow = true;
    // The result of ChangeView is not used here; allow is only a local.
    FLogic.ChangeView(FLogic.ActivePageViewIndex(), allow);
}

void TFormMainW5Zel::ApplicationCloseQuery(QObject*, bool& CanClose) {
    // With nothing modified the close goes ahead; otherwise ChangeView may clear CanClose and stop
    // it.
    if (!FLogic.UIState() || !FLogic.UIState()->Modified()) return;
    FLogic.ChangeView(FLogic.ActivePageViewIndex(), CanClose);
}

// ---------------------------------------------------------------- view

// A showing task window bears its own name, then the main window's caption (program and device),
// so the installer can tell which window is open.
void TFormMainW5Zel::NameShowingWindow() {
    TBaseWindow* w = FShowingWindow;
    // Does nothing while no task window shows; the title is set only when it differs.
    if (!w) return;
    const QString title = Gettext(w->EnglishCaption()) + QStringLiteral(" - ") + windowTitle();
    if (w->windowTitle() != title) w->setWindowTitle(title);
}

void TFormMainW5Zel::RetranslateUI() {
    // Menu titles, task buttons, hints, the task windows' captions and menu items: every text
    // set with its English source (the controller's actions are done by then, and buttons bound
    // to actions follow them).
    for (QObject* o : findChildren<QObject*>()) TCommon::RetranslateSourceTexts(o);
    NameShowingWindow();
    // The port's caption is made while the program runs.
    DevicePortUpdatePerform();
    // The written time is shown again in the new language, but only once a write has happened.
    if (FSettingsWrittenAt.isValid()) ShowSettingsWritten(FSettingsWrittenAt);
    if (FReadingsPanel) FReadingsPanel->RetranslateUI();
}

void TFormMainW5Zel::UpdateCyclicValues() {
    TBindingEngine& b = FLogic.Bindings();
    b.ProcessBindingEvents(QString());
    const int errors = b.BindingErrorsCount(), exceptions = b.BindingExceptionsCount();
    // Once shown, the debug button stays visible. Example caption with 2 errors, 1 exception and
    // raising on: "EBindingError : 2 (+1)  Raise : 1".
    if (errors + exceptions > 0) {
        FBtnDebugBindingErrors->setVisible(true);
        const QString caption = Format("EBindingError : %d (+%d)  Raise : %d",
                                       {errors, exceptions, b.RaiseBindingErrors() ? 1 : 0});
        if (FBtnDebugBindingErrors->text() != caption) FBtnDebugBindingErrors->setText(caption);
    }
    NameShowingWindow();
    if (!FReadingsPanel) return;
    SetPanelCaption(FAdvPnlStatus, Gettext("Status:") + QLatin1Char(' ') + FReadingsPanel->StatusLabelCaption());
    TModuleW5* m = FLogic.ModuleW5();
    TVariable* fuel = m ? m->UIState().Var(QStringLiteral("ConfigFuelType")) : nullptr;
    SetPanelCaption(FAdvPnlConfig,
                    Gettext("Configuration:") + QLatin1Char(' ') + (fuel ? fuel->LockedFormatted() : QString()));
    QString version = NoValueText();
    QString color = QStringLiteral("black");
    // In bootloader mode the boot firmware version shows in red; with a compatible device, the
    // application version shows in black; otherwise the no-value text shows.
    if (m && FManager.BootloaderMode()) {
        version = m->GetBootFirmwareVersion(bfoFull);
        color = QStringLiteral("red");
    } else if (m && FManager.DeviceCompatible()) {
        version = m->GetAppFirmwareVersion(foFull);
    }
    SetPanelCaption(FAdvPnlVersion, Gettext("ECU version:") + QLatin1Char(' ') + version);
    const QString sheet = QStringLiteral("color:%1;").arg(color);
    // The style sheet is set only when the colour changes, since this runs on every tick.
    if (FAdvPnlVersion->styleSheet() != sheet) FAdvPnlVersion->setStyleSheet(sheet);
    FReadingsPanel->RecomputeStateLabel();
    // The OBD status also goes when the OBD function does, which changes none of its variables.
    FReadingsPanel->ShowOBDStatus();
    SetPanelCaption(FAdvPnlSwitch, Gettext("State:") + QLatin1Char(' ') + FReadingsPanel->StateLabelCaption());
    // A press on the panel works the fuel switch: say so, and why the car is on petrol.
    const QString reason = FReadingsPanel->StateReason();
    const QString switchHint = reason.isEmpty() ? TCtlReadingsPanel::SwitchHint()
                                                : reason + QLatin1Char('\n') + TCtlReadingsPanel::SwitchHint();
    if (FAdvPnlSwitch->toolTip() != switchHint) FAdvPnlSwitch->setToolTip(switchHint);
}

void TFormMainW5Zel::UpdateGUIToHardware() {
    TUIActiveFlags flags{};
    FController.UpdateUIToHardware(flags);
    if (FReadingsPanel) {
        // The AIO input panel shows for either the Plus or the Pro flag, the output panel only for
        // Pro.
        FReadingsPanel->ShowReadingsPanel(QStringLiteral("PanelMainAIOInput"), flags[uiPnlAIOPlus] || flags[uiPnlAIOPro]);
        FReadingsPanel->ShowReadingsPanel(QStringLiteral("PanelMainAIOOutput"), flags[uiPnlAIOPro]);
        for (const char* n : {"PanelMainOBDSTFT", "PanelMainOBDLambda", "PanelMainOBDUEGO", "PanelMainOBDRpm",
                              "PanelMainOBDMap"})
            FReadingsPanel->ShowReadingsPanel(QString::fromLatin1(n), flags[uiTabOBD]);
        FReadingsPanel->ShowFeatureButton(FReadingsPanel->OBDAdaptationVariable(), flags[uiTabOBD]);
        FReadingsPanel->FixReadingsPanelSize();
    }
    if (flags[uiAutoSetup]) {
        // The page attaches its dialog to the running procedure once its window shows.
        if (rPageAutoSetup) QTimer::singleShot(0, rPageAutoSetup, [] {
                if (rPageAutoSetup) rPageAutoSetup->ActAutoContinueExecute();
            });
        // The modified state is cleared before the auto-setup or injectors test action is
        // triggered.
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        FController.Action(QStringLiteral("ActConfigAutoSetup"))->trigger();
    } else if (flags[uiInjsTest]) {
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        FController.Action(QStringLiteral("ActDiagnosticInjectorsTest"))->trigger();
    }
}

void TFormMainW5Zel::UpdateUI(bool PageActive) {
    // Device readings are copied into the UI state only when the page is active; all pages update
    // either way.
    if (PageActive) FLogic.CopyFromDevState(snAppReadings, vcopyAll);
    FLogic.AllPagesUpdateUI();
}

void TFormMainW5Zel::UIStateChange(const TUIStateChange& Change) {
    // State changes are ignored during identification and in offline mode.
    if (FManager.InitCommunicationInProgress() || FManager.OffLineMode()) return;
    if (!FLogic.ActiveView()) {
        // With no active view, the write action's check mark follows the modified state.
        if (TGlobalUIState* ui = FLogic.UIState())
            FController.Action(QStringLiteral("ActSettingsWrite"))->setChecked(ui->Modified());
    } else {
        FLogic.ActiveView()->UIStateChange(Change);
    }
    // The automatic write needs all four: an authorised action, a modified state, auto-save on and
    // a write that the checks allow.
    if (FLogic.AuthorizedAction() && FLogic.UIState()->Modified() && FLogic.AutoSaveChanges() &&
        FLogic.CheckSettingsAction(sbWrite))
        FLogic.PerformSettingsAction(sbWrite);
}

void TFormMainW5Zel::CheckErrorsWarning() {
    if (FReadingsPanel) FReadingsPanel->CheckErrorsWarning();
}

// ---------------------------------------------------------------- events

void TFormMainW5Zel::ReleaseTaskButtons() {
    // Unpressing every task button and clearing the focus removes the pressed look a click or a
    // modal window can leave.
    for (QPushButton* b : FGdPActions->findChildren<QPushButton*>()) b->setDown(false);
    if (QWidget* f = focusWidget()) f->clearFocus();
}

bool TFormMainW5Zel::eventFilter(QObject* Watched, QEvent* Event) {
    // The logo, status and switch events are consumed here; a Leave is handled and still passed
    // on.
    if (Watched == FSelImCompanyLogo && Event->type() == QEvent::MouseButtonRelease) {
        ActMainHelpAbout();
        return true;
    }
    if (Watched == FAdvPnlStatus && Event->type() == QEvent::MouseButtonDblClick) {
        FController.Action(QStringLiteral("ActDeviceConnect"))->trigger();
        return true;
    }
    if (Watched == FAdvPnlSwitch && Event->type() == QEvent::MouseButtonPress) {
        FController.PanelSwitchMouseDown(static_cast<QMouseEvent*>(Event)->button());
        return true;
    }
    if (Event->type() == QEvent::Leave && qobject_cast<QPushButton*>(Watched) &&
        Watched->parent() == FGdPActions)
        ReleaseTaskButtons();
    return QMainWindow::eventFilter(Watched, Event);
}

void TFormMainW5Zel::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    // Nothing happens once closing has started or before the readings panel exists.
    if (FClosing || !FReadingsPanel) return;
    FReadingsPanel->ResizeStatusPanel();
    // The column's width follows once the resize is over, not on every step of a drag.
    if (FFixSizePosted || !Common) return;
    FFixSizePosted = true;
    Common->InvokeLater(this, [this] { ActInvLaterFixControlsSize(); });
}

void TFormMainW5Zel::ActInvLaterFixControlsSize() {
    FFixSizePosted = false;
    if (FClosing || !FReadingsPanel) return;
    // The object is held for the rest of the method.
    TTimersStopped stopped(FLogic, QStringLiteral("ResizeMainContents"));
    // While a task window shows, the column is in it.
    if (FShowingWindow) FitReadingsColumn(FShowingWindow, FShowingWindow->MainPanelReadings());
    else FitReadingsColumn(this, FMainPanelReadings);
    // The active page resizes its controls after the column has its new width.
    if (TBasePage* page = FLogic.ActivePage()) page->UpdateControlSize(nullptr);
}

void TFormMainW5Zel::FitReadingsColumn(QWidget* Owner, QWidget* Host) {
    if (FClosing || !FReadingsPanel || !Owner || !Host) return;
    // The width follows the owner in the 220 to 1016 ratio but never drops below the design width:
    // at 1016 px it is 220, and at 1920 px it is 1920 * 220 / 1016 = 415.7, rounded to 416.
    const int width = std::max(TCtlReadingsPanel::DesignWidth, int(std::lround(Owner->width() * 220.0 / 1016.0)));
    Host->setFixedWidth(width);
    FReadingsPanel->ResizeReadingsPanel(Owner->width());
    FReadingsPanel->FixReadingsPanelSize();
}

void TFormMainW5Zel::PowerSuspend() {
    // Already offline: there is no link to break.
    if (FManager.OffLineMode()) return;
    FController.MarkDeviceOffline(true, true);
    if (!Common) return;
    const QString text = Gettext("Connection with device has been broken. Switching to OFF-LINE mode.") +
                         QStringLiteral("\r\n\r\n") + Gettext("Press Retry to reconnect.");
    // The reconnection is posted, so it runs after the question's dialog has closed.
    if (Common->RetryCancelQuestion(text, QString(), true, true) == mrRetry)
        Common->InvokeLater(this, [this] { FController.ActDeviceConnectExecute(); });
}

bool TFormMainW5Zel::FormCloseQuery() {
    bool canClose = true;
    // The controller may refuse first; only then is the user asked.
    FController.FormCloseQuery(this, canClose);
    if (!canClose) return false;
    if (Common && !Common->YesNoQuestion(Gettext("Close application?"))) return false;
    // When the window is maximised, only the maximised and centred flags are saved and the stored
    // position keeps its earlier value.
    FConfig.SetMaximized(isMaximized());
    FConfig.SetPosCenter(isMaximized());
    if (!isMaximized()) {
        FConfig.SetPosTop(y());
        FConfig.SetPosLeft(x());
    }
    // The resize helper and both timers stop only once closing is certain.
    FMainResizeHelper->SetEnabled(false);
    FController.TimerMainStop(QStringLiteral("FormCloseQuery"));
    FController.TimerThreadStop();
    return true;
}

void TFormMainW5Zel::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    // FClosing is set only when the close is accepted; the resize and fit methods return early
    // once it is set.
    FClosing = true;
    Event->accept();
}

// The loaded buffer's channels and values show at once, even before the next tick.
void TFormMainW5Zel::UpdateFormAfterRecorderBufferLoad() {
    // Does nothing while the recorder page does not exist.
    if (!rPageRecorder) return;
    rPageRecorder->View()->RefreshValueLabels();
    // A loaded recording shows whole, even when it holds as many samples as the one before.
    rPageRecorder->View()->FitToWidth();
}

} // namespace w5
