/*
 * Builds the corrections calibration page: a tab per linear correction curve (Tgas, Tred, Pcol,
 * Rpm, Psys) and two 12 x 12 correction map banks. TCtlCorrections owns the curve panels. It
 * mirrors each curve's points from the module's UI state into a two-row grid and writes typed
 * values and presets back through TVariable under the shared atomic section. TPageCorrections
 * hosts those panels and builds and refreshes the bank tabs. It tracks which bank was changed so
 * that a write to the device sends only changed map values, and it enables controls by device
 * release letter. Every refresh sets FRefreshing while it fills grids, so the cellChanged signals
 * its own writes raise are not taken for user edits.
 */
#include "ui/pages/calibration/page_corrections.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"
#include "ui/pages/calibration/correction_values.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace w5 {

namespace {

// CurvePoints is the column count of the Tgas, Tred and Psys grids and the number of values a
// preset writes. MapSize is the side of each square map bank and the length of each of its axis
// ranges.
constexpr int CurvePoints = 20, MapSize = 12;

// Preset ranges (points 0 ... 18) and values (points 0 ... 19) of the temperature curves.
const int TgasRanges[19] = {-30, -20, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80};
// Each range table has 19 entries, one fewer than the values: the last point is the open-ended ">"
// column that Headers appends.
const int TredRanges[19] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90};
// Rows are indexed by preset, 0 Low, 1 Medium, 2 High, as ApplyPreset and the button loop in the
// constructor use them.
const int TgasPresets[3][20] = {
    {-8, -7, -6, -6, -5, -5, -4, -4, -3, -3, -2, -1, 0, 1, 1, 2, 2, 3, 4, 5},
    {-16, -15, -14, -12, -10, -9, -8, -5, -4, -2, -1, 0, 1, 1, 1, 2, 2, 3, 4, 5},
    {-15, -16, -14, -12, -10, -9, -8, -5, -4, -2, -1, 0, 0, 2, 3, 4, 6, 10, 14, 15}};
const int TredPresets[3][20] = {
    {-6, -6, -5, -5, -4, -4, -3, -3, -2, -1, 0, 1, 1, 2, 2, 2, 3, 3, 4, 5},
    {-14, -12, -10, -9, -8, -5, -4, -2, -1, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5},
    {-14, -12, -10, -9, -8, -5, -4, -2, -1, 0, 0, 2, 3, 4, 6, 8, 10, 12, 14, 15}};

// Both tables are indexed by the curve value, so their order must follow the curve enumeration
// from crTgas to crPsys. CurveOptions names the UI-state variable that switches each curve on,
// looked up by Option().
const char* const CurveNames[] = {"Tgas", "Tred", "Pcol", "Rpm", "Psys"};
const char* const CurveOptions[] = {"OptionTgasCorrActive", "OptionTredCorrActive", "OptionPcolCorrActive",
                                    "OptionRpmCorrActive", "OptionPsysCorrActive"};

// Creates a table with hidden headers, sections stretched to fill the widget and no scroll bars.
// It puts a centred item in every cell, so later code can call item() on the initial cells without
// creating them.
QTableWidget* NewGrid(QWidget* Parent, const QString& Name, int Rows, int Columns) {
    auto* g = new QTableWidget(Rows, Columns, Parent);
    g->setObjectName(Name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A minimum section size of 8 pixels lets twenty stretched columns fit a narrow panel.
    g->horizontalHeader()->setMinimumSectionSize(8);
    g->verticalHeader()->setMinimumSectionSize(8);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            g->setItem(r, c, item);
        }
    return g;
}

// Writes only when the text differs, so a cyclic refresh of unchanged values does not emit
// cellChanged or repaint. A cell without an item is ignored.
void SetText(QTableWidget* Grid, int Row, int Column, const QString& Text) {
    QTableWidgetItem* item = Grid->item(Row, Column);
    if (item && item->text() != Text) item->setText(Text);
}

// An editor is open in the grid's current cell: the focus is on a widget inside the grid.
bool Typing(QTableWidget* Grid, int Row, int Column) {
    QWidget* focus = QApplication::focusWidget();
    // The grid itself holding focus means no editor is open. Only a child widget such as an open
    // cell editor counts, and only in the asked cell.
    return focus && focus != Grid && Grid->isAncestorOf(focus) && Grid->currentRow() == Row &&
           Grid->currentColumn() == Column;
}

// Like SetText, it compares before writing, so unchanged colours cost nothing on each cycle.
void SetBackground(QTableWidget* Grid, int Row, int Column, const QColor& Color) {
    QTableWidgetItem* item = Grid->item(Row, Column);
    if (item && item->background().color() != Color) item->setBackground(Color);
}

} // namespace

// ================================================================ curve editors

