/*
 * Draws a recording as a chart of up to RECORDER_VIEW_PANELS channels, in four horizontal bands of
 * two slots each. A scale column sits on the left, and on the right a value panel shows each
 * slot's channel, its value at one sample and that sample's time. FSlots records which recorder
 * variable each slot shows: RefreshValues, SelectChannel and SetVariablesOrder fill it, and
 * RefreshView then sets the scroll range, redraws from the recorder's CopyWindow and shows values.
 * A sample's place on screen follows from the scroll position (the sample at the left edge) and
 * FZoom (samples per pixel). While recording, the view follows the newest sample; otherwise a
 * cursor is clicked, dragged or stepped by the replay timer.
 */
#include "ui/pages/recorder/recorder_view.h"

#include "text/format.h"
#include "text/translation.h"
#include "variables/colors.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace w5 {

namespace {

// Slot colours as stored colour values (blue, green, red from high to low byte).
constexpr TColor SlotColors[RECORDER_VIEW_PANELS] = {0x4040DA, 0x40DA40, 0x808000, 0x800080,
                                                     0xFF00FF, 0xFF0000, 0x800000, 0x008800};
// The chart's value axis runs from 0 to Bands. Band 0 is the top one, so it lies between 3 and 4.
constexpr int Bands = 4;
// At one sample per 100 ms tick, replay steps through ten samples a second.
constexpr int ReplayIntervalMs = 100; // one sample per tick, the worker's pace
constexpr int GrabDistance = 2;       // pixels around the cursor that start a drag
// At the deepest zoom, one sample spans 256 pixels. The other limit, 4096 samples per pixel, is
// applied where the zoom is set.
constexpr double MinZoom = 1.0 / 256; // samples per pixel: a few seconds can fill the chart

QColor Screen(TColor c) { return QColor::fromRgba(ColorToArgb(c)); }

// Where a value of the slot's channel lies in its band (four bands, top one first, two channels
// in each): the chart's value axis runs 0 ... Bands.
double BandY(int Slot, const TVariableRec& Rec, double V) {
    // Example: slot 3 is in band 1, whose bottom is 4 - 1 - 1 = 2. For a range of 0..100, V = 50
    // gives 2 + 0.02 + 0.48 = 2.5. RangeMin maps to bottom + 0.02 and RangeMax to bottom + 0.98;
    // values outside the range leave the band. Redraw never calls this for a slot whose range is
    // flat.
    const int band = Slot / 2;
    const double bottom = Bands - band - 1;
    return bottom + 0.02 + 0.96 * (V - Rec.RangeMin) / (Rec.RangeMax - Rec.RangeMin);
}

QString Hms(qint64 Ms) {
    // Negative spans show as zero. Hours do not wrap at 24: 90061000 ms gives "25:01:01".
    if (Ms < 0) Ms = 0;
    const qint64 s = Ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The time line under the chart: a tick every 32 pixels, labelled with the recording time of the
// sample there (nothing where the buffer has none).
class TSampleTimeTicker : public QCPAxisTickerFixed {
public:
    // ssNone keeps the tick step that Redraw sets, rather than letting the axis rescale it.
    explicit TSampleTimeTicker(const TDataRecorder* Recorder) : FRecorder(Recorder) { setScaleStrategy(ssNone); }

protected:
    // Tick is a sample index on the x axis, rounded to the nearest sample. Redraw sets the step to
    // 32 pixels' worth of samples, so labels fall every 128 pixels.
    QString getTickLabel(double Tick, const QLocale&, QChar, int) override {
        // Every fourth tick: the steps are fractions of a sample when zoomed in far.
        if (tickStep() <= 0 || std::llround(Tick / tickStep()) % 4 != 0) return {};
        TRecorderSample sample;
        // An empty name list asks only for the sample's time, not for any channel values.
        if (!FRecorder || !FRecorder->SampleAt(int(std::lround(Tick)), {}, sample)) return {};
        const qint64 ms = sample.FirstWhen.msecsTo(sample.When);
        // Zoomed in on a few seconds, the labels a second apart or less tell tenths.
        if (tickStep() * 4 < 10) return Hms(ms) + QStringLiteral(".%1").arg(std::max<qint64>(0, ms) % 1000 / 100);
        return Hms(ms);
    }

private:
    const TDataRecorder* FRecorder;
};

} // namespace

// The scale column: per visible slot a colour bar over the channel's band, with its range and
// unit beside it, and a white mark at zero when the range spans it.
class TRecorderScale : public QWidget {
public:
    explicit TRecorderScale(TCtlRecorderView* View) : QWidget(View), FView(View) {
        setObjectName(QStringLiteral("PbScale"));
        // The width is a 40-pixel text column left of the bars, 5 pixels per slot bar, and 44
        // pixels for text on their right.
        setFixedWidth(40 + 5 * RECORDER_VIEW_PANELS + 44);
    }
    // Redraw sets these after each replot. Until then, paintEvent uses the widget's own height.
    int PlotTop = 0, PlotHeight = 0; // the chart's value area, in this widget's coordinates

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int h = PlotHeight > 0 ? PlotHeight : height();
        QFont f = font();
        f.setPointSize(7);
        p.setFont(f);
        int k = 0;
        // k counts only the filled slots, so the bars pack from the left without gaps. The band
        // still comes from the slot index i.
        for (int i = 0; i < RECORDER_VIEW_PANELS; ++i) {
            const TRecorderValueInfo& slot = FView->Slot(i);
            if (!slot.HasRec) continue;
            const TVariableRec& rec = slot.ARec;
            const int band = i / 2;
            // The bar spans the band's values (the chart keeps 2% of the band free at either
            // end), so the labels of neighbouring bands keep apart.
            const int bandTop = PlotTop + band * (h - 2) / Bands + 1;
            const int bandBottom = PlotTop + (band + 1) * (h - 2) / Bands + 1;
            const int margin = std::max(2, (bandBottom - bandTop) / 50);
            const int top = bandTop + margin, bottom = bandBottom - margin;
            const int left = 40 + 5 * k;
            const QColor color = Screen(SlotColors[i]);
            p.fillRect(QRect(QPoint(left, top), QPoint(left + 4, bottom)), color);
            // The zero mark is drawn only when the range straddles zero. Example: for -50..150
            // with top 113 and bottom 209, zero lies at 209 - round(50 * 96 / 200) = 185.
            if (rec.RangeMin < 0 && rec.RangeMax > 0 && rec.RangeMax != rec.RangeMin) {
                const int zero = bottom - int(std::lround((0 - rec.RangeMin) * (bottom - top) / (rec.RangeMax - rec.RangeMin)));
                p.fillRect(QRect(left + 1, zero - 1, 3, 3), Qt::white);
            }
            p.setPen(color);
            // Even-numbered bars put their text on the left and odd ones on the right, so the two
            // channels of a band do not write over each other.
            const int textLeft = (k % 2 == 0) ? left - 40 : left + 4 + 2;
            const int lh = p.fontMetrics().height();
            // What does not fit the band is left out rather than drawn over its neighbour's:
            // the range first, the unit only where it has a line of its own between them.
            const int room = bottom - top;
            // The range needs two text lines of room (top and bottom), and the unit needs a third.
            if (room >= 2 * lh) {
                p.drawText(QRect(textLeft, top, 38, lh), Qt::AlignHCenter | Qt::AlignTop, QString::asprintf("%.0f", rec.RangeMax));
                p.drawText(QRect(textLeft, bottom - lh, 38, lh), Qt::AlignHCenter | Qt::AlignBottom,
                           QString::asprintf("%.0f", rec.RangeMin));
            }
            const TVariable* texts = FView->Texts(rec);
            const QString unit = texts ? texts->VarUnit() : QString();
            if (!unit.isEmpty() && room >= 3 * lh)
                p.drawText(QRect(textLeft, (top + bottom - lh) / 2, 38, lh), Qt::AlignCenter, QStringLiteral("[%1]").arg(unit));
            ++k;
        }
        // The borders between the bands, as the chart draws them.
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
        for (int band = 1; band < Bands; ++band) {
            // This uses the same y formula as the band tops above, so the lines meet the bars'
            // band edges.
            const int y = PlotTop + band * (h - 2) / Bands + 1;
            p.drawLine(0, y, width(), y);
        }
    }

private:
    TCtlRecorderView* FView;
};

