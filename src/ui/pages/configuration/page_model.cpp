/*
 * Builds the model page: a chart that draws and edits the calibration model, small up/down arrow
 * buttons, and the page that ties the chart to the ECU's model, idle and option variables. Model
 * points come from the ModelPoint variables into the chart (ModelFromVariables). Every chart edit
 * goes through ModelEdited into FModelForWrite under FModelMutex, and CopyModelCoordinates moves
 * that copy into the variables, at once without auto-save and otherwise when a write is due. A set
 * LocalModelManualChange marks an unwritten edit: variable changes then do not redraw over the
 * chart, the warning blinks, and a manual write clears the gas map. UpdateCyclicValues drives the
 * working point, the corrections, the blinking and the auto-verify lock.
 */
#include "ui/pages/configuration/page_model.h"

#include "devices/ecu/module.h"
#include "devices/ecu/ui_state.h"
#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// Blink periods in ms, compared with differences of GetTickCount in UpdateCyclicValues.
constexpr uint32_t SelectionBlinkMs = 400, WarningBlinkMs = 500;
// The right axis shows one unit per left-axis grid step of 3 ms, starting at -7: a left axis of 0
// ... 39 gives a right axis of -7 ... 6.
constexpr double BottomAxisMax = 25, LeftAxisStep = 3, RightAxisMin = -7;
// Room on both sides of the Tb axis, so that the points at its ends show whole.
constexpr double BottomAxisMargin = 0.5;
const QColor ModelColor(Qt::blue);

// Graph s is created with name s and stored at FSeries[s], and the series enumerators index
// FSeries, so this order must follow that enumeration.
const char* const SeriesNames[] = {"MOD_VLINE",  "MOD_HLINE", "MOD_MULTS", "MOD_MAP",  "MOD_ORIG",
                                   "MOD_POINTS", "MOD_ACTUAL", "MOD_REAL", "MOD_CHANGE", "MOD_IDLE",
                                   "MOD_ADAPT",  "MOD_MAP_PETROL", "MOD_S10"};

// ModelVar(3, "Tg") gives "ModelPoint_3_Tg"; IdleVar builds the idle points' names the same way.
QString ModelVar(int Index, const char* Member) {
    return QStringLiteral("ModelPoint_%1_%2").arg(Index).arg(QLatin1String(Member));
}
QString IdleVar(int Index, const char* Member) {
    return QStringLiteral("IdlePoint_%1_%2").arg(Index).arg(QLatin1String(Member));
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name) {
    auto* g = new QGroupBox(Parent);
    g->setObjectName(QString::fromLatin1(Name));
    return g;
}

QLabel* NewLabel(QWidget* Parent, const char* Name) {
    auto* l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

// The graph's data is replaced as a whole; an empty vector clears it.
void SetData(QCPGraph* G, const std::vector<TXY>& Points) {
    QVector<double> k, v;
    for (const TXY& p : Points) {
        k << p.X;
        v << p.Y;
    }
    G->setData(k, v);
}

std::vector<TXY> AsXY(const TModelPoints& M) {
    std::vector<TXY> out;
    for (const TModelPt& p : M) out.push_back({p.Tb, p.Tg});
    return out;
}

} // namespace

// ---------------------------------------------------------------- up/down

TUpDown::TUpDown(QWidget* Parent, const QString& Name) : QWidget(Parent) {
    setObjectName(Name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    FUp = new QToolButton(this);
    FDown = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FUp, FDown}) {
        b->setFixedSize(18, 11);
        // Buttons without focus leave keyboard focus where it was, so the chart keeps its keys.
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
    }
    // Button 0 is up and button 1 is down; the page reads 0 as up.
    connect(FUp, &QToolButton::clicked, this, [this] { emit Clicked(0); });
    connect(FDown, &QToolButton::clicked, this, [this] { emit Clicked(1); });
}

// ---------------------------------------------------------------- chart

TCtlModelChart::TCtlModelChart(QWidget* Parent)
    : TCtlPointChart(Parent, QStringLiteral("CtlModelChart"), QStringLiteral("ChtModel")) {
    // Only the multiplier series uses the right axis; every other series is plotted against Tg on
    // the left axis.
    for (int s = 0; s < SeriesCount; ++s) {
        QCPGraph* g = FPlot->addGraph(FPlot->xAxis, s == MOD_MULTS ? FPlot->yAxis2 : FPlot->yAxis);
        g->setName(QString::fromLatin1(SeriesNames[s]));
        FSeries[size_t(s)] = g;
    }
    auto dots = [](QCPGraph* g, QCPScatterStyle::ScatterShape Shape, const QColor& C, double Size) {
        g->setLineStyle(QCPGraph::lsNone);
        g->setScatterStyle(QCPScatterStyle(Shape, C, C, Size));
    };
    FSeries[MOD_VLINE]->setPen(QPen(QColor(0x40, 0x40, 0xDA)));
    FSeries[MOD_HLINE]->setPen(QPen(Qt::red));
    FSeries[MOD_MULTS]->setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    dots(FSeries[MOD_MAP], QCPScatterStyle::ssDisc, QColor(0xE0, 0x80, 0x00), 6);
    FSeries[MOD_ORIG]->setPen(QPen(QColor(0x60, 0xA0, 0x60), 1, Qt::DotLine));
    FSeries[MOD_POINTS]->setPen(QPen(ModelColor, 3));
    FSeries[MOD_POINTS]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, ModelColor, Qt::white, 8));
    dots(FSeries[MOD_ACTUAL], QCPScatterStyle::ssCrossCircle, Qt::red, 12);
    dots(FSeries[MOD_REAL], QCPScatterStyle::ssCircle, Qt::gray, 5);
    FSeries[MOD_IDLE]->setPen(QPen(QColor(0x00, 0xC0, 0x00), 2));
    FSeries[MOD_ADAPT]->setPen(QPen(Qt::red));
    dots(FSeries[MOD_MAP_PETROL], QCPScatterStyle::ssTriangle, QColor(0x80, 0x40, 0x00), 6);
    dots(FSeries[MOD_S10], QCPScatterStyle::ssPlus, Qt::gray, 5);
    SetSelectionColor(Qt::red);
    // The selection marker stays hidden until Redraw finds a chosen point in edit mode.
    FSeries[MOD_CHANGE]->setVisible(false);
    QSharedPointer<QCPAxisTickerFixed> x(new QCPAxisTickerFixed), y(new QCPAxisTickerFixed);
    x->setTickStep(1);
    y->setTickStep(LeftAxisStep);
    FPlot->xAxis->setTicker(x);
    FPlot->yAxis->setTicker(y);
    FPlot->xAxis->setRange(-BottomAxisMargin, BottomAxisMax + BottomAxisMargin);
    FPlot->yAxis->setRange(0, 39);
    // The same rule as Redraw's: 39 / 3 = 13 units above -7.
    FPlot->yAxis2->setRange(RightAxisMin, RightAxisMin + 39 / LeftAxisStep);
    FPlot->yAxis2->setVisible(true);
    FPlot->setMinimumSize(300, 250);
}

double TCtlModelChart::LeftAxisMax() const { return ModelLeftAxisMax(FModel); }

// The selection is pulled back inside the new model, to -1 when it is empty; nothing is redrawn
// here.
void TCtlModelChart::SetModel(const TModelPoints& Model) {
    FModel = Model;
    if (FChtModelSeries0Idx >= int(FModel.size())) FChtModelSeries0Idx = int(FModel.size()) - 1;
}

