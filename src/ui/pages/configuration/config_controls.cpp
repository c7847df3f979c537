/*
 * Builds the widgets of the configuration window's basic and strategies pages in code and gives
 * each control an object name. The two exported builders have the same shape: `Columns` fixes the
 * page's size and font, `Column` adds fixed-width holders, `TGroup` adds group boxes, and
 * `TGroup::List` builds each labelled list as a `TOptionRow`. A `TOptionRow` puts its caption
 * beside its controls or above them each time its layout is requested or it is resized, and it
 * gives every unit in its group one shared width. Track-bar rows take their widget names from
 * `ConfigTrackBars`, and each lamp looks up its hint in `ConfigModeLamps` by name.
 */
#include "ui/pages/configuration/config_controls.h"

#include "services/common.h"
#include "text/translation.h"
#include "ui/widgets/fit_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

namespace w5 {

// Each entry names the four widgets of one track-bar row: bar, "-" button, "+" button and value
// label. The builders use these entries by index (0 acceleration, 1 aggressiveness, 2 enrichment,
// 3 injection-system correction, 4 filter), so reordering the table changes which row gets which
// names.
const TTrackBarGroup ConfigTrackBars[5] = {
    {"TrBConfAccelerationCorrect", "BtnConfAccelerationCorrectLess", "BtnConfAccelerationCorrectMore",
     "LblConfAccelerationCorrectValue"},
    {"TrBConfAccelerationAggressiveness", "BtnConfAccelerationAggressivenessLess",
     "BtnConfAccelerationAggressivenessMore", "LblConfAccelerationAggressivenessValue"},
    {"TrBConfPetrolAddPetrolTimeDiv", "BtnConfPetrolAddPetrolTimeDivLess", "BtnConfPetrolAddPetrolTimeDivMore",
     "LblConfPetrolAddPetrolTimeDivValue"},
    {"TrBConfInjectionSystemCorr", "BtnConfInjectionSystemCorrLess", "BtnConfInjectionSystemCorrMore",
     "LblConfInjectionSystemCorrValue"},
    {"TrBConfPollPetrolReadingsFilter", "BtnConfPollPetrolReadingsFilterLess", "BtnConfPollPetrolReadingsFilterMore",
     "LblConfPollPetrolReadingsFilterValue"},
};

// A lamp is a small box with "1" or "0" in it: its hint names the mode it follows.
const TModeLamp ConfigModeLamps[14] = {
    {"LmpConfCarIsAccelerating", "RealCarIsAccelerating", N_("Acceleration correction active now (1) or not (0)")},
    {"LmpConfAddingPetrolOnGasActive", "RealAddingPetrolOnGasActive", N_("Adding petrol active now (1) or not (0)")},
    {"LmpConfPreinjectionDuringCutOff", "RealPreinjectionProcessDuringCutOffStarted",
     N_("Pressure letting off active now (1) or not (0)")},
    {"LmpConfPreinjectionsForLowRpm", "PreinjectionsDuringCutOffForLowRpmActive",
     N_("Injection enrichment active now (1) or not (0)")},
    {"LmpConfLowRpmMode", "LowRPMModeInProgress", N_("Petrol for low RPM now (1) or not (0)")},
    {"LmpConfHighRpmMode", "HighRPMModeInProgress", N_("Petrol for high RPM now (1) or not (0)")},
    {"LmpConfAutoRetTbMaxMode", "RealAutoRetTbMaxModeInProgress", N_("Petrol for long petrol time now (1) or not (0)")},
    {"LmpConfHighLoadPetrolMode", "HighLoadPetrolModeInProgress", N_("Petrol for high load (petrol) now (1) or not (0)")},
    {"LmpConfHighEngineLoadMode", "RealHighEngineLoadModeInProgress", N_("Petrol for high engine load now (1) or not (0)")},
    {"LmpConfLowPcolMode", "LowPcolModeInProgress", N_("Petrol for low vacuum now (1) or not (0)")},
    {"LmpConfLowTgasMode", "LowTgasAndHighLoadPetrolModeInProgress",
     N_("Petrol for low gas temperature now (1) or not (0)")},
    {"LmpConfLowTredMode", "LowTredAndHighLoadPetrolModeInProgress",
     N_("Petrol for low reducer temperature now (1) or not (0)")},
    {"LmpConfCutOffMode", "CutOffModeInProgress", N_("Petrol after long cut-off now (1) or not (0)")},
    {"LmpConfIgnitionTypeCorr", "IgnitionTypeCorrInProgress", N_("Injection system correction active now (1) or not (0)")},
};

namespace config_items {
// Returns From, From+Step, … up to and including To, each formatted with Decimals digits. When To
// is below From the count is negative and the list is empty.
QStringList Numbers(double From, double To, double Step, int Decimals) {
    QStringList out;
    // The count is rounded rather than truncated because the division is inexact: (2.0-0.7)/0.1
    // comes out just above 13, while (5.0-4.1)/0.1 comes out at or just above 9. Without rounding,
    // a result a hair below a whole number would lose the last value.
    const int n = int(std::lround((To - From) / Step));
    // Each value is computed from its index instead of adding Step again and again, so rounding
    // errors do not build up along the list. For example, Numbers(0.7, 2.0, 0.1, 1) gives the 14
    // texts "0.7" … "2.0".
    for (int i = 0; i <= n; ++i) out << QString::number(From + i * Step, 'f', Decimals);
    return out;
}
} // namespace config_items

namespace {

using config_items::Numbers;

// Translated on every call, so each list built here starts with the word in the current language.
QString Disabled() { return Gettext("Disabled"); }

// Returns the same pointer with its own type, so a widget can be named inside the expression that
// creates it.
template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A list at least as wide as designed, wider where an item needs it (a translation, "Disabled"
// among numbers), so that the chosen item always shows whole.
QComboBox* Combo(const char* name, const QStringList& items, int width = 78) {
    // Lists longer than 16 items scroll instead of opening to their full length.
    auto* c = Named(new TFitComboBox(width), name);
    c->addItems(items);
    c->setMaxVisibleItems(16);
    return c;
}

// Without a name the caption gets no object name.
QLabel* Caption(const QString& text, const QString& name = {}) {
    auto* l = new QLabel(text);
    // The three columns share the page's width: a caption longer than its column (most of them
    // in German and Polish) goes onto a second line instead of being cut.
    l->setWordWrap(true);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// A unit in brackets: the unit follows the language, the brackets stay. It takes the room its
// text needs, at least the designed 40 px.
QLabel* Unit(const char* unit) {
    // The bracket pattern and the unit are handed over separately: the unit goes through
    // TCommon::SetSourceText together with the "[%1]" pattern.
    auto* l = new QLabel;
    TCommon::SetSourceText(l, "text", QString::fromUtf8(unit), QStringLiteral("[%1]"));
    l->setMinimumWidth(40);
    return l;
}

// One labelled setting: the caption, then its controls (a list, or lists with words between
// them), its unit and an extra (a lamp or a picture button), on one line when the caption fits
// there whole; otherwise the caption takes a line of its own above the controls, so that no
// translation is cut or squeezed into a narrow column. The choice is made again whenever a text
// or the width changes. The units of the rows of one group share one width, so that their lists
// stay in line; a row without a unit column (`Unit` null) stands apart.
class TOptionRow : public QWidget {
public:
    // The unit and the extra are appended to FControls, so `Place` and `Arrange` treat them as
    // further columns after the lists. The row starts on one line until its first `Arrange`.
    // `Place` uses FCaption without a null check, so every row needs a caption.
    TOptionRow(QLabel* Caption, QList<QWidget*> Controls, QLabel* Unit, QWidget* Extra)
        : FCaption(Caption), FControls(std::move(Controls)), FUnit(Unit), FExtra(Extra) {
        // The caption names its (first) control: the setting's hint shows on both.
        if (FCaption && !FControls.isEmpty()) FCaption->setBuddy(FControls.first());
        FGrid = new QGridLayout(this);
        FGrid->setContentsMargins(0, 0, 0, 0);
        FGrid->setHorizontalSpacing(4);
        FGrid->setVerticalSpacing(1);
        FGrid->setColumnStretch(0, 1);
        if (FUnit) FControls << FUnit;
        if (FExtra) FControls << FExtra;
        Place(true);
    }

protected:
    // A layout request comes when a text or a size hint changes, for example after retranslation.
    // On each one the row measures again and may move its caption.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::LayoutRequest: Arrange(); break;
        // A row a variant hides or shows changes the group's unit width.
        case QEvent::ShowToParent:
        // A hidden row reports no unit need, so the rows that remain visible must share a new,
        // possibly narrower, unit width.
        case QEvent::HideToParent:
            for (TOptionRow* r : Siblings()) r->Arrange();
            break;
        default: break;
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        Arrange();
    }

private:
    // Collects every `TOptionRow` that is a direct child of this row's parent, this row included.
    // Rows added to one `TGroup` all have that group's box as parent. A row without a parent has
    // no siblings and is left alone.
    QList<TOptionRow*> Siblings() const {
        QList<TOptionRow*> rows;
        if (!parentWidget()) return rows;
        for (QObject* o : parentWidget()->children())
            if (auto* r = dynamic_cast<TOptionRow*>(o)) rows << r;
        return rows;
    }
    int UnitNeed() const {
        // Returns zero for a row without a unit label, for an empty label (the one `List` creates
        // when no unit is given), and for a hidden row. Such rows follow the shared unit width
        // without widening it.
        if (!FUnit || FUnit->text().isEmpty() || isHidden()) return 0;
        // The 2 px of slack keeps the bracketed text from being clipped at the label's edge.
        return FUnit->fontMetrics().horizontalAdvance(FUnit->text()) + 2;
    }
    void Place(bool OneLine) {
        FOneLine = OneLine;
        // Beside the controls the caption fits whole; on its own line it may still be longer than
        // the row.
        FCaption->setWordWrap(!OneLine);
        // Widgets are taken out and added again because a grid cell cannot move in place.
        FGrid->removeWidget(FCaption);
        for (QWidget* w : FControls) FGrid->removeWidget(w);
        // On two lines the caption spans the control columns plus its own. For example, a list
        // with a unit and an extra has 3 controls, so the caption spans 4 columns of row 0 and the
        // controls take columns 1–3 of row 1. Column 0 stretches, which pushes the controls to the
        // right edge.
        FGrid->addWidget(FCaption, 0, 0, 1, OneLine ? 1 : int(FControls.size()) + 1);
        int column = 1;
        for (QWidget* w : FControls) FGrid->addWidget(w, OneLine ? 0 : 1, column++);
    }
    // Re-measures and, only when the answer changes, moves the caption.
    void Arrange() {
        // Fixing the unit width and placing widgets can lead back into `event` and then into
        // `Arrange`; the flag stops that re-entry.
        if (FArranging) return;
        FArranging = true;
        if (FUnit) {
            int unitWidth = 0;
            for (const TOptionRow* r : Siblings()) unitWidth = std::max(unitWidth, r->UnitNeed());
            // Every unit of the group gets the widest need, but never less than 40 px. For
            // example, a widest text of 45 px needs 47 and every unit is fixed at 47; a widest of
            // 20 px needs 22, which is raised to 40. With no unit text at all the width is 0 and
            // the empty labels take no room.
            if (unitWidth > 0) unitWidth = std::max(unitWidth, 40);
            // The width is only set when it differs, so that no new layout request is raised when
            // nothing changed.
            if (FUnit->minimumWidth() != unitWidth || FUnit->maximumWidth() != unitWidth) FUnit->setFixedWidth(unitWidth);
        }
        const int spacing = FGrid->horizontalSpacing();
        int controls = 0;
        for (QWidget* w : FControls) {
            // A fixed-width widget counts its fixed width and any other widget its size hint. Each
            // control also adds one spacing, which covers the gap after the caption too.
            const int width = w->minimumWidth() == w->maximumWidth() ? w->minimumWidth() : w->sizeHint().width();
            controls += spacing + width;
        }
        // The caption is measured as a single line of text, with its margin on both sides and 2 px
        // of slack.
        const int caption = FCaption->fontMetrics().horizontalAdvance(FCaption->text()) + 2 * FCaption->margin() + 2;
        // Before the row has a width, which is the case before its first layout, it stays on one
        // line. For example, a 120 px caption with a 78 px list, a 40 px unit and a 16 px extra
        // needs 120 + 82 + 44 + 20 = 266 px, so a row 250 px wide puts the caption on a line of
        // its own.
        const bool oneLine = width() <= 0 || caption + controls <= width();
        if (oneLine != FOneLine) Place(oneLine);
        FArranging = false;
    }

    QLabel* FCaption;
    QList<QWidget*> FControls;
    QLabel* FUnit;
    QWidget* FExtra;
    QGridLayout* FGrid;
    bool FOneLine = true;
    bool FArranging = false;
};

QLabel* Lamp(const char* name) {
    // "-" stays shown until a 1 or 0 is set.
    auto* l = Named(new QLabel(QStringLiteral("-")), name);
    for (const TModeLamp& lamp : ConfigModeLamps)
        if (qstrcmp(lamp.Lamp, name) == 0) l->setToolTip(Gettext(lamp.Hint));
    // 16 px fits the 16 px extra column that `List` reserves in groups with extras.
    l->setFixedSize(16, 16);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// A group box whose rows are grid rows: caption | list | unit | extra (lamp, picture button).
class TGroup {
public:
    // `Extras`: the rows keep a column for a lamp or a picture button.
    TGroup(const char* name, const QString& title, bool Extras = false)
        : FBox(Named(new QGroupBox(title), name)), FExtras(Extras) {
        // Each row widget spans all four columns of this grid and does its own column layout
        // inside. Column 0 takes any spare width.
        FGrid = new QGridLayout(FBox);
        FGrid->setContentsMargins(6, 4, 6, 4);
        FGrid->setHorizontalSpacing(4);
        FGrid->setVerticalSpacing(2);
        FGrid->setColumnStretch(0, 1);
    }
    QGroupBox* Box() const { return FBox; }
    QGridLayout* Grid() const { return FGrid; }

    // A labelled list in its own row widget "Option" + the list's name after "CmBConf", so a
    // variant can hide the whole row.
    QComboBox* List(const QString& text, const char* name, const QStringList& items, const char* unit = nullptr,
                    QWidget* extra = nullptr, int width = 78) {
        // Drops the 7 characters of "CmBConf", so the name must start with them. For example,
        // "CmBConfFuelType" gives "LblConfFuelType" for the caption and "OptionFuelType" for the
        // row.
        const QString suffix = QString::fromLatin1(name).mid(7);
        QComboBox* c = Combo(name, items, width);
        QWidget* x = nullptr;
        // In a group with extras, a row without a lamp or button gets an empty 16 px placeholder,
        // so that its list lines up with the rows that have one. A given extra keeps its width
        // when that is over 16, for example the 22 px picture button.
        if (FExtras || extra) {
            x = extra ? extra : new QWidget;
            x->setFixedWidth(qMax(16, extra ? extra->width() : 16));
        }
        // A row without a unit still gets an empty label instead of null, so it joins the group's
        // shared unit width and its list stays in line with the rows that have units.
        auto* row = new TOptionRow(Caption(text, QStringLiteral("LblConf") + suffix), {c}, unit ? Unit(unit) : new QLabel, x);
        row->setObjectName(QStringLiteral("Option") + suffix);
        Row(row);
        return c;
    }
    // Each call appends below the rows added so far, spanning the four columns.
    void Row(QWidget* w) { FGrid->addWidget(w, FGrid->rowCount(), 0, 1, 4); }
    void Row(QLayout* l) { FGrid->addLayout(l, FGrid->rowCount(), 0, 1, 4); }
    // Stretches the row after the last one, pushing the rows to the top of the box. It is called
    // after the last row; a row added later would go into the stretched row.
    void Stretch() { FGrid->setRowStretch(FGrid->rowCount(), 1); }

private:
    QGroupBox* FBox;
    bool FExtras;
    QGridLayout* FGrid;
};

QCheckBox* Check(const char* name, const QString& text) { return Named(new QCheckBox(text), name); }

QPushButton* Button(const char* name, const QString& text, const QString& hint = {}) {
    auto* b = Named(new QPushButton(text), name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QPushButton* PictureButton(const char* name, const QString& hint) {
    auto* b = Button(name, QStringLiteral("..."), hint);
    // The same 22×20 size as the track bars' "-" and "+" buttons.
    b->setFixedSize(22, 20);
    return b;
}

// `Caption` names the track bar of `Row` (its hint shows on both).
QHBoxLayout* Captioned(QLabel* Caption, QHBoxLayout* Row, const TTrackBarGroup& g) {
    // Finds the bar by the object name from `g`, which `TrackBarRow` gave it, and returns the row
    // so the call can sit inside `Row(...)`.
    for (int i = 0; i < Row->count(); ++i)
        if (QWidget* w = Row->itemAt(i)->widget(); w && w->objectName() == QLatin1String(g.TrackBar)) Caption->setBuddy(w);
    return Row;
}

// "-" track bar "+" value [unit] lamp, one row.
QHBoxLayout* TrackBarRow(const TTrackBarGroup& g, int Min, int Max, int Step, const char* unit, const char* lamp) {
    auto* h = new QHBoxLayout;
    h->setSpacing(3);
    auto* less = Button(g.Less, QStringLiteral("-"));
    auto* more = Button(g.More, QStringLiteral("+"));
    less->setFixedSize(22, 20);
    more->setFixedSize(22, 20);
    auto* bar = Named(new QSlider(Qt::Horizontal), g.TrackBar);
    bar->setRange(Min, Max);
    // Single step, page step and tick interval are all set to Step. For example, -50…50 with a
    // step of 5 gives 21 tick marks, and a click beside the handle moves it by exactly one step.
    bar->setSingleStep(Step);
    bar->setPageStep(Step);
    bar->setTickInterval(Step);
    bar->setTickPosition(QSlider::TicksBelow);
    auto* value = Named(new QLabel(QStringLiteral("0")), g.Value);
    value->setFixedWidth(30);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(less);
    h->addWidget(bar, 1);
    h->addWidget(more);
    h->addWidget(value);
    auto* u = unit ? Unit(unit) : new QLabel;
    // Without a unit an empty, zero-width label keeps the same number of widgets in the row.
    u->setFixedWidth(unit ? 30 : 0);
    h->addWidget(u);
    if (lamp) h->addWidget(Lamp(lamp));
    return h;
}

// A column of groups at its designed width; named, so that a window shown larger widens it in
// proportion.
QVBoxLayout* Column(QHBoxLayout* columns, int width, const char* name) {
    auto* holder = Named(new QWidget, name);
    // The holder's width is fixed, so the columns do not share out the page's width by stretch.
    holder->setFixedWidth(width);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    columns->addWidget(holder);
    return v;
}

QHBoxLayout* Columns(QWidget* Parent) {
    // The widths fit this size. For example, the basic page's columns take 262+276+234 px, plus
    // 2×6 px of spacing and 2×4 px of margins, which is 792 px of the 796.
    Parent->setFixedSize(796, 407);
    // The designed page is dense: its texts use a smaller size than the program's default.
    QFont font = Parent->font();
    font.setPointSizeF(8);
    Parent->setFont(font);
    auto* h = new QHBoxLayout(Parent);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(6);
    return h;
}

} // namespace

void BuildConfigBasicControls(QWidget* Parent) {
    // The builder adds three columns: installation, switching to gas, then switching to petrol
    // with the engine options.
    QHBoxLayout* columns = Columns(Parent);

    // Installation
    QVBoxLayout* c1 = Column(columns, 262, "PnlConfBasicColumn1");
    TGroup inst("GrBConfInstallation", Gettext("Installation"), true);
    inst.List(Gettext("Fuel type"), "CmBConfFuelType", {QStringLiteral("LPG"), QStringLiteral("CNG")}, nullptr, nullptr, 110);
    // This list gets no items here.
    inst.List(Gettext("Gas injectors"), "CmBConfGasInjectors", {}, nullptr,
              PictureButton("BtnConfGasInjectorsPicture", Gettext("Injector picture")), 110);
    inst.List(Gettext("Number of cylinders"), "CmBConfCylindersCount",
              {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("8")},
              nullptr, nullptr, 110);
    inst.List(Gettext("Injection system type"), "CmBConfInjectionSystem",
              {Gettext("Sequential"), Gettext("Semi-Sequential"), Gettext("Fullgroup"), Gettext("Other")}, nullptr,
              nullptr, 110);
    inst.List(Gettext("RPM source"), "CmBConfRpmSource",
              {Gettext("Wire not connected"), Gettext("RPM signal"), Gettext("Petrol injectors"), Gettext("Camshaft sensor")},
              nullptr, nullptr, 110);
    // Gives the 14 pressures 0.7 … 2.0.
    inst.List(Gettext("Working pressure"), "CmBConfWorkingPressure", Numbers(0.7, 2.0, 0.1, 1), N_("bar"), nullptr, 60);
    // The button is created first so that its 22 px width sets the row's extra column; it starts
    // hidden.
    auto* sensorPicture = PictureButton("BtnConfReducerTempSensorPicture", Gettext("Sensor picture"));
    inst.List(Gettext("Reducer temperature sensor"), "CmBConfReducerTempSensor", {}, nullptr, sensorPicture, 110);
    sensorPicture->hide();
    inst.List(Gettext("Pressure sensor"), "CmBConfPressureSensor", {QStringLiteral("CCT5-D/CCT4-D")}, nullptr, nullptr, 110);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button("BtnConfDriverPanel", Gettext("Driver's panel configuration...")));
    buttons->addWidget(Button("BtnConfBanks", Gettext("Banks...")));
    inst.Row(buttons);

    // The ignition system, or the camshaft divider while the RPM comes from the camshaft.
    auto* pages = Named(new QStackedWidget, "PgCConfRpmSource");
    auto* ignition = Named(new QWidget, "PgConfIgnitionSystem");
    auto* ih = new QHBoxLayout(ignition);
    ih->setContentsMargins(0, 0, 0, 0);
    ih->addWidget(Caption(Gettext("Ignition system"), QStringLiteral("LblConfIgnitionSystem")), 1);
    ih->addWidget(Combo("CmBConfIgnitionSystem",
                        {Gettext("1 coil per 1 cylinder (1:1)"), Gettext("DIS (/2)"), Gettext("Rev counter"),
                         Gettext("Rev counter 2")},
                        150));
    auto* camshaft = Named(new QWidget, "PgConfCamshaft");
    auto* cg = new QGridLayout(camshaft);
    cg->setContentsMargins(0, 0, 0, 0);
    cg->setVerticalSpacing(2);
    cg->addWidget(Caption(Gettext("Actual RPM:"), QStringLiteral("LblConfCamshaftRpm")), 0, 0);
    auto* rpm = Named(new QLineEdit, "EdtConfCamshaftRpm");
    rpm->setFixedWidth(60);
    cg->addWidget(rpm, 0, 1);
    auto* divider = Named(new QLabel(QStringLiteral("1")), "LblConfCamshaftDivider");
    divider->setToolTip(Gettext("Camshaft divider value"));
    divider->setFrameShape(QFrame::Panel);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setAlignment(Qt::AlignCenter);
    divider->setFixedWidth(40);
    cg->addWidget(divider, 0, 2);
    cg->addWidget(Button("BtnConfDetermineDivider", Gettext("Determine divider"), Gettext("Determine divider automatically")),
                  1, 0, 1, 2);
    auto* progress = Named(new QProgressBar, "PrgConfDetermineDivider");
    progress->setRange(0, 0); // busy: the ECU reports no progress, only that it is determining
    progress->setTextVisible(false);
    progress->setFixedHeight(14);
    progress->hide();
    cg->addWidget(progress, 1, 2);
    pages->addWidget(ignition);
    pages->addWidget(camshaft);
    pages->setFixedHeight(48);
    inst.Row(pages);
    inst.Stretch();
    c1->addWidget(inst.Box());

    // Switching to gas
    QVBoxLayout* c2 = Column(columns, 276, "PnlConfBasicColumn2");
    TGroup gas("GrBConfSwitchingToGas", Gettext("Switching to gas"));
    // 20 … 50 in steps of 5 gives 7 items, with no decimals.
    gas.List(Gettext("Switch-over temperature"), "CmBConfSwitchingTemp", Numbers(20, 50, 5), N_("C.deg"));
    gas.Row(Check("ChBConfHotEngineStartOnGas", Gettext("Hot start")));
    gas.List(Gettext("Switch-over RPM"), "CmBConfSwitchingRpm",
             Numbers(400, 1000, 50) + Numbers(1200, 2000, 200), N_("r/min"));
    gas.List(Gettext("Delay before switch-over"), "CmBConfSwitchingDelay",
             {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
              QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("90"),
              QStringLiteral("120"), QStringLiteral("180"), QStringLiteral("240")},
             N_("s"));
    gas.List(Gettext("Delay after valve opening"), "CmBConfValveOpenTime",
             Numbers(0, 5, 1) + QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}, N_("s"));
    gas.List(Gettext("Cylinder switch-over"), "CmBConfCylinderSwitchTime",
             QStringList{QStringLiteral("0")} + Numbers(0.1, 0.9, 0.1, 1) + Numbers(1, 5, 1), N_("s"));
    // "Disabled" is index 0, so index n means n cycles, up to 10.
    gas.List(Gettext("Fuel overlap (petrol-gas)"), "CmBConfFuelOverlapCycles", QStringList{Disabled()} + Numbers(1, 10, 1),
             N_("cycles"));
    // The overlap's length in cycles above, its time here: one caption for both read as one setting twice.
    gas.List(Gettext("Fuel overlap time"), "CmBConfFuelOverlapTime", Numbers(2, 8, 1), N_("ms"));
    gas.List(Gettext("Gas injectors heating"), "CmBConfInjectorsHeatingTemp",
             {Disabled(), Gettext("Enable if Tred <0"), Gettext("Enable if Tred <5"), Gettext("Enable if Tred <10"),
              Gettext("Enable if Tred <15")},
             N_("C.deg"), nullptr, 104);
    gas.Stretch();
    c2->addWidget(gas.Box());

    // Switching to petrol, engine options
    QVBoxLayout* c3 = Column(columns, 234, "PnlConfBasicColumn3");
    TGroup petrol("GrBConfSwitchingToPetrol", Gettext("Switching to petrol"));
    petrol.List(Gettext("Minimal pressure"), "CmBConfMinimalPressure", Numbers(0.4, 1.4, 0.1, 1), N_("bar"), nullptr, 56);
    // 0.1 … 0.9, "1", then 1.5 … 5.0 in halves: 9+1+8 = 18 items.
    petrol.List(Gettext("Pressure delay"), "CmBConfMinimalPressureDelay",
                Numbers(0.1, 0.9, 0.1, 1) + QStringList{QStringLiteral("1")} + Numbers(1.5, 5, 0.5, 1), N_("s"), nullptr, 56);
    petrol.List(Gettext("Sequential cyl. switch-over"), "CmBConfPetrolSeqReturnTime",
                QStringList{Disabled()} + Numbers(0.1, 1.0, 0.1, 1) + Numbers(2, 5, 1, 1), N_("s"), nullptr, 56);
    c3->addWidget(petrol.Box());
    TGroup options("GrBConfEngineOptions", Gettext("Engine options"));
    options.List(Gettext("Petrol microinjection"), "CmBConfMicroInjectionTime",
                 QStringList{Disabled()} + Numbers(0.2, 2.6, 0.1, 1), N_("ms"), nullptr, 56);
    options.Row(Check("ChBConfMasterMode", QStringLiteral("MASTER")));
    options.Row(Check("ChBConfPetrolInjPlusControl", Gettext("Petrol injectors PLUS controlled")));
    options.Row(Check("ChBConfEngineTurbo", QStringLiteral("TURBO")));
    options.Row(Check("ChBConfEngineHemi", QStringLiteral("HEMI")));
    options.Row(Check("ChBConfEngineValvetronic", Gettext("Valvetronic (+PPO)")));
    options.Row(Check("ChBConfAdvInjSysChangesSensing", QStringLiteral("MAZDA")));
    options.Stretch();
    // Stretch 1 gives the engine options the column's remaining height.
    c3->addWidget(options.Box(), 1);
}

void BuildConfigStrategiesControls(QWidget* Parent) {
    QHBoxLayout* columns = Columns(Parent);
    // "Disabled" plus 50 … 95 in steps of 5, 11 items, used by both load lists.
    const QStringList loads = QStringList{Disabled()} + Numbers(50, 95, 5);
    const QStringList loadTypes = {Gettext("and load (petrol) >"), Gettext("and engine load >")};

    // Automatic return to gas
    QVBoxLayout* c1 = Column(columns, 286, "PnlConfStrategiesColumn1");
    c1->addWidget(Check("ChBConfStrategiesActive", Gettext("Activate strategies")));
    // The group's heading is a sentence leading into its conditions: inside the frame it wraps,
    // where a frame's title would be cut in every language.
    TGroup ret("GrBConfAutoReturn", QString(), true);
    ret.Row(Caption(Gettext("Switching to PETROL with automatic return to GAS when:"), QStringLiteral("LblConfAutoReturn")));
    ret.List(Gettext("RPM <"), "CmBConfAutoRetRpmMin", QStringList{Disabled()} + Numbers(400, 2000, 100), N_("r/min"),
             Lamp("LmpConfLowRpmMode"));
    ret.List(Gettext("RPM >"), "CmBConfAutoRetRpmMax", QStringList{Disabled()} + Numbers(3000, 8000, 500), N_("r/min"),
             Lamp("LmpConfHighRpmMode"));
    ret.List(Gettext("Petrol time >"), "CmBConfAutoRetTbMax", QStringList{Disabled()} + Numbers(10, 20, 1), N_("ms"),
             Lamp("LmpConfAutoRetTbMaxMode"));
    ret.List(Gettext("Load (petrol) >"), "CmBConfAutoRetLoadTbMax", loads, "%", Lamp("LmpConfHighLoadPetrolMode"));
    ret.List(Gettext("Engine load >"), "CmBConfAutoRetLoadEngineMax", loads, "%", Lamp("LmpConfHighEngineLoadMode"));
    ret.List(Gettext("Vacuum <"), "CmBConfAutoRetPcolMin", QStringList{Disabled()} + Numbers(0.4, 1.0, 0.1, 1), N_("bar"),
             Lamp("LmpConfLowPcolMode"));
    // A row with no caption of its own, for the load condition under a temperature row. The
    // stretch pushes its lists to the right, and the 20 px spacing stands for the 16 px lamp
    // column plus its 4 px gap. It is not a `TOptionRow`, so its unit does not take part in the
    // shared unit width. Unlike the lists above, its value list has no "Disabled": 20 … 95, 16
    // items.
    const auto loadRow = [&](const char* type, const char* value) {
        auto* h = new QHBoxLayout;
        h->setSpacing(4);
        h->addStretch(1);
        h->addWidget(Combo(type, loadTypes, 130));
        h->addWidget(Combo(value, Numbers(20, 95, 5), 50));
        h->addWidget(Unit("%"));
        h->addSpacing(20);
        ret.Row(h);
    };
    ret.List(Gettext("Gas temperature <"), "CmBConfAutoRetTgasMin", QStringList{Disabled()} + Numbers(-10, 10, 1),
             N_("C.deg"), Lamp("LmpConfLowTgasMode"));
    loadRow("CmBConfAutoRetTgasLoadType", "CmBConfAutoRetTgasLoadValue");
    ret.List(Gettext("Reducer temperature <"), "CmBConfAutoRetTredMin",
             QStringList{Disabled()} + Numbers(15, 60, 5), N_("C.deg"), Lamp("LmpConfLowTredMode"));
    loadRow("CmBConfAutoRetTredLoadType", "CmBConfAutoRetTredLoadValue");
    ret.List(Gettext("Long cut-off >"), "CmBConfAutoRetLongCutOffTime", QStringList{Disabled()} + Numbers(1, 10, 1), N_("s"),
             Lamp("LmpConfCutOffMode"));
    // No lamp is given, so `List` adds the placeholder that keeps the list in line.
    ret.List(Gettext("with cylinder switch-over"), "CmBConfAutoRetLongCutOffCylTime",
             QStringList{QStringLiteral("0")} + Numbers(0.1, 0.9, 0.1, 1) + Numbers(1, 5, 1), N_("s"));
    c1->addWidget(ret.Box());
    c1->addStretch(1);

    // Right of the auto-return: two columns, and the semi-sequential option under both.
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* rightColumns = new QHBoxLayout;
    rightColumns->setSpacing(6);
    right->addLayout(rightColumns, 1);
    columns->addLayout(right);

    // Acceleration, adding petrol, cut-off
    QVBoxLayout* c2 = Column(rightColumns, 240, "PnlConfStrategiesColumn2");
    TGroup acc("GrBConfAccelerationCorrect", Gettext("Correction for acceleration"));
    // -20 … 20 % in steps of 1: 41 positions.
    acc.Row(TrackBarRow(ConfigTrackBars[0], -20, 20, 1, "%", "LmpConfCarIsAccelerating"));
    QLabel* caption1 = Caption(Gettext("Aggressiveness"));
    acc.Row(caption1);
    // The caption is a row of its own above the track bar, and only becomes the bar's buddy here.
    acc.Row(Captioned(caption1, TrackBarRow(ConfigTrackBars[1], 3, 8, 1, nullptr, nullptr), ConfigTrackBars[1]));
    c2->addWidget(acc.Box());
    // This group has extras, so the rows without a lamp keep the lamp column.
    TGroup add("GrBConfPetrolAdd", Gettext("Add petrol for high RPM"), true);
    auto* to = new QLabel(Gettext("to"));
    // A row built directly rather than through `List`: two lists with "to" between them, no unit
    // (so it stands apart from the shared unit width), and the lamp. Its caption gets no object
    // name. The lower bound has 24 items, "Disabled" among them; the upper bound has 21 items, 800
    // … 9000.
    add.Row(new TOptionRow(Caption(Gettext("RPM >")),
                           {Combo("CmBConfPetrolAddRpmMin",
                                  QStringList{Disabled()} + Numbers(500, 1000, 100) +
                                      QStringList{QStringLiteral("1250"), QStringLiteral("1500")} +
                                      Numbers(2000, 4000, 500) + Numbers(4100, 5000, 100),
                                  66),
                            to, Combo("CmBConfPetrolAddRpmMax", Numbers(800, 2000, 200) + Numbers(2500, 9000, 500), 58)},
                           nullptr, Lamp("LmpConfAddingPetrolOnGasActive")));
    add.List(Gettext("Petrol injection time >"), "CmBConfPetrolAddTbMin", Numbers(1, 25, 1), N_("ms"), nullptr, 56);
    // 1.0 … 10.0 in half steps: 19 items.
    add.List(Gettext("Max. added petrol value"), "CmBConfPetrolAddTbValue", Numbers(1, 10, 0.5, 1), N_("ms"), nullptr, 56);
    QLabel* caption2 = Caption(Gettext("Enrichment"));
    add.Row(caption2);
    add.Row(Captioned(caption2, TrackBarRow(ConfigTrackBars[2], 0, 9, 1, nullptr, nullptr), ConfigTrackBars[2]));
    c2->addWidget(add.Box());
    TGroup cut("GrBConfCutOff", Gettext("Cut-off"), true);
    // "Disabled" plus 2.0 … 3.0: 12 items.
    cut.List(Gettext("Pressure letting off"), "CmBConfCutOffPressLettingOff",
             QStringList{Disabled()} + Numbers(2.0, 3.0, 0.1, 1), N_("bar"), Lamp("LmpConfPreinjectionDuringCutOff"), 66);
    cut.List(Gettext("Injection enrichment"), "CmBConfCutOffEnrichTb", QStringList{Disabled()} + Numbers(1, 10, 1), N_("ms"),
             Lamp("LmpConfPreinjectionsForLowRpm"), 66);
    // 1000 … 1500 in steps of 100, then seven listed values: 13 items.
    cut.List(Gettext("for RPM <"), "CmBConfCutOffEnrichRpm",
             Numbers(1000, 1500, 100) + QStringList{QStringLiteral("2000"), QStringLiteral("2200"), QStringLiteral("2500"),
                                                    QStringLiteral("2700"), QStringLiteral("3000"), QStringLiteral("3200"),
                                                    QStringLiteral("3500")},
             N_("r/min"), nullptr, 66);
    c2->addWidget(cut.Box());
    c2->addStretch(1);

    // Injection times, injection-system correction, shifted injection, filter
    QVBoxLayout* c3 = Column(rightColumns, 240, "PnlConfStrategiesColumn3");
    TGroup times("GrBConfGasInjTime", Gettext("Gas injection time"));
    times.List(Gettext("Minimum"), "CmBConfMinInjectionTime",
               QStringList{Disabled()} + Numbers(2.0, 4.0, 0.2, 1) + Numbers(4.1, 5.0, 0.1, 1), N_("ms"), nullptr, 60);
    times.List(Gettext("Maximum"), "CmBConfMaxInjectionTime",
               QStringList{Disabled()} + Numbers(15, 30, 1) + Numbers(35, 50, 5), N_("ms"), nullptr, 60);
    c3->addWidget(times.Box());
    TGroup isc("GrBConfInjectionSystemCorr", Gettext("Correction for injection system change"));
    // ±50 % in steps of 5: 21 positions.
    isc.Row(TrackBarRow(ConfigTrackBars[3], -50, 50, 5, "%", "LmpConfIgnitionTypeCorr"));
    c3->addWidget(isc.Box());
    auto* semi = Check("ChBConfSemiSeqGasControl", Gettext("Semi-sequential gas injectors control - CARS WITHOUT OBD ONLY"));
    // Added below both right columns, not to a group.
    right->addWidget(semi);
    TGroup shifted("GrBConfShiftedInjection", Gettext("Shifted injection system"));
    shifted.List(Gettext("Number of shifted injections"), "CmBConfNumberOfShiftedIgnitions",
                 {Disabled(), QStringLiteral("1"), QStringLiteral("2")}, N_("cycles"), nullptr, 60);
    c3->addWidget(shifted.Box());
    TGroup filter("GrBConfPetrolTimesFilter", Gettext("Petrol times signals filter"));
    filter.Row(Check("ChBConfPollPetrolReadingsEnabled", Gettext("Filter enabled")));
    QLabel* caption4 = Caption(Gettext("Filtration:"));
    filter.Row(caption4);
    // Filtration 1 … 10, one step per tick.
    filter.Row(Captioned(caption4, TrackBarRow(ConfigTrackBars[4], 1, 10, 1, nullptr, nullptr), ConfigTrackBars[4]));
    c3->addWidget(filter.Box());
    c3->addStretch(1);
}

} // namespace w5
