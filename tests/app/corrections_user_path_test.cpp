// The corrections page as the installer reaches it: the readings column's correction buttons open
// it on their own curve, and the temperature presets of a curve that is switched off can neither
// be seen nor change the curve.

#include "user_path_fixture.h"

#include "ui/pages/calibration/page_corrections.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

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

} // namespace
} // namespace w5::test
