// The controller's actions as the user reaches them: the main window's menus and tool bar, the
// task windows' buttons, the keys inside a shown modal task window, the keys an editor keeps,
// the radio groups of page actions and the texts after a language change.

#include "main_window_fixture.h"
#include "support/back_to_english.h"
#include "app/pages/page_model.h"
#include "support/qt_printers.h"

#include "ui/framework/base_page.h"
#include "ui/framework/editor_keys.h"
#include "ui/widgets/indicators.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace w5::test {
namespace {

// Every action reachable from the menu bar, submenus included.
QSet<QAction*> MenuActions(const QList<QAction*>& Actions) {
    // Each action is inserted before its submenu is walked, so a holder action counts as reachable
    // along with everything under it; the set keeps an action that several menus list only once.
    QSet<QAction*> out;
    for (QAction* a : Actions) {
        out.insert(a);
        if (QMenu* sub = a->menu()) out.unite(MenuActions(sub->actions()));
    }
    return out;
}

// The checked actions of a group, one text.
QString Checked(const QActionGroup* Group) {
    // The names of all checked actions are joined with commas, so an empty text means none is
    // checked and a text like "A,B" means two are, which is how the group test sees that exactly
    // one mark is kept.
    QStringList names;
    for (QAction* a : Group->actions())
        if (a->isChecked()) names << a->objectName();
    return names.join(QLatin1Char(','));
}

// Every test here treats the fixture's Windows[1] as the configuration window and looks actions up
// by object name through the controller.
class ControllerActions : public MainWindowFixture {
protected:
    TBaseWindow* Configuration() const { return Windows[1].get(); }
    QAction* Act(const char* Name) const { return Ctl->Action(QString::fromLatin1(Name)); }

    // Runs `Work` while the task window shows modally, the way the user has it in front of him.
    void WhileShowing(const char* WndClass, const std::function<void(TBaseWindow*)>& Work) {
        // The flag proves that the window was really shown and the work ran; without it a window
        // that never opened would let every expectation inside Work pass silently.
        bool ran = false;
        // Activating the window first makes key clicks and focus land in it, as they would for a
        // user looking at it.
        Main->WhileShown = [&](TBaseWindow* w) {
            Activate(w);
            Work(w);
            ran = true;
        };
        // The hook is cleared once ShowTaskWindow returns because it captures this call's locals
        // by reference; a later show would otherwise call into a dead frame.
        Main->ShowTaskWindow(QString::fromLatin1(WndClass));
        Main->WhileShown = nullptr;
        EXPECT_TRUE(ran);
    }

    // Two pages of the configuration window, so that its page keys really turn its notebook: a
    // basic page of the test's own (the engine-configuration pages are left out) and the model page.
    void AddConfigurationPages() {
        // Only these two pages are put in the notebook, so a page key for any other configuration
        // page cannot make it current.
        FBasic = TBasePage::Create<TTestPage>(Configuration(), QStringLiteral("PageConfigBasic"), Logic.ModuleW5());
        FModel = Configuration()->findChild<TrPageModel*>(QString(), Qt::FindChildrenRecursively);
        // A failed ASSERT here returns only from this helper, not from the test, so callers go on
        // with FModel null.
        ASSERT_TRUE(FModel);
    }
    bool Shows(const TBasePage* Page) const {
        // True only when the notebook's current widget contains the page's panel; a notebook with
        // no current widget counts as showing neither page.
        QWidget* current = Configuration()->NtBView()->currentWidget();
        return current && current->isAncestorOf(Page->PnlPage());
    }

