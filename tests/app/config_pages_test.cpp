// The engine-configuration pages of the configuration window, wired to the engine-configuration
// events module, against the simulated ECU over a pseudo-terminal.

#include "main_window_fixture.h"
#include "support/back_to_english.h"

#include "app/pages/page_config.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QAbstractButton>
#include <QToolTip>

#include <mutex>

namespace w5::test {
namespace {

// Index of the configuration window. It is used as the window for ChangeWindow, as the view in
// ChangePage and BasePages, and as the slot in Windows.
constexpr int kConfigurationView = 1;

class ConfigPages : public MainWindowFixture {
protected:
    // Set in the constructor so the flag is already in place when gtest calls the fixture's SetUp.
    ConfigPages() { WithEngineConfiguration = true; }

    // If connecting fails, the texts of all messages shown are joined into the failure output.
    void Connect() {
        StartProgram(AddPort(true));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }
    // Only two pages are mapped: any name other than PageConfigBasic yields the strategies page.
    TPageConfigEngine* Page(const QString& Name) const {
        if (Name == QLatin1String("PageConfigBasic")) return rPageConfigBasic;
        return rPageConfigStrategies;
    }
    // The action name is "Act" plus the page name without its first four characters:
    // "PageConfigBasic" gives "ActConfigBasic". The page must also end up as the logic's active
    // page.
    TPageConfigEngine* Activate(const QString& Name) {
        Logic.ChangeWindow(kConfigurationView);
        Logic.ChangePage(Name, kConfigurationView, Ctl->Action(QStringLiteral("Act") + QString(Name).mid(4)));
        EXPECT_EQ(Logic.ActivePage(), Page(Name));
        return Page(Name);
    }
    // U reads a variable from the UI state and D reads one from the device state, both by Latin-1
    // name.
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }
    TVariable* D(const char* Name) const { return Logic.ModuleW5()->DevState().Var(QString::fromLatin1(Name)); }
    // Processes the pending binding events with an empty name, which moves the current variable
    // values into the page's controls.
    void Show() { Logic.Bindings().ProcessBindingEvents(QString()); }
    // setCurrentIndex alone does not emit QComboBox::activated, which Qt only sends for a user's
    // choice. Emitting it here makes the page react as if the user had picked the item.
    static void Choose(QComboBox* List, int Index) {
        List->setCurrentIndex(Index);
        emit List->activated(Index);
    }
    // Counts the requests sent to the last simulator whose first byte is 0xC3 and whose third byte
    // is the write-configuration command. The size check keeps r[2] inside the request.
    int ConfigurationWrites() const {
        int n = 0;
        for (const QByteArray& r : Simulators.back()->Requests())
            if (r.size() > 2 && uint8_t(r[0]) == 0xC3 && r[2] == TModuleW5::cmdWriteConfiguration) ++n;
        return n;
    }
};

// Checks the order of the configuration window's six pages, the hidden and disabled driver-panel
// button, the options hidden in this variant, and the petrol caption on the basic page.
TEST_F(ConfigPages, TheWindowHoldsItsPagesInOrderAndTheVariantsAdjustThem) {
    ASSERT_NE(rPageConfigBasic, nullptr);
    ASSERT_NE(rPageConfigStrategies, nullptr);
    QStringList names;
    for (const auto& info : Logic.BasePages())
        if (info.ViewIndex == kConfigurationView) names << info.Page->PageName();
    EXPECT_EQ(names.join(','),
              QStringLiteral("PageConfigBasic,PageConfigSwitch,PageConfigStrategies,PageModel,PageMap,PageCorrections"));
    TPageConfigEngine* basic = rPageConfigBasic;
    EXPECT_TRUE(basic->Control<QPushButton>("BtnConfDriverPanel")->isHidden());
    EXPECT_FALSE(basic->Control<QPushButton>("BtnConfDriverPanel")->isEnabled());
    for (const char* hidden : {"OptionWorkingPressure", "OptionReducerTempSensor", "OptionPressureSensor", "ChBConfMasterMode"})
        EXPECT_TRUE(basic->Control<QWidget>(hidden)->isHidden()) << hidden;
    EXPECT_EQ(basic->Control<QLabel>("LblConfMicroInjectionTime")->text(), QStringLiteral("Petrol extra-injections"));
    for (const char* hidden : {"OptionCutOffPressLettingOff", "GrBConfGasInjTime"})
        EXPECT_TRUE(rPageConfigStrategies->Control<QWidget>(hidden)->isHidden()) << hidden;
}

// The task button is the first thing the installer presses: the window opens on its first page,
// shown and active (so edits there are written), under that page's checked button.
TEST_F(ConfigPages, TheTaskButtonOpensTheWindowOnItsFirstPageActive) {
    Connect();
    bool checked = false;
    // The callback runs while the window is shown. The checked flag proves it ran at all, since
    // the expectations inside it would otherwise never be evaluated.
    Main->WhileShown = [&](TBaseWindow* Window) {
        EXPECT_EQ(Window, Windows[kConfigurationView].get());
        EXPECT_EQ(Logic.ActivePage(), rPageConfigBasic);
        EXPECT_EQ(Window->NtBView()->currentWidget()->objectName(), QStringLiteral("PageConfigBasic"));
        EXPECT_TRUE(Ctl->Action(QStringLiteral("ActConfigBasic"))->isChecked());
        checked = true;
    };
    auto* button = Main->findChild<QAbstractButton*>(QStringLiteral("AdvGwBConfiguration"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(checked);
}

// One change per page: chosen on the page, written by auto-save on its own, read back from the ECU.
TEST_F(ConfigPages, AChangeIsWrittenByAutoSaveAndTheEcuGivesItBack) {
    // Each case names the page, its list, the item to pick, the variable behind the list and the
    // number that item stands for.
    const struct {
        const char* Page;
        const char* List;
        const char* Item;
        const char* Variable;
        double Value;
    } cases[] = {
        {"PageConfigBasic", "CmBConfSwitchingTemp", "35", "ConfigSwitchingTemp", 35},
        {"PageConfigStrategies", "CmBConfAutoRetRpmMin", "800", "ConfigAutoRetRpmMin", 800},
    };
    Connect();
    ASSERT_TRUE(Logic.AutoSaveChanges());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.List);
        TPageConfigEngine* page = Activate(QString::fromLatin1(c.Page));
        auto* list = page->Control<QComboBox>(c.List);
        ASSERT_NE(list, nullptr);
        // The write count is taken before the choice, so the wait below only accepts a write
        // caused by this choice.
        const int writes = ConfigurationWrites();
        Choose(list, list->findText(QString::fromLatin1(c.Item)));
        EXPECT_EQ(U(c.Variable)->LockedDoubleValue(), c.Value);
        // Auto-save is done once a new configuration write has gone out and the UI state is no
        // longer marked modified.
        ASSERT_TRUE(EventsUntil([&] { return ConfigurationWrites() > writes && !Logic.UIState()->Modified(); }));

        // What the ECU now holds, read afresh into a device state that forgot it.
        Ctl->TimerThreadStop();
        { std::lock_guard lock(TVariable::AtomicSection()); D(c.Variable)->SetDoubleValue(c.Value == 35 ? 25 : 65535); }
        // The device-state value was overwritten just above (25 or 65535, both different from the
        // case's value). Only a real read of the ECU's configuration can bring back the chosen
        // number. The timer thread is stopped around this direct read and restarted after it.
        ASSERT_TRUE(Logic.ModuleW5()->ReadConfiguration({snAppBasic, snAppStrategies}));
        EXPECT_EQ(D(c.Variable)->LockedDoubleValue(), c.Value);
        Ctl->TimerThreadStart();
    }
}

TEST_F(ConfigPages, RefillingTheInjectorAndSensorListsWritesNothing) {
    Connect();
    TPageConfigEngine* page = Activate(QStringLiteral("PageConfigBasic"));
    auto* injectors = page->Control<QComboBox>("CmBConfGasInjectors");
    // Under the default customisation the injector list holds three items, and the shown item's
    // data is the UI state's code.
    EXPECT_EQ(injectors->count(), 3); // this brand's list
    const int code = U("ConfigGasInjectors")->LockedIntValue();
    EXPECT_EQ(injectors->currentData().toInt(), code);
    const int writes = ConfigurationWrites();

    // Changing the customisation and retranslating refills the list with the other brand's
    // seventeen injectors.
    Customs->CustomizeParams(CPV_SOLAN_W5);
    page->RetranslateUI();

    EXPECT_EQ(injectors->count(), 17);
    EXPECT_EQ(injectors->itemText(0), QStringLiteral("SOLAN JET"));
    // The refill leaves the code as it was and the UI state unmodified, and no configuration write
    // appears within 1500 ms.
    EXPECT_EQ(U("ConfigGasInjectors")->LockedIntValue(), code);
    EXPECT_FALSE(Logic.UIState()->Modified());
    EXPECT_FALSE(EventsUntil([&] { return ConfigurationWrites() > writes; }, 1500));
    // The user's choice still writes.
    Choose(injectors, 0);
    // Item 0, "SOLAN JET", carries code 6, so a real choice changes the variable.
    EXPECT_EQ(U("ConfigGasInjectors")->LockedIntValue(), 6);
}

TEST_F(ConfigPages, AnEcuWithFourInjectorsOffersThreeAndFourCylinders) {
    // The hardware injector count is set before connecting so the simulated ECU reports four; the
    // cylinder list then offers only 3 and 4.
    EcuOptions.InjectorsCountHW = 4;
    Connect();
    TPageConfigEngine* page = Activate(QStringLiteral("PageConfigBasic"));
    // Cyclic values are updated and the bindings processed so the list is rebuilt from what the
    // ECU reported.
    page->UpdateCyclicValues();
    Show();
    auto* list = page->Control<QComboBox>("CmBConfCylindersCount");
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    EXPECT_EQ(items, QStringList({"3", "4"}));
    EXPECT_EQ(list->currentText(), U("ConfigCylindersCount")->LockedFormatted());
}

TEST_F(ConfigPages, TheCamshaftSensorNeedsReleaseDWhileOnLine) {
    // On line with release C the camshaft choice is refused. Off line there is no ECU release to
    // check, so it is accepted.
    const struct {
        bool OnLine;
        bool Accepted;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OnLine);
        if (c.OnLine) {
            EcuOptions.Release = 'C';
            Connect();
        } else {
            // The off-line case follows the on-line one: the main timer and the thread timer are
            // stopped before off-line mode is set, so nothing keeps polling the connected
            // simulator.
            Ctl->TimerMain().stop();
            Mgr.TimerThread().SetEnabled(false);
            Mgr.SetOffLineMode(true);
        }
        TPageConfigEngine* page = rPageConfigBasic;
        auto* list = page->Control<QComboBox>("CmBConfRpmSource");
        auto* area = page->Control<QStackedWidget>("PgCConfRpmSource");
        Show();
        const int before = U("ConfigRpmSource")->LockedIntValue();
        // The list index is the value minus one, so index 3 stands for value 4. For the choice to
        // be a change, the current value must be below 4.
        ASSERT_LT(before, 4);
        Answers.Shown.clear();

        Choose(list, 3);

        // Accepted: value 4, index 3, and the stacked area on page 1. Refused: the value stays,
        // the list returns to index before-1, the area stays on page 0, and the message names
        // version 4.0D.
        EXPECT_EQ(U("ConfigRpmSource")->LockedIntValue(), c.Accepted ? 4 : before);
        EXPECT_EQ(list->currentIndex(), c.Accepted ? 3 : before - 1);
        EXPECT_EQ(area->currentIndex(), c.Accepted ? 1 : 0);
        EXPECT_EQ(ShownTexts(), c.Accepted ? QStringList()
                                           : QStringList{QStringLiteral("Camshaft sensor\r\n\r\nThis option is available "
                                                                        "from version: 4.0D")});
    }
}

