/*
 * Builds the adapter's input/output page: four analog inputs with type lists, the panel-lambda
 * list, two outputs, three pin buttons and two curve groups, each with an emulation type and three
 * X/Y point edits. The constructor builds the widgets, fills the texts and lists through
 * RetranslateUI, paints the pins, and only then binds them to the AIO module's UI state when both
 * logic and module exist. A pin button goes through TogglePin, which sends one module action,
 * reads the readings back and repaints through ShowPins; pin readings arriving later repaint
 * through read-only bindings. The static helpers are also used by the emulation page.
 */
#include "ui/pages/inout/page_inout.h"

#include "devices/aio/module.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "variables/colors.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

// Converts a TColor to a QColor through its ARGB value.
QColor Qc(TColor c) { return QColor::fromRgba(ColorToArgb(c)); }
// The colour handed to each reading's GetColor in BindValueLabel.
constexpr TColor clValueText = clBlack;

// Creates a T owned by Parent through Qt's parent chain and gives it the object name that tests
// and lookups use.
template <class T> T* Named(QWidget* Parent, const QString& Name) {
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// The volt sign beside a value, in the language's own writing.
QLabel* VoltUnit(QWidget* Parent) {
    auto* l = new QLabel(Parent);
    TCommon::SetSourceText(l, "text", QStringLiteral(N_("V")));
    return l;
}

// The input types the device knows, by their codes.
const std::pair<int, const char*> kInputTypes[] = {
    {1, N_("Disabled")},   {2, N_("Lambda 0-1V")},       {3, N_("Lambda 0-5V")},
    {4, N_("Lambda 5-0V")}, {5, N_("Lambda 0.8-1.6V")},
};

// Refills a code list and keeps the same code selected: it remembers the current item data, not
// the index. For example, with code 3 selected, the list is cleared and refilled with translated
// texts, and findData(3) picks that code's new row. With no valid selection, or a code that is
// gone, findData gives -1 and the list ends with nothing selected. The signal blocker keeps the
// clear and the adds from emitting change signals to the bound setting.
void FillCodes(QComboBox* List, const std::vector<std::pair<int, QString>>& Items) {
    const int selected = List->currentData().isValid() ? List->currentData().toInt() : -1;
    const QSignalBlocker quiet(List);
    List->clear();
    for (const auto& [code, text] : Items) List->addItem(text, code);
    List->setCurrentIndex(List->findData(selected));
}

} // namespace

