// The default LPG/CNG settings as the installer reaches them, with the OBD adapter, its OBD
// function and its analog function on the line beside the gas ECU: the choice offered for an
// empty ECU, and "Factory settings" on the auto-calibration page. The default files hold the gas
// ECU's settings only, so they change the ECU and leave the adapter's functions as they were.

#include "user_path_fixture.h"

#include "app/dialogs/dlg_config_select.h"
#include "sim/adapter_device.h"
#include "sim/aio_device.h"
#include "sim/obd_device.h"

#include <QPushButton>
#include <QTimer>

namespace w5::test {
namespace {

class DefaultSettings : public UserPathFixture {
protected:
    // The gas ECU with `Options`, the adapter beside it and the adapter's OBD and analog functions.
    void ConnectWithAdapter(const sim::TSimEcuOptions& Options) {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(Options);
        simulator->Devices().Register(Ecu);
        auto adapter = sim::AddSimAdapter(simulator->Devices(), {}, Ecu);
        Obd = std::make_shared<sim::TSimObd>(sim::TSimObdOptions{}, Ecu);
        simulator->Devices().Register(Obd);
        Aio = sim::AddSimAio(simulator->Devices(), adapter, Ecu);
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        // "Select settings" comes up as a window of its own; the installer clicks the button.
        Ctl->OnShowConfigSelect = [this](TDlgConfigSelect* Dialog) {
            ++Selections;
            QTimer::singleShot(0, Dialog, [this, Dialog] { ClickOn(Dialog->OptionButton(Choice)); });
            Dialog->exec();
        };
        StartProgram(number);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(EventsUntil([&] {
            return Logic.Module(TLogic::midOBD)->ModuleCompatible() && Logic.Module(TLogic::midAIO)->ModuleCompatible();
        }));
    }
    QString DefaultFileValue(const char* Section, const char* Key) const {
        return FileValue(Com.AppRelativeResourcesDir() + Ctl->DefaultConfigFileLPG, QString::fromLatin1(Section),
                         QString::fromLatin1(Key));
    }

    std::shared_ptr<sim::TSimObd> Obd;
    std::shared_ptr<sim::TSimAio> Aio;
    int Choice = 0; // LPG
    int Selections = 0;
};

struct TDefaultsCase {
    const char* Name;
    bool EmptyEcu;       // the program offers the defaults itself
    bool FactoryButton;  // the installer clicks "Factory settings" on the auto-calibration page
    QStringList Questions;
};

class DefaultSettingsPaths : public DefaultSettings, public ::testing::WithParamInterface<TDefaultsCase> {};

TEST_P(DefaultSettingsPaths, ChangeTheEcuAndLeaveTheAdapterAsItWas) {
    const TDefaultsCase& c = GetParam();
    sim::TSimEcuOptions options{'E'};
    options.Empty = c.EmptyEcu;
    if (c.FactoryButton) Answers.Answers = {mrYes}; // "Caution! ..." and nothing else
    const uint16_t rpmBefore = 2345;
    ConnectWithAdapter(options);
    const QByteArray obdBefore = Obd->Settings(), aioBefore = Aio->Settings();
    ASSERT_EQ(uint8_t(obdBefore.at(8)), 4) << "the adapter has found the car's protocol";

    if (c.FactoryButton) {
        // An ECU the installer has set up: the button brings it back to the defaults.
        Ecu->EditMemory([&](sim::TSimEcuMemory& M) { sim::Put16(M.Config, sim::cfg::kSwitchingRpm, rpmBefore); });
        // The window has the one page, which it opens on.
        InWindow("AdvGwBAutoSetup", nullptr, [&](TBaseWindow* Window) {
            ClickOn(Find<QPushButton>(Window, "BtnFactorySettings"));
        });
    } else {
        ASSERT_TRUE(EventsUntil([&] { return Selections > 0; }));
    }
    ASSERT_TRUE(EventsUntil([&] { return Logic.LastLoadConfig().Loaded && !Mgr.InitCommunicationInProgress(); }))
        << Logic.LastLoadConfig().Refusal.toStdString() << " | " << ShownTexts().join(" | ").toStdString();

    // Asked: only what the path itself asks, never about the adapter's settings.
    EXPECT_EQ(ShownTexts().mid(0, c.Questions.size()), c.Questions);
    for (const TMessageRequest& r : Answers.Shown)
        EXPECT_FALSE(r.Text.contains("incomplete") || r.Text.contains("OBD")) << r.Text.toStdString();
    // The ECU holds the default file's values; the adapter's functions hold what they held.
    EXPECT_EQ(QString::number(EcuConfigWord(sim::cfg::kSwitchingRpm)), DefaultFileValue("AppBasic", "ConfigSwitchingRpm"));
    EXPECT_NE(EcuMemory().FirstPCdate, 0u);
    EXPECT_EQ(Obd->Settings().toHex(' ').toStdString(), obdBefore.toHex(' ').toStdString());
    EXPECT_EQ(Aio->Settings().toHex(' ').toStdString(), aioBefore.toHex(' ').toStdString());
    // And the screen shows the adapter's protocol as it is.
    EXPECT_EQ(Logic.UIState()->Variable(QStringLiteral("OBDSettings:OBDProtocol_EE"))->LockedIntValue(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DefaultSettingsPaths,
    ::testing::Values(TDefaultsCase{"EmptyEcu", true, false, {}},
                      TDefaultsCase{"FactorySettings", false, true,
                                    {QStringLiteral("Caution! Program will write default settings into device. Save?")}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace w5::test
