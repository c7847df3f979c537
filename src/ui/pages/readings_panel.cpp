/*
 * Builds the driver's side panel: a narrow column of feature buttons, expandable groups of ECU and
 * OBD readings, and the switch, system-state and status area below them. FContext supplies the ECU
 * and OBD modules, the manager, named actions and callbacks. Readings are shown through FReadings,
 * while state, LEDs, warnings and feature buttons follow bindings on the logic's binding engine.
 * The Prepare methods build parts one after another. The main window calls ShowStatusLabel,
 * CheckErrorsWarning and RecomputeStateLabel to refresh the lower area. Mouse presses on the
 * switch and status area reach eventFilter, which hands them to callbacks or actions, and
 * FixReadingsPanelSize lays the column out again after groups or rows change.
 */
#include "ui/pages/readings_panel.h"

#include "variables/colors.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"
#include "ui/framework/base_logic.h"
#include "ui/widgets/fit_label.h"
#include "ui/widgets/indicators.h"
#include "devices/obd/module.h"
#include "ui/pages/obd/obd_status_panel.h"
#include "variables/variable_list.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

// Converts the program's TColor to a QColor through its ARGB value.
QColor Qc(TColor c) { return QColor::fromRgba(ColorToArgb(c)); }
// Passed to each reading's GetColor by ValueLabel, so a reading's colour rule starts from this
// colour.
constexpr TColor clValueText = 0x6E1500;
// Background of every reading row, set through the row's palette in NewRow.
constexpr TColor clRowFill = 0x27C9CD;

} // namespace

// The change-over switch of the driver's panel: a rounded body, the state LED (red or blue) and
// the four level LEDs. A mouse press anywhere on it goes to the panel's switch handler.
class TSwitchPicture : public QWidget {
public:
    // Only the height is fixed; the width follows the switch panel, and paintEvent scales the
    // level LEDs to it.
    explicit TSwitchPicture(QWidget* Parent) : QWidget(Parent) {
        setObjectName(QStringLiteral("ImgSwitch"));
        setFixedHeight(46);
    }
    // Written by UpdateLeds, which repaints only when one of them changed.
    bool LedRed = false, LedBlue = false;
    bool Levels[4] = {false, false, false, false};
    bool ShpLedStateRedVisible() const { return LedRed; }
    bool ShpLedStateBlueVisible() const { return LedBlue; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(6, 4, width() - 12, height() - 8);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
        p.setBrush(QColor(0x2A, 0x2A, 0x2A));
        p.drawRoundedRect(body, 8, 8);
        // With the fixed height 46 the body is 38 high, so the radius is min(9, 12.67) = 9.
        const double r = std::min(9.0, body.height() / 3);
        const QPointF led(body.left() + 16, body.center().y());
        // Red wins if both flags are set; neither gives a dark grey LED.
        p.setBrush(LedRed ? QColor(0xFF, 0x20, 0x20) : LedBlue ? QColor(0x30, 0x60, 0xFF) : QColor(0x50, 0x50, 0x50));
        p.drawEllipse(led, r, r);
        // Four level LEDs share the body width after 40 px for the state LED: e.g. width 208 gives
        // a body 196 wide, a step of 39 and LEDs 33 wide.
        const double step = (body.width() - 40) / 4;
        for (int i = 0; i < 4; ++i) {
            const QRectF l(body.left() + 34 + i * step, body.center().y() - 4, step - 6, 8);
            p.setBrush(Levels[i] ? QColor(0x30, 0xE0, 0x30) : QColor(0x40, 0x55, 0x40));
            p.drawRect(l);
        }
    }
};

void TFeatureButtonInfo::SetChecked(bool Value) {
    Checked = Value;
    UpdateColor();
}

void TFeatureButtonInfo::SetEnabled(bool Value) {
    Button->setEnabled(Value);
    UpdateColor();
}

void TFeatureButtonInfo::UpdateColor() {
    // Disabled overrides checked, which overrides the normal colour.
    const QColor c = !Button->isEnabled() ? ColorDisabled : Checked ? ColorChecked : Color;
    // Setting a style sheet parses it and polishes the button again: only for a new colour.
    if (c == ShownColor) return;
    ShownColor = c;
    Button->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #7f8fa0;font-size:7pt;}")
                              .arg(c.name()));
    // The colour is also kept as a property, so it can be read back without parsing the style
    // sheet.
    Button->setProperty("FeatureColor", c);
}

TCtlReadingsPanel::TCtlReadingsPanel(const TReadingsPanelContext& Context, QWidget* Parent)
    : QWidget(Parent), FContext(Context), FReadings(Context.Logic ? &Context.Logic->Bindings() : nullptr) {
    setObjectName(QStringLiteral("CtlReadingsPanel"));
    setAttribute(Qt::WA_DontShowOnScreen); // the form is a container; its panel is shown elsewhere
    FPnlMain = new QWidget(this);
    FPnlMain->setObjectName(QStringLiteral("PnlReadingsPanel"));
    // FPnlMain is the panel placed on screen; ResizeReadingsPanel raises this minimum with the
    // window's width.
    FPnlMain->setMinimumWidth(DesignWidth);
    auto* row = new QHBoxLayout(FPnlMain);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);

    FPnlFeatures = new QWidget(FPnlMain);
    FPnlFeatures->setObjectName(QStringLiteral("PnlFeatures"));
    FPnlFeatures->setToolTip(Gettext("List of active functions"));
    FPnlFeatures->setFixedWidth(40);
    FFeaturesLayout = new QVBoxLayout(FPnlFeatures);
    FFeaturesLayout->setContentsMargins(0, 0, 0, 0);
    FFeaturesLayout->setSpacing(1);
    auto* func = new QLabel(FPnlFeatures);
    TCommon::SetSourceText(func, "text", QStringLiteral(N_("FUNC")));
    func->setObjectName(QStringLiteral("LblFeatures"));
    func->setAlignment(Qt::AlignCenter);
    FFeaturesLayout->addWidget(func);
    // The trailing stretch keeps the buttons at the top; PrepareFeaturesPanel inserts each button
    // before it.
    FFeaturesLayout->addStretch(1);
    row->addWidget(FPnlFeatures);

    auto* right = new QWidget(FPnlMain);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    FPnlReadings = new QWidget(right);
    FPnlReadings->setObjectName(QStringLiteral("PnlReadings"));
    FReadingsLayout = new QVBoxLayout(FPnlReadings);
    FReadingsLayout->setContentsMargins(0, 0, 0, 0);
    FReadingsLayout->setSpacing(2);
    column->addWidget(FPnlReadings);
    // The stretch sits between the readings and the switch panel, keeping the switch at the bottom
    // of the column.
    column->addStretch(1);
    FPnlSwitch = new QWidget(right);
    FPnlSwitch->setObjectName(QStringLiteral("PnlSwitch"));
    column->addWidget(FPnlSwitch);
    row->addWidget(right, 1);
}

TCtlReadingsPanel::~TCtlReadingsPanel() {
    // The bindings' callbacks capture this panel and its labels, so they are dropped before those
    // widgets go.
    if (FContext.Logic) FContext.Logic->Bindings().UnbindControls(FPnlMain);
}

TVariable* TCtlReadingsPanel::U(const QString& Name) const {
    // The ECU module's variable by name; null without a module or for an unknown name.
    return FContext.Module ? FContext.Module->UIState().Var(Name) : nullptr;
}

TVariable* TCtlReadingsPanel::O(const QString& Name) const {
    // The OBD module's variable; null without an OBD module, which is how every OBD part below
    // skips itself.
    return FContext.OBDModule ? FContext.OBDModule->UIState().Variable(Name) : nullptr;
}

void TCtlReadingsPanel::RunAction(const char* Name) {
    if (!FContext.Action) return;
    // An action that the context doesn't know is skipped without notice.
    if (QAction* a = FContext.Action(QString::fromLatin1(Name))) a->trigger();
}

// ---------------------------------------------------------------- feature buttons

