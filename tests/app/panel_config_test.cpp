// The driver's panel (its dialog and the configuration window's switch page) and the banks
// dialog, against the simulated ECU over a pseudo-terminal.

#include "main_window_fixture.h"

#include "app/custom.h"
#include "app/dialogs/dlg_banks_config.h"
#include "app/pages/page_config_switch.h"
#include "sim/ecu_memory.h"
#include "ui/widgets/lamp_shape.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace w5::test {
namespace {

// Where the configuration answer carries the panel's and the banks' settings.
constexpr int kGasLevelSensor = 35;
// Threshold n sits at kLedThreshold0 + n in the configuration bytes, as the switch-page test reads
// threshold 2 at kLedThreshold0 + 2.
constexpr int kLedThreshold0 = 38;
// Choosing bank 2 for injector 2 in the banks dialog sets bit 0x02 of this byte, and nothing else
// in it.
constexpr int kBankInjectorBits = 88;
// The switch page's hide-switching-to-petrol box toggles bit 0x20 of this byte.
constexpr int kPanelBitOptions = 89;

class PanelConfig : public MainWindowFixture {
protected:
    // The ECU's clock moves only when a test says so. With `Worker` false the worker is stopped
    // once the ECU is connected, so that nothing changes behind the test's back.
    void Connect(char Release, bool Worker = false) {
        // Each call builds a fresh simulator holding one ECU of the given release, so every test
        // starts from the simulator's own configuration.
        sim::TSimEcuOptions options;
        options.Release = Release;
        // With a manual clock the simulated ECU does not move on its own, so readings and settings
        // stay put between the test's steps.
        options.ManualClock = true;
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(options);
        simulator->Devices().Register(Ecu);
        int port = 0;
        // port starts at 0 and is handed to StartProgram with whatever value StartListedSimulator
        // leaves in it.
        StartListedSimulator(*simulator, port);
        // The simulator is moved into Simulators so that it outlives this call; otherwise the
        // unique_ptr would destroy it at the end of Connect.
        Simulators.push_back(std::move(simulator));
        StartProgram(port);
        // An ASSERT in a helper returns only from the helper, so a connection that never completes
        // fails here but the calling test goes on.
        ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000));
        // Stopping the main timer leaves every refresh to the test, which drives events itself.
        Ctl->TimerMain().stop();
        if (!Worker) Ctl->TimerThreadStop();
        // Messages and beeps raised while connecting are cleared, so each test counts only what
        // its own steps cause.
        Answers.Shown.clear();
        Beeps = 0;
    }

    // Looks a variable up by name in the W5 module's UI state; callers dereference the result
    // without a null check.
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().V(QString::fromLatin1(Name)); }
    // Reads one byte of the simulated ECU's configuration memory, which is what the ECU actually
    // holds regardless of what the program shows.
    uint8_t EcuConfig(int Offset) const { return sim::Get8(Ecu->Memory().Config, Offset); }
    QAction* A(const char* Name) const { return Ctl->Action(QString::fromLatin1(Name)); }

    // The switch page, made the active page of the configuration window.
    TrPageConfigSwitch* ActivateSwitchPage() {
        for (const TBasePageInfo& info : Logic.BasePages()) {
            if (info.PageName != QLatin1String("PageConfigSwitch")) continue;
            // The window is changed before the page, and the forced binding events then fill the
            // page's widgets with the current values.
            Logic.ChangeWindow(info.ViewIndex);
            Logic.ChangePage(info.PageName, info.ViewIndex, A("ActConfigSwitch"));
            Logic.Bindings().ForceBindingEvents(QString());
            // Null if the page found under that name is not a TrPageConfigSwitch; null also when
            // no page has that name.
            return dynamic_cast<TrPageConfigSwitch*>(info.Page);
        }
        return nullptr;
    }

    template <class W> W* Find(QWidget* Parent, const char* Name) {
        W* w = Parent->findChild<W*>(QString::fromLatin1(Name));
        // EXPECT rather than ASSERT, so a missing widget is reported and the test continues; the
        // caller still gets null and must not use it.
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }

    // The user picks the item of `Code` in the sensor list.
    static void ChooseSensor(QComboBox* Box, int Code) {
        // findData gives -1 when no item carries Code, which the ASSERT turns into a failure of
        // this helper.
        const int index = Box->findData(Code);
        ASSERT_GE(index, 0) << Code;
        Box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal a user's pick raises, so it is
        // emitted by hand to reach the page's handler.
        emit Box->activated(index);
    }

    std::array<int, 4> Thresholds() const {
        std::array<int, 4> t{};
        // Collects PanelLedThreshold0 to PanelLedThreshold3 in order.
        for (int n = 0; n < 4; ++n) t[size_t(n)] = U(QStringLiteral("PanelLedThreshold%1").arg(n).toLatin1().constData())->LockedIntValue();
        return t;
    }

    // Runs `Body` on the banks dialog while the controller's launcher shows it, then closes it.
    void WithBanksDialog(const std::function<void(TDlgBanksConfig*)>& Body) {
        bool ran = false;
        // The zero-delay timer fires from the event loop that runs while the launcher shows the
        // dialog, so Body sees it as the active modal widget; if the launcher returns without
        // showing it, ran stays false.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TDlgBanksConfig*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            Body(dialog);
            dialog->reject();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the banks dialog refused to close: " << ShownTexts().join(QStringLiteral(" | ")).toStdString();
                // The qualified call runs QDialog's own done, which closes the dialog even if the
                // dialog's handling of reject keeps it open.
                dialog->QDialog::done(QDialog::Rejected);
            }
        });
        Ctl->ShowBanksConfigDialog();
        EXPECT_TRUE(ran);
        // Widgets scheduled with deleteLater are destroyed now, before the test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TCustom Brand; // the customisation tables the program's lists come from
};