TCtlRecorderView::TCtlRecorderView(QWidget* Parent, TDataRecorder* Recorder, QAction* ResetAction)
    : QWidget(Parent), FRecorder(Recorder), FResetAction(ResetAction) {
    setObjectName(QStringLiteral("CtlRecorderView"));
    FPnlMain = new QWidget(this);
    FPnlMain->setObjectName(QStringLiteral("PnlRecorderMain"));
    auto* root = new QHBoxLayout(FPnlMain);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    // The scale is created with the view as its owner, so that it can read the slots, and then
    // moved into the main panel's layout.
    FScale = new TRecorderScale(this);
    FScale->setParent(FPnlMain);
    root->addWidget(FScale);

    auto* chartColumn = new QVBoxLayout;
    chartColumn->setSpacing(0);
    FChart = new QCustomPlot(FPnlMain);
    FChart->setObjectName(QStringLiteral("PbGraph"));
    FChart->setMinimumSize(200, 120);
    FChart->setNoAntialiasingOnDrag(true);
    FChart->setNotAntialiasedElements(QCP::aeAll);
    // Only the bottom margin, where the time labels go, is computed. The zero side margins keep
    // the axis rect's top and height usable for the scale column.
    FChart->axisRect()->setAutoMargins(QCP::msBottom);
    FChart->axisRect()->setMargins(QMargins(0, 0, 0, 0));
    FChart->yAxis->setVisible(false);
    // The value axis stays fixed at 0..Bands; each channel is mapped into its band by BandY
    // instead of rescaling the axis.
    FChart->yAxis->setRange(0, Bands);
    FChart->yAxis->grid()->setVisible(false);
    QPen grid(Screen(0x202020), 0, Qt::DotLine);
    FChart->xAxis->grid()->setPen(grid);
    FChart->xAxis->grid()->setSubGridPen(QPen(QColor(0xB0, 0xB0, 0xB0), 0, Qt::DotLine));
    FChart->xAxis->grid()->setSubGridVisible(true);
    FChart->xAxis->setTickLabelFont(QFont(font().family(), 7));
    FChart->xAxis->setLabelFont(QFont(font().family(), 7));
    FChart->xAxis->setLabelPadding(1);
    FChart->xAxis->setTicker(QSharedPointer<TSampleTimeTicker>::create(FRecorder));
    FChart->xAxis->setSubTicks(true);
    FChart->setBackground(Qt::white);

    // Background first: gas runs (system state 5) and the start of each further run.
    FGasGraph = FChart->addGraph();
    FGasGraph->setLineStyle(QCPGraph::lsStepLeft);
    FGasGraph->setPen(Qt::NoPen);
    FGasGraph->setBrush(Screen(0xDDFFDD));
    FBlockGraph = FChart->addGraph();
    // Each impulse of the block graph is a full-height line at the first sample of a further run.
    FBlockGraph->setLineStyle(QCPGraph::lsImpulse);
    FBlockGraph->setPen(QPen(Screen(0xC0C0C0), 1));
    for (int i = 0; i < RECORDER_VIEW_PANELS; ++i) {
        FGraphs[size_t(i)] = FChart->addGraph();
        FGraphs[size_t(i)]->setPen(QPen(Screen(SlotColors[i]), 1));
        FGraphs[size_t(i)]->setAdaptiveSampling(false); // the recorder already reduced the data
    }
    // The borders between the four bands, so that an empty chart shows where each pair goes.
    for (int band = 1; band < Bands; ++band) {
        auto* border = new QCPItemStraightLine(FChart);
        border->setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
        // A straight-line item runs without end through its two points, so (0, band) and (1, band)
        // make a full-width horizontal border.
        border->point1->setCoords(0, band);
        border->point2->setCoords(1, band);
    }
    FPositionLine = new QCPItemStraightLine(FChart);
    FPositionLine->setPen(QPen(Screen(0x808080)));
    FCursorLine = new QCPItemStraightLine(FChart);
    FCursorLine->setPen(QPen(Screen(0xFF0000), 1)); // blue
    // Chart mouse events go through eventFilter. Mouse tracking sends moves without a pressed
    // button, which the hover cursor needs.
    FChart->installEventFilter(this);
    FChart->setMouseTracking(true);
    chartColumn->addWidget(FChart, 1);
    FScroll = new QScrollBar(Qt::Horizontal, FPnlMain);
    FScroll->setObjectName(QStringLiteral("ScBGraph"));
    // Scrolling redraws the window. In review, the panel is also written again for the cursor's
    // sample.
    connect(FScroll, &QScrollBar::valueChanged, this, [this] {
        Redraw();
        if (ReviewMode()) ShowValues(ReviewSample());
    });
    chartColumn->addWidget(FScroll);
    root->addLayout(chartColumn, 1);

    FPnlValues = new QWidget(FPnlMain);
    FPnlValues->setObjectName(QStringLiteral("PnlValues"));
    FPnlValues->setFixedWidth(170);
    FPnlValues->setAutoFillBackground(true);
    root->addWidget(FPnlValues);
    BuildSlots();

    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(FPnlMain);

    FReplayTimer = new QTimer(this);
    FReplayTimer->setInterval(ReplayIntervalMs);
    connect(FReplayTimer, &QTimer::timeout, this, [this] {
        // Each tick moves the cursor one sample on, and SetReviewSample scrolls when the cursor
        // leaves the view. Replay stops when the next sample would be past the data.
        const int next = ReviewSample() + 1;
        if (!FRecorder || next >= FRecorder->DataCount()) {
            StopReplay();
            return;
        }
        SetReviewSample(next);
    });

    // The recorder keeps a list of its views. The destructor removes this one again.
    if (FRecorder) FRecorder->RegisterView(this);
    RefreshValues();
    RetranslateUI();
}

