/*
 * Runs one ECU procedure in a modal dialog, from its start to its end. The constructor builds the
 * labels, the progress bar, the ticker and the buttons. showEvent defers the start or continue
 * command to the event loop, and UpdateCyclicValues then compares the UI state's copy of the
 * readings with FShown on each cycle, repainting only when they differ. A nonzero FTickerNextTime
 * marks a run in progress. Cancel, done and UpdateTexts all lead into ActAutoSetupFinishedExecute,
 * which FStarted lets through once per started run. SetShortExit puts the worker on its short
 * cycle for the run and back on the full one on each exit path, the destructor included.
 */
#include "ui/pages/autosetup/dlg_auto_setup.h"

#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace w5 {

namespace {

// Ticker timing: every 300 ms the bar moves one of 8 steps. It is 40 px wide at step 0 and as wide
// as its panel at step 8 (see UpdateTicker).
constexpr uint32_t TickerStepMs = 300;
constexpr int TickerSteps = 8;
constexpr int TickerDesignWidth = 40;

// Hides buttons while a step runs and shows them again on every way out, an exception included.
class TButtonsHidden {
public:
    explicit TButtonsHidden(std::initializer_list<QWidget*> Buttons) : FButtons(Buttons) {
        for (QWidget* b : FButtons) b->hide();
    }
    ~TButtonsHidden() {
        for (QWidget* b : FButtons) b->show();
    }
    // Copying is deleted so that no second destructor can show the buttons early or twice.
    TButtonsHidden(const TButtonsHidden&) = delete;
    TButtonsHidden& operator=(const TButtonsHidden&) = delete;

private:
    std::vector<QWidget*> FButtons;
};

// The engine settings the installer chose on the page: the default configuration loaded before
// the procedure must not replace them.
const char* const KeptSettings[] = {"ConfigFuelType",          "ConfigGasInjectors",         "OptionEngineTurbo",
                                    "OptionEngineHemi",        "OptionEngineValvetronic",    "OptionAdvInjSysChangesSensing",
                                    "NextInspectionDistance"};

// The button is given a parent, so Qt deletes it with that parent. The object name is set so the
// button can be found by name.
QPushButton* NewButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setMinimumWidth(100);
    return b;
}

} // namespace

