// The OBD adaptation page against the simulated ECU, adapter and car over a pseudo-terminal: its
// key, its page button and the readings column's "OSA*" button open it; it shows the tables the
// ECU learned; a changed setting reaches the adapter; the reset clears the ECU's tables after the
// warranty question and the page reads them back as zeros. A picture of the page goes into the
// build tree.

#include "user_path_fixture.h"

#include "app/pages/page_obd.h"
#include "devices/obd/module.h"
#include "sim/adapter_device.h"
#include "sim/obd_device.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <qcustomplot.h>

namespace w5::test {
namespace {

// Bank 1 learned +1 … +25 % row by row, bank 2 the same taken away.
QByteArray LearnedTable(int Bank) {
    QByteArray t(25, '\0');
    for (int i = 0; i < 25; ++i) t[i] = char(Bank == 0 ? i + 1 : -(i + 1));
    return t;
}

QStringList Cells(const QTableWidget* Table) {
    QStringList out;
    for (int r = 0; r < Table->rowCount(); ++r)
        for (int c = 0; c < Table->columnCount(); ++c) out << Table->item(r, c)->text();
    return out;
}

QStringList Numbers(const QByteArray& Table) {
    QStringList out;
    for (char v : Table) out << QString::number(int(int8_t(v)));
    return out;
}

class OBDAdaptationPage : public UserPathFixture {
protected:
    OBDAdaptationPage() { WithEngineConfiguration = false; }

    // The ECU (with tables it learned) and the adapter's OBD function with the car behind it.
    void StartWithCar(bool Learned = true) {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        if (Learned)
            Ecu->EditMemory([](sim::TSimEcuMemory& m) {
                for (int b = 0; b < 2; ++b) m.OBDAdaptTables[size_t(b)] = LearnedTable(b);
            });
        simulator->Devices().Register(Ecu);
        sim::AddSimAdapter(simulator->Devices(), {}, Ecu);
        Car = std::make_shared<sim::TSimObd>(CarOptions, Ecu);
        simulator->Devices().Register(Car);
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        StartProgram(number);
        ASSERT_TRUE(ConnectedAndShown());
        ASSERT_TRUE(EventsUntil([&] { return Obd() && Obd()->ModuleCompatible(); }));
    }

    TModuleOBD* Obd() const { return static_cast<TModuleOBD*>(Logic.Module(TLogic::midOBD)); }
    static TrPageOBDAdaptation* Page(TBaseWindow* Window) { return Window->findChild<TrPageOBDAdaptation*>(); }
    // The window's notebook shows the page now.
    static bool Shows(TBaseWindow* Window, const TBasePage* Page) {
        QWidget* current = Window->NtBView()->currentWidget();
        return current && Page && current->objectName() == QStringLiteral("PageOBDAdaptation") &&
               current->isAncestorOf(Page->PnlPage());
    }