TCtlCorrections::TCtlCorrections(QObject* Parent, TBaseLogic* Logic, TModuleW5* Module, std::function<void()> Beep)
    : QObject(Parent), FLogic(Logic), FModule(Module), FBeep(std::move(Beep)) {
    // Builds one panel per curve. The panels have no parent here: the page adds them as tab pages.
    for (int c = 0; c < crCount; ++c) {
        TCurveEditor& e = FCurves[size_t(c)];
        const QString name = QString::fromLatin1(CurveNames[c]);
        e.Panel = new QWidget;
        e.Panel->setObjectName(QStringLiteral("PnlCorr") + name);
        auto* root = new QVBoxLayout(e.Panel);
        root->setContentsMargins(4, 2, 4, 2);
        root->setSpacing(2);
        // The switch, and for the temperatures the presets beside it.
        auto* top = new QHBoxLayout;
        // The switch is bound to the curve's option variable below. Refresh reads that variable to
        // choose between the body and the Disabled label.
        e.Enable = new QCheckBox(e.Panel);
        e.Enable->setObjectName(QStringLiteral("ChBCorr") + name + QStringLiteral("Active"));
        top->addWidget(e.Enable);
        top->addStretch(1);
        root->addLayout(top);
        e.Disabled = new QLabel(e.Panel);
        e.Disabled->setObjectName(QStringLiteral("LblCorr") + name + QStringLiteral("Disabled"));
        e.Disabled->setAlignment(Qt::AlignCenter);
        root->addWidget(e.Disabled, 1);
        e.Body = new QWidget(e.Panel);
        auto* body = new QHBoxLayout(e.Body);
        body->setContentsMargins(0, 0, 0, 0);
        auto* legend = new QVBoxLayout;
        e.Legend = new QLabel(e.Body);
        e.LegendCorr = new QLabel(e.Body);
        legend->addWidget(e.Legend);
        legend->addWidget(e.LegendCorr);
        body->addLayout(legend);
        // The Pcol and Rpm grids start with one column. Refresh resizes every grid to the count
        // that Headers returns.
        const int columns = c == crPcol || c == crRpm ? 1 : CurvePoints;
        e.Grid = NewGrid(e.Body, QStringLiteral("StGCorr") + name, 2, columns);
        // Row 0 holds the read-only headers and row 1 the corrections that the user may type.
        e.Grid->setFixedHeight(48);
        e.Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
        body->addWidget(e.Grid, 1);
        // Only the two temperature curves get presets. The preset slots of the other curves are
        // never filled here, and RetranslateUI and Refresh skip null slots.
        if (c == crTgas || c == crTred) {
            auto* presets = top;
            const char* names[] = {"Low", "Medium", "High"};
            for (int p = 0; p < 3; ++p) {
                e.Presets[size_t(p)] = new QPushButton(e.Body);
                e.Presets[size_t(p)]->setObjectName(QStringLiteral("Btn") + name + QString::fromLatin1(names[p]));
                // c and p are captured by value, so each button applies its own curve and preset.
                connect(e.Presets[size_t(p)], &QPushButton::clicked, this, [this, c, p] { ApplyPreset(TCurve(c), p); });
                e.Presets[size_t(p)]->setFixedHeight(22);
                presets->addWidget(e.Presets[size_t(p)]);
            }
        }
        root->addWidget(e.Body, 1);
        // Records the column as the curve's edit cell only when the column changes, so moving
        // between rows of one column keeps it. Refresh uses that cell to leave typed text alone.
        // For example, clicking row 1 of column 3 sets the cell to 3.
        connect(e.Grid, &QTableWidget::currentCellChanged, this, [this, c](int, int Column, int, int Previous) {
            int& cell = EditCell(TCurve(c));
            if (Previous != Column) cell = Column;
            Refresh();
        });
        // Only row 1 carries corrections, and signals raised while Refresh fills the grid are
        // ignored.
        connect(e.Grid, &QTableWidget::cellChanged, this, [this, c](int Row, int Column) {
            if (!FRefreshing && Row == 1) CellEdited(TCurve(c), Column);
        });
        // The binding is made only when there is logic and an option variable. A click on the
        // switch writes the option.
        if (FLogic && Option(TCurve(c)))
            FLogic->Bindings().Bind(Option(TCurve(c)), e.Enable, QStringLiteral("Checked"), {boReadWrite, boBoolValue},
                                    QStringLiteral("OnClick"));
    }
    // Texts are set once here and again on each language change through the page.
    RetranslateUI();
}

// Maps the curve to its point list in the module's UI state. Without a module it returns null, and
// every caller checks for that.
const std::vector<std::unique_ptr<TCorrectionPoint>>* TCtlCorrections::Points(TCurve Curve) const {
    if (!FModule) return nullptr;
    TUIStateW5& ui = FModule->UIState();
    switch (Curve) {
    case crTgas: return &ui.FCorrectionTgas;
    case crTred: return &ui.FCorrectionTred;
    case crPcol: return &ui.FCorrectionPcol;
    case crRpm: return &ui.FCorrectionRpm;
    case crPsys: return &ui.FCorrectionPsys;
    default: return nullptr;
    }
}

TVariable* TCtlCorrections::Option(TCurve Curve) const {
    // CurveOptions is indexed directly, so Curve must lie within 0 ... crCount - 1. The result is
    // null when there is no module or the variable is not found.
    return FModule ? FModule->UIState().Var(QString::fromLatin1(CurveOptions[Curve])) : nullptr;
}

// Returns a reference so the currentCellChanged handler can assign through it. Any curve beyond
// the first four maps to the Psys cell.
int& TCtlCorrections::EditCell(TCurve Curve) {
    switch (Curve) {
    case crTgas: return FTgasCorrEditCell;
    case crTred: return FTredCorrEditCell;
    case crPcol: return FPcolCorrEditCell;
    case crRpm: return FRpmCorrEditCell;
    default: return FPsysCorrEditCell;
    }
}

void TCtlCorrections::ResetEditCells() {
    // -1 means no column is chosen, so Refresh protects no cell while an editor is open. UpdateUI
    // calls this before each refresh.
    FTgasCorrEditCell = FTredCorrEditCell = FPcolCorrEditCell = FRpmCorrEditCell = FPsysCorrEditCell = -1;
}