// Builds the layout from top to bottom: info, status, backup note, progress grid, ticker, the
// Cancel/Close row and the hidden show-map row. SetInProgress runs before RetranslateUI, so
// InProgress() already answers correctly when showEvent picks continue or start.
TDlgAutoSetup::TDlgAutoSetup(QWidget* Parent, TContext Context, TAutoSetupType Type, bool InProgress)
    : QDialog(Parent), FContext(std::move(Context)), FAutoSetupType(Type) {
    setObjectName(QStringLiteral("DlgAutoSetup"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);

    FLblInfo = new QLabel(this);
    FLblInfo->setObjectName(QStringLiteral("LblInfo"));
    FLblInfo->setAlignment(Qt::AlignCenter);
    FLblInfo->setWordWrap(true);
    FLblInfo->setMinimumSize(420, 72);
    QFont big = FLblInfo->font();
    big.setBold(true);
    // Enlarges the font by a fifth; for example, 10 pt becomes 12 pt.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    FLblInfo->setFont(big);
    column->addWidget(FLblInfo);

    FLblStatus = new QLabel(this);
    FLblStatus->setObjectName(QStringLiteral("LblStatus"));
    FLblStatus->setAlignment(Qt::AlignCenter);
    column->addWidget(FLblStatus);

    // The backup made before the start is named here, where the run goes on, not in a box that
    // stops it.
    FLblBackup = new QLabel(this);
    FLblBackup->setObjectName(QStringLiteral("LblBackup"));
    FLblBackup->setWordWrap(true);
    FLblBackup->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FLblBackup->hide();
    column->addWidget(FLblBackup);

    auto* progress = new QGridLayout;
    FPrBProgress = new QProgressBar(this);
    FPrBProgress->setObjectName(QStringLiteral("PrBAutoSetup"));
    FPrBProgress->setTextVisible(false);
    FLblPercent = new QLabel(this);
    FLblPercent->setObjectName(QStringLiteral("LblPercent"));
    FLblPercent->setMinimumWidth(40);
    FLblStep = new QLabel(this);
    FLblStep->setObjectName(QStringLiteral("LblStep"));
    FLblElapsedTime = new QLabel(this);
    FLblElapsedTime->setObjectName(QStringLiteral("LblElapsedTime"));
    progress->addWidget(FPrBProgress, 0, 0);
    progress->addWidget(FLblPercent, 0, 1);
    progress->addWidget(FLblStep, 1, 0);
    // The step text and the elapsed time share row 1, column 0. The step sits at the left and the
    // elapsed time is aligned to the right edge of the same cell.
    progress->addWidget(FLblElapsedTime, 1, 0, Qt::AlignRight);
    column->addLayout(progress);

    // The ticker: a bar that swings out and back while the ECU works, so a slow step never looks
    // like a hang.
    FPnlTicker = new QWidget(this);
    FPnlTicker->setObjectName(QStringLiteral("PnlTicker"));
    FPnlTicker->setFixedHeight(6);
    FLblTicker = new QLabel(FPnlTicker);
    FLblTicker->setObjectName(QStringLiteral("LblTicker"));
    FLblTicker->setAutoFillBackground(true);
    FLblTicker->setStyleSheet(QStringLiteral("background-color: #3c8cdc"));
    // Starts at the design width; UpdateTicker widens the bar toward the panel's width and back.
    FLblTicker->setGeometry(0, 0, TickerDesignWidth, 6);
    column->addWidget(FPnlTicker);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBtnCancel = NewButton(this, "BtnCancel");
    FBtnClose = NewButton(this, "BtnClose");
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnClose);
    buttons->addStretch(1);
    column->addLayout(buttons);

    FPnlShowButtons = new QWidget(this);
    FPnlShowButtons->setObjectName(QStringLiteral("PnlShowButtons"));
    auto* show = new QHBoxLayout(FPnlShowButtons);
    show->setContentsMargins(0, 0, 0, 0);
    show->addStretch(1);
    FBtnCloseShowMap = NewButton(FPnlShowButtons, "BtnCloseShowMap");
    FBtnCloseShowModel = NewButton(FPnlShowButtons, "BtnCloseShowModel");
    show->addWidget(FBtnCloseShowMap);
    show->addWidget(FBtnCloseShowModel);
    show->addStretch(1);
    // The model button starts hidden, and ShowEnded shows only its panel, not the button itself.
    // The panel appears only after a successful end.
    FBtnCloseShowModel->hide();
    FPnlShowButtons->hide();
    column->addWidget(FPnlShowButtons);

    connect(FBtnCancel, &QPushButton::clicked, this, [this] { ActAutoSetupCancelExecute(); });
    // Close disarms the ticker first, so done() sees no run in progress and closes without asking
    // whether to cancel.
    connect(FBtnClose, &QPushButton::clicked, this, [this] {
        SetInProgress(false);
        reject();
    });
    // The chosen button is stored before accept, so the page can read CloseButtonType after exec
    // returns and open the map or the model.
    connect(FBtnCloseShowMap, &QPushButton::clicked, this, [this] {
        FCloseButtonType = cbtShowMap;
        accept();
    });
    connect(FBtnCloseShowModel, &QPushButton::clicked, this, [this] {
        FCloseButtonType = cbtShowModel;
        accept();
    });

    SetInProgress(InProgress);
    RetranslateUI();
    FOriginalClientHeight = sizeHint().height();
}

TDlgAutoSetup::~TDlgAutoSetup() {
    // The worker's full cycle comes back whatever way the dialog went.
    SetShortExit(false);
}

void TDlgAutoSetup::SetInProgress(bool Value) {
    // A nonzero value means a run is in progress and is the time the next ticker step is due. The
    // max with 1 keeps a tick counter that wraps to exactly 0 from reading as idle: 4294966996 +
    // 300 wraps to 0 and becomes 1.
    FTickerNextTime = Value ? std::max<uint32_t>(GetTickCount() + TickerStepMs, 1) : 0;
}

// Needs the logic, the module and a device the manager finds compatible. Start, continue and
// cancel only beep when this fails.
bool TDlgAutoSetup::Compatible() const { return FContext.Logic && FContext.Module && FContext.Logic->Mgr().DeviceCompatible(); }