// Works off line, with no ECU. From 45 one step up gives 50 and a second stays at 50, the top of
// the range. One step down gives 45, a step of 5.
TEST_F(ConfigPages, PlusAndMinusMoveTheTrackBarByItsStepWithinItsRange) {
    Mgr.SetOffLineMode(true);
    TPageConfigEngine* page = rPageConfigStrategies;
    TVariable* corr = U("ConfigInjectionSystemCorr");
    corr->SetIntValue(45);
    Show();
    auto* bar = page->Control<QSlider>("TrBConfInjectionSystemCorr");
    EXPECT_EQ(bar->value(), 45);
    auto* more = page->Control<QPushButton>("BtnConfInjectionSystemCorrMore");
    for (int expected : {50, 50}) {
        more->click();
        EXPECT_EQ(corr->LockedIntValue(), expected);
        EXPECT_EQ(bar->value(), expected);
    }
    page->Control<QPushButton>("BtnConfInjectionSystemCorrLess")->click();
    EXPECT_EQ(corr->LockedIntValue(), 45);
    Show();
    // The value label beside the bar must show the variable's formatted value once the bindings
    // are processed.
    EXPECT_EQ(page->Control<QLabel>("LblConfInjectionSystemCorrValue")->text(), corr->LockedFormatted());
    EXPECT_EQ(EventEngine->CurrentEngine(), nullptr);
}