TCtlRecorderView::~TCtlRecorderView() {
    if (FRecorder) FRecorder->UnregisterView(this);
}

void TCtlRecorderView::BuildSlots() {
    auto* grid = new QVBoxLayout(FPnlValues);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    for (int i = 0; i < RECORDER_VIEW_PANELS; ++i) {
        TRecorderValueInfo& s = FSlots[size_t(i)];
        const QString n = QString::number(i + 1);
        s.APanel = new QWidget(FPnlValues);
        s.APanel->setObjectName(QStringLiteral("PnlValue_Rec") + n);
        auto* col = new QVBoxLayout(s.APanel);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        s.BPanel = new QWidget(s.APanel);
        s.BPanel->setObjectName(QStringLiteral("PnlDesc_Rec") + n);
        s.BPanel->setFixedHeight(17);
        auto* row = new QHBoxLayout(s.BPanel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        s.Marker = new QLabel(s.BPanel);
        s.Marker->setObjectName(QStringLiteral("ImgMarker_Rec") + n);
        s.Marker->setFixedSize(8, 17);
        s.Marker->setAutoFillBackground(true);
        s.Marker->installEventFilter(this);
        row->addWidget(s.Marker);
        s.BDesc = new QToolButton(s.BPanel);
        s.BDesc->setObjectName(QStringLiteral("SpBValueDesc_Rec") + n);
        s.BDesc->setAutoRaise(true);
        // The tag holds the slot's number counted from 1.
        s.BDesc->setProperty("tag", i + 1);
        s.BDesc->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        s.BDesc->setFixedHeight(17);
        // The menu is built afresh on each click, from the recorder's current variables. It is
        // deleted after exec returns.
        connect(s.BDesc, &QToolButton::clicked, this, [this, i] {
            QMenu* menu = ChannelMenu(i);
            menu->exec(FSlots[size_t(i)].BDesc->mapToGlobal(QPoint(0, FSlots[size_t(i)].BDesc->height())));
            menu->deleteLater();
        });
        row->addWidget(s.BDesc, 1);
        s.CAllow = new QCheckBox(s.BPanel);
        s.CAllow->setObjectName(QStringLiteral("ChBValueAllow_Rec") + n);
        s.CAllow->setProperty("tag", -1);
        s.CAllow->hide();
        row->addWidget(s.CAllow);
        col->addWidget(s.BPanel);
        s.AValue = new QLabel(QStringLiteral("---"), s.APanel);
        s.AValue->setObjectName(QStringLiteral("PnlValueDesc_Rec") + n);
        s.AValue->setAlignment(Qt::AlignCenter);
        QFont bold = s.AValue->font();
        bold.setBold(true);
        s.AValue->setFont(bold);
        QPalette pal = s.AValue->palette();
        pal.setColor(QPalette::WindowText, Screen(SlotColors[i]));
        s.AValue->setPalette(pal);
        col->addWidget(s.AValue, 1);
        grid->addWidget(s.APanel, 1);
    }
    auto* time = new QWidget(FPnlValues);
    time->setObjectName(QStringLiteral("PnlRecordingTime"));
    auto* tl = new QVBoxLayout(time);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    FLblTimeCaption = new QLabel(time);
    FLblTimeCaption->setObjectName(QStringLiteral("LblRecordingTime"));
    FLblTimeCaption->setAlignment(Qt::AlignCenter);
    FLblTimeCaption->setCursor(Qt::PointingHandCursor);
    FLblTimeCaption->installEventFilter(this);
    FLblTimeValue = new QLabel(QStringLiteral("00:00:00"), time);
    FLblTimeValue->setObjectName(QStringLiteral("LblRecordingTimeValue"));
    FLblTimeValue->setAlignment(Qt::AlignCenter);
    QFont bold = FLblTimeValue->font();
    bold.setBold(true);
    FLblTimeValue->setFont(bold);
    tl->addWidget(FLblTimeCaption);
    tl->addWidget(FLblTimeValue);
    grid->addWidget(time);
}

// ---------------------------------------------------------------- slots

void TCtlRecorderView::RefreshValues() {
    for (TRecorderValueInfo& s : FSlots) {
        s.HasRec = false;
        s.AIndex = -1;
    }
    if (FRecorder) {
        const TVariableRecList list = FRecorder->CurrentVariables();
        size_t next = 0;
        // Slots are filled in list order with the visible channels only, and filling stops when
        // the slots run out. Example: if indices 0, 2 and 3 are visible, slots 0..2 get AIndex 0,
        // 2 and 3, and the rest stay empty. AIndex lets ChannelMenu tick the current channel.
        for (int i = 0; i < list.Count() && next < FSlots.size(); ++i) {
            if (!list[i].Visible) continue;
            FSlots[next].HasRec = true;
            FSlots[next].ARec = list[i];
            FSlots[next].AIndex = i;
            ++next;
        }
    }
    RewriteSlotTexts();
    UpdateFonts();
    FScale->update();
}

void TCtlRecorderView::GetVariablesOrder(TRecorderOrder& Order) {
    // Empty slots, and slots whose channel has no source, give an empty name, so the order keeps
    // one entry per slot.
    for (size_t i = 0; i < FSlots.size(); ++i)
        Order[i] = FSlots[i].HasRec && FSlots[i].ARec.Source ? FSlots[i].ARec.Source->Name() : QString();
}

void TCtlRecorderView::SetVariablesOrder(const TRecorderOrder& Order) {
    if (!FRecorder) return;
    const TVariableRecList list = FRecorder->CurrentVariables();
    for (size_t i = 0; i < FSlots.size(); ++i) {
        // A slot whose name is empty keeps its channel. The search runs from the end of the list
        // and stops at the first match, so a hidden match leaves the slot unchanged too.
        if (Order[i].isEmpty()) continue;
        for (int k = list.Count() - 1; k >= 0; --k) {
            if (!list[k].Source || list[k].Source->Name() != Order[i]) continue;
            if (list[k].Visible) {
                FSlots[i].HasRec = true;
                FSlots[i].ARec = list[k];
                FSlots[i].AIndex = k;
            }
            break;
        }
    }
    RequireRefresh();
    RefreshView(true, false);
}

// OnTextsOf may give, by name, another variable to take descriptions, units, hints and formats
// from. Without one, the channel's own variable is used, so the result is null only when there is
// no source.
const TVariable* TCtlRecorderView::TextsOf(const TVariableRec& Rec) const {
    if (!Rec.Source) return nullptr;
    if (OnTextsOf)
        if (const TVariable* v = OnTextsOf(Rec.Source->Name())) return v;
    return Rec.Source;
}

// The channel's description, translated: the variable's own, else the one the program gives the
// channel; the name is the last resort.
QString TCtlRecorderView::DescriptionOf(const TVariableRec& Rec) const {
    if (!Rec.Source) return QString();
    const QString name = Rec.Source->Name();
    // A variable without a description of its own carries its name as one.
    for (const TVariable* v : {TextsOf(Rec), static_cast<const TVariable*>(Rec.Source)})
        if (v && !v->VarDesc().isEmpty() && v->VarDesc() != name) return v->VarDesc();
    if (OnDescriptionOf)
        if (const QString desc = OnDescriptionOf(name); !desc.isEmpty()) return Gettext(desc);
    return name;
}

QString TCtlRecorderView::ChannelCaption(const TVariable* Channel) const {
    TVariableRec rec;
    // A record holding only the source is enough, because TextsOf and DescriptionOf read nothing
    // else.
    rec.Source = const_cast<TVariable*>(Channel);
    const TVariable* v = TextsOf(rec);
    // The description's whitespace is collapsed, so it fits in one CSV header cell; the slot
    // buttons use two spaces before the unit instead of one.
    const QString desc = DescriptionOf(rec).simplified();
    const QString unit = v ? v->VarUnit().trimmed() : QString();
    return unit.isEmpty() ? desc : QStringLiteral("%1 [%2]").arg(desc, unit);
}

QStringList TCtlRecorderView::SlotNames() const {
    QStringList names;
    // There is one entry per slot, empty where there is none, so the recorder's results line up by
    // slot index.
    for (const TRecorderValueInfo& s : FSlots) names << (s.HasRec && s.ARec.Source ? s.ARec.Source->Name() : QString());
    return names;
}

void TCtlRecorderView::RewriteSlotTexts() {
    for (TRecorderValueInfo& s : FSlots) {
        if (!s.HasRec || !s.ARec.Source) {
            s.AValue->setText(QStringLiteral("---"));
            s.AValue->setVisible(false);
            s.BDesc->setText(QStringLiteral("---"));
            s.BDesc->setToolTip(QString());
            continue;
        }
        const TVariable* v = TextsOf(s.ARec);
        const QString desc = DescriptionOf(s.ARec);
        // v is not null here, because TextsOf falls back to the source, which was checked above.
        const QString unit = v->VarUnit();
        s.BDesc->setText(unit.isEmpty() ? desc : QStringLiteral("%1  [%2]").arg(desc, unit));
        s.BDesc->setToolTip(v->VarHint().isEmpty() ? desc : desc + QStringLiteral(" - ") + v->VarHint());
        s.AValue->setVisible(true);
    }
    for (TRecorderValueInfo& s : FSlots) {
        s.Marker->setToolTip(Gettext("Click to select parameter"));
        QPalette pal = s.Marker->palette();
        // A filled slot's marker takes the Mid colour, and an empty one blends into the window.
        pal.setColor(QPalette::Window, s.HasRec ? palette().color(QPalette::Mid) : palette().color(QPalette::Window));
        s.Marker->setPalette(pal);
    }
}

void TCtlRecorderView::UpdateFonts() {
    for (TRecorderValueInfo& s : FSlots) {
        QFont f = s.AValue->font();
        const int room = std::max(0, s.APanel->height() - s.BPanel->height());
        // Example: with an APanel of 60 and a BPanel of 17, room is 43. A 9-point button font
        // gives 9 + 14 + 4 = 27 points, which then shrinks until the line height is at most 43.
        // The size never goes below 8, even if it still does not fit.
        int size = std::clamp(s.BDesc->font().pointSize() + room / 3 + 4, 8, 28);
        f.setPointSize(size);
        // The rule grows the value with its panel; in the page's short panels it would outgrow
        // them, and the value must show whole.
        while (size > 8 && QFontMetrics(f).height() > room) f.setPointSize(--size);
        s.AValue->setFont(f);
    }
}

void TCtlRecorderView::RetranslateUI() {
    RewriteSlotTexts();
    FChart->xAxis->setLabel(Gettext("Recording time"));
    FLblTimeCaption->setText(FShowRecordingTime ? Gettext("Recording time") : Gettext("Date and time"));
    FLblTimeCaption->setToolTip(FShowRecordingTime ? Gettext("Time since start of recording")
                                                   : Gettext("Date and time of recorded sample"));
    // Forcing a position change makes RefreshView run both Redraw and ShowValues.
    FLastPosition = -1; // the values are written again in the new language
    RefreshView(false, false);
}

void TCtlRecorderView::ToggleTimeDisplay() {
    FShowRecordingTime = !FShowRecordingTime;
    RetranslateUI();
}


void TCtlRecorderView::UpdateControlSize() {
    UpdateFonts();
    // A recording shown whole stays whole in the new width.
    if (FFitted && ReviewMode()) FitToWidth();
    // The pending flag makes RefreshView rewrite texts, fonts and scale, as well as redraw.
    FRefreshRequired = true;
    RefreshView(true, false);
}

QMenu* TCtlRecorderView::ChannelMenu(int Slot) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PmChannels"));
    if (!FRecorder) return menu;
    const TVariableRecList list = FRecorder->CurrentVariables();
    QMap<QString, QMenu*> categories;
    const TRecorderValueInfo& slot = FSlots[size_t(Slot)];
    for (int i = 0; i < list.Count(); ++i) {
        const TVariableRec& rec = list[i];
        // The menu offers only channels that have a source, are not permanent and that the
        // recorder can record.
        if (!rec.Source || rec.Permanent || !FRecorder->IsVariableRecordable(rec.Source)) continue;
        const QString category = rec.Category.trimmed();
        QMenu* into = menu;
        if (!category.isEmpty()) {
            if (!categories.contains(category)) {
                QMenu* sub = menu->addMenu(Gettext(category));
                categories.insert(category, sub);
                // No OBD link is served: its channels are not offered.
                if (category == QLatin1String("OBD")) {
                    sub->addAction(QStringLiteral("(") + Gettext("No connection with OBD") + QStringLiteral(")"))->setEnabled(false);
                }
            }
            into = categories.value(category);
            // Every OBD channel is skipped after its submenu is made, so that submenu holds only
            // the disabled note.
            if (category == QLatin1String("OBD")) continue;
        }
        // Only visible channels: a saved recording keeps the slots of visible channels alone, so
        // another one would come back after Save and Load as a different channel.
        if (!rec.Visible) continue;
        const QString caption = DescriptionOf(rec).trimmed();
        QAction* a = into->addAction(caption);
        a->setObjectName(rec.Source->Name());
        a->setCheckable(true);
        // The item of the slot's current channel is ticked, matched by its index in the list.
        a->setChecked(slot.HasRec && slot.AIndex == i);
        connect(a, &QAction::triggered, this, [this, Slot, i] { SelectChannel(Slot, i); });
    }
    menu->addSeparator();
    if (FResetAction) menu->addAction(FResetAction);
    return menu;
}