// Uses the context's beep when one is set, otherwise the platform's beep.
void TDlgAutoSetup::Beep() {
    if (FContext.Beep) FContext.Beep();
    else QApplication::beep();
}

void TDlgAutoSetup::Sleep(int Ms) {
    // Does nothing when Common is absent, so the pause is skipped.
    if (Common) Common->Sleep(Ms, 50);
}

void TDlgAutoSetup::SetShortExit(bool On) {
    // Without logic this does nothing. The switch must be turned off again on every way out, or
    // the worker stays on its short cycle.
    if (FContext.Logic) FContext.Logic->Mgr().SetTimerThreadShortExit(On);
}

// Without a module this returns a default struct. Connected is read before the lock is taken, and
// a variable missing from the UI state reads as 0.
TAutoSetupReadings TDlgAutoSetup::Readings() const {
    TAutoSetupReadings r;
    if (!FContext.Module) return r;
    r.Connected = FContext.Logic && FContext.Logic->Mgr().DeviceCompatible();
    // The screen's copy: the worker writes the device state and copies each answer over, under
    // the variable lock.
    std::lock_guard lock(TVariable::AtomicSection());
    auto& ui = FContext.Module->UIState();
    auto value = [&ui](const char* Name) {
        TVariable* v = ui.Var(QString::fromLatin1(Name));
        return v ? v->IntValue() : 0;
    };
    r.WorkType = value("RealSystemWorkType");
    r.SetupState = value("RealAutoSetupState");
    r.SetupStatus = value("RealAutoSetupStatus");
    r.SetupStep = value("RealAutoSetupStep");
    r.SetupMaxStep = value("SessionAutoSetupMaxStep");
    r.CalibrationState = value("RealCalibrationState");
    r.CalibrationStatus = value("RealCalibrationStatus");
    r.CalibrationStep = value("RealCalibrationStep");
    r.CalibrationMaxStep = value("SessionCalibrationMaxStep");
    r.MapRpmMin = value("MinRpmForMap");
    r.MapRpmMax = value("MaxRpmForMap");
    return r;
}

// Fetches fresh readings, then takes the snapshot. Marking it valid makes the next
// UpdateCyclicValues compare against this copy instead of repainting unconditionally.
void TDlgAutoSetup::ReadReadings() {
    if (FContext.Module) FContext.Module->GetReadings();
    FShown = Readings();
    FShownValid = true;
}

void TDlgAutoSetup::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // FUnmonitored also works as a once-only flag: a later show event does not start or continue
    // the procedure again.
    if (FUnmonitored) return;
    // What the ECU does to its own settings during the procedure is no edit of the installer's.
    FUnmonitored = std::make_unique<TChangesUnmonitored>(FContext.Logic);
    // Queued with a zero delay, so the dialog has been shown before the long start or continue
    // exchange blocks the UI thread.
    QTimer::singleShot(0, this, [this] {
        // Nothing may unwind through the event loop: a failed step is shown, the dialog stays
        // closable (the buttons come back on every way out of the step).
        try {
            if (InProgress()) ActAutoSetupContinueExecute();
            else ActAutoSetupStartExecute();
        } catch (const std::exception& e) {
            // Puts the worker back on its full cycle. FStartRefused keeps UpdateTexts from
            // overwriting this red message.
            SetShortExit(false);
            FStartRefused = true;
            FLblInfo->setText(Gettext("The procedure could not be started:") + QStringLiteral("\r\n") +
                              QString::fromStdString(e.what()));
            FLblInfo->setStyleSheet(QStringLiteral("color: red"));
            ShowEnded(false);
        }
    });
}

// Accept, reject and the window's close all end here, so every way out does the same cleanup.
void TDlgAutoSetup::done(int Result) {
    // A close while the ECU works asks whether to cancel the procedure; No keeps the dialog.
    if (InProgress() && !FClosingOffLine) {
        // Cleared before the call. Cancel leaves it true only when the user answers No or no
        // question can be asked, so an early return inside cancel still lets the close go on.
        FPreventClose = false;
        ActAutoSetupCancelExecute();
        if (FPreventClose) return;
    }
    // A run that is still marked started has its results read back. Off-line there is no ECU to
    // read from, so this is skipped.
    if (FStarted && !FClosingOffLine) ActAutoSetupFinishedExecute();
    SetInProgress(false);
    SetShortExit(false);
    FUnmonitored.reset();
    QDialog::done(Result);
}