    // Both stay null until AddConfigurationPages runs.
    TTestPage* FBasic = nullptr;
    TBasePage* FModel = nullptr;
};

// Menu membership and bar membership are collected separately because hidden actions must be on
// neither, while elsewhere-kinds may still sit on a bar.
TEST_F(ControllerActions, EveryCommandOfTheTableIsInAMenuAndNoHiddenKeyIsShown) {
    const QSet<QAction*> inMenus = MenuActions(Main->menuBar()->actions());
    // The bars are the main tool bar plus each task window's settings bar, where a window has one.
    QSet<QAction*> onBars = MenuActions(Main->MainToolBar()->actions());
    for (const auto& w : Windows)
        if (QToolBar* bar = w->PageActions()->SettingsButtons()) onBars.unite(MenuActions(bar->actions()));
    for (QAction* a : Ctl->ActionManagerMain()) {
        SCOPED_TRACE(a->objectName().toStdString());
        const TActionKind kind = TController::ActionKind(a);
        const QString page = a->property("Page").toString();
        // A command tied to a page that has no window is excused, since there is nothing for a
        // menu entry to open.
        if (kind == akCommand && (page.isEmpty() || TFormMainW5Zel::PageHasWindow(page))) {
            EXPECT_TRUE(inMenus.contains(a)) << "a command that no menu offers";
        }
        if (kind == akElsewhere || kind == akNotOffered || kind == akHidden) {
            EXPECT_FALSE(inMenus.contains(a));
        }
        if (kind == akHidden) {
            EXPECT_FALSE(onBars.contains(a));
        }
    }
    // Holders are the titles of their lists.
    EXPECT_EQ(Act("ActDevicePort")->menu(), Main->PortMenu());
    // The holder actions carry the main window's own menus, so the menu bar entry, the tool button
    // and the actions inside all share one list.
    EXPECT_EQ(Act("ActMenuLanguageSelect")->menu(), Main->LanguageMenu());
    EXPECT_TRUE(Main->LanguageMenu()->actions().contains(Act("ActLanguageCzech")));
    EXPECT_TRUE(Act("ActMenuInstallDocumentation")->menu()->actions().contains(Act("ActInstallSchemas")));
    EXPECT_TRUE(Main->findChild<QToolButton*>(QStringLiteral("AdvGwBLanguage"))->menu() == Main->LanguageMenu());
    // The View menu is the main window's to hide.
    EXPECT_TRUE(inMenus.contains(Act("ActMenuViewSelect")));
    // The View holder is in a menu but must report itself invisible.
    EXPECT_FALSE(Act("ActMenuViewSelect")->isVisible());
}

// One row per action: the short hint expected as tool tip and the long one as status tip; an empty
// status tip means none is set.
struct THintCase {
    const char* Action;
    const char* ToolTip;
    const char* StatusTip;
};

// For ActDeviceReset the tool tip still reads "Reset device" because QAction falls back to its
// text when no tool tip is set.
TEST_F(ControllerActions, HintsAreShortAsToolTipAndLongAsStatusTip) {
    const THintCase cases[] = {
        {"ActFileExit", "Exit program", "Quits the application"},
        {"ActSettingsRead", "Read settings", "Read settings"},
        {"ActDeviceReset", "Reset device", ""}, // no hint: Qt shows the caption
    };
    for (const THintCase& c : cases) {
        SCOPED_TRACE(c.Action);
        EXPECT_EQ(Act(c.Action)->toolTip(), QString::fromLatin1(c.ToolTip));
        EXPECT_EQ(Act(c.Action)->statusTip(), QString::fromLatin1(c.StatusTip));
    }
}

// A key, its modifiers and the action that pressing them inside the shown window must trigger.
struct TKeyCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Action;
};