TEST_F(ConfigPages, StandardOnTheBasicPageClearsMazdaAndOnTheStrategiesPageKeepsIt) {
    Mgr.SetOffLineMode(true);
    const struct {
        TPageConfigEngine* Page;
        bool Mazda;
    } cases[] = {{rPageConfigBasic, false}, {rPageConfigStrategies, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page->PageName().toStdString());
        // All three values are set away from their standard values before each case, so each
        // result comes only from that page's Standard action.
        U("OptionAdvInjSysChangesSensing")->SetIntValue(1);
        U("ConfigSwitchingTemp")->SetDoubleValue(45);
        U("ConfigAutoRetRpmMin")->SetIntValue(800);
        EXPECT_TRUE(c.Page->SettingsAction(sbStandard, true));
        EXPECT_EQ(U("OptionAdvInjSysChangesSensing")->LockedIntValue() != 0, c.Mazda);
        // Each page resets its own section only.
        const bool basic = c.Page == rPageConfigBasic;
        // The basic page resets the switching temperature to 25 and leaves the auto-return minimum
        // at 800. The strategies page leaves 45 and resets the minimum to 65535.
        EXPECT_EQ(U("ConfigSwitchingTemp")->LockedDoubleValue(), basic ? 25 : 45);
        EXPECT_EQ(U("ConfigAutoRetRpmMin")->LockedIntValue(), basic ? 800 : 65535);
    }
}

