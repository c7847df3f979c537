// The gas-injector test page of the diagnostics window against the simulated ECU over a
// pseudo-terminal: a whole test from start to verdict, a stop in the middle, and a picture of
// the page with its chart.

#include "main_window_fixture.h"

#include "app/pages/page_injs_test.h"
#include "support/screenshots.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QSpinBox>

namespace w5::test {
namespace {

class InjsTestPage : public MainWindowFixture {
protected:
    TrPageDiagnosticInjsTest* Page() const {
        return Windows[3]->findChild<TrPageDiagnosticInjsTest*>(QString(), Qt::FindChildrenRecursively);
    }
    template <class T> T* Control(const QString& Name) const { return Page()->PnlPage()->findChild<T*>(Name); }

    // A release-E ECU whose clock moves only when the test says: the engine has run long enough
    // for a warm reducer and idles (the test is made at idle, at steady manifold pressure).
    void Connect() {
        sim::TSimEcuOptions options;
        options.Release = 'E';
        options.ManualClock = true;
        const int port = AddPort(true, options);
        StartProgram(port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
        Ecu->Advance(32000);
    }

    void OnPage(const std::function<void()>& Body) {
        bool ran = false;
        Main->WhileShown = [&](TBaseWindow*) {
            EXPECT_EQ(Logic.ActivePage(), Page());
            Body();
            ran = true;
        };
        Ctl->Action(QStringLiteral("ActDiagnosticInjectorsTest"))->trigger();
        Main->WhileShown = nullptr;
        EXPECT_TRUE(ran);
    }

    // Selects cylinders 1 ... 4 and starts; true once the ECU is in its test.
    bool Start() {
        if (!EventsUntil([&] { return Page()->BtnStartStop()->isEnabled(); })) return false;
        Control<QPushButton>(QStringLiteral("BtnUncheckAll"))->click();
        for (int i = 0; i < 4; ++i) Page()->ChBInj(i)->setChecked(true);
        Page()->BtnStartStop()->click();
        return EventsUntil([&] { return Ecu->WorkType() == 3 && Page()->BtnStartStop()->text() == "Stop"; });
    }
};

TEST_F(InjsTestPage, RunsToTheVerdictAndCopiesTheCorrections) {
    Connect();
    OnPage([&] {
        EXPECT_FALSE(Page()->ChBInj(4)->isVisible()) << "a four-cylinder engine shows four cylinders";
        ASSERT_TRUE(Start());
        // Half way: the first injectors are measured, the progress label has moved on.
        Ecu->Advance(4000);
        ASSERT_TRUE(EventsUntil([&] { return Page()->LblProgress()->text() != QStringLiteral("(0%)"); }));
        EXPECT_FALSE(Control<QGroupBox>(QStringLiteral("GrBInjsTested"))->isEnabled())
            << "the selection is locked while the test runs";
        Ecu->Advance(4000);
        ASSERT_TRUE(EventsUntil([&] {
            return Page()->LblStatus()->text() == QStringLiteral("Gas injectors require corrections");
        })) << Page()->LblStatus()->text().toStdString();
        EXPECT_EQ(Page()->BtnStartStop()->text(), QStringLiteral("Start"));
        // A finished test shows its progress full, not back at nothing.
        EXPECT_EQ(Page()->LblProgress()->text(), QStringLiteral("(100%)"));
        EXPECT_EQ(Control<QProgressBar>(QStringLiteral("PrBTest"))->value(), 100);
        // The bars' axis says what a bar measures, with its unit.
        EXPECT_EQ(Page()->Chart()->yAxis->label(), QStringLiteral("Efficiency [1000/cycles]"));
        EXPECT_EQ(Page()->Chart()->xAxis->label(), QStringLiteral("Cylinder"));
        // The simulated injectors need 100, 104, 96 and 112 cycles: the reference is the second.
        const QStringList expected{"-4", "0", "-8", "8"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Page()->EdtCalcCorr(i)->text(), expected[i]) << "cylinder " << i + 1;
        // The proposals look as read-only as they are: no edit's white field, no cursor on a click,
        // and a key typed after the click changes nothing.
        QLineEdit* proposal = Page()->EdtCalcCorr(0);
        auto* device = Control<QSpinBox>(QStringLiteral("SpEInjCorr1"));
        EXPECT_NE(proposal->palette().color(QPalette::Base), device->palette().color(QPalette::Base));
        EXPECT_EQ(proposal->palette().color(QPalette::Base), proposal->palette().color(QPalette::Window));
        QTest::mouseClick(proposal, Qt::LeftButton, {}, proposal->rect().center());
        EXPECT_FALSE(proposal->hasFocus());
        QTest::keyClicks(proposal, QStringLiteral("7"));
        EXPECT_EQ(proposal->text(), expected[0]);
        // The chart has a bar per cylinder, each the reciprocal of its count.
        auto* bars = qobject_cast<QCPBars*>(Page()->Chart()->plottable(0));
        ASSERT_TRUE(bars);
        ASSERT_EQ(bars->data()->size(), 4);
        EXPECT_DOUBLE_EQ(bars->data()->at(3)->value, 1000.0 / 112);

        const QString png = ScreenshotPath(QStringLiteral("injs_test_page.png"));
        Page()->Chart()->replot();
        EXPECT_TRUE(Page()->PnlPage()->grab().save(png)) << png.toStdString();

        // Copying is a settings edit: the usual write (auto-save here) takes it to the ECU.
        auto ecuCorrections = [&] {
            const QByteArray config = Ecu->Memory().Config;
            QList<int> out;
            for (int i = 0; i < 4; ++i) out << int(int8_t(config[sim::cfg::kInjectorCorrection1 + i]));
            return out;
        };
        Control<QPushButton>(QStringLiteral("BtnCopyCorrections"))->click();
        const QList<int> copied{-4, 0, -8, 8};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Control<QSpinBox>(QStringLiteral("SpEInjCorr%1").arg(i + 1))->value(), copied[i]);
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && ecuCorrections() == copied; }));
        Control<QPushButton>(QStringLiteral("BtnClearCorrections"))->click();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Control<QSpinBox>(QStringLiteral("SpEInjCorr%1").arg(i + 1))->value(), 0);
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && ecuCorrections() == QList<int>{0, 0, 0, 0}; }));
    });
}

TEST_F(InjsTestPage, StopInTheMiddleAsksAndLeavesTheEcuOutOfTestMode) {
    Connect();
    OnPage([&] {
        ASSERT_TRUE(Start());
        EXPECT_FALSE(Logic.UIState()->Modified()) << "choosing cylinders and starting edit no settings";
        EXPECT_FALSE(Mgr.PendingSettingsWrite());
        Ecu->Advance(3000);
        Answers.Answers = {mrNo};
        Page()->BtnStartStop()->click();
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_TRUE(Answers.Shown.back().Text.endsWith(QStringLiteral("Cancel gas injectors test?")));
        EXPECT_EQ(Ecu->WorkType(), 3) << "a No leaves the test running";
        Answers.Answers = {mrYes};
        Page()->BtnStartStop()->click();
        EXPECT_EQ(Ecu->WorkType(), 0);
        ASSERT_TRUE(EventsUntil([&] { return Page()->BtnStartStop()->text() == QStringLiteral("Start"); }));
        EXPECT_FALSE(Logic.ModuleW5()->WorkTypeGasInjsEfficiencyTestActive());
        EXPECT_TRUE(Page()->LblStatus()->text().isEmpty()) << "a stopped test has no verdict";
    });
}

} // namespace
} // namespace w5::test