void TCtlCorrections::RetranslateUI() {
    // N_ only marks the strings. Gettext translates them when called, so calling this again after
    // a language change relabels everything.
    const char* disabled[] = {N_("Tgas corrections disabled"), N_("Tred corrections disabled"),
                              N_("Pcol corrections disabled"), N_("RPM corrections disabled"),
                              N_("Psys corrections disabled")};
    const char* enable[] = {N_("Enable Tgas corrections"), N_("Enable Tred corrections"), N_("Enable Pcol corrections"),
                            N_("Enable RPM corrections"), N_("Enable Psys corrections")};
    const char* hints[] = {N_("Tgas corrections [-50% ; +50%]"), N_("Tred corrections [-50% ; +50%]"),
                           N_("Pcol corrections [-50% ; +50%]"), N_("RPM corrections [-50% ; +50%]"),
                           N_("Psys corrections [-50% ; +50%]")};
    // The temperature legends are plain names. Their translated unit is appended below.
    const char* legends[] = {"Tgas", "Tred", N_("Pcol [bar]"), N_("RPM [r/min]"), N_("Psys [bar]")};
    for (int c = 0; c < crCount; ++c) {
        TCurveEditor& e = FCurves[size_t(c)];
        e.Disabled->setText(Gettext(disabled[c]));
        e.Enable->setText(Gettext(enable[c]));
        const bool temperature = c == crTgas || c == crTred;
        e.Legend->setText(Gettext(legends[c]) + (temperature ? QStringLiteral(" ") + Gettext("[C.deg]") : QString()));
        e.LegendCorr->setText(Gettext("Correct [%]"));
        e.Legend->setToolTip(Gettext(hints[c]));
        const char* presets[] = {N_("Low"), N_("Medium"), N_("High")};
        for (int p = 0; p < 3; ++p)
            if (e.Presets[size_t(p)]) e.Presets[size_t(p)]->setText(Gettext(presets[p]));
    }
}

// Column headers: the curve's ranges; off-line with an empty curve the pressure and speed grids
// are headed by their even spread between the limits.
QStringList TCtlCorrections::Headers(TCurve Curve) const {
    // Without points or a module the list is empty, and Refresh then shrinks the grid to zero
    // columns.
    QStringList out;
    const auto* points = Points(Curve);
    if (!points || !FModule) return out;
    TUIStateW5& ui = FModule->UIState();
    const auto var = [&ui](const char* Name) { return ui.Var(QString::fromLatin1(Name)); };
    // Ranges come from the device when it is compatible or the curve holds data. A zero first
    // range counts as an empty curve.
    const bool connected = FLogic && FLogic->Mgr().DeviceCompatible();
    const bool emptyCurve = (*points)[0]->Range()->DoubleValue() == 0;
    switch (Curve) {
    case crPcol: {
        // The count comes from LocalMapPcolCorrectCount, is 10 when that variable is missing, and
        // is clamped to 1 ... 20. With two points or fewer the headers are blank.
        const int count = std::clamp(var("LocalMapPcolCorrectCount") ? var("LocalMapPcolCorrectCount")->IntValue() : 10, 1, 20);
        if (count <= 2) return QStringList(count, QString());
        // With a turbo engine the last column shows ">", so only count - 1 points get numbers. For
        // example, count 10, turbo, limits 0.2 and 2.0 give nine headers stepping by 0.225 from
        // "0.2" to "2.0", then ">". Because count is above 2 here, the divisor is at least 1.
        const int t = var("OptionEngineTurbo") && var("OptionEngineTurbo")->IntValue() ? 1 : 0;
        const double lo = var("LocalMapPcolCorrectMin")->DoubleValue(), hi = var("LocalMapPcolCorrectMax")->DoubleValue();
        for (int i = 0; i < count - t; ++i)
            out << (connected || !emptyCurve ? (*points)[size_t(i)]->Range()->Formatted()
                                             : QString::asprintf("%.1f", lo + i * (hi - lo) / (count - t - 1)));
        if (t) out << QStringLiteral(">");
        return out;
    }
    case crRpm: {
        // Defaults to 18 points and is clamped to 1 ... 20. The step uses integer division: limits
        // 1000 and 5250 with 18 points give a step of 250, so the headers run 1000, 1250 ... 5250.
        const int count = std::clamp(var("LocalMapRpmCorrectCount") ? var("LocalMapRpmCorrectCount")->IntValue() : 18, 1, 20);
        const int lo = var("LocalMapRpmCorrectMin")->IntValue(), hi = var("LocalMapRpmCorrectMax")->IntValue();
        const int step = count < 2 ? 1 : (hi - lo) / (count - 1);
        for (int i = 0; i < count; ++i)
            out << (!connected && emptyCurve ? QString::asprintf("%d", lo + i * step)
                                             : (*points)[size_t(i)]->Range()->Formatted());
        return out;
    }
    default:
        // Tgas, Tred and Psys have 19 range headers and then ">" for the last point, 20 columns in
        // all.
        for (int i = 0; i < CurvePoints - 1; ++i) out << (*points)[size_t(i)]->Range()->Formatted();
        out << QStringLiteral(">");
        return out;
    }
}

