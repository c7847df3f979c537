/*
 * The map page of the configuration window: a chart of the petrol and gas maps and their five
 * rpm-band maps, beside a fixed-width column for the rpm range where points are collected, the
 * collecting accuracy, and the DOZI switches, clear actions and table. UpdateCyclicValues takes
 * one Snapshot of the module's UI state, draws it on the chart and fills the DOZI table from the
 * same copy. SetThreadOptions asks the manager to poll the maps only while the page is active, and
 * only the band maps the chart shows. The range lists write MinRpmForMap and MaxRpmForMap through
 * SetInt and are redrawn from those variables by ShowRpmRange. A half-second timer beeps while the
 * module flags the engine in the beep range.
 */
#include "ui/pages/calibration/page_map.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// The "From" list's items in rpm, so a list index is an index here. "To" starts one step higher
// and reaches further, so every From value has a larger To value (From 6000 pairs with To 6500).
const int FromValues[] = {1000, 1100, 1200, 1300, 1400, 1500, 1750, 2000, 2250,
                          2500, 2750, 3000, 3500, 4000, 4500, 5000, 5500, 6000};
const int ToValues[] = {1100, 1200, 1300, 1400, 1500, 1750, 2000, 2250, 2500, 2750, 3000,
                        3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000, 7500, 8000};

// Indexed by the same band number b as the chart's band arrays; the names run from 2000 to 6000 in
// steps of 1000, as do the section arrays below.
constexpr TTimerThreadOption PetrolBandOptions[] = {optMapPetrol2000, optMapPetrol3000, optMapPetrol4000,
                                                    optMapPetrol5000, optMapPetrol6000};
constexpr TTimerThreadOption GasBandOptions[] = {optMapGas2000, optMapGas3000, optMapGas4000, optMapGas5000,
                                                 optMapGas6000};
// The sections UpdateUI copies from the device state for each band, in the same band order.
const TSectionName PetrolBandSections[] = {snAppMapPetrol2000, snAppMapPetrol3000, snAppMapPetrol4000,
                                           snAppMapPetrol5000, snAppMapPetrol6000};
const TSectionName GasBandSections[] = {snAppMapGas2000, snAppMapGas3000, snAppMapGas4000, snAppMapGas5000,
                                        snAppMapGas6000};

// The DOZI table's support colours (how many points of its rpm map back a cell), white to green.
const QColor SupportColors[] = {QColor(255, 255, 255), QColor(255, 248, 192), QColor(255, 255, 128),
                                QColor(255, 255, 0),   QColor(224, 255, 0),   QColor(192, 255, 0),
                                QColor(0, 255, 0)};
// The pressure in bar that splits the DOZI table's two low rows (<= 0.6) from its three high rows
// (> 0.6); it is also printed in the cells' tooltips.
constexpr double LowPcolLimit = 0.6;

// The object name matters: the clear actions pass it to TTimersStopped.
QPushButton* NewButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// Linear search. It returns -1 when there is no match, and QComboBox::setCurrentIndex(-1) then
// leaves the list with no current item.
template <class T> int IndexOf(const T& Values, int Value) {
    for (size_t i = 0; i < std::size(Values); ++i)
        if (Values[i] == Value) return int(i);
    return -1;
}

} // namespace