TEST_F(ControllerActions, KeysReachTheirActionsInsideAShownTaskWindow) {
    AddConfigurationPages();
    // The settings commands take keys only while they show, with auto-save off.
    Act("ActSettingsAutoSave")->setChecked(false);
    // The auto-save change only reaches the settings commands once the GUI is brought up to the
    // hardware state.
    Main->UpdateGUIToHardware();
    const TKeyCase cases[] = {
        {Qt::Key_F7, Qt::NoModifier, "ActConfigBasic"},
        {Qt::Key_F9, Qt::NoModifier, "ActCalibrationModel"},
        {Qt::Key_F8, Qt::NoModifier, "ActConfigStrategies"},
        {Qt::Key_F10, Qt::NoModifier, "ActCalibrationMap"},
        {Qt::Key_F11, Qt::NoModifier, "ActCalibrationCorrections"},
        {Qt::Key_F10, Qt::AltModifier, "ActCalibrationSetModel"},
        {Qt::Key_F2, Qt::AltModifier, "ActDiagnosticClearErrors"},
        {Qt::Key_D, Qt::ControlModifier, "ActFactorySettings"},
        {Qt::Key_J, Qt::ControlModifier, "ActSettingsRead"},
        {Qt::Key_K, Qt::ControlModifier, "ActSettingsWrite"},
        {Qt::Key_L, Qt::ControlModifier, "ActSettingsStandard"},
        {Qt::Key_E, Qt::ControlModifier, "ActDeviceOffLine"},
    };
    // A page is recorded only when one of the two added pages is current; after F8 the model page
    // may still be showing, so only the first two marks are checked.
    QStringList pages;
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) {
        for (const TKeyCase& c : cases) {
            SCOPED_TRACE(c.Action);
            QSignalSpy triggered(Act(c.Action), &QAction::triggered);
            // Every key is sent to the window's page button grid, and each must trigger its action
            // exactly once.
            QTest::keyClick(w->GdPActions(), c.Key, c.Modifiers);
            EXPECT_EQ(triggered.count(), 1);
            if (Shows(FBasic)) pages << QStringLiteral("basic");
            if (Shows(FModel)) pages << QStringLiteral("model");
        }
    });
    // F7 turned the notebook to the basic page, F9 to the model page; Ctrl+E went off-line.
    EXPECT_EQ(pages.mid(0, 2), (QStringList{QStringLiteral("basic"), QStringLiteral("model")}));
    // Ctrl+E is the last case, so the manager and the action's check mark both end in off-line
    // mode.
    EXPECT_TRUE(Mgr.OffLineMode());
    EXPECT_TRUE(Act("ActDeviceOffLine")->isChecked());
    // The OBD window's page keys turn its own notebook (elsewhere they open that window).
    QStringList obdPages;
    // Here the notebook's current page name is taken after each Shift+F key, so the order of the
    // list proves each key turned the notebook.
    WhileShowing("TWndOBD", [&](TBaseWindow* w) {
        for (const TKeyCase& c : {TKeyCase{Qt::Key_F2, Qt::ShiftModifier, "ActOBDTroubleCodes"},
                                  TKeyCase{Qt::Key_F3, Qt::ShiftModifier, "ActOBDAdaptation"},
                                  TKeyCase{Qt::Key_F1, Qt::ShiftModifier, "ActOBDLiveData"}}) {
            SCOPED_TRACE(c.Action);
            QSignalSpy triggered(Act(c.Action), &QAction::triggered);
            QTest::keyClick(w->GdPActions(), c.Key, c.Modifiers);
            EXPECT_EQ(triggered.count(), 1);
            if (QWidget* current = w->NtBView()->currentWidget()) obdPages << current->objectName();
        }
    });
    EXPECT_EQ(obdPages, (QStringList{QStringLiteral("PageOBDTroubleCodes"), QStringLiteral("PageOBDAdaptation"),
                                     QStringLiteral("PageOBDLiveData")}));
}

TEST_F(ControllerActions, F1OpensTheProgramInformationAndTheStatusActionKeepsNoKey) {
    // With no key of its own, the status action leaves F1 free for the program information.
    EXPECT_TRUE(Act("ActDeviceStatus")->shortcut().isEmpty());
    QStringList opened;
    // A zero timer is armed before each key press, so that the next event processing finds the
    // modal box the key opened, records its name and closes it, letting the key click return.
    const auto closeTheBox = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget* d = QApplication::activeModalWidget()) {
                opened << d->objectName();
                d->close();
            }
        });
    };
    // The main window is shown and activated so that the first F1 reaches it rather than a task
    // window.
    Main->show();
    Activate(Main.get());
    closeTheBox();
    QTest::keyClick(Main.get(), Qt::Key_F1);
    WhileShowing("TWndDiagnostics", [&](TBaseWindow* w) {
        closeTheBox();
        QTest::keyClick(w->GdPActions(), Qt::Key_F1);
    });
    // Both presses, from the main window and from inside a task window, must open the same box.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("DlgHelpAbout"), QStringLiteral("DlgHelpAbout")}));
}

// Where the focus is when Enter, Space or Esc is pressed, and whether the page's key command runs.
struct TEditorKeyCase {
    const char* Focus;
    Qt::Key Key;
    const char* Action;
    // Whether the key passes the focused widget and reaches the page action; false means the
    // editor keeps it.
    bool Triggers;
};

