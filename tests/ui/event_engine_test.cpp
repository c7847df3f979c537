/*
 * Tests an event engine that joins one events module to several pages holding controls with the
 * same names. The module builds its own prototype controls, registers handlers by control name and
 * binds variables in FormCreate. Each page builds only some of those controls and wires them to
 * the module. During a handler, a TEventBracket makes the sender's page the target, so PageControl
 * reaches that page's control of the same name. The fixture creates the variables, then the
 * module, then the pages, and the tests check that state is reset after every event, misuse or
 * failure.
 */
#include "ui/framework/event_engine.h"
#include "support/qt_printers.h"

#include "ui/framework/base_events.h"
#include "ui/framework/base_page.h"
#include "variables/variable_list.h"
#include "test_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace w5;

namespace {

// One group of settings controls shared by the pages: a mode list and a flag, both bound, and a
// name edit with a handler only.
class TTestEvents : public TBaseEvents {
    Q_OBJECT
public:
    // Selects how the name handler fails: not at all, by throwing inside a TEventBracket, or by
    // throwing after a bare BeginEvent that is never ended.
    enum TFailure { fNone, fInsideBracket, fAfterBeginEvent };

    TTestEvents(TVariable* AMode, TVariable* AFlag) : Mode(AMode), Flag(AFlag) {
        setObjectName("TestEvents");
        CmBMode = Make<QComboBox>("CmBMode");
        CmBMode->addItems({"Off", "Low", "High"});
        ChBFlag = Make<QCheckBox>("ChBFlag");
        EdtName = Make<QLineEdit>("EdtName");
        // The int argument passed to the handlers is ignored by both handlers.
        SetControlEvent(CmBMode, "OnChange", [this](QObject* Sender, int) { CmBModeChange(Sender); });
        SetControlEvent(EdtName, "OnChange", [this](QObject* Sender, int) { EdtNameChange(Sender); });
    }

    // Runs with the page that forwarded the call as its target page. PageControl gives that page's
    // flag, and the guard skips a page without one.
    void UpdateControlColors() override {
        Served << "colors:" + TargetPage()->objectName();
        if (auto* flag = PageControl<QCheckBox>(ChBFlag)) flag->setToolTip("recoloured");
    }

    TVariable* Mode;
    TVariable* Flag;
    QComboBox* CmBMode;
    QCheckBox* ChBFlag;
    QLineEdit* EdtName;
    QStringList Served;
    // Stays -1 until the mode handler has run once.
    int ModeSeenByHandler = -1;
    TFailure Failure = fNone;

protected:
    void FormCreate() override {
        TBaseEvents::FormCreate();
        // The combo's item index maps to the array {0, 10, 20}, so index 2 stands for the value 20
        // and back.
        EventEngine->Bind(Mode, CmBMode, "ItemIndex", {boReadWrite, boIntArray}, "OnChange")->SetArray({0, 10, 20}, 10);
        // The flag writes back on OnClick, so a click on any page's checkbox sets the variable.
        EventEngine->Bind(Flag, ChBFlag, "Checked", {boReadWrite, boBoolValue}, "OnClick");
    }

private:
    template <class W> W* Make(const char* name) {
        // The prototype controls belong to the module, not to any page.
        auto* w = new W(this);
        w->setObjectName(name);
        return w;
    }

    // The flag is offered only while a mode is chosen, on the page that has the flag.
    void CmBModeChange(QObject* Sender) {
        // The bracket sets the target page to the sender's page for the handler's scope and ends
        // the event when it leaves scope, a throw included.
        TEventBracket event(this, Sender);
        Served << TargetPage()->objectName();
        ModeSeenByHandler = Mode->IntValue();
        // Has guards pages without a flag. The flag is enabled only for index 1 or 2, not for
        // "Off".
        if (Has(ChBFlag)) PageControl<QCheckBox>(ChBFlag)->setEnabled(PageControl<QComboBox>(CmBMode)->currentIndex() > 0);
    }