TEST_F(ConfigPages, ListsShowTheirTableValuesAndNoSelectionForOthers) {
    Mgr.SetOffLineMode(true);
    TPageConfigEngine* basic = rPageConfigBasic;
    const struct {
        const char* List;
        const char* Variable;
        double Value;
        QString Shown; // empty: no selection
    } cases[] = {
        {"CmBConfSwitchingTemp", "ConfigSwitchingTemp", 27, QString()},
        {"CmBConfSwitchingTemp", "ConfigSwitchingTemp", 30, QStringLiteral("30")},
        {"CmBConfMicroInjectionTime", "ConfigMicroInjectionTime", 65535, QStringLiteral("Disabled")},
        {"CmBConfMinimalPressureDelay", "ConfigMinimalPressureDelay", 1500, QStringLiteral("1.5")},
        {"CmBConfValveOpenTime", "ConfigValveOpenTime", 7000, QString()},
        {"CmBConfSwitchingRpm", "ConfigSwitchingRpm", 1400, QStringLiteral("1400")},
    };
    // 27 and 7000 are not in their lists and so show no selection. 65535 shows as "Disabled", 1500
    // ms as "1.5", and 30 and 1400 as themselves.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.List) + " " + std::to_string(c.Value));
        U(c.Variable)->SetDoubleValue(c.Value);
        Show();
        auto* list = basic->Control<QComboBox>(c.List);
        // An index below zero means no item is selected and is compared as an empty string.
        EXPECT_EQ(list->currentIndex() < 0 ? QString() : list->currentText(), c.Shown);
    }
    // And back: the item "1.5" of the pressure delay writes 1500 ms.
    auto* delay = basic->Control<QComboBox>("CmBConfMinimalPressureDelay");
    // Starting from 500 means the 1500 read afterwards can only come from the chosen item.
    U("ConfigMinimalPressureDelay")->SetDoubleValue(500);
    Choose(delay, delay->findText(QStringLiteral("1.5")));
    EXPECT_EQ(U("ConfigMinimalPressureDelay")->LockedDoubleValue(), 1500);
}