    sim::TSimObdOptions CarOptions;
    std::shared_ptr<sim::TSimObd> Car;
};

TEST_F(OBDAdaptationPage, ItsKeyAndItsPageButtonOpenItWithTheTablesTheEcuLearned) {
    StartWithCar();
    InWindow("AdvGwBOBD", nullptr, [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(Shows(w, p)) << "the window opens on its live data";
        QTest::keyClick(w->GdPActions(), Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_TRUE(Shows(w, p));
        EXPECT_EQ(Logic.ActivePage(), p);
        // The worker reads the tables while the page shows.
        ASSERT_TRUE(EventsUntil([&] { return Cells(p->Table(0)) == Numbers(LearnedTable(0)); }))
            << Cells(p->Table(0)).join(' ').toStdString();
        ASSERT_TRUE(EventsUntil([&] { return Cells(p->Table(1)) == Numbers(LearnedTable(1)); }))
            << Cells(p->Table(1)).join(' ').toStdString();
        // Each row is a line of the chart, its columns at 1 … 5.
        EXPECT_TRUE(EventsUntil([&] { return p->Chart(1)->graph(4)->data()->size() == 5; }));
        EXPECT_EQ(p->Chart(1)->graph(4)->data()->at(4)->value, -25);
        EXPECT_EQ(p->Chart(0)->graph(0)->data()->at(0)->value, 1);
        EXPECT_LE(p->Chart(1)->yAxis->range().lower, -25) << "the whole table fits the chart";
        const QString png = ScreenshotPath(QStringLiteral("obd_adaptation_page.png"));
        EXPECT_TRUE(p->PnlPage()->grab().save(png)) << png.toStdString();

        ClickOn(Find<QAbstractButton>(w, "BtnOBDLiveData"));
        EXPECT_FALSE(Shows(w, p));
        ClickOn(Find<QAbstractButton>(w, "BtnOBDAdaptation"));
        EXPECT_TRUE(Shows(w, p));
    });
}

TEST_F(OBDAdaptationPage, TheReadingsColumnsOsaButtonOpensThePage) {
    StartWithCar();
    QPushButton* osa =
        Main->ReadingsPanel()->PnlReadingsPanel()->findChild<QPushButton*>(QStringLiteral("BtnFeature_OBDConfig_1_EE_isAdaptationEnabled"));
    ASSERT_NE(osa, nullptr);
    ASSERT_TRUE(EventsUntil([&] { return osa->isVisibleTo(Main.get()); })) << "shown while the OBD function is there";
    EXPECT_EQ(osa->text(), QStringLiteral("OSA*"));
    bool shown = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        shown = Shows(w, Page(w));
        EXPECT_EQ(Logic.ActivePage(), Page(w));
    };
    ClickOn(osa);
    Main->WhileShown = nullptr;
    EXPECT_TRUE(shown);
}

TEST_F(OBDAdaptationPage, AChangedSettingAndTheSwitchReachTheAdapter) {
    StartWithCar();
    InWindow("AdvGwBOBD", "BtnOBDAdaptation", [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        ASSERT_TRUE(Shows(w, p));
        auto* maxCorr = Find<QSpinBox>(w, "SpEOBDAdaptMaxCorr_EE");
        ASSERT_TRUE(EventsUntil([&] { return maxCorr->isEnabled() && maxCorr->value() == int(uint8_t(Car->Settings().at(16))); }))
            << maxCorr->value();
        ASSERT_NE(uint8_t(Car->Settings().at(16)), 30);
        TypeInto(maxCorr, QStringLiteral("30"));
        // Settings byte 16 holds the largest correction.
        EXPECT_TRUE(EventsUntil([&] { return uint8_t(Car->Settings().at(16)) == 30; }))
            << int(uint8_t(Car->Settings().at(16)));

        auto* minRpm = Find<QSpinBox>(w, "SpEOBDAdaptMinRPM_EE");
        TypeInto(minRpm, QStringLiteral("1500"));
        // Bytes 17 and 18 the lowest engine speed, high byte first.
        EXPECT_TRUE(EventsUntil([&] { return sim::Get16(Car->Settings(), 17) == 1500; }))
            << sim::Get16(Car->Settings(), 17);

        // The switch is the bit of value 2 in settings byte 9.
        QCheckBox* enable = p->ChBEnable();
        const bool before = (uint8_t(Car->Settings().at(9)) & 0x02) != 0;
        EXPECT_EQ(enable->isChecked(), before);
        ClickOn(enable);
        EXPECT_TRUE(EventsUntil([&] { return ((uint8_t(Car->Settings().at(9)) & 0x02) != 0) == !before; }));
        EXPECT_TRUE(AllWritten());
    });
}

TEST_F(OBDAdaptationPage, ResetAfterTheWarrantyQuestionClearsTheEcusTables) {
    StartWithCar();
    InWindow("AdvGwBOBD", "BtnOBDAdaptation", [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        ASSERT_TRUE(EventsUntil([&] { return Cells(p->Table(0)) == Numbers(LearnedTable(0)); }));
        QToolButton* reset = p->BtnReset();
        ASSERT_TRUE(reset->isEnabled());
        EXPECT_EQ(reset->text(), QStringLiteral("Reset"));

        // No: the tables stay.
        Answers.Answers = {mrNo};
        ClickOn(reset);
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_TRUE(Answers.Shown.back().Text.contains(QStringLiteral("Reset OBD adaptation?")))
            << Answers.Shown.back().Text.toStdString();
        EXPECT_EQ(EcuMemory().OBDAdaptTables[0], LearnedTable(0));
        EXPECT_EQ(EcuMemory().OBDAdaptTables[1], LearnedTable(1));

        // Yes: the ECU forgets both, and the page shows what it reads back.
        Answers.Answers = {mrYes};
        ClickOn(reset);
        EXPECT_EQ(EcuMemory().OBDAdaptTables[0], QByteArray(25, '\0'));
        EXPECT_EQ(EcuMemory().OBDAdaptTables[1], QByteArray(25, '\0'));
        const QStringList zeros = Numbers(QByteArray(25, '\0'));
        EXPECT_TRUE(EventsUntil([&] { return Cells(p->Table(0)) == zeros && Cells(p->Table(1)) == zeros; }))
            << Cells(p->Table(0)).join(' ').toStdString() << " / " << Cells(p->Table(1)).join(' ').toStdString();
    });
}

TEST_F(OBDAdaptationPage, AResetTheEcuDoesNotConfirmIsSaidSoAndThePageShowsWhatTheEcuHolds) {
    StartWithCar();
    InWindow("AdvGwBOBD", "BtnOBDAdaptation", [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        ASSERT_TRUE(EventsUntil([&] { return Cells(p->Table(0)) == Numbers(LearnedTable(0)); }));
        // Every answer to the ECU's commands comes back as its error frame: whether a clear took
        // place is not known to the program.
        Simulators.front()->SetFaults({.ErrorFrame = true, .OnlyCommand = TModuleW5::cmdDoAction});
        Answers.Answers = {mrYes, mrOk};
        ClickOn(p->BtnReset());
        Simulators.front()->ClearFaults();
        ASSERT_EQ(Answers.Shown.size(), 2u);
        EXPECT_TRUE(Answers.Shown.back().Text.contains(QStringLiteral("did not confirm the reset of the OBD adaptation")))
            << Answers.Shown.back().Text.toStdString();
        // The page shows what the ECU holds, read back after the commands.
        EXPECT_TRUE(EventsUntil([&] {
            return Cells(p->Table(0)) == Numbers(EcuMemory().OBDAdaptTables[0]) &&
                   Cells(p->Table(1)) == Numbers(EcuMemory().OBDAdaptTables[1]);
        })) << Cells(p->Table(0)).join(' ').toStdString();
    });
}

TEST_F(OBDAdaptationPage, WithTheAdaptationOnTheTablesFillWhileTheEngineRunsOnGas) {
    EcuOptions.ManualClock = true; // the engine warms only as the test lets time pass
    CarOptions.AdaptationEnabled = true;
    StartWithCar(false);
    Ecu->Advance(150000);
    ASSERT_TRUE(EventsUntil([&] { return Ecu->SystemState() == 5; }, 10000)) << "on gas";
    InWindow("AdvGwBOBD", "BtnOBDAdaptation", [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        EXPECT_TRUE(EventsUntil([&] { return p->ChBEnable()->isChecked(); }));
        const auto learned = [&](int Bank) {
            return EcuMemory().OBDAdaptTables[size_t(Bank)] != QByteArray(25, '\0');
        };
        ASSERT_TRUE(EventsUntil([&] { return learned(0) && learned(1); }, 15000));
        // The page follows what the ECU learns.
        EXPECT_TRUE(EventsUntil([&] {
            return Cells(p->Table(0)) == Numbers(EcuMemory().OBDAdaptTables[0]) &&
                   Cells(p->Table(0)) != Numbers(QByteArray(25, '\0'));
        }, 15000)) << Cells(p->Table(0)).join(' ').toStdString();
    });
}

TEST_F(OBDAdaptationPage, AnEcuBeforeReleaseCHasNoTablesAndNoReset) {
    EcuOptions.Release = 'B';
    StartWithCar(false);
    EXPECT_FALSE(Ctl->Action(QStringLiteral("ActOBDAdaptReset"))->isEnabled());
    InWindow("AdvGwBOBD", "BtnOBDAdaptation", [&](TBaseWindow* w) {
        TrPageOBDAdaptation* p = Page(w);
        ASSERT_TRUE(Shows(w, p));
        EXPECT_FALSE(p->BtnReset()->isEnabled());
        EXPECT_EQ(Cells(p->Table(0)).first(), QStringLiteral("-----"));
        const int beeps = Beeps;
        Ctl->Action(QStringLiteral("ActOBDAdaptReset"))->setEnabled(true);
        ClickOn(p->BtnReset());
        EXPECT_EQ(Beeps, beeps + 1) << "the handler keeps its own check";
        EXPECT_TRUE(Answers.Shown.empty());
    });
}

} // namespace
} // namespace w5::test