void TCtlCorrections::Refresh() {
    if (!FModule) return;
    FRefreshing = true;
    // The atomic section is held for the whole pass, so all curves are read from one consistent
    // state. That is why the unlocked IntValue and Formatted are used inside it.
    std::lock_guard lock(TVariable::AtomicSection());
    for (int c = 0; c < crCount; ++c) {
        TCurveEditor& e = FCurves[size_t(c)];
        const auto* points = Points(TCurve(c));
        TVariable* option = Option(TCurve(c));
        // A missing option variable counts as switched off.
        const bool on = option && option->IntValue() != 0;
        e.Body->setVisible(on);
        e.Disabled->setVisible(!on);
        // The presets sit in the top row beside the switch, outside the body: they go with it.
        for (QPushButton* preset : e.Presets)
            if (preset) preset->setVisible(on);
        const QStringList headers = Headers(TCurve(c));
        // When the header count changes, the grid is resized and only the new cells get items.
        // Existing items and their text are kept.
        if (e.Grid->columnCount() != headers.size()) {
            e.Grid->setColumnCount(int(headers.size()));
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < headers.size(); ++col)
                    if (!e.Grid->item(r, col)) {
                        auto* item = new QTableWidgetItem;
                        item->setTextAlignment(Qt::AlignCenter);
                        e.Grid->setItem(r, col, item);
                    }
        }
        const int editing = EditCell(TCurve(c));
        for (int col = 0; col < headers.size(); ++col) {
            QTableWidgetItem* head = e.Grid->item(0, col);
            // Header cells are created editable, so each pass makes them read-only.
            if (head->flags() & Qt::ItemIsEditable) head->setFlags(head->flags() & ~Qt::ItemIsEditable);
            SetText(e.Grid, 0, col, headers[col]);
            SetBackground(e.Grid, 0, col, QColor(230, 230, 230));
            // Columns beyond the curve's point count show only their header.
            if (!points || col >= int(points->size())) continue;
            TVariable* value = (*points)[size_t(col)]->Value();
            // Psys values are display-only. CellEdited refuses Psys as well.
            if (c == crPsys) {
                QTableWidgetItem* item = e.Grid->item(1, col);
                if (item->flags() & Qt::ItemIsEditable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            }
            // The cell being typed in keeps the user's text until it is committed.
            const bool typing = col == editing && Typing(e.Grid, 1, col);
            if (!typing) SetText(e.Grid, 1, col, value->Formatted());
            // The correction value picks the cell's colour through CorrectionColor.
            SetBackground(e.Grid, 1, col, CorrectionColor(value->IntValue()));
        }
    }
    FRefreshing = false;
}

// A typed correction: a number, kept within -99 ... 99; anything else is refused.
void TCtlCorrections::CellEdited(TCurve Curve, int Column) {
    const auto* points = Points(Curve);
    // Refuses columns outside the point list and any Psys edit.
    if (!points || Column < 0 || Column >= int(points->size()) || Curve == crPsys) return;
    TVariable* value = (*points)[size_t(Column)]->Value();
    // A text that does not parse gives no value: the user hears the beep and the stored value
    // stays as it was.
    const std::optional<double> typed = ParseCurveCorrection(FCurves[Curve].Grid->item(1, Column)->text());
    if (!typed) {
        if (FBeep) FBeep();
    } else {
        std::lock_guard lock(TVariable::AtomicSection());
        value->SetDoubleValue(*typed);
    }
    // Refresh leaves the cell alone while it still counts as being typed in. The cell is therefore
    // rewritten with the stored value, so refused text is replaced. FRefreshing keeps this write
    // from re-entering CellEdited.
    Refresh();
    FRefreshing = true;
    FCurves[Curve].Grid->item(1, Column)->setText(value->LockedFormatted());
    FRefreshing = false;
}

void TCtlCorrections::ApplyPreset(TCurve Curve, int Preset) {
    // A curve switched off is not edited: its presets are hidden with it, and a click that still
    // reaches one would rewrite every point of a curve the installer cannot see.
    const TVariable* option = Option(Curve);
    // Also refused, with a beep, when the action is not authorized, the curve is not a temperature
    // curve or the preset is outside 0 ... 2.
    if (!FLogic || !FLogic->AuthorizedAction() || (Curve != crTgas && Curve != crTred) || Preset < 0 || Preset > 2 ||
        !option || option->LockedIntValue() == 0) {
        if (FBeep) FBeep();
        return;
    }
    const auto* points = Points(Curve);
    // For example, Tgas Medium sets point 0 to range -30 and value -16. Point 19 gets only its
    // value, 5, because it has no range.
    const int* ranges = Curve == crTgas ? TgasRanges : TredRanges;
    const int* values = Curve == crTgas ? TgasPresets[Preset] : TredPresets[Preset];
    {
        // All 19 ranges and 20 values are written under one lock, so no reader sees a half-applied
        // preset.
        std::lock_guard lock(TVariable::AtomicSection());
        for (int i = 0; i < 19; ++i) (*points)[size_t(i)]->Range()->SetDoubleValue(ranges[i]);
        for (int i = 0; i < CurvePoints; ++i) (*points)[size_t(i)]->Value()->SetDoubleValue(values[i]);
    }
    Refresh();
}

// ================================================================ page

