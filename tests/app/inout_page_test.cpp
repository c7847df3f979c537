// The input/output page: opened by its page action in its own task window, its curve editors
// kept in order by the curve rule, an input type that resets its curve and blanks its readings,
// and the pin buttons' looks by table.

#include "main_window_fixture.h"

#include "app/pages/page_inout.h"
#include "devices/aio/module.h"
#include "sim/adapter_device.h"
#include "sim/aio_device.h"
#include "support/screenshots.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <set>

namespace w5::test {
namespace {

using TPage = TPageInOut;

class InOutPage : public MainWindowFixture {
protected:
    TrPageInOut* Page() const { return WindowOf<TWndInOut>()->findChild<TrPageInOut*>(); }
    void OnPage(const std::function<void()>& Body) { WhilePageShows("ActInOutControl", WindowOf<TWndInOut>(), Page(), Body); }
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
    // A line with the simulated ECU, the adapter beside it and the adapter's analog function.
    int AddLineWithAdapter() {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        simulator->Devices().Register(Ecu);
        SimAio = sim::AddSimAio(simulator->Devices(), sim::AddSimAdapter(simulator->Devices(), {}, Ecu), Ecu);
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        return number;
    }
    std::shared_ptr<sim::TSimAio> SimAio;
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

TEST_F(InOutPage, ReadingsFlowPinsSwitchAndSettingsReachTheAdapter) {
    StartProgram(AddLineWithAdapter());
    ASSERT_TRUE(ConnectedAndShown());
    ASSERT_TRUE(EventsUntil([&] { return Logic.ModuleAIO()->GetModuleCompatible(); }));
    OnPage([&] {
        TPage* p = Page();
        // A new adapter's inputs are disabled: nothing to show.
        ASSERT_TRUE(EventsUntil([&] { return p->CmBInputType(0)->currentData().toInt() == AIO_TYPE_IN1_Disabled; }));
        EXPECT_EQ(p->LblInput(0)->text(), QStringLiteral("-----"));

        // A 0-1 V probe on input 1 and emulation on output 1: the edits reach the adapter.
        Choose(p->CmBInputType(0), AIO_TYPE_IN1_Lambda_0_1V);
        p->SpEEmulationType(0)->setValue(1);
        Enter(p->EdPoint(0, 1, false), 0.7);
        if (!Logic.AutoSaveChanges()) { ASSERT_TRUE(Logic.PerformSettingsAction(sbWrite)); }
        ASSERT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && uint8_t(SimAio->Settings()[8]) == 1; }));
        const QByteArray stored = SimAio->Settings();
        EXPECT_EQ(uint8_t(stored[2]), AIO_TYPE_IN1_Lambda_0_1V);
        EXPECT_EQ(uint8_t(stored[8]), 1);
        EXPECT_EQ(stored.mid(10, 12), QByteArray::fromHex("0000000001F402BC03E803E8"));

        // The probe's voltage is shown, red when rich and green when lean, as the engine runs.
        std::set<QString> looks;
        EventsUntil([&] {
            const QString sheet = p->LblInput(0)->styleSheet();
            if (!p->LblInput(0)->text().contains(QLatin1Char('-'))) looks.insert(sheet);
            return looks.size() >= 2;
        }, 15000);
        EXPECT_EQ(looks, (std::set<QString>{QStringLiteral("color:#00ff00;"), QStringLiteral("color:#ff0000;")}));
        EXPECT_NE(p->LblOutput(0)->text(), QStringLiteral("-----"));

        p->BtnRelay()->click();
        EXPECT_TRUE(SimAio->RelayPin());
        ASSERT_TRUE(EventsUntil([&] { return p->BtnRelay()->text().endsWith(QStringLiteral("ON")); }));
        p->Btn12V()->click();
        EXPECT_TRUE(SimAio->Out12vPin());
        p->BtnRelay()->click();
        EXPECT_FALSE(SimAio->RelayPin());
        EXPECT_FALSE(Logic.UIState()->Modified()) << "a pin switch is no settings edit";

        const QString png = ScreenshotPath(QStringLiteral("inout_page.png"));
        EXPECT_TRUE(p->PnlPage()->grab().save(png)) << png.toStdString();
    });
}

} // namespace
} // namespace w5::test