// The page is built in full even without logic or module; only the bindings at the end need both.
TPageMap::TPageMap(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TContext Context)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module), FContext(std::move(Context)) {
    setObjectName(QStringLiteral("PageMap"));
    setWindowTitle(QStringLiteral("PageMap"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    FPnlAutoVerify = new QWidget(page);
    FPnlAutoVerify->setObjectName(QStringLiteral("PnlAutoVerify"));
    FPnlAutoVerify->setAutoFillBackground(true);
    FPnlAutoVerify->setStyleSheet(QStringLiteral("#PnlAutoVerify { background-color: #fff8c0; }"));
    auto* verify = new QVBoxLayout(FPnlAutoVerify);
    FLblAutoVerify = new QLabel(FPnlAutoVerify);
    FLblAutoVerify->setObjectName(QStringLiteral("LblAutoVerify"));
    FLblAutoVerify->setWordWrap(true);
    FLblAutoVerify->setStyleSheet(QStringLiteral("font-weight: bold"));
    auto* busy = new QProgressBar(FPnlAutoVerify);
    busy->setObjectName(QStringLiteral("PrBAutoVerify"));
    busy->setRange(0, 0); // no end the program could know: the ECU decides when it is done
    busy->setTextVisible(false);
    verify->addWidget(FLblAutoVerify);
    verify->addWidget(busy);
    // Shown only while AutoVerifying holds, in UpdateCyclicValues.
    FPnlAutoVerify->hide();
    left->addWidget(FPnlAutoVerify);
    FChart = new TCtlMapChart(page);
    left->addWidget(FChart, 1);
    root->addLayout(left, 1);

    FPnlControls = new QWidget(page);
    FPnlControls->setObjectName(QStringLiteral("PnlMapControls"));
    FPnlControls->setFixedWidth(230);
    FChart->MapControlsPanel = FPnlControls;
    auto* side = new QVBoxLayout(FPnlControls);
    side->setContentsMargins(0, 0, 0, 0);
    root->addWidget(FPnlControls);

    FBtnFromFile = NewButton(FPnlControls, "BtnPetrolMapFromFile");
    connect(FBtnFromFile, &QPushButton::clicked, this, [this] { PetrolMapFromFile(); });
    side->addWidget(FBtnFromFile);

    FGrBRange = new QGroupBox(FPnlControls);
    FGrBRange->setObjectName(QStringLiteral("GrBCollectRpmRange"));
    auto* rl = new QGridLayout(FGrBRange);
    FLblFrom = new QLabel(FGrBRange);
    FLblTo = new QLabel(FGrBRange);
    FCmBFrom = new QComboBox(FGrBRange);
    FCmBFrom->setObjectName(QStringLiteral("CmBMinRpmForMap"));
    for (int v : FromValues) FCmBFrom->addItem(QString::number(v));
    FCmBTo = new QComboBox(FGrBRange);
    FCmBTo->setObjectName(QStringLiteral("CmBMaxRpmForMap"));
    for (int v : ToValues) FCmBTo->addItem(QString::number(v));
    // activated fires only on a user's choice, so ShowRpmRange's setCurrentIndex calls never
    // re-enter FromChosen or ToChosen.
    connect(FCmBFrom, &QComboBox::activated, this, [this](int i) { FromChosen(i); });
    connect(FCmBTo, &QComboBox::activated, this, [this](int i) { ToChosen(i); });
    FChBSounds = new QCheckBox(FGrBRange);
    FChBSounds->setObjectName(QStringLiteral("ChBSoundsForRpm"));
    FChBSounds->setChecked(true);
    // Each toggle starts or stops the beep timer at once, without waiting for a page change.
    connect(FChBSounds, &QCheckBox::toggled, this, [this] { UpdateBeepTimer(); });
    rl->addWidget(FLblFrom, 0, 0);
    rl->addWidget(FCmBFrom, 0, 1);
    rl->addWidget(FLblTo, 1, 0);
    rl->addWidget(FCmBTo, 1, 1);
    rl->addWidget(FChBSounds, 2, 0, 1, 2);
    side->addWidget(FGrBRange);

    FGrBAccuracy = new QGroupBox(FPnlControls);
    FGrBAccuracy->setObjectName(QStringLiteral("GrBCollectingAccuracy"));
    auto* al = new QHBoxLayout(FGrBAccuracy);
    FBtnMinus = NewButton(FGrBAccuracy, "BtnAccuracyMinus");
    FBtnMinus->setText(QStringLiteral("-"));
    FBtnPlus = NewButton(FGrBAccuracy, "BtnAccuracyPlus");
    FBtnPlus->setText(QStringLiteral("+"));
    for (QPushButton* b : {FBtnMinus, FBtnPlus}) b->setFixedWidth(26);
    FTrBAccuracy = new QSlider(Qt::Horizontal, FGrBAccuracy);
    FTrBAccuracy->setObjectName(QStringLiteral("TrBMapCollectingPointsDelay"));
    // 5 to 10 to 25 are the slider's own bounds and start value; once bound, the variable's value
    // replaces the start value.
    FTrBAccuracy->setRange(5, 25);
    FTrBAccuracy->setValue(10);
    FTrBAccuracy->setSingleStep(1);
    FTrBAccuracy->setPageStep(1);
    // setValue clamps to the range, so "-" at 5 and "+" at 25 change nothing.
    connect(FBtnMinus, &QPushButton::clicked, this, [this] { FTrBAccuracy->setValue(FTrBAccuracy->value() - 1); });
    connect(FBtnPlus, &QPushButton::clicked, this, [this] { FTrBAccuracy->setValue(FTrBAccuracy->value() + 1); });
    al->addWidget(FBtnMinus);
    al->addWidget(FTrBAccuracy, 1);
    al->addWidget(FBtnPlus);
    side->addWidget(FGrBAccuracy);

    FGrBDozi = new QGroupBox(FPnlControls);
    FGrBDozi->setObjectName(QStringLiteral("GrBDOZI"));
    auto* dl = new QVBoxLayout(FGrBDozi);
    FChBEnableDozi = new QCheckBox(FGrBDozi);
    FChBEnableDozi->setObjectName(QStringLiteral("ChBEnableDOZI"));
    FChBLockDozi = new QCheckBox(FGrBDozi);
    FChBLockDozi->setObjectName(QStringLiteral("ChBLockDOZI"));
    FBtnClearCorrs = NewButton(FGrBDozi, "BtnClearDOZICorrections");
    FBtnClearAdapt = NewButton(FGrBDozi, "BtnClearAdaptMaps");
    connect(FBtnClearCorrs, &QPushButton::clicked, this, [this] { ClearDoziCorrections(); });
    connect(FBtnClearAdapt, &QPushButton::clicked, this, [this] { ClearAdaptationMaps(); });
    FChBShowDozi = new QCheckBox(FGrBDozi);
    FChBShowDozi->setObjectName(QStringLiteral("ChBShowDOZITable"));
    // UpdateCyclicValues shows this box only while adaptation is enabled.
    FChBShowDozi->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{FChBEnableDozi, FChBLockDozi, FBtnClearCorrs, FBtnClearAdapt,
                                                      FChBShowDozi})
        dl->addWidget(w);
    side->addWidget(FGrBDozi);

    // Row 0 and column 0 are headers: columns 1 to 5 are the rpm bands and rows 1 to 5 are
    // pressure and Tb rows, so the 5 x 5 body holds the 25 corrections.
    FStGDozi = new QTableWidget(6, 6, FPnlControls);
    FStGDozi->setObjectName(QStringLiteral("StGDOZITable"));
    FStGDozi->horizontalHeader()->hide();
    FStGDozi->verticalHeader()->hide();
    FStGDozi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FStGDozi->setSelectionMode(QAbstractItemView::NoSelection);
    FStGDozi->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    FStGDozi->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FStGDozi->setItem(r, c, item);
        }
    // Column c is headed (c + 1) * 1000: c = 1 gives 2000 and c = 5 gives 6000.
    for (int c = 1; c < 6; ++c) FStGDozi->item(0, c)->setText(QString::number((c + 1) * 1000));
    FStGDozi->hide();
    // UpdateDoziTable does nothing while the table is hidden, so unchecking the box also stops its
    // refresh.
    connect(FChBShowDozi, &QCheckBox::toggled, FStGDozi, &QWidget::setVisible);
    side->addWidget(FStGDozi, 1);
    side->addStretch(0);

    // The timer is started and stopped only by UpdateBeepTimer.
    FBeepTimer = new QTimer(this);
    FBeepTimer->setInterval(500);
    connect(FBeepTimer, &QTimer::timeout, this, [this] { RpmBeepTick(); });

    // When the chart shows or hides a band map, the thread options are sent again so only visible
    // bands are polled; while the page is inactive nothing is sent.
    FChart->OnVisibilityChanged = [this] {
        if (FActive) SetThreadOptions(true);
    };
    RetranslateUI();

    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    // A variable missing from the UI state is skipped, with no binding.
    auto bind = [&](const char* Name, QWidget* Control, const char* Property, TBindOptions Options, const char* Event) {
        if (TVariable* v = U(QString::fromLatin1(Name)))
            b.Bind(v, Control, QString::fromLatin1(Property), Options, QString::fromLatin1(Event));
    };
    bind("MapCollectingPointsDelay", FTrBAccuracy, "Position", {boReadWrite, boIntValue}, "OnChange");
    bind("OptionMapAdaptationEnabled", FChBEnableDozi, "Checked", {boReadWrite, boBoolValue}, "OnClick");
    bind("OptionMapAdaptationLocked", FChBLockDozi, "Checked", {boReadWrite, boBoolValue}, "OnClick");
    // The second letter tells the names apart ('i' in Min, 'a' in Max). These bindings only read:
    // any change of either variable redraws both lists, and writes go through FromChosen and
    // ToChosen.
    for (const char* name : {"MinRpmForMap", "MaxRpmForMap"})
        if (TVariable* v = U(QString::fromLatin1(name)))
            b.BindReadOnly(v, name[1] == 'i' ? static_cast<QWidget*>(FCmBFrom) : FCmBTo,
                           [this](const TVariableChange&) { ShowRpmRange(); });
}