void TCtlReadingsPanel::PrepareStandardFeaturesPanel() {
    // A factory, so each corrections button gets its own handler. The handler checks the global
    // allow rule, then the per-button check (which can refuse with the button that sent the
    // click), and then opens the corrections.
    auto corrections = [this] {
        return [this] {
            if (!CheckFeaturesClickAllow()) return;
            if (!CheckFeatureButtonClick(qobject_cast<QPushButton*>(sender()))) return;
            RunAction("ActCalibrationCorrections");
        };
    };
    // These buttons run only the global allow check; OnCheckFeatureClick is not asked.
    auto open = [this](const char* action) {
        return [this, action] {
            if (CheckFeaturesClickAllow()) RunAction(action);
        };
    };
    // Each name pairs with the handler at the same index; PrepareFeaturesPanel matches them by
    // index, so a missing variable drops its button without shifting the others.
    static const char* const names[] = {"OptionPcolCorrActive",        "OptionPsysCorrActive",
                                        "OptionRpmCorrActive",         "OptionTgasCorrActive",
                                        "OptionTredCorrActive",        "OptionCorrsMapActive",
                                        "LocalInjectorsCorrActive",    "LocalAccelerationCorrActive",
                                        "LocalAddingPetrolActive",     "LocalCutOffMechanismsActive",
                                        "LocalInjSystemCorrActive",    "OptionStrategiesActive",
                                        "OptionMapAdaptationEnabled"};
    std::vector<TVariable*> vars;
    for (const char* n : names) vars.push_back(U(QString::fromLatin1(n)));
    // Thirteen handlers for thirteen names: Pcol, Rpm, Tgas and Tred open corrections, Psys only
    // runs the allow check (beeping when blocked), the map switch opens the corrections page, the
    // injectors switch opens the banks dialog, the five Local and strategy switches open the
    // strategies and map adaptation opens the calibration map.
    std::vector<std::function<void()>> handlers = {
        corrections(),
        [this] { (void)CheckFeaturesClickAllow(); },
        corrections(),
        corrections(),
        corrections(),
        open("ActCalibrationCorrections"),
        [this] {
            // The dialog is a context callback; without one the click does nothing.
            if (CheckFeaturesClickAllow() && FContext.ShowBanksConfigDialog) FContext.ShowBanksConfigDialog();
        },
        open("ActConfigStrategies"),
        open("ActConfigStrategies"),
        open("ActConfigStrategies"),
        open("ActConfigStrategies"),
        open("ActConfigStrategies"),
        open("ActCalibrationMap"),
    };
    PrepareFeaturesPanel(vars, handlers);
}

TVariable* TCtlReadingsPanel::OBDAdaptationVariable() const {
    return O(QStringLiteral("OBDConfig_1_EE_isAdaptationEnabled"));
}

void TCtlReadingsPanel::PrepareOBDAdaptationFeature() {
    TVariable* v = OBDAdaptationVariable();
    // No OBD module or no such variable: no button.
    if (!v) return;
    const auto featureOBDAdaptationClick = [this] {
        if (!CheckFeaturesClickAllow()) return;
        if (!CheckFeatureButtonClick(qobject_cast<QPushButton*>(sender()))) return;
        RunAction("ActOBDAdaptation");
    };
    PrepareFeaturesPanel({v}, {featureOBDAdaptationClick});
    // The button is created hidden and is shown only through ShowFeatureButton.
    ShowFeatureButton(v, false);
}

void TCtlReadingsPanel::PrepareFeaturesPanel(const std::vector<TVariable*>& Variables,
                                             const std::vector<std::function<void()>>& Handlers) {
    for (size_t i = 0; i < Variables.size(); ++i) {
        TVariable* v = Variables[i];
        if (!v) continue;
        auto info = std::make_unique<TFeatureButtonInfo>();
        // The click check tells the buttons apart by it (the corrections open on its own curve).
        info->Variable = v;
        info->Panel = new QWidget(FPnlFeatures);
        info->Panel->setObjectName(QStringLiteral("FeatureButton_") + v->Name());
        // A fixed 30 px slot per button, so the column doesn't reflow when a hint or colour
        // changes.
        info->Panel->setFixedHeight(30);
        auto* l = new QVBoxLayout(info->Panel);
        l->setContentsMargins(0, 0, 0, 0);
        info->Button = new QPushButton(v->VarDesc(), info->Panel);
        info->Button->setObjectName(QStringLiteral("BtnFeature_") + v->Name());
        info->Button->setFlat(true);
        info->Button->setCursor(Qt::PointingHandCursor);
        info->Button->setToolTip(v->VarHint());
        // Ignored horizontally, so a long description can't widen the fixed 40 px column.
        info->Button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        l->addWidget(info->Button);
        info->Color = QColor(0xE8, 0xEC, 0xF2);
        // Colours the new button once before its binding first fires.
        info->UpdateColor();
        // A missing or null handler leaves the button without any click action.
        if (i < Handlers.size() && Handlers[i]) connect(info->Button, &QPushButton::clicked, this, Handlers[i]);
        // Before the trailing stretch: with [FUNC, stretch] the count is 2 and the button goes in
        // at 1, so buttons stack in the order they were added.
        FFeaturesLayout->insertWidget(FFeaturesLayout->count() - 1, info->Panel);
        // The pointer stays valid after the move into FFeatureButtons, because the object lives on
        // the heap behind its unique_ptr.
        TFeatureButtonInfo* raw = info.get();
        if (FContext.Logic)
            FContext.Logic->Bindings().BindReadOnly(v, info->Button, [raw](const TVariableChange& c) {
                // Any nonzero value counts as on; SetChecked recolours only when the colour
                // changes.
                raw->SetChecked(c.Variable->IntValue() != 0);
                const QString hint = FeatureHint(*c.Variable, raw->Checked);
                if (raw->Button->toolTip() != hint) raw->Button->setToolTip(hint);
            });
        FFeatureButtons.push_back(std::move(info));
    }
}

bool TCtlReadingsPanel::CheckFeaturesClickAllow() {
    TManager* m = FContext.Manager;
    const bool testRunning = FContext.Module && FContext.Module->WorkTypeGasInjsEfficiencyTestActive();
    const bool updating = FContext.FirmwareUpdateInProgress && FContext.FirmwareUpdateInProgress();
    // Allowed in off-line mode, and otherwise unless the efficiency test or a firmware update is
    // running; e.g. online during an update gives a beep and false.
    if ((m && m->OffLineMode()) || (!testRunning && !updating)) return true;
    if (FContext.Beep) FContext.Beep();
    return false;
}

bool TCtlReadingsPanel::CheckFeatureButtonClick(QPushButton* Sender) {
    for (const auto& f : FFeatureButtons) {
        // Buttons are matched by pointer; a sender that is not a feature button is allowed.
        if (f->Button != Sender) continue;
        bool allow = true;
        // `allow` starts true, and the callback may clear it to stop the click.
        if (OnCheckFeatureClick) OnCheckFeatureClick(f->Variable ? f->Variable : nullptr, allow);
        return allow;
    }
    return true;
}

// The function's hint and whether it is on, in the language shown.
QString TCtlReadingsPanel::FeatureHint(const TVariable& Variable, bool Checked) {
    // Both suffixes are translated here, so the hint follows the language shown.
    return Variable.VarHint() + (Checked ? Gettext(" - enabled") : Gettext(" - disabled"));
}

void TCtlReadingsPanel::UpdateFeaturesPanel() {
    for (const auto& f : FFeatureButtons) f->UpdateColor();
    // Colours can depend on the enabled state, so the column is laid out again too.
    FixReadingsPanelSize();
}

void TCtlReadingsPanel::RetranslateUI() {
    for (const TReadingsPanelGroupInfo& info : FReadingsPanelGroups)
        if (info.BackPanel && !info.SourceCaption.isEmpty()) info.BackPanel->SetCaption(Gettext(info.SourceCaption));
    UpdateFeaturesPanelStrings();
    // Each row's text closure rereads its variables' descriptions and hints.
    for (const auto& set : FRowTexts) set();
}

void TCtlReadingsPanel::UpdateFeaturesPanelStrings() {
    for (const auto& f : FFeatureButtons) {
        // The button's own variable: not every feature is the ECU's.
        TVariable* v = f->Variable;
        if (!v) continue;
        f->Button->setText(v->VarDesc());
        // Uses the button's last checked state, so a language change keeps " - enabled" or " -
        // disabled" right.
        f->Button->setToolTip(FeatureHint(*v, f->Checked));
    }
}