    void EdtNameChange(QObject* Sender) {
        if (Failure == fAfterBeginEvent) {
            // Opens an event without a bracket and then throws, so nothing here ends it. The
            // engine itself must clear it.
            EventEngine->BeginEvent(this, Sender);
            throw EError("name refused");
        }
        TEventBracket event(this, Sender);
        Served << "name:" + TargetPage()->objectName();
        if (Failure == fInsideBracket) throw EError("name refused");
    }
};

// A page with some of the group's controls; its view operations go to the events modules.
class TTestPage : public TBasePage {
    Q_OBJECT
public:
    // Builds only the listed controls on the page panel and then wires them. Wiring throws if a
    // control that has a handler is already wired to another page.
    TTestPage(const QString& Name, std::initializer_list<const char*> Controls) : TBasePage(nullptr) {
        setObjectName(Name);
        setWindowTitle(Name);
        // Each name becomes a QString, so == compares the text and not pointers.
        for (const QString c : Controls) {
            if (c == "CmBMode") Make<QComboBox>("CmBMode")->addItems({"Off", "Low", "High"});
            if (c == "ChBFlag") Make<QCheckBox>("ChBFlag");
            if (c == "EdtName") Make<QLineEdit>("EdtName");
        }
        EventEngine->WireEvents(this);
    }
    // Gives null when the named control is missing or is of another class.
    template <class W> W* Control(const char* name) const { return qobject_cast<W*>(FindComponent(this, name)); }

    // The view operations are passed to the engine's wrapper for this page. SetThreadOptions,
    // SettingsAction and UpdateUI stay here, because the wrapper's UpdateUI throws when called.
    void PrepareControls(TResizeHelper* AHelper) override { EventEngine->Wrapper(this)->PrepareControls(AHelper); }
    void UpdateControlColors() override { EventEngine->Wrapper(this)->UpdateControlColors(); }
    void UpdateControlSize(QWidget* AControl) override { EventEngine->Wrapper(this)->UpdateControlSize(AControl); }
    void RetranslateUI() override { EventEngine->Wrapper(this)->RetranslateUI(); }
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override { EventEngine->Wrapper(this)->UpdateCyclicValues(); }
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override { EventEngine->Wrapper(this)->UpdateGUIToHardware(); }
    void UpdateUI(bool) override {}

private:
    template <class W> W* Make(const char* name) {
        auto* w = new W(PnlPage());
        w->setObjectName(name);
        return w;
    }
};

// A page whose control carries a group's name but is of another class.
class TWrongPage : public QWidget {
public:
    // A plain QWidget rather than a TBasePage. It takes ownership of the control and gives it one
    // of the group's names with the wrong class.
    TWrongPage(const char* ControlName, QWidget* Control) {
        setObjectName("PageWrong");
        Control->setParent(this);
        Control->setObjectName(ControlName);
    }
};

class EventEngineTest : public ::testing::Test {
protected:
    // Members come first, then the module with its bindings, then the pages that wire against it,
    // since wiring looks up the module's handlers.
    void SetUp() override {
        mode = TByteVariable::CreateParam(&vars, "AppBasic:Mode", 10);
        flag = TByteVariable::CreateParam(&vars, "AppBasic:Flag", 0);
        events.reset(TBaseEvents::Create<TTestEvents>(mode, flag));
        // The pages share the flag; each holds its own part of the rest.
        one.reset(TBasePage::Create<TTestPage>("PageOne", std::initializer_list<const char*>{"CmBMode", "ChBFlag"}));
        two.reset(TBasePage::Create<TTestPage>("PageTwo", std::initializer_list<const char*>{"ChBFlag", "EdtName"}));
        // What the logic does with a registered page: its panel goes into the window's notebook.
        two->PnlPage()->setParent(&notebook);
    }