TEST_F(ConfigPages, OlderReleasesDisableTheirControlsWithAHintThatShows) {
    // Release B is older than both 4.0C and 4.0D, so every control gated on either release is
    // disabled with its hint. Controls with no gate stay enabled with no tool tip.
    EcuOptions.Release = 'B';
    Connect();
    Ctl->TimerThreadStop();
    TPageConfigEngine* basic = Activate(QStringLiteral("PageConfigBasic"));
    basic->UpdateGUIToHardware();
    rPageConfigStrategies->UpdateGUIToHardware();
    const struct {
        TPageConfigEngine* Page;
        const char* Control;
        QString Hint; // empty: enabled
    } cases[] = {
        {basic, "BtnConfBanks", QString()},
        {basic, "ChBConfAdvInjSysChangesSensing", QStringLiteral("Available from version: 4.0C")},
        {basic, "ChBConfHotEngineStartOnGas", QStringLiteral("Available from version: 4.0C")},
        {basic, "ChBConfMasterMode", QStringLiteral("Available from version: 4.0D")},
        {rPageConfigStrategies, "GrBConfShiftedInjection", QString()},
        {rPageConfigStrategies, "ChBConfPollPetrolReadingsEnabled", QStringLiteral("Available from version: 4.0C")},
        {rPageConfigStrategies, "TrBConfPollPetrolReadingsFilter", QStringLiteral("Available from version: 4.0D")},
    };
    for (const auto& c : cases) {
        QWidget* w = c.Page->Control<QWidget>(c.Control);
        EXPECT_EQ(w->isEnabled(), c.Hint.isEmpty()) << c.Control;
        EXPECT_EQ(w->toolTip(), c.Hint) << c.Control;
    }

    // The hint of a disabled control shows when the mouse rests on it.
    Windows[kConfigurationView]->show();
    QWidget* mazda = basic->Control<QWidget>("ChBConfAdvInjSysChangesSensing");
    // The window is shown and the test waits until the check box has been laid out with a width,
    // so its geometry can be used.
    ASSERT_TRUE(EventsUntil([&] { return mazda->isVisible() && mazda->width() > 0; }));
    // A disabled control gets no tool-tip events; what lies over it does, and shows the hint.
    QWidget* under = mazda->parentWidget()->childAt(mazda->geometry().center());
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under->isEnabled());
    const QPoint at = under->rect().center();
    // The help event carries the local point and its global position, as a real hover would, and
    // sendEvent delivers it at once.
    QHelpEvent help(QEvent::ToolTip, at, under->mapToGlobal(at));
    QCoreApplication::sendEvent(under, &help);
    // The tool tip may appear only after event processing, so the test waits up to 3000 ms.
    EXPECT_TRUE(EventsUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Available from version: 4.0C"));
    // The tip and the window are hidden again so neither remains visible for the tests that
    // follow.
    QToolTip::hideText();
    Windows[kConfigurationView]->hide();
}

