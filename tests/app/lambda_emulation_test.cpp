// The IN/OUT window's two lambda emulation pages, as the installer uses them against the
// simulated adapter's analog function: their page buttons come with a probe on the output's
// input, a point dragged on the chart or moved by the arrow keys stays within the curve rule, the
// curve reaches the adapter, and the live input -> output reading shows as a mark on the curve.

#include "user_path_fixture.h"

#include "app/pages/page_inout.h"
#include "devices/aio/module.h"
#include "sim/adapter_device.h"
#include "sim/aio_device.h"
#include "support/screenshots.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include "support/sim_port.h"

#include <cmath>
#include <optional>

namespace w5::test {
namespace {

class LambdaEmulation : public UserPathFixture {
protected:
    // The simulated ECU, the adapter beside it and the adapter's analog function; with `Probes`
    // the installation has 0-1 V probes on inputs 1 and 2 and their outputs pass them through.
    void ConnectWithAdapter(bool Probes) {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        simulator->Devices().Register(Ecu);
        SimAio = sim::AddSimAio(simulator->Devices(), sim::AddSimAdapter(simulator->Devices(), {}, Ecu), Ecu);
        if (Probes) SimAio->InstallLambdaProbes();
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        StartProgram(number);
        ASSERT_TRUE(ConnectedAndShown());
        ASSERT_TRUE(EventsUntil([&] { return Logic.ModuleAIO()->GetModuleCompatible(); }));
    }
    TUIStateAIO& UI() { return Logic.ModuleAIO()->UIState(); }
    double Var(int Curve, int Point, bool X) {
        const TLamEmuModelPoint* p = UI().LamEmuModelPoints[size_t(Curve)][size_t(Point)];
        return (X ? p->X() : p->Y())->LockedDoubleValue();
    }
    TPageInOutEmulation* Page(TBaseWindow* Window, int Curve) {
        return Find<TPageInOutEmulation>(Window, Curve == 0 ? "rPageInOutEmulation1" : "rPageInOutEmulation2");
    }
    QAbstractButton* PageButton(TBaseWindow* Window, const char* Name) {
        for (auto* b : Window->findChildren<QAbstractButton*>(QString::fromLatin1(Name)))
            if (b->isVisible()) return b;
        return nullptr;
    }

    // The mouse on the chart's plot, at chart coordinates in volts.
    static QPointF At(TCtlLambdaChart* Chart, double X, double Y) {
        return {Chart->Plot()->xAxis->coordToPixel(X), Chart->Plot()->yAxis->coordToPixel(Y)};
    }
    static void Mouse(TCtlLambdaChart* Chart, QEvent::Type Type, QPointF Pos) {
        const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(Type, Pos, Chart->Plot()->mapToGlobal(Pos), Qt::LeftButton, held, {});
        QApplication::sendEvent(Chart->Plot(), &e);
    }
    // A press on the point at (FromX, FromY), a move in two steps to (ToX, ToY), the release.
    static void Drag(TCtlLambdaChart* Chart, double FromX, double FromY, double ToX, double ToY) {
        Chart->Plot()->replot(); // the axes' pixels as the screen shows them
        const QPointF from = At(Chart, FromX, FromY), to = At(Chart, ToX, ToY);
        Mouse(Chart, QEvent::MouseButtonPress, from);
        Mouse(Chart, QEvent::MouseMove, (from + to) / 2);
        Mouse(Chart, QEvent::MouseMove, to);
        Mouse(Chart, QEvent::MouseButtonRelease, to);
    }
    static void Key(TCtlLambdaChart* Chart, Qt::Key K, Qt::KeyboardModifiers Modifiers = {}) {
        QTest::keyClick(Chart->Plot(), K, Modifiers);
    }
    // The chart and the table both show point `Point` at (X, Y).
    static bool Shows(TPageInOutEmulation* P, int Point, double X, double Y) {
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        return near(P->Chart()->Value(Point, true), X) && near(P->Chart()->Value(Point, false), Y) &&
               near(P->EdPoint(Point, true)->value(), X) && near(P->EdPoint(Point, false)->value(), Y);
    }

