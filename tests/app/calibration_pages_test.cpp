// The map and corrections pages of the configuration window against the simulated ECU over a
// pseudo-terminal: maps collected while the engine runs reach the chart, a petrol map from a file
// changes the petrol maps and nothing else, correction cells and curve values are written and read
// back; and a picture of each page.

#include "main_window_fixture.h"

#include "app/pages/page_calibration.h"
#include "ui/pages/calibration/correction_values.h"
#include "support/screenshots.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace w5::test {
namespace {

class CalibrationPages : public MainWindowFixture {
protected:
    template <class P> P* Page() const { return Windows[1]->findChild<P*>(QString(), Qt::FindChildrenRecursively); }
    TVariable* UI(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }

    // A release-E ECU whose engine moves only when the test says; it has run on petrol and on gas
    // long enough to add points to its maps.
    void Connect() {
        sim::TSimEcuOptions options;
        options.Release = 'E';
        options.ManualClock = true;
        StartProgram(AddPort(true, options));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
        Ecu->Advance(120000);
    }

    void Picture(QWidget* Page, const char* Name) {
        const QString png = ScreenshotPath(QString::fromLatin1(Name));
        for (QCustomPlot* plot : Page->findChildren<QCustomPlot*>()) plot->replot();
        EXPECT_TRUE(Page->grab().save(png)) << png.toStdString();
    }
};

TEST_F(CalibrationPages, MapsCollectedByTheEngineAreDrawn) {
    Connect();
    const sim::TSimEcuMemory mem = Ecu->Memory();
    ASSERT_GT(mem.GasPoints, 7) << "the engine on gas adds points to the gas map";
    auto* page = Page<TrPageMap>();
    ASSERT_TRUE(page);
    WhilePageShows("ActCalibrationMap", Windows[1].get(), page, [&] {
        TCtlMapChart* chart = page->Chart();
        ASSERT_TRUE(EventsUntil([&] {
            return chart->PointsCount(TCtlMapChart::MAP_PETROL) == mem.PetrolPoints &&
                   chart->PointsCount(TCtlMapChart::MAP_GAS) == mem.GasPoints;
        })) << chart->PointsCount(TCtlMapChart::MAP_PETROL) << " / " << chart->PointsCount(TCtlMapChart::MAP_GAS);
        // The gas map is the petrol time the car's ECU commanded on gas: with the ECU's straight
        // model it differs from the petrol map, so the two maps do not lie on each other.
        const QCPGraph* petrol = chart->Plot()->graph(TCtlMapChart::MAP_PETROL);
        const QCPGraph* gas = chart->Plot()->graph(TCtlMapChart::MAP_GAS);
        double petrolTop = 0, gasTop = 0;
        for (auto it = petrol->data()->constBegin(); it != petrol->data()->constEnd(); ++it) petrolTop = std::max(petrolTop, it->value);
        for (auto it = gas->data()->constBegin(); it != gas->data()->constEnd(); ++it) gasTop = std::max(gasTop, it->value);
        EXPECT_GT(petrolTop, 2.0);
        EXPECT_GT(gasTop, 2.0);
        EXPECT_EQ(chart->LblGasCount()->text(),
                  QStringLiteral("GAS: %1%").arg(qRound(mem.GasPoints * 100.0 / 80)));
        // More driving, more points: the incremental reads bring them in.
        Ecu->Advance(80000);
        const int more = Ecu->Memory().GasPoints;
        ASSERT_GT(more, mem.GasPoints);
        EXPECT_TRUE(EventsUntil([&] { return chart->PointsCount(TCtlMapChart::MAP_GAS) == more; }));
        // Switching DOZI on from the page shows the petrol rpm maps and their fill.
        Picture(page->PnlPage(), "map_page.png");
    });
}

TEST_F(CalibrationPages, WhileTheEcuVerifiesItsAutoSetupOnGasTheMapPageSaysSoAndOffersToAbort) {
    sim::TSimEcuOptions options;
    options.Release = 'E';
    options.ManualClock = true;
    const int port = AddPort(true, options);
    // Auto-verification enabled; the simulated ECU has its idle point.
    Ecu->EditMemory([](sim::TSimEcuMemory& m) { m.Calibration[sim::cal::kModelBitOptions] = char(2); });
    StartProgram(port);
    ASSERT_TRUE(ConnectedAndShown());
    Ecu->Advance(120000);
    auto* page = Page<TrPageMap>();
    WhilePageShows("ActCalibrationMap", Windows[1].get(), page, [&] {
        ASSERT_TRUE(EventsUntil([&] { return page->PnlAutoVerify()->isVisible(); })) << "on gas, verifying";
        EXPECT_TRUE(page->AutoVerifying());
        auto* abort = page->PnlAutoVerify()->findChild<QPushButton*>(QStringLiteral("BtnAbortAutoVerify"));
        ASSERT_TRUE(abort);
        EXPECT_EQ(abort->text(), QStringLiteral("Abort Auto-Setup verification"));
        Simulators.front()->ClearRequests();
        Answers.Answers = {mrYes};
        abort->click();
        bool stopSent = false;
        for (const QByteArray& r : Simulators.front()->Requests())
            stopSent = stopSent || (r.size() > 3 && uint8_t(r[2]) == TModuleW5::cmdDoAction &&
                                    uint8_t(r[3]) == doACT_APP_autoVerification_STOP);
        EXPECT_TRUE(stopSent);
    });
}

TEST_F(CalibrationPages, PetrolMapFromAFileChangesThePetrolMapsAndNothingElse) {
    Connect();
    auto* page = Page<TrPageMap>();
    ASSERT_TRUE(page);
    const QString path = Folder.filePath(QStringLiteral("petrol.ddf"));
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    // The file's first petrol point takes 9.6 ms; its other settings differ from the ECU's too,
    // and none of them may reach it.
    const auto replace = [&](const QString& Key, const QString& Value) {
        const qsizetype at = text.indexOf(QStringLiteral("\r\n") + Key + '=');
        ASSERT_GE(at, 0) << Key.toStdString();
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), at + 2);
        text.replace(at + 2, end - at - 2, Key + '=' + Value);
    };
    replace(QStringLiteral("MapPetrolPoint_0_Tb"), QStringLiteral("9.6"));
    replace(QStringLiteral("MapPetrolPoint2000_0_Tb"), QStringLiteral("7.6"));
    replace(QStringLiteral("MapGasPoint_0_Tb"), QStringLiteral("1.5"));
    replace(QStringLiteral("ConfigSwitchingRpm"), QStringLiteral("2222"));
    replace(QStringLiteral("MinRpmForMap"), QStringLiteral("1000"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toLatin1());
    file.close();

    const sim::TSimEcuMemory before = Ecu->Memory();
    Ctl->OnFileDialog = [&](const TFileDialogRequest&) { return path; };
    Answers.Answers = {mrYes, mrYes, mrYes};
    WhilePageShows("ActCalibrationMap", Windows[1].get(), page, [&] {
        ASSERT_TRUE(EventsUntil([&] { return page->Chart()->PointsCount(TCtlMapChart::MAP_PETROL) > 0; }));
        page->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnPetrolMapFromFile"))->click();
        EXPECT_TRUE(ShownTexts().join('|').contains(QStringLiteral("Save PETROL map to device?"))) << ShownTexts().join('|').toStdString();
        EXPECT_TRUE(Logic.LastLoadConfig().Loaded) << Logic.LastLoadConfig().Refusal.toStdString();
        // The chart shows the file's point at once.
        bool drawn = false;
        const QCPGraph* petrol = page->Chart()->Plot()->graph(TCtlMapChart::MAP_PETROL);
        for (auto it = petrol->data()->constBegin(); it != petrol->data()->constEnd(); ++it) drawn |= std::abs(it->value - 9.6) < 0.01;
        EXPECT_TRUE(drawn);
    });
    const sim::TSimEcuMemory after = Ecu->Memory();
    EXPECT_EQ(after.MapPetrol[0].Tb, uint16_t(std::lround(9.6 * 187)));
    EXPECT_EQ(after.RpmMapPetrol[0][0].Tb, uint16_t(std::lround(7.6 * 187)));
    for (int i = 1; i < before.PetrolPoints; ++i) EXPECT_EQ(after.MapPetrol[size_t(i)].Tb, before.MapPetrol[size_t(i)].Tb) << i;
    EXPECT_EQ(after.Config, before.Config);
    EXPECT_EQ(after.Calibration, before.Calibration);
    EXPECT_EQ(after.Model, before.Model);
    EXPECT_EQ(after.GasPoints, before.GasPoints);
    EXPECT_EQ(after.MapGas[0].Tb, before.MapGas[0].Tb);
    EXPECT_EQ(after.RpmGasPoints, before.RpmGasPoints);
    EXPECT_EQ(after.Corrections, before.Corrections);
    EXPECT_EQ(after.MapCorrsRanges, before.MapCorrsRanges);
    EXPECT_EQ(after.MapCorrsValues, before.MapCorrsValues);
    EXPECT_EQ(after.AdaptCorrsB1, before.AdaptCorrsB1);
}

