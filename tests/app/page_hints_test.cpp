// What a newcomer can tell from the screen alone: the small mode lamps of the advanced
// configuration say what they are, two settings of one subject have two names, and the two
// warning buttons of the readings column can be told apart without hovering. Walked through the
// launcher and the windows' page buttons against the simulated ECU on a pseudo-terminal.

#include "user_path_fixture.h"

#include "support/screenshots.h"
#include "ui/pages/configuration/config_controls.h"
#include "ui/pages/readings_panel.h"

#include <QLabel>
#include <QPushButton>

#include <set>

namespace w5::test {
namespace {

class PageHints : public UserPathFixture {};

// Every mode lamp of the advanced page carries its own hint, and the page's picture is kept.
TEST_F(PageHints, EveryModeLampOfTheAdvancedPageSaysWhatItShows) {
    ConnectToEcu();
    InWindow("AdvGwBConfiguration", "BtnConfigStrategies", [&](TBaseWindow* Window) {
        std::set<QString> hints;
        for (const TModeLamp& lamp : ConfigModeLamps) {
            auto* shown = Find<QLabel>(Window, lamp.Lamp);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->toolTip().isEmpty()) << lamp.Lamp;
            hints.insert(shown->toolTip());
        }
        EXPECT_EQ(hints.size(), std::size(ConfigModeLamps)) << "each lamp tells its own mode";
        EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("config_strategies_lamps.png"))));
    });
}

// The two fuel-overlap settings of the basic page have a caption each of their own.
TEST_F(PageHints, TheTwoFuelOverlapSettingsHaveTwoNames) {
    ConnectToEcu();
    InWindow("AdvGwBConfiguration", "BtnConfigBasic", [&](TBaseWindow* Window) {
        auto* cycles = Find<QLabel>(Window, "LblConfFuelOverlapCycles");
        auto* time = Find<QLabel>(Window, "LblConfFuelOverlapTime");
        ASSERT_TRUE(cycles && time);
        EXPECT_EQ(cycles->text(), QStringLiteral("Fuel overlap (petrol-gas)"));
        EXPECT_EQ(time->text(), QStringLiteral("Fuel overlap time"));
        EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("config_basic_overlap.png"))));
    });
}

// The ECU's diagnostic-codes warning and the car's OBD warning show side by side with the same
// triangle: each carries a caption of its own and a hint.
TEST_F(PageHints, TheTwoWarningButtonsOfTheReadingsColumnAreToldApartAtAGlance) {
    ConnectToEcu();
    QWidget* column = Main->ReadingsPanel()->PnlReadingsPanel();
    auto* ecu = Find<QPushButton>(column, "BtnDiagnosticCodesWarning");
    auto* obd = Find<QPushButton>(column, "BtnOBDTroubleCodesWarning");
    ASSERT_TRUE(ecu && obd);
    EXPECT_EQ(ecu->text(), QStringLiteral("ECU"));
    EXPECT_EQ(obd->text(), QStringLiteral("OBD"));
    EXPECT_FALSE(ecu->toolTip().isEmpty());
    EXPECT_FALSE(obd->toolTip().isEmpty());
    // Both at once, as a car with stored errors and OBD trouble codes shows them, for the picture.
    ecu->show();
    obd->show();
    QCoreApplication::processEvents();
    EXPECT_GE(ecu->width(), ecu->fontMetrics().horizontalAdvance(ecu->text()) + ecu->iconSize().width())
        << "the caption shows whole beside the triangle";
    EXPECT_TRUE(column->grab().save(ScreenshotPath(QStringLiteral("readings_column_warnings.png"))));
}

} // namespace
} // namespace w5::test