void TCtlModelChart::Select(int Index) {
    // Any index outside the model clears the selection.
    FChtModelSeries0Idx = Index >= 0 && Index < int(FModel.size()) ? Index : -1;
    Redraw();
}

void TCtlModelChart::SetEditMode(bool Value) {
    FEditMode = Value;
    // Entering edit mode without a selection picks a point in the middle: 6 points give (6 - 2) /
    // 2 + 1 = 3. With two points or fewer nothing is chosen, and leaving edit mode always clears
    // the choice.
    if (Value && FChtModelSeries0Idx < 0 && FModel.size() > 2) FChtModelSeries0Idx = (int(FModel.size()) - 2) / 2 + 1;
    if (!Value) FChtModelSeries0Idx = -1;
    Redraw();
}

void TCtlModelChart::SetTargets(const std::vector<TXY>& Targets) { SetData(FSeries[MOD_MAP], Targets); }

void TCtlModelChart::SetPetrolClasses(const std::vector<double>& Tb) {
    std::vector<TXY> pts;
    for (double t : Tb) pts.push_back({t, 0});
    SetData(FSeries[MOD_MAP_PETROL], pts);
}

void TCtlModelChart::SetIdle(const TModelPoints& Idle, bool Shown) {
    SetData(FSeries[MOD_IDLE], AsXY(Idle));
    FSeries[MOD_IDLE]->setVisible(Shown);
}

void TCtlModelChart::SetWorkingPoint(double Tb, double Tg) {
    const double top = LeftAxisMax();
    // The top end sits 0.00001 ms to the right of the bottom one, giving the two ends distinct
    // keys; it reaches the current left axis maximum.
    SetData(FSeries[MOD_VLINE], {{Tb, 0}, {Tb + 0.00001, top}});
    // The horizontal line ends at FBottomMax, the right end set by the Max slider.
    SetData(FSeries[MOD_HLINE], {{0, Tg}, {FBottomMax, Tg}});
    SetData(FSeries[MOD_ACTUAL], {{Tb, Tg}});
}

void TCtlModelChart::SetRightAxisVisible(bool Visible) {
    FPlot->yAxis2->setVisible(Visible);
    FSeries[MOD_MULTS]->setVisible(Visible);
}

bool TCtlModelChart::RightAxisVisible() const { return FPlot->yAxis2->visible(); }

// Queued replots run from the event loop, so several changes in a row draw once.
void TCtlModelChart::SetSeriesVisible(TSeries S, bool Visible) {
    FSeries[S]->setVisible(Visible);
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Only the axis changes here; the caller redraws.
void TCtlModelChart::SetBottomMax(double Max) {
    FBottomMax = Max;
    FPlot->xAxis->setRange(-BottomAxisMargin, Max + BottomAxisMargin);
}

void TCtlModelChart::SetSelectionColor(const QColor& Color) {
    // The blink changes the fill only: a dark outline keeps the chosen point marked on the line
    // when the fill is white, where a white square would cut a gap into it.
    FSeries[MOD_CHANGE]->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(QColor(0x20, 0x20, 0x20), 1.5), QBrush(Color), 12));
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TCtlModelChart::SetModelColor(const QColor& Color) {
    FSeries[MOD_POINTS]->setPen(QPen(Color, 3));
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TCtlModelChart::Redraw() {
    SetData(FSeries[MOD_POINTS], AsXY(FModel));
    std::vector<TXY> mults;
    const std::vector<double> m = ModelMultipliers(FModel);
    // Each multiplier is placed at its point's Tb and read on the right axis.
    for (size_t i = 0; i < FModel.size(); ++i) mults.push_back({FModel[i].Tb, m[i]});
    SetData(FSeries[MOD_MULTS], mults);
    // The marker shows only in edit mode with an index inside the model.
    const bool selected = FEditMode && FChtModelSeries0Idx >= 0 && FChtModelSeries0Idx < int(FModel.size());
    FSeries[MOD_CHANGE]->setVisible(selected);
    if (selected) {
        const TModelPt& p = FModel[size_t(FChtModelSeries0Idx)];
        SetData(FSeries[MOD_CHANGE], {{p.Tb, p.Tg}});
    }
    // Right-axis units line up with the left axis' grid lines.
    const double top = LeftAxisMax();
    FPlot->yAxis->setRange(0, top);
    // Example: a left maximum of 43 gives a right axis of -7 ... about 7.33.
    FPlot->yAxis2->setRange(RightAxisMin, RightAxisMin + top / LeftAxisStep);
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

// The page sets OnBeep so the chart's beeps go its way; without it the system beep sounds.
void TCtlModelChart::Beep() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

// Every successful point edit lands here: edit mode goes on, the chart redraws, and then the
// page's ModelEdited copies the model out.
void TCtlModelChart::Changed() {
    if (!FEditMode) FEditMode = true;
    Redraw();
    if (OnModelChanged) OnModelChanged();
}

// The eight keys are consumed and handed to KeyCommand; any other key returns false for the caller
// to handle.
bool TCtlModelChart::EditKey(int Key, Qt::KeyboardModifiers Modifiers) {
    switch (Key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up:
    case Qt::Key_Down: case Qt::Key_Insert: case Qt::Key_Delete:
        KeyCommand(Key, Modifiers);
        return true;
    default: return false;
    }
}

// Hit test and drag step use the same rules as the mouse and key editing: LocateExact's square and
// DragModelPoint's limits.
int TCtlModelChart::PointAt(double X, double Y) const { return LocateExact(FModel, X, Y); }

bool TCtlModelChart::DragPointTo(int Index, double X, double Y) { return DragModelPoint(FModel, Index, X, Y); }

// A drag puts the chart in edit mode and makes the dragged point the chosen one.
void TCtlModelChart::DragStarted(int Index) {
    FEditMode = true;
    Select(Index);
}

void TCtlModelChart::KeyCommand(int Key, Qt::KeyboardModifiers Modifiers) {
    // While auto-verify runs, every key leaves the model alone.
    if (PreventModelChanges) return;
    const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier;
    // Shift makes each point step 1 ms instead of 0.1 ms, and is passed on to move and tilt for
    // their larger step.
    const double step = shift ? 1.0 : ModelResolution;
    if (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown) {
        // Page Up/Down act on the whole model: a move with Ctrl, a tilt without; Page Up means up.
        const auto& handler = ctrl ? OnMoveModel : OnTiltModel;
        if (handler) handler(Key == Qt::Key_PageUp, shift);
        return;
    }
    // A point key with nothing chosen first enters edit mode, which picks a middle point. With two
    // points or fewer there is still none, and the key does nothing.
    if (FChtModelSeries0Idx < 0) SetEditMode(true);
    const int sel = FChtModelSeries0Idx;
    if (sel < 0) return;
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl) {
            // Ctrl+Left/Right only moves the choice, held within the model.
            Select(std::clamp(sel + (Key == Qt::Key_Right ? 1 : -1), 0, int(FModel.size()) - 1));
        } else if (StepModelPointTb(FModel, sel, Key == Qt::Key_Right ? step : -step)) {
            Changed();
        }
        return;
    case Qt::Key_Up:
        // A step up cannot reach the current top of the left axis, so the point stays inside the
        // visible range.
        if (StepModelPointTg(FModel, sel, step, LeftAxisMax())) Changed();
        return;
    case Qt::Key_Down:
        if (StepModelPointTg(FModel, sel, -step, LeftAxisMax())) Changed();
        return;
    case Qt::Key_Insert: {
        // The right mouse button also inserts (MousePress); while it is held, Insert does nothing.
        if (QApplication::mouseButtons() & Qt::RightButton) return;
        const int at = InsertHalfway(FModel, sel);
        // Beeps when the model is full or the chosen point is the last one, which has no next
        // point.
        if (at < 0) return Beep();
        FChtModelSeries0Idx = at;
        Changed();
        return;
    }
    case Qt::Key_Delete:
        if (QApplication::mouseButtons() & Qt::LeftButton) return;
        if (!DeleteModelPoint(FModel, sel)) return Beep();
        // The choice keeps its index, which now holds the following point.
        FChtModelSeries0Idx = std::min(sel, int(FModel.size()) - 1);
        Changed();
        return;
    default: return;
    }
}