void TCtlRecorderView::SelectChannel(int Slot, int Index) {
    // Out-of-range slots and indices change nothing. Visibility is not checked here; ChannelMenu
    // offers only visible channels.
    if (!FRecorder || Slot < 0 || Slot >= RECORDER_VIEW_PANELS) return;
    const TVariableRecList list = FRecorder->CurrentVariables();
    if (Index < 0 || Index >= list.Count()) return;
    TRecorderValueInfo& s = FSlots[size_t(Slot)];
    s.HasRec = true;
    s.ARec = list[Index];
    s.AIndex = Index;
    RequireRefresh();
    RefreshView(true, false);
}

// ---------------------------------------------------------------- geometry

int TCtlRecorderView::ChartWidth() const {
    const int w = FChart->axisRect()->width();
    // Before the first layout the axis rect can be nearly empty. The fallback keeps the width at
    // least 10, so zoom and pixel sums never divide by zero.
    return w > 10 ? w : std::max(10, FChart->width());
}

// Example: 800 pixels at 0.5 samples per pixel show 400 samples; at 1/256 they show ceil(3.125) =
// 4.
int TCtlRecorderView::VisibleSamples() const { return int(std::ceil(ChartWidth() * FZoom)); }

int TCtlRecorderView::ScrollPosition() const { return FScroll->value(); }

