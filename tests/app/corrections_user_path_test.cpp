// The corrections page as the installer reaches it: the readings column's correction buttons open
// it on their own curve, and the temperature presets of a curve that is switched off can neither
// be seen nor change the curve.

#include "user_path_fixture.h"

#include "app/dialogs/dlg_banks_config.h"
#include "support/screenshots.h"
#include "ui/pages/calibration/page_corrections.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace w5::test {
namespace {

using TCurve = TCtlCorrections::TCurve;

class CorrectionsUserPath : public UserPathFixture {
protected:
    static TPageCorrections* PageIn(TBaseWindow* Window) { return Window->findChild<TPageCorrections*>(); }
    // A click on the curve's tab, as the installer brings it to the front.
    static void ClickTab(TPageCorrections* Page, TCurve Curve) {
        QTabWidget* tabs = Page->CurveTabs();
        const int index = tabs->indexOf(Page->Editor()->Panel(Curve));
        ASSERT_GE(index, 0);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        ASSERT_EQ(tabs->currentIndex(), index);
    }
    // Runs `Body` in the corrections page's window.
    void OnCorrections(const std::function<void(TPageCorrections*)>& Body) {
        InWindow("AdvGwBConfiguration", "BtnCalibrationCorrections", [&](TBaseWindow* Window) {
            TPageCorrections* page = PageIn(Window);
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(page->PnlPage()->isVisible());
            Body(page);
        });
    }
};

struct TFeatureCase {
    const char* Button; // in the readings column of the main window
    TCurve Curve;
    TCurve ShownBefore; // the tab the page showed when it was last open
};

class ReadingsColumnCorrectionButtons : public CorrectionsUserPath, public ::testing::WithParamInterface<TFeatureCase> {};

TEST_P(ReadingsColumnCorrectionButtons, OpenTheCorrectionsPageOnTheirOwnCurve) {
    const TFeatureCase& c = GetParam();
    ConnectToEcu();
    OnCorrections([&](TPageCorrections* Page) { ClickTab(Page, c.ShownBefore); });

    bool shown = false;
    Main->WhileShown = [&](TBaseWindow* Window) {
        TPageCorrections* page = PageIn(Window);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->PnlPage()->isVisible());
        EXPECT_EQ(page->CurveTabs()->currentWidget(), page->Editor()->Panel(c.Curve)) << c.Button;
        EXPECT_TRUE(page->Editor()->Panel(c.Curve)->isVisible()) << c.Button;
        shown = true;
    };
    auto* button = Find<QPushButton>(Main.get(), c.Button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << c.Button;
    ClickOn(button);
    Main->WhileShown = nullptr;
    EXPECT_TRUE(shown) << c.Button;
}

INSTANTIATE_TEST_SUITE_P(
    Curves, ReadingsColumnCorrectionButtons,
    ::testing::Values(TFeatureCase{"BtnFeature_OptionRpmCorrActive", TCtlCorrections::crRpm, TCtlCorrections::crTgas},
                      TFeatureCase{"BtnFeature_OptionTgasCorrActive", TCtlCorrections::crTgas, TCtlCorrections::crRpm},
                      TFeatureCase{"BtnFeature_OptionTredCorrActive", TCtlCorrections::crTred, TCtlCorrections::crPcol},
                      TFeatureCase{"BtnFeature_OptionPcolCorrActive", TCtlCorrections::crPcol, TCtlCorrections::crTred}),
    [](const auto& Info) { return std::string(Info.param.Button).substr(std::string("BtnFeature_Option").size()); });

struct TPresetCase {
    const char* Name;
    TCurve Curve;
    int Block; // where the simulated ECU keeps the curve
};

class TemperaturePresets : public CorrectionsUserPath, public ::testing::WithParamInterface<TPresetCase> {};

TEST_P(TemperaturePresets, OfACurveSwitchedOffAreHiddenAndChangeNothing) {
    const TPresetCase& c = GetParam();
    ConnectToEcu();
    const QString name = QString::fromLatin1(c.Name);
    OnCorrections([&](TPageCorrections* Page) {
        ClickTab(Page, c.Curve);
        auto* enable = Find<QCheckBox>(Page->PnlPage(), ("ChBCorr" + std::string(c.Name) + "Active").c_str());
        ASSERT_NE(enable, nullptr);
        if (enable->isChecked()) ClickOn(enable);
        ASSERT_FALSE(enable->isChecked());
        ASSERT_TRUE(AllWritten());
        const QByteArray curve = EcuMemory().Corrections[size_t(c.Block)];
        EXPECT_TRUE(Find<QWidget>(Page->PnlPage(), ("LblCorr" + std::string(c.Name) + "Disabled").c_str())->isVisible());

        for (const char* preset : {"Low", "Medium", "High"}) {
            auto* button = Find<QPushButton>(Page->PnlPage(), ("Btn" + std::string(c.Name) + preset).c_str());
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isVisible()) << preset;
            // Even a click that reaches it changes nothing.
            ClickOn(button);
        }
        ASSERT_TRUE(AllWritten());
        EXPECT_FALSE(Logic.UIState()->Modified());
        EXPECT_EQ(EcuMemory().Corrections[size_t(c.Block)].toHex(' ').toStdString(), curve.toHex(' ').toStdString());

        // Switched on, the presets are there and work.
        ClickOn(enable);
        ASSERT_TRUE(enable->isChecked());
        // ("High": the ECU's own curve may be the "Low" preset already.)
        auto* high = Find<QPushButton>(Page->PnlPage(), ("Btn" + std::string(c.Name) + "High").c_str());
        EXPECT_TRUE(EventsUntil([&] { return high->isVisible(); }, 3000));
        ClickOn(high);
        ASSERT_TRUE(AllWritten());
        EXPECT_NE(EcuMemory().Corrections[size_t(c.Block)].toHex(' ').toStdString(), curve.toHex(' ').toStdString());
    });
}