TEST_F(CalibrationPages, OnBoardAdaptationIsShownAndCleared) {
    Connect();
    Ecu->EditMemory([](sim::TSimEcuMemory& m) { m.AdaptCorrsB1[0] = char(5); });
    auto* page = Page<TrPageMap>();
    ASSERT_TRUE(page);
    WhilePageShows("ActCalibrationMap", Windows[1].get(), page, [&] {
        TCtlMapChart* chart = page->Chart();
        auto* enable = page->PnlPage()->findChild<QCheckBox*>(QStringLiteral("ChBEnableDOZI"));
        auto* show = page->PnlPage()->findChild<QCheckBox*>(QStringLiteral("ChBShowDOZITable"));
        ASSERT_TRUE(EventsUntil([&] { return chart->PointsCount(TCtlMapChart::MAP_PETROL) > 0; }));
        EXPECT_TRUE(show->isHidden()) << "the table is offered only with DOZI on";
        // Switched on from the page: written to the ECU, the petrol rpm maps come in and show.
        enable->click();
        ASSERT_TRUE(EventsUntil([&] {
            return (sim::Get8(Ecu->Memory().Calibration, sim::cal::kMapBitOptions) & 4) != 0 &&
                   chart->PointsCount(TCtlMapChart::MAP_PETROL2000) > 0;
        }));
        EXPECT_EQ(chart->PointsCount(TCtlMapChart::MAP_GAS2000), 0) << "with DOZI on the gas rpm maps stay hidden";
        ASSERT_FALSE(show->isHidden());
        show->setChecked(true);
        QTableWidget* table = page->DoziTable();
        ASSERT_TRUE(EventsUntil([&] { return table->item(1, 1)->text() == QStringLiteral("5"); }))
            << table->item(1, 1)->text().toStdString();
        // The adaptation maps are cleared after the warning, and leave the chart.
        Answers.Answers = {mrYes};
        page->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnClearAdaptMaps"))->click();
        EXPECT_TRUE(ShownTexts().join('|').contains(QStringLiteral("Are you sure you want to clear adaptation maps?")));
        const sim::TSimEcuMemory cleared = Ecu->Memory();
        EXPECT_EQ(cleared.RpmPetrolPoints, (std::array<int, 5>{}));
        EXPECT_EQ(cleared.RpmGasPoints, (std::array<int, 5>{}));
        EXPECT_TRUE(EventsUntil([&] { return chart->PointsCount(TCtlMapChart::MAP_PETROL2000) == 0; }));
        // And the corrections.
        Answers.Answers = {mrYes};
        page->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnClearDOZICorrections"))->click();
        EXPECT_EQ(Ecu->Memory().AdaptCorrsB1, QByteArray(25, '\0'));
        EXPECT_TRUE(EventsUntil([&] { return table->item(1, 1)->text() == QStringLiteral("0"); }));
        // Off again: the table goes with it.
        enable->click();
        EXPECT_TRUE(EventsUntil([&] {
            return !Mgr.PendingSettingsWrite() && (sim::Get8(Ecu->Memory().Calibration, sim::cal::kMapBitOptions) & 4) == 0;
        }));
        EXPECT_TRUE(EventsUntil([&] { return show->isHidden() && table->isHidden(); }));
    });
}