TPageInOut::TPageInOut(QWidget* AOwner, TBaseLogic* Logic, TModuleAIO* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageInOut"));
    setWindowTitle(QStringLiteral("PageInOut"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    auto* left = new QVBoxLayout;
    FGrBInputs = Named<QGroupBox>(page, QStringLiteral("GrBInputs"));
    auto* il = new QGridLayout(FGrBInputs);
    // Row i is input i+1: name, value, volt sign and type list in columns 0 to 3.
    for (int i = 0; i < 4; ++i) {
        FLblInputNames[size_t(i)] = new QLabel(FGrBInputs);
        FLblInputs[size_t(i)] = NewValueLabel(FGrBInputs, QStringLiteral("LblInput%1").arg(i + 1));
        FCmBInputTypes[size_t(i)] = Named<QComboBox>(FGrBInputs, QStringLiteral("CmBInputType%1").arg(i + 1));
        il->addWidget(FLblInputNames[size_t(i)], i, 0);
        il->addWidget(FLblInputs[size_t(i)], i, 1);
        il->addWidget(VoltUnit(FGrBInputs), i, 2);
        il->addWidget(FCmBInputTypes[size_t(i)], i, 3);
    }
    FLblPanelLambda = new QLabel(FGrBInputs);
    FCmBPanelLambda = Named<QComboBox>(FGrBInputs, QStringLiteral("CmBPanelLambdaInput"));
    // The panel-lambda label spans the first three columns, so its list lines up under the type
    // lists in column 3.
    il->addWidget(FLblPanelLambda, 4, 0, 1, 3);
    il->addWidget(FCmBPanelLambda, 4, 3);
    left->addWidget(FGrBInputs);

    FGrBOutputs = Named<QGroupBox>(page, QStringLiteral("GrBOutputs"));
    auto* ol = new QGridLayout(FGrBOutputs);
    for (int i = 0; i < 2; ++i) {
        FLblOutputNames[size_t(i)] = new QLabel(FGrBOutputs);
        FLblOutputs[size_t(i)] = NewValueLabel(FGrBOutputs, QStringLiteral("LblOutput%1").arg(i + 1));
        ol->addWidget(FLblOutputNames[size_t(i)], i, 0);
        ol->addWidget(FLblOutputs[size_t(i)], i, 1);
        ol->addWidget(VoltUnit(FGrBOutputs), i, 2);
    }
    // The empty fourth column takes the spare width, which keeps the output rows packed to the
    // left.
    ol->setColumnStretch(3, 1);
    left->addWidget(FGrBOutputs);

    FGrBPins = Named<QGroupBox>(page, QStringLiteral("GrBPins"));
    auto* pl = new QHBoxLayout(FGrBPins);
    FBtnRelay = Named<QPushButton>(FGrBPins, QStringLiteral("BtnRelay"));
    FBtn12V = Named<QPushButton>(FGrBPins, QStringLiteral("Btn12V"));
    FBtnPullUp = Named<QPushButton>(FGrBPins, QStringLiteral("BtnPullUp"));
    for (QPushButton* b : {FBtnRelay, FBtn12V, FBtnPullUp}) {
        // No pin button becomes the default button that Enter would press.
        b->setAutoDefault(false);
        b->setMinimumHeight(34);
        pl->addWidget(b);
    }
    // The reading names must match UI-state variable names, because TogglePin looks them up by
    // name through V().
    connect(FBtnRelay, &QPushButton::clicked, this,
            [this] { TogglePin("AIORelayPin", doACT_AIO_SET_EMU_RELAY_PIN, doACT_AIO_CLEAR_EMU_RELAY_PIN); });
    connect(FBtn12V, &QPushButton::clicked, this,
            [this] { TogglePin("Out12vPin", doACT_AIO_SET_12Vout_PIN, doACT_AIO_CLEAR_12Vout_PIN); });
    connect(FBtnPullUp, &QPushButton::clicked, this, [this] {
        TogglePin("AnalogInput4PullUpPin", doACT_AIO_SET_AIN4_PULLUP_PIN, doACT_AIO_CLEAR_AIN4_PULLUP_PIN);
    });
    left->addWidget(FGrBPins);
    left->addStretch(1);
    root->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    // NewCurveGroup also fills the per-curve label, spin box and point-edit arrays that the
    // bindings below use.
    for (int c = 0; c < 2; ++c) right->addWidget(FGrBCurves[size_t(c)] = NewCurveGroup(page, c));
    right->addStretch(1);
    root->addLayout(right, 1);

    // The texts, list items and pin look exist before any binding shows a value in them.
    RetranslateUI();
    ShowPins();
    // Without logic or module the page is a static layout: nothing is bound, and Connected() is
    // false, so the pins show "---".
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    TUIStateAIO& ui = FModule->UIState();
    for (int i = 0; i < 4; ++i) BindValueLabel(b, ui.RealAnalogInput[size_t(i)], FLblInputs[size_t(i)]);
    for (int i = 0; i < 2; ++i) BindValueLabel(b, ui.RealAnalogOutput[size_t(i)], FLblOutputs[size_t(i)]);
    const QString onChange = QStringLiteral("OnChange");
    // The take handler gets FListsUpdating, which RetranslateUI sets while it refills the lists.
    for (int i = 0; i < 4; ++i)
        b.BindReadWrite(ui.AnalogInputType[size_t(i)], FCmBInputTypes[size_t(i)], CodeListShowHandler(),
                        CodeListTakeHandler(&FListsUpdating), onChange);
    b.BindReadWrite(ui.PanelLambdaInput, FCmBPanelLambda, CodeListShowHandler(), CodeListTakeHandler(&FListsUpdating),
                    onChange);
    for (int c = 0; c < 2; ++c) {
        // EdPoint(c, p, true) is the X edit, and false gives the Y edit of point p on curve c.
        b.Bind(ui.LamEmulationType[size_t(c)], FSpEEmulationTypes[size_t(c)], QStringLiteral("Value"),
               {boReadWrite, boIntValue}, onChange);
        for (int p = 0; p < 3; ++p) {
            const TLamEmuModelPoint* point = ui.LamEmuModelPoints[size_t(c)][size_t(p)];
            b.Bind(point->X(), EdPoint(c, p, true), QStringLiteral("Value"), {boReadWrite, boDoubleValue}, onChange);
            b.Bind(point->Y(), EdPoint(c, p, false), QStringLiteral("Value"), {boReadWrite, boDoubleValue}, onChange);
        }
    }
    // A change to any one pin reading repaints all three buttons.
    const auto pins = [this](const TVariableChange&) { ShowPins(); };
    b.BindReadOnly(ui.AIORelayPin, FBtnRelay, pins);
    b.BindReadOnly(ui.Out12vPin, FBtn12V, pins);
    b.BindReadOnly(ui.AnalogInput4PullUpPin, FBtnPullUp, pins);
}

QGroupBox* TPageInOut::NewCurveGroup(QWidget* Parent, int Curve) {
    // The group and spin-box names count curves from 1, while the point-edit names count points
    // from 0 (for example EdLam1Point0X).
    auto* g = Named<QGroupBox>(Parent, QStringLiteral("GrBLam%1Emulation").arg(Curve + 1));
    auto* l = new QGridLayout(g);
    FLblEmulationTypes[size_t(Curve)] = new QLabel(g);
    auto* type = Named<QSpinBox>(g, QStringLiteral("SpELam%1EmulationType").arg(Curve + 1));
    type->setRange(0, 255);
    // One value per finished edit instead of one per typed digit.
    type->setKeyboardTracking(false);
    FSpEEmulationTypes[size_t(Curve)] = type;
    l->addWidget(FLblEmulationTypes[size_t(Curve)], 0, 0, 1, 2);
    l->addWidget(type, 0, 2);
    FLblCurveX[size_t(Curve)] = new QLabel(g);
    FLblCurveY[size_t(Curve)] = new QLabel(g);
    l->addWidget(FLblCurveX[size_t(Curve)], 1, 1);
    l->addWidget(FLblCurveY[size_t(Curve)], 1, 2);
    // Rows 2 to 4 hold points 1 to 3, with X in column 1 and Y in column 2 under the headings of
    // row 1.
    for (int p = 0; p < 3; ++p) {
        l->addWidget(new QLabel(QString::number(p + 1), g), p + 2, 0);
        for (int xy = 0; xy < 2; ++xy) {
            auto* e = NewPointEdit(
                g, QStringLiteral("EdLam%1Point%2%3").arg(Curve + 1).arg(p).arg(xy == 0 ? QLatin1Char('X') : QLatin1Char('Y')));
            l->addWidget(e, p + 2, 1 + xy);
            FEdPoints[size_t(Curve)][size_t(p)][size_t(xy)] = e;
        }
    }
    return g;
}

// Sets every visible text in the current language and rebuilds both kinds of code lists with
// translated texts.
void TPageInOut::RetranslateUI() {
    FGrBInputs->setTitle(Gettext("Inputs"));
    for (int i = 0; i < 4; ++i) FLblInputNames[size_t(i)]->setText(Gettext("Analog input %1").arg(i + 1));
    FLblPanelLambda->setText(Gettext("Lambda on driver's panel"));
    FGrBOutputs->setTitle(Gettext("Outputs"));
    for (int i = 0; i < 2; ++i) FLblOutputNames[size_t(i)]->setText(Gettext("Analog output %1").arg(i + 1));
    FGrBPins->setTitle(Gettext("Outputs switching"));
    // Held true across both refills and reset before the bound settings are shown again below.
    FListsUpdating = true;
    std::vector<std::pair<int, QString>> types;
    for (const auto& [code, text] : kInputTypes) types.emplace_back(code, Gettext(text));
    for (QComboBox* c : FCmBInputTypes) FillCodes(c, types);
    // Code 1: no input carries the panel's lambda; 2 ... 5: inputs 1 ... 4.
    std::vector<std::pair<int, QString>> panel{{1, Gettext("None")}};
    for (int i = 0; i < 4; ++i) panel.emplace_back(i + 2, Gettext("Analog input %1").arg(i + 1));
    FillCodes(FCmBPanelLambda, panel);
    FListsUpdating = false;
    for (int c = 0; c < 2; ++c) {
        FGrBCurves[size_t(c)]->setTitle(Gettext("Lambda%1 Emulation").arg(c + 1));
        FLblEmulationTypes[size_t(c)]->setText(Gettext("Emulation type"));
        FLblCurveX[size_t(c)]->setText(Gettext("Probe (measured)"));
        FLblCurveY[size_t(c)]->setText(Gettext("Output (emulated)"));
    }
    // The pin texts are translated too, so the buttons are repainted.
    ShowPins();
    if (FLogic && FModule) {
        // The lists were refilled: show the settings' codes again.
        TUIStateAIO& ui = FModule->UIState();
        for (TVariable* v : ui.AnalogInputType) FLogic->Bindings().ForceBindingEvents(v);
        FLogic->Bindings().ForceBindingEvents(ui.PanelLambdaInput);
    }
}

// Bold 11-point text in a styled frame, right-aligned, at least 70 pixels wide, so changing digits
// do not shift the row.
QLabel* TPageInOut::NewValueLabel(QWidget* Parent, const QString& Name) {
    auto* l = Named<QLabel>(Parent, Name);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(11);
    l->setFont(f);
    l->setMinimumWidth(70);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

// On each change the label gets the formatted text. The style sheet is replaced only when the
// colour differs from the last one shown. `shown` starts as an invalid QColor, so the first change
// always sets the colour.
void TPageInOut::BindValueLabel(TBindingEngine& Bindings, TVariable* Variable, QLabel* Label) {
    Bindings.BindReadOnly(Variable, Label, [Label, shown = QColor()](const TVariableChange& c) mutable {
        Label->setText(c.Variable->Formatted());
        const QColor color = Qc(c.Variable->GetColor(clValueText));
        if (color == shown) return;
        shown = color;
        Label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    });
}

// One decimal, 0.1 steps and a range of -32.7 to 32.7 volts, with a " V" suffix.
QDoubleSpinBox* TPageInOut::NewPointEdit(QWidget* Parent, const QString& Name) {
    auto* e = Named<QDoubleSpinBox>(Parent, Name);
    e->setDecimals(1);
    e->setSingleStep(0.1);
    e->setRange(-32.7, 32.7);
    e->setSuffix(QStringLiteral(" V"));
    // One value per finished edit: the curve rule holds each against its neighbours.
    e->setKeyboardTracking(false);
    return e;
}

// Not connected gives "Name: ---" in white on black. A reading below 1 gives "OFF" in white on
// grey, and any other reading gives "ON" in black on yellow. For example, PinLook(true, "12V
// output", 0) gives "12V output: OFF".
TPageInOut::TPinLook TPageInOut::PinLook(bool Connected, const QString& Name, int Pin) {
    if (!Connected) return {Name + QStringLiteral(": ---"), Qt::black, Qt::white};
    if (Pin < 1) return {Name + QStringLiteral(": ") + Gettext("OFF"), QColor(0x80, 0x80, 0x80), Qt::white};
    return {Name + QStringLiteral(": ") + Gettext("ON"), Qt::yellow, Qt::black};
}

// True only with a module that reports itself compatible.
bool TPageInOut::Connected() const { return FModule && FModule->GetModuleCompatible(); }

// A missing variable reads as 0, which PinLook shows as OFF.
int TPageInOut::Reading(TVariable* Variable) const { return Variable ? Variable->LockedIntValue() : 0; }

void TPageInOut::ShowPins() {
    const bool connected = Connected();
    const auto show = [](QPushButton* b, const TPinLook& look) {
        // Text and style sheet are set only when they change, so the repaint on every pin update
        // does not restyle the buttons.
        if (b->text() != look.Text) b->setText(look.Text);
        const QString sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #404040; "
                                             "padding: 4px; font-weight: bold; }")
                                  .arg(look.Back.name(), look.Fore.name());
        if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
    };
    // Without a module every pin reads 0.
    TUIStateAIO* ui = FModule ? &FModule->UIState() : nullptr;
    show(FBtnRelay, PinLook(connected, Gettext("Emulation relay"), ui ? Reading(ui->AIORelayPin) : 0));
    show(FBtn12V, PinLook(connected, Gettext("12V output"), ui ? Reading(ui->Out12vPin) : 0));
    show(FBtnPullUp, PinLook(connected, Gettext("Input 4 pull-up"), ui ? Reading(ui->AnalogInput4PullUpPin) : 0));
}

void TPageInOut::Beep() {
    // OnBeep, when set, takes the place of the system beep.
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

void TPageInOut::TogglePin(const char* ReadingName, int Set, int Clear) {
    // Without logic or a compatible module the click only beeps; past this check FModule is known
    // to be non-null.
    if (!FLogic || !Connected()) {
        Beep();
        return;
    }
    TVariable* pin = FModule->UIState().V(QString::fromLatin1(ReadingName));
    // A pin below 1 is switched on with Set; otherwise it is switched off with Clear.
    const int action = Reading(pin) < 1 ? Set : Clear;
    {
        // The timer stop and the wait cursor last for the action and the read-back, and end at the
        // closing brace before the buttons are repainted.
        TTimersStopped timers(*FLogic, QStringLiteral("SetAIOPin"));
        TWaitCursor cursor(*FLogic);
        // A failed action beeps, but the readings are still fetched, so the buttons show the pins'
        // real state.
        if (!FModule->DoAction(TDoActionAIO(action))) Beep();
        // The readings say what the pins are now.
        FModule->GetReadings();
    }
    ShowPins();
}

void TPageInOut::SetThreadOptions(bool PageActive) {
    // The live AIO readings are requested only while this page is active.
    if (FLogic) FLogic->Mgr().SwitchThreadOptions({optAIORealVariables}, PageActive);
}

bool TPageInOut::AIOSettingsAction(TBaseLogic* Logic, TModuleAIO* Module, TSettingsButton Action, bool Perform,
                                   const TSectionNames& Standard) {
    // With Perform false every action reports true.
    if (!Perform) return true;
    switch (Action) {
    // Read and Write need a module; without one they fail.
    case sbRead: return Module && Module->ReadConfig(TModuleAIO::AllSections());
    case sbWrite: return Module && Module->WriteConfig(TModuleAIO::AllSections());
    case sbStandard:
        if (!Logic) return false;
        Logic->SetStandardSettings(Standard);
        return true;
    }
    // Reached only by an action the switch does not name.
    return false;
}

// Standard on this page resets every AIO section.
bool TPageInOut::SettingsAction(TSettingsButton Action, bool Perform) {
    return AIOSettingsAction(FLogic, FModule, Action, Perform, TModuleAIO::AllSections());
}

void TPageInOut::UpdateGUIToHardware() {
    // The settings stay editable without the adapter (for configuration files); the pins need it.
    ShowPins();
}

} // namespace w5
