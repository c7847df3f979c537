/*
 * Events module behind both engine-configuration tabs. It builds its own copy of every control,
 * attaches click handlers in the constructor and binds each control to an ECU variable in
 * FormCreate. Bindings come in several kinds: value tables (item i stands for table entry i),
 * one-based or text-formatted lists, code lists refilled through context callbacks, the rpm source
 * with a release check, and mode lamps that follow ECU compatibility. Handlers and view operations
 * act on the page being served, through PageControl and TargetPage. The first instance registers
 * itself in the global EngineConfiguration, and the picture dialogs are kept one per page in
 * FPictures.
 */
#include "ui/pages/configuration/engine_configuration.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"
#include "ui/pages/configuration/config_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace w5 {

// Set by the first constructed module and cleared by its destructor; the basic page reaches
// ActivatePictures through it.
TEngineConfiguration* EngineConfiguration = nullptr;

namespace {

// A value table of evenly spaced values, kept to two decimals so that the entries are the very
// doubles the binding compares the (rounded) variable with.
std::vector<double> Seq(double From, double To, double Step) {
    std::vector<double> out;
    // The step count is rounded so floating-point error keeps the last entry: (2.0-0.7)/0.1 is
    // about 12.9999, lround gives 13, so Seq(0.7, 2.0, 0.1) yields 14 entries from 0.7 to 2.0.
    const int n = int(std::lround((To - From) / Step));
    // Rounding to two decimals turns 0.7+3*0.1 (1.0000000000000002) into exactly 1.0.
    for (int i = 0; i <= n; ++i) out.push_back(std::round((From + i * Step) * 100.0) / 100.0);
    return out;
}
std::vector<int32_t> ISeq(int From, int To, int Step) {
    std::vector<int32_t> out;
    // To is included only when reached by whole steps: ISeq(100, 900, 100) gives the nine values
    // 100 to 900.
    for (int v = From; v <= To; v += Step) out.push_back(v);
    return out;
}
template <class T> std::vector<T> Cat(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> out;
    // Parts are joined in the order given, which fixes which list item each value belongs to.
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

constexpr double Off = 65535.0; // the "Disabled" item of a word setting
constexpr int32_t IOff = 65535;

// The page's control named `Name` near `Control`: the nearest ancestor that holds one.
template <class T> T* Near(QWidget* Control, const char* Name) {
    // Starts at the parent and climbs, so the first ancestor whose subtree holds a matching widget
    // wins, even if the match is not a direct child.
    for (QWidget* w = Control ? Control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (T* found = w->findChild<T*>(QString::fromLatin1(Name))) return found;
    return nullptr;
}

template <class F> void Locked(F&& Action) {
    // Runs the action while holding the variables' atomic section.
    std::lock_guard lock(TVariable::AtomicSection());
    Action();
}

// The updating flag of a list refill, lowered on every way out.
class TUpdating {
public:
    // The flag is raised on construction and lowered on destruction, so an exception during a
    // refill still clears it; copying is barred so the flag is lowered once.
    explicit TUpdating(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TUpdating() { FFlag = false; }
    TUpdating(const TUpdating&) = delete;
    TUpdating& operator=(const TUpdating&) = delete;

private:
    bool& FFlag;
};

// A gated control and the ECU application release letter from which it is enabled; used by GateOf
// and UpdateGUIToHardware.
struct TGate {
    const char* Control;
    char Release;
};
// Controls that only newer ECU applications understand.
constexpr TGate kGates[] = {
    {"BtnConfBanks", 'B'},          {"ChBConfHotEngineStartOnGas", 'C'},       {"ChBConfAdvInjSysChangesSensing", 'C'},
    {"ChBConfMasterMode", 'D'},     {"GrBConfShiftedInjection", 'B'},          {"ChBConfPollPetrolReadingsEnabled", 'C'},
    {"TrBConfPollPetrolReadingsFilter", 'D'},
};

} // namespace

TEngineConfiguration::TEngineConfiguration(TEngineConfigurationContext Context, QWidget* AOwner)
    : TBaseEvents(AOwner), FContext(std::move(Context)) {
    // Both tabs are built as children here, so Own can find every control by name, and click
    // handlers can be attached before FormCreate binds the variables.
    setObjectName(QStringLiteral("EngineConfiguration"));
    auto* basic = new QWidget(this);
    basic->setObjectName(QStringLiteral("TbConfigBasic"));
    BuildConfigBasicControls(basic);
    auto* strategies = new QWidget(this);
    strategies->setObjectName(QStringLiteral("TbConfigStrategies"));
    BuildConfigStrategiesControls(strategies);

    for (const TTrackBarGroup& g : ConfigTrackBars) {
        // Every track-bar group shares LessMoreClick; the "-" button steps by -1, the "+" button
        // by +1. Own throws if the builder made no such control.
        SetControlEvent(Own<QPushButton>(g.Less), QStringLiteral("OnClick"),
                        [this](QObject* Sender, int) { LessMoreClick(Sender, -1); });
        SetControlEvent(Own<QPushButton>(g.More), QStringLiteral("OnClick"),
                        [this](QObject* Sender, int) { LessMoreClick(Sender, +1); });
    }
    // Buttons that only call on the program need no page.
    SetControlEvent(Own<QPushButton>("BtnConfDriverPanel"), QStringLiteral("OnClick"), [this](QObject*, int) {
        // Each program callback is optional, and an unset one makes its button do nothing.
        if (FContext.ShowPanelConfigDialog) FContext.ShowPanelConfigDialog();
    });
    SetControlEvent(Own<QPushButton>("BtnConfBanks"), QStringLiteral("OnClick"), [this](QObject*, int) {
        if (FContext.ShowBanksConfigDialog) FContext.ShowBanksConfigDialog();
    });
    SetControlEvent(Own<QPushButton>("BtnConfDetermineDivider"), QStringLiteral("OnClick"), [this](QObject*, int) {
        if (FContext.DetermineCamshaftDivider) FContext.DetermineCamshaftDivider();
    });
    SetControlEvent(Own<QPushButton>("BtnConfGasInjectorsPicture"), QStringLiteral("OnClick"),
                    [this](QObject* Sender, int) { ShowPicture(Sender, "CmBConfGasInjectors", true); });
    SetControlEvent(Own<QPushButton>("BtnConfReducerTempSensorPicture"), QStringLiteral("OnClick"),
                    [this](QObject* Sender, int) { ShowPicture(Sender, "CmBConfReducerTempSensor", false); });
    // A later instance leaves the global pointing at the first one.
    if (!EngineConfiguration) EngineConfiguration = this;
}

TEngineConfiguration::~TEngineConfiguration() {
    // The dialogs have the page's window as parent, not this module, so they are scheduled for
    // deletion here; QPointer is null for any already destroyed.
    for (const QPointer<QDialog>& d : std::as_const(FPictures))
        if (d) d->deleteLater();
    // Cleared only if this instance is the registered one.
    if (EngineConfiguration == this) EngineConfiguration = nullptr;
}

TVariable* TEngineConfiguration::V(const char* Name) const {
    TVariable* v = FContext.Module ? FContext.Module->UIState().Var(QString::fromLatin1(Name)) : nullptr;
    // A missing module or variable throws, so a wrong name stops the binding at once instead of
    // binding null.
    if (!v) throw EError(QStringLiteral("Engine configuration: no variable ") + QString::fromLatin1(Name));
    return v;
}

template <class T> T* TEngineConfiguration::Own(const char* Name) const {
    T* c = findChild<T*>(QString::fromLatin1(Name));
    // Searches this module's children recursively; a missing control throws.
    if (!c) throw EError(QStringLiteral("Engine configuration: no control ") + QString::fromLatin1(Name));
    return c;
}

// Without a manager no ECU counts as compatible.
bool TEngineConfiguration::Compatible() const { return FContext.Manager && FContext.Manager->DeviceCompatible(); }

QString TEngineConfiguration::GateOf(const QString& ControlName) {
    for (const TGate& g : kGates)
        if (ControlName == QLatin1String(g.Control)) return QString(QLatin1Char(g.Release));
    return QString();
}

// ---------------------------------------------------------------- bindings

void TEngineConfiguration::FormCreate() {
    // The base setup runs first, then every binding; any name missing from the module or the
    // variables throws out of FormCreate.
    TBaseEvents::FormCreate();
    BindLists();
    BindCodeList("CmBConfGasInjectors", "ConfigGasInjectors", FConfGasInjectorsUpdating);
    BindCodeList("CmBConfReducerTempSensor", "ConfigReducerTempSensor", FConfReducerTempSensorUpdating);
    BindRpmSource();
    BindLamps();

    static const struct {
        const char* Control;
        const char* Variable;
    } checks[] = {
        {"ChBConfPetrolInjPlusControl", "OptionPetrolInjPlusControl"},
        {"ChBConfMasterMode", "OptionMasterMode"},
        {"ChBConfEngineHemi", "OptionEngineHemi"},
        {"ChBConfEngineTurbo", "OptionEngineTurbo"},
        {"ChBConfEngineValvetronic", "OptionEngineValvetronic"},
        {"ChBConfAdvInjSysChangesSensing", "OptionAdvInjSysChangesSensing"},
        {"ChBConfHotEngineStartOnGas", "OptionHotEngineStartOnGas"},
        {"ChBConfStrategiesActive", "OptionStrategiesActive"},
        {"ChBConfSemiSeqGasControl", "OptionSemiSeqGasControl"},
        {"ChBConfPollPetrolReadingsEnabled", "OptionPollPetrolReadingsEnabled"},
    };
    // Check boxes write their checked state as a boolean value when clicked.
    for (const auto& c : checks)
        EventEngine->Bind(V(c.Variable), Own<QCheckBox>(c.Control), QStringLiteral("Checked"),
                          {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    // The auto-return group shows only while the strategies are active. Shown or hidden by hand:
    // a page that is not on screen reports every child invisible, which a property binding would
    // take for the value already shown.
    EventEngine->BindReadOnly(V("OptionStrategiesActive"), Own<QGroupBox>("GrBConfAutoReturn"),
                              [](const TVariableChange& c) {
                                  // Any non-zero value shows the group; setVisible is called only
                                  // when the hidden state differs.
                                  const bool show = c.Variable->IntValue() != 0;
                                  if (c.Control->isHidden() == show) c.Control->setVisible(show);
                              });

    static const struct {
        const char* Variable;
    } bars[] = {{"ConfigAccelerationCorrect"},
                {"ConfigAccelerationAggressiveness"},
                {"ConfigPetrolAddPetrolTimeDiv"},
                {"ConfigInjectionSystemCorr"},
                {"ConfigPollPetrolReadingsFilter"}};
    // bars[i] pairs with ConfigTrackBars[i], so both lists must keep the same order and count
    // (five).
    for (size_t i = 0; i < std::size(bars); ++i) {
        const TTrackBarGroup& g = ConfigTrackBars[i];
        // Each variable is bound twice: the slider position reads and writes, and the value label
        // only shows the formatted value.
        EventEngine->Bind(V(bars[i].Variable), Own<QSlider>(g.TrackBar), QStringLiteral("Position"),
                          {boReadWrite, boIntValue}, QStringLiteral("OnChange"));
        EventEngine->Bind(V(bars[i].Variable), Own<QLabel>(g.Value), QStringLiteral("Caption"), {boReadOnly, boFormatted});
    }

    // The camshaft rpm is edited as text, while the divider is shown read-only.
    EventEngine->Bind(V("LocalCamshaftRpmValue"), Own<QLineEdit>("EdtConfCamshaftRpm"), QStringLiteral("Text"),
                      {boReadWrite, boStringValue}, QStringLiteral("OnChange"));
    EventEngine->Bind(V("CamshaftRpmDivider"), Own<QLabel>("LblConfCamshaftDivider"), QStringLiteral("Caption"),
                      {boReadOnly, boFormatted});
}

void TEngineConfiguration::BindTable(const char* Control, const char* Variable, const std::vector<double>& Table,
                                     double Default) {
    // The item index selects the matching entry of Table; Default is handed to the binding
    // together with the table.
    EventEngine
        ->Bind(V(Variable), Own<QComboBox>(Control), QStringLiteral("ItemIndex"), {boReadWrite, boDoubleArray},
               QStringLiteral("OnChange"))
        ->SetArray(Table, Default);
}

void TEngineConfiguration::BindTable(const char* Control, const char* Variable, const std::vector<int32_t>& Table,
                                     int32_t Default) {
    // Same as the double version, for integer tables.
    EventEngine
        ->Bind(V(Variable), Own<QComboBox>(Control), QStringLiteral("ItemIndex"), {boReadWrite, boIntArray},
               QStringLiteral("OnChange"))
        ->SetArray(Table, Default);
}

void TEngineConfiguration::BindLists() {
    // Lists whose items stand for a table of values (item i <-> value i).
    BindTable("CmBConfWorkingPressure", "ConfigWorkingPressure", Seq(0.7, 2.0, 0.1), 1.0);
    // Seq(20, 50, 5) gives 20, 25, ... 50, seven items; the default 25 is item 1.
    BindTable("CmBConfSwitchingTemp", "ConfigSwitchingTemp", Seq(20, 50, 5), 25.0);
    // ISeq(0, 5000, 1000) gives six values, then 10000, 20000 and 30000, so nine items in all.
    BindTable("CmBConfValveOpenTime", "ConfigValveOpenTime", Cat<int32_t>({ISeq(0, 5000, 1000), {10000, 20000, 30000}}),
              1000);
    // 0, then 100 to 900 (nine), then 1000 to 5000 (five): fifteen items, and the default 500 is
    // item 5.
    BindTable("CmBConfCylinderSwitchTime", "ConfigCylinderSwitchTime",
              Cat<int32_t>({{0}, ISeq(100, 900, 100), ISeq(1000, 5000, 1000)}), 500);
    BindTable("CmBConfFuelOverlapTime", "ConfigFuelOverlapTime", Seq(2, 8, 1), 2.0);
    // Disabled is item 0 and also the default.
    BindTable("CmBConfInjectorsHeatingTemp", "ConfigInjectorsHeatingTemp", std::vector<double>{Off, 0, 5, 10, 15}, Off);
    BindTable("CmBConfMinimalPressure", "ConfigMinimalPressure", Seq(0.4, 1.4, 0.1), 0.5);
    BindTable("CmBConfMinimalPressureDelay", "ConfigMinimalPressureDelay",
              Cat<double>({Seq(100, 900, 100), {1000}, Seq(1500, 5000, 500)}), 500.0);
    BindTable("CmBConfPetrolSeqReturnTime", "ConfigPetrolSeqReturnTime",
              Cat<int32_t>({{IOff}, ISeq(100, 1000, 100), ISeq(2000, 5000, 1000)}), IOff);
    BindTable("CmBConfMicroInjectionTime", "ConfigMicroInjectionTime", Cat<double>({{Off}, Seq(0.2, 2.6, 0.1)}), Off);
    BindTable("CmBConfAutoRetTbMax", "ConfigAutoRetTbMax", Cat<double>({{Off}, Seq(10, 20, 1)}), Off);
    // Here the first item stands for 255, not 65535.
    BindTable("CmBConfAutoRetPcolMin", "ConfigAutoRetPcolMin", Cat<double>({{255.0}, Seq(0.4, 1.0, 0.1)}), 255.0);
    BindTable("CmBConfAutoRetTgasMin", "ConfigAutoRetTgasMin", Cat<double>({{Off}, Seq(-10, 10, 1)}), Off);
    BindTable("CmBConfAutoRetTredMin", "ConfigAutoRetTredMin", Cat<double>({{Off}, Seq(15, 60, 5)}), Off);
    BindTable("CmBConfAutoRetLongCutOffTime", "ConfigAutoRetLongCutOffTime",
              Cat<int32_t>({{IOff}, ISeq(1000, 10000, 1000)}), IOff);
    BindTable("CmBConfAutoRetLongCutOffCylTime", "ConfigAutoRetLongCutOffCylTime",
              Cat<int32_t>({{0}, ISeq(100, 900, 100), ISeq(1000, 5000, 1000)}), 500);
    BindTable("CmBConfPetrolAddTbMin", "ConfigPetrolAddTbMin", Seq(1, 25, 1), 7.0);
    BindTable("CmBConfPetrolAddTbValue", "ConfigPetrolAddTbValue", Seq(1, 10, 0.5), 2.0);
    BindTable("CmBConfCutOffPressLettingOff", "ConfigCutOffPressLettingOff", Cat<double>({{Off}, Seq(2.0, 3.0, 0.1)}), Off);
    BindTable("CmBConfCutOffEnrichTb", "ConfigCutOffEnrichTg", Cat<double>({{Off}, Seq(1, 10, 1)}), Off);
    // Disabled, 2.0 to 4.0 in steps of 0.2 (eleven), then 4.1 to 5.0 (ten): twenty-two items.
    BindTable("CmBConfMinInjectionTime", "ConfigMinInjectionTime",
              Cat<double>({{Off}, Seq(2.0, 4.0, 0.2), Seq(4.1, 5.0, 0.1)}), Off);
    // Disabled, 15 to 30 (sixteen), then 35 to 50 in steps of 5 (four): twenty-one items.
    BindTable("CmBConfMaxInjectionTime", "ConfigMaxInjectionTime", Cat<double>({{Off}, Seq(15, 30, 1), Seq(35, 50, 5)}),
              Off);

    // Lists whose item index is the value counted from 1.
    for (const auto& [control, variable] : {std::pair{"CmBConfFuelType", "ConfigFuelType"},
                                            std::pair{"CmBConfInjectionSystem", "ConfigInjectionSystem"},
                                            std::pair{"CmBConfIgnitionSystem", "ConfigIgnitionSystem"},
                                            std::pair{"CmBConfPressureSensor", "ConfigPressureSensor"},
                                            std::pair{"CmBConfAutoRetTgasLoadType", "ConfigAutoRetTgasLoadType"},
                                            std::pair{"CmBConfAutoRetTredLoadType", "ConfigAutoRetTredLoadType"}})
        EventEngine->Bind(V(variable), Own<QComboBox>(control), QStringLiteral("ItemIndex"),
                          {boReadWrite, boIntValue, boOneBased}, QStringLiteral("OnChange"));

    // Lists whose item text is the value.
    const struct {
        // Control name, variable name and the binding options, which decide how the item maps to
        // the value.
        const char* Control;
        const char* Variable;
        TBindOptions Options;
    } formatted[] = {
        {"CmBConfCylindersCount", "ConfigCylindersCount", {boReadWrite, boFormatted}},
        {"CmBConfSwitchingRpm", "ConfigSwitchingRpm", {boReadWrite, boFormatted, boOneBased}},
        {"CmBConfSwitchingDelay", "ConfigSwitchingDelay", {boReadWrite, boFormatted}},
        {"CmBConfAutoRetRpmMin", "ConfigAutoRetRpmMin", {boReadWrite, boFormatted, boDisabledItem}},
        {"CmBConfAutoRetRpmMax", "ConfigAutoRetRpmMax", {boReadWrite, boFormatted, boDisabledItem}},
        {"CmBConfAutoRetLoadTbMax", "ConfigAutoRetLoadTbMax", {boReadWrite, boFormatted, boDisabledItem}},
        {"CmBConfAutoRetLoadEngineMax", "ConfigAutoRetLoadEngineMax", {boReadWrite, boFormatted, boDisabledItem}},
        {"CmBConfAutoRetTgasLoadValue", "ConfigAutoRetTgasLoadValue", {boReadWrite, boFormatted}},
        {"CmBConfAutoRetTredLoadValue", "ConfigAutoRetTredLoadValue", {boReadWrite, boFormatted}},
        {"CmBConfPetrolAddRpmMin", "ConfigPetrolAddRpmMin", {boReadWrite, boFormatted, boDisabledItem}},
        {"CmBConfPetrolAddRpmMax", "ConfigPetrolAddRpmMax", {boReadWrite, boFormatted, boOneBased}},
        {"CmBConfCutOffEnrichRpm", "ConfigCutOffEnrichRpm", {boReadWrite, boFormatted, boOneBased}},
        // The item index is the value; item 0 is "Disabled".
        {"CmBConfFuelOverlapCycles", "ConfigFuelOverlapCycles", {boReadWrite, boIntValue, boDisabledItem}},
        {"CmBConfNumberOfShiftedIgnitions", "ConfigNumberOfShiftedIgnitions", {boReadWrite, boIntValue, boDisabledItem}},
    };
    // Every list writes through its ItemIndex on change, each with its own options.
    for (const auto& f : formatted)
        EventEngine->Bind(V(f.Variable), Own<QComboBox>(f.Control), QStringLiteral("ItemIndex"), f.Options,
                          QStringLiteral("OnChange"));
}

void TEngineConfiguration::BindCodeList(const char* Control, const char* Variable, bool& Updating) {
    // The show and take handlers come from the base class; the take handler gets the address of
    // the flag that RefillCodeLists raises during a refill.
    EventEngine->BindReadWrite(V(Variable), Own<QComboBox>(Control), CodeListShowHandler(), CodeListTakeHandler(&Updating),
                               QStringLiteral("OnChange"));
}

void TEngineConfiguration::BindRpmSource() {
    // Value 4 selects page 1 of the stacked widget found near the list; every other value selects
    // page 0.
    const auto showSource = [](QComboBox* List, int Value) {
        // The camshaft sensor needs its divider; the other sources the ignition system.
        if (auto* pages = Near<QStackedWidget>(List, "PgCConfRpmSource"))
            pages->setCurrentIndex(Value == 4 ? 1 : 0);
    };
    EventEngine->BindReadWrite(
        V("ConfigRpmSource"), Own<QComboBox>("CmBConfRpmSource"),
        [showSource](const TVariableChange& c) {
            auto* list = qobject_cast<QComboBox*>(c.Control);
            if (!list) return;
            const int value = c.Variable->IntValue();
            // Item index is the value minus one: value 4 selects item 3 and the divider page.
            if (list->currentIndex() != value - 1) {
                // The blocker keeps setting the index from raising OnChange, which would write the
                // variable back.
                const QSignalBlocker quiet(list);
                list->setCurrentIndex(value - 1);
            }
            showSource(list, value);
        },
        [this, showSource](const TVariableChange& c) {
            auto* list = qobject_cast<QComboBox*>(c.Control);
            // An empty list or no selection (index -1) writes nothing.
            const int index = list ? list->currentIndex() : -1;
            if (index < 0) return;
            // A missing manager counts as off-line.
            const bool offLine = !FContext.Manager || FContext.Manager->OffLineMode();
            const bool supported = FContext.Module && FContext.Module->ReleaseFrom('D');
            // Values 1 to 3 are always written; value 4 and above only off-line or with release D
            // or later. Item 3 on a connected ECU below D is refused.
            if (index + 1 < 4 || offLine || supported) {
                Locked([&] { c.Variable->SetIntValue(index + 1); });
                showSource(list, index + 1);
                return;
            }
            // The connected ECU cannot take this source: say so and show the stored one again.
            const QString chosen = list->itemText(index);
            {
                const QSignalBlocker quiet(list);
                // The stored value is shown again under a blocker, so the restore does not run
                // this handler again.
                list->setCurrentIndex(c.Variable->LockedIntValue() - 1);
            }
            // Without Common the refusal is silent, but the list is still restored.
            if (Common)
                Common->WarningMessage(chosen + QStringLiteral("\r\n\r\n") + Gettext("This option is available from version:") +
                                       QStringLiteral(" 4.0D"));
        },
        QStringLiteral("OnChange"));
}

void TEngineConfiguration::BindLamps() {
    // Each lamp is bound read-only to its variable, in the order of ConfigModeLamps.
    for (const TModeLamp& lamp : ConfigModeLamps)
        EventEngine->BindReadOnly(V(lamp.Variable), Own<QLabel>(lamp.Lamp), [this](const TVariableChange& c) {
            auto* label = qobject_cast<QLabel*>(c.Control);
            if (!label) return;
            QString text = QStringLiteral("-");
            QString colour = QStringLiteral("palette(window)");
            // Without a compatible ECU the lamp shows "-" on the window colour; with one it shows
            // "1" on red for a value above 0, else "0". Text and style are set only when they
            // change.
            if (Compatible()) {
                const bool on = c.Variable->IntValue() > 0;
                text = on ? QStringLiteral("1") : QStringLiteral("0");
                if (on) colour = QStringLiteral("#FF0000");
            }
            const QString style = QStringLiteral("QLabel { color: black; background-color: %1; }").arg(colour);
            if (label->text() != text) label->setText(text);
            if (label->styleSheet() != style) label->setStyleSheet(style);
        });
}

// ---------------------------------------------------------------- handlers

void TEngineConfiguration::LessMoreClick(QObject* Sender, int Direction) {
    // The bracket spans the handler. The sender's name finds its group, and a sender in no group
    // does nothing.
    TEventBracket event(this, Sender);
    const QString name = Sender->objectName();
    for (const TTrackBarGroup& g : ConfigTrackBars) {
        if (name != QLatin1String(g.Less) && name != QLatin1String(g.More)) continue;
        // PageControl maps the module's slider to the served page's slider; no such slider on that
        // page means no step.
        auto* bar = PageControl<QSlider>(Own<QSlider>(g.TrackBar));
        if (!bar) return;
        // The track bar's own change writes the variable through its binding.
        bar->setValue(std::clamp(bar->value() + Direction * bar->singleStep(), bar->minimum(), bar->maximum()));
        return;
    }
}

void TEngineConfiguration::ShowPicture(QObject* Sender, const char* List, bool Injectors) {
    TEventBracket event(this, Sender);
    // Nothing is shown unless both the list on the served page and the target page exist.
    auto* list = PageControl<QComboBox>(Own<QComboBox>(List));
    QWidget* page = TargetPage();
    if (!list || !page) return;
    const QStringList names = Injectors ? (FContext.InjectorNames ? FContext.InjectorNames() : QStringList())
                                        : (FContext.ReducerTempSensorNames ? FContext.ReducerTempSensorNames() : QStringList());
    // value() gives an empty name when the index is out of range, for example -1 with no
    // selection.
    const QString name = names.value(list->currentIndex());
    // The caption label is named after the list: CmBConfGasInjectors becomes LblConfGasInjectors.
    const QString caption = QString::fromLatin1(List).replace(QLatin1String("CmBConf"), QLatin1String("LblConf"));
    auto* label = FindComponent(page, caption);
    // One dialog per page, created on first use and reused after that.
    QPointer<QDialog>& window = FPictures[page];
    if (!window) {
        // Parented to the list's window, so the dialog belongs to the page's window.
        window = new QDialog(list->window());
        window->setObjectName(QStringLiteral("FrmPicture"));
        auto* l = new QVBoxLayout(window);
        auto* picture = new QLabel(window);
        picture->setObjectName(QStringLiteral("ImgPicture"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumSize(240, 180);
        l->addWidget(picture);
    }
    auto* title = qobject_cast<QLabel*>(label);
    window->setWindowTitle(title ? title->text() : name);
    auto* picture = window->findChild<QLabel*>(QStringLiteral("ImgPicture"));
    const QString file =
        Common ? Common->AppRelativeResourcesDir() + QStringLiteral("Pictures/") + name + QStringLiteral(".jpg") : QString();
    // A missing file leaves the pixmap null, and the name is shown as text instead.
    const QPixmap pixmap(QFileInfo::exists(file) ? file : QString());
    if (pixmap.isNull())
        picture->setText(name);
    else
        picture->setPixmap(pixmap);
    // Stores the shown name on the picture label as the PictureName property.
    picture->setProperty("PictureName", name);
    window->show();
    window->raise();
}

void TEngineConfiguration::ActivatePictures(QWidget* Page, bool Active) {
    QDialog* window = FPictures.value(Page);
    // Activation only hides the dialog; becoming active again does not show it.
    if (window && !Active) window->hide();
}

// Null when the page has never shown a picture.
QDialog* TEngineConfiguration::PictureWindow(QWidget* Page) const { return FPictures.value(Page); }

// ---------------------------------------------------------------- view operations

void TEngineConfiguration::RefillCodeLists() {
    // Without logic the lists are still refilled, but no binding event reselects the value.
    TBindingEngine* bindings = FContext.Logic ? &FContext.Logic->Bindings() : nullptr;
    if (auto* list = PageControl<QComboBox>(Own<QComboBox>("CmBConfGasInjectors"))) {
        // The flag stays raised through the refill callback and the forced binding event, and is
        // lowered at the end of the block.
        TUpdating updating(FConfGasInjectorsUpdating);
        if (FContext.UpdateInjectorTypes) FContext.UpdateInjectorTypes(list);
        // Forcing the binding event shows the current value again among the new items.
        if (bindings) bindings->ForceBindingEvent(list);
    }
    if (auto* list = PageControl<QComboBox>(Own<QComboBox>("CmBConfReducerTempSensor"))) {
        TUpdating updating(FConfReducerTempSensorUpdating);
        if (FContext.UpdateReducerTempSensorTypes) FContext.UpdateReducerTempSensorTypes(list);
        if (bindings) bindings->ForceBindingEvent(list);
    }
}

// Retranslation redoes only the two code lists.
void TEngineConfiguration::RetranslateUI() { RefillCodeLists(); }

void TEngineConfiguration::RefillCylinders(QComboBox* List) {
    if (!List || !FContext.Module) return;
    TVariable* hw = FContext.Module->UIState().Var(QStringLiteral("SessionInjectorsCountHW"));
    // A missing or non-positive hardware injector count leaves the list as it is.
    const int count = hw ? hw->LockedIntValue() : 0;
    if (count <= 0) return;
    QStringList items;
    // Keeps the counts 3, 4, 5, 6 and 8 that do not exceed the hardware count: 6 gives 3, 4, 5, 6.
    for (int n : {3, 4, 5, 6, 8})
        if (n <= count) items << QString::number(n);
    // Only the item count is compared, so a list of the same size is kept.
    if (items.size() == List->count()) return;
    {
        // Refilled under a blocker so clearing raises no change; the forced binding event then
        // reselects the value.
        const QSignalBlocker quiet(List);
        List->clear();
        List->addItems(items);
    }
    if (FContext.Logic) FContext.Logic->Bindings().ForceBindingEvent(List);
}

void TEngineConfiguration::UpdateCyclicValues() {
    RefillCylinders(PageControl<QComboBox>(Own<QComboBox>("CmBConfCylindersCount")));
    auto* button = PageControl<QPushButton>(Own<QPushButton>("BtnConfDetermineDivider"));
    auto* progress = PageControl<QProgressBar>(Own<QProgressBar>("PrgConfDetermineDivider"));
    if (button && progress && FContext.Module) {
        TVariable* v = FContext.Module->UIState().Var(QStringLiteral("RealPulsesPerRoundModeActiv"));
        // While the divider is being determined, the progress bar replaces the button; a missing
        // variable counts as not determining.
        const bool determining = v && v->LockedIntValue() != 0;
        if (button->isHidden() != determining) button->setVisible(!determining);
        if (progress->isHidden() == determining) progress->setVisible(determining);
    }
}

void TEngineConfiguration::UpdateGUIToHardware() {
    RefillCylinders(PageControl<QComboBox>(Own<QComboBox>("CmBConfCylindersCount")));
    const bool compatible = Compatible();
    for (const TGate& g : kGates) {
        QWidget* control = FindComponent(TargetPage(), QString::fromLatin1(g.Control));
        if (!control) continue;
        // An incompatible or absent ECU applies no gate; otherwise the control needs release
        // Release or later, for example 'D' gives the hint "Available from version: 4.0D".
        const bool available = !compatible || (FContext.Module && FContext.Module->ReleaseFrom(g.Release));
        const QString hint =
            available ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0") + QLatin1Char(g.Release);
        // A disabled control says from which version it works: Qt gives a disabled widget no
        // tool-tip events, so the overlay laid over it shows the hint.
        control->setToolTip(hint);
        // Without CommonUI only the enabled state is set, with no overlay for the hint.
        if (CommonUI) CommonUI->EnableControls(control, available, false, hint);
        else control->setEnabled(available);
    }
    // The gates above set the hints of the gated controls: the long descriptions go back on.
    if (FContext.Logic) FContext.Logic->Bindings().ApplyLongHints(nullptr);
    // The lamps show "-" without a compatible ECU: they follow the connection, not only their value.
    if (FContext.Logic)
        for (const TModeLamp& lamp : ConfigModeLamps)
            if (QWidget* l = FindComponent(TargetPage(), QString::fromLatin1(lamp.Lamp)))
                FContext.Logic->Bindings().ForceBindingEvent(l);
}

} // namespace w5