// ---------------------------------------------------------------- commands

void TDlgAutoSetup::ActAutoSetupStartExecute() {
    // Start works only from idle and with a real procedure type; a second start during a run only
    // beeps.
    if (!Compatible() || InProgress() || FAutoSetupType == astNone) {
        Beep();
        return;
    }
    TBaseLogic& logic = *FContext.Logic;
    TModuleW5& module = *FContext.Module;
    TTimersStopped timers(logic, QStringLiteral("ActAutoSetupStartExecute"));
    TWaitCursor cursor(logic);
    FStartRefused = false;
    {
        TButtonsHidden hidden({FBtnClose, FBtnCancel});
        std::vector<int32_t> kept;
        {
            std::lock_guard lock(TVariable::AtomicSection());
            // The values are read in KeptSettings order, so kept[i] belongs to KeptSettings[i] and
            // kept[0] is the fuel type.
            for (const char* name : KeptSettings) kept.push_back(module.UIState().V(QString::fromLatin1(name))->IntValue());
        }
        const int fuel = kept[0];
        // Defaults are loaded only for fuel types 1 and 2 and only when a loader is set. Otherwise
        // the dialog beeps and the run still goes on with the settings the ECU has.
        if ((fuel == 1 || fuel == 2) && FContext.LoadDefaultConfiguration) {
            TBaseLogic::TBackupShownByCaller shownHere(logic);
            // The backup path is shown only when the loader reports success.
            if (FContext.LoadDefaultConfiguration(fuel)) ShowBackup(logic.LastLoadConfig().BackupPath);
        } else {
            Beep();
        }
        // The controls are refreshed after the load. Then the kept engine settings are written
        // back under the lock, so the page's choices win over the defaults, and the refresh after
        // the write shows them.
        logic.RefreshBoundControls();
        std::lock_guard lock(TVariable::AtomicSection());
        for (size_t i = 0; i < std::size(KeptSettings); ++i)
            module.UIState().V(QString::fromLatin1(KeptSettings[i]))->SetIntValue(kept[i]);
    }
    // Focus goes to Cancel here because the hidden-buttons scope has just ended and the buttons
    // are visible again.
    FBtnCancel->setFocus();

    // The calibration parameters the page filled in before exec go to the module ahead of the
    // configuration write.
    module.AutoCalibrationParams().Assign(FAutoCalibrationParams);
    // The procedure runs on the settings the ECU holds: when they cannot be written the start
    // would calibrate for the wrong engine.
    const bool written = module.WriteConfiguration({snAppBasic, snAppStrategies, snAppPanel, snAppNozzle, snAppBank}) &&
                         module.DoAction(doACT_APP_setNextInspection);
    logic.RefreshBoundControls();
    if (!written) {
        FStartRefused = true;
        FLblInfo->setText(Gettext("The settings could not be written to the ECU, so the procedure was not started."));
        FLblInfo->setStyleSheet(QStringLiteral("color: red"));
        ShowEnded(false);
        return;
    }
    // Short exit goes on before the start command and off again on each failure path below.
    SetShortExit(true);
    bool started = false;
    switch (FAutoSetupType) {
    case astAutoSetup: started = module.DoAction(doACT_APP_autoSetup_START); break;
    case astAutoCalibration:
    case astAutoSetupWithAutoCalibration:
        started = module.DoAction(FAutoSetupType == astAutoCalibration ? doACT_APP_autoCalibration_START
                                                                       : doACT_APP_autoSetupWithAutoCalibration_START);
        // Older firmware does not clear what the calibration makes obsolete.
        if (started && !module.ReleaseFrom('C')) {
            module.DoAction(doACT_APP_clearAllGasRpmMaps);
            module.DoAction(doACT_APP_clearMapAdaptationB1);
        }
        break;
    // A continue type that reaches start ends here without a message.
    default: SetShortExit(false); return;
    }
    if (!started) {
        SetShortExit(false);
        FStartRefused = true;
        FLblInfo->setText(Gettext("The ECU did not start the procedure. Check that the engine runs and try again."));
        FLblInfo->setStyleSheet(QStringLiteral("color: red"));
        ShowEnded(false);
        return;
    }
    FCancelled = false;
    SetInProgress(true);
    // Kept nonzero because 0 means "no run timed" to UpdateTicker and RetranslateUI.
    FSetupStartTime = std::max<uint32_t>(GetTickCount(), 1);
    ResetTicker();
    FStarted = true;
    FFinished = false;
    // The first reading is taken 100 ms after the start command.
    Sleep(100);
    ReadReadings();
    UpdateProgress();
    UpdateTexts();
}