TEST_F(PanelConfig, SwitchPageWritesAThresholdAndAnOptionTheEcuKeepsAndReadsThemBack) {
    Connect('E');
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Logic.ActivePage(), page);
    QWidget* panel = page->PnlPage();
    auto* threshold = Find<QSlider>(panel, "TrBPanelLedThreshold2");
    auto* hidePetrol = Find<QCheckBox>(panel, "ChBHideSwitchingToPetrol");
    ASSERT_EQ(threshold->value(), U("PanelLedThreshold2")->LockedIntValue());
    const bool hidden = hidePetrol->isChecked();
    const int optionsBefore = EcuConfig(kPanelBitOptions);

    // Any start value changes: 120 becomes 121, anything else becomes 120.
    threshold->setValue(threshold->value() == 120 ? 121 : 120);
    const int wanted = threshold->value();
    hidePetrol->click();
    // The slider writes its variable at once; the label bound to it follows only after the binding
    // events are processed.
    EXPECT_EQ(U("PanelLedThreshold2")->LockedIntValue(), wanted);
    Logic.Bindings().ProcessBindingEvents(QString());
    EXPECT_EQ(Find<QLabel>(panel, "LblPanelLedThreshold2")->text(), U("PanelLedThreshold2")->LockedFormatted());

    // With auto-save off nothing reaches the ECU until the explicit write below.
    Logic.SetAutoSaveChanges(false);
    Ctl->ActSettingsWriteExecute(nullptr);
    EXPECT_EQ(EcuConfig(kLedThreshold0 + 2), wanted);
    // Clicking the check box flips just bit 0x20: for example 0x00 before becomes 0x20.
    EXPECT_EQ(EcuConfig(kPanelBitOptions), optionsBefore ^ 0x20);

    // Edits thrown away locally come back from the ECU with a read.
    threshold->setValue(30);
    hidePetrol->click();
    Ctl->Action(QStringLiteral("ActSettingsRead"))->trigger();
    EXPECT_EQ(threshold->value(), wanted);
    EXPECT_EQ(hidePetrol->isChecked(), !hidden);
    // Neither the write nor the read raised a message box.
    EXPECT_TRUE(Answers.Shown.empty());
}

// One sensor choice: the release and line state it is made in, the sensor picked, and what must
// follow.
struct TSensorCase {
    const char* Name;
    char Release;
    bool OffLine;
    int Code;               // chosen in the list; -1: the stored sensor
    bool Refused;           // the warning, and nothing stored
    std::array<int, 4> Thresholds; // afterwards; {} : as before
};