// Null without a module or when the state has no variable of that name.
TVariable* TPageMap::U(const QString& Name) const { return FModule ? FModule->UIState().Var(Name) : nullptr; }

// A missing variable reads as 0.
int TPageMap::IntOf(const char* Name) const {
    TVariable* v = U(QString::fromLatin1(Name));
    return v ? v->LockedIntValue() : 0;
}

// The write holds the shared atomic section. A missing variable is ignored.
void TPageMap::SetInt(const char* Name, int Value) {
    if (TVariable* v = U(QString::fromLatin1(Name))) {
        std::lock_guard lock(TVariable::AtomicSection());
        v->SetIntValue(Value);
    }
}

// Connected means logic is present and the manager reports a compatible device; most device checks
// on this page are skipped off-line.
bool TPageMap::Connected() const { return FLogic && FLogic->Mgr().DeviceCompatible(); }

// Without a beep in the context, the system beep is used.
void TPageMap::Beep() {
    if (FContext.Beep) {
        FContext.Beep();
    } else {
        QApplication::beep();
    }
}

// All four conditions must hold: a connection, the auto-verify option, an idle point count above
// 0, and the state test held in onGas (state 5, or state 3 with a panel-output bit in mask 0x1E
// set).
bool TPageMap::AutoVerifying() const {
    if (!Connected()) return false;
    const int state = IntOf("RealSystemState");
    const bool onGas = state == 5 || (state == 3 && (IntOf("RealPanelOutputs") & 0x1E) != 0);
    return IntOf("OptionAutoVerifyEnabled") != 0 && IntOf("IdlePointIsReady") > 0 && onGas;
}