// Accepts only a dialog created in progress with one of the three continue types. The type is
// replaced by PlainAutoSetupType's result, so texts and progress treat it like a started run. No
// configuration is written and no start command is sent.
void TDlgAutoSetup::ActAutoSetupContinueExecute() {
    if (!Compatible() || !InProgress() ||
        (FAutoSetupType != astContinueAutoSetup && FAutoSetupType != astContinueAutoCalibration &&
         FAutoSetupType != astContinueAutoSetupWithAutoCalibration)) {
        Beep();
        return;
    }
    TTimersStopped timers(*FContext.Logic, QStringLiteral("ActAutoSetupContinueExecute"));
    FAutoSetupType = PlainAutoSetupType(FAutoSetupType);
    FContext.Logic->RefreshBoundControls();
    SetShortExit(true);
    FCancelled = false;
    SetInProgress(true);
    FSetupStartTime = std::max<uint32_t>(GetTickCount(), 1);
    ResetTicker();
    FStarted = true;
    FFinished = false;
    ReadReadings();
    UpdateProgress();
    UpdateTexts();
}

void TDlgAutoSetup::ActAutoSetupCancelExecute() {
    if (!Compatible() || !InProgress()) {
        Beep();
        return;
    }
    QString question;
    switch (PlainAutoSetupType(FAutoSetupType)) {
    case astAutoSetup:
    case astAutoSetupWithAutoCalibration: question = Gettext("Are you sure you want to cancel Auto-Setup procedure?"); break;
    case astAutoCalibration: question = Gettext("Are you sure you want to cancel Auto-Calibration procedure?"); break;
    default: Beep(); return;
    }
    // The answer is stored for done(): No, or no Common to ask with, keeps the dialog open.
    FPreventClose = !(Common && Common->YesNoQuestion(question));
    if (FPreventClose) return;
    TModuleW5& module = *FContext.Module;
    TTimersStopped timers(*FContext.Logic, QStringLiteral("ActAutoSetupCancelExecute"));
    TWaitCursor cursor(*FContext.Logic);
    Sleep(100);
    ReadReadings();
    bool stopped = false;
    // The stop command depends on what the ECU reports it is doing now, not on the dialog's type.
    switch (FShown.WorkType) {
    case awtAutoSetup:
    case awtAutoSetupCalibration: stopped = module.DoAction(doACT_APP_autoSetup_STOP); break;
    case awtCalibration: stopped = module.DoAction(doACT_APP_autoCalibration_STOP); break;
    default: return; // the ECU has ended the procedure by itself: the next update finishes
    }
    if (!stopped) {
        // Not confirmed: the procedure may still run, and the dialog keeps following it.
        Beep();
        return;
    }
    // Back on petrol with every cylinder's emulator on: the state the car is left in.
    module.DoAction(doACT_APP_toPetrolImmediately);
    {
        // The mask write goes unmonitored, so it is not recorded as an edit. 255 sets all eight
        // bits of the mask.
        TChangesUnmonitored unmonitored(FContext.Logic);
        std::lock_guard lock(TVariable::AtomicSection());
        module.UIState().V(QStringLiteral("RealEmulatorsOnOffMask"))->SetIntValue(255);
    }
    module.DoAction(doACT_APP_setGasEmulatorState);
    Sleep(100);
    ReadReadings();
    // Marked cancelled before the finish, so UpdateProgress shows the step count instead of
    // "Finished." and UpdateTexts ends without the show-map buttons.
    FCancelled = true;
    SetInProgress(false);
    // FromCommand is true because this method already holds the timers stopped.
    ActAutoSetupFinishedExecute(true);
    UpdateProgress();
    UpdateTexts();
}