INSTANTIATE_TEST_SUITE_P(Curves, TemperaturePresets,
                         ::testing::Values(TPresetCase{"Tgas", TCtlCorrections::crTgas, 1},
                                           TPresetCase{"Tred", TCtlCorrections::crTred, 4}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A cell of the correction map is edited as in a spreadsheet: a click selects it, the typed
// digits start the edit, Enter writes it; auto-save takes it to the ECU.
TEST_F(CorrectionsUserPath, TypingIntoASelectedMapCellEditsItAndEnterWritesIt) {
    ConnectToEcu();
    OnCorrections([&](TPageCorrections* Page) {
        QTableWidget* grid = Page->MapGrid(0);
        ASSERT_TRUE(EventsUntil([&] { return !grid->item(4, 7)->text().isEmpty(); }));
        ASSERT_NE(int8_t(EcuMemory().MapCorrsValues[0][4 * 12 + 7]), 12);
        // In front of the user, so that the keys go where the keyboard sends them.
        QWidget* window = grid->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(EventsUntil([&] { return QApplication::activeWindow() == window; }, 2000));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(4, 7)).center());
        ASSERT_EQ(grid->currentRow(), 4);
        ASSERT_EQ(grid->currentColumn(), 7);
        ASSERT_TRUE(grid->hasFocus());
        // The keys as the keyboard gives them: through the window, its shortcuts first.
        QTest::keyClick(window->windowHandle(), Qt::Key_1, {}, -1);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor && editor->isVisible()) << "the first digit starts the edit";
        QTest::keyClick(window->windowHandle(), Qt::Key_2);
        EXPECT_EQ(editor->text(), QStringLiteral("12")) << "the typed digits replace the cell's value";
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        // (The view takes the edit's text on its next turn of the event loop.)
        EXPECT_TRUE(EventsUntil([&] { return grid->item(4, 7)->text() == QStringLiteral("12"); }, 3000))
            << grid->item(4, 7)->text().toStdString();
        ASSERT_TRUE(AllWritten());
        EXPECT_EQ(int8_t(EcuMemory().MapCorrsValues[0][4 * 12 + 7]), 12);
    });
}

// "Banks..." opens the banks dialog laid out round its rows, with the Close of the other settings
// dialogs; Close shuts it.
TEST_F(CorrectionsUserPath, TheBanksDialogHasACloseAndNoEmptyHalf) {
    ConnectToEcu();
    OnCorrections([&](TPageCorrections* Page) {
        auto* banks = Find<QPushButton>(Page->PnlPage(), "BtnBanksB1");
        ASSERT_NE(banks, nullptr);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TDlgBanksConfig*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            EventsUntil([] { return false; }, 100);
            auto* close = Find<QPushButton>(dialog, "BtnClose");
            auto* bank2 = Find<QGroupBox>(dialog, "GrBBank2Correction");
            if (!close || !bank2) {
                dialog->reject();
                return;
            }
            EXPECT_TRUE(close->isVisible());
            EXPECT_EQ(close->text(), QStringLiteral("Close"));
            // Below the last group only the usual margins up to the buttons.
            const int gap = close->mapTo(dialog, QPoint()).y() - bank2->mapTo(dialog, QPoint(0, bank2->height())).y();
            EXPECT_LT(gap, 4 * close->height()) << "empty space under the rows: " << gap;
            EXPECT_TRUE(dialog->grab().save(ScreenshotPath(QStringLiteral("banks_dialog.png"))));
            ClickOn(close);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Close left the dialog open";
                dialog->reject();
            }
        });
        ClickOn(banks);
        EXPECT_TRUE(seen) << "the banks dialog opened";
    });
}

} // namespace
} // namespace w5::test