void TCtlRecorderView::SetScrollPosition(int Sample) {
    // The maximum is raised first, so setValue is not clamped by a range that is out of date.
    FScroll->setMaximum(std::max(FScroll->maximum(), Sample));
    FScroll->setValue(std::max(0, Sample));
}

void TCtlRecorderView::SetZoom(double SamplesPerPixel) {
    // The sample under the cursor (while recording, the newest) stays where it is on the screen,
    // as far as the data allows; the cursor stays on its sample.
    const bool recording = FRecorder && FRecorder->Recording();
    // Example: with keep 500, scroll 300 and zoom 1, the sample sits at pixel 200. After zooming
    // to 2, the new scroll is 500 - 400 = 100, clamped to the new range.
    const int keep = recording ? std::max(0, FRecorder->Position() - 1) : ReviewSample();
    const double pixel = (keep - ScrollPosition()) / FZoom;
    FZoom = std::clamp(SamplesPerPixel, MinZoom, double(1 << 12));
    FFitted = false;
    // Starting from 0 means ResizeView, which may not move the position here, sets the range only
    // from the data.
    FScroll->setValue(0); // the range is worked out afresh for the new width in samples
    ResizeView(false);
    SetScrollPosition(std::clamp(int(std::lround(keep - pixel * FZoom)), 0, FScroll->maximum()));
    Redraw();
    ShowValues(recording ? keep : ReviewSample());
}

