// The calibration model page of the configuration window against the simulated ECU over a
// pseudo-terminal: the model read into the chart, edited by keys and mouse, written with Enter at
// the model's 0.1 ms resolution and read back, Esc discarding an edit, Enter left to an editor,
// "Set model" writing the model fitted to the maps, and a picture of the page.

#include "main_window_fixture.h"

#include "app/pages/page_model.h"
#include "sim/ecu_memory.h"
#include "support/screenshots.h"

#include <qcustomplot.h>

#include <QAction>
#include <QPushButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>

namespace w5::test {
namespace {

constexpr double Tol = 1e-9;

class ModelPage : public MainWindowFixture {
protected:
    TrPageModel* Page() const {
        return Windows[1]->findChild<TrPageModel*>(QString(), Qt::FindChildrenRecursively);
    }
    QCustomPlot* Plot() const { return Page()->Chart()->Plot(); }
    const TModelPoints& Chart() const { return Page()->Chart()->Model(); }
    QAction* Act(const char* Name) const { return Ctl->Action(QString::fromLatin1(Name)); }

    // The ECU set up by an installer (seven model points: Tb 0, 2, 4, 8, 12, 15, 25 ms, Tg one
    // ms above), with `Edit` applied to its memory before the program connects.
    void Connect(const std::function<void(sim::TSimEcuMemory&)>& Edit = {}) {
        const int port = AddPort(true);
        if (Edit) Ecu->EditMemory(Edit);
        StartProgram(port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }

    void OnPage(const std::function<void()>& Body) {
        WhilePageShows("ActCalibrationModel", Windows[1].get(), Page(), [&] {
            // The tick after the page opened has drawn the model.
            ASSERT_TRUE(EventsUntil([&] { return Chart().size() == 7; })) << Chart().size();
            // In front of the user: the window is active, so its keys reach it.
            QWidget* w = Windows[1].get();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            ASSERT_TRUE(EventsUntil([&] { return QApplication::activeWindow() == w; }, 2000));
            Plot()->replot();
            Body();
        });
    }

    static uint16_t Word(const QByteArray& B, int At) { return uint16_t((uint8_t(B[At]) << 8) | uint8_t(B[At + 1])); }
    // The ticks of model point `I` in the ECU (Tb, Tg).
    std::pair<uint16_t, uint16_t> EcuTicks(int I) const {
        const QByteArray m = Ecu->Memory().Model;
        return {Word(m, 8 + 2 * I), Word(m, 38 + 2 * I)};
    }
    // The model in the ECU, in ms at the model's resolution.
    TModelPoints EcuModel() const {
        TModelPoints out;
        for (int i = 0; i < 15; ++i) {
            const auto [tb, tg] = EcuTicks(i);
            if (tb == 0xFFFF || tg == 0xFFFF) break;
            out.push_back({std::round(tb / 18.7) / 10, std::round(tg / 18.7) / 10});
        }
        return out;
    }

    QPointF At(double Tb, double Tg) const {
        return {Plot()->xAxis->coordToPixel(Tb), Plot()->yAxis->coordToPixel(Tg)};
    }
    void Mouse(QEvent::Type Type, Qt::MouseButton Button, QPointF Pos, Qt::KeyboardModifiers Modifiers = {}) {
        const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
        QMouseEvent e(Type, Pos, Plot()->mapToGlobal(Pos), Button, held, Modifiers);
        QApplication::sendEvent(Plot(), &e);
    }
    void Click(Qt::MouseButton Button, QPointF Pos, Qt::KeyboardModifiers Modifiers = {}) {
        Mouse(QEvent::MouseButtonPress, Button, Pos, Modifiers);
        Mouse(QEvent::MouseButtonRelease, Button, Pos, Modifiers);
    }
    bool ManualChange() const {
        return Logic.ModuleW5()->UIState().V(QStringLiteral("LocalModelManualChange"))->LockedIntValue() != 0;
    }
};

void ExpectModel(const TModelPoints& Got, const TModelPoints& Want, const char* What) {
    ASSERT_EQ(Got.size(), Want.size()) << What;
    for (size_t i = 0; i < Got.size(); ++i) {
        EXPECT_NEAR(Got[i].Tb, Want[i].Tb, 1e-6) << What << " Tb of point " << i;
        EXPECT_NEAR(Got[i].Tg, Want[i].Tg, 1e-6) << What << " Tg of point " << i;
    }
}

TEST_F(ModelPage, AKeyEditIsWrittenWithEnterInTenthsAndReadBackEqual) {
    Connect();
    OnPage([&] {
        const TModelPoints before = EcuModel();
        ExpectModel(Chart(), before, "the chart shows the ECU's model");
        ASSERT_NEAR(before[4].Tb, 12, Tol);

        // A click selects the point at 12 ms; two steps left and a Shift step up.
        Click(Qt::LeftButton, At(12, 13));
        ASSERT_EQ(Page()->Chart()->Selected(), 4);
        QTest::keyClick(Plot(), Qt::Key_Left);
        QTest::keyClick(Plot(), Qt::Key_Left);
        QTest::keyClick(Plot(), Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_NEAR(Chart()[4].Tb, 11.8, Tol);
        EXPECT_NEAR(Chart()[4].Tg, 14, Tol);
        EXPECT_TRUE(ManualChange());
        // With auto-save the edit stays in the chart until Enter.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
        ExpectModel(EcuModel(), before, "nothing written before Enter");

        QTest::keyClick(Plot(), Qt::Key_Return);
        // 11.8 ms travels as 11.8 ms worth of ticks, not as 12 ms.
        EXPECT_EQ(EcuTicks(4).first, uint16_t(std::trunc(11.8 * 187 + 1e-7)));
        EXPECT_EQ(EcuTicks(4).second, uint16_t(14 * 187));
        TModelPoints want = before;
        want[4] = {11.8, 14};
        ExpectModel(EcuModel(), want, "written");
        EXPECT_EQ(Ecu->Memory().GasPoints, 0) << "a new model clears the gas map learned with the old one";
        EXPECT_FALSE(ManualChange());

        // Esc reads the model again: equal to what was written, at the variables' resolution.
        QTest::keyClick(Plot(), Qt::Key_Escape);
        ExpectModel(Chart(), want, "read back");
        ExpectModel(Page()->ModelFromVariables(), want, "variables read back");
    });
}

// A point chosen and raised with Up, at the smaller screen: the selected point stays marked on the
// line through every blink, its Tb and Tg are written out, the right-hand groups keep their size
// (the pending-edit panels take room from the chart instead), and the points at the ends of the Tb
// axis show whole.
TEST_F(ModelPage, ASelectedPointIsMarkedWithItsValuesAndUpKeepsThePageLaidOut) {
    Connect();
    Windows[1]->resize(1366, 768);
    OnPage([&] {
        auto* corrections = Page()->PnlPage()->findChild<QWidget*>(QStringLiteral("GrBActualCorrections"));
        ASSERT_TRUE(corrections);
        const int height = corrections->height();
        Click(Qt::LeftButton, At(12, 13));
        ASSERT_EQ(Page()->Chart()->Selected(), 4);
        QTest::keyClick(Plot(), Qt::Key_Up);
        ASSERT_TRUE(ManualChange());
        EventsUntil([] { return false; }, 200);
        EXPECT_GE(corrections->height(), height) << "the corrections group is not squeezed";
        for (QLabel* l : corrections->findChildren<QLabel*>())
            if (l->isVisible()) EXPECT_GE(l->height(), l->minimumSizeHint().height()) << l->objectName().toStdString();

        auto* point = Page()->PnlPage()->findChild<QLabel*>(QStringLiteral("LblSelectedPoint"));
        ASSERT_TRUE(point);
        EXPECT_TRUE(point->isVisible());
        EXPECT_EQ(point->text(), QStringLiteral("Tb = 12.0 ms, Tg = 13.1 ms"));

        // Every blink of the marker stands out from the white of the chart.
        QCPGraph* marker = Plot()->graph(TCtlModelChart::MOD_CHANGE);
        std::set<QRgb> outlines;
        EventsUntil([&] {
            EXPECT_TRUE(marker->visible());
            outlines.insert(marker->scatterStyle().pen().color().rgb());
            return false;
        }, 1000);
        EXPECT_EQ(outlines.count(QColor(Qt::white).rgb()), 0u) << "the marker never turns into a gap";

        // The first and last points (Tb 0 and 25 ms) lie inside the axis, not on its edges.
        EXPECT_LT(Plot()->xAxis->range().lower, 0);
        EXPECT_GT(Plot()->xAxis->range().upper, 25);
        Plot()->replot();
        EXPECT_TRUE(Windows[1]->grab().save(ScreenshotPath(QStringLiteral("model_page_point_selected.png"))));
    });
}

TEST_F(ModelPage, WithoutAutoSaveAnEditGoesIntoTheVariablesAndTheUsualWriteTakesIt) {
    Connect();
    Logic.SetAutoSaveChanges(false);
    OnPage([&] {
        const TModelPoints before = EcuModel();
        Click(Qt::LeftButton, At(8, 9));
        for (int i = 0; i < 3; ++i) QTest::keyClick(Plot(), Qt::Key_Right);
        QTest::keyClick(Plot(), Qt::Key_Up);
        QTest::keyClick(Plot(), Qt::Key_Up);
        TModelPoints want = before;
        want[3] = {8.3, 9.2};
        ExpectModel(Page()->ModelFromVariables(), want, "the variables hold the edit");
        EXPECT_TRUE(Logic.UIState()->Modified());
        ExpectModel(EcuModel(), before, "not yet written");

        Ctl->ActSettingsWriteExecute(nullptr);
        ExpectModel(EcuModel(), want, "written by the usual write");
        EXPECT_EQ(EcuTicks(3).first, uint16_t(std::trunc(8.3 * 187 + 1e-7)));
        EXPECT_EQ(Ecu->Memory().GasPoints, 0);
        EXPECT_FALSE(ManualChange());
    });
}

TEST_F(ModelPage, AnEditLeftInTheChartIsWrittenWhenThePageCloses) {
    Connect();
    TModelPoints want;
    OnPage([&] {
        EXPECT_TRUE(Act("ActHiddenModelManualWrite")->isEnabled());
        want = EcuModel();
        Click(Qt::LeftButton, At(15, 16));
        QTest::keyClick(Plot(), Qt::Key_Down, Qt::ShiftModifier);
        want[5].Tg = 15;
        ExpectModel(Chart(), want, "edited");
        EXPECT_TRUE(ManualChange());
    });
    EXPECT_FALSE(Act("ActHiddenModelManualWrite")->isEnabled()) << "Enter is the model's only on its page";
    EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && Ecu->Memory().GasPoints == 0; }));
    ExpectModel(EcuModel(), want, "written by auto-save");
}

TEST_F(ModelPage, EscDiscardsAnEditAndEnterStaysWithAFocusedEditor) {
    Connect([](sim::TSimEcuMemory& m) { m.Calibration[sim::cal::kModelBitOptions] = char(1); }); // idle model on
    OnPage([&] {
        const TModelPoints before = EcuModel();
        Click(Qt::LeftButton, At(8, 9));
        QTest::keyClick(Plot(), Qt::Key_Up);
        ASSERT_TRUE(ManualChange());

        QSignalSpy writes(Act("ActHiddenModelManualWrite"), &QAction::triggered);
        auto* idleTb = Page()->PnlPage()->findChild<QDoubleSpinBox*>(QStringLiteral("EdtIdleP1Tb"));
        ASSERT_TRUE(idleTb);
        ASSERT_TRUE(EventsUntil([&] { return idleTb->isVisible(); })) << "the idle model is active";
        idleTb->setFocus();
        QTest::keyClick(idleTb, Qt::Key_Return);
        EXPECT_EQ(writes.count(), 0) << "Enter belongs to the focused spin box";
        EXPECT_TRUE(ManualChange());

        Plot()->setFocus();
        QTest::keyClick(Plot(), Qt::Key_Escape);
        EXPECT_FALSE(ManualChange());
        ExpectModel(Chart(), before, "the edit is gone");
        ExpectModel(EcuModel(), before, "and was never written");
    });
}

TEST_F(ModelPage, MouseDragsInsertsAndDeletesPoints) {
    Connect();
    OnPage([&] {
        const int beepsBefore = Beeps;
        // Dragging the point at 8 ms far left stops 0.5 ms above its neighbour at 4 ms.
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, At(8, 9));
        Mouse(QEvent::MouseMove, Qt::LeftButton, At(1, 7));
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At(1, 7));
        EXPECT_NEAR(Chart()[3].Tb, 4.5, Tol);
        EXPECT_NEAR(Chart()[3].Tg, 7, 0.2) << "Tg follows the mouse";
        // A right click on empty space inserts a point there.
        Click(Qt::RightButton, At(20, 30));
        ASSERT_EQ(Chart().size(), 8u);
        EXPECT_NEAR(Chart()[6].Tb, 20, 0.2);
        EXPECT_EQ(Page()->Chart()->Selected(), 6);
        // Ctrl and a left click: the first point stays (beep), an inner point goes.
        Click(Qt::LeftButton, At(0, 1), Qt::ControlModifier);
        EXPECT_EQ(Beeps, beepsBefore + 1);
        EXPECT_EQ(Chart().size(), 8u);
        Click(Qt::LeftButton, At(Chart()[6].Tb, Chart()[6].Tg), Qt::ControlModifier);
        EXPECT_EQ(Chart().size(), 7u);
        EXPECT_TRUE(ManualChange());
        QTest::keyClick(Plot(), Qt::Key_Escape);
    });
}