    QComboBox* Mode(TTestPage* page) { return page->Control<QComboBox>("CmBMode"); }
    static void Choose(QComboBox* c, int index) {
        c->setCurrentIndex(index);
        // QComboBox emits activated only on user interaction, so the pick is imitated by emitting
        // it after setting the index.
        emit c->activated(index);
    }
    // A call that does not throw yields "<no error>", so it fails as a text mismatch instead of
    // ending the test.
    static QString Error(const std::function<void()>& f) {
        try {
            f();
        } catch (const EError& e) {
            return e.Message();
        }
        return "<no error>";
    }
    void Show(TVariable* v, int value) {
        v->SetIntValue(value);
        // Marks the variable changed and runs the pending binding events, which pushes the value
        // into the bound controls on every page.
        bindings.VariableChanged(v);
        bindings.ProcessBindingEvents(QString());
    }

    // Declared first, so the application exists before the notebook widget and before SetUp builds
    // any control.
    struct TAppFirst {
        TAppFirst() { test::App(); }
    } appFirst;
    TVariableList vars;
    TVariable* mode = nullptr;
    TVariable* flag = nullptr;
    TBindingEngine bindings;
    TEventEngine engine{bindings};
    QWidget notebook;
    // Pages and module go before the engine and the variables they refer to.
    std::unique_ptr<TTestEvents> events;
    std::unique_ptr<TTestPage> one, two;
};

} // namespace

TEST_F(EventEngineTest, HandlersServeThePageThatHoldsTheirControl) {
    // Choosing "Off" on page one must disable page one's flag. Page two's flag is never touched,
    // so it stays enabled.
    Choose(Mode(one.get()), 0);
    EXPECT_FALSE(one->Control<QCheckBox>("ChBFlag")->isEnabled());
    emit two->Control<QLineEdit>("EdtName")->textEdited("x");
    Choose(Mode(one.get()), 2);

    EXPECT_EQ(events->Served, QStringList({"PageOne", "name:PageTwo", "PageOne"}));
    EXPECT_TRUE(one->Control<QCheckBox>("ChBFlag")->isEnabled());
    EXPECT_TRUE(two->Control<QCheckBox>("ChBFlag")->isEnabled()) << "only the served page is touched";
    // The handler sees 20, the array value for index 2.
    EXPECT_EQ(events->ModeSeenByHandler, 20) << "the binding writes the variable before the handler runs";
    // After each event the target page and the current module are cleared again.
    EXPECT_EQ(events->TargetPage(), nullptr);
    EXPECT_EQ(engine.CurrentEngine(), nullptr);
}

TEST_F(EventEngineTest, BindingsOnEveryPageFollowTheVariable) {
    // 20 is the third array entry, so the combo shows index 2.
    Show(mode, 20);
    EXPECT_EQ(Mode(one.get())->currentIndex(), 2);
    Show(flag, 1);
    EXPECT_TRUE(one->Control<QCheckBox>("ChBFlag")->isChecked());
    EXPECT_TRUE(two->Control<QCheckBox>("ChBFlag")->isChecked());

    Choose(Mode(one.get()), 0);
    EXPECT_EQ(mode->IntValue(), 0);
    // The flag was set to 1 above, so this click unchecks page two's box and writes 0 to the
    // variable. Page one follows only after the binding refresh.
    two->Control<QCheckBox>("ChBFlag")->click();
    EXPECT_EQ(flag->IntValue(), 0);
    bindings.VariableChanged(flag);
    bindings.ProcessBindingEvents(QString());
    EXPECT_FALSE(one->Control<QCheckBox>("ChBFlag")->isChecked());
}

TEST_F(EventEngineTest, PagesHandTheirViewOperationsToTheModules) {
    one->UpdateControlColors();
    two->UpdateControlColors();
    EXPECT_EQ(events->Served, QStringList({"colors:PageOne", "colors:PageTwo"}));
    EXPECT_EQ(one->Control<QCheckBox>("ChBFlag")->toolTip(), "recoloured");
    EXPECT_EQ(events->TargetPage(), nullptr);
    // The wrapper for a page is looked up again each time and must be the same object.
    EXPECT_EQ(engine.Wrapper(one.get()), engine.Wrapper(one.get()));
}