// The chart translates its own texts.
void TPageMap::RetranslateUI() {
    FLblAutoVerify->setText(Gettext("Auto-Setup verification in progress") + QStringLiteral("\n\n") +
                            Gettext("Drive car in specific RPM range, chosen for collecting map points and in high "
                                    "load (vacuum > 0.7 bar)"));
    FBtnFromFile->setText(Gettext("PETROL map from file..."));
    FBtnFromFile->setToolTip(Gettext("Read PETROL map from file"));
    FGrBRange->setTitle(Gettext("Collect in RPM range"));
    FLblFrom->setText(Gettext("From"));
    FLblTo->setText(Gettext("To"));
    FChBSounds->setText(Gettext("Sounds for RPM"));
    FGrBAccuracy->setTitle(Gettext("Collecting maps accuracy"));
    FGrBDozi->setTitle(Gettext("DOZI"));
    FChBEnableDozi->setText(Gettext("Enable DOZI"));
    FChBEnableDozi->setToolTip(Gettext("Enable/disable DOZI - Map On-board System Adaptation"));
    FChBLockDozi->setText(Gettext("Lock DOZI"));
    FChBLockDozi->setToolTip(Gettext("Lock/unlock DOZI - Map On-board System Adaptation"));
    FBtnClearCorrs->setText(Gettext("Clear corrections"));
    FBtnClearCorrs->setToolTip(Gettext("Set all correction values to zero in DOZI table"));
    FBtnClearAdapt->setText(Gettext("Clear adapt. maps"));
    FBtnClearAdapt->setToolTip(Gettext("Clear DOZI adaptation maps (ranges: Rpm 2000 - Rpm 6000)"));
    FChBShowDozi->setText(Gettext("Show DOZI table"));
    FChBShowDozi->setToolTip(Gettext("Show correction values in DOZI table"));
    FChart->RetranslateUI();
}

// ---------------------------------------------------------------- rpm range

// A list shows the item whose text is the variable's value, or none.
void TPageMap::ShowRpmRange() {
    // A value not in a list, such as the 0 of a missing variable, leaves that list with no current
    // item.
    FCmBFrom->setCurrentIndex(IndexOf(FromValues, IntOf("MinRpmForMap")));
    FCmBTo->setCurrentIndex(IndexOf(ToValues, IntOf("MaxRpmForMap")));
}

// The low end of the range needs firmware that collects there; off-line any choice is taken.
bool TPageMap::RangeChoiceAllowed(bool Old, const QString& Range) {
    // Only a low-end choice while connected to a module not reporting release 'D' is refused. The
    // warning needs Common, but the refusal does not. ShowRpmRange then resets the lists to the
    // variables, so the rejected item no longer shows.
    if (!Old || !Connected() || !FModule || FModule->ReleaseFrom('D')) return true;
    if (Common)
        Common->WarningMessage(Range + QStringLiteral("\r\n\r\n") + Gettext("This option is available from version:") +
                               QStringLiteral(" 4.0D"));
    ShowRpmRange();
    return false;
}

void TPageMap::FromChosen(int Index) {
    if (Index < 0 || Index >= int(std::size(FromValues))) return;
    const int from = FromValues[Index];
    // From values below 1500 are 1000 to 1400, the low end named in the warning.
    if (!RangeChoiceAllowed(from < 1500, QStringLiteral("1000 - 1400"))) return;
    SetInt("MinRpmForMap", from);
    // Example: Max 1500 and From 2000 chosen. To's current index is 4, so the search starts at 5
    // (1750), passes 2000 and sets Max to 2250. With no current To item it starts at 0.
    if (from >= IntOf("MaxRpmForMap")) {
        // The range stays a range: "To" moves up to the first value above "From".
        for (int i = std::max(FCmBTo->currentIndex() + 1, 0); i < int(std::size(ToValues)); ++i)
            if (ToValues[i] > from) {
                SetInt("MaxRpmForMap", ToValues[i]);
                break;
            }
    }
    ShowRpmRange();
}

