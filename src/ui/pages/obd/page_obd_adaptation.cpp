/*
 * Builds a page that puts the adaptation settings, bound read-write to the OBD module's variables,
 * beside a table and a line chart per bank showing the ECU's correction tables. Snapshot copies
 * every cell while holding the variables' atomic section. ShowTables compares that copy and the
 * availability with what it last drew, and redraws only on change unless forced. SetThreadOptions
 * switches the reading of both bank tables with the page's activity, and UpdateCyclicValues polls
 * for changes. UpdateUI copies the table sections from the device state before a forced redraw.
 * SettingsAction reads both settings and tables, but writes only the settings.
 */
#include "ui/pages/obd/page_obd_adaptation.h"

#include "devices/ecu/module.h"
#include "devices/obd/module.h"
#include "framework/manager.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "variables/variable_list.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// Creates a widget owned by Parent and sets its object name in one step.
template <class T> T* Named(QWidget* Parent, const QString& Name) {
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// One colour per table row, the same in both banks' charts.
const QColor RowColors[TPageOBDAdaptation::TableSize] = {QColor(0, 70, 200), QColor(0, 150, 60), QColor(220, 130, 0),
                                                        QColor(200, 0, 0), QColor(130, 0, 170)};

// A cell's background: white at no correction, redder the more the ECU adds, bluer the more it
// takes away, full at `Limit` percent.
QColor CellColor(int Value, int Limit) {
    // The value's size relative to Limit, capped at 1; a Limit below 1 counts as 1, which avoids
    // division by zero.
    const double share = std::min(1.0, std::abs(Value) / double(std::max(1, Limit)));
    // Fade runs from 255 down to 105. With Limit 25, a value of 10 gives share 0.4 and fade 195,
    // so +10 draws (255,195,195) and −10 draws (195,195,255).
    const int fade = 255 - int(std::lround(share * 150));
    return Value > 0 ? QColor(255, fade, fade) : Value < 0 ? QColor(fade, fade, 255) : QColor(Qt::white);
}

} // namespace

// Built on first call. The order sets each parameter's grid row and its index in FCaptions and
// FBoxes, and Minimum and Maximum become the spin box ranges.
const std::vector<TPageOBDAdaptation::TParameter>& TPageOBDAdaptation::Parameters() {
    static const std::vector<TParameter> parameters = {
        {"OBDAdaptStFtBase_EE", N_("STFT base"), -128, 127},
        {"OBDAdaptStFtRange_EE", N_("STFT range"), 0, 255},
        {"OBDAdaptLtFtBaseB1_EE", N_("LTFT base, bank 1"), -128, 127},
        {"OBDAdaptLtFtBaseB2_EE", N_("LTFT base, bank 2"), -128, 127},
        {"OBDAdaptLtFtRange_EE", N_("LTFT range"), 0, 255},
        {"OBDAdaptMaxCorr_EE", N_("Max. correction [%]"), 0, 100},
        {"OBDAdaptMinRPM_EE", N_("Min. RPM [r/min]"), 0, 8000},
        {"OBDAdaptType", N_("Adaptation type"), 0, 7},
    };
    return parameters;
}

