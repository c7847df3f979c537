/*
 * Runs the gas injector efficiency test page. It offers per-cylinder selection boxes with lamps, a
 * progress group with a Start/Stop button, the test's proposed corrections beside the ECU's own
 * correction spin boxes, and a bar chart of each cylinder's cycle count. On every cyclic tick,
 * Snapshot reads the module's UI state under the variable lock. The lamps, progress, evaluation,
 * chart and status are then updated in that order, because the chart's norm band needs the
 * evaluation of the same tick. The selection mask lives in a UI-state variable and is handed to
 * the module for the next start; the device corrections are bound to configuration variables and
 * are written with the bank section only.
 */
#include "ui/pages/diagnostics/page_injs_test.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"
#include "ui/widgets/lamp_shape.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// A lamp shows the off colour unless the running test has reached its selected injector; the
// injector under test blinks between the two colours.
const QColor LampOff(Qt::red), LampOn(Qt::green);
// Tick intervals in milliseconds: the active injector's lamp toggles every LampBlinkMs, and the
// "in progress" label every InfoBlinkMs.
constexpr uint32_t LampBlinkMs = 400, InfoBlinkMs = 1000;
// A test at steady load: more change of manifold pressure than this spoils the measurement.
constexpr double PcolTolerance = 0.2;
// While no test runs on a compatible device, a reducer temperature below this keeps Start
// disabled; it is compared with RealTred as read.
constexpr double MinTred = 50;

// Gives a group box an object name from a Latin-1 literal; Qt's parent takes ownership.
QGroupBox* NewGroup(QWidget* Parent, const char* Name, const QString& Title) {
    auto* g = new QGroupBox(Title, Parent);
    g->setObjectName(QString::fromLatin1(Name));
    return g;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Text) {
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// Formats a per-cylinder name, for example N("ChBInj%1", 3) gives "ChBInj3".
QString N(const char* Pattern, int i) { return QString::fromLatin1(Pattern).arg(i); }

} // namespace