void TCtlReadingsPanel::ShowFeatureButton(TVariable* Variable, bool Visible) {
    if (!Variable) return;
    for (const auto& f : FFeatureButtons)
        if (f->Button->objectName() == QStringLiteral("BtnFeature_") + Variable->Name()) f->Panel->setVisible(Visible);
}

// ---------------------------------------------------------------- readings groups

void TCtlReadingsPanel::PrepareStandardReadingsPanel() {
    std::vector<TVariable*> inj;
    // Interleaved petrol and gas per cylinder, [P1, G1, P2, G2, …]: 16 entries, which
    // PrepareOneInjectionPanel consumes in pairs.
    for (int c = 1; c <= 8; ++c) {
        inj.push_back(U(QStringLiteral("RealTimePetrol_%1").arg(c)));
        inj.push_back(U(QStringLiteral("RealTimeLPG_%1").arg(c)));
    }
    auto vars = [this](std::initializer_list<const char*> names) {
        std::vector<TVariable*> out;
        for (const char* n : names) out.push_back(U(QString::fromLatin1(n)));
        return out;
    };
    // Captions are passed as marked source texts; PrepareReadingsPanel and RetranslateUI translate
    // them.
    PrepareReadingsPanel(QStringLiteral("PanelMainInjectionTime"), QStringLiteral(N_("Injection time [ms]")),
                         &TCtlReadingsPanel::PrepareOneInjectionPanel, inj, true);
    PrepareReadingsPanel(QStringLiteral("PanelMainReadingsRPM"), QStringLiteral(N_("RPM [r/min]")),
                         &TCtlReadingsPanel::PrepareOneReadingPanel, vars({"RealRPM"}), false);
    PrepareReadingsPanel(QStringLiteral("PanelMainW5Press"), QStringLiteral(N_("Pcol / Psys [bar]")),
                         &TCtlReadingsPanel::PrepareStdStagReadingPanel, vars({"RealPcol", "RealPsys"}), true);
    PrepareReadingsPanel(QStringLiteral("PanelMainReadingsTemp"), QStringLiteral(N_("Tgas / Tred [C.deg]")),
                         &TCtlReadingsPanel::PrepareStdStagReadingPanel, vars({"RealTgas", "RealTred"}), true);
    PrepareReadingsPanel(QStringLiteral("PanelMainReadingsLoad"), QStringLiteral(N_("Load [%]")),
                         &TCtlReadingsPanel::PrepareDblStagReadingPanel,
                         vars({"RealLoadTb", "RealLoadTg", "RealEngineLoad"}), true);
    PrepareReadingsPanel(QStringLiteral("PanelMainReadingsVolt"), QStringLiteral(N_("Supp. volt. [V]")),
                         &TCtlReadingsPanel::PrepareOneReadingPanel, vars({"RealSupplyVoltage"}), false);
    // Shown only here, after every standard group exists, so the column isn't laid out once per
    // group.
    for (auto& g : FReadingsPanelGroups) g.BackPanel->show();
    // The OBD groups stay hidden until the main window finds the OBD function connected.
    PrepareOBDReadingsPanels();

    // Gas-injector corrections on the gas labels, and the number of cylinders shown.
    if (!FContext.Logic) return;
    TBindingEngine& b = FContext.Logic->Bindings();
    // FGasLabels holds one label per injection row that has a gas reading, in the order the rows
    // were built.
    for (int c = 1; c <= 8 && c <= int(FGasLabels.size()); ++c) {
        TVariable* corr = U(QStringLiteral("ConfigInjectorCorrection%1").arg(c));
        TVariable* gas = U(QStringLiteral("RealTimeLPG_%1").arg(c));
        QLabel* label = FGasLabels[size_t(c - 1)];
        if (!corr) continue;
        b.BindReadOnly(corr, label, [label, gas](const TVariableChange& ch) {
            // A nonzero correction fills the gas label's background, the yellow palette set when
            // the row was built, and the label's hint shows the correction. For example, a
            // correction formatted as 5 gives "<gas description>: 5%".
            const bool on = ch.Variable->DoubleValue() != 0;
            if (label->autoFillBackground() != on) label->setAutoFillBackground(on);
            const QString hint = on && gas ? gas->VarDesc() + QStringLiteral(": ") + ch.Variable->Formatted() +
                                                 QStringLiteral("%")
                                           : QString();
            if (label->toolTip() != hint) label->setToolTip(hint);
        });
    }
    // Bound to the first group, the injection times; rows beyond the count are hidden by
    // CylindersCountChanged.
    if (TVariable* n = U(QStringLiteral("ConfigCylindersCount")))
        b.BindReadOnly(n, FReadingsPanelGroups.front().Group,
                       [this](const TVariableChange& ch) { CylindersCountChanged(ch.Variable->IntValue()); });
}

void TCtlReadingsPanel::PrepareReadingsPanel(const QString& Name, const QString& Caption, TRowBuilder Builder,
                                             const std::vector<TVariable*>& Variables, bool Collapsible) {
    // The caption is translated now; the source text is kept below for RetranslateUI.
    auto* panel = new TExpanderPanel(Name, Gettext(Caption), Collapsible, FPnlReadings);
    panel->hide(); // shown once every group exists
    if (Collapsible) {
        // Each builder returns the index after the variables it used; null entries are skipped one
        // by one, so the loop always moves forward.
        for (int i = 0; i < int(Variables.size());) {
            if (!Variables[size_t(i)]) {
                ++i;
                continue;
            }
            // Member-function pointer, so one loop serves single, pair and injection rows.
            i = (this->*Builder)(panel, Variables, i);
        }
    } else if (!Variables.empty() && Variables.front()) {
        // Single line: the caption and the value share the header.
        TVariable* v = Variables.front();
        QLabel* value = ValueLabel(panel->Header(), v);
        value->setObjectName(QStringLiteral("LblVal_") + Name + QLatin1Char('_') + v->Name());
        // Fixed in size like the rows' values, so a new value repaints the label alone instead of
        // laying out the header and the column again; right-aligned where a label sized to its
        // text would end.
        // 62 px hold the widest reading (RPM) and leave the caption room in every language.
        value->setFixedSize(62, panel->Header()->height());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        panel->HeaderLayout()->addWidget(value);
        // The double hint wins over the plain one when the variable has one.
        panel->Header()->setToolTip(v->DblHint().isEmpty() ? v->VarHint() : v->DblHint());
    }
    // Expanding or collapsing changes the column's height, so the column is laid out again.
    connect(panel, &TExpanderPanel::ExpandedChanged, this, [this] { FixReadingsPanelSize(); });
    FReadingsLayout->addWidget(panel);
    TReadingsPanelGroupInfo info;
    info.BackPanel = panel;
    info.SourceCaption = Caption;
    info.Group = panel->Group();
    FReadingsPanelGroups.push_back(info);
}

TBaseModule* TCtlReadingsPanel::ModuleOf(const TVariable* Variable) const {
    // A variable belongs to the OBD module only when its UI state returns this very pointer for
    // the full name; any other variable is the ECU's. ReadingsState is then asked of the right
    // module.
    if (FContext.OBDModule && Variable && FContext.OBDModule->UIState().Variable(Variable->FullName()) == Variable)
        return FContext.OBDModule;
    return FContext.Module;
}

QLabel* TCtlReadingsPanel::ValueLabel(QWidget* Parent, TVariable* Variable) {
    // The cells are of fixed size: a long value (a negative current) is drawn smaller, never cut.
    auto* value = new TFitLabel(Parent);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(11);
    f.setBold(true);
    value->setFont(f);
    value->setAlignment(Qt::AlignCenter);
    // The label shows its reading through FReadings: value, held or no-value state, and colour.
    FReadings.Add(value, Variable, ModuleOf(Variable),
                  TReadingViews::LabelShow(value, [](TVariable& v) { return Qc(v.GetColor(clValueText)); }));
    return value;
}