TEST_F(ModelPage, WhileTheEcuVerifiesItsAutoSetupTheModelCannotBeEdited) {
    // Auto-verification enabled, and the idle point the ECU verifies is ready.
    Connect([](sim::TSimEcuMemory& m) { m.Calibration[sim::cal::kModelBitOptions] = char(2); });
    OnPage([&] {
        auto* panel = Page()->PnlPage()->findChild<QWidget*>(QStringLiteral("PnlAutoVerify"));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(EventsUntil([&] { return panel->isVisible(); }));
        EXPECT_TRUE(Page()->Chart()->PreventModelChanges);
        EXPECT_FALSE(Page()->PnlPage()->findChild<QWidget*>(QStringLiteral("GrBModelCalibration"))->isEnabled());
        const TModelPoints before = Chart();
        Click(Qt::LeftButton, At(8, 9));
        QTest::keyClick(Plot(), Qt::Key_Up);
        QTest::keyClick(Plot(), Qt::Key_PageUp);
        Page()->MoveModel(true, true);
        ExpectModel(Chart(), before, "no edit while verifying");
        EXPECT_FALSE(ManualChange());
        // The panel offers to stop the verification: after the question the ECU is told to.
        auto* abort = panel->findChild<QPushButton*>(QStringLiteral("BtnAbortAutoVerify"));
        ASSERT_TRUE(abort);
        EXPECT_TRUE(abort->isVisible());
        EXPECT_EQ(abort->text(), QStringLiteral("Abort Auto-Setup verification"));
        Simulators.front()->ClearRequests();
        Answers.Answers = {mrYes};
        abort->click();
        EXPECT_EQ(Answers.Shown.back().Text.contains(QStringLiteral("Abort Auto-Setup verification?")), true);
        bool stopSent = false;
        for (const QByteArray& r : Simulators.front()->Requests())
            stopSent = stopSent || (r.size() > 3 && uint8_t(r[2]) == TModuleW5::cmdDoAction &&
                                    uint8_t(r[3]) == doACT_APP_autoVerification_STOP);
        EXPECT_TRUE(stopSent);
    });
}

