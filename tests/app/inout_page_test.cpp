// The input/output page: opened by its page action in its own task window, its curve editors
// kept in order by the curve rule, an input type that resets its curve and blanks its readings,
// and the pin buttons' looks by table.

#include "main_window_fixture.h"

#include "app/page_inout.h"
#include "devices/aio/module.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

namespace w5::test {
namespace {

using TPage = TPageInOut;

class InOutPage : public MainWindowFixture {
protected:
    TrPageInOut* Page() const { return Windows[6]->findChild<TrPageInOut*>(); }
    void OnPage(const std::function<void()>& Body) { WhilePageShows("ActInOutControl", Windows[6].get(), Page(), Body); }
    TUIStateAIO& UI() { return Logic.ModuleAIO()->UIState(); }
    // Chooses the item of `List` that carries `Code`, as the user does.
    static void Choose(QComboBox* List, int Code) {
        List->setCurrentIndex(List->findData(Code));
        emit List->activated(List->currentIndex());
    }
    static void Enter(QDoubleSpinBox* Edit, double Value) {
        Edit->setValue(Value);
        Edit->editingFinished();
    }
};

TEST(InOutPins, LooksByReading) {
    struct Case {
        TPage::TPinLook Look;
        const char* Text;
        QColor Back;
    } cases[] = {
        {TPage::PinLook(false, "Relay", 1), "Relay: ---", Qt::black},
        {TPage::PinLook(true, "Relay", 0), "Relay: OFF", QColor(0x80, 0x80, 0x80)},
        {TPage::PinLook(true, "Relay", 1), "Relay: ON", Qt::yellow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Look.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(c.Look.Back, c.Back) << c.Text;
    }
}

TEST_F(InOutPage, CurveEditorsFollowTheCurveRuleAndTheInputType) {
    // The gas ECU alone: the settings can be edited, the adapter's pins cannot be switched.
    StartProgram(AddPort(true));
    ASSERT_TRUE(ConnectedAndShown());
    OnPage([&] {
        TPage* p = Page();
        ASSERT_TRUE(p);
        auto* task = Main->findChild<QPushButton*>(QStringLiteral("AdvGwBInOut"));
        ASSERT_TRUE(task);
        EXPECT_EQ(task->text(), QStringLiteral("IN/OUT"));

        // A 0-5 V probe on input 1: curve 1 becomes the identity over 0 ... 5 V.
        Choose(p->CmBInputType(0), AIO_TYPE_IN1_Lambda_0_5V);
        EXPECT_EQ(UI().AnalogInputType[0]->LockedIntValue(), AIO_TYPE_IN1_Lambda_0_5V);
        EXPECT_DOUBLE_EQ(UI().LamEmuModelPoints[0][2]->X()->LockedDoubleValue(), 5.0);
        ASSERT_TRUE(EventsUntil([&] { return p->EdPoint(0, 2, true)->value() == 5.0; }, 3000)) << p->EdPoint(0, 2, true)->value();
        EXPECT_DOUBLE_EQ(p->EdPoint(0, 1, false)->value(), 2.5);
        EXPECT_EQ(UI().AnalogInputType[0]->LockedIntValue(), AIO_TYPE_IN1_Lambda_0_5V);

        // Point 2's X may not pass point 3's, nor fall below point 1's.
        Enter(p->EdPoint(0, 1, true), 7.0);
        EXPECT_TRUE(EventsUntil([&] { return p->EdPoint(0, 1, true)->value() == 5.0; }));
        Enter(p->EdPoint(0, 1, true), 1.5);
        EXPECT_DOUBLE_EQ(UI().LamEmuModelPoints[0][1]->X()->LockedDoubleValue(), 1.5);
        Enter(p->EdPoint(0, 0, true), 3.0);
        EXPECT_TRUE(EventsUntil([&] { return p->EdPoint(0, 0, true)->value() == 1.5; }));

        // Emulation on; disabling the input switches it off and blanks input and output.
        p->SpEEmulationType(0)->setValue(1);
        EXPECT_EQ(UI().LamEmulationType[0]->LockedIntValue(), 1);
        Choose(p->CmBInputType(0), AIO_TYPE_IN1_Disabled);
        EXPECT_TRUE(EventsUntil([&] { return p->SpEEmulationType(0)->value() == 0; }));
        EXPECT_TRUE(EventsUntil([&] { return p->EdPoint(0, 2, true)->value() == 0.0; }));
        EXPECT_EQ(p->LblInput(0)->text(), QStringLiteral("-----"));
        EXPECT_EQ(p->LblOutput(0)->text(), QStringLiteral("-----"));

        // The driver's panel shows input 2's lambda.
        Choose(p->CmBPanelLambdaInput(), 3);
        EXPECT_EQ(UI().LocalPanelLambdaInputActive->LockedIntValue(), 1);
        EXPECT_TRUE(Logic.UIState()->Modified()) << "edits of the settings";

        // Without the adapter the pins cannot be switched.
        EXPECT_FALSE(Logic.ModuleAIO()->GetModuleCompatible());
        const int before = Beeps;
        p->BtnRelay()->click();
        EXPECT_EQ(Beeps, before + 1);
        EXPECT_TRUE(p->BtnRelay()->text().endsWith(QStringLiteral("---")));
        // The edits' automatic write finds no adapter to take them; the window may close then.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    });
}

} // namespace
} // namespace w5::test