namespace {

// A reading's row; its value labels take the whole height. A label of fixed width and height never
// asks its row (and the column above it) to lay out again when its text changes, which it does
// on every cycle.
constexpr int kRowHeight = 18;

// Row object names combine the group and the variable, e.g. "PnlR_PanelMainReadingsRPM_RealRPM".
QWidget* NewRow(TExpanderPanel* Panel, const QString& Name) {
    auto* row = new QWidget(Panel->Group());
    row->setObjectName(QStringLiteral("PnlR_") + Panel->objectName() + QLatin1Char('_') + Name);
    row->setFixedHeight(kRowHeight);
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ColorToArgb(clRowFill)));
    row->setPalette(pal);
    Panel->Rows()->addWidget(row);
    return row;
}

QFont DescFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}

QLabel* DescLabel(QWidget* Parent, const QString& Text, int Width) {
    auto* l = new QLabel(Text, Parent);
    l->setFont(DescFont());
    // Width 0 leaves the label to the layout.
    if (Width > 0) l->setFixedWidth(Width);
    return l;
}

} // namespace

int TCtlReadingsPanel::PrepareOneReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars,
                                              int Index) {
    TVariable* v = Vars[size_t(Index)];
    QWidget* row = NewRow(Panel, v->Name());
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(2, 0, 2, 0);
    // True only for the vector's final entry, e.g. a group of one variable, and only then may the
    // double description be used.
    const bool last = Index + 1 >= int(Vars.size());
    QLabel* descLabel = DescLabel(row, QString(), 0);
    descLabel->setObjectName(QStringLiteral("LblDesc_") + v->Name());
    l->addWidget(descLabel, 1);
    QLabel* value = ValueLabel(row, v);
    value->setObjectName(QStringLiteral("LblVal_") + v->Name());
    value->setFixedSize(73, kRowHeight);
    l->addWidget(value);
    // QPointers make the stored closure a no-op once the row or label is gone; it is kept in
    // FRowTexts for RetranslateUI.
    const auto setTexts = [v, last, row = QPointer<QWidget>(row), descLabel = QPointer<QLabel>(descLabel)] {
        if (!row || !descLabel) return;
        QString desc = !v->DblDesc().isEmpty() && last ? v->DblDesc() : v->VarDesc();
        // A description equal to the variable's name counts as none.
        if (desc == v->Name()) desc.clear();
        descLabel->setText(desc);
        row->setToolTip(v->DblHint().isEmpty() ? v->VarHint() : v->DblHint());
    };
    setTexts();
    FRowTexts.push_back(setTexts);
    return Index + 1;
}

int TCtlReadingsPanel::PrepareStdStagReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars,
                                                  int Index) {
    return PreparePairRow(Panel, Vars, Index, false);
}

int TCtlReadingsPanel::PrepareDblStagReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars,
                                                  int Index) {
    return PreparePairRow(Panel, Vars, Index, true);
}

int TCtlReadingsPanel::PreparePairRow(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index,
                                      bool Wide) {
    // Without a partner (end of the vector or a null next entry) the variable gets a single row of
    // its own.
    if (Index + 1 >= int(Vars.size()) || !Vars[size_t(Index + 1)]) return PrepareOneReadingPanel(Panel, Vars, Index);
    TVariable* a = Vars[size_t(Index)];
    TVariable* b = Vars[size_t(Index + 1)];
    // The wide layout (the loads) shows a third value on the same row: on a row of its own, without
    // a description, it read as the pair's value wrapped onto a second line.
    TVariable* c = Wide && Index + 2 < int(Vars.size()) ? Vars[size_t(Index + 2)] : nullptr;
    QWidget* row = NewRow(Panel, a->Name());
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(0);
    // A pair's description shares the row with two values: a long one is cut, whole in the hint.
    auto* descLabel = new TElidedLabel(row);
    descLabel->setFont(DescFont());
    descLabel->setObjectName(QStringLiteral("LblDesc_") + a->Name());
    l->addWidget(descLabel, 1);
    QLabel* va = ValueLabel(row, a);
    va->setObjectName(QStringLiteral("LblVal_") + a->Name());
    QLabel* vb = ValueLabel(row, b);
    vb->setObjectName(QStringLiteral("LblVal_") + b->Name());
    // The separators keep the description's size (the row keeps its height in a larger window).
    auto* sep = new QLabel(QStringLiteral("/"), row);
    sep->setFont(descLabel->font());
    sep->setFixedWidth(12);
    sep->setAlignment(Qt::AlignCenter);
    // Three values get 50 px each, the wide pair 63 and 70 px and a standard pair 60 px each. For
    // example, the loads [LoadTb, LoadTg, EngineLoad] make one row and return Index + 3, while the
    // OBD trims [StFtB1, StFtB2, LtFtB1, LtFtB2] make two pair rows.
    va->setFixedSize(c ? 50 : Wide ? 63 : 60, kRowHeight);
    vb->setFixedSize(c ? 50 : Wide ? 70 : 60, kRowHeight);
    l->addWidget(va);
    l->addWidget(sep);
    l->addWidget(vb);
    if (c) {
        // The first separator is narrowed to fit the second value pair.
        sep->setFixedWidth(10);
        auto* sep2 = new QLabel(QStringLiteral("/"), row);
        sep2->setFont(descLabel->font());
        sep2->setFixedWidth(10);
        sep2->setAlignment(Qt::AlignCenter);
        QLabel* vc = ValueLabel(row, c);
        vc->setObjectName(QStringLiteral("LblVal_") + c->Name());
        vc->setFixedSize(50, kRowHeight);
        l->addWidget(sep2);
        l->addWidget(vc);
    }
    const auto setTexts = [a, Wide, row = QPointer<QWidget>(row), descLabel = QPointer<TElidedLabel>(descLabel)] {
        if (!row || !descLabel) return;
        QString desc = a->DblDesc().isEmpty() ? a->VarDesc() : a->DblDesc();
        if (desc == a->Name()) desc.clear(); // no description of its own: the group's caption says it
        // The wide row leaves its description blank.
        descLabel->SetFullText(Wide ? QString() : desc);
        row->setToolTip(a->DblHint().isEmpty() ? a->VarHint() : a->DblHint());
    };
    setTexts();
    FRowTexts.push_back(setTexts);
    return Index + (c ? 3 : 2);
}

int TCtlReadingsPanel::PrepareOneInjectionPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars,
                                                int Index) {
    TVariable* petrol = Vars[size_t(Index)];
    // The last petrol entry may lack its gas partner; the row then shows petrol alone.
    TVariable* gas = Index + 1 < int(Vars.size()) ? Vars[size_t(Index + 1)] : nullptr;
    QWidget* row = NewRow(Panel, petrol->Name());
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(1, 1, 1, 1);
    l->setSpacing(2);
    auto bar = [this, row](TVariable* v, const QColor& fill) {
        auto* b = new TBarIndicator(row);
        b->setObjectName(QStringLiteral("PrB_") + v->Name());
        // The bars' full scale is 50.
        b->SetMaximum(50);
        b->SetFillColor(fill);
        FReadings.Add(b, v, ModuleOf(v), TReadingViews::BarShow(b));
        return b;
    };
    QLabel* lp = DescLabel(row, petrol->VarDesc(), 34);
    lp->setObjectName(QStringLiteral("LblDesc_") + petrol->Name());
    QFont bold = lp->font();
    bold.setBold(true);
    lp->setFont(bold);
    l->addWidget(lp);
    l->addWidget(bar(petrol, QColor(0xE0, 0x40, 0x40)), 1);
    if (gas) {
        QLabel* lg = DescLabel(row, gas->VarDesc(), 34);
        lg->setObjectName(QStringLiteral("LblGas_") + gas->Name());
        lg->setFont(bold);
        QPalette pal = lg->palette();
        pal.setColor(QPalette::Window, Qt::yellow);
        lg->setPalette(pal);
        l->addWidget(lg);
        l->addWidget(bar(gas, QColor(0x30, 0xB0, 0x30)), 1);
        // Collected for the correction bindings in PrepareStandardReadingsPanel.
        FGasLabels.push_back(lg);
    }
    // When there is gas, FGasLabels.back() is the label just added above.
    FRowTexts.push_back([petrol, gas, lp = QPointer<QLabel>(lp), lg = QPointer<QLabel>(gas ? FGasLabels.back() : nullptr)] {
        if (lp) lp->setText(petrol->VarDesc());
        if (lg && gas) lg->setText(gas->VarDesc());
    });
    // One entry per injection row, in cylinder order, for InjectionRow and CylindersCountChanged.
    FInjectorRows.push_back(row);
    return Index + (gas ? 2 : 1);
}