TPageOBDAdaptation::TPageOBDAdaptation(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Ecu, TModuleOBD* Obd)
    : TBasePage(AOwner), FLogic(Logic), FEcu(Ecu), FObd(Obd) {
    setObjectName(QStringLiteral("PageOBDAdaptation"));
    setWindowTitle(QStringLiteral("PageOBDAdaptation"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    // The settings: the switch, the parameters, the reset.
    FGrBSettings = Named<QGroupBox>(page, QStringLiteral("GrBOBDAdaptSettings"));
    auto* sl = new QGridLayout(FGrBSettings);
    FChBEnable = Named<QCheckBox>(FGrBSettings, QStringLiteral("ChBOBDAdaptEnable"));
    sl->addWidget(FChBEnable, 0, 0, 1, 2);
    const auto& parameters = Parameters();
    for (size_t i = 0; i < parameters.size(); ++i) {
        const QString name = QString::fromLatin1(parameters[i].Variable);
        auto* caption = new QLabel(FGrBSettings);
        auto* box = Named<QSpinBox>(FGrBSettings, QStringLiteral("SpE") + name);
        box->setRange(parameters[i].Minimum, parameters[i].Maximum);
        // One value per finished edit, not one per key.
        box->setKeyboardTracking(false);
        box->setAlignment(Qt::AlignRight);
        caption->setBuddy(box);
        sl->addWidget(caption, int(i) + 1, 0);
        sl->addWidget(box, int(i) + 1, 1);
        FCaptions.push_back(caption);
        FBoxes.push_back(box);
    }
    FBtnReset = Named<QToolButton>(FGrBSettings, QStringLiteral("BtnOBDAdaptReset"));
    FBtnReset->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FBtnReset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FBtnReset->setMinimumHeight(28);
    // Row 0 holds the switch and rows 1 to size hold the parameters. The empty row after them
    // stretches, so the reset button sits at the bottom: with 8 parameters, row 9 stretches and
    // the reset is in row 10.
    const int resetRow = int(parameters.size()) + 2;
    sl->setRowStretch(resetRow - 1, 1);
    sl->addWidget(FBtnReset, resetRow, 0, 1, 2);
    root->addWidget(FGrBSettings, 0);

    // Each bank: its table above its chart.
    for (int bank = 0; bank < Banks; ++bank) {
        auto* group = Named<QGroupBox>(page, QStringLiteral("GrBOBDAdaptBank%1").arg(bank + 1));
        auto* gl = new QVBoxLayout(group);
        gl->setContentsMargins(4, 4, 4, 4);
        auto* table = Named<QTableWidget>(group, QStringLiteral("StGOBDAdaptTableB%1").arg(bank + 1));
        table->setRowCount(TableSize);
        table->setColumnCount(TableSize);
        QStringList numbers;
        for (int i = 1; i <= TableSize; ++i) numbers << QString::number(i);
        table->setHorizontalHeaderLabels(numbers);
        table->setVerticalHeaderLabels(numbers);
        // The tables only display values: no editing, selection or focus.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setFocusPolicy(Qt::NoFocus);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int r = 0; r < TableSize; ++r)
            for (int c = 0; c < TableSize; ++c) {
                auto* item = new QTableWidgetItem(NoValueText());
                item->setTextAlignment(Qt::AlignCenter);
                table->setItem(r, c, item);
            }
        table->setMinimumHeight(140);
        gl->addWidget(table, 2);

        auto* chart = new QCustomPlot(group);
        chart->setObjectName(QStringLiteral("ChtOBDAdaptB%1").arg(bank + 1));
        chart->setMinimumSize(200, 150);
        // One graph per table row, so graph(r) in ShowTable is row r's line across the columns.
        for (int r = 0; r < TableSize; ++r) {
            QCPGraph* g = chart->addGraph();
            g->setPen(QPen(RowColors[r], 2));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(RowColors[r], 1), QBrush(RowColors[r]), 5));
            g->setName(QString::number(r + 1));
        }
        // X covers column numbers 1 to TableSize, with 0.3 of padding so the end points are not
        // clipped.
        chart->xAxis->setRange(0.7, TableSize + 0.3);
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(1);
        chart->xAxis->setTicker(ticker);
        chart->yAxis->setRange(-10, 10);
        chart->legend->setVisible(true);
        chart->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        // Combined with the columns-first fill order, the legend wraps only after TableSize
        // entries, so all the rows' entries sit in one line.
        chart->legend->setWrap(TableSize);
        QFont small = chart->legend->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        chart->legend->setFont(small);
        // The legend goes in a row of its own under the chart: inside it would hide the top rows'
        // lines, which are the largest corrections.
        chart->axisRect()->insetLayout()->take(chart->legend);
        chart->axisRect()->insetLayout()->simplify();
        chart->plotLayout()->addElement(1, 0, chart->legend);
        // The tiny stretch factor keeps the legend's row at minimal height and leaves the rest to
        // the plot.
        chart->plotLayout()->setRowStretchFactor(1, 0.001);
        gl->addWidget(chart, 3);
        root->addWidget(group, 1);
        FGrBBanks[size_t(bank)] = group;
        FTables[size_t(bank)] = table;
        FCharts[size_t(bank)] = chart;
    }

    // Captions and no-value cells are set before binding, so they exist even when Logic or Obd is
    // null and the page stays unbound.
    RetranslateUI();
    ShowTables(true);
    if (!FLogic || !FObd) return;
    TBindingEngine& b = FLogic->Bindings();
    if (TVariable* v = OBDVar(QStringLiteral("OBDConfig_1_EE_isAdaptationEnabled")))
        b.Bind(v, FChBEnable, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    for (size_t i = 0; i < parameters.size(); ++i)
        if (TVariable* v = OBDVar(QString::fromLatin1(parameters[i].Variable)))
            b.Bind(v, FBoxes[i], QStringLiteral("Value"), {boReadWrite, boIntValue}, QStringLiteral("OnChange"));
}

// Null when there is no OBD module or its UI state has no such variable; every caller checks.
TVariable* TPageOBDAdaptation::OBDVar(const QString& Name) const {
    return FObd ? FObd->UIState().Variable(Name) : nullptr;
}

bool TPageOBDAdaptation::EcuConnected() const { return FEcu && FEcu->ModuleCompatible(); }

bool TPageOBDAdaptation::ObdConnected() const { return FObd && FObd->ModuleCompatible(); }

// In off-line mode, the tables count as available whenever an ECU module exists. Otherwise the ECU
// must be compatible and ReleaseFrom('C') must hold.
bool TPageOBDAdaptation::TablesAvailable() const {
    if (!FEcu) return false;
    if (FLogic && FLogic->Mgr().OffLineMode()) return true;
    return EcuConnected() && FEcu->ReleaseFrom('C');
}

// A null action leaves the button's current action in place.
void TPageOBDAdaptation::SetResetAction(QAction* Reset) {
    if (Reset) FBtnReset->setDefaultAction(Reset);
}

void TPageOBDAdaptation::RetranslateUI() {
    FGrBSettings->setTitle(Gettext("OSA - OBD System Adaptation"));
    FChBEnable->setText(Gettext("Enable"));
    FChBEnable->setToolTip(Gettext("Enable/disable OSA - OBD System Adaptation"));
    const auto& parameters = Parameters();
    for (size_t i = 0; i < parameters.size(); ++i) FCaptions[i]->setText(Gettext(parameters[i].Caption));
    for (int bank = 0; bank < Banks; ++bank)
        FGrBBanks[size_t(bank)]->setTitle(Gettext("Bank %1 [%]").arg(bank + 1));
}

// A cell missing from the ECU's UI state reads as 0, and every cell is 0 without an ECU module.
// All reads happen within a single hold of the atomic section.
std::array<TPageOBDAdaptation::TTable, TPageOBDAdaptation::Banks> TPageOBDAdaptation::Snapshot() const {
    std::array<TTable, Banks> out{};
    if (!FEcu) return out;
    TUIStateW5& ui = FEcu->UIState();
    std::lock_guard lock(TVariable::AtomicSection());
    for (int bank = 0; bank < Banks; ++bank)
        for (int r = 0; r < TableSize; ++r)
            for (int c = 0; c < TableSize; ++c) {
                // Names are OBDAdaptTableB<bank>_<row><column>, with the bank counted from 1 and
                // row and column from 0: bank 1, row 2, column 3 gives OBDAdaptTableB1_23.
                TVariable* v = ui.Var(Format("OBDAdaptTableB%d_%d%d", {bank + 1, r, c}));
                out[size_t(bank)][size_t(r * TableSize + c)] = v ? v->IntValue() : 0;
            }
    return out;
}

void TPageOBDAdaptation::ShowTables(bool Force) {
    const bool available = TablesAvailable();
    const auto tables = Snapshot();
    // FShownOnce forces the first drawing, even when the tables equal FShown's initial zeros.
    if (!Force && FShownOnce && available == FShownAvailable && tables == FShown) return;
    FShown = tables;
    FShownAvailable = available;
    FShownOnce = true;
    for (int bank = 0; bank < Banks; ++bank) ShowTable(bank, tables[size_t(bank)], available);
}

void TPageOBDAdaptation::ShowTable(int Bank, const TTable& Values, bool Available) {
    QTableWidget* table = FTables[size_t(Bank)];
    QCustomPlot* chart = FCharts[size_t(Bank)];
    TVariable* maxCorr = OBDVar(QStringLiteral("OBDAdaptMaxCorr_EE"));
    // Cell colours reach full strength at the Max. correction setting. A missing variable gives
    // 25, and a value below 1 counts as 1.
    const int limit = maxCorr ? std::max(1, maxCorr->LockedIntValue()) : 25;
    int largest = 0;
    for (int r = 0; r < TableSize; ++r) {
        QVector<double> x, y;
        for (int c = 0; c < TableSize; ++c) {
            const int value = Values[size_t(r * TableSize + c)];
            QTableWidgetItem* item = table->item(r, c);
            // Unavailable tables show the no-value text on white and give the chart no points, so
            // the old lines disappear.
            const QString text = Available ? QString::number(value) : NoValueText();
            if (item->text() != text) item->setText(text);
            item->setBackground(Available ? CellColor(value, limit) : QColor(Qt::white));
            if (!Available) continue;
            x << c + 1;
            y << value;
            largest = std::max(largest, std::abs(value));
        }
        // The sorted flag is true because x grows with c.
        chart->graph(r)->setData(x, y, true);
    }
    // A symmetric scale in steps of 5 %, never narrower than ±10 %.
    const double half = std::max(10.0, std::ceil((largest + 1) / 5.0) * 5.0);
    chart->yAxis->setRange(-half, half);
    // A queued replot lets both banks' requests share one repaint.
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TPageOBDAdaptation::SetThreadOptions(bool PageActive) {
    // Switches the options of both bank tables on or off with the page's activity.
    if (FLogic) FLogic->Mgr().SwitchThreadOptions({optOBDAdaptTableB1, optOBDAdaptTableB2}, PageActive);
}

void TPageOBDAdaptation::UpdateCyclicValues() { ShowTables(false); }

bool TPageOBDAdaptation::SettingsAction(TSettingsButton Action, bool Perform) {
    const bool obd = ObdConnected();
    // Unlike TablesAvailable, this requires a connected ECU even in off-line mode.
    const bool tables = EcuConnected() && FEcu->ReleaseFrom('C');
    switch (Action) {
    case sbRead:
        // Without Perform, the result says whether the action is possible; with Perform, it says
        // whether the action succeeded.
        if (!obd && !tables) return false;
        if (!Perform) return true;
        {
            bool ok = true;
            // The tables are read even when the settings read fails, and ok stays false
            // afterwards. Because of &&, a failed bank 1 read skips bank 2.
            if (obd) ok = FObd->ReadConfig(TModuleOBD::ConfigSections()) && ok;
            if (tables) ok = FEcu->ReadOBDAdaptTableB1() && FEcu->ReadOBDAdaptTableB2() && ok;
            return ok;
        }
    case sbWrite:
        // The tables are the ECU's own learning: only the settings are written.
        if (!obd) return false;
        return !Perform || FObd->WriteConfig(TModuleOBD::ConfigSections());
    case sbStandard:
        // This page has no standard values.
        return false;
    }
    return false;
}

void TPageOBDAdaptation::UpdateGUIToHardware() {
    const bool obd = ObdConnected();
    FChBEnable->setEnabled(obd);
    for (QSpinBox* b : FBoxes) b->setEnabled(obd);
    // Table enabling follows TablesAvailable, so in off-line mode the tables stay enabled whenever
    // an ECU module exists.
    for (QTableWidget* t : FTables) t->setEnabled(TablesAvailable());
}

void TPageOBDAdaptation::UpdateUI(bool PageActive) {
    // Only while the page is active are the two table sections copied from the device state,
    // before the forced redraw.
    if (PageActive && FLogic)
        for (TSectionName s : {snAppOBDAdaptTableB1, snAppOBDAdaptTableB2})
            FLogic->CopyFromDevState(s, {vcopyReadOnly, vcopyWriteOnly});
    UpdateGUIToHardware();
    ShowTables(true);
}

} // namespace w5