TPageCorrections::TPageCorrections(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TContext Context)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module), FContext(std::move(Context)) {
    setObjectName(QStringLiteral("PageCorrections"));
    setWindowTitle(QStringLiteral("PageCorrections"));
    QWidget* page = PnlPage();
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(4, 4, 4, 4);

    FGrBCurves = new QGroupBox(page);
    FGrBCurves->setObjectName(QStringLiteral("GrBLinearCorrections"));
    auto* cl = new QVBoxLayout(FGrBCurves);
    cl->setContentsMargins(2, 2, 2, 2);
    FTabCurves = new QTabWidget(FGrBCurves);
    FTabCurves->setObjectName(QStringLiteral("PgCLinearCorrections"));
    // Beeps from the curve editors go through the page's Beep, and so through the context callback
    // when one is set.
    FCtlCorrections = new TCtlCorrections(this, Logic, Module, [this] { Beep(); });
    // Tabs are added in curve order, so each tab index equals its curve value. Hiding the Psys tab
    // by crPsys relies on that.
    for (int c = 0; c < TCtlCorrections::crCount; ++c)
        FTabCurves->addTab(FCtlCorrections->Panel(TCtlCorrections::TCurve(c)), QString::fromLatin1(CurveNames[c]));
    FTabCurves->setTabVisible(TCtlCorrections::crPsys, false);
    cl->addWidget(FTabCurves);
    // The curve box keeps to its preferred height, and the map box takes the spare space through
    // its stretch factor of 1.
    FGrBCurves->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    root->addWidget(FGrBCurves, 0);

    FGrBMap = new QGroupBox(page);
    FGrBMap->setObjectName(QStringLiteral("GrBCorrectionsMap"));
    auto* ml = new QVBoxLayout(FGrBMap);
    ml->setContentsMargins(2, 2, 2, 2);
    ml->setSpacing(2);
    FTabBanks = new QTabWidget(FGrBMap);
    FTabBanks->setObjectName(QStringLiteral("PgCCorrectionsMap"));
    ml->addWidget(FTabBanks, 1);
    for (int b = 0; b < 2; ++b) BuildBank(b);
    auto* checks = new QHBoxLayout;
    FChBMapActive = new QCheckBox(FGrBMap);
    FChBMapActive->setObjectName(QStringLiteral("ChBCorrsMapActive"));
    FChBRelative = new QCheckBox(FGrBMap);
    FChBRelative->setObjectName(QStringLiteral("ChBMapCorrsRelative"));
    // The relative switch is hidden but still bound. Its variable decides how RefreshMaps and
    // MapCellEdited show and read map values.
    FChBRelative->hide();
    checks->addWidget(FChBMapActive);
    checks->addWidget(FChBRelative);
    checks->addStretch(1);
    ml->addLayout(checks);
    root->addWidget(FGrBMap, 1);

    // Runs after the curve editors and both bank tabs exist, because it sets texts on all of them.
    RetranslateUI();
    // Without logic or a module no bindings are made.
    if (!FLogic || !FModule) return;
    TBindingEngine& bindings = FLogic->Bindings();
    if (TVariable* v = U(QStringLiteral("OptionCorrsMapActive")))
        bindings.Bind(v, FChBMapActive, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    if (TVariable* v = U(QStringLiteral("LocalMapCorrsRelative")))
        bindings.Bind(v, FChBRelative, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
}

void TPageCorrections::BuildBank(int Bank) {
    TBankTab& t = FBanks[size_t(Bank)];
    const QString n = QString::number(Bank + 1);
    t.Tab = new QWidget;
    t.Tab->setObjectName(QStringLiteral("TabBank") + n);
    auto* grid = new QGridLayout(t.Tab);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    t.LblY = new QLabel(t.Tab);
    t.LblY->setObjectName(QStringLiteral("LblMapCorrYAxisB") + n);
    t.LblX = new QLabel(t.Tab);
    t.LblX->setObjectName(QStringLiteral("LblMapCorrXAxisB") + n);
    t.LblMin = new QLabel(t.Tab);
    // RangeY is one row of 12 column limits above the map, and RangeX one column of 12 row limits
    // beside it. Both are disabled so that they cannot be edited.
    t.RangeY = NewGrid(t.Tab, QStringLiteral("StGMapCorrRangeYB") + n, 1, MapSize);
    t.RangeY->setFixedHeight(18);
    t.RangeY->setEnabled(false);
    t.RangeX = NewGrid(t.Tab, QStringLiteral("StGMapCorrRangeXB") + n, MapSize, 1);
    t.RangeX->setFixedWidth(48);
    t.RangeX->setEnabled(false);
    t.Grid = NewGrid(t.Tab, QStringLiteral("StGMapCorrsB") + n, MapSize, MapSize);
    // 144 cells on a 407-pixel page: a small font keeps every row readable.
    for (QTableWidget* g : {t.Grid, t.RangeX, t.RangeY}) {
        QFont f = g->font();
        // Two points smaller than the default font, but never below 6 points.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
        g->setFont(f);
    }
    // Several cells can be selected, so that one step button in MapButton changes them all.
    t.Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // As in a spreadsheet: the typed digit starts the edit of the chosen cell, Enter writes it.
    t.Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // A selected cell is white with black text, whatever its correction.
    t.Grid->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: white; selection-color: black; }"));
    connect(t.Grid, &QTableWidget::cellChanged, this, [this, Bank](int Row, int Column) {
        // Text written by RefreshMaps or MapCellEdited sets FRefreshing and is not taken for an
        // edit.
        if (!FRefreshing) MapCellEdited(Bank, Row, Column);
    });
    // Row 0 holds the labels, row 1 the Y limits, and row 2 the X limits beside the map. The side
    // column spans all three rows.
    grid->addWidget(t.LblMin, 0, 0);
    grid->addWidget(t.LblY, 0, 1);
    grid->addWidget(t.RangeY, 1, 1);
    grid->addWidget(t.LblX, 1, 0);
    grid->addWidget(t.RangeX, 2, 0);
    grid->addWidget(t.Grid, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    auto* side = new QVBoxLayout;
    t.LblCurrent = new QLabel(t.Tab);
    t.LblCurrent->setObjectName(QStringLiteral("LblCurrentCorrectionB") + n);
    side->addWidget(t.LblCurrent);
    // Both tables are indexed by the button value. Laid out two per row, the buttons form the
    // pairs +1/-1, +5/-5 and =0/R.
    const char* names[] = {"Plus1", "Minus1", "Plus5", "Minus5", "Zero", "Reset"};
    const char* texts[] = {"+1", "-1", "+5", "-5", "=0", "R"};
    auto* buttons = new QGridLayout;
    for (int i = 0; i < mbCount; ++i) {
        t.Buttons[size_t(i)] = new QPushButton(QString::fromLatin1(texts[i]), t.Tab);
        t.Buttons[size_t(i)]->setObjectName(QStringLiteral("BtnMapCorr") + QString::fromLatin1(names[i]) + QStringLiteral("B") + n);
        t.Buttons[size_t(i)]->setFixedWidth(40);
        connect(t.Buttons[size_t(i)], &QPushButton::clicked, this, [this, Bank, i] { MapButton(Bank, TMapButton(i)); });
        buttons->addWidget(t.Buttons[size_t(i)], i / 2, i % 2);
    }
    side->addLayout(buttons);
    t.BtnBanks = new QPushButton(t.Tab);
    t.BtnBanks->setObjectName(QStringLiteral("BtnBanksB") + n);
    // The dialogs are optional context callbacks. A click does nothing when none is set.
    connect(t.BtnBanks, &QPushButton::clicked, this, [this] {
        if (FContext.ShowBanksConfigDialog) FContext.ShowBanksConfigDialog();
    });
    t.BtnConfig = new QPushButton(t.Tab);
    t.BtnConfig->setObjectName(QStringLiteral("BtnMapCorrConfB") + n);
    // The configuration button is hidden but is still enabled or disabled by UpdateGUIToHardware.
    t.BtnConfig->hide();
    connect(t.BtnConfig, &QPushButton::clicked, this, [this] {
        if (FContext.ShowMapCorrConfigDialog) FContext.ShowMapCorrConfigDialog();
    });
    side->addWidget(t.BtnBanks);
    side->addWidget(t.BtnConfig);
    side->addStretch(1);
    grid->addLayout(side, 0, 2, 3, 1);
    // The tab text stays empty until UpdateCyclicValues sets the bank's injector caption.
    FTabBanks->addTab(t.Tab, QString());
}

TVariable* TPageCorrections::U(const QString& Name) const { return FModule ? FModule->UIState().Var(Name) : nullptr; }

bool TPageCorrections::Connected() const { return FLogic && FLogic->Mgr().DeviceCompatible(); }

// Uses the context's beep when one is given, and the system beep otherwise.
void TPageCorrections::Beep() {
    if (FContext.Beep) {
        FContext.Beep();
    } else {
        QApplication::beep();
    }
}

void TPageCorrections::RetranslateUI() {
    FGrBCurves->setTitle(Gettext("Linear corrections"));
    FGrBMap->setTitle(Gettext("Corrections map"));
    FChBMapActive->setText(Gettext("Enable corrections map"));
    // The relative switch shows a fixed untranslated mapping text.
    FChBRelative->setText(QStringLiteral("( '0' => '127' )"));
    for (int b = 0; b < 2; ++b) {
        TBankTab& t = FBanks[size_t(b)];
        t.LblMin->setText(Gettext("Min"));
        t.BtnBanks->setText(Gettext("Banks..."));
        t.BtnConfig->setText(Gettext("Configuration..."));
        t.Buttons[mbReset]->setToolTip(Gettext("Reset"));
    }
    FCtlCorrections->RetranslateUI();
}

// The map type is read from bank 1 only and is 0 without a module or bank. UpdateActualCell
// handles types 1 ... 3 and ignores any other.
int TPageCorrections::MapType() const {
    TMapCorrs* bank1 = FModule ? FModule->UIState().ConfigMapCorrsBank1.get() : nullptr;
    return bank1 ? bank1->CorrsType()->LockedIntValue() : 0;
}

// The two banks share bank 1's limits and type; each shows its own values.
void TPageCorrections::RefreshMaps() {
    if (!FModule) return;
    TUIStateW5& ui = FModule->UIState();
    TMapCorrs* banks[2] = {ui.ConfigMapCorrsBank1.get(), ui.ConfigMapCorrsBank2.get()};
    // Both banks must exist, because both tabs take their axes from bank 1.
    if (!banks[0] || !banks[1]) return;
    const int type = MapType();
    TVariable* relativeVar = U(QStringLiteral("LocalMapCorrsRelative"));
    FRefreshing = true;
    std::lock_guard lock(TVariable::AtomicSection());
    const bool relative = relativeVar && relativeVar->IntValue() != 0;
    for (int b = 0; b < 2; ++b) {
        TBankTab& t = FBanks[size_t(b)];
        // These labels follow the same choice of inputs as UpdateActualCell: type 2 puts Pcol on
        // Y, type 3 puts Pcol on X, and the others use RPM and Tb.
        t.LblY->setText(type == 2 ? Gettext("Pcol") : Gettext("RPM"));
        t.LblX->setText(type == 3 ? Gettext("Pcol") : Gettext("Tb"));
        TVariable* current = U(b ? QStringLiteral("RealActualMapCorrsBank2Val") : QStringLiteral("RealActualMapCorrsBank1Val"));
        t.LblCurrent->setText((b ? Gettext("Current correction B2:") : Gettext("Current correction B1:")) +
                              QStringLiteral(" ") + (current ? current->Formatted() : QString()));
        for (int i = 0; i < MapSize; ++i) {
            // Both tabs show bank 1's limits.
            SetText(t.RangeX, i, 0, banks[0]->LocalRangeX(i)->Formatted());
            SetText(t.RangeY, 0, i, banks[0]->LocalRangeY(i)->Formatted());
            // The X index picks the highlighted row and the Y index the highlighted column.
            const bool rowActive = i == FActualMapCorrRangeXIdx, columnActive = i == FActualMapCorrRangeYIdx;
            SetBackground(t.RangeX, i, 0, rowActive ? QColor(128, 128, 128) : QColor(Qt::white));
            SetBackground(t.RangeY, 0, i, columnActive ? QColor(128, 128, 128) : QColor(Qt::white));
        }
        for (int r = 0; r < MapSize; ++r)
            for (int c = 0; c < MapSize; ++c) {
                const int value = banks[b]->Value(r, c)->IntValue();
                QTableWidgetItem* item = t.Grid->item(r, c);
                if (!Typing(t.Grid, r, c))
                    SetText(t.Grid, r, c, relative ? QString::number(value + 127) : banks[b]->Value(r, c)->Formatted());
                const bool active = r == FActualMapCorrRangeXIdx && c == FActualMapCorrRangeYIdx;
                // The cell in use is grey with white text. Every other cell is coloured by its
                // correction with black text.
                SetBackground(t.Grid, r, c, active ? QColor(128, 128, 128) : CorrectionColor(value));
                const QColor fore = active ? QColor(Qt::white) : QColor(Qt::black);
                if (item->foreground().color() != fore) item->setForeground(fore);
            }
    }
    FRefreshing = false;
}

// A typed map value: a whole number within -127 ... 127 (shown + 127 in the relative display).
void TPageCorrections::MapCellEdited(int Bank, int Row, int Column) {
    if (!FModule) return;
    TMapCorrs* bank = (Bank ? FModule->UIState().ConfigMapCorrsBank2 : FModule->UIState().ConfigMapCorrsBank1).get();
    if (!bank) return;
    TVariable* relativeVar = U(QStringLiteral("LocalMapCorrsRelative"));
    const bool relative = relativeVar && relativeVar->LockedIntValue() != 0;
    bool ok = false;
    // Non-integer text is refused with a beep, and the stored value is kept.
    const int typed = FBanks[size_t(Bank)].Grid->item(Row, Column)->text().trimmed().toInt(&ok);
    if (!ok) {
        Beep();
    } else {
        // For example, in the relative display 200 typed is stored as 73 and 0 typed as -127. In
        // the absolute display 150 is clamped to 127.
        const int value = std::clamp(relative ? typed - 127 : typed, -127, 127);
        TVariable* v = bank->Value(Row, Column);
        std::lock_guard lock(TVariable::AtomicSection());
        // A bank is marked changed only when its value really differs, and SettingsAction writes
        // only marked banks.
        if (v->IntValue() != value) {
            (Bank ? FCorrsBank2Changed : FCorrsBank1Changed) = true;
            v->SetIntValue(value);
        }
    }
    FRefreshing = true;
    // The cell is cleared, so the refresh below refills it from the stored value instead of
    // keeping the typed text.
    FBanks[size_t(Bank)].Grid->item(Row, Column)->setText(QString());
    FRefreshing = false;
    RefreshMaps();
}

void TPageCorrections::MapButton(int Bank, TMapButton Button) {
    if (!FModule || Bank < 0 || Bank > 1) return;
    TMapCorrs* bank = (Bank ? FModule->UIState().ConfigMapCorrsBank2 : FModule->UIState().ConfigMapCorrsBank1).get();
    if (!bank) return;
    std::atomic<bool>& changed = Bank ? FCorrsBank2Changed : FCorrsBank1Changed;
    // Reset runs without the authorization check that the step buttons need, and it always marks
    // the bank.
    if (Button == mbReset) {
        // The bank is marked first: the worker's write that the reset starts must take it.
        changed = true;
        std::lock_guard lock(TVariable::AtomicSection());
        bank->ResetCorrValues();
    } else {
        if (!FLogic || !FLogic->AuthorizedAction()) {
            Beep();
            return;
        }
        // Indexed by button value. mbReset is handled above, so only the first five buttons reach
        // this table.
        static const TMapCellStep steps[] = {mcsPlus1, mcsMinus1, mcsPlus5, mcsMinus5, mcsZero};
        QModelIndexList cells = FBanks[size_t(Bank)].Grid->selectionModel()->selectedIndexes();
        // Columns left to right, within each column rows top to bottom.
        std::sort(cells.begin(), cells.end(), [](const QModelIndex& a, const QModelIndex& b) {
            return a.column() != b.column() ? a.column() < b.column() : a.row() < b.row();
        });
        std::lock_guard lock(TVariable::AtomicSection());
        for (const QModelIndex& cell : cells) {
            TVariable* v = bank->Value(cell.row(), cell.column());
            const int value = SteppedMapCell(v->IntValue(), steps[Button]);
            // Cells the step leaves as they were, such as +1 at the limit, do not mark the bank.
            if (value == v->IntValue()) continue;
            changed = true;
            v->SetIntValue(value);
        }
    }
    RefreshMaps();
}

void TPageCorrections::UpdateActualCell() {
    TMapCorrs* bank1 = FModule ? FModule->UIState().ConfigMapCorrsBank1.get() : nullptr;
    if (!bank1) return;
    const int type = MapType();
    const auto live = [this](const char* Name) {
        TVariable* v = U(QString::fromLatin1(Name));
        return v ? v->LockedDoubleValue() : 0.0;
    };
    double x = 0, y = 0;
    // Types 1 and 2 take the average Tb and type 3 takes Pcol as X. Any other type returns and
    // keeps the previous highlight.
    if (type == 1 || type == 2) x = live("RealAvgTb");
    else if (type == 3) x = live("RealPcol");
    else return;
    y = type == 2 ? live("RealPcol") : live("RealRPM");
    std::array<double, 12> limitsX{}, limitsY{};
    {
        // Limits are copied under the lock. The live values are read earlier with the locked
        // getters, outside this section.
        std::lock_guard lock(TVariable::AtomicSection());
        for (int i = 0; i < MapSize; ++i) {
            limitsX[size_t(i)] = bank1->LocalRangeX(i)->DoubleValue();
            limitsY[size_t(i)] = bank1->LocalRangeY(i)->DoubleValue();
        }
    }
    // The index is capped at 11, the last row or column of the map.
    FActualMapCorrRangeXIdx = std::min(MapAxisIndex(x, limitsX), MapSize - 1);
    FActualMapCorrRangeYIdx = std::min(MapAxisIndex(y, limitsY), MapSize - 1);
}

void TPageCorrections::SelectCurve(TCtlCorrections::TCurve Curve) {
    FTabCurves->setCurrentWidget(FCtlCorrections->Panel(Curve));
}

void TPageCorrections::SetThreadOptions(bool PageActive) {
    // Leaving the page clears both change marks. Otherwise they are cleared by a read from the
    // device or by the write that sends them.
    if (!PageActive) FCorrsBank1Changed = FCorrsBank2Changed = false;
}

void TPageCorrections::UpdateCyclicValues() {
    // The cell in use is updated first, so both refreshes highlight the new position.
    UpdateActualCell();
    FCtlCorrections->Refresh();
    RefreshMaps();
    if (FModule)
        for (int b = 0; b < 2; ++b) {
            const QString caption = FModule->GetBankInjectorsString(uint8_t(b + 1));
            // Captions are set only when they change.
            if (FTabBanks->tabText(b) != caption) FTabBanks->setTabText(b, caption);
        }
}

bool TPageCorrections::SettingsAction(TSettingsButton Action, bool Perform) {
    // Without a module or logic no action is supported. With Perform false each supported action
    // only reports true.
    if (!FModule || !FLogic) return false;
    const TSectionNames calibration{snAppCalibrMap, snAppCalibrCorrsMap};
    switch (Action) {
    case sbRead:
        if (!Perform) return true;
        FModule->ReadCalibrationParams(calibration);
        for (TCorrectionBlockW5 b : {CORRECTION_BLOCK_Tgas, CORRECTION_BLOCK_Rpm, CORRECTION_BLOCK_Pcol})
            FModule->ReadCorrectionBlock(b);
        // Map ranges and values need release 'B', and the Tred block needs 'C'. After a map read
        // both banks match the device, so their change marks are cleared.
        if (FModule->ReleaseFrom('B')) {
            FModule->ReadMapCorrsRanges();
            FModule->ReadMapCorrsValuesB1();
            FModule->ReadMapCorrsValuesB2();
            FCorrsBank1Changed = FCorrsBank2Changed = false;
        }
        if (FModule->ReleaseFrom('C')) FModule->ReadCorrectionBlock(CORRECTION_BLOCK_Tred);
        return true;
    case sbWrite:
        if (!Perform) return true;
        FModule->WriteCalibrationParams(calibration);
        for (TCorrectionBlockW5 b : {CORRECTION_BLOCK_Tgas, CORRECTION_BLOCK_Rpm, CORRECTION_BLOCK_Pcol})
            FModule->WriteCorrectionBlock(b);
        if (FModule->ReleaseFrom('B')) {
            FModule->WriteMapCorrsRanges();
            // exchange clears each mark as it is tested, so a change is sent once. The ranges are
            // always written.
            if (FCorrsBank1Changed.exchange(false)) FModule->WriteMapCorrsValuesB1();
            if (FCorrsBank2Changed.exchange(false)) FModule->WriteMapCorrsValuesB2();
        }
        if (FModule->ReleaseFrom('C')) FModule->WriteCorrectionBlock(CORRECTION_BLOCK_Tred);
        return true;
    case sbStandard:
        if (!Perform) return true;
        {
            TVariable* adaptation = U(QStringLiteral("OptionMapAdaptationEnabled"));
            // Standard settings restore every corrections section but keep the adaptation option's
            // previous value. Both banks are then marked, so the next write sends them.
            const int was = adaptation ? adaptation->LockedIntValue() : 0;
            FLogic->SetStandardSettings(TSectionNames{snAppCalibrMap, snAppCalibrCorrsMap, snAppCorrTgas, snAppCorrTred,
                                                      snAppCorrRpm, snAppCorrPcol, snAppMapCorrsRanges,
                                                      snAppMapCorrsValuesB1, snAppMapCorrsValuesB2});
            if (adaptation) {
                std::lock_guard lock(TVariable::AtomicSection());
                adaptation->SetIntValue(was);
            }
            FCorrsBank1Changed = FCorrsBank2Changed = true;
        }
        return true;
    }
    // Any other action is not supported.
    return false;
}

void TPageCorrections::UpdateGUIToHardware() {
    const bool compatible = Connected() && FModule;
    const auto gate = [&](QWidget* Control, char Letter) {
        // With no compatible device everything stays enabled. Otherwise a control is enabled only
        // from its release letter on, and the tooltip names that release: 'C' gives "Available
        // from version: 4.0C".
        const bool on = !compatible || FModule->ReleaseFrom(Letter);
        Control->setEnabled(on);
        Control->setToolTip(on ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0") + QChar::fromLatin1(Letter));
    };
    gate(FGrBMap, 'B');
    for (TBankTab& t : FBanks) {
        gate(t.BtnBanks, 'B');
        gate(t.BtnConfig, 'E');
    }
    // The Tred panel needs release 'C', matching the Tred block in SettingsAction.
    gate(FCtlCorrections->Panel(TCtlCorrections::crTred), 'C');
}

void TPageCorrections::UpdateUI(bool PageActive) {
    // On an active page the device state of every corrections section is copied into the UI state
    // before the refresh.
    if (PageActive && FLogic)
        for (TSectionName s : {snAppCalibrMap, snAppCalibrCorrsMap, snAppCorrTgas, snAppCorrTred, snAppCorrRpm,
                               snAppCorrPcol, snAppMapCorrsRanges, snAppMapCorrsValuesB1, snAppMapCorrsValuesB2})
            FLogic->CopyFromDevState(s, {vcopyReadOnly, vcopyWriteOnly});
    // Clearing the edit cells keeps no stale column protected from the refresh that follows.
    FCtlCorrections->ResetEditCells();
    FCtlCorrections->Refresh();
    RefreshMaps();
}

} // namespace w5