QWidget* TCtlReadingsPanel::InjectionRow(int Cylinder) const {
    // Cylinders count from 1; out of range gives null.
    return Cylinder >= 1 && Cylinder <= int(FInjectorRows.size()) ? FInjectorRows[size_t(Cylinder - 1)] : nullptr;
}

void TCtlReadingsPanel::CylindersCountChanged(int Count) {
    // A count below 1 is ignored and leaves the rows as they are.
    if (Count < 1) return;
    int before = 0, after = 0;
    for (size_t i = 0; i < FInjectorRows.size(); ++i) {
        // isHidden counts rows hidden on their own, regardless of whether the panel itself is
        // visible.
        if (!FInjectorRows[i]->isHidden()) ++before;
        const bool visible = int(i) < Count;
        FInjectorRows[i]->setVisible(visible);
        if (visible) ++after;
    }
    // Example: eight rows shown and a count of 4 gives before 8 and after 4, so the column is
    // refitted; setting the same count again changes nothing and skips the refit.
    if (before != after) FixReadingsPanelSize();
}

int TCtlReadingsPanel::IndexOfReadingsPanel(const QString& Name) const {
    for (size_t i = 0; i < FReadingsPanelGroups.size(); ++i)
        if (FReadingsPanelGroups[i].BackPanel->objectName() == Name) return int(i);
    return -1;
}

void TCtlReadingsPanel::ShowReadingsPanel(const QString& Name, bool Visible) {
    const int i = IndexOfReadingsPanel(Name);
    if (i >= 0) FReadingsPanelGroups[size_t(i)].BackPanel->setVisible(Visible);
}

void TCtlReadingsPanel::ExpandReadingsPanel(const QString& Name, bool Expanded) {
    const int i = IndexOfReadingsPanel(Name);
    if (i >= 0) FReadingsPanelGroups[size_t(i)].BackPanel->SetExpanded(Expanded);
}

void TCtlReadingsPanel::FixReadingsPanelSize() {
    for (auto& g : FReadingsPanelGroups) {
        // A width of 0 means not measured yet, so each group's first sizes are taken once.
        if (g.BackPanelWidth == 0) {
            g.BackPanelWidth = g.BackPanel->width();
            g.BackPanelHeight = g.BackPanel->sizeHint().height();
            g.GroupWidth = g.Group->width();
        }
        g.BackPanel->updateGeometry();
    }
    // The column's layouts give every group the column's width and the height of its visible
    // rows. Sizing the groups to their own hints instead left them narrower than the column (a
    // ragged right edge) until something else laid the column out again.
    FReadingsLayout->invalidate();
    FReadingsLayout->activate();
    if (QLayout* column = FPnlReadings->parentWidget()->layout()) {
        column->invalidate();
        column->activate();
    }
    FPnlMain->updateGeometry();
}

void TCtlReadingsPanel::ResizeReadingsPanel(int OwnerClientWidth) {
    // The panel keeps 220 px per 1016 px of the owner's width, but never less than DesignWidth.
    // For example, 2032 gives 440 when that is above DesignWidth.
    const int w = std::max(DesignWidth, int(std::lround(OwnerClientWidth * 220.0 / 1016.0)));
    FPnlMain->setMinimumWidth(w);
    // The feature column keeps its 40/220 share, e.g. 80 px at 440.
    FPnlFeatures->setFixedWidth(w * 40 / 220);
}

void TCtlReadingsPanel::ResizeStatusPanel() {
    // Needs PrepareDriverPanel's recorded size; before it, nothing is resized.
    if (!FMainPanelStatus || FMainPanelStatusSize.width() <= 0) return;
    const double f = double(FPnlSwitch->width()) / FMainPanelStatusSize.width();
    for (QLabel* l : FPnlSwitch->findChildren<QLabel*>()) {
        QFont font = l->font();
        // Fonts grow with the panel but never shrink below 8 pt: a factor of 1.5 gives 12 pt, and
        // 0.8 gives 8.
        font.setPointSize(std::max(6, int(std::lround(8 * std::max(1.0, f)))));
        l->setFont(font);
    }
}

// ---------------------------------------------------------------- switch panel and status

void TCtlReadingsPanel::PrepareDriverPanel() {
    auto* column = new QVBoxLayout(FPnlSwitch);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    FSwitchPicture = new TSwitchPicture(FPnlSwitch);
    // Presses on the picture, the state panel and the state label all go to eventFilter, which
    // hands them to OnPanelSwitchMouseDown.
    FSwitchPicture->installEventFilter(this);
    column->addWidget(FSwitchPicture);

    FMainPanelSystemState = new QWidget(FPnlSwitch);
    FMainPanelSystemState->setObjectName(QStringLiteral("MainPanelSystemState"));
    FMainPanelSystemState->installEventFilter(this);
    // The state on a line of its own, the warning buttons (when shown) on the line below: side
    // by side, two captioned buttons left the state too little room.
    auto* stateColumn = new QVBoxLayout(FMainPanelSystemState);
    stateColumn->setContentsMargins(2, 0, 2, 0);
    stateColumn->setSpacing(1);
    auto* warnings = new QHBoxLayout;
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->addStretch(1);
    FLblState = new QLabel(Gettext("OFF"), FMainPanelSystemState);
    FLblState->setObjectName(QStringLiteral("LblSystemState"));
    FLblState->setAlignment(Qt::AlignCenter);
    QFont bold = FLblState->font();
    bold.setBold(true);
    bold.setPointSize(10);
    FLblState->setFont(bold);
    FLblState->installEventFilter(this);
    stateColumn->addWidget(FLblState);
    stateColumn->addLayout(warnings);
    FBtnErrorsWarning = new QPushButton(FMainPanelSystemState);
    FBtnErrorsWarning->setObjectName(QStringLiteral("BtnDiagnosticCodesWarning"));
    FBtnErrorsWarning->setToolTip(Gettext("Show diagnostic errors (F2)"));
    // The ECU's warning and the car's OBD warning can show side by side with the same triangle:
    // a caption on each tells them apart without hovering.
    FBtnErrorsWarning->setText(Gettext("ECU"));
    FBtnErrorsWarning->setFixedHeight(24);
    FBtnErrorsWarning->hide();
    // Both warning buttons start hidden; the error-count binding and ShowOBDWarning show them.
    connect(FBtnErrorsWarning, &QPushButton::clicked, this, [this] {
        if (OnDiagnosticCodesWarningClick) OnDiagnosticCodesWarningClick();
    });
    warnings->addWidget(FBtnErrorsWarning);
    FBtnOBDWarning = new QPushButton(FMainPanelSystemState);
    FBtnOBDWarning->setObjectName(QStringLiteral("BtnOBDTroubleCodesWarning"));
    FBtnOBDWarning->setToolTip(Gettext("Show OBD trouble codes (Shift+F2)"));
    FBtnOBDWarning->hide();
    connect(FBtnOBDWarning, &QPushButton::clicked, this, [this] {
        if (OnOBDTroubleCodesWarningClick) OnOBDTroubleCodesWarningClick();
    });
    warnings->addWidget(FBtnOBDWarning);
    warnings->addStretch(1);
    column->addWidget(FMainPanelSystemState);
    // Why the car runs on petrol and what brings gas back: without it a car left on petrol by a
    // procedure or a configuration load looks like a fault.
    FLblStateReason = new QLabel(FPnlSwitch);
    FLblStateReason->setObjectName(QStringLiteral("LblStateReason"));
    FLblStateReason->setAlignment(Qt::AlignCenter);
    FLblStateReason->setWordWrap(true);
    FLblStateReason->hide();
    column->addWidget(FLblStateReason);
    // Must follow the OBD warning button's creation, since PrepareOBDStatusPanel sets its icon and
    // text.
    PrepareOBDStatusPanel(column);

    FMainPanelStatus = new QWidget(FPnlSwitch);
    FMainPanelStatus->setObjectName(QStringLiteral("MainPanelStatus"));
    auto* status = new QHBoxLayout(FMainPanelStatus);
    status->setContentsMargins(2, 0, 2, 0);
    FLblStatus = new QLabel(FMainPanelStatus);
    FLblStatus->setObjectName(QStringLiteral("LblStatus"));
    FLblStatus->setAlignment(Qt::AlignCenter);
    FLblStatus->setWordWrap(true);
    FLblStatus->installEventFilter(this);
    status->addWidget(FLblStatus, 1);
    column->addWidget(FMainPanelStatus);
    // The menu is rebuilt on every right-click by PrepareStatusMenu, so its entries follow the
    // current mode.
    FStatusMenu = new QMenu(this);
    FStatusMenu->setObjectName(QStringLiteral("PopupMenuStatus"));
    FMainPanelStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FMainPanelStatus, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PrepareStatusMenu();
        FStatusMenu->popup(FMainPanelStatus->mapToGlobal(pos));
    });

    FMainPanelSystemStateSize = FMainPanelSystemState->sizeHint();
    // The status width at design size, the panel minus the 40 px feature column; ResizeStatusPanel
    // scales fonts against it.
    FMainPanelStatusSize = QSize(DesignWidth - 40, FMainPanelStatus->sizeHint().height());

    if (!FContext.Logic) return;
    TBindingEngine& b = FContext.Logic->Bindings();
    for (const char* n : {"RealSystemState", "OptionAutoVerifyEnabled", "IdlePointIsReady", "RealPanelOutputs",
                          "RealMalfunction"})
        if (TVariable* v = U(QString::fromLatin1(n)))
            b.BindReadOnly(v, FLblState, [this](const TVariableChange&) { RecomputeStateLabel(); });
    for (const char* n : {"OptionPanelLedStateColor", "RealPanelLedState", "RealPanelLedLevel0", "RealPanelLedLevel1",
                          "RealPanelLedLevel2", "RealPanelLedLevel3"})
        if (TVariable* v = U(QString::fromLatin1(n)))
            b.BindReadOnly(v, FSwitchPicture, [this](const TVariableChange&) { UpdateLeds(); });
    for (const char* n : {"RealEepromErrorsCount", "RealActualErrorsCount"})
        if (TVariable* v = U(QString::fromLatin1(n)))
            b.BindReadOnly(v, FBtnErrorsWarning, [this](const TVariableChange&) {
                TVariable* stored = U(QStringLiteral("RealEepromErrorsCount"));
                TVariable* active = U(QStringLiteral("RealActualErrorsCount"));
                // The button shows while stored errors exist; active errors only make
                // CheckErrorsWarning flash it.
                FBtnErrorsWarning->setVisible(stored && stored->IntValue() > 0);
                FFlashingErrorsWarning = active && active->IntValue() > 0;
                TManager* m = FContext.Manager;
                // While online with an incompatible device the warning does not flash.
                if (m && !m->OffLineMode() && !m->DeviceCompatible()) FFlashingErrorsWarning = false;
            });
    // Sets the state label once, before any binding has fired.
    RecomputeStateLabel();
}

