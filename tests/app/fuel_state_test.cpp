// Why the car is on petrol, as the installer finds it after a configuration load: the readings
// column says it in words with what brings gas back, the switch picture says what a click does,
// and a click on it puts the simulated ECU back on gas.

#include "user_path_fixture.h"

#include "support/screenshots.h"

#include <QLabel>

namespace w5::test {
namespace {

struct TFuelCase {
    char Release; // from E the ECU reports where its fuel switch stands
};

class FuelState : public UserPathFixture, public ::testing::WithParamInterface<TFuelCase> {};

TEST_P(FuelState, AfterAConfigurationLoadThePanelSaysWhyItIsOnPetrolAndAClickOnTheSwitchBringsGasBack) {
    EcuOptions.Release = GetParam().Release;
    EcuOptions.ManualClock = true; // the engine warms only as the test lets time pass
    ConnectToEcu();
    auto* state = Find<QLabel>(Main.get(), "LblSystemState");
    auto* reason = Find<QLabel>(Main.get(), "LblStateReason");
    auto* picture = Find(Main.get(), "ImgSwitch");
    auto* bottom = Find<QLabel>(Main.get(), "AdvPnlSwitch");
    ASSERT_TRUE(state && reason && picture && bottom);
    // Started cold: on petrol until the reducer is warm, and the panel says so.
    Ecu->Advance(3000);
    ASSERT_TRUE(EventsUntil([&] { return state->text() == QStringLiteral("PETROL") && !reason->isHidden(); }, 10000));
    EXPECT_EQ(reason->text(), QStringLiteral("Normal work: gas when the reducer reaches 25 \u00B0C"));
    // The engine warms up and the ECU changes over to gas by itself.
    Ecu->Advance(150000);
    ASSERT_TRUE(EventsUntil([&] { return Ecu->SystemState() == 5 && state->text() == QStringLiteral("GAS"); }, 10000));
    EXPECT_TRUE(reason->isHidden());

    // The installer loads a configuration file into the ECU, which leaves it on petrol.
    const QString path = Folder.filePath(QStringLiteral("car.ddf"));
    Ctl->TimerThreadStop();
    ASSERT_TRUE(SaveConfigFile(Logic, path, Logic.ConfigFileSections(), Logic.ConfigFileVersions()));
    Ctl->TimerThreadStart();
    AnswerFileDialogs({path});
    AnswerReports(WriteAsShown); // what the file changes, written as shown
    ClickOn(Find(Main.get(), "AdvGwBLoadConfig"));
    ASSERT_TRUE(Logic.LastLoadConfig().Loaded) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    Ecu->Advance(30000); // warm, running, and still on petrol
    ASSERT_TRUE(EventsUntil([&] { return state->text() == QStringLiteral("PETROL") && !reason->isHidden(); }, 10000));
    EXPECT_EQ(Ecu->SystemState(), 3);
    EXPECT_EQ(Ecu->WorkType(), 0);
    const QString why = QStringLiteral("Normal work: held on petrol. Click the switch for gas");
    EXPECT_EQ(reason->text(), why);
    const QString click = QStringLiteral(
        "Click: switch between petrol and gas (on gas once the engine is warm). Right-click: switch at once");
    EXPECT_EQ(picture->toolTip(), click);
    EXPECT_EQ(bottom->toolTip(), why + QLatin1Char('\n') + click);
    if (GetParam().Release == 'E') {
        EXPECT_TRUE(Main->grab().save(ScreenshotPath(QStringLiteral("main_window_held_on_petrol.png"))));
    }

    ClickOn(picture);
    Ecu->Advance(30000); // the switching delay and the change-over of the cylinders
    EXPECT_TRUE(EventsUntil([&] { return Ecu->SystemState() == 5 && state->text() == QStringLiteral("GAS"); }, 10000))
        << state->text().toStdString();
    EXPECT_TRUE(reason->isHidden());
    EXPECT_EQ(bottom->toolTip(), click);
}

INSTANTIATE_TEST_SUITE_P(Releases, FuelState, ::testing::Values(TFuelCase{'D'}, TFuelCase{'E'}),
                         [](const auto& Info) { return std::string(1, Info.param.Release); });

} // namespace
} // namespace w5::test
