/*
 * Shows and edits one lambda emulation curve of three points on a chart, beside its type, its
 * point edits and the live input and output. TCtlLambdaChart keeps the points, the probe range, an
 * optional live point and the selected point, and every setter that changes them calls Redraw,
 * which fits both axes to one common span. A mouse drag or arrow key moves a point, records it in
 * FEdited and emits PointEdited. The page's bindings then write that point into its UI-state
 * variable and set the chart to whatever value the variable kept. The probe type sets the axes'
 * range, and the readings move the live mark through ShowLive.
 */
#include "ui/pages/inout/page_inout_emulation.h"

#include "devices/aio/module.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/pages/inout/page_inout.h"

#include <qcustomplot.h>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// A point is under the mouse within this many pixels.
constexpr double HitPixels = 9;
// Colour of the curve's line and of its square markers.
const QColor CurveColor(Qt::blue);

template <class T> T* Named(QWidget* Parent, const QString& Name) {
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// Appends the unit in brackets, for example "Probe (measured) [V]".
QString WithVolts(const QString& Text) { return Text + QStringLiteral(" [") + Gettext("V") + QLatin1Char(']'); }

} // namespace

// ---------------------------------------------------------------- chart

TCtlLambdaChart::TCtlLambdaChart(QWidget* Parent)
    : TCtlPointChart(Parent, QStringLiteral("CtlLambdaChart"), QStringLiteral("ChtLambda")) {
    // The pass-through line first, under everything: where a point leaves it the output differs
    // from the probe.
    FIdentity = FPlot->addGraph();
    FIdentity->setName(QStringLiteral("EMU_IDENTITY"));
    FIdentity->setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
    // A curve, not a graph: the guide turns back on its own keys.
    FLiveGuide = new QCPCurve(FPlot->xAxis, FPlot->yAxis);
    FLiveGuide->setName(QStringLiteral("EMU_LIVE_GUIDE"));
    FLiveGuide->setPen(QPen(QColor(0xE0, 0x40, 0x40), 1, Qt::DashLine));
    // A thick line through square markers, drawn over the identity line and the live guide.
    FCurve = FPlot->addGraph();
    FCurve->setName(QStringLiteral("EMU_POINTS"));
    FCurve->setPen(QPen(CurveColor, 3));
    FCurve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, CurveColor, Qt::white, 9));
    // The selected point is redrawn as a larger red square with no line.
    FChosen = FPlot->addGraph();
    FChosen->setName(QStringLiteral("EMU_CHOSEN"));
    FChosen->setLineStyle(QCPGraph::lsNone);
    FChosen->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(QColor(0x20, 0x20, 0x20), 1.5), QBrush(Qt::red), 12));
    FLiveMark = FPlot->addGraph();
    FLiveMark->setName(QStringLiteral("EMU_LIVE"));
    FLiveMark->setLineStyle(QCPGraph::lsNone);
    FLiveMark->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCrossCircle, QPen(Qt::red, 2), Qt::NoBrush, 14));
    FPlot->setMinimumSize(300, 250);
    // The axes and graphs get their data once, before any binding sets points or a range.
    Redraw();
}

// at() throws for a point index outside the three points.
double TCtlLambdaChart::Value(int Point, bool X) const { return FPoints.at(size_t(Point))[X ? 0 : 1]; }

void TCtlLambdaChart::SetValue(int Point, bool X, double Value) {
    double& v = FPoints.at(size_t(Point))[X ? 0 : 1];
    // An unchanged value skips the redraw. SetValue never emits PointEdited, so values shown from
    // a binding do not flow back into the variable.
    if (v == Value) return;
    v = Value;
    Redraw();
}

void TCtlLambdaChart::Select(int Index) {
    // Any index outside 0 to PointCount-1 clears the selection.
    FSelected = Index >= 0 && Index < PointCount ? Index : -1;
    Redraw();
}

void TCtlLambdaChart::SetProbeRange(double Min, double Max) {
    // An empty, reversed or NaN range (the comparison is false for NaN) falls back to 0 to 5
    // volts.
    if (!(Max > Min)) Min = 0, Max = 5;
    if (Min == FProbeMin && Max == FProbeMax) return;
    FProbeMin = Min;
    FProbeMax = Max;
    Redraw();
}

void TCtlLambdaChart::SetLive(std::optional<QPointF> Live) {
    // nullopt hides the live mark and its guide.
    if (Live == FLive) return;
    FLive = Live;
    Redraw();
}