// ---------------------------------------------------------------- OBD

void TCtlReadingsPanel::PrepareOBDReadingsPanels() {
    if (!FContext.OBDModule) return;
    auto vars = [this](std::initializer_list<const char*> names) {
        std::vector<TVariable*> out;
        for (const char* n : names) out.push_back(O(QString::fromLatin1(n)));
        return out;
    };
    // Only the groups added from here on are hidden; the standard groups shown before are left
    // alone.
    const size_t first = FReadingsPanelGroups.size();
    PrepareReadingsPanel(QStringLiteral("PanelMainOBDSTFT"), QStringLiteral(N_("OBD fuel trims [%]")),
                         &TCtlReadingsPanel::PrepareStdStagReadingPanel,
                         vars({"OBDStFtB1", "OBDStFtB2", "OBDLtFtB1", "OBDLtFtB2"}), true);
    PrepareReadingsPanel(QStringLiteral("PanelMainOBDLambda"), QStringLiteral(N_("OBD lambda [V]")),
                         &TCtlReadingsPanel::PrepareStdStagReadingPanel,
                         vars({"OBDLambda1B1", "OBDLambda1B2", "OBDLambda2B1", "OBDLambda2B2"}), true);
    PrepareReadingsPanel(QStringLiteral("PanelMainOBDUEGO"), QStringLiteral(N_("OBD UEGO")),
                         &TCtlReadingsPanel::PrepareStdStagReadingPanel,
                         vars({"OBDLambdaUEGOCurrent1Ratio", "OBDLambdaUEGOCurrent5Ratio", "OBDLambdaUEGOCurrent1",
                               "OBDLambdaUEGOCurrent5"}),
                         true);
    PrepareReadingsPanel(QStringLiteral("PanelMainOBDRpm"), QStringLiteral(N_("OBD RPM [r/min]")),
                         &TCtlReadingsPanel::PrepareOneReadingPanel, vars({"OBDRPM"}), false);
    PrepareReadingsPanel(QStringLiteral("PanelMainOBDMap"), QStringLiteral(N_("OBD MAP [bar]")),
                         &TCtlReadingsPanel::PrepareOneReadingPanel, vars({"OBDMAP"}), false);
    for (size_t i = first; i < FReadingsPanelGroups.size(); ++i) FReadingsPanelGroups[i].BackPanel->hide();
}

void TCtlReadingsPanel::PrepareOBDStatusPanel(QVBoxLayout* Column) {
    FOBDStatusPanel = new TOBDStatusPanel(FPnlSwitch);
    Column->addWidget(FOBDStatusPanel);
    FBtnOBDWarning->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FBtnOBDWarning->setText(Gettext("OBD"));
    FBtnOBDWarning->setFixedHeight(24);
    // The icon and caption are set even without an OBD module, but then nothing binds to them.
    if (!FContext.Logic || !FContext.OBDModule) return;
    TBindingEngine& b = FContext.Logic->Bindings();
    for (const char* n : {"OBDConnectionStatus", "OBDactualProtocol", "OBDdelayConnectCounter", "OBDnrOfInitErrors",
                          "OBDnrOfSendControlFrameErrors", "OBDnrOfRecvControlFrameErrors"})
        if (TVariable* v = O(QString::fromLatin1(n)))
            b.BindReadOnly(v, FOBDStatusPanel, [this](const TVariableChange&) { ShowOBDStatus(); });
    for (const char* n : {"OBDnumberOfTroubleCodes", "OBD_flg_isTroubleCodes"})
        if (TVariable* v = O(QString::fromLatin1(n)))
            b.BindReadOnly(v, FBtnOBDWarning, [this](const TVariableChange&) { ShowOBDWarning(); });
}

void TCtlReadingsPanel::ShowOBDStatus() {
    if (!FOBDStatusPanel) return;
    // A default view keeps the panel hidden unless the module is compatible.
    TOBDStatusPanelView view; // hidden
    if (TModuleOBD* m = FContext.OBDModule; m && m->ModuleCompatible()) {
        // The status text is derived from variables the worker writes, so it is computed under the
        // variable lock.
        std::lock_guard lock(TVariable::AtomicSection());
        view = m->UIState().OBDConnectionStatusChanged(m->UIState().OBDConnectionStatus);
    }
    FOBDStatusPanel->Apply(view);
    // The warning is recomputed too, since a lost connection must hide it.
    ShowOBDWarning();
}

void TCtlReadingsPanel::ShowOBDWarning() {
    if (!FBtnOBDWarning) return;
    bool codes = false;
    if (FContext.OBDModule && FContext.OBDModule->ModuleCompatible()) {
        TVariable* count = O(QStringLiteral("OBDnumberOfTroubleCodes"));
        TVariable* flag = O(QStringLiteral("OBD_flg_isTroubleCodes"));
        // Either a positive code count or the module's flag is enough to show the button.
        codes = (count && count->LockedIntValue() > 0) || (flag && flag->LockedIntValue() != 0);
    }
    // setVisible runs only when visibility actually changes.
    if (FBtnOBDWarning->isHidden() == codes) FBtnOBDWarning->setVisible(codes);
}