void TCtlRecorderView::FitToWidth() {
    const int n = FRecorder ? FRecorder->DataCount() : 0;
    // A recording ends a little before the right edge, where its last sample can be clicked.
    FZoom = n > 1 ? std::clamp(n * 1.02 / ChartWidth(), MinZoom, double(1 << 12)) : 1.0;
    FFitted = true;
    FScroll->setValue(0);
    ResizeView(false);
    Redraw();
    if (ReviewMode()) ShowValues(ReviewSample());
}

int TCtlRecorderView::SampleAtPixel(int Pixel) const { return ScrollPosition() + int(std::lround(Pixel * FZoom)); }

int TCtlRecorderView::PixelOfSample(int Sample) const { return int(std::lround((Sample - ScrollPosition()) / FZoom)); }

// This is 0 even with no data, so the clamps that use it never get an upper bound below their
// lower one.
int TCtlRecorderView::LastSample() const { return std::max(0, (FRecorder ? FRecorder->DataCount() : 0) - 1); }

bool TCtlRecorderView::ReviewMode() const { return FRecorder && !FRecorder->Recording() && !Replaying(); }

// The stored sample is clamped on every read, because the data can shrink after it was set.
int TCtlRecorderView::ReviewSample() const { return std::clamp(FReviewSample, 0, LastSample()); }

void TCtlRecorderView::SetReviewSample(int Sample) {
    FReviewSample = std::clamp(Sample, 0, LastSample());
    const int visible = VisibleSamples();
    if (FReviewSample < ScrollPosition() || FReviewSample >= ScrollPosition() + visible) {
        ResizeView(false);
        // The cursor is brought back into view three quarters across: with 400 visible samples and
        // the cursor at 1000, the scroll becomes 700.
        SetScrollPosition(std::max(0, FReviewSample - visible * 3 / 4));
    }
    Redraw();
    ShowValues(FReviewSample);
}

void TCtlRecorderView::PutCursorAt(int Pixel) {
    // The pixel is kept inside the chart first, so a drag past either edge stops at the edge
    // sample in view.
    FReviewSample = std::clamp(SampleAtPixel(std::clamp(Pixel, 0, ChartWidth() - 1)), 0, LastSample());
    Redraw();
    ShowValues(FReviewSample);
}