void TPageMap::ToChosen(int Index) {
    if (Index < 0 || Index >= int(std::size(ToValues))) return;
    const int to = ToValues[Index];
    // To values below 1750 are 1100 to 1500.
    if (!RangeChoiceAllowed(to < 1750, QStringLiteral("1000 - 1500"))) return;
    SetInt("MaxRpmForMap", to);
    // Example: Min 3000 and To 2000 chosen. From's current index is 11 (3000). Walking down, 2000
    // is not below 2000, so Min becomes 1750. With no current From item the walk starts at the
    // last value. Even the lowest To, 1100, finds 1000.
    if (IntOf("MinRpmForMap") >= to) {
        const int start = FCmBFrom->currentIndex() >= 0 ? FCmBFrom->currentIndex() : int(std::size(FromValues)) - 1;
        for (int i = start; i >= 0; --i)
            if (FromValues[i] < to) {
                SetInt("MinRpmForMap", FromValues[i]);
                break;
            }
    }
    ShowRpmRange();
}

// ---------------------------------------------------------------- maps

TCtlMapChart::TMaps TPageMap::Snapshot() const {
    // The whole copy is made under one hold of the atomic section, so chart and DOZI table draw
    // from one consistent state; inside it the unlocked value reads are used. An empty result
    // without a module draws empty series.
    TCtlMapChart::TMaps m;
    if (!FModule) return m;
    TUIStateW5& ui = FModule->UIState();
    std::lock_guard lock(TVariable::AtomicSection());
    const auto take = [](const std::vector<std::unique_ptr<TMapPoint>>& Map, std::vector<TCtlMapChart::TPoint>& Out) {
        Out.reserve(Map.size());
        for (const auto& p : Map) Out.push_back({p->LocalPcol()->DoubleValue(), p->Tb()->DoubleValue()});
    };
    take(ui.FMapPetrol, m.Petrol);
    take(ui.FMapGas, m.Gas);
    const auto count = [&ui](const QString& Name) {
        TVariable* v = ui.Var(Name);
        return v ? v->IntValue() : 0;
    };
    // The ECU reports the index of its last point; an empty map reports 0 too.
    const auto filled = [](const std::vector<TCtlMapChart::TPoint>& Points) {
        int n = 0;
        // A point counts only when both its Tb and its pressure are non-zero; the bool adds 0 or
        // 1.
        for (const auto& p : Points) n += p.Tb != 0 && p.Pcol != 0;
        return n;
    };
    m.PetrolFilled = filled(m.Petrol);
    m.GasFilled = filled(m.Gas);
    for (int b = 0; b < TCtlMapChart::RpmBands; ++b) {
        take(ui.FMapPetrolRpm[size_t(b)], m.PetrolRpm[size_t(b)]);
        take(ui.FMapGasRpm[size_t(b)], m.GasRpm[size_t(b)]);
        // The band counts come from per-band variables whose names end in the band's rpm: b = 0
        // reads "...Count2000" and b = 4 reads "...Count6000".
        const QString rpm = QString::number((b + 2) * 1000);
        m.PetrolRpmFilled[size_t(b)] = count(QStringLiteral("RealPetrolMapPointsCount") + rpm);
        m.GasRpmFilled[size_t(b)] = count(QStringLiteral("RealGasMapPointsCount") + rpm);
    }
    return m;
}

// After a petrol map came from a file its points have only their classes: their speed and
// pressure follow from this session's class steps, and the map's fill from its points.
void TPageMap::RecomputePetrolPoints() {
    // TPreventModifications needs the logic's global UI state, so without it nothing is derived.
    if (!FModule || !FLogic || !FLogic->UIState()) return;
    TUIStateW5& ui = FModule->UIState();
    // Derived values, no edit of the user's.
    TGlobalUIState::TPreventModifications prevent(*FLogic->UIState());
    std::lock_guard lock(TVariable::AtomicSection());
    const auto value = [&ui](const char* Name) {
        TVariable* v = ui.Var(QString::fromLatin1(Name));
        return v ? v->DoubleValue() : 0.0;
    };
    // A missing session variable counts as 0, which puts every point at the range minimum.
    const double minRpm = value("SessionMinInterestingRpm"), rpmStep = value("SessionRpmClassStep");
    const double minPcol = value("SessionMinInterestingPcol"), pcolStep = value("SessionPcolClassStep");
    int filled = 0;
    for (const auto& p : ui.FMapPetrol) {
        // Example: min 800 rpm, step 250, class 3 gives 1550. The pressure is not rounded: class 2
        // with step 0.1 and min 0.2 gives 0.4.
        p->LocalRpm()->SetDoubleValue(std::round(minRpm + p->RpmClass()->IntValue() * rpmStep));
        p->LocalPcol()->SetDoubleValue(p->PcolClass()->IntValue() * pcolStep + minPcol);
        if (p->Tb()->DoubleValue() != 0 && p->LocalPcol()->DoubleValue() != 0) ++filled;
    }
    // Both the local and the real last-index variables get the count of filled points.
    for (const char* name : {"LocalLastPetrolMapPointIdx", "RealLastPetrolMapPointIdx"})
        if (TVariable* v = ui.Var(QString::fromLatin1(name))) v->SetIntValue(filled);
}