// Without a connected compatible ECU the lamp shows "-". Once connected it shows the mode's value,
// in red only when the value is above zero.
TEST_F(ConfigPages, ModeLampsShowTheModeOnlyWithACompatibleEcu) {
    auto* lamp = rPageConfigStrategies->Control<QLabel>("LmpConfLowRpmMode");
    rPageConfigStrategies->UpdateGUIToHardware();
    Show();
    EXPECT_EQ(lamp->text(), QStringLiteral("-"));
    Connect();
    Ctl->TimerThreadStop();
    for (const auto& [value, text] : {std::pair{1, "1"}, std::pair{0, "0"}}) {
        U("LowRPMModeInProgress")->SetIntValue(value);
        Show();
        EXPECT_EQ(lamp->text(), QString::fromLatin1(text));
        EXPECT_EQ(lamp->styleSheet().contains(QStringLiteral("#FF0000")), value > 0);
    }
}

TEST_F(ConfigPages, ThePictureButtonShowsTheChosenInjector) {
    Mgr.SetOffLineMode(true);
    TPageConfigEngine* basic = rPageConfigBasic;
    auto* injectors = basic->Control<QComboBox>("CmBConfGasInjectors");
    // Off line, item 1 of the injector list is chosen. The picture window it opens is titled after
    // the list and shows that injector's picture.
    Choose(injectors, 1);
    basic->Control<QPushButton>("BtnConfGasInjectorsPicture")->click();
    QDialog* window = EngineConfig->PictureWindow(basic);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Gas injectors"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("ImgPicture"))->property("PictureName").toString(),
              QStringLiteral("VALTEK (3ohms)"));
    EXPECT_TRUE(window->isVisible());
    // Turning the page's thread options off hides the picture window.
    basic->SetThreadOptions(false);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ConfigPages, ScreenshotsOfTheEngineConfigurationPages) {
    Connect();
    Ctl->TimerThreadStop();
    U("OptionStrategiesActive")->SetIntValue(1); // the auto-return group shows only then
    const QString dir = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    QImage basic, strategies;
    // ChangePage with true shows the window and calls this callback while it is shown. Both pages
    // are grabbed there, the strategies page after switching to it inside the callback.
    Main->WhileShown = [&](TBaseWindow* w) {
        QCoreApplication::processEvents();
        Show();
        basic = w->grab().toImage();
        Main->ChangePage(QStringLiteral("PageConfigStrategies"), Ctl->Action(QStringLiteral("ActConfigStrategies")), true);
        QCoreApplication::processEvents();
        Show();
        strategies = w->grab().toImage();
    };
    Main->ChangePage(QStringLiteral("PageConfigBasic"), Ctl->Action(QStringLiteral("ActConfigBasic")), true);
    ASSERT_FALSE(basic.isNull());
    ASSERT_FALSE(strategies.isNull());
    EXPECT_TRUE(basic.save(dir + QStringLiteral("/config_basic.png")));
    EXPECT_TRUE(strategies.save(dir + QStringLiteral("/config_strategies.png")));
}