void TCtlModelChart::MousePress(QMouseEvent* E) {
    // Focus moves to the plot before the lock is checked, so keys reach the chart even while it is
    // locked.
    FPlot->setFocus(Qt::MouseFocusReason);
    if (PreventModelChanges) return;
    const QPointF pos = PlotPosition(E);
    // The hit is tested in plot coordinates, within ModelHitRadius on both axes.
    const int hit = LocateExact(FModel, pos.x(), pos.y());
    if (E->button() == Qt::LeftButton && hit >= 0) {
        if (E->modifiers() & Qt::ControlModifier) {
            // Ctrl with a left click deletes the hit point, and the first or last point beeps
            // instead. The index is kept until the button is released.
            FChtModelSeries0IdxForDelete = hit;
            if (!DeleteModelPoint(FModel, hit)) return Beep();
            // After the delete nothing is chosen; the release that follows, with Ctrl still held,
            // chooses the point nearest the mouse.
            FChtModelSeries0Idx = -1;
            Changed();
            return;
        }
        StartDrag(hit);
        return;
    }
    // A right click on an empty spot inserts a point at the mouse position and chooses it; a right
    // click on a point does nothing.
    if (E->button() == Qt::RightButton && hit < 0) {
        const int at = InsertModelPoint(FModel, pos.x(), pos.y());
        if (at < 0) return Beep();
        FChtModelSeries0Idx = at;
        Changed();
    }
}

void TCtlModelChart::MouseRelease(QMouseEvent* E) {
    TCtlPointChart::MouseRelease(E);
    FChtModelSeries0IdxForDelete = -1;
    if (PreventModelChanges) return;
    // Releasing with nothing chosen, or with Ctrl held, chooses the point whose Tb range
    // (LocateNearest) holds the mouse.
    if (FChtModelSeries0Idx < 0 || (E->modifiers() & Qt::ControlModifier)) {
        FEditMode = true;
        Select(LocateNearest(FModel, PlotPosition(E).x()));
    }
}

// ---------------------------------------------------------------- page