    std::shared_ptr<sim::TSimAio> SimAio;
};

TEST_F(LambdaEmulation, PageButtonsComeWithAProbeOnTheOutputsInput) {
    // A new adapter: every input disabled, so neither output can emulate.
    ConnectWithAdapter(false);
    InWindow("AdvGwBInOut", "BtnInOutControl", [&](TBaseWindow* Window) {
        QAbstractButton* lam1 = PageButton(Window, "BtnInOutEmulation1");
        QAbstractButton* lam2 = PageButton(Window, "BtnInOutEmulation2");
        ASSERT_TRUE(lam1 && lam2);
        EXPECT_EQ(lam1->text(), QStringLiteral("Lambda1 Emulation"));
        EXPECT_FALSE(lam1->isEnabled());
        EXPECT_FALSE(lam2->isEnabled());

        // A 0-5 V probe on input 1: output 1's page is offered, output 2's is not.
        auto* type = Find<QComboBox>(Window, "CmBInputType1");
        ASSERT_TRUE(type);
        type->setCurrentIndex(type->findData(AIO_TYPE_IN1_Lambda_0_5V));
        emit type->activated(type->currentIndex());
        ASSERT_TRUE(EventsUntil([&] { return lam1->isEnabled(); }));
        EXPECT_FALSE(lam2->isEnabled());

        ClickOn(lam1);
        TPageInOutEmulation* p = Page(Window, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(Logic.ActivePage(), p);
        EXPECT_TRUE(p->Chart()->isVisible());
        // The curve starts as the identity over the probe's range.
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 2, 5.0, 5.0) && Shows(p, 1, 2.5, 2.5); }));
        // The input type's automatic write is over before the window closes.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    });
}

TEST_F(LambdaEmulation, DragAndKeysKeepTheCurveRuleAndTheCurveReachesTheAdapter) {
    ConnectWithAdapter(true);
    InWindow("AdvGwBInOut", "BtnInOutEmulation1", [&](TBaseWindow* Window) {
        TPageInOutEmulation* p = Page(Window, 0);
        ASSERT_TRUE(p);
        ASSERT_EQ(Logic.ActivePage(), p);
        TCtlLambdaChart* chart = p->Chart();
        // The adapter's curve: the identity over 0 ... 1 V.
        ASSERT_TRUE(EventsUntil([&] { return Shows(p, 0, 0, 0) && Shows(p, 1, 0.5, 0.5) && Shows(p, 2, 1, 1); }));

        // The middle point dragged up and to the left: allowed, so it goes where it was taken.
        Drag(chart, 0.5, 0.5, 0.3, 0.8);
        EXPECT_DOUBLE_EQ(Var(0, 1, true), 0.3);
        EXPECT_DOUBLE_EQ(Var(0, 1, false), 0.8);
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 1, 0.3, 0.8); }));

        // The first point dragged past the middle one's probe voltage: the rule holds it there.
        Drag(chart, 0, 0, 0.6, 0.2);
        EXPECT_DOUBLE_EQ(Var(0, 0, true), 0.3);
        EXPECT_DOUBLE_EQ(Var(0, 0, false), 0.2);
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 0, 0.3, 0.2); }));
        EXPECT_EQ(chart->Selected(), 0);

        // Keys on the chosen first point: up by tenths, then a volt at once, which the rule stops
        // at the middle point's output.
        Key(chart, Qt::Key_Up);
        Key(chart, Qt::Key_Up);
        EXPECT_DOUBLE_EQ(Var(0, 0, false), 0.4);
        Key(chart, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_DOUBLE_EQ(Var(0, 0, false), 0.8);
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 0, 0.3, 0.8); }));
        // Ctrl+Right chooses the middle point; Right moves it to 0.4 V.
        Key(chart, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(chart->Selected(), 1);
        Key(chart, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(Var(0, 1, true), 0.4);
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 1, 0.4, 0.8); }));
        // Output 2's curve is another one.
        EXPECT_DOUBLE_EQ(Var(1, 1, true), 0.5);

        // The emulation type, then the write: the adapter holds the curve as edited.
        StepBy(p->SpEEmulationType(), 1);
        EXPECT_EQ(UI().LamEmulationType[0]->LockedIntValue(), 2);
        if (!Logic.AutoSaveChanges()) ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        const QByteArray stored = SimAio->Settings();
        EXPECT_EQ(uint8_t(stored[8]), 2);
        // (0.3, 0.8), (0.4, 0.8), (1.0, 1.0) in millivolts, high byte first.
        EXPECT_EQ(stored.mid(10, 12).toHex(), QByteArray("012c03200190032003e803e8"));
        // Output 2's curve is untouched.
        EXPECT_EQ(stored.mid(22, 12).toHex(), QByteArray("0000000001f401f403e803e8"));
    });
}