TEST_F(ControllerActions, EnterSpaceAndEscStayWithTheFocusedEditorAndOtherwiseReachThePageKeys) {
    // What the model page asks for while it is edited by hand.
    Act("ActHiddenModelManualWrite")->setShortcut(QKeySequence(Qt::Key_Return));
    // Each hidden action is given the key the model page uses while edited by hand.
    Act("ActHiddenModelManualRead")->setShortcut(QKeySequence(Qt::Key_Escape));
    Act("ActHiddenSwitchFuel")->setShortcut(QKeySequence(Qt::Key_Space));
    // They are enabled too, since a disabled action's shortcut does not trigger it.
    for (const char* n : {"ActHiddenModelManualWrite", "ActHiddenModelManualRead", "ActHiddenSwitchFuel"})
        Act(n)->setEnabled(true);
    // Line, list, spin and text editors keep Enter and Space; a plain button and the page buttons
    // let Enter, Space and Esc reach the page.
    const TEditorKeyCase cases[] = {
        {"Line", Qt::Key_Return, "ActHiddenModelManualWrite", false},
        {"Line", Qt::Key_Space, "ActHiddenSwitchFuel", false},
        {"List", Qt::Key_Return, "ActHiddenModelManualWrite", false},
        {"List", Qt::Key_Space, "ActHiddenSwitchFuel", false},
        {"EditableList", Qt::Key_Return, "ActHiddenModelManualWrite", false},
        {"EditableList", Qt::Key_Space, "ActHiddenSwitchFuel", false},
        {"Spin", Qt::Key_Return, "ActHiddenModelManualWrite", false},
        {"Spin", Qt::Key_Space, "ActHiddenSwitchFuel", false},
        {"Text", Qt::Key_Return, "ActHiddenModelManualWrite", false},
        {"Text", Qt::Key_Space, "ActHiddenSwitchFuel", false},
        {"Button", Qt::Key_Return, "ActHiddenModelManualWrite", true},
        {"Button", Qt::Key_Space, "ActHiddenSwitchFuel", true},
        {"Button", Qt::Key_Escape, "ActHiddenModelManualRead", true},
        {"PageButtons", Qt::Key_Return, "ActHiddenModelManualWrite", true},
        {"PageButtons", Qt::Key_Escape, "ActHiddenModelManualRead", true},
        // Last: an Esc the line edit does not use goes on to the window, which closes.
        {"Line", Qt::Key_Escape, "ActHiddenModelManualRead", false},
    };
    // The editors are built on a panel laid over the window's view, and the page button grid is
    // taken as it is.
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) {
        auto* panel = new QWidget(w->PnlView());
        auto* column = new QVBoxLayout(panel);
        QHash<QString, QWidget*> focus;
        focus[QStringLiteral("Line")] = new QLineEdit(panel);
        auto* list = new QComboBox(panel);
        list->addItems({QStringLiteral("LPG"), QStringLiteral("CNG")});
        focus[QStringLiteral("List")] = list;
        auto* editable = new QComboBox(panel);
        editable->setEditable(true);
        focus[QStringLiteral("EditableList")] = editable;
        focus[QStringLiteral("Spin")] = new QSpinBox(panel);
        focus[QStringLiteral("Text")] = new QPlainTextEdit(panel);
        focus[QStringLiteral("Button")] = new QPushButton(QStringLiteral("Button"), panel);
        focus[QStringLiteral("PageButtons")] = w->GdPActions();
        // Only the widgets created on the panel go into its column; the page button grid stays in
        // its own layout.
        for (QWidget* e : focus)
            if (e->parentWidget() == panel) column->addWidget(e);
        // The panel covers the whole view and is raised so that every editor is visible and can
        // take focus.
        panel->setGeometry(w->PnlView()->rect());
        panel->show();
        panel->raise();
        for (const TEditorKeyCase& c : cases) {
            SCOPED_TRACE(std::string(c.Focus) + " " + c.Action);
            // Focus may land on a child rather than on the target, such as the line edit inside an
            // editable list, hence the ancestor check while waiting.
            QWidget* target = focus.value(QString::fromLatin1(c.Focus));
            target->setFocus();
            ASSERT_TRUE(EventsUntil([&] {
                QWidget* f = QApplication::focusWidget();
                return f == target || target->isAncestorOf(f);
            }, 2000));
            QSignalSpy triggered(Act(c.Action), &QAction::triggered);
            // The key goes to whichever widget actually holds focus, so an editable list's inner
            // editor receives it as a user's key would.
            QTest::keyClick(QApplication::focusWidget(), c.Key);
            EXPECT_EQ(triggered.count(), c.Triggers ? 1 : 0);
            // Space opens a list's pop-up, which would keep the next keys to itself.
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
        // The final Esc from the line edit reached the window and closed it.
        EXPECT_FALSE(w->isVisible());
    });
}