void TCtlReadingsPanel::UpdateLeds() {
    auto on = [this](const char* n) {
        TVariable* v = U(QString::fromLatin1(n));
        return v && v->LockedIntValue() != 0;
    };
    // The colour option chooses red or blue; when the LED state is off, both stay dark.
    const bool red = on("OptionPanelLedStateColor");
    const bool lit = on("RealPanelLedState");
    bool changed = false;
    const auto set = [&changed](bool& led, bool value) {
        changed = changed || led != value;
        led = value;
    };
    set(FSwitchPicture->LedRed, red && lit);
    set(FSwitchPicture->LedBlue, !red && lit);
    // Level LEDs 0 … 3 follow RealPanelLedLevel0 … 3.
    for (int i = 0; i < 4; ++i) set(FSwitchPicture->Levels[i], on(QStringLiteral("RealPanelLedLevel%1").arg(i).toLatin1()));
    if (changed) FSwitchPicture->update();
}

void TCtlReadingsPanel::RecomputeStateLabel() {
    // Called by its bindings and by the main window's tick, while the worker copies readings.
    auto val = [this](const char* n) {
        TVariable* v = U(QString::fromLatin1(n));
        return v ? v->LockedIntValue() : 0;
    };
    QString text;
    TManager* m = FContext.Manager;
    const bool malfunction = val("RealMalfunction") != 0;
    // Checked in order: no compatible device gives "OFF", the malfunction flag gives
    // "MALFUNCTION", and otherwise the word comes from the ECU's state.
    if (!m || !m->DeviceCompatible()) {
        text = Gettext("OFF");
    } else if (malfunction) {
        text = Gettext("MALFUNCTION");
    } else {
        // State 3 reads as gas when auto-verify is on, the idle point is ready and any of the
        // panel output bits 0x1E is set. For example, outputs 0x04 with the other two conditions
        // met give "GAS".
        text = SystemStateWord(val("RealSystemState"), val("OptionAutoVerifyEnabled") != 0 &&
                                                           val("IdlePointIsReady") > 0 &&
                                                           (val("RealPanelOutputs") & 0x1E) != 0);
    }
    if (FLblState && FLblState->text() != text) FLblState->setText(text);
    const QString hint = Gettext("State of the gas system, as the ECU reports it");
    if (FLblState && FLblState->toolTip() != hint) FLblState->setToolTip(hint);
    FStateCaption = text;
    FStateHint = FLblState ? FLblState->toolTip() : QString();
    // A reason is shown only for state 3 that reads as "PETROL"; in every other case the reason
    // label is hidden.
    FStateReason = m && m->DeviceCompatible() && !malfunction && val("RealSystemState") == 3 && text == Gettext("PETROL")
                       ? PetrolReason()
                       : QString();
    if (FLblStateReason) {
        if (FLblStateReason->text() != FStateReason) FLblStateReason->setText(FStateReason);
        if (FLblStateReason->isHidden() != FStateReason.isEmpty()) FLblStateReason->setVisible(!FStateReason.isEmpty());
    }
    const QString switchHint = SwitchHint();
    if (FSwitchPicture && FSwitchPicture->toolTip() != switchHint) FSwitchPicture->setToolTip(switchHint);
}

QString TCtlReadingsPanel::SwitchHint() {
    return Gettext("Click: switch between petrol and gas (on gas once the engine is warm). Right-click: switch at once");
}

QString TCtlReadingsPanel::PetrolReason() const {
    // The ECU's work type says who holds the car on petrol: a procedure gives gas back when it
    // ends; in normal work the ECU changes over by itself once the reducer is warm, unless the
    // switch (or the program, after a procedure or a configuration load) chose petrol.
    auto var = [this](const char* n) { return U(QString::fromLatin1(n)); };
    TVariable* work = var("RealSystemWorkType");
    const int w = work ? work->LockedIntValue() : 0;
    static const char* const WorkTypes[] = {N_("Normal work"), N_("Auto-Calibration"), N_("Auto-Setup"),
                                            N_("Injectors test"), N_("Auto-Setup with Auto-Calibration")};
    // Work types 0 … 4 have names; any other value shows as "UNKNOWN : n".
    const QString workText = w >= 0 && w < 5 ? Gettext(WorkTypes[w]) : Format("%s : %d", {Gettext("UNKNOWN"), w});
    // During a procedure (a nonzero work type) the procedure itself holds petrol, and the reducer
    // is not checked.
    if (w != 0) return workText + QLatin1String(": ") + Gettext("the ECU returns to gas when it ends");
    TVariable* tred = var("RealTred");
    TVariable* switching = var("ConfigSwitchingTemp");
    TVariable* switchOn = var("RealSwitchOn");
    // Releases before E do not report the switch; then a warm reducer on petrol means petrol was chosen.
    TModuleW5* ecu = FContext.Module;
    // The release letter is compared as a string, so "E" and any later letter count as reporting
    // the switch.
    const bool switchKnown = switchOn && ecu && ecu->Identity().ReleaseLetter() >= QLatin1String("E");
    bool waiting;
    if (switchKnown) waiting = switchOn->LockedIntValue() != 0;
    else waiting = tred && switching && tred->LockedDoubleValue() < switching->LockedDoubleValue();
    if (waiting && switching)
        return workText + QLatin1String(": ") +
               Format(Gettext("gas when the reducer reaches %d °C"), {int(std::lround(switching->LockedDoubleValue()))});
    // Not waiting and not in a procedure: petrol was chosen, and the text says to click the
    // switch.
    return workText + QLatin1String(": ") + Gettext("held on petrol. Click the switch for gas");
}

QString TCtlReadingsPanel::SystemStateWord(int State, bool PetrolAsGas) {
    switch (State) {
    case 0: return Gettext("OFF");
    case 1: return Gettext("IGNITION");
    case 2: return Gettext("MALFUNCTION");
    // State 3 is the only state whose word depends on PetrolAsGas.
    case 3: return PetrolAsGas ? Gettext("GAS") : Gettext("PETROL");
    case 4: return Gettext("WAIT");
    case 5: return Gettext("GAS");
    default: return Format("%s : %d", {Gettext("UNKNOWN"), State});
    }
}