TEST_F(ModelPage, SetModelWritesTheModelFittedToTheMapsAndShowsIt) {
    // Maps of a plausible drive: per pressure class (0.1 bar from 0.2 bar) one petrol point and,
    // on gas, the petrol time the car's ECU commanded, a little longer.
    Connect([](sim::TSimEcuMemory& m) {
        m.MapPetrol = {};
        m.MapGas = {};
        for (int c = 0; c <= 8; ++c) m.MapPetrol[size_t(c)] = {uint16_t((2 + 1.5 * c) * 187), uint8_t(4), uint8_t(c)};
        for (int c = 1; c <= 7; ++c) m.MapGas[size_t(c - 1)] = {uint16_t((2.5 + 1.5 * c) * 187), uint8_t(4), uint8_t(c)};
        m.PetrolPoints = 9;
        m.GasPoints = 7;
    });
    OnPage([&] {
        ASSERT_TRUE(EventsUntil([&] { return Page()->TargetPoints().size() >= 4; })) << Page()->TargetPoints().size();
        const TModelPoints original = EcuModel();
        const TModelPoints want = FitModel(original, Page()->TargetPoints()).Model;
        ASSERT_GT(std::abs(want[3].Tg - original[3].Tg), 0.3) << "the maps ask for more gas than the model gives";
        // The corrections in force and the working point follow the readings.
        auto* psys = Page()->PnlPage()->findChild<QLabel*>(QStringLiteral("LblCorrPsysValue"));
        ASSERT_TRUE(psys);
        EXPECT_TRUE(EventsUntil([&] { return !psys->text().isEmpty(); }));
        // The page before: the model, the targets from the maps, the petrol map's load classes.
        const QString png = ScreenshotPath(QStringLiteral("model_page.png"));
        Plot()->replot();
        EXPECT_TRUE(Page()->PnlPage()->grab().save(png)) << png.toStdString();

        Answers.Answers = {mrYes};
        Act("ActCalibrationSetModel")->trigger();
        ASSERT_FALSE(Answers.Shown.empty());
        EXPECT_TRUE(Answers.Shown.front().Text.contains(QStringLiteral("Set model and clear GAS map?")));
        ExpectModel(EcuModel(), want, "written");
        EXPECT_EQ(Ecu->Memory().GasPoints, 0);
        ASSERT_TRUE(EventsUntil([&] { return Chart().size() == want.size() && std::abs(Chart()[3].Tg - want[3].Tg) < 1e-6; }));
        ExpectModel(Chart(), want, "shown");
        EXPECT_FALSE(ManualChange());

    });
}

// The engine in the band where map points are collected and the reducer warm: the model page, which
// shows the collected maps too, beeps every half second as the map page does.
TEST_F(ModelPage, TheRpmBandBeepSoundsOnTheModelPageToo) {
    EcuOptions.ManualClock = true;
    Connect([](sim::TSimEcuMemory& m) {
        sim::Put16(m.Calibration, sim::cal::kMinRpmForMap, 500);
        sim::Put16(m.Calibration, sim::cal::kMaxRpmForMap, 6800);
    });
    Ecu->Advance(300000); // the engine runs and the reducer is warm
    OnPage([&] {
        ASSERT_TRUE(EventsUntil([&] { return Logic.ModuleW5()->UIState().Var(QStringLiteral("RealTred"))->LockedDoubleValue() >= 40; }));
        const int before = Beeps;
        EventsUntil([] { return false; }, 1600);
        EXPECT_GE(Beeps, before + 2) << "a beep every half second";
    });
}

} // namespace
} // namespace w5::test