void TDlgAutoSetup::ActAutoSetupFinishedExecute(bool FromCommand) {
    // FStarted is cleared below, so done() and UpdateTexts return here once the results have been
    // read.
    if (!FStarted) return;
    std::unique_ptr<TTimersStopped> timers;
    // Stops the timers only when no caller already holds them stopped.
    if (!FromCommand) timers = std::make_unique<TTimersStopped>(*FContext.Logic, QStringLiteral("ActAutoSetupFinishedExecute"));
    FStarted = false;
    FFinished = true;
    SetInProgress(false);
    // The procedure changed the configuration, the model and the gas maps: the screen shows the
    // ECU's new ones.
    if (FContext.Module) FContext.Module->ReadParametersAfterAutoSetup();
    if (FContext.Logic) FContext.Logic->RefreshBoundControls();
    SetShortExit(false);
}

// ---------------------------------------------------------------- display

void TDlgAutoSetup::UpdateUI(bool PageActive) {
    // While the page is active, copies the session and readings sections from the device state
    // into the UI state; Readings() then reads those copies.
    if (!PageActive || !FContext.Logic) return;
    FContext.Logic->CopyFromDevState(snAppSession, vcopyAll);
    FContext.Logic->CopyFromDevState(snAppReadings, vcopyAll);
}

void TDlgAutoSetup::UpdateCyclicValues() {
    if (blockerUpdate || !FContext.Logic) return;
    if (FContext.Logic->Mgr().OffLineMode()) {
        // Off-line there is nothing to follow: the dialog goes without asking.
        if (!FClosingOffLine && isVisible()) {
            FClosingOffLine = true;
            SetInProgress(false);
            reject();
        }
        return;
    }
    UpdateTicker();
    const TAutoSetupReadings r = Readings();
    // Repaints only when the readings changed since the last snapshot; the ticker above still
    // moves on every cycle.
    if (FShownValid && r == FShown) return;
    FShown = r;
    FShownValid = true;
    UpdateProgress();
    UpdateTexts();
}

void TDlgAutoSetup::ResetTicker() {
    // Back to step 0, moving outward, at the design width.
    FTickerPos = 0;
    FTickerPosInc = 1;
    FTickerWidth = TickerDesignWidth;
    FLblTicker->resize(FTickerWidth, FLblTicker->height());
}

void TDlgAutoSetup::UpdateTicker() {
    if (!InProgress()) return;
    const uint32_t now = GetTickCount();
    // The signed difference survives a tick-counter wrap. For example, now 5 and due 4294967290
    // give 11, so the step is due.
    if (int32_t(now - FTickerNextTime) >= 0) {
        FTickerNextTime = std::max<uint32_t>(now + TickerStepMs, 1);
        FTickerPos += FTickerPosInc;
        // Bounces between 0 and 8: at 8 it turns back, at 0 it goes forward, giving positions
        // 1..8, 7..0, 1 and so on.
        if (FTickerPos >= TickerSteps) FTickerPosInc = -1;
        if (FTickerPos <= 0) FTickerPosInc = 1;
        FTickerPos = std::clamp(FTickerPos, 0, TickerSteps);
        // The width grows linearly from 40 px to the panel width. A 440 px panel at step 4 gives
        // 40 + 400*4/8 = 240 px.
        FTickerWidth = TickerDesignWidth + (FPnlTicker->width() - TickerDesignWidth) * FTickerPos / TickerSteps;
        // At least 1 px: a 0 px panel at step 8 gives 40 + (-40)*8/8 = 0.
        FLblTicker->resize(std::max(FTickerWidth, 1), FLblTicker->height());
    }
    if (FSetupStartTime) {
        // Unsigned subtraction keeps the elapsed time right across a wrap; 125 s shows as 02:05.
        const uint32_t seconds = (now - FSetupStartTime) / 1000;
        FLblElapsedTime->setText(Gettext("Elapsed time:") + QStringLiteral(" ") +
                                 QString::asprintf("%.02d:%.02d", int(seconds / 60), int(seconds % 60)));
    }
}