void TCtlRecorderView::ResizeView(bool MayChangePosition) {
    const int n = FRecorder ? FRecorder->DataCount() : 0;
    const int p = FRecorder ? FRecorder->Position() : 0;
    const int w = VisibleSamples();
    const int s = ScrollPosition();
    // While recording, room to the right of the newest sample: a quarter of the chart; a
    // recording under review scrolls no further than its last sample.
    const int room = FRecorder && FRecorder->Recording() ? w * 3 / 4 : w - 1;
    // With MayChangePosition set, the current value is kept inside the range.
    FScroll->setRange(0, std::max({0, n - room, MayChangePosition ? FScroll->value() : 0}));
    FScroll->setPageStep(w);
    FScroll->setSingleStep(std::max(1, w / 32));
    if (!MayChangePosition || !FRecorder) return;
    if (FRecorder->Clearing()) {
        FScroll->setValue(0);
    } else if (p > w + s) {
        SetScrollPosition(p - w * 3 / 4);
    }
}

// ---------------------------------------------------------------- refresh and drawing

void TCtlRecorderView::RefreshView(bool FullRepaint, bool MayChangePosition) {
    if (FRefreshRequired) {
        FRefreshRequired = false;
        RewriteSlotTexts();
        UpdateFonts();
        FScale->update();
        FullRepaint = true;
    }
    const int p = FRecorder ? FRecorder->Position() : 0;
    const int n = FRecorder ? FRecorder->DataCount() : 0;
    const bool recording = FRecorder && FRecorder->Recording();
    // A recording that ended, was loaded or cleared is shown whole.
    if (!recording && (FWasRecording || n != FLastDataCount)) {
        FWasRecording = false;
        FLastDataCount = n;
        FitToWidth();
        FullRepaint = true;
    }
    FWasRecording = recording;
    ResizeView(MayChangePosition);
    const bool moved = p != FLastPosition || n != FLastDataCount;
    if (FullRepaint || moved) Redraw();
    if (FullRepaint || moved || FLastReviewPosition != ReviewSample()) {
        // The cursor's values in review and replay, the newest sample's while recording.
        ShowValues(FRecorder && FRecorder->Recording() ? p - 1 : ReviewSample());
    }
    FLastPosition = p;
    FLastDataCount = n;
}

void TCtlRecorderView::RefreshValueLabels() {
    RequireRefresh();
    RefreshView(false, false);
}

void TCtlRecorderView::Redraw() {
    const int s = ScrollPosition();
    const int width = ChartWidth();
    const int visible = VisibleSamples();
    TRecorderWindow w;
    const QStringList names = SlotNames();
    // The recorder reduces samples s..s+visible-1 to about one bucket per pixel, with each slot's
    // minimum and maximum per bucket.
    if (FRecorder) FRecorder->CopyWindow(s, s + visible - 1, names, width, w);
    const double half = w.BucketSize > 1 ? w.BucketSize / 2.0 : 0.0;

    QVector<double> keys, values;
    for (int i = 0; i < RECORDER_VIEW_PANELS; ++i) {
        const TRecorderValueInfo& slot = FSlots[size_t(i)];
        QCPGraph* g = FGraphs[size_t(i)];
        keys.clear();
        values.clear();
        // A flat range would divide by zero in BandY, so such slots and empty slots are hidden.
        const bool drawn = slot.HasRec && slot.ARec.RangeMax != slot.ARec.RangeMin && size_t(i) < w.Min.size();
        if (drawn) {
            for (size_t k = 0; k < w.X.size(); ++k) {
                const double lo = w.Min[size_t(i)][k], hi = w.Max[size_t(i)][k];
                keys << w.X[k];
                values << (std::isnan(lo) ? lo : BandY(i, slot.ARec, lo));
                // Drawing the minimum at the bucket's key and the maximum half a bucket later
                // makes the line zigzag through each bucket's full spread. NaN values pass through
                // unchanged and break the line.
                if (half > 0) { // the bucket's extremes as a vertical stroke
                    keys << w.X[k] + half;
                    values << (std::isnan(hi) ? hi : BandY(i, slot.ARec, hi));
                }
            }
        }
        g->setData(keys, values, true);
        g->setVisible(drawn);
    }
    keys.clear();
    values.clear();
    for (size_t k = 0; k < w.X.size(); ++k) {
        keys << w.X[k];
        values << (w.Gas[k] ? Bands : 0.0);
    }
    // A closing point at 0 after the last bucket lets the step-left fill end at the right width,
    // not at the last key.
    if (!w.X.empty()) {
        keys << w.X.back() + w.BucketSize;
        values << 0.0;
    }
    FGasGraph->setData(keys, values, true);
    keys.clear();
    values.clear();
    for (int b : w.BlockStarts) {
        keys << b;
        values << Bands;
    }
    FBlockGraph->setData(keys, values, true);

    const int p = FRecorder ? FRecorder->Position() : 0;
    FPositionLine->point1->setCoords(p, 0);
    FPositionLine->point2->setCoords(p, 1);
    // The cursor shows only when not recording and there is data. It is still placed on every
    // redraw, so it is right when it appears.
    FCursorLine->setVisible(FRecorder && !FRecorder->Recording() && FRecorder->DataCount() > 0);
    FLastReviewPosition = ReviewSample();
    FCursorLine->point1->setCoords(FLastReviewPosition, 0);
    FCursorLine->point2->setCoords(FLastReviewPosition, 1);

    FChart->xAxis->setRange(s, s + width * FZoom);
    // The dot grid: a line every 32 pixels, dots every 8, whatever the zoom; labels only every
    // 128 pixels, where a time fits.
    auto* ticker = static_cast<QCPAxisTickerFixed*>(FChart->xAxis->ticker().data());
    // A step of 32 * FZoom samples is always 32 pixels on screen, whatever the zoom.
    ticker->setTickStep(32.0 * FZoom);
    FChart->replot(QCustomPlot::rpQueuedReplot);
    // The scale column copies the axis rect's current geometry, so its bands line up with the
    // chart's.
    FScale->PlotTop = FChart->axisRect()->top();
    FScale->PlotHeight = FChart->axisRect()->height();
    FScale->update();
}