TEST_F(ControllerActions, AnOpenListKeepsEnter) {
    Act("ActHiddenModelManualWrite")->setShortcut(QKeySequence(Qt::Key_Return));
    Act("ActHiddenModelManualWrite")->setEnabled(true);
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) {
        auto* list = new QComboBox(w->PnlView());
        list->addItems({QStringLiteral("LPG"), QStringLiteral("CNG")});
        list->show();
        list->setFocus();
        // The pop-up's view is waited for, because keys sent before it shows would go to the
        // closed list instead.
        list->showPopup();
        QWidget* popup = list->view();
        ASSERT_TRUE(EventsUntil([&] { return popup->isVisible(); }, 2000));
        QSignalSpy triggered(Act("ActHiddenModelManualWrite"), &QAction::triggered);
        // Down moves from LPG to CNG and Enter picks it, so the index ends at 1 while the Enter
        // shortcut never fires.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_EQ(list->currentIndex(), 1) << "Enter chose the item";
    });
    // The keypad's Enter is Enter; with Ctrl or Alt the key is a shortcut's.
    EXPECT_TRUE(TEditorKeys::IsEditorKey(Qt::Key_Enter, Qt::KeypadModifier));
    // A modifier turns Return into a shortcut key that editors do not keep.
    EXPECT_FALSE(TEditorKeys::IsEditorKey(Qt::Key_Return, Qt::ControlModifier));
}

TEST_F(ControllerActions, APageGroupKeepsExactlyOneCheckedActionWhenAChangeIsRefused) {
    AddConfigurationPages();
    QActionGroup* group = Act("ActConfigBasic")->actionGroup();
    ASSERT_NE(group, nullptr);
    QStringList marks;
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) {
        // The group's marks are read after every key, so a refusal that left no mark or two marks
        // would show in the list.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(w->GdPActions(), key);
            marks << Checked(group);
        };
        press(Qt::Key_F7);
        // The page-change hook is saved and restored, so the last two presses run with changes
        // allowed again.
        const auto allowed = Logic.OnCanChangePage;
        Logic.OnCanChangePage = [] { return false; }; // e.g. the injectors test runs
        press(Qt::Key_F9);  // refused: the basic page stays, and so does its mark
        press(Qt::Key_F7);  // the current page's own key, refused: its mark stays
        Logic.OnCanChangePage = allowed;
        press(Qt::Key_F9);
        press(Qt::Key_F9);  // again: the model page stays current and checked
        EXPECT_TRUE(Shows(FModel));
    });
    const QString basic = QStringLiteral("ActConfigBasic"), model = QStringLiteral("ActCalibrationModel");
    // Traced: F7 marks basic, the refused F9 and F7 keep basic, the allowed F9 moves to model and
    // the repeated F9 keeps model.
    EXPECT_EQ(marks, (QStringList{basic, basic, basic, model, model}));
}

TEST_F(ControllerActions, SettingsButtonsOfTheTaskWindowsShowOnlyWhileAutoSaveIsOff) {
    // The window at index 2 has no settings bar at all.
    EXPECT_EQ(Windows[2]->PageActions()->SettingsButtons(), nullptr) << "the display window holds no settings";
    QToolBar* bar = Configuration()->PageActions()->SettingsButtons();
    ASSERT_NE(bar, nullptr);
    QWidget* write = bar->widgetForAction(Act("ActSettingsWrite"));
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(Act("ActSettingsAutoSave")->isChecked()) << "auto-save is on at start";
    // Each flag starts at the opposite of what is expected, so a callback that never ran fails the
    // checks below.
    bool shownWithAutoSave = true, shownWithout = false, onMainBar = true;
    // isVisibleTo asks whether the button would show within the window, independent of whether the
    // window is on screen.
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) { shownWithAutoSave = write->isVisibleTo(w); });
    Act("ActSettingsAutoSave")->setChecked(false);
    // The GUI is updated again so that the settings bar takes in auto-save being off before the
    // second show.
    Main->UpdateGUIToHardware();
    WhileShowing("TWndConfiguration", [&](TBaseWindow* w) { shownWithout = write->isVisibleTo(w); });
    Main->show();
    // With auto-save off, the main tool bar shows the write button as well.
    onMainBar = Main->MainToolBar()->widgetForAction(Act("ActSettingsWrite"))->isVisible();
    EXPECT_FALSE(shownWithAutoSave);
    EXPECT_TRUE(shownWithout);
    EXPECT_TRUE(onMainBar);
    // The window at index 3 has a settings bar of three actions; it is used without a null check.
    EXPECT_EQ(Windows[3]->PageActions()->SettingsButtons()->actions().size(), 3);
}