void TDlgAutoSetup::UpdateProgress() {
    const TAutoSetupProgress p = AutoSetupProgress(FAutoSetupType, FShown);
    // A maximum of 0 would turn the bar into a busy indicator.
    FPrBProgress->setRange(0, std::max(p.Maximum, 1));
    // Done means the ECU reports normal work after a finish; the bar is then full whatever
    // position was reported.
    const bool done = FShown.WorkType == awtNormal && FFinished;
    FPrBProgress->setValue(done ? FPrBProgress->maximum() : std::clamp(p.Position, 0, FPrBProgress->maximum()));
    // At the end the count of steps would read as a run stopped half way.
    FLblStep->setText(done && !FCancelled ? Gettext("Finished.") : AutoSetupStepText(p));
    FLblPercent->setText(AutoSetupPercentText(p));
}

void TDlgAutoSetup::ShowBackup(const QString& Path) {
    // The path is kept so that RetranslateUI can rebuild the text in a new language. An empty path
    // hides the label.
    FBackupPath = Path;
    FLblBackup->setVisible(!Path.isEmpty());
    if (!Path.isEmpty()) FLblBackup->setText(Gettext("The settings the device had before were saved to:") + QStringLiteral(" ") + Path);
}

void TDlgAutoSetup::ShowEnded(bool Finished) {
    // Only Close is left. The ticker hides, and the bar stays visible only after an unsuccessful
    // end, so the position reached stays readable.
    FBtnCancel->hide();
    FBtnClose->show();
    FBtnClose->setDefault(true);
    FBtnClose->setFocus();
    FPrBProgress->setVisible(!Finished);
    FLblPercent->setVisible(!Finished);
    FPnlTicker->setVisible(false);
    // The map panel is shown once, and the dialog grows to fit it.
    if (Finished && !FPnlShowButtons->isVisible()) {
        FPnlShowButtons->show();
        FBtnCloseShowMap->setFocus();
        adjustSize();
    }
}

void TDlgAutoSetup::UpdateTexts() {
    // A refused start keeps its red message; the readings do not overwrite it.
    if (FStartRefused) return;
    TAutoSetupInfo info = AutoSetupInfo(FAutoSetupType, FShown, FStarted, FFinished, FCancelled);
    // The ECU is back at normal work by itself: the procedure is over, its results are read.
    if (info.Phase == aspEnded && FStarted) {
        ActAutoSetupFinishedExecute();
        // Recomputed because the finish changed FStarted and FFinished.
        info = AutoSetupInfo(FAutoSetupType, FShown, FStarted, FFinished, FCancelled);
        UpdateProgress();
    }
    FLblInfo->setText(info.Info);
    FLblInfo->setStyleSheet(info.Red ? QStringLiteral("color: red") : QString());
    FLblStatus->setText(info.Status);
    switch (info.Phase) {
    case aspRunning:
        FBtnCancel->show();
        FBtnCancel->setEnabled(true);
        FBtnCancel->setDefault(true);
        FBtnClose->hide();
        FPrBProgress->show();
        FLblElapsedTime->show();
        FLblPercent->show();
        FPnlTicker->show();
        break;
    case aspEnded: ShowEnded(FFinished && !FCancelled); break;
    case aspDisconnected:
    case aspUnrecognized: ShowEnded(false); break;
    // Preparing leaves the buttons and bar as they are.
    case aspPreparing: break;
    }
}

void TDlgAutoSetup::RetranslateUI() {
    setWindowTitle(Gettext("Auto-Setup"));
    FBtnClose->setText(Gettext("Close"));
    FBtnCancel->setText(Gettext("Cancel"));
    FBtnCloseShowMap->setText(Gettext("Close and show Map"));
    FBtnCloseShowModel->setText(Gettext("Close and show Model"));
    // The caption stands alone only before a run; once FSetupStartTime is set, UpdateTicker writes
    // the caption with the time.
    if (!FSetupStartTime) FLblElapsedTime->setText(Gettext("Elapsed time:"));
    ShowBackup(FBackupPath);
    UpdateProgress();
    UpdateTexts();
}

} // namespace w5