void TCtlRecorderView::ShowValues(int Sample) {
    TRecorderSample sample;
    const QStringList names = SlotNames();
    const bool found = FRecorder && Sample >= 0 && FRecorder->SampleAt(Sample, names, sample);
    for (size_t i = 0; i < FSlots.size(); ++i) {
        TRecorderValueInfo& s = FSlots[i];
        // A sample that was not found, an empty slot or a NaN value (nothing recorded there) shows
        // "---".
        if (!found || !s.HasRec || std::isnan(sample.Values[i])) {
            s.AValue->setText(QStringLiteral("---"));
            continue;
        }
        const double v = sample.Values[i];
        const TVariable* texts = TextsOf(s.ARec);
        const QString format = texts ? texts->DisplayFormat() : QString();
        // A display format ending in 'f' is used as it is; any other value shows as a rounded
        // integer, so 12.6 reads "13".
        s.AValue->setText(format.endsWith(QLatin1Char('f')) ? Format(format, {v}) : Format("%d", {int(std::lround(v))}));
    }
    if (!found) {
        FLblTimeValue->setText(FShowRecordingTime ? QStringLiteral("00:00:00") : QStringLiteral("---"));
        // In date mode, the caption goes back to its plain, non-bold wording when there is no
        // sample.
        if (!FShowRecordingTime) {
            FLblTimeCaption->setText(Gettext("Date and time"));
            QFont f = FLblTimeCaption->font();
            f.setBold(false);
            FLblTimeCaption->setFont(f);
        }
        return;
    }
    if (FShowRecordingTime) {
        FLblTimeValue->setText(Hms(sample.FirstWhen.msecsTo(sample.When)));
    } else {
        FLblTimeCaption->setText(Gettext("Date:") + QStringLiteral("  ") +
                                 QLocale().toString(sample.When.date(), QLocale::ShortFormat));
        QFont f = FLblTimeCaption->font();
        f.setBold(true);
        FLblTimeCaption->setFont(f);
        FLblTimeValue->setText(sample.When.time().toString(QStringLiteral("hh:mm:ss")));
    }
}

// ---------------------------------------------------------------- replay

void TCtlRecorderView::StartReplay() {
    if (!FRecorder || FRecorder->Recording() || FRecorder->DataCount() == 0) return;
    // Starting at the last sample begins again from the first.
    if (ReviewSample() >= FRecorder->DataCount() - 1) SetReviewSample(0);
    FReplayTimer->start();
}

void TCtlRecorderView::StopReplay() { FReplayTimer->stop(); }

// This is false before the timer exists.
bool TCtlRecorderView::Replaying() const { return FReplayTimer && FReplayTimer->isActive(); }

// ---------------------------------------------------------------- mouse

bool TCtlRecorderView::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FLblTimeCaption && Event->type() == QEvent::MouseButtonPress) {
        ToggleTimeDisplay();
        return true;
    }
    for (int i = 0; i < RECORDER_VIEW_PANELS; ++i) {
        if (Watched != FSlots[size_t(i)].Marker) continue;
        if (Event->type() == QEvent::MouseButtonPress) {
            // Clicking a marker acts as a click on the slot's description button, which opens its
            // channel menu.
            FSlots[size_t(i)].BDesc->click();
            return true;
        }
    }
    if (Watched != FChart) return QWidget::eventFilter(Watched, Event);
    // The cast gives null for events that are not mouse events. chartX is called only in the mouse
    // cases.
    const auto* me = dynamic_cast<QMouseEvent*>(Event);
    auto chartX = [&] { return int(me->position().x()) - FChart->axisRect()->left(); };
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        if (!ReviewMode() || me->button() != Qt::LeftButton) break;
        // A press within GrabDistance pixels of the cursor starts a drag and keeps the offset, so
        // the cursor does not jump to the mouse. A press elsewhere moves the cursor there.
        if (std::abs(chartX() - ReviewPixel()) <= GrabDistance) {
            FReviewDragging = true;
            FReviewDragDeltaX = chartX() - ReviewPixel();
        } else {
            PutCursorAt(chartX());
        }
        return true;
    case QEvent::MouseMove: {
        const bool over = ReviewMode() && std::abs(chartX() - ReviewPixel()) <= GrabDistance;
        FChart->setCursor(over || FReviewDragging ? Qt::SizeHorCursor : Qt::ArrowCursor);
        if (!FReviewDragging) break;
        PutCursorAt(chartX() - FReviewDragDeltaX);
        return true;
    }
    case QEvent::MouseButtonRelease:
        FReviewDragging = false;
        break;
    case QEvent::Wheel: {
        const auto* we = static_cast<QWheelEvent*>(Event);
        if (we->modifiers() & Qt::ControlModifier) {
            if (we->angleDelta().y() > 0) ZoomIn();
            else ZoomOut();
        } else {
            // One notch (120) scrolls one single step. Example: with a step of 12, a notch up
            // moves the view 12 samples left. Integer division turns deltas below 120 into no
            // scroll at all.
            FScroll->setValue(FScroll->value() - we->angleDelta().y() / 120 * FScroll->singleStep());
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace w5