// The texts a language change must reach: actions, menus, task buttons and windows, the status
// panel, and a feature button of the readings column with its variable's description and hint.
struct TTexts {
    // The expected texts in a fixed order, compared field by field.
    QString Load, Read, ReadTip, ExitTip, ExitStatus, FileTitle, LoadButton, Language, Window, BasicButton, Status,
        Feature, FeatureHint, FeatureState, Group, StateHint;
    // The defaulted comparison checks every field, so one untranslated text fails the whole
    // record.
    bool operator==(const TTexts&) const = default;
    // Google Test prints a mismatching record through this, as its texts joined with " | ".
    friend void PrintTo(const TTexts& t, std::ostream* os) {
        *os << QStringList{t.Load,     t.Read,      t.ReadTip, t.ExitTip,    t.ExitStatus,
                           t.FileTitle, t.LoadButton, t.Language, t.Window, t.BasicButton,
                           t.Status,   t.Feature,   t.FeatureHint, t.FeatureState, t.Group, t.StateHint}
                   .join(QStringLiteral(" | "))
                   .toStdString();
    }
};

TEST_F(ControllerActions, ALanguageChangeTranslatesCaptionsHintsMenusButtonsAndWindowsAndBack) {
    TBackToEnglish backToEnglish;
    QMenu* file = Main->findChild<QMenu*>(QStringLiteral("MnuFile"));
    auto* loadButton = Main->findChild<QPushButton*>(QStringLiteral("AdvGwBLoadConfig"));
    auto* languageButton = Main->findChild<QToolButton*>(QStringLiteral("AdvGwBLanguage"));
    auto* basicButton = Configuration()->findChild<QToolButton*>(QStringLiteral("BtnConfigBasic"));
    auto* status = Main->findChild<QLabel*>(QStringLiteral("AdvPnlStatus"));
    auto* feature = Main->findChild<QPushButton*>(QStringLiteral("BtnFeature_LocalInjectorsCorrActive"));
    auto* rpm = Main->findChild<TExpanderPanel*>(QStringLiteral("PanelMainReadingsRPM"));
    auto* state = Main->findChild<QLabel*>(QStringLiteral("LblSystemState"));
    // All these widgets must be found before any text is read from them.
    ASSERT_TRUE(file && loadButton && languageButton && basicButton && status && feature && rpm && state);
    // Off-line mode gives the status panel a known text in every language.
    Mgr.SetOffLineMode(true);
    Ctl->ShowStatusLabel(); // as the controller's tick shows it
    // Cyclic values are refreshed before reading, since the readings column updates its texts
    // there; the feature hint is split at " - ", so "Injectors corrections - disabled" gives the
    // description "Injectors corrections" and the state "disabled".
    const auto texts = [&] {
        Main->UpdateCyclicValues();
        return TTexts{Act("ActFileLoadConfig")->text(),  Act("ActSettingsRead")->text(),
                      Act("ActSettingsRead")->toolTip(), Act("ActFileExit")->toolTip(),
                      Act("ActFileExit")->statusTip(),   file->title(),
                      loadButton->text(),                languageButton->text(),
                      Configuration()->windowTitle(),    basicButton->text(),
                      status->text(),                    feature->text(),
                      feature->toolTip().section(QStringLiteral(" - "), 0, 0),
                      feature->toolTip().section(QStringLiteral(" - "), 1),
                      rpm->Caption(), state->toolTip()};
    };
    // The English texts are taken once and used as the target every time English is chosen again.
    const TTexts english = texts();
    EXPECT_EQ(english, (TTexts{"Load settings", "Read", "Read settings", "Exit program", "Quits the application", "File",
                               "LOAD CONFIGURATION", "Language", "CONFIGURATION", "Basic [F7]", "Status: OFF-LINE",
                               "INJ*", "Injectors corrections", "disabled", "RPM [r/min]",
                               "State of the gas system, as the ECU reports it"}));
    // Each language names its action suffix and the full record its texts must read.
    const std::pair<const char*, TTexts> languages[] = {
        {"German", TTexts{"Einstellungen laden", "Lesen", "Einstellungen lesen", "Programm beenden",
                          "Beendet das Programm", "Datei", "KONFIGURATION LADEN", "Sprache", "KONFIGURATION",
                          "Basis [F7]", "Status: OFFLINE", "INJ*", "Injektorkorrekturen", "deaktiviert",
                          "Drehzahl [U/min]", "Zustand der Gasanlage, wie ihn das Steuergerät meldet"}},
        {"Polish", TTexts{"Wczytaj ustawienia", "Odczytaj", "Odczytaj ustawienia", "Zakończ program",
                          "Zamyka aplikację", "Plik", "WCZYTAJ KONFIGURACJĘ", "Język", "KONFIGURACJA",
                          "Podstawowe [F7]", "Status: OFF-LINE", "INJ*", "Korekty wtryskiwaczy", "wyłączona",
                          "Obroty [obr/min]", "Stan instalacji gazowej zgłaszany przez sterownik"}},
    };
    // The readings rows' descriptions and hints come from their variables, which follow the language.
    const auto rowTexts = [&] {
        // Only description labels with text are taken, each with its row's hint, and sorted so
        // that the order of the children cannot matter.
        QStringList out;
        for (QLabel* l : Main->MainPanelReadings()->findChildren<QLabel*>())
            if (l->objectName().startsWith(QStringLiteral("LblDesc_")) && !l->text().isEmpty())
                out << l->objectName() + QLatin1Char('=') + l->text() + QLatin1Char('|') + l->parentWidget()->toolTip();
        out.sort();
        return out;
    };
    const QStringList englishRows = rowTexts();
    // The fuel trim row's hint, or an empty text when that row is absent.
    const auto trimHint = [&] {
        auto* l = Main->MainPanelReadings()->findChild<QLabel*>(QStringLiteral("LblDesc_OBDLtFtB1"));
        return l ? l->parentWidget()->toolTip() : QString();
    };
    EXPECT_EQ(trimHint(), QStringLiteral("Long term fuel trim (LTFT) - Bank 1 / Bank 2"));
    // The trim hint is checked per language because it comes from the row's variable rather than
    // from an action.
    const std::map<QString, QString> trimHints = {
        {QStringLiteral("German"), QStringLiteral("Langzeit-Kraftstofftrimm (LTFT) - Bank 1 / Bank 2")},
        {QStringLiteral("Polish"), QStringLiteral("Długoterminowa korekta paliwa (LTFT) - bank 1 / bank 2")}};
    for (const auto& [language, translated] : languages) {
        SCOPED_TRACE(language);
        // For example "German" gives the action ActLanguageGerman.
        const QString action = QStringLiteral("ActLanguage") + QString::fromLatin1(language);
        Ctl->Action(action)->trigger();
        // The configuration must store the language the common texts now use.
        EXPECT_EQ(Config.Language(), Common->GetLanguageShort());
        EXPECT_EQ(texts(), translated);
        EXPECT_TRUE(Ctl->Action(action)->isChecked());
        EXPECT_EQ(trimHint(), trimHints.at(QString::fromLatin1(language)));
        // Each language is left by choosing English, so every round starts from the same English
        // texts.
        Act("ActLanguageEnglish")->trigger();
        EXPECT_EQ(texts(), english);
        // After returning, every readings row must be English again, not only the few sampled
        // texts.
        EXPECT_EQ(rowTexts(), englishRows);
        EXPECT_TRUE(Act("ActLanguageEnglish")->isChecked());
        // Only one language action stays checked after the switch back.
        EXPECT_FALSE(Ctl->Action(action)->isChecked());
    }
}

} // namespace
} // namespace w5::test