TEST_F(LambdaEmulation, BothPagesShowTheLiveReadingOnTheCurve) {
    ConnectWithAdapter(true);
    for (int curve = 0; curve < 2; ++curve) {
        InWindow("AdvGwBInOut", curve == 0 ? "BtnInOutEmulation1" : "BtnInOutEmulation2", [&](TBaseWindow* Window) {
            TPageInOutEmulation* p = Page(Window, curve);
            ASSERT_TRUE(p);
            ASSERT_EQ(Logic.ActivePage(), p);
            // The probe swings as the engine runs; the mark follows the readings. The labels and
            // the mark are refreshed on their own ticks: on a slow machine one may lead the other
            // for a moment, so the test waits until both show the same reading.
            const auto agree = [&] {
                const std::optional<QPointF> mark = p->Chart()->Live();
                return mark && p->LblInput()->text() != QStringLiteral("-----") && mark->x() > 0 &&
                       std::abs(mark->x() - p->LblInput()->text().toDouble()) < 0.01 &&
                       std::abs(mark->y() - p->LblOutput()->text().toDouble()) < 0.01;
            };
            ASSERT_TRUE(EventsUntil(agree, 15000));
            const QPointF live = *p->Chart()->Live();
            EXPECT_NEAR(live.x(), p->LblInput()->text().toDouble(), 0.01);
            EXPECT_NEAR(live.y(), p->LblOutput()->text().toDouble(), 0.01);
            // The pass-through curve: the output follows the probe.
            EXPECT_NEAR(live.y(), live.x(), 0.05);
            EXPECT_EQ(p->Chart()->Plot()->xAxis->label(), QStringLiteral("Probe (measured) [V]"));
            const QString png = ScreenshotPath(QStringLiteral("lambda_emulation%1_page.png").arg(curve + 1));
            EXPECT_TRUE(Window->grab().save(png)) << png.toStdString();
        });
    }
}

TEST_F(LambdaEmulation, StandardPutsBackOnlyThisPagesCurve) {
    ConnectWithAdapter(true);
    if (Logic.AutoSaveChanges()) Ctl->Action(QStringLiteral("ActSettingsAutoSave"))->trigger();
    ASSERT_FALSE(Logic.AutoSaveChanges());
    // Both curves edited and written.
    InWindow("AdvGwBInOut", "BtnInOutEmulation2", [&](TBaseWindow* Window) {
        TPageInOutEmulation* p = Page(Window, 1);
        ASSERT_TRUE(p && EventsUntil([&] { return Shows(p, 1, 0.5, 0.5); }));
        Drag(p->Chart(), 0.5, 0.5, 0.4, 0.7);
        // Each write asks the warranty question.
        Answers.Answers = {mrYes, mrYes};
        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        ClickOn(PageButton(Window, "BtnInOutEmulation1"));
        p = Page(Window, 0);
        ASSERT_EQ(Logic.ActivePage(), p);
        Drag(p->Chart(), 0.5, 0.5, 0.3, 0.8);
        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        EXPECT_EQ(SimAio->Settings().mid(10, 24).toHex(),
                  QByteArray("00000000012c032003e803e8") + QByteArray("00000000019002bc03e803e8"));

        // Standard on output 1's page: its curve is the identity over the probe's range again,
        // on screen; output 2's curve and the adapter keep the edits until the write.
        QAbstractButton* standard = PageButton(Window, "BtnSettingsStandard");
        ASSERT_TRUE(standard && standard->isEnabled());
        ClickOn(standard);
        EXPECT_DOUBLE_EQ(Var(0, 1, true), 0.5);
        EXPECT_DOUBLE_EQ(Var(0, 1, false), 0.5);
        EXPECT_TRUE(EventsUntil([&] { return Shows(p, 1, 0.5, 0.5) && Shows(p, 2, 1, 1); }));
        EXPECT_DOUBLE_EQ(Var(1, 1, true), 0.4);
        EXPECT_DOUBLE_EQ(Var(1, 1, false), 0.7);
        EXPECT_EQ(SimAio->Settings().mid(10, 12).toHex(), QByteArray("00000000012c032003e803e8"));

        Answers.Answers = {mrYes};
        ClickOn(Find<QAbstractButton>(Window, "BtnSettingsWrite"));
        ASSERT_TRUE(AllWritten());
        EXPECT_EQ(SimAio->Settings().mid(10, 24).toHex(),
                  QByteArray("0000000001f401f403e803e8") + QByteArray("00000000019002bc03e803e8"));
    });
}

} // namespace
} // namespace w5::test
