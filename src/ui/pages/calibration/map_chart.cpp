/*
 * Builds the map chart's widgets once in the constructor and then only refreshes them. Every
 * TMapSeries entry becomes one graph at the same index, so graph(Series) finds it. The boxes and
 * SetAdaptationEnabled set the public visibility flags and call OnVisibilityChanged. DrawMapChart
 * reads those flags to choose which series get points. SetActual and SetPcolRange change data or
 * axes without a redraw of their own; the next replot shows them.
 */
#include "ui/pages/calibration/map_chart.h"

#include "text/translation.h"
#include "ui/pages/calibration/correction_values.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace w5 {

namespace {

// Scatter style with a one-pixel outline in Pen and a fill in Brush.
QCPScatterStyle Dots(QCPScatterStyle::ScatterShape Shape, const QColor& Pen, const QColor& Brush, double Size) {
    return QCPScatterStyle(Shape, QPen(Pen, 1), QBrush(Brush), Size);
}

// Fill text such as "51%" from the filled count and a map's capacity.
QString Percent(int Filled, int Capacity) { return QString::asprintf("%d", MapFillPercent(Filled, Capacity)) + '%'; }

} // namespace

TCtlMapChart::TCtlMapChart(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("CtlMapChart"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    FPlot = new QCustomPlot(this);
    FPlot->setObjectName(QStringLiteral("ChtMap"));
    FPlot->setMinimumSize(320, 240);
    // One graph per TMapSeries value, in enum order: the graph index is the series. All start as
    // bare points, with no connecting line and no legend entry.
    for (int s = 0; s < MAP_SERIES_COUNT; ++s) {
        QCPGraph* g = FPlot->addGraph();
        g->setLineStyle(QCPGraph::lsNone);
        g->removeFromLegend();
    }
    // The two cursor graphs are the only ones drawn as lines: a grey dashed vertical one at the
    // working pressure and a red dashed horizontal one at its injection time.
    auto* v = FPlot->graph(MAP_VLINE);
    v->setLineStyle(QCPGraph::lsLine);
    v->setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    auto* h = FPlot->graph(MAP_HLINE);
    h->setLineStyle(QCPGraph::lsLine);
    h->setPen(QPen(Qt::red, 1, Qt::DashLine));
    FPlot->graph(MAP_GAS)->setScatterStyle(Dots(QCPScatterStyle::ssCircle, QColor(0, 120, 0), QColor(0, 255, 0), 7));
    FPlot->graph(MAP_PETROL)->setScatterStyle(Dots(QCPScatterStyle::ssCircle, QColor(0, 0, 110), QColor(40, 90, 230), 7));
    FPlot->graph(MAP_ACTUAL)->setScatterStyle(Dots(QCPScatterStyle::ssCircle, Qt::black, Qt::yellow, 12));
    // The band fills lighten with the rpm: shade runs 0, 60, 120, 180, 240. At 2000 r/min the
    // petrol fill is (0, 0, 255); at 6000 it is (240, 240, 255).
    for (int b = 0; b < RpmBands; ++b) {
        const int shade = 60 * b;
        FPlot->graph(MAP_PETROL2000 + b)
            ->setScatterStyle(Dots(QCPScatterStyle::ssTriangle, QColor(0, 0, 120), QColor(shade, shade, 255), 8));
        FPlot->graph(MAP_GAS2000 + b)
            ->setScatterStyle(Dots(QCPScatterStyle::ssDiamond, QColor(0, 100, 0), QColor(shade, 200, shade), 8));
    }
    // The legend names the two base maps only.
    FPlot->graph(MAP_PETROL)->addToLegend();
    FPlot->graph(MAP_GAS)->addToLegend();
    FPlot->legend->setVisible(true);
    // The legend sits in the top right corner of the axis rectangle.
    FPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    // The start range matches FPcolMax's initial 2.5 bar; SetPcolRange moves both.
    FPlot->xAxis->setRange(0, 2.5);
    FPlot->yAxis->setRange(0, 20);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    // A label every 0.5 bar with a line at every 0.1 bar between: labels every 0.1 bar ran into
    // each other across the chart's width.
    ticker->setTickStep(0.5);
    FPlot->xAxis->setTicker(ticker);
    FPlot->xAxis->grid()->setSubGridVisible(true);
    FPlot->xAxis->setTickLabelRotation(0);
    // Grey bold captions placed by fractions of the axis rectangle, so they keep to its corners
    // whatever the axis ranges are.
    auto corner = [this](Qt::Alignment Align, double X, double Y) {
        auto* t = new QCPItemText(FPlot);
        t->position->setType(QCPItemPosition::ptAxisRectRatio);
        t->position->setCoords(X, Y);
        t->setPositionAlignment(Align);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        t->setColor(QColor(150, 150, 150));
        return t;
    };
    FTooLean = corner(Qt::AlignLeft | Qt::AlignTop, 0.02, 0.02);
    FTooRich = corner(Qt::AlignRight | Qt::AlignBottom, 0.98, 0.98);
    root->addWidget(FPlot, 1);

    FLblWarning = new QLabel(this);
    FLblWarning->setObjectName(QStringLiteral("LblMapWarning"));
    FLblWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    FLblWarning->setAlignment(Qt::AlignCenter);
    // Hidden until SetWarning is given non-empty text.
    FLblWarning->hide();
    root->addWidget(FLblWarning);

    // Which maps show, the points count, and the button for the page's control panel.
    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    FChBBase = new QCheckBox(this);
    FChBBase->setObjectName(QStringLiteral("ChBBaseMap"));
    // Base maps start shown and the rpm boxes unchecked, matching the flags' initial values in the
    // header.
    FChBBase->setChecked(true);
    bottom->addWidget(FChBBase);
    // The bands' boxes show their RPM only, after one caption: "Rpm 2000" five times over did not
    // fit beside the control panel in longer languages.
    FLblRpmBands = new QLabel(this);
    FLblRpmBands->setObjectName(QStringLiteral("LblRpmBands"));
    bottom->addSpacing(8);
    bottom->addWidget(FLblRpmBands);
    for (int b = 0; b < RpmBands; ++b) {
        FChBRpm[size_t(b)] = new QCheckBox(this);
        // Object names run ChBRpm2000 ... ChBRpm6000, one per band.
        FChBRpm[size_t(b)]->setObjectName(QStringLiteral("ChBRpm%1").arg((b + 2) * 1000));
        bottom->addWidget(FChBRpm[size_t(b)]);
        connect(FChBRpm[size_t(b)], &QCheckBox::toggled, this, [this] { BoxesChanged(); });
    }
    connect(FChBBase, &QCheckBox::toggled, this, [this] { BoxesChanged(); });
    bottom->addStretch(1);
    FBtnToggle = new QToolButton(this);
    FBtnToggle->setObjectName(QStringLiteral("BtnMapControls"));
    connect(FBtnToggle, &QToolButton::clicked, this, [this] {
        // MapControlsPanel is null during construction and is set by the page later. Until then a
        // click only refreshes the arrow. Otherwise the click flips the panel's visibility, and
        // the arrow shows "<" while the panel is hidden.
        if (MapControlsPanel) MapControlsPanel->setVisible(MapControlsPanel->isHidden());
        UpdateToggle();
    });
    bottom->addWidget(FBtnToggle);

    auto* points = new QHBoxLayout;
    root->addLayout(points);
    FLblPointsTitle = new QLabel(this);
    FLblPointsTitle->setObjectName(QStringLiteral("LblPointsCount"));
    points->addWidget(FLblPointsTitle);
    FLblPetrol = new QLabel(this);
    FLblPetrol->setObjectName(QStringLiteral("LblPetrolPointsCount"));
    FLblGas = new QLabel(this);
    FLblGas->setObjectName(QStringLiteral("LblGasPointsCount"));
    points->addWidget(FLblPetrol);
    points->addWidget(FLblGas);
    // The grid has one column per band: the rpm in row 0, petrol fill in row 1, gas fill in row 2.
    // It shows only while the adaptation is on.
    FRpmPointsPanel = new QWidget(this);
    FRpmPointsPanel->setObjectName(QStringLiteral("PnlRpmMapsPoints"));
    auto* rp = new QGridLayout(FRpmPointsPanel);
    rp->setContentsMargins(0, 0, 0, 0);
    for (int b = 0; b < RpmBands; ++b) {
        rp->addWidget(new QLabel(QString::number((b + 2) * 1000), FRpmPointsPanel), 0, b);
        FLblRpmPetrol[size_t(b)] = new QLabel(FRpmPointsPanel);
        FLblRpmPetrol[size_t(b)]->setObjectName(QStringLiteral("LblPetrolPointsCount%1").arg((b + 2) * 1000));
        FLblRpmGas[size_t(b)] = new QLabel(FRpmPointsPanel);
        FLblRpmGas[size_t(b)]->setObjectName(QStringLiteral("LblGasPointsCount%1").arg((b + 2) * 1000));
        rp->addWidget(FLblRpmPetrol[size_t(b)], 1, b);
        rp->addWidget(FLblRpmGas[size_t(b)], 2, b);
    }
    FRpmPointsPanel->hide();
    points->addWidget(FRpmPointsPanel);
    points->addStretch(1);
    // Texts need the graphs, captions and labels created above, so they are set last. UpdateToggle
    // then gives ">" because no panel is attached yet.
    RetranslateUI();
    UpdateToggle();
}

void TCtlMapChart::RetranslateUI() {
    FPlot->xAxis->setLabel(Gettext("Pcol [bar]"));
    FPlot->yAxis->setLabel(Gettext("Tb [msec]"));
    FPlot->setToolTip(Gettext("Vacuum") + QStringLiteral(" / ") + Gettext("Petrol injection time"));
    FPlot->graph(MAP_PETROL)->setName(Gettext("PETROL"));
    FPlot->graph(MAP_GAS)->setName(Gettext("GAS"));
    FTooLean->setText(Gettext("TOO LEAN"));
    FTooRich->setText(Gettext("TOO RICH"));
    FChBBase->setText(Gettext("Base map"));
    FLblRpmBands->setText(Gettext("Rpm") + QLatin1Char(':'));
    for (int b = 0; b < RpmBands; ++b) FChBRpm[size_t(b)]->setText(QString::number((b + 2) * 1000));
    FLblPointsTitle->setText(Gettext("Points count"));
    FLblPetrol->setToolTip(Gettext("Petrol map points"));
    FLblGas->setToolTip(Gettext("Gas map points"));
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TCtlMapChart::UpdateToggle() {
    FBtnToggle->setText(MapControlsPanel && MapControlsPanel->isHidden() ? QStringLiteral("<") : QStringLiteral(">"));
}

// The base box shows both base maps; an rpm box its petrol map, and its gas map too while the
// adaptation is off (with it on, the gas rpm maps are the adaptation's business).
void TCtlMapChart::BoxesChanged() {
    // setChecked in SetAdaptationEnabled fires toggled for every band box. This guard keeps those
    // signals from rewriting the flags it sets, and from raising OnVisibilityChanged once per box.
    if (FUpdatingBoxes) return;
    PetrolMapBasicVisible = GasMapBasicVisible = FChBBase->isChecked();
    for (int b = 0; b < RpmBands; ++b) {
        PetrolMapsVisible[size_t(b)] = FChBRpm[size_t(b)]->isChecked();
        GasMapsVisible[size_t(b)] = !FAdaptationEnabled && FChBRpm[size_t(b)]->isChecked();
    }
    if (OnVisibilityChanged) OnVisibilityChanged();
}

void TCtlMapChart::SetAdaptationEnabled(bool Enabled) {
    // The flags are reset only on a real change; calling again with the same value keeps what the
    // user chose in the boxes.
    if (Enabled == FAdaptationEnabled) return;
    FAdaptationEnabled = Enabled;
    FRpmPointsPanel->setVisible(Enabled);
    FUpdatingBoxes = true;
    for (int b = 0; b < RpmBands; ++b) {
        PetrolMapsVisible[size_t(b)] = Enabled;
        GasMapsVisible[size_t(b)] = false;
        FChBRpm[size_t(b)]->setChecked(Enabled);
    }
    FUpdatingBoxes = false;
    if (OnVisibilityChanged) OnVisibilityChanged();
}

void TCtlMapChart::SetPcolRange(double Maximum) {
    // Zero, negative and NaN maxima are ignored. FPcolMax also sets how far SetActual draws the
    // horizontal cursor line.
    if (!(Maximum > 0) || Maximum == FPcolMax) return;
    FPcolMax = Maximum;
    FPlot->xAxis->setRange(0, Maximum);
}

void TCtlMapChart::SetWarning(const QString& Text) {
    if (FLblWarning->text() != Text) FLblWarning->setText(Text);
    FLblWarning->setVisible(!Text.isEmpty());
}

void TCtlMapChart::SetActual(double Pcol, double Tb) {
    // The vertical line reaches the current top of the time axis; if DrawMapChart later raises
    // that top, the line stays at the old height until SetActual is called again.
    const double top = FPlot->yAxis->range().upper;
    FPlot->graph(MAP_VLINE)->setData({Pcol, Pcol}, {0, top}, true);
    // Without a positive injection time only the vertical pressure line stays.
    if (Tb > 0) {
        FPlot->graph(MAP_HLINE)->setData({0, FPcolMax}, {Tb, Tb}, true);
        FPlot->graph(MAP_ACTUAL)->setData({Pcol}, {Tb}, true);
    } else {
        FPlot->graph(MAP_HLINE)->data()->clear();
        FPlot->graph(MAP_ACTUAL)->data()->clear();
    }
}

void TCtlMapChart::EmptySeries(TMapSeries Series) {
    FPlot->graph(Series)->data()->clear();
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

int TCtlMapChart::PointsCount(TMapSeries Series) const { return FPlot->graph(Series)->dataCount(); }

void TCtlMapChart::DrawMapChart(const TMaps& Maps) {
    double top = 0;
    // A hidden series receives empty data, which clears it. Points with a zero pressure or zero
    // time are left out. The axis top is taken from the visible points only.
    const auto fill = [&](TMapSeries Series, const std::vector<TPoint>& Points, bool Visible) {
        QVector<double> x, y;
        if (Visible)
            for (const TPoint& p : Points)
                if (p.Tb != 0 && p.Pcol != 0) {
                    x << p.Pcol;
                    y << p.Tb;
                    top = std::max(top, p.Tb);
                }
        // Keys in collecting order, not sorted: a map is a cloud of points.
        FPlot->graph(Series)->setData(x, y, true);
    };
    fill(MAP_PETROL, Maps.Petrol, PetrolMapBasicVisible);
    fill(MAP_GAS, Maps.Gas, GasMapBasicVisible);
    for (int b = 0; b < RpmBands; ++b) {
        fill(TMapSeries(MAP_PETROL2000 + b), Maps.PetrolRpm[size_t(b)], PetrolMapsVisible[size_t(b)]);
        fill(TMapSeries(MAP_GAS2000 + b), Maps.GasRpm[size_t(b)], GasMapsVisible[size_t(b)]);
    }
    // The time axis grows with the maps in whole 5 ms steps and never shrinks below 10 ms.
    const double upper = std::max(10.0, std::ceil((top * 1.1) / 5) * 5);
    // With a highest time of 13 ms: 13 × 1.1 = 14.3, and 14.3 / 5 rounded up is 3, so the axis
    // tops at 15. With nothing visible it stays at 10. The range is set only when it changes.
    if (FPlot->yAxis->range().upper != upper) FPlot->yAxis->setRange(0, upper);

    // Base fills are against 80 points each, band fills against 10. The counts come from the ECU's
    // figures in Maps, not from the points drawn.
    FLblPetrol->setText(Gettext("PETROL") + QStringLiteral(": ") + Percent(Maps.PetrolFilled, BasePoints));
    FLblGas->setText(Gettext("GAS") + QStringLiteral(": ") + Percent(Maps.GasFilled, BasePoints));
    for (int b = 0; b < RpmBands; ++b) {
        FLblRpmPetrol[size_t(b)]->setText(Percent(Maps.PetrolRpmFilled[size_t(b)], RpmBandPoints));
        FLblRpmGas[size_t(b)]->setText(Percent(Maps.GasRpmFilled[size_t(b)], RpmBandPoints));
    }
    // Queued, so several updates in one event-loop pass give a single redraw.
    FPlot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace w5