TEST_F(CalibrationPages, CorrectionsAreEditedWrittenAndReadBack) {
    Connect();
    auto* page = Page<TrPageCorrections>();
    ASSERT_TRUE(page);
    WhilePageShows("ActCalibrationCorrections", Windows[1].get(), page, [&] {
        // Let one tick show the connection before editing.
        ASSERT_TRUE(EventsUntil([&] { return !page->MapGrid(0)->item(0, 0)->text().isEmpty(); }));
        page->CurveTabs()->setCurrentIndex(TCtlCorrections::crTgas);
        QTableWidget* grid = page->MapGrid(0);
        // "=0" on cells that are 0 already changes nothing, so the bank is not marked.
        grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
        page->BankButton(0, TPageCorrections::mbZero)->click();
        EXPECT_FALSE(page->BankChanged(0));
        grid->clearSelection();
        // Two cells, +5 three times and once more near the top of the range.
        grid->setRangeSelected(QTableWidgetSelectionRange(2, 3, 3, 3), true);
        for (int i = 0; i < 3; ++i) page->BankButton(0, TPageCorrections::mbPlus5)->click();
        EXPECT_TRUE(page->BankChanged(0));
        EXPECT_FALSE(page->BankChanged(1));
        EXPECT_EQ(grid->item(2, 3)->text(), QStringLiteral("15"));
        // A typed cell: 150 is more than a cell holds.
        grid->item(5, 6)->setText(QStringLiteral("150"));
        EXPECT_EQ(Logic.ModuleW5()->UIState().ConfigMapCorrsBank1->Value(5, 6)->LockedIntValue(), 127);
        // A typed curve value: limited to 99; text that is no number beeps and changes nothing.
        QTableWidget* tgas = page->Editor()->Grid(TCtlCorrections::crTgas);
        tgas->item(1, 4)->setText(QStringLiteral("150"));
        EXPECT_EQ(tgas->item(1, 4)->text(), QStringLiteral("99"));
        const int beeps = Beeps;
        tgas->item(1, 5)->setText(QStringLiteral("abc"));
        EXPECT_EQ(Beeps, beeps + 1);
        // The usual write (auto-save here) takes the edits to the ECU.
        const auto written = [&] {
            const sim::TSimEcuMemory m = Ecu->Memory();
            return int8_t(m.MapCorrsValues[0][2 * 12 + 3]) == 15 && int8_t(m.MapCorrsValues[0][3 * 12 + 3]) == 15 &&
                   int8_t(m.MapCorrsValues[0][5 * 12 + 6]) == 127 && int8_t(m.Corrections[1][19 + 4]) == 99;
        };
        ASSERT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && written(); }));
        EXPECT_FALSE(page->BankChanged(0)) << "a written bank is no longer changed";
        // Read back: what the page shows is what the ECU holds.
        Ctl->Action(QStringLiteral("ActSettingsRead"))->trigger();
        ASSERT_TRUE(EventsUntil([&] { return grid->item(3, 3)->text() == QStringLiteral("15"); }));
        EXPECT_EQ(Logic.ModuleW5()->DevState().ConfigMapCorrsBank1->Value(2, 3)->LockedIntValue(), 15);
        EXPECT_EQ(tgas->item(1, 4)->text(), QStringLiteral("99"));
        EXPECT_EQ(grid->item(2, 3)->background().color(), CorrectionColor(15));
        // The Tgas preset "High" starts -15, -16.
        page->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnTgasHigh"))->click();
        EXPECT_EQ(tgas->item(1, 0)->text(), QStringLiteral("-15"));
        EXPECT_EQ(tgas->item(1, 1)->text(), QStringLiteral("-16"));
        EXPECT_EQ(tgas->item(0, 0)->text(), QStringLiteral("-30"));
        EXPECT_EQ(tgas->item(0, 19)->text(), QStringLiteral(">"));
        grid->setRangeSelected(QTableWidgetSelectionRange(2, 3, 2, 3), true);
        Picture(page->PnlPage(), "corrections_page.png");
        // The preset is an edit like any other: written before the window closes.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && int8_t(Ecu->Memory().Corrections[1][19 + 1]) == -16; }));
    });
}

} // namespace
} // namespace w5::test