void TPageMap::PetrolMapFromFile() {
    // A locked device, or a context with no loader, only beeps.
    if (IntOf("RealDeviceIsLocked") != 0 || !FContext.LoadPetrolMapFromFile) {
        Beep();
        return;
    }
    // The flag stays set through the load and the redraw after it, so that UpdateUI derives the
    // loaded points' speed and pressure; ordinary UpdateUI calls leave the points as read. If the
    // flag was cleared during the load, no redraw follows here.
    FPetrolMapLoaded = true;
    const bool loaded = FContext.LoadPetrolMapFromFile();
    if (FPetrolMapLoaded && loaded) UpdateUI(FActive);
    FPetrolMapLoaded = false;
}

void TPageMap::AfterClearGasMap() {
    // Empties the main gas series and each band's, counted from MAP_GAS2000 in band order.
    FChart->EmptySeries(TCtlMapChart::MAP_GAS);
    for (int b = 0; b < TCtlMapChart::RpmBands; ++b) FChart->EmptySeries(TCtlMapChart::TMapSeries(TCtlMapChart::MAP_GAS2000 + b));
}

// Only the main petrol series is emptied; the band series stay.
void TPageMap::AfterClearPetrolMap() { FChart->EmptySeries(TCtlMapChart::MAP_PETROL); }

// ---------------------------------------------------------------- DOZI

void TPageMap::ClearDoziCorrections() {
    // Needs an authorized action, then a yes to the question. The timers stay stopped and the wait
    // cursor shown until the function returns, which includes the 300 ms sleep after both actions.
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    if (!Common || !Common->WarrantyYesNoQuestion(Gettext("Clear corrections in DOZI table?"))) return;
    TTimersStopped timers(*FLogic, FBtnClearCorrs->objectName());
    TWaitCursor cursor(*FLogic);
    FModule->DoAction(doACT_APP_clearMapAdaptationB1);
    FModule->DoAction(doACT_APP_clearAllGasRpmMaps);
    Common->Sleep(300);
}

void TPageMap::ClearAdaptationMaps() {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    const QString question =
        Gettext("Clear DOZI adaptation maps (ranges: Rpm 2000 - Rpm 6000)") + QStringLiteral("\r\n\r\n") +
        Gettext("These maps are source for DOZI corrections, YOU HAVE TO DRIVE CAR LONGER to collect such maps.") +
        QStringLiteral("\r\n\r\n") + Gettext("Are you sure you want to clear adaptation maps?");
    if (!Common || !Common->WarrantyYesNoQuestion(question)) return;
    TTimersStopped timers(*FLogic, FBtnClearAdapt->objectName());
    TWaitCursor cursor(*FLogic);
    // Both the petrol and the gas rpm maps are cleared, in that order.
    FModule->DoAction(doACT_APP_clearAllPetrolRpmMaps);
    FModule->DoAction(doACT_APP_clearAllGasRpmMaps);
    Common->Sleep(300);
}