class SensorChoice : public PanelConfig, public ::testing::WithParamInterface<TSensorCase> {};

TEST_P(SensorChoice, FollowsTheReleaseAndSetsTheSensorsThresholds) {
    const TSensorCase& c = GetParam();
    Connect(c.Release);
    // Off-line mode is set before the choice, which the WPGH1OffLine case relies on to get past
    // the release check.
    if (c.OffLine) Mgr.SetOffLineMode(true);
    // A brand that offers every sensor.
    Brand.SetGasLevelSensorTypes({1, 2, 3, 4, 5, 6, 7}, 2);
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    // Retranslating refills the sensor list from the brand's table, which is why it holds all
    // seven sensors.
    page->RetranslateUI();
    QComboBox* list = page->CtlConfigSwitch()->CmBGasLevelSensor();
    ASSERT_EQ(list->count(), 7);
    // Thresholds that no sensor comes with, to see whether they change.
    for (int n = 0; n < 4; ++n) U(QStringLiteral("PanelLedThreshold%1").arg(n).toLatin1().constData())->SetIntValue(100 + n);
    const int stored = U("ConfigGasLevelSensor")->LockedIntValue();
    ASSERT_EQ(list->currentData().toInt(), stored);

    // A code of -1 picks the sensor already stored, so the choice changes nothing.
    ChooseSensor(list, c.Code < 0 ? stored : c.Code);

    // A refused choice and a re-pick of the stored sensor both leave the stored sensor in place.
    const int expected = c.Refused || c.Code < 0 ? stored : c.Code;
    EXPECT_EQ(U("ConfigGasLevelSensor")->LockedIntValue(), expected);
    EXPECT_EQ(list->currentData().toInt(), expected);
    if (c.Refused) {
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_EQ(Answers.Shown[0].Text, QStringLiteral("WPGH1\r\n\r\nThis option is available from version: 4.0D"));
    } else {
        EXPECT_TRUE(Answers.Shown.empty());
    }
    const std::array<int, 4> unchanged{100, 101, 102, 103};
    // An all-empty Thresholds array marks a case whose thresholds must stay at 100 to 103.
    const bool kept = c.Thresholds == std::array<int, 4>{};
    EXPECT_EQ(Thresholds(), kept ? unchanged : c.Thresholds);
}