TEST_F(EventEngineTest, MisuseIsReportedWithItsOwnText) {
    QWidget* oneMode = Mode(one.get());
    QLineEdit stranger;
    stranger.setObjectName("EdtStranger");
    // Each misuse must throw an EError with exactly this text and must leave no current module and
    // no target page behind.
    const struct {
        std::function<void()> Misuse;
        QString Text;
    } cases[] = {
        {[&] { engine.RegisterEvents(events.get()); }, "Event engine: TestEvents is already registered"},
        {[&] { engine.Bind(mode, events->CmBMode, "ItemIndex", {boReadOnly, boIntValue}); },
         "Unknown event engine, please call RegisterEvent() first"},
        {[&] { TWrongPage page("CmBMode", new QLineEdit); engine.WireEvents(&page); },
         "Found control CmBMode: QLineEdit, but it differs from CmBMode: QComboBox"},
        {[&] { TWrongPage page("EdtName", new QComboBox); engine.WireEvents(&page); },
         "Found component EdtName: QComboBox, but it differs from EdtName: QLineEdit"},
        {[&] { TTestPage third("PageThree", {"CmBMode"}); }, "Event method CmBMode.CmBMode already assigned to PageOne.CmBMode"},
        {[&] { engine.WireEvents(one.get()); }, "Event method CmBMode.CmBMode already assigned to PageOne.CmBMode"},
        {[&] { engine.BeginEvent(events.get(), nullptr); }, "BeginEvent called with incorrect parameters"},
        {[&] { engine.BeginEvent(events.get(), &stranger); }, "BeginEvent was unable to find TEventInfo for EdtStranger"},
        {[&] {
             // The bracket already opened an event, so a second BeginEvent is refused.
             TEventBracket event(events.get(), oneMode);
             engine.BeginEvent(events.get(), oneMode);
         },
         "CurrentEngine already assigned - BeginEvent called before calling EndEvent?"},
        {[&] { engine.EndEvent(events.get(), oneMode); },
         "CurrentEngine not assigned - EndEvent called without calling BeginEvent?"},
        {[&] {
             // The bracket makes page one the target, so the forwarded call for page two cannot
             // change it.
             TEventBracket event(events.get(), oneMode);
             two->UpdateControlColors();
         },
         "Unable to change TargetPage, it can only be set once or set to nil"},
        {[&] { engine.Wrapper(one.get())->UpdateUI(true); }, "Do not call TBaseViewWrapper.UpdateUI from TTestPage.UpdateUI"},
        {[&] { events->SettingsAction(sbWrite, true); }, "Do not use TBaseEvents.SettingsAction"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Error(c.Misuse), c.Text);
        EXPECT_EQ(engine.CurrentEngine(), nullptr) << c.Text.toStdString();
        EXPECT_EQ(events->TargetPage(), nullptr) << c.Text.toStdString();
    }
}

TEST_F(EventEngineTest, AFailingHandlerLeavesTheEngineReadyForTheNextEvent) {
    for (auto failure : {TTestEvents::fInsideBracket, TTestEvents::fAfterBeginEvent}) {
        events->Failure = failure;
        const int before = bindings.BindingExceptionsCount();
        // The exception does not escape the signal emission. The binding engine catches and counts
        // it.
        EXPECT_NO_THROW(emit two->Control<QLineEdit>("EdtName")->textEdited("x"));
        EXPECT_EQ(bindings.BindingExceptionsCount(), before + 1);
        EXPECT_EQ(engine.CurrentEngine(), nullptr);

        events->Served.clear();
        events->Failure = TTestEvents::fNone;
        emit two->Control<QLineEdit>("EdtName")->textEdited("y");
        // After either kind of failure, both handlers must work again on their own pages.
        Choose(Mode(one.get()), 1);
        EXPECT_EQ(events->Served, QStringList({"name:PageTwo", "PageOne"}));
    }
}

#include "event_engine_test.moc"