// Every widget is built first, so the page can be shown without logic or module; variable bindings
// are made only when both exist.
TPageDiagnosticInjsTest::TPageDiagnosticInjsTest(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageDiagnosticInjsTest"));
    setWindowTitle(QStringLiteral("PageDiagnosticInjsTest"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(6, 6, 6, 6);
    auto* left = new QVBoxLayout;
    root->addLayout(left, 5);

    // Which injectors, and their lamps.
    FGrBTested = NewGroup(page, "GrBInjsTested", Gettext("Injectors being tested"));
    auto* tl = new QVBoxLayout(FGrBTested);
    QGroupBox* sel = NewGroup(FGrBTested, "GrBSelectedInjs", Gettext("Selected injectors for test"));
    auto* sl = new QHBoxLayout(sel);
    QGroupBox* lamps = NewGroup(FGrBTested, "GrBInjsStatus", Gettext("Injectors status"));
    auto* ll = new QHBoxLayout(lamps);
    // Eight slots; slot i is bit i of the selection mask and carries the suffix i + 1 in its
    // names.
    for (int i = 0; i < 8; ++i) {
        auto* c = new QCheckBox(QString::number(i + 1), sel);
        c->setObjectName(N("ChBInj%1", i + 1));
        // toggled also fires on setChecked from RefreshCheckBoxes; SelectCylinder ignores those
        // while FUpdatingChecks is set.
        connect(c, &QCheckBox::toggled, this, [this, i](bool on) { SelectCylinder(i, on); });
        sl->addWidget(c);
        FChBInj[size_t(i)] = c;
        auto* lamp = new TLampShape(LampOff, lamps);
        lamp->setObjectName(N("ShpInj%1", i + 1));
        ll->addWidget(lamp);
        FLamps[size_t(i)] = lamp;
    }
    FBtnCheckAll = NewButton(sel, "BtnCheckAll", QStringLiteral("+"));
    FBtnUncheckAll = NewButton(sel, "BtnUncheckAll", QStringLiteral("-"));
    for (QPushButton* b : {FBtnCheckAll, FBtnUncheckAll}) {
        // Tall enough for their sign whatever room the page leaves the group.
        b->setFixedSize(28, 22);
        sl->addWidget(b);
    }
    // Selects the lowest n cylinders, with n = InjsTestCylinders of the configured count (4
    // without the variable): if that gives 6, the mask is (1 << 6) - 1 = 0x3F.
    connect(FBtnCheckAll, &QPushButton::clicked, this, [this] {
        SetSelectionMask(uint8_t((1u << InjsTestCylinders(U(QStringLiteral("ConfigCylindersCount"))
                                                              ? U(QStringLiteral("ConfigCylindersCount"))->LockedIntValue()
                                                              : 4)) - 1));
    });
    connect(FBtnUncheckAll, &QPushButton::clicked, this, [this] { SetSelectionMask(0); });
    tl->addWidget(sel);
    tl->addWidget(lamps);
    left->addWidget(FGrBTested);

    // Progress and the button.
    FGrBStatus = NewGroup(page, "GrBTestStatus", QString());
    // Lets the palette's Window colour fill the group, so the yellow set during a test shows.
    FGrBStatus->setAutoFillBackground(true);
    auto* gl = new QGridLayout(FGrBStatus);
    FLblElapsed = new QLabel(FGrBStatus);
    FLblElapsed->setObjectName(QStringLiteral("LblElapsedTime"));
    FLblInProgress = new QLabel(FGrBStatus);
    FLblInProgress->setObjectName(QStringLiteral("LblTestInProgress"));
    FPrBTest = new QProgressBar(FGrBStatus);
    FPrBTest->setObjectName(QStringLiteral("PrBTest"));
    // The bar runs 0 … 100; UpdateProgress sets it from the ECU's progress and keeps a finished
    // test at the maximum.
    FPrBTest->setRange(0, 100);
    FPrBTest->setTextVisible(false);
    FLblProgress = new QLabel(FGrBStatus);
    FLblProgress->setObjectName(QStringLiteral("LblProgress"));
    // The percentage changes as the test runs: room for the widest, so the bar does not jump.
    FLblProgress->setMinimumWidth(FLblProgress->fontMetrics().horizontalAdvance(QStringLiteral("(100%)")) + 2);
    FBtnStartStop = NewButton(FGrBStatus, "BtnStartStop", QString());
    connect(FBtnStartStop, &QPushButton::clicked, this, [this] { StartStopTest(true); });
    gl->addWidget(FLblElapsed, 0, 0, 1, 2);
    gl->addWidget(FLblInProgress, 0, 2);
    gl->addWidget(FPrBTest, 1, 0);
    gl->addWidget(FLblProgress, 1, 1);
    gl->addWidget(FBtnStartStop, 1, 2);
    left->addWidget(FGrBStatus);

    // Corrections: proposed by the test, and the ECU's own.
    FGrBCalc = NewGroup(page, "GrBCalculatedCorrections", Gettext("Calculated corrections [%]"));
    FGrBDevice = NewGroup(page, "GrBDeviceCorrections", Gettext("Device corrections [%]"));
    auto* cl = new QGridLayout(FGrBCalc);
    auto* dl = new QGridLayout(FGrBDevice);
    // Cylinders 1 … 4 fill columns 0–1 and cylinders 5 … 8 fill columns 2–3: index 5 goes to row
    // 1, columns 2 and 3. Row 4 is left for the group's button.
    for (int i = 0; i < 8; ++i) {
        const QString caption = N("%1:", i + 1);
        FLblCalc[size_t(i)] = new QLabel(caption, FGrBCalc);
        FEdtCalc[size_t(i)] = new QLineEdit(FGrBCalc);
        FEdtCalc[size_t(i)]->setObjectName(N("EdtCalcCorr%1", i + 1));
        FEdtCalc[size_t(i)]->setReadOnly(true);
        FEdtCalc[size_t(i)]->setFixedWidth(44);
        // A proposal is only copied, never typed: it takes no focus and shows no edit's white
        // field, so it does not pass for one of the device's boxes beside it.
        FEdtCalc[size_t(i)]->setFocusPolicy(Qt::NoFocus);
        FEdtCalc[size_t(i)]->setAlignment(Qt::AlignRight);
        QPalette proposal = FEdtCalc[size_t(i)]->palette();
        proposal.setColor(QPalette::Base, proposal.color(QPalette::Window));
        FEdtCalc[size_t(i)]->setPalette(proposal);
        cl->addWidget(FLblCalc[size_t(i)], i % 4, (i / 4) * 2);
        cl->addWidget(FEdtCalc[size_t(i)], i % 4, (i / 4) * 2 + 1);
        FLblDev[size_t(i)] = new QLabel(caption, FGrBDevice);
        FSpECorr[size_t(i)] = new QSpinBox(FGrBDevice);
        FSpECorr[size_t(i)]->setObjectName(N("SpEInjCorr%1", i + 1));
        // Device corrections are whole percents from -20 to 20; values added by CopyCorrections
        // are clamped to this range by the spin box.
        FSpECorr[size_t(i)]->setRange(-20, 20);
        dl->addWidget(FLblDev[size_t(i)], i % 4, (i / 4) * 2);
        dl->addWidget(FSpECorr[size_t(i)], i % 4, (i / 4) * 2 + 1);
    }
    FBtnCopy = NewButton(FGrBCalc, "BtnCopyCorrections", Gettext("Copy corrections to device"));
    FBtnClear = NewButton(FGrBDevice, "BtnClearCorrections", Gettext("Clear"));
    cl->addWidget(FBtnCopy, 4, 0, 1, 4);
    dl->addWidget(FBtnClear, 4, 0, 1, 4);
    connect(FBtnCopy, &QPushButton::clicked, this, [this] { CopyCorrections(); });
    connect(FBtnClear, &QPushButton::clicked, this, [this] { ClearCorrections(); });
    auto* corr = new QHBoxLayout;
    corr->addWidget(FGrBCalc);
    corr->addWidget(FGrBDevice);
    left->addLayout(corr);
    left->addStretch(1);

    // The chart: one bar per cylinder; a weaker injector draws a shorter bar.
    auto* right = new QVBoxLayout;
    root->addLayout(right, 4);
    FChart = new QCustomPlot(page);
    FChart->setObjectName(QStringLiteral("PltInjsTest"));
    FChart->setMinimumSize(240, 220);
    // One bar per cylinder at keys 1 … n; UpdateChart replaces the data on each tick.
    FBars = new QCPBars(FChart->xAxis, FChart->yAxis);
    FBars->setWidth(0.6);
    FBars->setBrush(QColor(60, 140, 220));
    FBars->setPen(QPen(QColor(30, 80, 160)));
    // The norm band: where a bar stands when its injector is within 5 % of the reference.
    FNormBand = new QCPItemRect(FChart);
    FNormBand->setPen(QPen(QColor(40, 160, 40), 1, Qt::DashLine));
    FNormBand->setBrush(QColor(80, 200, 80, 60));
    FNormBand->setVisible(false);
    // With width 0.6, the bars centred on 1 … 8 fit inside 0.4 … 8.6; LayoutCylinders narrows the
    // upper end to n + 0.6.
    FChart->xAxis->setRange(0.4, 8.6);
    FChart->yAxis->setRange(0, 15);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(1);
    FChart->xAxis->setTicker(ticker);
    right->addWidget(FChart, 1);
    FLblStatus = new QLabel(page);
    FLblStatus->setObjectName(QStringLiteral("LblStatus"));
    FLblStatus->setAlignment(Qt::AlignCenter);
    QFont bold = FLblStatus->font();
    bold.setBold(true);
    FLblStatus->setFont(bold);
    right->addWidget(FLblStatus);

    // Texts first, then four cylinders on show until the count variable's binding or
    // UpdateGUIToHardware reports the real count.
    RetranslateUI();
    LayoutCylinders(4);

    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    // Each device spin box is bound two-way, as an integer, to ConfigInjectorCorrection1 … 8; a
    // missing variable leaves its box unbound.
    for (int i = 0; i < 8; ++i)
        if (TVariable* v = U(N("ConfigInjectorCorrection%1", i + 1)))
            b.Bind(v, FSpECorr[size_t(i)], QStringLiteral("Position"), {boReadWrite, boIntValue},
                   QStringLiteral("OnChange"));
    // A change of the cylinder count re-lays out the controls and the chart's x-range.
    if (TVariable* count = U(QStringLiteral("ConfigCylindersCount")))
        b.BindReadOnly(count, FChart, [this](const TVariableChange& c) { LayoutCylinders(c.Variable->IntValue()); });
}

// Looks a variable up in the module's UI state; callers check the result, which is nullptr without
// a module.
TVariable* TPageDiagnosticInjsTest::U(const QString& Name) const {
    return FModule ? FModule->UIState().Var(Name) : nullptr;
}

// False without a module, so callers can dereference FModule once this has passed.
bool TPageDiagnosticInjsTest::ReleaseFromB() const { return FModule && FModule->ReleaseFrom('B'); }

// The OnBeep hook when set, else the system beep; used when StartStopTest refuses to run.
void TPageDiagnosticInjsTest::Beep() {
    if (OnBeep) {
        OnBeep();
    } else {
        QApplication::beep();
    }
}

void TPageDiagnosticInjsTest::RetranslateUI() {
    FBtnCheckAll->setToolTip(Gettext("Check all"));
    FBtnUncheckAll->setToolTip(Gettext("Uncheck all"));
    FLblInProgress->setText(Gettext("Injectors test in progress"));
    // A bar is 1000 divided by the injector's cycle count: the weaker the injector, the lower.
    FChart->xAxis->setLabel(Gettext("Cylinder"));
    FChart->yAxis->setLabel(Gettext("Efficiency [1000/cycles]"));
    // While a test is timed, UpdateEvaluationAndStatus owns this label and appends the elapsed
    // time, so it is reset only when no start time is kept.
    if (!FInjTestStartTime) FLblElapsed->setText(Gettext("Elapsed time:"));
    FBtnStartStop->setText(FModule && FModule->WorkTypeGasInjsEfficiencyTestActive() ? Gettext("Stop")
                                                                                     : Gettext("Start"));
}

// Only the engine's cylinders have controls on show.
void TPageDiagnosticInjsTest::LayoutCylinders(int Count) {
    // Returns early on an unchanged count, so repeated binding notifications cost no replot.
    const int n = InjsTestCylinders(Count);
    if (n == FShownCylinders) return;
    FShownCylinders = n;
    for (int i = 0; i < 8; ++i) {
        const bool on = i < n;
        for (QWidget* w : std::initializer_list<QWidget*>{FChBInj[size_t(i)], FLamps[size_t(i)], FLblCalc[size_t(i)],
                                                          FEdtCalc[size_t(i)], FLblDev[size_t(i)], FSpECorr[size_t(i)]})
            w->setVisible(on);
    }
    // For example, six cylinders give 0.4 … 6.6, so the bars spread over the chart's width.
    FChart->xAxis->setRange(0.4, n + 0.6);
    FChart->replot();
}

// Without a module, every field keeps its default. Missing variables read as 0, and Cylinders
// keeps its default when the count variable is absent. The cycle table is read with zero-based
// suffixes, unlike the one-based names elsewhere on this page.
TPageDiagnosticInjsTest::TSnapshot TPageDiagnosticInjsTest::Snapshot() const {
    TSnapshot s;
    if (!FModule) return s;
    s.Running = FModule->WorkTypeGasInjsEfficiencyTestActive();
    s.Compatible = FLogic && FLogic->Mgr().DeviceCompatible();
    // The UI state's copy, under the variable lock: the device state belongs to the worker while
    // it runs a cycle step, and this runs on every tick of the user-interface thread.
    std::lock_guard lock(TVariable::AtomicSection());
    auto& ui = FModule->UIState();
    auto value = [&ui](const QString& Name) {
        TVariable* v = ui.Var(Name);
        return v ? v->DoubleValue() : 0.0;
    };
    s.Finished = value(QStringLiteral("GasInjsTestFinished")) != 0;
    s.Active = int(value(QStringLiteral("GasInjsTestActiveGasInj")));
    s.Progress = int(value(QStringLiteral("GasInjTestProgress")));
    s.TestedMask = uint8_t(value(QStringLiteral("GasInjsTestASelectedCylindersMask")));
    for (int i = 0; i < 8; ++i) s.Cycles[size_t(i)] = uint16_t(value(N("GasInjsTestCyclesCountTable%1_", i)));
    s.Pcol = value(QStringLiteral("RealPcol"));
    s.Tred = value(QStringLiteral("RealTred"));
    if (TVariable* count = U(QStringLiteral("ConfigCylindersCount"))) s.Cylinders = count->IntValue();
    return s;
}

// FEvaluation is recomputed only after a finished, stopped test; during a run the last result is
// kept, and the chart and status do not use it then.
void TPageDiagnosticInjsTest::UpdateCyclicValues() {
    const TSnapshot s = Snapshot();
    UpdateLamps(s);
    UpdateProgress(s);
    // The evaluation is taken before the chart, which draws its norm band around the reference.
    if (s.Finished && !s.Running) FEvaluation = EvaluateInjsTest(s.Cycles, s.Cylinders, s.TestedMask);
    UpdateChart(s);
    UpdateEvaluationAndStatus(s);
}

void TPageDiagnosticInjsTest::UpdateLamps(const TSnapshot& S) {
    // The selection and both correction groups are locked while the test runs.
    for (QGroupBox* g : {FGrBTested, FGrBCalc, FGrBDevice}) {
        g->setEnabled(!S.Running);
        g->setToolTip(S.Running ? Gettext("Injectors test in progress") : QString());
    }
    const uint32_t now = GetTickCount();
    // Unsigned tick arithmetic keeps the difference correct across a wrap of the counter.
    if (S.Running && now - FGasInjsTestTickCount >= LampBlinkMs) {
        FGasInjsTestTickCount = now;
        FBlinkingActiveGasInj = !FBlinkingActiveGasInj;
    }
    // Uses the current selection, not the snapshot's tested mask. With Active = 2 and selection
    // 0b0111, lamps 1 and 2 are green, lamp 3 blinks, and the rest stay off.
    const uint8_t selected = SelectionMask();
    for (int i = 0; i < 8; ++i) {
        const bool green = S.Running && ((selected >> i) & 1u) &&
                           (i < S.Active || (i == S.Active && FBlinkingActiveGasInj));
        FLamps[size_t(i)]->SetColor(green ? LampOn : LampOff);
    }
}

void TPageDiagnosticInjsTest::UpdateProgress(const TSnapshot& S) {
    // A finished test stays at its end: back at 0 % it would read as one that never ran.
    const int position = S.Running    ? std::clamp(S.Progress + 1, 0, FPrBTest->maximum())
                         : S.Finished ? FPrBTest->maximum()
                                      : 0;
    FPrBTest->setValue(position);
    FBtnStartStop->setText(S.Running ? Gettext("Stop") : Gettext("Start"));
    FLblProgress->setText(QString::asprintf("(%d%%)", InjsTestPercent(position, FPrBTest->maximum())));
}

void TPageDiagnosticInjsTest::UpdateChart(const TSnapshot& S) {
    QVector<double> keys, values;
    // The injector under test draws no bar, since its cycle count is still being counted.
    for (int i = 0; i < InjsTestCylinders(S.Cylinders); ++i) {
        keys << i + 1;
        values << (S.Running && i == S.Active ? 0.0 : InjsTestBar(S.Cycles[size_t(i)]));
    }
    FBars->setData(keys, values, true);
    double top = 0;
    for (double v : values) top = std::max(top, v);
    const double r = FEvaluation.Reference;
    const bool band = S.Finished && !S.Running && r > 0 && FEvaluation.Result != itrCheckGasValve;
    FNormBand->setVisible(band);
    if (band) {
        // Bars scale as 1000 / cycles, so a reference r within ±5 % maps to 1000 / (1.05 r) … 1000
        // / (0.95 r). For example, r = 100 gives roughly 9.52 … 10.53.
        const double low = 1000 / (r * 1.05), high = 1000 / (r * 0.95);
        FNormBand->topLeft->setCoords(0.4, high);
        FNormBand->bottomRight->setCoords(InjsTestCylinders(S.Cylinders) + 0.6, low);
        top = std::max(top, high);
    }
    // 15 % headroom above the highest bar or band edge; 15 when there is nothing to show.
    FChart->yAxis->setRange(0, top > 0 ? top * 1.15 : 15);
    // A queued replot merges the requests of one tick into a single repaint.
    FChart->replot(QCustomPlot::rpQueuedReplot);
}

void TPageDiagnosticInjsTest::ShowStatus(const QString& Text, bool Red) {
    // The text is set only when it changes, so the bold label is not re-laid out on every tick.
    if (FLblStatus->text() != Text) FLblStatus->setText(Text);
    FLblStatus->setStyleSheet(Red ? QStringLiteral("color: red") : QString());
}

void TPageDiagnosticInjsTest::UpdateEvaluationAndStatus(const TSnapshot& S) {
    if (S.Finished && !S.Running) {
        // The stored table is what Copy adds to the device corrections; the read-only boxes are
        // refilled only when the result is not the valve check.
        FTestInjsCalculatedCorrValuesTab = FEvaluation.Corrections;
        if (FEvaluation.Result != itrCheckGasValve)
            for (int i = 0; i < 8; ++i)
                FEdtCalc[size_t(i)]->setText(QString::number(InjsTestRounded(FEvaluation.Corrections[size_t(i)])));
    }
    const uint32_t now = GetTickCount();
    QPalette pal = FGrBStatus->palette();
    // Yellow marks a test running on a compatible device; otherwise the page's own window colour
    // is restored.
    pal.setColor(QPalette::Window, S.Running && S.Compatible ? QColor(Qt::yellow)
                                                             : palette().color(QPalette::Window));
    FGrBStatus->setPalette(pal);
    // Enabled again on every tick; only the low reducer temperature case below disables it.
    FBtnStartStop->setEnabled(true);
    if (S.Running && S.Compatible) {
        if (now - FInjTestInfoTick >= InfoBlinkMs) {
            FInjTestInfoTick = now;
            FLblInProgress->setVisible(!FLblInProgress->isVisible());
        }
        // A start time of 0 means none, so the first running tick without one records the start
        // time and the manifold pressure, using at least 1.
        if (FInjTestStartTime) {
            // Example: a start pressure of 1.00 and a reading of 1.25 differ by 0.25 > 0.2. The
            // test is stopped without asking, and the flag keeps the abort message up once it has
            // stopped.
            if (FInjTestPcolAborted || std::abs(FInjTestStartPcolValue - S.Pcol) > PcolTolerance) {
                FInjTestPcolAborted = true;
                StartStopTest(false);
                if (Common) Common->Sleep(500);
                return;
            }
        } else {
            FInjTestStartTime = now ? now : 1;
            FInjTestStartPcolValue = S.Pcol;
        }
        // Minutes and seconds, zero-padded: 125 000 ms gives "02:05".
        const uint32_t seconds = (now - FInjTestStartTime) / 1000;
        FLblElapsed->setText(Gettext("Elapsed time:") + QStringLiteral(" ") +
                             QString::asprintf("%.02d:%.02d", int(seconds / 60), int(seconds % 60)));
        ShowStatus(QString(), false);
        return;
    }
    FLblInProgress->setVisible(false);
    // Before a finished result, an abort message comes first; the temperature warning appears only
    // for a compatible device.
    if (!S.Compatible || !S.Finished) {
        if (FInjTestPcolAborted) {
            ShowStatus(Gettext("Gas injectors test is stopped - significant change of load!"), true);
        } else if (S.Compatible && S.Tred < MinTred) {
            ShowStatus(Gettext("Reducer temperature too low (<50C.deg)"), true);
            FBtnStartStop->setEnabled(false);
        } else {
            ShowStatus(QString(), false);
        }
        return;
    }
    // A finished test on a compatible device shows the message for its evaluation result.
    switch (FEvaluation.Result) {
    case itrNorm: ShowStatus(Gettext("Gas injectors in norm"), false); break;
    case itrCorrections: ShowStatus(Gettext("Gas injectors require corrections"), false); break;
    case itrReplace: ShowStatus(Gettext("Gas injectors needs to be replaced"), true); break;
    case itrCheckGasValve: ShowStatus(Gettext("Check if gas valve is working properly"), true); break;
    default: ShowStatus(QString(), false); break;
    }
}

// Needs logic, module and an authorized action; otherwise it beeps. Ask applies only to stopping,
// and without Common no question can be put, so an asked stop does nothing.
void TPageDiagnosticInjsTest::StartStopTest(bool Ask) {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    const bool running = FModule->WorkTypeGasInjsEfficiencyTestActive();
    if (running && Ask && (!Common || !Common->YesNoQuestion(Gettext("Cancel gas injectors test?")))) return;
    {
        // Both guards last until the end of this block, covering every ECU request below.
        TTimersStopped timers(*FLogic, FBtnStartStop->objectName());
        TWaitCursor cursor(*FLogic);
        if (running) {
            FModule->DoAction(doACT_APP_gasInjectorsTest_STOP);
            FInjTestStartTime = 0;
        } else {
            // Starting switches to petrol, requests the test, then fetches readings, with 100 ms
            // pauses between the requests.
            FModule->DoAction(doACT_APP_toPetrolImmediately);
            if (Common) Common->Sleep(100);
            FModule->DoAction(doACT_APP_gasInjectorsTest_START);
            if (Common) Common->Sleep(100);
            FModule->GetReadings();
            {
                // Readings of before the test must not stand for the test's.
                TChangesUnmonitored unmonitored(FLogic);
                // Clears the readings from the UI state and the module, then copies an empty set
                // back to the device state, all with change monitoring off.
                FModule->UIState().ClearValues(SectionNameText(snAppReadings));
                FModule->ForgetReadings();
                FLogic->CopyToDevState(snAppReadings, {});
            }
            FModule->GetGasInjEffTestReadings();
            // At least 1, since 0 means no test is being timed.
            FInjTestInfoTick = FInjTestStartTime = std::max<uint32_t>(GetTickCount(), 1);
            // The starting pressure comes from the device state under the variable lock; later
            // ticks compare it with the UI state's copy.
            std::lock_guard lock(TVariable::AtomicSection());
            TVariable* pcol = FModule->DevState().Var(QStringLiteral("RealPcol"));
            FInjTestStartPcolValue = pcol ? pcol->DoubleValue() : 0;
            FInjTestPcolAborted = false;
        }
    }
    // Restarts the lamp blink in its dark phase.
    FGasInjsTestTickCount = GetTickCount();
    FBlinkingActiveGasInj = false;
}

// 0 when the variable is missing; read with the lock taken by LockedIntValue.
uint8_t TPageDiagnosticInjsTest::SelectionMask() const {
    TVariable* v = U(QStringLiteral("GasInjsTestASelectedCylindersMask"));
    return v ? uint8_t(v->LockedIntValue()) : 0;
}

// The selection is no settings change: the ECU takes it with the start request.
void TPageDiagnosticInjsTest::SetSelectionMask(uint8_t Mask) {
    // Written under the lock with change monitoring off, then handed to the module. The UI state
    // is marked unmodified, so a selection never counts as an unsaved settings change.
    if (TVariable* v = U(QStringLiteral("GasInjsTestASelectedCylindersMask"))) {
        TChangesUnmonitored unmonitored(FLogic);
        std::lock_guard lock(TVariable::AtomicSection());
        v->SetIntValue(Mask);
    }
    if (FModule) FModule->SetGasInjsTestSelectedCylindersMask(Mask);
    if (FLogic && FLogic->UIState()) FLogic->UIState()->SetModified(false);
    RefreshCheckBoxes();
}

// Sets or clears the cylinder's bit: mask 0b0101 with index 2 unchecked gives 0b0001.
void TPageDiagnosticInjsTest::SelectCylinder(int Index, bool Checked) {
    if (FUpdatingChecks) return;
    const uint8_t bit = uint8_t(1u << Index);
    const uint8_t mask = SelectionMask();
    SetSelectionMask(Checked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

// The flag stops the toggled handlers from writing the mask back while the boxes are being
// synchronised.
void TPageDiagnosticInjsTest::RefreshCheckBoxes() {
    FUpdatingChecks = true;
    const uint8_t mask = SelectionMask();
    for (int i = 0; i < 8; ++i) FChBInj[size_t(i)]->setChecked((mask >> i) & 1u);
    FUpdatingChecks = false;
}

// Adds the rounded proposals to the current device values, not replacing them: 15 plus a proposal
// of 8 gives 20 after the spin box's clamp.
void TPageDiagnosticInjsTest::CopyCorrections() {
    for (int i = 0; i < 8; ++i) {
        const int add = InjsTestRounded(FTestInjsCalculatedCorrValuesTab[size_t(i)]);
        FSpECorr[size_t(i)]->setValue(FSpECorr[size_t(i)]->value() + add);
    }
}

// Resets all eight boxes, hidden ones included, and the bindings carry the change to the
// variables.
void TPageDiagnosticInjsTest::ClearCorrections() {
    for (QSpinBox* s : FSpECorr) s->setValue(0);
}

// On an active page, refreshes the bank and test sections from the device state and sends the
// shown selection to the module; the check boxes are always resynchronised.
void TPageDiagnosticInjsTest::UpdateUI(bool PageActive) {
    if (PageActive && FLogic) {
        FLogic->CopyFromDevState(snAppBank, {vcopyReadOnly, vcopyWriteOnly});
        FLogic->CopyFromDevState(snAppGasInjTest, {vcopyReadOnly, vcopyWriteOnly});
        // What the boxes show is what the next start sends.
        if (FModule) FModule->SetGasInjsTestSelectedCylindersMask(SelectionMask());
    }
    RefreshCheckBoxes();
}

// With no compatible device, everything stays enabled. A compatible device that fails the release
// check disables the page and gives the version hint as a tooltip.
void TPageDiagnosticInjsTest::UpdateGUIToHardware() {
    const bool compatible = FLogic && FLogic->Mgr().DeviceCompatible();
    const bool enable = !compatible || ReleaseFromB();
    const QString hint = enable ? QString() : Gettext("Available from version:") + QStringLiteral(" 4.0B");
    if (CommonUI) {
        CommonUI->EnableControls(PnlPage(), enable, true, hint);
    } else {
        PnlPage()->setEnabled(enable);
        PnlPage()->setToolTip(hint);
    }
    if (TVariable* count = U(QStringLiteral("ConfigCylindersCount"))) LayoutCylinders(count->LockedIntValue());
}

// Refused while the test runs; the release check also guards the FModule dereferences below.
// Reading fetches the bank configuration and the test readings, and there is no standard-settings
// action.
bool TPageDiagnosticInjsTest::SettingsAction(TSettingsButton Action, bool Perform) {
    if (!ReleaseFromB() || FModule->WorkTypeGasInjsEfficiencyTestActive()) return false;
    switch (Action) {
    case sbRead:
        if (Perform) {
            FModule->ReadConfiguration({snAppBank});
            FModule->GetGasInjEffTestReadings();
        }
        return true;
    case sbWrite:
        // The test section holds the ECU's readings of its test and is no part of the
        // configuration block; the cylinder selection travels with the start request.
        if (Perform) FModule->WriteConfiguration({snAppBank});
        return true;
    case sbStandard: return false;
    }
    return false;
}

} // namespace w5