// Each cell shows its correction on the colour of its support: the points of its rpm map at low
// (up to 0.6 bar) or high manifold pressure; the cell the engine works in now is selected.
void TPageMap::UpdateDoziTable(const TCtlMapChart::TMaps& Maps) {
    // While the table is hidden there is no work; UpdateCyclicValues calls this on every cycle.
    if (!FModule || FStGDozi->isHidden()) return;
    TUIStateW5& ui = FModule->UIState();
    // Missing variables read as 0, which selects the first column and row.
    const double rpm = ui.Var(QStringLiteral("RealRPM")) ? ui.Var(QStringLiteral("RealRPM"))->LockedDoubleValue() : 0;
    const int tb = ui.Var(QStringLiteral("RealAvgTb")) ? int(ui.Var(QStringLiteral("RealAvgTb"))->LockedDoubleValue()) : 0;
    // The bins' edges differ: 2000 rpm falls in column 1, 2500 in 2, 4999 in 4 and 5000 in 5.
    const int activeColumn = rpm <= 2000 ? 1 : rpm < 3000 ? 2 : rpm < 4000 ? 3 : rpm <= 4999 ? 4 : 5;
    // The active row follows Tb alone: Tb 9 gives row 3.
    const int activeRow = tb <= 4 ? 1 : tb <= 7 ? 2 : tb <= 11 ? 3 : tb <= 15 ? 4 : 5;
    for (int r = 1; r < 6; ++r) {
        const bool low = r <= 2;
        FStGDozi->item(r, 0)->setText(low ? Gettext("LOW Pcol") : Gettext("HIGH Pcol"));
        for (int c = 1; c < 6; ++c) {
            int n = 0;
            // Column c counts the points of band c - 1, so column 1 uses the 2000 rpm band.
            for (const auto& p : Maps.PetrolRpm[size_t(c - 1)])
                if (p.Tb != 0 && p.Pcol != 0 && (low ? p.Pcol <= LowPcolLimit : p.Pcol > LowPcolLimit)) ++n;
            // Low rows need 4 points and high rows 6, both scaled to colour 6, the last of the
            // seven. For a low row 2 points give colour 3 and 4 or more give 6; for a high row n
            // is used as it stands, up to 6.
            const int colour = std::min(6, low ? n * 6 / 4 : n);
            const int required = low ? 4 : 6;
            QTableWidgetItem* item = FStGDozi->item(r, c);
            // Cell (r, c) shows correction (r - 1) * 5 + c - 1: (1, 1) is 0 and (5, 5) is 24. The
            // cells stay empty unless there are exactly 25 corrections.
            TVariable* v = ui.FAdaptCorrsB1.size() == 25 ? ui.FAdaptCorrsB1[size_t((r - 1) * 5 + c - 1)] : nullptr;
            item->setText(v ? v->LockedFormatted() : QString());
            const bool active = r == activeRow && c == activeColumn;
            // The cell the engine works in now shows the highlight colour instead of its support
            // colour.
            item->setBackground(active ? palette().color(QPalette::Highlight) : SupportColors[colour]);
            // The percentage is not capped: 8 points of 6 required show 133%.
            item->setToolTip(QString::asprintf("%s (%s %.1f [%s])  -  %s:  %d / %d  (%d%%)",
                                               qPrintable(low ? Gettext("LOW Pcol") : Gettext("HIGH Pcol")),
                                               low ? "<=" : ">", LowPcolLimit, qPrintable(Gettext("bar")),
                                               qPrintable(Gettext("Petrol map points")), n, required, n * 100 / required));
        }
    }
}

// ---------------------------------------------------------------- rpm beep

void TPageMap::SetModelPageActive(bool Active) {
    // The beep also runs while the model page is active, not only this one.
    FModelPageActive = Active;
    UpdateBeepTimer();
}

void TPageMap::UpdateBeepTimer() {
    // Starting only a stopped timer keeps repeated calls from restarting its 500 ms interval.
    if ((FActive || FModelPageActive) && FChBSounds->isChecked()) {
        if (!FBeepTimer->isActive()) FBeepTimer->start();
    } else {
        FBeepTimer->stop();
    }
}

// The engine is where points are collected and the reducer warm enough for gas: a beep tells the
// driver to hold it there.
void TPageMap::RpmBeepTick() {
    // Off-line there is no beep.
    if (!Connected() || !FModule) return;
    TVariable* tred = U(QStringLiteral("RealTred"));
    bool inRange = false;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The module's beep flag is read under the atomic section.
        inRange = FModule->UIState().RpmBaseMapBeep;
    }
    // Without a RealTred variable there is no beep. The 40 here is the same limit as the chart's
    // low-temperature warning.
    if (inRange && tred && tred->LockedDoubleValue() >= 40) Beep();
}

// ---------------------------------------------------------------- page operations

void TPageMap::SetThreadOptions(bool PageActive) {
    // FActive is also read by the beep timer, the chart's visibility callback and
    // PetrolMapFromFile.
    FActive = PageActive;
    UpdateBeepTimer();
    if (FContext.EnableHiddenModelActions) FContext.EnableHiddenModelActions(false, PageActive);
    if (!FLogic) return;
    TManager& m = FLogic->Mgr();
    // Every option this page can set is first taken out of the manager's current set, so options
    // of other pages remain. While inactive none of this page's options are left.
    TThreadOptions all{optMapPetrol, optMapGas, optMapAdaptCorrs};
    for (int b = 0; b < TCtlMapChart::RpmBands; ++b) all = all + TThreadOptions{PetrolBandOptions[b], GasBandOptions[b]};
    TThreadOptions options = m.ThreadOptions() - all;
    if (PageActive) {
        // While active: the two maps and the corrections, plus only the bands the chart shows.
        options = options + TThreadOptions{optMapPetrol, optMapGas, optMapAdaptCorrs};
        for (int b = 0; b < TCtlMapChart::RpmBands; ++b) {
            if (FChart->PetrolMapsVisible[size_t(b)]) options = options + TThreadOptions{PetrolBandOptions[b]};
            if (FChart->GasMapsVisible[size_t(b)]) options = options + TThreadOptions{GasBandOptions[b]};
        }
    }
    m.SetThreadOptions(options);
}