void TCtlLambdaChart::SetAxisTitles(const QString& X, const QString& Y) {
    FPlot->xAxis->setLabel(X);
    FPlot->yAxis->setLabel(Y);
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

std::pair<double, double> TCtlLambdaChart::Span() const {
    // The smallest interval that holds the probe range, every point coordinate and both live
    // values. Both axes use it, for example probe 0 to 1 with a point at Y 1.2 gives 0 to 1.2.
    double lo = FProbeMin, hi = FProbeMax;
    for (const auto& p : FPoints)
        for (double v : p) lo = std::min(lo, v), hi = std::max(hi, v);
    if (FLive) lo = std::min({lo, FLive->x(), FLive->y()}), hi = std::max({hi, FLive->x(), FLive->y()});
    return {lo, hi};
}

double TCtlLambdaChart::Snap(double V) const {
    const auto [lo, hi] = Span();
    // Clamping first keeps a dragged point inside the current span, so a drag cannot stretch the
    // axes; the value is then rounded to the Resolution grid.
    return std::round(std::clamp(V, lo, hi) / Resolution) * Resolution;
}

void TCtlLambdaChart::Redraw() {
    const auto [lo, hi] = Span();
    // A margin of 8% of the span, but at least Resolution, for example span 0 to 5 gives axes from
    // -0.4 to 5.4. Both axes get the same range, so the identity line runs corner to corner.
    const double margin = std::max((hi - lo) * 0.08, Resolution);
    FPlot->xAxis->setRange(lo - margin, hi + margin);
    FPlot->yAxis->setRange(lo - margin, hi + margin);
    FIdentity->setData({lo - margin, hi + margin}, {lo - margin, hi + margin});
    QVector<double> x, y;
    for (const auto& p : FPoints) x << p[0], y << p[1];
    // The points stay in order of the table even where the curve rule let two share an X.
    FCurve->setData(x, y, true);
    FChosen->setVisible(FSelected >= 0);
    // Select keeps FSelected inside the point table, so the index is valid here.
    if (FSelected >= 0) FChosen->setData({x[FSelected]}, {y[FSelected]});
    FLiveMark->setVisible(FLive.has_value());
    FLiveGuide->setVisible(FLive.has_value());
    if (FLive) {
        FLiveMark->setData({FLive->x()}, {FLive->y()});
        // From the probe's voltage on the bottom axis up to the mark and across to the output's.
        FLiveGuide->setData({FLive->x(), FLive->x(), lo - margin}, {lo - margin, FLive->y(), FLive->y()});
    }
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

int TCtlLambdaChart::PointAt(double X, double Y) const {
    // Pixels, not volts: the axes' scale follows the probe's range.
    const double px = FPlot->xAxis->coordToPixel(X), py = FPlot->yAxis->coordToPixel(Y);
    // Only a point closer than HitPixels counts, and with no such point the result is -1.
    int best = -1;
    double bestDistance = HitPixels;
    // From the last point down: of points on top of each other the one drawn last is taken.
    for (int i = PointCount - 1; i >= 0; --i) {
        const double d = std::hypot(FPlot->xAxis->coordToPixel(FPoints[size_t(i)][0]) - px,
                                    FPlot->yAxis->coordToPixel(FPoints[size_t(i)][1]) - py);
        // The strict comparison keeps the first, higher-index point when two are equally close.
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

bool TCtlLambdaChart::DragPointTo(int Index, double X, double Y) {
    // Indices outside the table and non-finite coordinates are refused.
    if (Index < 0 || Index >= PointCount || !std::isfinite(X) || !std::isfinite(Y)) return false;
    const double x = Snap(X), y = Snap(Y);
    auto& p = FPoints[size_t(Index)];
    // False when the snapped spot equals the old one, so nothing needs redrawing. This method
    // neither redraws nor emits; Dragged does both.
    if (p[0] == x && p[1] == y) return false;
    p = {x, y};
    FEdited = Index;
    return true;
}

void TCtlLambdaChart::Dragged() {
    // Redraws and announces the point DragPointTo last recorded in FEdited.
    Redraw();
    emit PointEdited();
}

bool TCtlLambdaChart::EditKey(int Key, Qt::KeyboardModifiers Modifiers) {
    // Only the arrow keys are taken, and true tells the caller the key was used.
    switch (Key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        KeyCommand(Key, Modifiers);
        return true;
    default: return false;
    }
}

void TCtlLambdaChart::KeyCommand(int Key, Qt::KeyboardModifiers Modifiers) {
    // Keys are ignored during a drag, so they cannot fight the mouse over the same point.
    if (Dragging()) return;
    // The middle point is the one to start with.
    if (FSelected < 0) Select(1);
    const int sel = FSelected;
    // Shift moves a whole volt; otherwise a key moves one Resolution step.
    const double step = (Modifiers & Qt::ShiftModifier) ? 1.0 : Resolution;
    const bool right = Key == Qt::Key_Right || Key == Qt::Key_Up;
    // Ctrl with Left or Right changes the selected point, stopping at the first and the last
    // point.
    if ((Key == Qt::Key_Left || Key == Qt::Key_Right) && (Modifiers & Qt::ControlModifier)) {
        Select(std::clamp(sel + (right ? 1 : -1), 0, PointCount - 1));
        return;
    }
    // Left and Right move X, Up and Down move Y; Right and Up increase the value.
    const bool x = Key == Qt::Key_Left || Key == Qt::Key_Right;
    const double was = FPoints[size_t(sel)][x ? 0 : 1];
    // A step goes past the shown span: the axes follow.
    const double now = std::round((was + (right ? step : -step)) / Resolution) * Resolution;
    FPoints[size_t(sel)][x ? 0 : 1] = now;
    FEdited = sel;
    Redraw();
    emit PointEdited();
}

// ---------------------------------------------------------------- page

TPageInOutEmulation::TPageInOutEmulation(QWidget* AOwner, TBaseLogic* Logic, TModuleAIO* Module, int Curve)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module), FCurve(Curve) {
    // The object name counts curves from 1, for example PageInOutEmulation2 for curve 1.
    const QString name = QStringLiteral("PageInOutEmulation%1").arg(Curve + 1);
    setObjectName(name);
    setWindowTitle(name);
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    FChart = new TCtlLambdaChart(page);
    // The chart takes the width left over by the controls column.
    root->addWidget(FChart, 1);

    auto* right = new QVBoxLayout;
    FGrBEmulation = Named<QGroupBox>(page, QStringLiteral("GrBEmulation"));
    auto* el = new QHBoxLayout(FGrBEmulation);
    FLblEmulationType = new QLabel(FGrBEmulation);
    FSpEEmulationType = Named<QSpinBox>(FGrBEmulation, QStringLiteral("SpEEmulationType"));
    FSpEEmulationType->setRange(0, 255);
    FSpEEmulationType->setKeyboardTracking(false);
    // The label's mnemonic moves the focus to the spin box.
    FLblEmulationType->setBuddy(FSpEEmulationType);
    el->addWidget(FLblEmulationType, 1);
    el->addWidget(FSpEEmulationType);
    right->addWidget(FGrBEmulation);

    FGrBPoints = Named<QGroupBox>(page, QStringLiteral("GrBPoints"));
    auto* pl = new QGridLayout(FGrBPoints);
    FLblPointX = new QLabel(FGrBPoints);
    FLblPointY = new QLabel(FGrBPoints);
    FLblPointX->setWordWrap(true);
    FLblPointY->setWordWrap(true);
    pl->addWidget(FLblPointX, 0, 1);
    pl->addWidget(FLblPointY, 0, 2);
    for (int p = 0; p < TCtlLambdaChart::PointCount; ++p) {
        pl->addWidget(new QLabel(QString::number(p + 1), FGrBPoints), p + 1, 0);
        for (int xy = 0; xy < 2; ++xy) {
            // The shared point edit from TPageInOut, named by 0-based point and axis (for example
            // EdPoint0X).
            QDoubleSpinBox* e = TPageInOut::NewPointEdit(
                FGrBPoints, QStringLiteral("EdPoint%1%2").arg(p).arg(xy == 0 ? QLatin1Char('X') : QLatin1Char('Y')));
            pl->addWidget(e, p + 1, 1 + xy);
            FEdPoints[size_t(p)][size_t(xy)] = e;
        }
    }
    right->addWidget(FGrBPoints);

    FGrBLive = Named<QGroupBox>(page, QStringLiteral("GrBLive"));
    auto* ll = new QGridLayout(FGrBLive);
    FLblInputName = new QLabel(FGrBLive);
    FLblOutputName = new QLabel(FGrBLive);
    FLblInput = TPageInOut::NewValueLabel(FGrBLive, QStringLiteral("LblInput"));
    FLblOutput = TPageInOut::NewValueLabel(FGrBLive, QStringLiteral("LblOutput"));
    ll->addWidget(FLblInputName, 0, 0);
    ll->addWidget(FLblInput, 0, 1);
    ll->addWidget(FLblOutputName, 1, 0);
    ll->addWidget(FLblOutput, 1, 1);
    right->addWidget(FGrBLive);
    right->addStretch(1);
    root->addLayout(right);

    RetranslateUI();
    // Without logic or module nothing is bound, and the chart keeps its default range and points.
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    TUIStateAIO& ui = FModule->UIState();
    // Curve c uses input c and output c, which RetranslateUI shows as analog input and output c+1.
    const size_t c = size_t(Curve);
    const QString onChange = QStringLiteral("OnChange");
    b.Bind(ui.LamEmulationType[c], FSpEEmulationType, QStringLiteral("Value"), {boReadWrite, boIntValue}, onChange);
    for (int p = 0; p < TCtlLambdaChart::PointCount; ++p) {
        const TLamEmuModelPoint* point = ui.LamEmuModelPoints[c][size_t(p)];
        for (const bool x : {true, false}) {
            TVariable* v = x ? point->X() : point->Y();
            // The edit shows and writes the variable on its own; the chart binding below works
            // next to it.
            b.Bind(v, EdPoint(p, x), QStringLiteral("Value"), {boReadWrite, boDoubleValue}, onChange);
            // The chart edits the point the installer moved; the curve rule may hold it back, and
            // the chart shows it where the rule left it.
            b.BindReadWrite(
                v, FChart, [this, p, x](const TVariableChange& ch) { FChart->SetValue(p, x, ch.Variable->DoubleValue()); },
                [this, p, x](const TVariableChange& ch) {
                    // Every bound chart handler gets each PointEdited signal, so only the handlers
                    // of the edited point write. Its X and Y handlers both write, and the
                    // coordinate that did not move is written back unchanged.
                    if (FChart->EditedPoint() != p) return;
                    double kept = 0;
                    {
                        // The write and the read-back happen under one lock, so `kept` is the
                        // value the curve rule left.
                        std::lock_guard lock(TVariable::AtomicSection());
                        ch.Variable->SetDoubleValue(FChart->Value(p, x));
                        kept = ch.Variable->DoubleValue();
                    }
                    // SetValue does not emit, so putting the chart back cannot start another
                    // write.
                    FChart->SetValue(p, x, kept);
                },
                QStringLiteral("PointEdited"));
        }
    }
    // The probe type decides the axes; the readings move the live mark.
    b.BindReadOnly(ui.AnalogInputType[c], FChart, [this](const TVariableChange& ch) {
        // If the type's range is empty, SetProbeRange falls back to 0 to 5. The live mark is
        // checked again because a disabled input has no mark.
        const auto [lo, hi] = AIODefaultEmulationRange(ch.Variable->IntValue());
        FChart->SetProbeRange(lo, hi);
        ShowLive();
    });
    // A change to either reading moves the live mark.
    const auto live = [this](const TVariableChange&) { ShowLive(); };
    b.BindReadOnly(ui.RealAnalogInput[c], FChart, live);
    b.BindReadOnly(ui.RealAnalogOutput[c], FChart, live);
    TPageInOut::BindValueLabel(b, ui.RealAnalogInput[c], FLblInput);
    TPageInOut::BindValueLabel(b, ui.RealAnalogOutput[c], FLblOutput);
}

void TPageInOutEmulation::ShowLive() {
    // Without a module there is no mark.
    if (!FModule) return FChart->SetLive(std::nullopt);
    const TUIStateAIO& ui = FModule->UIState();
    const size_t c = size_t(FCurve);
    // Bound handlers run inside the variable lock already; the lock is recursive.
    std::lock_guard lock(TVariable::AtomicSection());
    // The mark is shown only with a compatible module and an input type above disabled.
    const bool readings = FModule->GetModuleCompatible() && ui.AnalogInputType[c]->IntValue() > AIO_TYPE_IN1_Disabled;
    if (!readings) return FChart->SetLive(std::nullopt);
    // The probe's voltage is the mark's X and the emulated output's voltage is its Y.
    FChart->SetLive(QPointF(ui.RealAnalogInput[c]->DoubleValue(), ui.RealAnalogOutput[c]->DoubleValue()));
}

void TPageInOutEmulation::RetranslateUI() {
    FGrBEmulation->setTitle(Gettext("Lambda%1 Emulation").arg(FCurve + 1));
    FLblEmulationType->setText(Gettext("Emulation type"));
    FGrBPoints->setTitle(Gettext("Emulation curve"));
    FLblPointX->setText(Gettext("Probe (measured)"));
    FLblPointY->setText(Gettext("Output (emulated)"));
    FGrBLive->setTitle(Gettext("Live values"));
    FLblInputName->setText(Gettext("Analog input %1").arg(FCurve + 1));
    FLblOutputName->setText(Gettext("Analog output %1").arg(FCurve + 1));
    // The axis titles repeat the point headings with the unit appended.
    FChart->SetAxisTitles(WithVolts(Gettext("Probe (measured)")), WithVolts(Gettext("Output (emulated)")));
}

void TPageInOutEmulation::SetThreadOptions(bool PageActive) {
    // The live AIO readings are requested only while this page is active.
    if (FLogic) FLogic->Mgr().SwitchThreadOptions({optAIORealVariables}, PageActive);
}

bool TPageInOutEmulation::SettingsAction(TSettingsButton Action, bool Perform) {
    // An input type changed beside the curve goes with the curve; Standard puts only this output's
    // curve back to the identity.
    return TPageInOut::AIOSettingsAction(FLogic, FModule, Action, Perform,
                                         {FCurve == 0 ? snAIOLam1Emulation : snAIOLam2Emulation});
}

void TPageInOutEmulation::UpdateGUIToHardware() {
    // The adapter came or went: the live mark follows.
    ShowLive();
}

} // namespace w5