TPageModel::TPageModel(QWidget* AOwner, TModelPageContext Context) : TBasePage(AOwner), FContext(std::move(Context)) {
    setObjectName(QStringLiteral("PageModel"));
    setWindowTitle(QStringLiteral("PageModel"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(6, 6, 6, 6);

    // The chart, its zoom and its multiplier axis.
    auto* left = new QVBoxLayout;
    // The chart's column takes all spare width, and the right column keeps its natural width.
    root->addLayout(left, 1);
    FChart = new TCtlModelChart(page);
    left->addWidget(FChart, 1);
    auto* under = new QHBoxLayout;
    auto* max = NewLabel(page, "LblMax");
    FTrBMax = new QSlider(Qt::Horizontal, page);
    FTrBMax->setObjectName(QStringLiteral("TrBMax"));
    // The slider sets the right end of the Tb axis, 10 ... 25 ms.
    FTrBMax->setRange(10, 25);
    FTrBMax->setValue(25);
    // The reference line is built up to the slider's value, so it is rebuilt along with the axis.
    connect(FTrBMax, &QSlider::valueChanged, this, [this](int v) {
        FChart->SetBottomMax(v);
        UpdateModelParameters();
        FChart->Redraw();
    });
    under->addWidget(max);
    under->addWidget(FTrBMax, 1);
    FPnlRightAxis = new QWidget(page);
    FPnlRightAxis->setObjectName(QStringLiteral("PnlRightAxis"));
    auto* ra = new QHBoxLayout(FPnlRightAxis);
    ra->setContentsMargins(0, 0, 0, 0);
    FChBMultiplier = new QCheckBox(FPnlRightAxis);
    FChBMultiplier->setObjectName(QStringLiteral("ChBMultiplier"));
    FChBMultiplier->setChecked(true);
    // The checkbox shows and hides the right axis together with the multiplier series.
    connect(FChBMultiplier, &QCheckBox::toggled, FChart, &TCtlModelChart::SetRightAxisVisible);
    ra->addWidget(FChBMultiplier);
    under->addWidget(FPnlRightAxis);
    left->addLayout(under);

    auto* right = new QVBoxLayout;
    root->addLayout(right);

    // Move and tilt.
    FGrBModel = NewGroup(page, "GrBModelCalibration");
    auto* ml = new QGridLayout(FGrBModel);
    FEdtModelMove = new QLineEdit(FGrBModel);
    FEdtModelMove->setObjectName(QStringLiteral("EdtModelMove"));
    FEdtModelTilt = new QLineEdit(FGrBModel);
    FEdtModelTilt->setObjectName(QStringLiteral("EdtModelTilt"));
    FUpDModelMove = new TUpDown(FGrBModel, QStringLiteral("UpDModelMove"));
    FUpDModelTilt = new TUpDown(FGrBModel, QStringLiteral("UpDModelTilt"));
    int row = 0;
    // Both rows share one layout of label, read-only value and up/down buttons; the values change
    // only through the buttons and Page Up/Down.
    for (auto [name, edit, upd] : {std::tuple{"LblModelMove", FEdtModelMove, FUpDModelMove},
                                   std::tuple{"LblModelTilt", FEdtModelTilt, FUpDModelTilt}}) {
        edit->setReadOnly(true);
        edit->setFixedWidth(56);
        edit->setAlignment(Qt::AlignRight);
        ml->addWidget(NewLabel(FGrBModel, name), row, 0);
        ml->addWidget(edit, row, 1);
        ml->addWidget(upd, row, 2);
        ++row;
    }
    // Shift is read when the button is clicked, giving the large step of 1 ms or 10 %.
    const auto shift = [] { return bool(QApplication::keyboardModifiers() & Qt::ShiftModifier); };
    connect(FUpDModelMove, &TUpDown::Clicked, this, [this, shift](int b) { MoveModel(b == 0, shift()); });
    connect(FUpDModelTilt, &TUpDown::Clicked, this, [this, shift](int b) { TiltModel(b == 0, shift()); });
    right->addWidget(FGrBModel);

    // The idle model.
    FGrBIdle = NewGroup(page, "GrBIdleModel");
    auto* il = new QVBoxLayout(FGrBIdle);
    FChBIdleActive = new QCheckBox(FGrBIdle);
    FChBIdleActive->setObjectName(QStringLiteral("OptionUseOnIdleModel"));
    il->addWidget(FChBIdleActive);
    FPnlIdle = new QWidget(FGrBIdle);
    FPnlIdle->setObjectName(QStringLiteral("PnlIdle"));
    auto* ig = new QGridLayout(FPnlIdle);
    ig->setContentsMargins(0, 0, 0, 0);
    ig->addWidget(NewLabel(FPnlIdle, "LblIdleTb"), 0, 1);
    ig->addWidget(NewLabel(FPnlIdle, "LblIdleTg"), 0, 2);
    for (int p = 0; p < 2; ++p) {
        auto* l = new QLabel(QStringLiteral("P%1").arg(p + 1), FPnlIdle);
        ig->addWidget(l, p + 1, 0);
        for (int m = 0; m < 2; ++m) {
            auto* e = new QDoubleSpinBox(FPnlIdle);
            // Named EdtIdleP1Tb, EdtIdleP1Tg, EdtIdleP2Tb and EdtIdleP2Tg; FEdtIdle holds them in
            // that order at p * 2 + m.
            e->setObjectName(QStringLiteral("EdtIdleP%1%2").arg(p + 1).arg(m ? QStringLiteral("Tg") : QStringLiteral("Tb")));
            // The edits allow 0 ... 25 ms in steps of one tenth, the model's resolution.
            e->setRange(0, 25);
            e->setDecimals(1);
            e->setSingleStep(ModelResolution);
            FEdtIdle[size_t(p * 2 + m)] = e;
            ig->addWidget(e, p + 1, m + 1);
        }
    }
    il->addWidget(FPnlIdle);
    right->addWidget(FGrBIdle);

    // The corrections in force.
    FGrBCorrections = NewGroup(page, "GrBActualCorrections");
    auto* cl = new QGridLayout(FGrBCorrections);
    const char* corrNames[] = {"LblCorrPsys", "LblCorrTgas", "LblCorrRpm", "LblCorrVacuum",
                               "LblCorrDOZI", "LblCorrTred", "LblCorrMapCorrs", "LblCorrOSA"};
    // Each correction has a caption label and a value label named after it plus "Value".
    // FCorrections keeps the pairs in corrNames order, which UpdateCyclicValues and
    // UpdateGUIToHardware index by number.
    for (int i = 0; i < 8; ++i) {
        QLabel* caption = NewLabel(FGrBCorrections, corrNames[i]);
        QLabel* value = NewLabel(FGrBCorrections, (QByteArray(corrNames[i]) + "Value").constData());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(60);
        cl->addWidget(caption, i, 0);
        cl->addWidget(value, i, 1);
        FCorrections.emplace_back(caption, value);
    }
    FLblTred = FCorrections[5].first;
    FLblMapCorrs = FCorrections[6].first;
    FLblOSA = FCorrections[7].first;
    // The OSA row and the OBD checkbox start hidden; UpdateGUIToHardware shows the checkbox while
    // no compatible device is connected.
    FCorrections[7].second->hide();
    FLblOSA->hide();
    FChBUseOBD = new QCheckBox(FGrBCorrections);
    FChBUseOBD->setObjectName(QStringLiteral("OptionOBDadaptActive"));
    FChBUseOBD->hide();
    cl->addWidget(FChBUseOBD, 8, 0, 1, 2);
    right->addWidget(FGrBCorrections);

    // The warning of a pending manual change, and Enter/Esc while auto-save is on.
    FPnlWarning = new QWidget(page);
    FPnlWarning->setObjectName(QStringLiteral("PnlWarning"));
    auto* wl = new QVBoxLayout(FPnlWarning);
    FLblWarningCaption = NewLabel(FPnlWarning, "LblWarningCaption");
    FLblWarningCaption->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    FLblWarningText = NewLabel(FPnlWarning, "LblWarningText");
    FLblWarningText->setWordWrap(true);
    wl->addWidget(FLblWarningCaption);
    wl->addWidget(FLblWarningText);
    FPnlWarning->setVisible(false);

    FPnlAutoSave = new QWidget(page);
    FPnlAutoSave->setObjectName(QStringLiteral("PnlAutoSave"));
    auto* al = new QGridLayout(FPnlAutoSave);
    FBtnWrite = new QPushButton(FPnlAutoSave);
    FBtnWrite->setObjectName(QStringLiteral("BtnModelWrite"));
    FBtnCancel = new QPushButton(FPnlAutoSave);
    FBtnCancel->setObjectName(QStringLiteral("BtnModelCancel"));
    al->addWidget(NewLabel(FPnlAutoSave, "LblEnter"), 0, 0);
    al->addWidget(FBtnWrite, 0, 1);
    al->addWidget(NewLabel(FPnlAutoSave, "LblEsc"), 1, 0);
    al->addWidget(FBtnCancel, 1, 1);
    al->setColumnStretch(2, 1); // the buttons keep their own width under the wide chart
    // With auto-save these write or read the model here; without it they call the program's usual
    // write and read.
    connect(FBtnWrite, &QPushButton::clicked, this, [this] { ModelWriteAndUpdate(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { ModelReadAndUpdate(); });
    FPnlAutoSave->setVisible(false);
    // Under the chart, which gives up the room they take: in the narrow right column they would
    // squeeze the groups there on a small screen.
    FLblSelectedPoint = NewLabel(page, "LblSelectedPoint");
    // Under the chart and above the slider row, in the order: chosen point's values, warning,
    // Enter/Esc panel.
    left->insertWidget(1, FLblSelectedPoint);
    left->insertWidget(2, FPnlWarning);
    left->insertWidget(3, FPnlAutoSave);

    FPnlAutoVerify = new QWidget(page);
    FPnlAutoVerify->setObjectName(QStringLiteral("PnlAutoVerify"));
    auto* vl = new QVBoxLayout(FPnlAutoVerify);
    FLblAutoVerify = NewLabel(FPnlAutoVerify, "LblAutoVerify");
    FLblAutoVerify->setWordWrap(true);
    FLblAutoVerify->setStyleSheet(QStringLiteral("font-weight: bold"));
    vl->addWidget(FLblAutoVerify);
    FPnlAutoVerify->setVisible(false);
    right->addWidget(FPnlAutoVerify);
    right->addStretch(1);

    // Edits come back through these: a point edit goes to ModelEdited, and Page Up/Down go to the
    // page's move and tilt, which check the authorisation first.
    FChart->OnModelChanged = [this] { ModelEdited(); };
    FChart->OnMoveModel = [this](bool Up, bool Shift) { MoveModel(Up, Shift); };
    FChart->OnTiltModel = [this](bool Up, bool Shift) { TiltModel(Up, Shift); };
    FChart->OnBeep = [this] { Beep(); };

    // Runs before any binding and finds the labels just created by their names.
    RetranslateUI();

    // Without logic or module the page gets no bindings, and U finds no variable anyway.
    if (!FContext.Logic || !FContext.Module) return;
    TBindingEngine& b = FContext.Logic->Bindings();
    // A model variable that changes (read, standard values, set model) redraws the model from the
    // variables; the idle points redraw without touching the model being edited.
    for (int i = 0; i < ModelMaxPoints; ++i)
        for (const char* m : {"Tb", "Tg"})
            if (TVariable* v = U(ModelVar(i, m)))
                b.BindReadOnly(v, FChart, [this](const TVariableChange&) {
                    if (!ManualChange()) DrawModelChart(true);
                });
    // The idle edits are bound read-write, so a changed value goes to its variable.
    for (int p = 0; p < 2; ++p)
        for (int m = 0; m < 2; ++m)
            if (TVariable* v = U(IdleVar(p, m ? "Tg" : "Tb")))
                b.Bind(v, FEdtIdle[size_t(p * 2 + m)], QStringLiteral("Value"), {boReadWrite, boDoubleValue},
                       QStringLiteral("OnChange"));
    if (TVariable* idle = U(QStringLiteral("OptionUseOnIdleModel"))) {
        b.Bind(idle, FChBIdleActive, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
        // A second binding on the option shows the idle panel while it is on and redraws the idle
        // line.
        b.BindReadOnly(idle, FPnlIdle, [this](const TVariableChange&) { UpdateIdleEdits(); });
    }
    if (TVariable* obd = U(QStringLiteral("OptionOBDadaptActive")))
        b.Bind(obd, FChBUseOBD, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
}

// Null without a module; every caller tests the result.
TVariable* TPageModel::U(const QString& Name) const {
    return FContext.Module ? FContext.Module->UIState().Var(Name) : nullptr;
}

void TPageModel::Beep() {
    if (FContext.Beep) FContext.Beep();
    else QApplication::beep();
}

void TPageModel::RetranslateUI() {
    FGrBModel->setTitle(Gettext("Model Calibration"));
    FGrBIdle->setTitle(Gettext("Idle model calibration"));
    FGrBCorrections->setTitle(Gettext("Actual corrections value [%]"));
    // Labels without a field of their own are found by object name anywhere on the page.
    auto label = [this](const char* Name) { return PnlPage()->findChild<QLabel*>(QString::fromLatin1(Name)); };
    label("LblModelMove")->setText(Gettext("Move [ms]"));
    label("LblModelTilt")->setText(Gettext("Tilt [%]"));
    for (QWidget* w : std::initializer_list<QWidget*>{label("LblModelMove"), FEdtModelMove, FUpDModelMove})
        w->setToolTip(Gettext("Model Move [ms]"));
    for (QWidget* w : std::initializer_list<QWidget*>{label("LblModelTilt"), FEdtModelTilt, FUpDModelTilt})
        w->setToolTip(Gettext("Model Tilt [%]"));
    FChBIdleActive->setText(Gettext("Active"));
    label("LblIdleTb")->setText(Gettext("Tb [ms]"));
    label("LblIdleTg")->setText(Gettext("Tg [ms]"));
    label("LblMax")->setText(Gettext("Max"));
    FChBMultiplier->setText(Gettext("Multiplier"));
    FChBUseOBD->setText(Gettext("Use OBD corrections"));
    const QString captions[] = {Gettext("Psys"),       Gettext("Tgas"),     Gettext("RPM"),
                                Gettext("Vacuum"),     Gettext("DOZI"),     Gettext("Red. temp."),
                                Gettext("Correct. map B1/B2"), Gettext("OSA B1/B2")};
    // The captions follow FCorrections' order; index 4 is the DOZI row.
    for (size_t i = 0; i < FCorrections.size(); ++i) FCorrections[i].first->setText(captions[i]);
    FCorrections[4].first->setToolTip(Gettext("Corrections DOZI - Map On-board System Adaptation"));
    FLblWarningCaption->setText(Gettext("Warning!"));
    FLblWarningText->setText(Gettext("Changing model invalidates GAS map, it will be cleared after writing settings."));
    label("LblEnter")->setText(Gettext("Enter ="));
    label("LblEsc")->setText(Gettext("Esc ="));
    FBtnWrite->setText(Gettext("Write"));
    FBtnCancel->setText(Gettext("Cancel"));
    FLblAutoVerify->setText(Gettext("Auto-Setup verification in progress") + QStringLiteral("\n\n") +
                            Gettext("Drive car in specific RPM range, chosen for collecting map points and in high "
                                    "load (vacuum > 0.7 bar)"));
    QCustomPlot* plot = FChart->Plot();
    plot->xAxis->setLabel(Gettext("Tb [msec]"));
    plot->yAxis->setLabel(Gettext("Tg [msec]"));
    plot->yAxis2->setLabel(Gettext("Multiplier"));
    plot->setToolTip(Gettext("Petrol injection time") + QStringLiteral(" / ") + Gettext("Gas injection time"));
    FChBMultiplier->setToolTip(Gettext("Multiplier for gas/petrol time"));
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// A nonzero LocalModelManualChange marks a chart edit not yet written; a missing variable counts
// as none.
bool TPageModel::ManualChange() const {
    TVariable* v = U(QStringLiteral("LocalModelManualChange"));
    return v && v->LockedIntValue() != 0;
}

// The flag is the page's own bookkeeping, no settings edit.
void TPageModel::SetManualChange(bool Value) {
    TVariable* v = U(QStringLiteral("LocalModelManualChange"));
    if (!v) return;
    // The guard and the atomic section cover the write, and the value is written only when it
    // differs, so repeated calls with the same value change nothing.
    TChangesUnmonitored unmonitored(FContext.Logic);
    std::lock_guard lock(TVariable::AtomicSection());
    if (v->IntValue() != int(Value)) v->SetIntValue(Value);
}

TModelPoints TPageModel::ModelFromVariables() const {
    // Slots without variables become ModelInvalidTime points. Like any time outside 0 ... 30000
    // ms, such a point ends the model there (ValidModelPoints).
    std::array<TModelPt, ModelMaxPoints> points{};
    // All reads happen in one atomic section, so the model comes from one moment.
    std::lock_guard lock(TVariable::AtomicSection());
    for (int i = 0; i < ModelMaxPoints; ++i) {
        TVariable *tb = U(ModelVar(i, "Tb")), *tg = U(ModelVar(i, "Tg"));
        points[size_t(i)] = tb && tg ? TModelPt{tb->DoubleValue(), tg->DoubleValue()}
                                     : TModelPt{ModelInvalidTime, ModelInvalidTime};
    }
    return ValidModelPoints(points);
}

void TPageModel::CopyModelCoordinates() {
    TModelPoints model;
    {
        // The chart's copy is taken under FModelMutex, and that lock is released before the
        // variables' section is taken, so this function never holds the two together.
        std::lock_guard lock(FModelMutex);
        model = FModelForWrite;
    }
    std::lock_guard lock(TVariable::AtomicSection());
    for (int i = 0; i < ModelMaxPoints; ++i) {
        TVariable *tb = U(ModelVar(i, "Tb")), *tg = U(ModelVar(i, "Tg"));
        if (!tb || !tg) continue;
        if (i >= int(model.size())) {
            // Past the model: switched off, as the ECU knows it.
            tb->SetRawData({0xFF, 0xFF}, true);
            tg->SetRawData({0xFF, 0xFF}, true);
            continue;
        }
        // Only a finite time at the model's resolution reaches the ECU; anything else keeps the
        // variable's value.
        if (const std::optional<double> t = ModelTime(model[size_t(i)].Tb)) tb->SetDoubleValue(*t);
        // Example: a tilted Tg of 9.90099 reaches the variable as 9.9, while the chart keeps the
        // unrounded value.
        if (const std::optional<double> t = ModelTime(model[size_t(i)].Tg)) tg->SetDoubleValue(*t);
    }
}

// Every edit in the chart ends here, whether from keys, mouse, move or tilt.
void TPageModel::ModelEdited() {
    {
        std::lock_guard lock(FModelMutex);
        // The write copy is set first, so any later write or copy takes this edit.
        FModelForWrite = FChart->Model();
    }
    // Marks the edit as pending, so from now on variable changes no longer redraw over the chart.
    SetManualChange(true);
    if (!FChart->EditMode()) FChart->SetEditMode(true);
    UpdateModelParameters();
    // Without auto-save the variables are the model; the usual write takes them.
    if (!AutoSave()) CopyModelCoordinates();
    // With auto-save the variables keep the old model until a write, or leaving the page, copies
    // the chart in.
    FChart->Redraw();
}

void TPageModel::MoveModel(bool Up, bool Shift) {
    // An unauthorised move beeps before anything else; a locked chart ignores it silently.
    if (FContext.AuthorizedStandardAction && !FContext.AuthorizedStandardAction()) return Beep();
    if (FChart->PreventModelChanges) return;
    TModelPoints m = FChart->Model();
    // The qualifier reaches the free function, which this member of the same name hides.
    w5::MoveModel(m, (Up ? 1 : -1) * (Shift ? 1.0 : ModelResolution));
    FChart->SetModel(m);
    FChart->SetEditMode(true);
    ModelEdited();
}

void TPageModel::TiltModel(bool Up, bool Shift) {
    if (FContext.AuthorizedStandardAction && !FContext.AuthorizedStandardAction()) return Beep();
    if (FChart->PreventModelChanges) return;
    TModelPoints m = FChart->Model();
    // Up multiplies by 1.1 with Shift and 1.01 without, and down divides by the same. Example: Tg
    // 10 becomes 10.1 up and about 9.901 down; point 0 never changes.
    const double f = Shift ? 1.1 : 1.01;
    w5::TiltModel(m, Up ? f : 1 / f);
    FChart->SetModel(m);
    FChart->SetEditMode(true);
    ModelEdited();
}

void TPageModel::UpdateModelParameters() {
    const TModelParameters p = ModelParameters(FChart->Model(), FTrBMax->value());
    // The slope is left on the chart in LocalCalculatedTilt.
    FChart->LocalCalculatedTilt = p.Slope;
    // The reference line goes in the MOD_ORIG series and reaches one past the slider's value.
    SetData(FChart->Series(TCtlModelChart::MOD_ORIG), p.ReferenceLine);
    // With no model points, the move shows the variable's own text for point 0's Tg and the tilt
    // stays blank.
    if (FChart->Model().empty()) {
        TVariable* tg = U(ModelVar(0, "Tg"));
        FEdtModelMove->setText(tg ? tg->LockedFormatted() : QString());
        FEdtModelTilt->setText(QString());
        return;
    }
    // One decimal: a slope of 1.25 shows as a tilt of 25.0.
    FEdtModelMove->setText(QString::asprintf("%.1f", p.Move));
    FEdtModelTilt->setText(QString::asprintf("%.1f", p.TiltPercent));
}

void TPageModel::UpdateIdleEdits() {
    TVariable* idle = U(QStringLiteral("OptionUseOnIdleModel"));
    const bool on = idle && idle->LockedIntValue() != 0;
    FPnlIdle->setVisible(on);
    // Idle changes redraw the idle line without reloading the model.
    DrawModelChart(false);
}

void TPageModel::DrawModelChart(bool RefreshPoints) {
    // Reloading replaces both the chart's model and the write copy with the variables' model, so
    // an unwritten edit is dropped; false keeps the chart's points as they are.
    if (RefreshPoints) {
        FChart->SetModel(ModelFromVariables());
        std::lock_guard lock(FModelMutex);
        FModelForWrite = FChart->Model();
    }
    TModelPoints idle;
    bool idleOn = false;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        for (int p = 0; p < 2; ++p) {
            TVariable *tb = U(IdleVar(p, "Tb")), *tg = U(IdleVar(p, "Tg"));
            if (tb && tg) idle.push_back({tb->DoubleValue(), tg->DoubleValue()});
        }
        TVariable* on = U(QStringLiteral("OptionUseOnIdleModel"));
        idleOn = on && on->IntValue() != 0;
    }
    // The idle line shows only while the idle option is on and auto-verify does not lock the
    // model.
    FChart->SetIdle(idle, idleOn && !FChart->PreventModelChanges);
    UpdateModelParameters();
    FChart->Redraw();
}

std::vector<TMapPointData> TPageModel::MapPoints(bool Gas) const {
    std::vector<TMapPointData> out;
    if (!FContext.Module) return out;
    TUIStateW5& ui = FContext.Module->UIState();
    std::lock_guard lock(TVariable::AtomicSection());
    TVariable* last = ui.Var(Gas ? QStringLiteral("LocalLastGasMapPointIdx") : QStringLiteral("LocalLastPetrolMapPointIdx"));
    const auto& map = Gas ? ui.FMapGas : ui.FMapPetrol;
    // The count of collected points is clamped to 0 ... map size, so a negative or too large index
    // variable cannot reach past the map; all reads happen in the one atomic section.
    const int count = std::clamp(last ? last->IntValue() : 0, 0, int(map.size()));
    for (int i = 0; i < count; ++i) {
        const TMapPoint& p = *map[size_t(i)];
        out.push_back({p.Tb()->DoubleValue(), p.PcolClass()->IntValue(), p.LocalPcol()->DoubleValue()});
    }
    return out;
}

void TPageModel::CalculateAndSetModel2(bool Set) {
    const std::vector<TMapPointData> petrol = MapPoints(false), gas = MapPoints(true);
    // The counts are remembered, so UpdateCyclicValues reruns this when either map changes size.
    FPetrolCount = int(petrol.size());
    FGasCount = int(gas.size());
    // Targets come from the original model held in the UI state, not from the model being edited;
    // ValidModelPoints later stops at its first invalid slot.
    std::array<TModelPt, ModelMaxPoints> original{};
    if (FContext.Module) {
        std::lock_guard lock(TVariable::AtomicSection());
        const TUIStateW5& ui = FContext.Module->UIState();
        for (int i = 0; i < ModelMaxPoints; ++i)
            original[size_t(i)] = {ui.FOriginalModel[size_t(i)].Tb, ui.FOriginalModel[size_t(i)].Tg};
    }
    FTargets = CalculateTargetPoints(petrol, gas, original);
    FChart->SetTargets(FTargets);
    // The petrol class averages are drawn as marks along the Tb axis at Tg 0.
    std::vector<double> classes;
    for (const TTemplateEntry& e : CalculateTemplate(petrol))
        if (e.Count > 0) classes.push_back(e.Average);
    FChart->SetPetrolClasses(classes);
    FChart->Redraw();
    // Without Set, or with no target at all, only the display changes.
    if (!Set || FTargets.empty()) return;

    // The fit always starts from the original model, so the same maps give the same fitted model
    // each time.
    const TModelFit fit = FitModel(original, FTargets);
    FChart->SetModel(fit.Model);
    // A fitted model is no edit: edit mode goes off, and the manual flag is left as it was.
    FChart->SetEditMode(false);
    {
        std::lock_guard lock(FModelMutex);
        FModelForWrite = fit.Model;
    }
    {
        // The controller writes the model at once: no auto-save write of it as well.
        TChangesUnmonitored unmonitored(FContext.Logic);
        CopyModelCoordinates();
    }
    // false keeps the fitted points in the chart; only the idle line and the parameters are
    // refreshed.
    DrawModelChart(false);
}

void TPageModel::DoSetModel() { CalculateAndSetModel2(true); }

void TPageModel::SetThreadOptions(bool PageActive) {
    // The petrol and gas map options are switched on with the page and off when it goes.
    if (FContext.Logic) FContext.Logic->Mgr().SwitchThreadOptions({optMapPetrol, optMapGas}, PageActive);
    if (FContext.ClearAutoSaveOverride) FContext.ClearAutoSaveOverride();
    // A remembered edit is forgotten when the page goes, so the next UpdateUI judges the flag by
    // the chart's edit mode alone.
    if (!PageActive) FRememberedEdit = false;
    if (FContext.EnableHiddenModelActions) FContext.EnableHiddenModelActions(PageActive, PageActive);
    if (FContext.RunRpmBeep) FContext.RunRpmBeep(PageActive);
    // An edit left in the chart is written when the page goes: the page itself is queued, since
    // the write that a change starts would go to whichever page is active by then.
    if (!PageActive && AutoSave() && ManualChange() && FContext.Logic) {
        // FManualWrite makes the next sbWrite in SettingsAction a manual one, which copies the
        // chart and clears the gas map once the write succeeds.
        FManualWrite = true;
        {
            TChangesUnmonitored unmonitored(FContext.Logic);
            CopyModelCoordinates();
        }
        FContext.Logic->Mgr().AddPendingSettingsWrite(this, 0);
    }
}

void TPageModel::UpdateUI(bool PageActive) {
    // Activation first brings both model sections from the device state into the variables.
    if (PageActive && FContext.Logic) {
        FContext.Logic->CopyFromDevState(snAppCalibrModel, vcopyAll);
        FContext.Logic->CopyFromDevState(snAppModel, vcopyAll);
    }
    // An edit survives an update only while the manual flag is set and either the chart is editing
    // or the edit was remembered; otherwise the flag is cleared and the chart reloaded.
    const bool editing = ManualChange() && (FRememberedEdit || FChart->EditMode());
    if (!editing) {
        SetManualChange(false);
        FChart->SetEditMode(false);
    }
    DrawModelChart(!editing);
    // FRememberedEdit counts for one update only.
    FRememberedEdit = false;
    // Targets are recomputed for the display, without setting the model.
    CalculateAndSetModel2(false);
    UpdateIdleEdits();
}

void TPageModel::ModelReadAndUpdate() {
    // Without auto-save, Esc is the program's ordinary read.
    if (!AutoSave()) {
        if (FContext.ReadSettings) FContext.ReadSettings();
        return;
    }
    if (!FContext.Logic || !FContext.Module) return;
    {
        // The guards last for the block, so both status texts and the read run inside them.
        TTimersStopped timers(*FContext.Logic, QStringLiteral("ModelRead"));
        TWaitCursor cursor(*FContext.Logic);
        if (FContext.ShowStatus) FContext.ShowStatus(true, Gettext("Reading settings..."));
        SettingsAction(sbRead, true);
        if (FContext.ShowStatus) FContext.ShowStatus(false, QString());
    }
    // After the read the settings count as unmodified, and the chart shows the model just read.
    if (FContext.Logic->UIState()) FContext.Logic->UIState()->SetModified(false);
    DrawModelChart(true);
}

void TPageModel::ModelWriteAndUpdate() {
    if (!AutoSave()) {
        if (FContext.WriteSettings) FContext.WriteSettings();
        return;
    }
    if (!FContext.Logic || !FContext.Module) return;
    // Checked only on the auto-save path; without auto-save the program's own write decides.
    if (FContext.AuthorizedStandardAction && !FContext.AuthorizedStandardAction()) return Beep();
    {
        TTimersStopped timers(*FContext.Logic, QStringLiteral("ModelWrite"));
        TWaitCursor cursor(*FContext.Logic);
        if (FContext.ShowStatus) FContext.ShowStatus(true, Gettext("Writing settings..."));
        // Enter writes the chart: a manual write, which also clears the gas map learned with the
        // old model. The write itself is this one, not an auto-save write of the copy.
        FManualWrite = true;
        {
            TChangesUnmonitored unmonitored(FContext.Logic);
            SettingsAction(sbWrite, true);
        }
        if (FContext.ShowStatus) FContext.ShowStatus(false, QString());
    }
    if (FContext.Logic->UIState()) FContext.Logic->UIState()->SetModified(false);
    // The edit is written: flag off, edit mode off, and the chart reloaded from the variables.
    SetManualChange(false);
    FChart->SetEditMode(false);
    DrawModelChart(true);
}

bool TPageModel::SettingsAction(TSettingsButton Action, bool Perform) {
    TModuleW5* module = FContext.Module;
    // With Perform false this only answers whether the action exists here: read, write and
    // standard values, given a module.
    if (!Perform) return module != nullptr && (Action == sbRead || Action == sbWrite || Action == sbStandard);
    if (!module) return false;
    // Controls are touched only when running on the user-interface thread.
    const bool mainThread = FContext.Logic && FContext.Logic->IsMainThread();
    switch (Action) {
    case sbRead: {
        // The model is read only when the calibration section was; the manual flag is cleared even
        // on failure.
        const bool ok = module->ReadCalibrationParams({snAppCalibrModel}) && module->ReadModel();
        SetManualChange(false);
        if (mainThread) FChart->SetEditMode(false);
        return ok;
    }
    case sbWrite: {
        // Also the worker's auto-save write: no control is touched here.
        // Auto-save is switched off on the user-interface thread, which then writes there.
        const bool disabling = mainThread && FContext.AutoSaveDisabling && FContext.AutoSaveDisabling();
        // A write counts as manual while auto-save is being switched off, while standard values
        // wait, when a manual write was asked for, or whenever auto-save is off.
        const bool manualWrite = disabling || FStandardPending ||
                                 FManualWrite || !AutoSave();
        // keep: an auto-save write with no manual trigger.
        const bool keep = AutoSave() && !manualWrite;
        const bool manual = ManualChange();
        // Only a manual write of a pending edit copies the chart into the variables first; an
        // auto-save write takes the variables as they are.
        if (manual && manualWrite) CopyModelCoordinates();
        // The model is written only when the calibration section was.
        const bool ok = module->WriteCalibrationParams({snAppCalibrModel}) && module->WriteModel();
        // The gas map was learned with the old model; it goes only when the new one went in.
        if (ok && manual && manualWrite && FContext.ClearGasMap) FContext.ClearGasMap();
        // An auto-save write puts the flag back to its value from before the write, so a pending
        // chart edit stays marked.
        if (keep && !FStandardPending) SetManualChange(manual);
        // Both one-shot flags are cleared after every write, successful or not.
        FManualWrite = false;
        FStandardPending = false;
        return ok;
    }
    case sbStandard:
        if (!FContext.Logic) return false;
        FContext.Logic->SetStandardSettings(TSectionNames{snAppCalibrModel, snAppModel});
        // With auto-save the standard values wait for the next write, which then counts as manual.
        if (AutoSave()) FStandardPending = true;
        // Standard values count as a manual change, so the write that takes them clears the gas
        // map once it succeeds.
        SetManualChange(true);
        // Only on the user-interface thread does the chart show the standard model at once.
        if (mainThread) {
            FChart->SetEditMode(false);
            DrawModelChart(true);
        }
        return true;
    }
    return false;
}

void TPageModel::UpdateAutoVerify() {
    const bool connected = FContext.Logic && FContext.Logic->Mgr().DeviceCompatible();
    TVariable *enabled = U(QStringLiteral("OptionAutoVerifyEnabled")), *ready = U(QStringLiteral("IdlePointIsReady"));
    // Verification runs while a compatible device is connected, the auto-verify option is on and
    // the idle point is ready (above 0).
    const bool verifying = connected && enabled && ready && enabled->LockedIntValue() != 0 && ready->LockedIntValue() > 0;
    // Nothing to do when the lock and the panel's visibility already match.
    if (verifying == FChart->PreventModelChanges && FPnlAutoVerify->isHidden() != verifying) return;
    FChart->PreventModelChanges = verifying;
    FPnlAutoVerify->setVisible(verifying);
    // While verifying, the editable series are hidden; afterwards the multipliers come back only
    // if the right axis is shown.
    for (auto s : {TCtlModelChart::MOD_POINTS, TCtlModelChart::MOD_MULTS, TCtlModelChart::MOD_IDLE,
                   TCtlModelChart::MOD_ADAPT, TCtlModelChart::MOD_CHANGE})
        FChart->Series(s)->setVisible(!verifying && (s != TCtlModelChart::MOD_MULTS || FChart->RightAxisVisible()));
    const QString hint = verifying ? Gettext("Auto-Setup verification in progress") : QString();
    for (QGroupBox* g : {FGrBModel, FGrBIdle}) {
        g->setEnabled(!verifying);
        g->setToolTip(hint);
    }
    // The move and tilt values and their buttons are hidden while verifying.
    for (QWidget* w : std::initializer_list<QWidget*>{FEdtModelMove, FEdtModelTilt, FUpDModelMove, FUpDModelTilt})
        w->setVisible(!verifying);
    DrawModelChart(false);
}

void TPageModel::UpdateCyclicValues() {
    if (!FContext.Module) return;
    double tb = 0, tg = 0;
    std::array<int, 10> corr{};
    int petrol = 0, gas = 0;
    {
        // All values are read in one atomic section, and the widgets are updated after it is left.
        std::lock_guard lock(TVariable::AtomicSection());
        auto d = [this](const char* Name) {
            TVariable* v = U(QString::fromLatin1(Name));
            return v ? v->DoubleValue() : 0.0;
        };
        tb = d("RealAvgTb");
        tg = d("RealAvgTg");
        const char* names[] = {"RealActualPsysCorrVal",      "RealActualTgasCorrVal",      "RealActualRpmCorrVal",
                               "RealActualPcolCorrVal",      "RealActualMapAdaptCorrVal",  "RealActualTredCorrVal",
                               "RealActualMapCorrsBank1Val", "RealActualMapCorrsBank2Val", "RealActualOBDAdaptCorrValB1",
                               "RealActualOBDAdaptCorrValB2"};
        // Corrections are shown as whole numbers, truncated by the int conversion.
        for (size_t i = 0; i < corr.size(); ++i) corr[i] = int(d(names[i]));
        petrol = int(d("LocalLastPetrolMapPointIdx"));
        gas = int(d("LocalLastGasMapPointIdx"));
    }
    FChart->SetWorkingPoint(tb, tg);
    // Slots 0 ... 5 show one value each; slot 6 shows the two map-correction banks and slot 7 the
    // two OBD adaptation banks, as B1/B2.
    for (size_t i = 0; i < 6; ++i) FCorrections[i].second->setText(QString::number(corr[i]));
    FCorrections[6].second->setText(QStringLiteral("%1/%2").arg(corr[6]).arg(corr[7]));
    FCorrections[7].second->setText(QStringLiteral("%1/%2").arg(corr[8]).arg(corr[9]));
    // A change in either map's point count recomputes the targets, without setting the model.
    if (petrol != FPetrolCount || gas != FGasCount) CalculateAndSetModel2(false);

    const uint32_t now = GetTickCount();
    const bool manual = ManualChange();
    // Unsigned subtraction keeps the interval right across a wrap of the tick counter.
    if (FChart->Series(TCtlModelChart::MOD_CHANGE)->visible() && now - FSelectionTick >= SelectionBlinkMs) {
        FSelectionTick = now;
        FSelectionRed = !FSelectionRed;
        const bool red = FSelectionRed;
        const bool editActive = FChart->EditMode() && (FChart->Plot()->hasFocus() || FBtnWrite->hasFocus());
        // With a pending edit the marker blinks red and white every 400 ms. Otherwise it is white
        // while the chart or the Write button has focus in edit mode, and red when not.
        FChart->SetSelectionColor(manual ? (red ? QColor(Qt::red) : QColor(Qt::white))
                                         : (editActive ? QColor(Qt::white) : QColor(Qt::red)));
    }
    ShowSelectedPoint();
    const bool connected = FContext.Logic && FContext.Logic->Mgr().DeviceCompatible();
    FPnlWarning->setVisible(manual);
    // While an edit is pending and a device is connected, the caption and the model line blink
    // every 500 ms; once the flag clears, both are restored.
    if (manual && connected && now - FWarningTick >= WarningBlinkMs) {
        FWarningTick = now;
        FWarningBlink = !FWarningBlink;
        FLblWarningCaption->setText(FWarningBlink ? QStringLiteral(" ") : Gettext("Warning!"));
        FChart->SetModelColor(FWarningBlink ? QColor(Qt::white) : ModelColor);
    } else if (!manual && FWarningBlink) {
        FWarningBlink = false;
        FLblWarningCaption->setText(Gettext("Warning!"));
        FChart->SetModelColor(ModelColor);
    }
    // The Write button is bold while an edit is pending; the font is set only when that changes.
    QFont f = FBtnWrite->font();
    if (f.bold() != manual) {
        f.setBold(manual);
        FBtnWrite->setFont(f);
    }
    // The Enter/Esc panel shows with auto-save in edit mode, unless the auto-verify panel is
    // showing while connected.
    FPnlAutoSave->setVisible(AutoSave() && FChart->EditMode() && (FPnlAutoVerify->isHidden() || !connected));
    // Runs on every cycle and returns early when nothing changed.
    UpdateAutoVerify();
}

// The chosen point's values, which the chart shows only as a position.
void TPageModel::ShowSelectedPoint() {
    const int i = FChart->Selected();
    const TModelPoints& model = FChart->Model();
    // Text appears only while the marker is shown for an index inside the model; otherwise the
    // line is empty.
    const bool shown = FChart->Series(TCtlModelChart::MOD_CHANGE)->visible() && i >= 0 && i < int(model.size());
    QString text;
    if (shown)
        text = Gettext("Tb = %1 ms, Tg = %2 ms")
                   .arg(model[size_t(i)].Tb, 0, 'f', 1).arg(model[size_t(i)].Tg, 0, 'f', 1);
    // The label is set only when its text changes.
    if (FLblSelectedPoint->text() != text) FLblSelectedPoint->setText(text);
    // The line keeps its height while nothing is chosen, so the chart does not jump.
    FLblSelectedPoint->setMinimumHeight(FLblSelectedPoint->fontMetrics().height());
}

void TPageModel::UpdateGUIToHardware() {
    const bool connected = FContext.Logic && FContext.Logic->Mgr().DeviceCompatible();
    // Without a compatible device every feature counts as available, so nothing is greyed out
    // offline.
    const bool fromB = !connected || (FContext.Module && FContext.Module->ReleaseFrom('B'));
    const bool fromC = !connected || (FContext.Module && FContext.Module->ReleaseFrom('C'));
    const QString hintB = fromB ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0B");
    const QString hintC = fromC ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0C");
    // The idle group is also disabled while auto-verify locks the model.
    FGrBIdle->setEnabled(fromB && !FChart->PreventModelChanges);
    FGrBIdle->setToolTip(hintB);
    // The map-correction row needs release B, and the reducer-temperature and OSA rows need
    // release C.
    for (size_t i : {size_t(6)}) {
        FCorrections[i].first->setEnabled(fromB);
        FCorrections[i].first->setToolTip(hintB);
    }
    for (size_t i : {size_t(5), size_t(7)}) {
        FCorrections[i].first->setEnabled(fromC);
        FCorrections[i].first->setToolTip(hintC);
    }
    FChBUseOBD->setVisible(!connected);
}

} // namespace w5