void TCtlReadingsPanel::ShowStatusLabel() {
    TManager* m = FContext.Manager;
    if (!m || !FLblStatus) return;
    const int port = int(m->DevicePortNumber());
    const bool compatible = m->DeviceCompatible();
    const bool initReading = m->InitCommunicationInProgress();
    const bool dialog = FContext.Logic && FContext.Logic->ConnectionDialog() && FContext.Logic->ConnectionDialog()->isVisible();
    // "Old version" only for a firmware older than the program's; a newer one's hint (the PC
    // software is the older) is no old version.
    const QString updateHint = [this] {
        QAction* a = FContext.Action ? FContext.Action(QStringLiteral("ActDeviceUpdate")) : nullptr;
        return a && a->property("OldFirmware").toBool() ? a->property("Hint").toString() : QString();
    }();
    TStatusKind kind;
    // The kind is chosen by priority: off-line first, then an open connection dialog, a search
    // before compatibility, the compatible device's states, the bootloader's, and last connecting
    // or disconnected by whether the timer thread runs.
    if (m->OffLineMode()) {
        kind = skOffLine;
    } else if (dialog) {
        kind = compatible && initReading ? skReadingSettings : skSearching;
    } else if (!compatible && !m->BootloaderMode() && initReading) {
        kind = skSearching;
    } else if (compatible) {
        const TBootloaderActivity act = FContext.BootloaderActivity ? FContext.BootloaderActivity() : baNone;
        TVariable* locked = U(QStringLiteral("RealDeviceIsLocked"));
        // For a compatible device: preparing the bootloader comes first, then reading settings,
        // locked, writing settings, service mode, old firmware, unread blocks, and only then plain
        // connected.
        if (act == baPreparingBootloader) kind = skPreparingBootloader;
        else if (initReading) kind = skReadingSettings;
        else if (locked && locked->LockedIntValue() != 0) kind = skDeviceLocked;
        else if (m->WritingSettingsToDevice()) kind = skWritingSettings;
        else if (FContext.Module && FContext.Module->Identity().ServiceModeActive()) kind = skServiceDevice;
        else if (!updateHint.isEmpty()) kind = skOldVersion;
        else if (FContext.Module && !FContext.Module->UnreadBlocks().isEmpty()) kind = skPartlyRead;
        else kind = skDeviceConnected;
    } else if (m->BootloaderMode()) {
        const TBootloaderActivity act = FContext.BootloaderActivity ? FContext.BootloaderActivity() : baNone;
        kind = act == baPreparingBootloader    ? skPreparingBootloader
               : act == baPreparingApplication ? skPreparingApplication
               : act == baUpdatingFirmware     ? skUpdatingFirmware
                                               : skBootloaderMode;
    } else {
        kind = m->TimerThread().Enabled() ? skConnecting : skDeviceDisconnected;
    }

    QString text, hint;
    QColor color = Qt::black;
    auto withPort = [port](const QString& caption) { return Format("%s (COM%d)", {caption, port}); };
    switch (kind) {
    case skOffLine: text = Gettext("OFF-LINE"); color = Qt::red; break;
    case skReadingSettings: text = TBaseLogic::SettingsReadText(m->SettingsReadProgress()); color = Qt::darkGreen; break;
    case skSearching: text = withPort(Gettext("Searching for device...")); color = Qt::blue; break;
    case skPreparingBootloader: text = Gettext("Preparing bootloader..."); color = Qt::darkYellow; break;
    case skDeviceLocked:
        text = Gettext("Device locked");
        hint = Gettext("Double-click to unlock");
        color = Qt::darkRed;
        break;
    case skWritingSettings: text = Gettext("Writing settings..."); color = Qt::darkGreen; break;
    case skServiceDevice: text = withPort(Gettext("Service device")); color = Qt::darkMagenta; break;
    case skOldVersion:
        text = withPort(Gettext("Old version"));
        hint = updateHint;
        color = Qt::darkYellow;
        break;
    case skDeviceConnected: text = Gettext("Device connected"); color = QColor(0x00, 0x80, 0x00); break;
    case skPartlyRead:
        text = withPort(Gettext("Settings partly read"));
        hint = Gettext("Not read yet, asked for again:") + QLatin1Char(' ') +
               FContext.Module->UnreadBlocks().join(QStringLiteral(", "));
        color = Qt::darkYellow;
        break;
    case skPreparingApplication: text = Gettext("Preparing application..."); color = Qt::darkYellow; break;
    case skUpdatingFirmware: text = Gettext("Updating firmware..."); color = Qt::darkYellow; break;
    case skBootloaderMode: text = Gettext("Bootloader mode"); color = Qt::darkYellow; break;
    case skConnecting:
        text = withPort(Gettext("Connecting..."));
        // Failed attempts are counted after the caption, e.g. "Connecting... (COM3) / 2".
        if (m->InitCommunicationErrorCount() > 0) text += Format(" / %d", {m->InitCommunicationErrorCount()});
        // A port that cannot be opened says why; the hint says what the user can do about it.
        if (const QString why = m->ComPort().OpenErrorText(); !why.isEmpty()) {
            text += Format(" - %s", {why});
            hint = m->ComPort().OpenErrorHint();
        }
        color = Qt::blue;
        break;
    case skDeviceDisconnected: text = Gettext("Device disconnected"); color = Qt::red; break;
    }
    // The connected and locked labels carry the port as the port caption sets it.
    if (kind == skDeviceConnected) text = Format("%s (COM%d)", {Gettext("Device connected"), port});
    if (kind == skDeviceLocked)
        hint = Format("%s (COM%d) - %s", {Gettext("Device locked"), port, Gettext("Double-click to unlock")});
    // The kind is kept for eventFilter, which chooses the click's action by it.
    FStatusKind = kind;
    FStatusCaption = text;
    FStatusHint = hint;
    if (FLblStatus->text() != text) FLblStatus->setText(text);
    if (FLblStatus->toolTip() != hint) FLblStatus->setToolTip(hint);
    const QString sheet = QStringLiteral("color:%1;font-weight:bold;").arg(color.name());
    // Text, hint and style sheet are each set only when they change, since the label is refreshed
    // repeatedly.
    if (FLblStatus->styleSheet() != sheet) FLblStatus->setStyleSheet(sheet);
}

void TCtlReadingsPanel::PrepareStatusMenu() {
    FStatusMenu->clear();
    const bool boot = FContext.Manager && FContext.Manager->BootloaderMode();
    const bool compatible = FContext.Manager && FContext.Manager->DeviceCompatible();
    QAction* update = FContext.Action ? FContext.Action(QStringLiteral("ActDeviceUpdate")) : nullptr;
    const bool hasHint = update && !update->property("Hint").toString().isEmpty();
    for (const char* n : {"ActDeviceConnect", "ActDeviceOffLine", "ActCheckVersionUpdate", "ActDeviceUpdate",
                          "ActDeviceReset"}) {
        QAction* a = FContext.Action ? FContext.Action(QString::fromLatin1(n)) : nullptr;
        if (!a) continue;
        const QString name = QString::fromLatin1(n);
        // Update is offered only in bootloader mode or for a compatible device with an update
        // hint; reset only in bootloader mode.
        if (name == QLatin1String("ActDeviceUpdate") && !(boot || (compatible && hasHint))) continue;
        if (name == QLatin1String("ActDeviceReset") && !boot) continue;
        FStatusMenu->addAction(a);
    }
}

void TCtlReadingsPanel::CheckErrorsWarning() {
    const uint32_t now = GetTickCount();
    // Runs at most once every 700 ms, which sets the flashing rhythm.
    if (!TickReached(now, FNextTimeErrorsWarning)) return;
    FNextTimeErrorsWarning = now + 700;
    TVariable* stored = U(QStringLiteral("RealEepromErrorsCount"));
    // No stored errors: the icon is left as it is, and the button is hidden by its binding anyway.
    if (!stored || stored->LockedIntValue() <= 0) return;
    // 0: the warning glyph, 1: the diagnostic-codes glyph.
    const int current = FBtnErrorsWarning->property("Tag").toInt();
    int chosen;
    const bool offLine = FContext.Manager && FContext.Manager->OffLineMode();
    // Not flashing, or off-line, gives a steady warning glyph; on the diagnostic-codes page the
    // glyph stays at 1; otherwise it alternates each period.
    if (!FFlashingErrorsWarning || offLine) chosen = 0;
    else if (FContext.ActivePageName && FContext.ActivePageName() == QLatin1String("PageDiagnosticCodes")) chosen = 1;
    else chosen = current == 0 ? 1 : 0;
    // A null icon forces the first set even when the tag already matches.
    if (chosen == current && !FBtnErrorsWarning->icon().isNull()) return;
    FBtnErrorsWarning->setProperty("Tag", chosen);
    FBtnErrorsWarning->setIcon(style()->standardIcon(chosen == 0 ? QStyle::SP_MessageBoxWarning
                                                                 : QStyle::SP_MessageBoxCritical));
}

bool TCtlReadingsPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress &&
        (Watched == FSwitchPicture || Watched == FMainPanelSystemState || Watched == FLblState)) {
        if (OnPanelSwitchMouseDown) OnPanelSwitchMouseDown(static_cast<QMouseEvent*>(Event)->button());
        // Presses on the switch area are consumed after the callback, so none of these widgets
        // acts on them itself.
        return true;
    }
    if (Watched == FLblStatus &&
        (Event->type() == QEvent::MouseButtonDblClick || Event->type() == QEvent::MouseButtonPress)) {
        const bool dbl = Event->type() == QEvent::MouseButtonDblClick;
        switch (FStatusKind) {
        case skDeviceConnected:
        case skDeviceDisconnected:
        case skServiceDevice:
        case skOffLine:
            if (dbl) RunAction("ActDeviceConnect");
            break;
        case skBootloaderMode:
        case skPreparingBootloader:
        case skPreparingApplication:
        // In the bootloader's states a single press already runs the action and is consumed.
        case skUpdatingFirmware: RunAction("ActUpdateDevice"); return true;
        case skDeviceLocked:
            if (dbl) RunAction("ActDeviceUnlock");
            break;
        case skOldVersion:
            if (dbl) RunAction("ActDeviceUpdate");
            break;
        default: break;
        }
        // Other presses pass on, and a double-click is consumed; only a double-click runs the
        // connect, unlock or update actions above.
        return dbl;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace w5