// A language change reaches the open page: its group titles, captions, check boxes and the units
// beside its lists; back in English every text reads as before.
TEST_F(ConfigPages, ALanguageChangeReachesTheOpenPageAndComesBack) {
    TBackToEnglish backToEnglish;
    TPageConfigEngine* basic = Activate(QStringLiteral("PageConfigBasic"));
    // Returns the text of the first label in the row that begins with '[', or an empty string when
    // the row has none.
    const auto unitOf = [&](const char* Row) {
        for (QLabel* l : basic->Control<QWidget>(Row)->findChildren<QLabel*>())
            if (l->text().startsWith(QLatin1Char('['))) return l->text();
        return QString();
    };
    const auto texts = [&] {
        return QStringList{basic->Control<QGroupBox>("GrBConfSwitchingToGas")->title(),
                           basic->Control<QLabel>("LblConfSwitchingRpm")->text(),
                           basic->Control<QCheckBox>("ChBConfHotEngineStartOnGas")->text(),
                           unitOf("OptionSwitchingRpm"), unitOf("OptionSwitchingTemp"), unitOf("OptionFuelOverlapCycles")};
    };
    const QStringList english = texts();
    EXPECT_EQ(english, (QStringList{"Switching to gas", "Switch-over RPM", "Hot start", "[r/min]", "[C.deg]",
                                    "[cycles]"}));
    // In Polish the group title, caption, check box and units follow, except "[C.deg]", which
    // stays the same.
    Ctl->Action(QStringLiteral("ActLanguagePolish"))->trigger();
    EXPECT_EQ(texts(), (QStringList{"Przełączanie na gaz", "Obroty przełączenia", "Gorący start", "[obr/min]",
                                    "[C.deg]", "[cykle]"}));
    Ctl->Action(QStringLiteral("ActLanguageGerman"))->trigger();
    // German is checked only by the RPM unit.
    EXPECT_EQ(unitOf("OptionSwitchingRpm"), QStringLiteral("[U/min]"));
    Ctl->Action(QStringLiteral("ActLanguageEnglish"))->trigger();
    EXPECT_EQ(texts(), english);
}

// The lists' items follow the language too, the shown item with them, and an item the program has
// put its own text into since keeps it.
TEST_F(ConfigPages, ALanguageChangeTranslatesTheListsItems) {
    TBackToEnglish backToEnglish;
    TPageConfigEngine* basic = Activate(QStringLiteral("PageConfigBasic"));
    auto* overlap = basic->Control<QComboBox>("CmBConfFuelOverlapCycles");
    auto* system = basic->Control<QComboBox>("CmBConfInjectionSystem");
    auto* source = basic->Control<QComboBox>("CmBConfRpmSource");
    ASSERT_TRUE(overlap && system && source);
    // Index 0 is selected so the shown text must follow the translation of that item.
    overlap->setCurrentIndex(0);
    // Item 3 gets the program's own text, which every language change below must leave as it is.
    source->setItemText(3, QStringLiteral("program's own"));
    const auto items = [&] {
        return QStringList{overlap->itemText(0), overlap->itemText(1), system->itemText(0), source->itemText(0),
                           source->itemText(3), overlap->currentText()};
    };
    const QStringList english = items();
    EXPECT_EQ(english, (QStringList{"Disabled", "1", "Sequential", "Wire not connected", "program's own", "Disabled"}));
    const std::pair<const char*, QStringList> languages[] = {
        {"ActLanguagePolish", {"Wyłączone", "1", "Sekwencyjny", "Przewód niepodłączony", "program's own", "Wyłączone"}},
        {"ActLanguageGerman",
         {"Deaktiviert", "1", "Sequenziell", "Leitung nicht angeschlossen", "program's own", "Deaktiviert"}},
    };
    // Each language in turn must translate the list items and the shown item, and keep the
    // program's own text.
    for (const auto& [action, expected] : languages) {
        Ctl->Action(QString::fromLatin1(action))->trigger();
        EXPECT_EQ(items(), expected) << action;
    }
    Ctl->Action(QStringLiteral("ActLanguageEnglish"))->trigger();
    EXPECT_EQ(items(), english);
}

} // namespace
} // namespace w5::test
