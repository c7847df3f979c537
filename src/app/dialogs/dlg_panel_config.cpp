/*
 * Builds the driver's panel configuration form from four group boxes and ties its controls to the
 * module's UI-state variables through the binding engine. The constructor's order matters: the
 * groups are built into the base's dialog panel, placed in two columns, the lists are filled, and
 * only then does Bind connect controls to variables. Most controls are bound by a property
 * (Checked, Position, Caption, Visible); the gas level sensor, the state lamp colour and the
 * buzzer volume go through handler pairs, where the form's own methods carry values between
 * variable and control. FConfGasLevelSensorsUpdating, raised by TUpdatingFlag while the sensor
 * list is refilled, keeps such refills from being written back as the user's choice.
 */
#include "app/dialogs/dlg_panel_config.h"

#include "app/busy_bracket.h"
#include "app/custom.h"
#include "app/logic_w5zel.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/widgets/fit_combo.h"
#include "ui/framework/binding.h"
#include "ui/framework/control_events.h"
#include "ui/widgets/lamp_shape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace w5 {

namespace {

// Turns the source text into a QString as written, without a Gettext lookup.
QString En(const char* Text) { return QString::fromUtf8(Text); }

// Lamp colours: red and blue for the state lamp's two choices, green for the four gas-level lamps.
const QColor LampRed(0xE0, 0x20, 0x20);
const QColor LampBlue(0x20, 0x50, 0xE0);
const QColor LampGreen(0x20, 0xC0, 0x30);

// The option check boxes in the order the group shows them, with their bit variables.
struct TOptionRow {
    // Name is the check box's object name, which Bind and BuildOptionsGroup use to find the box
    // again; Variable is the UI-state variable name passed to U.
    const char* Name;
    const char* Caption;
    const char* Variable;
};
// The array's order is the group's order, and Bind walks the same array, so one added row both
// adds a box and binds it; renaming the last two Names breaks the lookups in BuildOptionsGroup.
const TOptionRow OptionRows[] = {
    {"ChBBlinkingTempToGasSwitching", N_("Display temperature for switching to gas"), "OptionPanelBlinkingTempToGasSwitching"},
    {"ChBGasReserveSoundAtStart", N_("Enable additional sound for gas reserve at start"), "OptionPanelGasReserveSoundAtStart"},
    {"ChBBlinkingErrorCodes", N_("Display flash/color codes for detected errors"), "OptionPanelBlinkingErrorCodes"},
    {"ChBBuzzerEnabled", N_("Enable sounds (switching, errors, etc)"), "OptionPanelBuzzerEnabled"},
    {"ChBHideSwitchingToPetrol", N_("Hide switching to petrol"), "OptionPanelHideSwitchingToPetrol"},
    {"ChBSignalizingDrivingOnPetrol", N_("Signaling driving on petrol"), "OptionPanelSignalizingDrivingOnPetrol"},
    {"ChBAutoSwitchToSilenMalf", N_("Switch automatically to silent malfunction mode"), "OptionPanelAutoSwitchToSilenMalf"},
    {"ChBSignalingSwitchingToGas", N_("Signaling switching to gas"), "OptionPanelSignalingSwitchingToGas"},
};

// Set while a list is refilled, so that the refill is not taken for the user's choice.
class TUpdatingFlag {
public:
    // Keeps the earlier value so that nested use restores it rather than clearing it: an outer
    // flag set from false, then an inner one set from true, leaves true after the inner ends and
    // false after the outer.
    explicit TUpdatingFlag(bool& Flag) : FFlag(Flag), FBefore(Flag) { FFlag = true; }
    ~TUpdatingFlag() { FFlag = FBefore; }
    TUpdatingFlag(const TUpdatingFlag&) = delete;
    TUpdatingFlag& operator=(const TUpdatingFlag&) = delete;

private:
    bool& FFlag;
    bool FBefore;
};

// The object name is the key bindings and findChild look controls up by.
QLabel* NewLabel(const char* Name, const QString& Text, QWidget* Parent) {
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

// A caption beside a control: shown on the configuration page the dialog's controls are narrower
// than in the dialog, and a long translation goes onto a second line instead of being cut.
QLabel* NewCaption(const char* Name, const QString& Text, QWidget* Parent) {
    QLabel* l = NewLabel(Name, Text, Parent);
    l->setWordWrap(true);
    return l;
}

// Track bars run from 1 to 255; StepDarkAtdValue clamps to these same bounds.
QSlider* NewTrackBar(const QString& Name, QWidget* Parent) {
    auto* t = new QSlider(Qt::Horizontal, Parent);
    t->setObjectName(Name);
    t->setRange(1, 255);
    t->setMinimumWidth(160);
    return t;
}

// Gives -1 when no item carries the code, and setCurrentIndex(-1) then clears the selection.
int IndexOfCode(const QComboBox* Box, int Code) { return Box->findData(QVariant(Code)); }

} // namespace

TDlgPanelConfig::TDlgPanelConfig(QWidget* Parent)
    : TSectionSettingsDialog(Parent, QStringLiteral("DlgPanelConfig"), En(N_("Driver's panel configuration")),
                             {snAppPanel}, {snAppReadings, snAppPanel}) {
    // Controls go into the base class's dialog panel, not the dialog itself, so the panel can be
    // shown elsewhere without its buttons.
    auto* grid = new QGridLayout(PnlDialog());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(10);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    BuildGasLevelGroup(PnlDialog());
    // The builder does not return the group, so it is found by the object name it set; a name
    // mismatch here gives a null pointer.
    left->addWidget(PnlDialog()->findChild<QGroupBox*>(QStringLiteral("GrBGasLevelControl")));
    left->addStretch(1);
    BuildOptionsGroup(PnlDialog());
    BuildBrightnessGroup(PnlDialog());
    BuildBuzzerGroup(PnlDialog());
    for (const char* g : {"GrBOptions", "GrBDiodesBrightness", "GrBBuzzerVolume"})
        right->addWidget(PnlDialog()->findChild<QGroupBox*>(QString::fromLatin1(g)));
    right->addStretch(1);
    resize(800, 470);

    // The lists are filled before Bind so that the first values the bindings bring find matching
    // items.
    FillGasLevelSensors();
    FillFixedLists();
    Bind();
}

// ---------------------------------------------------------------- controls

void TDlgPanelConfig::BuildGasLevelGroup(QWidget* Parent) {
    auto* group = new QGroupBox(En(N_("Gas level control")), Parent);
    group->setObjectName(QStringLiteral("GrBGasLevelControl"));
    auto* g = new QGridLayout(group);

    QLabel* sensorCaption = NewCaption("LblGasLevelSensor", En(N_("Gas level sensor:")), group);
    g->addWidget(sensorCaption, 0, 0);
    FCmBGasLevelSensor = new TFitComboBox(180, group);
    FCmBGasLevelSensor->setObjectName(QStringLiteral("CmBGasLevelSensor"));
    sensorCaption->setBuddy(FCmBGasLevelSensor);
    FCmBGasLevelSensor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The sensors' names are long: the list has the row's whole width, the hidden button aside.
    g->addWidget(FCmBGasLevelSensor, 0, 1, 1, 3);
    // The photos of the sensors are not part of this program; the button stays hidden.
    FBtnGasLevelSensorPicture = new QToolButton(group);
    FBtnGasLevelSensorPicture->setObjectName(QStringLiteral("BtnGasLevelSensorPicture"));
    FBtnGasLevelSensorPicture->setToolTip(En(N_("Sensor picture")));
    // Created so the layout and name exist, but never shown.
    FBtnGasLevelSensorPicture->hide();
    g->addWidget(FBtnGasLevelSensorPicture, 0, 4);

    QLabel* colorCaption = NewCaption("LblLedStateColor", En(N_("LED state color:")), group);
    g->addWidget(colorCaption, 1, 0);
    FCmBLedStateColor = new QComboBox(group);
    FCmBLedStateColor->setObjectName(QStringLiteral("CmBLedStateColor"));
    colorCaption->setBuddy(FCmBLedStateColor);
    g->addWidget(FCmBLedStateColor, 1, 1);
    auto* shapes = new QHBoxLayout();
    FShpLedStateRed = new TLampShape(LampRed, group);
    FShpLedStateRed->setObjectName(QStringLiteral("ShpLedStateColorRed"));
    FShpLedStateBlue = new TLampShape(LampBlue, group);
    FShpLedStateBlue->setObjectName(QStringLiteral("ShpLedStateColorBlue"));
    shapes->addWidget(FShpLedStateRed);
    shapes->addWidget(FShpLedStateBlue);
    g->addLayout(shapes, 1, 2);
    // Bound to OptionPanelLedStateColorDisabled; when checked the colour list is disabled and
    // emptied by ShowLedStateColor.
    FChBLedStateColorDisabled = new QCheckBox(En(N_("Turn off")), group);
    FChBLedStateColorDisabled->setObjectName(QStringLiteral("ChBLedStateColorDisabled"));
    g->addWidget(FChBLedStateColorDisabled, 1, 3);

    auto* thresholds = new QGroupBox(En(N_("Thresholds for gas level LEDs")), group);
    thresholds->setObjectName(QStringLiteral("GrBGasLevelThresholds"));
    auto* t = new QGridLayout(thresholds);
    // The fullest tank's lamp on top.
    for (int row = 0; row < 4; ++row) {
        // Row 0 holds index 3 and row 3 holds index 0, so PanelLedThreshold3 is shown on top and
        // PanelLedThreshold0 at the bottom.
        const int n = 3 - row;
        FTrBPanelLedThreshold[n] = NewTrackBar(QStringLiteral("TrBPanelLedThreshold%1").arg(n), thresholds);
        // The caption is overwritten by the threshold's formatted read-only binding.
        FLblPanelLedThreshold[n] = new QLabel(QStringLiteral("5 V"), thresholds);
        FLblPanelLedThreshold[n]->setObjectName(QStringLiteral("LblPanelLedThreshold%1").arg(n));
        FLblPanelLedThreshold[n]->setMinimumWidth(56);
        FLblPanelLedThreshold[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FShpPanelLedLevel[n] = new TLampShape(LampGreen, thresholds);
        FShpPanelLedLevel[n]->setObjectName(QStringLiteral("ShpPanelLedLevel%1").arg(n));
        t->addWidget(FTrBPanelLedThreshold[n], row, 0);
        t->addWidget(FLblPanelLedThreshold[n], row, 1);
        t->addWidget(FShpPanelLedLevel[n], row, 2);
    }
    g->addWidget(thresholds, 2, 0, 1, 4);

    g->addWidget(NewCaption("LblCurrentGasLevel", En(N_("Current gas level value:")), group), 3, 0);
    FLblCurrentGasLevelValue = NewLabel("LblCurrentGasLevelValue", QStringLiteral("5 V"), group);
    g->addWidget(FLblCurrentGasLevelValue, 3, 1);

    FLblLowGasLevelIndicMethod = NewCaption("LblLowGasLevelIndicMethod", En(N_("Schema of displaying:")), group);
    g->addWidget(FLblLowGasLevelIndicMethod, 4, 0);
    FCmBLowGasLevelIndicMethod = new QComboBox(group);
    FCmBLowGasLevelIndicMethod->setObjectName(QStringLiteral("CmBLowGasLevelIndicMethod"));
    FLblLowGasLevelIndicMethod->setBuddy(FCmBLowGasLevelIndicMethod);
    g->addWidget(FCmBLowGasLevelIndicMethod, 4, 1, 1, 2);
    // Only the list column stretches, so the lists widen with the dialog while captions keep their
    // size.
    g->setColumnStretch(1, 1);
}

void TDlgPanelConfig::BuildOptionsGroup(QWidget* Parent) {
    auto* group = new QGroupBox(En(N_("Options")), Parent);
    group->setObjectName(QStringLiteral("GrBOptions"));
    auto* column = new QVBoxLayout(group);
    // One check box per OptionRows entry, captioned with the row's untranslated text.
    for (const TOptionRow& row : OptionRows) {
        auto* box = new QCheckBox(En(row.Caption), group);
        box->setObjectName(QString::fromLatin1(row.Name));
        column->addWidget(box);
    }
    // Kept as fields so UpdateGUIToHardware can enable them by ECU release; findChild gives null
    // if these names leave OptionRows.
    FChBAutoSwitchToSilenMalf = group->findChild<QCheckBox*>(QStringLiteral("ChBAutoSwitchToSilenMalf"));
    FChBSignalingSwitchingToGas = group->findChild<QCheckBox*>(QStringLiteral("ChBSignalingSwitchingToGas"));
}

void TDlgPanelConfig::BuildBrightnessGroup(QWidget* Parent) {
    auto* group = new QGroupBox(En(N_("Diodes brightness")), Parent);
    group->setObjectName(QStringLiteral("GrBDiodesBrightness"));
    auto* g = new QGridLayout(group);
    g->addWidget(NewLabel("LblCurrentSunlight", En(N_("Current sunlight level value:")), group), 0, 0, 1, 2);
    FLblCurrentSunlightValue = NewLabel("LblCurrentSunlightValue", QStringLiteral("0"), group);
    g->addWidget(FLblCurrentSunlightValue, 0, 2, 1, 2);
    QLabel* darkCaption = NewLabel("LblDarkAtdValue", En(N_("Bright/dark threshold:")), group);
    g->addWidget(darkCaption, 1, 0, 1, 4);
    // The arrow buttons change the dark threshold by one step through StepDarkAtdValue; the tool
    // tips only show the step.
    FImgDarkAtdDec = new QToolButton(group);
    FImgDarkAtdDec->setObjectName(QStringLiteral("ImgDarkAtdDec"));
    FImgDarkAtdDec->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    FImgDarkAtdDec->setToolTip(QStringLiteral("-1"));
    FImgDarkAtdDec->setAutoRaise(true);
    FTrBPanelDarkAtdValue = NewTrackBar(QStringLiteral("TrBPanelDarkAtdValue"), group);
    darkCaption->setBuddy(FTrBPanelDarkAtdValue);
    FImgDarkAtdInc = new QToolButton(group);
    FImgDarkAtdInc->setObjectName(QStringLiteral("ImgDarkAtdInc"));
    FImgDarkAtdInc->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    FImgDarkAtdInc->setToolTip(QStringLiteral("+1"));
    FImgDarkAtdInc->setAutoRaise(true);
    FLblPanelDarkAtdValue = NewLabel("LblPanelDarkAtdValue", QStringLiteral("210"), group);
    FLblPanelDarkAtdValue->setMinimumWidth(36);
    FLblPanelDarkAtdValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(FImgDarkAtdDec, 2, 0);
    g->addWidget(FTrBPanelDarkAtdValue, 2, 1);
    g->addWidget(FImgDarkAtdInc, 2, 2);
    g->addWidget(FLblPanelDarkAtdValue, 2, 3);
    g->setColumnStretch(1, 1);
}

void TDlgPanelConfig::BuildBuzzerGroup(QWidget* Parent) {
    auto* group = new QGroupBox(En(N_("Buzzer volume")), Parent);
    group->setObjectName(QStringLiteral("GrBBuzzerVolume"));
    auto* row = new QHBoxLayout(group);
    QLabel* quiet = NewLabel("LblBuzzerQuiet", En(N_("Quiet")), group);
    row->addWidget(quiet);
    // The volume runs from 0 to 100, unlike the 1 to 255 track bars, and is bound through a
    // handler pair rather than the Position property.
    FTrBPanelBuzzerVolume = new QSlider(Qt::Horizontal, group);
    FTrBPanelBuzzerVolume->setObjectName(QStringLiteral("TrBPanelBuzzerVolume"));
    quiet->setBuddy(FTrBPanelBuzzerVolume);
    FTrBPanelBuzzerVolume->setRange(0, 100);
    row->addWidget(FTrBPanelBuzzerVolume, 1);
    row->addWidget(NewLabel("LblBuzzerLoud", En(N_("Loud")), group));
    FBtnBuzzerTest = new QPushButton(En(N_("Buzzer test")), group);
    FBtnBuzzerTest->setObjectName(QStringLiteral("BtnBuzzerTest"));
    // Not auto-default, so Enter pressed elsewhere in the dialog does not start a buzzer test.
    FBtnBuzzerTest->setAutoDefault(false);
    row->addWidget(FBtnBuzzerTest);
}

void TDlgPanelConfig::FillFixedLists() {
    // Adds an item only where the list is still short and otherwise rewrites the text in place:
    // the first call adds both items to an empty list, later calls find two items and only
    // retranslate them, so selection and indices survive a language change.
    const auto fill = [](QComboBox* Box, std::initializer_list<const char*> Items) {
        int i = 0;
        for (const char* item : Items) {
            if (Box->count() <= i) Box->addItem(Gettext(item));
            else Box->setItemText(i, Gettext(item));
            ++i;
        }
    };
    // Item 0 must stay RED and item 1 BLUE: ShowLedStateColor and LedStateColorChosen map the
    // colour bit to these indices.
    fill(FCmBLedStateColor, {N_("RED"), N_("BLUE")});
    // The binding of PanelLowGasLevelIndicMethod maps item indices to values, so this order is
    // part of the stored setting.
    fill(FCmBLowGasLevelIndicMethod, {N_("Blinking red"), N_("Red and green")});
}

void TDlgPanelConfig::FillGasLevelSensors() {
    // The flag stays up for the whole refill, including the forced binding event at the end, so
    // every selection change in between makes GasLevelSensorChosen return at once.
    TUpdatingFlag updating(FConfGasLevelSensorsUpdating);
    // Without Custom the list keeps the items it has.
    if (Custom) Custom->UpdateGasLevelSensorTypes(FCmBGasLevelSensor);
    // An unchanged list keeps its items: their names follow the language here.
    for (int i = 0; i < FCmBGasLevelSensor->count(); ++i) {
        const int code = FCmBGasLevelSensor->itemData(i).toInt();
        // Codes outside GasLevelSensorNames keep the text their item came with.
        if (code >= 0 && code < int(std::size(GasLevelSensorNames)))
            FCmBGasLevelSensor->setItemText(i, Gettext(GasLevelSensorNames[code]));
    }
    // Re-selects the stored sensor after a refill that may have moved or cleared the selection.
    if (LogicW5Zel) Bindings().ForceBindingEvent(FCmBGasLevelSensor);
}

// ---------------------------------------------------------------- bindings

void TDlgPanelConfig::Bind() {
    // Without a module nothing is bound and the controls stay as built.
    if (!Module()) return;
    TBindingEngine& b = Bindings();
    // The variable reaches the list through GasLevelSensorToList, and the user's choice reaches
    // the variable through GasLevelSensorChosen.
    b.BindReadWrite(U("ConfigGasLevelSensor"), FCmBGasLevelSensor,
                    TVariableChangeEvent::Bind(this, &TDlgPanelConfig::GasLevelSensorToList),
                    TVariableChangeEvent::Bind(this, &TDlgPanelConfig::GasLevelSensorChosen), QStringLiteral("OnChange"));

    // The state lamp's colour list follows two bits; the form's own handlers choose the colour.
    const auto showColor = [this](const TVariableChange&) { ShowLedStateColor(); };
    // Both colour bits re-run ShowLedStateColor, so the list reflects either one changing.
    b.BindReadWrite(U("OptionPanelLedStateColor"), FCmBLedStateColor, showColor,
                    [this](const TVariableChange&) { LedStateColorChosen(); }, QStringLiteral("OnChange"));
    // Read-only binding used only to redraw the colour list when the disabled bit changes.
    b.BindReadOnly(U("OptionPanelLedStateColorDisabled"), FCmBLedStateColor, showColor);
    // Clicking a lamp shape chooses its colour directly, as the list would.
    SetControlEvent(FShpLedStateRed, QStringLiteral("clicked"), [this](QObject*, int) { SetLedStateColor(true); });
    SetControlEvent(FShpLedStateBlue, QStringLiteral("clicked"), [this](QObject*, int) { SetLedStateColor(false); });
    // The list shows the lamp turned off at once, not on the next cyclic update.
    SetControlEvent(FChBLedStateColorDisabled, QStringLiteral("OnClick"), [this](QObject*, int) { ShowLedStateColor(); });
    b.Bind(U("OptionPanelLedStateColorDisabled"), FChBLedStateColorDisabled, QStringLiteral("Checked"),
           {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));

    for (int n = 0; n < 4; ++n) {
        // Builds the names PanelLedThreshold0 to PanelLedThreshold3, matching the controls'
        // indices.
        TVariable* threshold = U(QStringLiteral("PanelLedThreshold%1").arg(n).toLatin1().constData());
        b.Bind(threshold, FTrBPanelLedThreshold[size_t(n)], QStringLiteral("Position"), {boReadWrite, boIntValue},
               QStringLiteral("OnChange"));
        // The same variable is bound twice: the track bar writes it, the label shows it formatted.
        b.Bind(threshold, FLblPanelLedThreshold[size_t(n)], QStringLiteral("Caption"), {boReadOnly, boFormatted});
        // Each level lamp is visible while its RealPanelLedLevel bit is set.
        b.Bind(U(QStringLiteral("RealPanelLedLevel%1").arg(n).toLatin1().constData()), FShpPanelLedLevel[size_t(n)],
               QStringLiteral("Visible"), {boReadOnly, boBoolValue});
    }
    b.Bind(U("RealTankLevel"), FLblCurrentGasLevelValue, QStringLiteral("Caption"), {boReadOnly, boFormatted});
    b.Bind(U("PanelLowGasLevelIndicMethod"), FCmBLowGasLevelIndicMethod, QStringLiteral("ItemIndex"),
           {boReadWrite, boIntValue, boOneBased}, QStringLiteral("OnChange"));

    // Each box is found in the dialog panel by the name BuildOptionsGroup gave it.
    for (const TOptionRow& row : OptionRows)
        b.Bind(U(row.Variable), PnlDialog()->findChild<QCheckBox*>(QString::fromLatin1(row.Name)), QStringLiteral("Checked"),
               {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));

    b.Bind(U("RealLightLevelSensor"), FLblCurrentSunlightValue, QStringLiteral("Caption"), {boReadOnly, boFormatted});
    b.Bind(U("PanelDarkAtdValue"), FTrBPanelDarkAtdValue, QStringLiteral("Position"), {boReadWrite, boIntValue},
           QStringLiteral("OnChange"));
    // The slider writes the threshold and the label beside it shows the stored value, also after
    // an arrow step.
    b.Bind(U("PanelDarkAtdValue"), FLblPanelDarkAtdValue, QStringLiteral("Caption"), {boReadOnly, boFormatted});
    SetControlEvent(FImgDarkAtdDec, QStringLiteral("OnClick"), [this](QObject*, int) { StepDarkAtdValue(-1); });
    SetControlEvent(FImgDarkAtdInc, QStringLiteral("OnClick"), [this](QObject*, int) { StepDarkAtdValue(+1); });

    b.BindReadWrite(
        U("PanelBuzzerVolume"), FTrBPanelBuzzerVolume,
        [this](const TVariableChange& c) {
            // Blocks the slider's signals so showing the stored volume is not echoed back as a
            // user change.
            const QSignalBlocker quiet(FTrBPanelBuzzerVolume);
            FTrBPanelBuzzerVolume->setValue(c.Variable->IntValue());
        },
        [this](const TVariableChange& c) { c.Variable->SetIntValue(FTrBPanelBuzzerVolume->value()); },
        QStringLiteral("OnChange"));
    SetControlEvent(FBtnBuzzerTest, QStringLiteral("OnClick"), [this](QObject*, int) { BuzzerTest(); });
}

// ---------------------------------------------------------------- gas level sensor

std::optional<std::array<int, 4>> TDlgPanelConfig::SensorThresholds(int SensorCode) {
    // Fixed thresholds for two sensor codes, listed from PanelLedThreshold0 upwards; for glsWPGH1,
    // PanelLedThreshold0 gets 51 and PanelLedThreshold3 gets 204. Every other code gives none, and
    // the caller resets the defaults.
    switch (SensorCode) {
    case gls0_90: return std::array<int, 4>{21, 47, 61, 72};
    case glsWPGH1: return std::array<int, 4>{51, 102, 153, 204};
    default: return std::nullopt;
    }
}

void TDlgPanelConfig::GasLevelSensorToList(const TVariableChange& Change) {
    // Only the selection follows the stored sensor: the choice's rules are for the user's choices,
    // and the ECU's own value is never refused.
    const int index = IndexOfCode(FCmBGasLevelSensor, Change.Variable->IntValue());
    if (FCmBGasLevelSensor->currentIndex() != index) FCmBGasLevelSensor->setCurrentIndex(index);
}

void TDlgPanelConfig::GasLevelSensorChosen(const TVariableChange& Change) {
    // Ignores refills and a list with nothing selected.
    if (FConfGasLevelSensorsUpdating || FCmBGasLevelSensor->currentIndex() < 0) return;
    TVariable* sensor = Change.Variable;
    const int code = FCmBGasLevelSensor->currentData().toInt();
    // The stored code, kept to restore the selection if the choice is refused.
    const int stored = sensor->LockedIntValue();
    TModuleW5* m = Module();
    const bool online = !Logic().Mgr().OffLineMode();
    // Release is compared as a string with "D": online, a module whose release sorts before it
    // refuses codes from glsWPGH1 upwards; offline or without a module any code is accepted.
    if (online && m && m->Release() < QStringLiteral("D") && code >= glsWPGH1) {
        const QString text = FCmBGasLevelSensor->currentText();
        // The selection returns to the stored sensor before the warning, so the list never shows a
        // refused choice.
        FCmBGasLevelSensor->setCurrentIndex(IndexOfCode(FCmBGasLevelSensor, stored));
        if (Common)
            Common->WarningMessage(text + QStringLiteral("\r\n\r\n") + Gettext("This option is available from version:") +
                                   QStringLiteral(" 4.0D"));
        return;
    }
    // Choosing the stored sensor again writes nothing and keeps the thresholds as they are.
    if (code == stored) return;
    sensor->SetIntValue(code);
    const std::optional<std::array<int, 4>> thresholds = SensorThresholds(code);
    // Every sensor change overwrites all four thresholds, so thresholds set by hand are replaced.
    for (int n = 0; n < 4; ++n) {
        TVariable* threshold = U(QStringLiteral("PanelLedThreshold%1").arg(n).toLatin1().constData());
        if (thresholds) threshold->SetIntValue((*thresholds)[size_t(n)]);
        else threshold->ResetDefault(true);
    }
}

// ---------------------------------------------------------------- state lamp colour

void TDlgPanelConfig::ShowLedStateColor() {
    if (!Module()) return;
    const bool off = U("OptionPanelLedStateColorDisabled")->LockedIntValue() != 0;
    const bool red = U("OptionPanelLedStateColor")->LockedIntValue() != 0;
    FCmBLedStateColor->setEnabled(!off);
    // Off gives index -1, an empty list; otherwise bit value 1 selects item 0 (RED) and 0 selects
    // item 1 (BLUE). At most one lamp shape is visible.
    FCmBLedStateColor->setCurrentIndex(off ? -1 : red ? 0 : 1);
    FShpLedStateRed->setVisible(!off && red);
    FShpLedStateBlue->setVisible(!off && !red);
}

void TDlgPanelConfig::LedStateColorChosen() {
    const int index = FCmBLedStateColor->currentIndex();
    // Index -1, set by ShowLedStateColor while the lamp is off, writes nothing.
    if (index >= 0) SetLedStateColor(index == 0);
}

void TDlgPanelConfig::SetLedStateColor(bool Red) {
    if (!Module()) return;
    // Writes the bit, then redraws at once rather than waiting for the binding event.
    U("OptionPanelLedStateColor")->SetIntValue(Red ? 1 : 0);
    ShowLedStateColor();
}

// ---------------------------------------------------------------- brightness and buzzer

void TDlgPanelConfig::StepDarkAtdValue(int Step) {
    if (!Module()) return;
    TVariable* v = U("PanelDarkAtdValue");
    // Clamped to the track bar's bounds: 255 plus one stays 255, 1 minus one stays 1. Slider and
    // label follow through their bindings.
    const int value = std::clamp(v->LockedIntValue() + Step, FTrBPanelDarkAtdValue->minimum(), FTrBPanelDarkAtdValue->maximum());
    v->SetIntValue(value);
}

void TDlgPanelConfig::BuzzerTest() {
    TModuleW5* m = Module();
    // No module or no authorization: only a beep.
    if (!m || !Logic().AuthorizedAction()) {
        Beep();
        return;
    }
    // The busy bracket and the manager's atomic section are held for the action and released at
    // scope end, the lock first.
    TBusyBracket busy(Logic(), QStringLiteral("BuzzerTest"), true);
    std::lock_guard atomic(Logic().Mgr().AtomicSection());
    m->DoAction(doACT_APP_buzzerBeep);
}

// ---------------------------------------------------------------- view

void TDlgPanelConfig::RetranslateUI() {
    // Only the lists are refilled in place; the captions set through En are not set again here.
    FillGasLevelSensors();
    FillFixedLists();
}

void TDlgPanelConfig::SetThreadOptions(bool) {
    // The sensor photos have no viewer windows in this program: nothing to activate.
}

void TDlgPanelConfig::UpdateGUIToHardware() {
    // The base moves the buttons by the auto-save setting.
    TSectionSettingsDialog::UpdateGUIToHardware();
    // The brand of a newly connected ECU may offer other sensors.
    FillGasLevelSensors();
    TModuleW5* m = Module();
    const bool compatible = m && Logic().Mgr().DeviceCompatible();
    // m is dereferenced only when compatible, which requires a module; only a compatible module of
    // a release before E disables these controls.
    const bool available = !compatible || m->ReleaseFrom('E');
    // An empty hint removes the tool tip once the controls are available.
    const QString hint = available ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0E");
    for (QWidget* w : std::initializer_list<QWidget*>{FLblLowGasLevelIndicMethod, FCmBLowGasLevelIndicMethod,
                                                       FChBAutoSwitchToSilenMalf, FChBSignalingSwitchingToGas}) {
        w->setEnabled(available);
        w->setToolTip(hint);
    }
}

} // namespace w5