void TPageMap::UpdateCyclicValues() {
    if (!FModule) return;
    TUIStateW5& ui = FModule->UIState();
    const auto value = [&ui](const char* Name) {
        TVariable* v = ui.Var(QString::fromLatin1(Name));
        return v ? v->LockedDoubleValue() : 0.0;
    };
    // Each value is read with its own lock; a missing variable counts as 0, which turns the DOZI
    // parts off.
    const bool dozi = value("OptionMapAdaptationEnabled") != 0;
    FChart->SetAdaptationEnabled(dozi);
    FChBShowDozi->setVisible(dozi);
    // Unchecking hides the table through the toggled connection.
    if (!dozi && FChBShowDozi->isChecked()) FChBShowDozi->setChecked(false);
    const double range = value("LocalMapPcolRange");
    // A range of 0 or less keeps the chart's previous pressure range.
    if (range > 0) FChart->SetPcolRange(range);
    const TCtlMapChart::TMaps maps = Snapshot();
    FChart->DrawMapChart(maps);
    const bool verifying = AutoVerifying();
    // Visibility is changed only when it differs from the verify state.
    if (FPnlAutoVerify->isHidden() == verifying) FPnlAutoVerify->setVisible(verifying);
    // While the ECU verifies, the working point stays on the pressure axis.
    FChart->SetActual(value("RealPcol"), verifying ? 0.0 : value("RealAvgTb"));
    // The warning is shown only while connected and below 40, and is cleared otherwise.
    FChart->SetWarning(Connected() && value("RealTred") < 40 ? Gettext("Reducer temperature too low (min. 40C.deg)")
                                                           : QString());
    // The table uses the same snapshot the chart was just drawn from.
    UpdateDoziTable(maps);
}

// With Perform false the return value only tells whether the action is supported: true for read,
// write and standard, false otherwise or without module and logic.
bool TPageMap::SettingsAction(TSettingsButton Action, bool Perform) {
    if (!FModule || !FLogic) return false;
    switch (Action) {
    case sbRead:
        if (Perform) {
            // A read takes the calibration section, both maps with all blocks requested, the
            // petrol and gas rpm maps and the bank-1 corrections. A write sends the calibration
            // section only.
            FModule->ReadCalibrationParams({snAppCalibrMap});
            FModule->SetReadAllPetrolMapBlocks(true);
            FModule->ReadMapPetrol();
            FModule->SetReadAllGasMapBlocks(true);
            FModule->GetMapGas();
            FModule->ReadRpmMapPetrol();
            FModule->GetRpmMapGas();
            FModule->ReadAdaptCorrsB1();
        }
        return true;
    case sbWrite:
        if (Perform) FModule->WriteCalibrationParams({snAppCalibrMap});
        return true;
    case sbStandard:
        if (Perform) {
            // The rpm and pressure corrections belong to the corrections page: they stay.
            const int rpmCorr = IntOf("OptionRpmCorrActive"), pcolCorr = IntOf("OptionPcolCorrActive");
            // Standard settings are restored for the calibration section alone, then the two saved
            // options are put back.
            FLogic->SetStandardSettings(TSectionNames{snAppCalibrMap});
            SetInt("OptionRpmCorrActive", rpmCorr);
            SetInt("OptionPcolCorrActive", pcolCorr);
        }
        return true;
    }
    return false;
}

void TPageMap::UpdateGUIToHardware() {
    // Off-line the lock stays enabled, so it can be set for a file; connected, it needs release
    // 'E'.
    const bool fromE = !Connected() || (FModule && FModule->ReleaseFrom('E'));
    FChBLockDozi->setEnabled(fromE);
    FChBLockDozi->setToolTip(fromE ? Gettext("Lock/unlock DOZI - Map On-board System Adaptation")
                                   : Gettext("Available from version:") + QStringLiteral(" 4.0E"));
}

void TPageMap::UpdateUI(bool PageActive) {
    if (PageActive && FLogic) {
        // Only the active page copies its sections from the device state: calibration, both maps,
        // the corrections and each band's petrol and gas maps.
        for (TSectionName s : {snAppCalibrMap, snAppMapPetrol, snAppMapGas, snAppAdaptCorrsB1})
            FLogic->CopyFromDevState(s, {vcopyReadOnly, vcopyWriteOnly});
        for (int b = 0; b < TCtlMapChart::RpmBands; ++b) {
            FLogic->CopyFromDevState(PetrolBandSections[b], {vcopyReadOnly, vcopyWriteOnly});
            FLogic->CopyFromDevState(GasBandSections[b], {vcopyReadOnly, vcopyWriteOnly});
        }
    }
    // Points are derived only during a file load (see PetrolMapFromFile), before the lists and the
    // chart are redrawn; the chart is redrawn even while the page is inactive.
    if (FPetrolMapLoaded) RecomputePetrolPoints();
    ShowRpmRange();
    if (FModule) FChart->DrawMapChart(Snapshot());
}

} // namespace w5