// Release C refuses WPGH1 with the 4.0D warning while off-line and release D take it; the other
// cases show each sensor's own thresholds being set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensorChoice,
    ::testing::Values(TSensorCase{"WPGH1OnReleaseC", 'C', false, 6, true, {}},
                      TSensorCase{"WPGH1OffLine", 'C', true, 6, false, {51, 102, 153, 204}},
                      TSensorCase{"WPGH1OnReleaseD", 'D', false, 6, false, {51, 102, 153, 204}},
                      TSensorCase{"ZeroToNinety", 'C', false, 4, false, {21, 47, 61, 72}},
                      TSensorCase{"OtherSensorsTakeTheStandardThresholds", 'E', false, 3, false, {200, 143, 92, 40}},
                      TSensorCase{"TheStoredSensor", 'E', false, -1, false, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class LedStateColor : public PanelConfig, public ::testing::WithParamInterface<bool> {};

TEST_P(LedStateColor, TurnOffEmptiesAndDisablesTheListAndTurningOnShowsTheStoredColour) {
    const bool red = GetParam();
    Connect('E');
    // The colour and its turned-off flag are set before the page is shown, so the page opens
    // showing that colour.
    U("OptionPanelLedStateColor")->SetIntValue(red ? 1 : 0);
    U("OptionPanelLedStateColorDisabled")->SetIntValue(0);
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    QWidget* panel = page->PnlPage();
    QComboBox* list = page->CtlConfigSwitch()->CmBLedStateColor();
    auto* turnOff = Find<QCheckBox>(panel, "ChBLedStateColorDisabled");
    auto* redLamp = Find<TLampShape>(panel, "ShpLedStateColorRed");
    auto* blueLamp = Find<TLampShape>(panel, "ShpLedStateColorBlue");
    // Exactly one lamp, the stored colour's, is visible while the list is enabled and names that
    // colour.
    const auto expectShown = [&] {
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(list->currentText(), red ? QStringLiteral("RED") : QStringLiteral("BLUE"));
        EXPECT_EQ(redLamp->isVisibleTo(panel), red);
        EXPECT_EQ(blueLamp->isVisibleTo(panel), !red);
    };
    expectShown();

    turnOff->click();
    EXPECT_EQ(U("OptionPanelLedStateColorDisabled")->LockedIntValue() != 0, true);
    EXPECT_FALSE(list->isEnabled());
    // Turning the colour off leaves the list with no current item, so it shows no text.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(list->currentText().isEmpty());
    EXPECT_FALSE(redLamp->isVisibleTo(panel));
    EXPECT_FALSE(blueLamp->isVisibleTo(panel));

    // Turning it back on shows the stored colour again, so the colour option survives being turned
    // off.
    turnOff->click();
    expectShown();

    // Choosing the other colour, in the list or on its lamp, changes the option.
    list->setCurrentIndex(red ? 1 : 0);
    // setCurrentIndex does not emit activated, so the signal is emitted to reach the page's
    // handler as a user's pick would.
    emit list->activated(list->currentIndex());
    EXPECT_EQ(U("OptionPanelLedStateColor")->LockedIntValue() != 0, !red);
    // Clicking the first colour's lamp sets the option back to it, after which the page must look
    // as it did at the start.
    emit (red ? redLamp : blueLamp)->clicked();
    EXPECT_EQ(U("OptionPanelLedStateColor")->LockedIntValue() != 0, red);
    expectShown();
}

INSTANTIATE_TEST_SUITE_P(Colours, LedStateColor, ::testing::Bool(),
                         [](const auto& Info) { return std::string(Info.param ? "Red" : "Blue"); });

class ReleaseGate : public PanelConfig, public ::testing::WithParamInterface<char> {};

TEST_P(ReleaseGate, OptionsOfReleaseEAreDisabledOnAnOlderEcuWithTheVersionHint) {
    const char release = GetParam();
    Connect(release);
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    // The page is brought into line with the connected ECU's release before the three options are
    // checked.
    page->UpdateGUIToHardware();
    for (const char* name : {"CmBLowGasLevelIndicMethod", "ChBAutoSwitchToSilenMalf", "ChBSignalingSwitchingToGas"}) {
        auto* w = Find<QWidget>(page->PnlPage(), name);
        // On release E the options are enabled with no hint; on D they are disabled and their hint
        // names version 4.0E.
        EXPECT_EQ(w->isEnabled(), release == 'E') << name;
        EXPECT_EQ(w->toolTip(), release == 'E' ? QString() : QStringLiteral("Available from version: 4.0E")) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseGate, ::testing::Values('D', 'E'),
                         [](const auto& Info) { return std::string(1, Info.param); });

TEST_F(PanelConfig, BuzzerTestBeepsOnTheEcuOnlyWhenAuthorised) {
    Connect('E');
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    auto* test = Find<QPushButton>(page->PnlPage(), "BtnBuzzerTest");
    test->click();
    // On-line the test button makes the ECU beep and the program stays silent.
    EXPECT_EQ(Ecu->BuzzerBeeps(), 1);
    EXPECT_EQ(Beeps, 0);

    Ctl->Action(QStringLiteral("ActDeviceOffLine"))->trigger();
    test->click();
    // Off-line the ECU's count stays at 1 and the program beeps instead.
    EXPECT_EQ(Ecu->BuzzerBeeps(), 1);
    EXPECT_EQ(Beeps, 1);
}

TEST_F(PanelConfig, BanksDialogShowsTheEnginesCylindersAndWritesThroughAutoSave) {
    // The worker is kept running because auto-save sends the edits from it.
    Connect('E', true);
    Logic.SetAutoSaveChanges(true);
    // With four cylinders, only the first four injector rows of the dialog are shown.
    U("ConfigCylindersCount")->SetIntValue(4);
    const int bitsBefore = EcuConfig(kBankInjectorBits);
    ASSERT_EQ(bitsBefore & 0x02, 0);
    const int8_t correctionBefore = int8_t(EcuConfig(sim::cfg::kInjectorCorrection1 + 2));
    // Picks a value that always differs from the stored one: 7 unless it is already 7, then 8.
    const int correction = correctionBefore == 7 ? 8 : 7;
    bool buttonsHidden = false;
    // Checked after the dialog closes; inside Body the results are only recorded.
    std::vector<bool> rowsShown;
    WithBanksDialog([&](TDlgBanksConfig* d) {
        // The commands are not offered here; Close is, as in every settings dialog.
        buttonsHidden = true;
        for (const char* name : {"BtnRead", "BtnWrite", "BtnStandard"})
            buttonsHidden = buttonsHidden && d->findChild<QWidget*>(QString::fromLatin1(name))->isHidden();
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("BtnClose"))->isVisible());
        // Injector n has its correction byte at kInjectorCorrection1 + n - 1, which is why spin
        // box 3 is checked at offset + 2.
        for (int n = 1; n <= TDlgBanksConfig::InjectorCount; ++n) rowsShown.push_back(d->RbBank2(n)->isVisible());
        EXPECT_EQ(d->RbBank1(2)->isChecked(), true);
        d->RbBank2(2)->click();
        EXPECT_TRUE(d->RbBank2(2)->isChecked());
        EXPECT_FALSE(d->RbBank1(2)->isChecked());
        d->SpEInjectorCorrection(3)->setValue(correction);
        // Auto-save sends the edits from the worker; the dialog closes once they are written.
        EXPECT_TRUE(EventsUntil([&] {
            return (EcuConfig(kBankInjectorBits) & 0x02) && int8_t(EcuConfig(sim::cfg::kInjectorCorrection1 + 2)) == correction &&
                   !Mgr.PendingSettingsWrite();
        }));
    });
    EXPECT_TRUE(buttonsHidden);
    EXPECT_EQ(rowsShown, std::vector<bool>({true, true, true, true, false, false, false, false}));
    // Only the clicked injector's bit changed in the bank byte.
    EXPECT_EQ(EcuConfig(kBankInjectorBits), bitsBefore | 0x02);
    EXPECT_EQ(Logic.ModuleW5()->GetBankInjectorsString(2).contains(QLatin1Char('2')), true);
    // Closing the dialog leaves no active view.
    EXPECT_EQ(Logic.ActiveView(), nullptr);
}

TEST_F(PanelConfig, BanksRowsFollowTheCylinderCount) {
    Connect('E');
    Logic.SetAutoSaveChanges(false); // the stopped worker would keep an automatic write pending
    U("ConfigCylindersCount")->SetIntValue(4);
    WithBanksDialog([&](TDlgBanksConfig* d) {
        // The count changes while the dialog is open; processing the binding events brings its
        // rows up to date.
        U("ConfigCylindersCount")->SetIntValue(6);
        Logic.Bindings().ProcessBindingEvents(QString());
        for (int n = 1; n <= TDlgBanksConfig::InjectorCount; ++n) EXPECT_EQ(d->SpEInjectorCorrection(n)->isVisible(), n <= 6) << n;
        // Answering No to the question raised on closing keeps the edited count from being
        // written.
        Answers.Answers = {mrNo}; // the unwritten cylinder count is not written when it closes
    });
}

struct TOffsetCase {
    const char* Name;
    const char* Typed;
    double Stored; // afterwards, from 0.5 before
    bool Beep;
};

class Bank2Offset : public PanelConfig, public ::testing::WithParamInterface<TOffsetCase> {};

// A value typed into the bank 2 offset is kept only if it reads as a number the ECU can take.
TEST_P(Bank2Offset, TakesOnlyNumbers) {
    const TOffsetCase& c = GetParam();
    Connect('E');
    U("ConfigBank2CorrOffset")->SetDoubleValue(0.5);
    // The dialog is built directly, without the launcher, and the forced binding events fill its
    // edit.
    TDlgBanksConfig dialog(Main.get());
    Logic.Bindings().ForceBindingEvents(QString());
    QLineEdit* edit = dialog.EdtBank2CorrOffset();
    EXPECT_EQ(edit->text(), QStringLiteral("0.50"));
    edit->setText(QString::fromUtf8(c.Typed));
    // setText does not emit editingFinished, so it is emitted to make the dialog take the typed
    // text.
    emit edit->editingFinished();
    // Stored in ticks of 1/187 ms.
    EXPECT_NEAR(U("ConfigBank2CorrOffset")->LockedDoubleValue(), c.Stored, 0.5 / 187);
    // Whatever was typed, the edit ends up showing the stored value formatted, so refused text is
    // replaced.
    EXPECT_EQ(edit->text(), U("ConfigBank2CorrOffset")->LockedFormatted());
    EXPECT_EQ(Beeps, c.Beep ? 1 : 0);
}

// A comma is taken as the decimal point; empty or blank text silently keeps 0.5, while
// non-numbers, negatives and out-of-range values beep and keep it.
INSTANTIATE_TEST_SUITE_P(Cases, Bank2Offset,
                         ::testing::Values(TOffsetCase{"NotANumber", "abc", 0.5, true},
                                           TOffsetCase{"Empty", "", 0.5, false},
                                           TOffsetCase{"Blank", "  ", 0.5, false},
                                           TOffsetCase{"Point", "1.25", 1.25, false},
                                           TOffsetCase{"Comma", "0,75", 0.75, false},
                                           TOffsetCase{"Negative", "-0.5", 0.5, true},
                                           TOffsetCase{"TooLargeForTheEcu", "1e9", 0.5, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PanelConfig, PanelDialogOpensThroughTheLauncherAndItsStandardButtonResetsThePanel) {
    Connect('E');
    Logic.SetAutoSaveChanges(false);
    bool active = false;
    QString caption, readCaption;
    int thresholdAfterStandard = -1;
    // The timer fires inside the launcher's modal loop; results are captured here and checked
    // after the launcher returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TDlgPanelConfig*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        active = Logic.ActiveView() == dialog;
        caption = dialog->windowTitle();
        readCaption = dialog->findChild<QPushButton*>(QStringLiteral("BtnRead"))->text();
        auto* threshold = dialog->findChild<QSlider*>(QStringLiteral("TrBPanelLedThreshold0"));
        // The slider is moved off its value so the Standard button is seen to reset threshold 0 to
        // 200.
        threshold->setValue(17);
        dialog->findChild<QPushButton*>(QStringLiteral("BtnStandard"))->click();
        thresholdAfterStandard = threshold->value();
        // The No answer to the question on closing discards the edits, so threshold 0 matches the
        // ECU's byte again.
        Answers.Answers = {mrNo}; // not written: the ECU's values come back
        dialog->findChild<QPushButton*>(QStringLiteral("BtnClose"))->click();
    });
    Ctl->ShowPanelConfigDialog();
    EXPECT_TRUE(active);
    EXPECT_EQ(thresholdAfterStandard, 200);
    EXPECT_EQ(U("PanelLedThreshold0")->LockedIntValue(), EcuConfig(kLedThreshold0));
    EXPECT_EQ(caption, QStringLiteral("Driver's panel configuration"));
    EXPECT_EQ(readCaption, QStringLiteral("Read"));
    EXPECT_EQ(Logic.ActiveView(), nullptr);
}

TEST_F(PanelConfig, ScreenshotsOfTheSwitchPageAndTheBanksDialog) {
    Connect('E');
    const QString dir = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    TrPageConfigSwitch* page = ActivateSwitchPage();
    ASSERT_NE(page, nullptr);
    QImage switchPage;
    // The hook grabs the window while it is shown, after forcing the bindings so the widgets hold
    // the current values.
    Main->WhileShown = [&](TBaseWindow* w) {
        Logic.Bindings().ForceBindingEvents(QString());
        switchPage = w->grab().toImage();
    };
    Main->ChangePage(QStringLiteral("PageConfigSwitch"), A("ActConfigSwitch"), true);
    ASSERT_FALSE(switchPage.isNull());
    EXPECT_TRUE(switchPage.save(dir + QStringLiteral("/configuration_switch_page.png")));

    // Six cylinders, so the banks picture shows six rows.
    U("ConfigCylindersCount")->SetIntValue(6);
    QImage banks;
    WithBanksDialog([&](TDlgBanksConfig* d) { banks = d->grab().toImage(); });
    ASSERT_FALSE(banks.isNull());
    EXPECT_TRUE(banks.save(dir + QStringLiteral("/banks_dialog.png")));
}

} // namespace
} // namespace w5::test
