/*
 * Builds the extended-readings page: a scrolling grid of the car's extended readings beside a
 * group that turns the adapter module's flags and counters into six lines of text. The constructor
 * lays out both halves and translates them. When a logic is given, it then binds the grid to the
 * OBD module's UI state and the adapter variables to ShowAdapterState, so a change to any of those
 * variables redraws all six lines. SetThreadOptions turns the worker's extended-reading and
 * adapter-state options on or off together with the page. Settings reads and writes go to the OBD
 * module's configuration sections, and each group is enabled only while its module is compatible.
 */
#include "ui/pages/obd/page_obd_extended.h"

#include "devices/adapter/module.h"
#include "devices/obd/module.h"
#include "framework/manager.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include <mutex>

namespace w5 {

// Each row pairs an OBD UI-state variable with a second string. Both ratio and voltage rows of one
// UEGO sensor share that string, and the three auto-clear rows have null there. The function-local
// static is built on the first call, and every later call returns the same vector.
const std::vector<TOBDReadingsGrid::TRow>& TPageOBDExtended::ReadingRows() {
    static const std::vector<TOBDReadingsGrid::TRow> rows = {
        {"OBDRunTimeSinceEngineStart", "readRunTimeSinceEngineStart"},
        {"OBDAbsoluteLoadValue", "readAbsoluteLoadValue"},
        {"OBDControlModuleVoltage", "readControlModuleVoltage"},
        {"OBDAmbientAirTemperature", "readAmbientAirTemperature"},
        {"OBDFuelLevelInput", "readFuelLevelInput"},
        {"OBDLambdaUEGOVoltage1Ratio", "readOxygenSensorUEGOVoltage1"},
        {"OBDLambdaUEGOVoltage1", "readOxygenSensorUEGOVoltage1"},
        {"OBDLambdaUEGOVoltage5Ratio", "readOxygenSensorUEGOVoltage5"},
        {"OBDLambdaUEGOVoltage5", "readOxygenSensorUEGOVoltage5"},
        {"OBDCommandedEquivalenceRatio", "readCommandEquivalenceRatio"},
        {"OBDCatalystTemperatureBank1Sensor1", "readCatalystTemperatureBank1Sensor1"},
        {"OBDCatalystTemperatureBank2Sensor1", "readCatalystTemperatureBank2Sensor1"},
        {"OBDCatalystTemperatureBank1Sensor2", "readCatalystTemperatureBank1Sensor2"},
        {"OBDCatalystTemperatureBank2Sensor2", "readCatalystTemperatureBank2Sensor2"},
        {"OBDCommandedEGR", "readCommandedEGR"},
        {"OBDErrorEGR", "readEGRerror"},
        {"OBDCommandedEvaporativePurge", "readCommandedEvaporativePurge"},
        {"OBDEvapSystemVaporPressure", "readEvapSystemVaporPressure"},
        {"OBDRelativeThrottlePosition", "readRelativeThrottlePosition"},
        {"OBDAbsoluteThrottlePositionB", "readAbsoluteThrottlePositionB"},
        {"OBDAbsoluteThrottlePositionC", "readAbsoluteThrottlePositionC"},
        {"OBDCommandedThrottleActuator", "readCommandedThrottleActuator"},
        {"OBDAcceleratorPedalPositionD", "readAcceleratorPedalPositionD"},
        {"OBDAcceleratorPedalPositionE", "readAcceleratorPedalPositionE"},
        {"OBDAcceleratorPedalPositionF", "readAcceleratorPedalPositionF"},
        {"OBDNumberOfWarmUpsSinceCodesCleared", "readNrOfWarmUpsSinceCodesCleared"},
        {"OBDDistanceTraveledSinceCodesCleared", "readDistanceTraveledSinceCodesCleared"},
        {"OBDTimeSinceTroubleCodesCleared", "readTimeSinceTroubleCodesCleared"},
        {"OBDTimeRunMILon", "readTimeRunWithMilOn"},
        {"OBDAutoClearErrorsState", nullptr},
        {"OBDAutoClearErrorsCountOK", nullptr},
        {"OBDAutoClearErrorsCountERR", nullptr},
    };
    return rows;
}

TPageOBDExtended::TPageOBDExtended(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* OBD, TModuleAdapter* Adapter)
    : TBasePage(AOwner), FLogic(Logic), FOBD(OBD), FAdapter(Adapter) {
    setObjectName(QStringLiteral("PageOBDExtended"));
    setWindowTitle(QStringLiteral("PageOBDExtended"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    // Thirty-odd readings: on a low screen they scroll rather than squeeze their two-line names.
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("ScBOBDExtendedReadings"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lookup returns null without an OBD module, so the grid is still built and simply finds
    // no variables.
    FGrBReadings = new TOBDReadingsGrid(scroll, QStringLiteral("GrBOBDExtendedReadings"), ReadingRows(),
                                        [this](const QString& Name) -> TVariable* {
                                            return FOBD ? FOBD->UIState().Variable(Name) : nullptr;
                                        });
    scroll->setWidget(FGrBReadings);
    // The readings take five parts of the width and the adapter group two.
    root->addWidget(scroll, 5);

    FGrBAdapter = new QGroupBox(page);
    FGrBAdapter->setObjectName(QStringLiteral("GrBAdapterState"));
    auto* al = new QGridLayout(FGrBAdapter);
    // Indexed by the same i as the labels, so the order must follow TAdapterLine: alLink first,
    // alTestResults last.
    static const char* const kLineNames[AdapterLineCount] = {"Link", "Exchange", "Ecu", "Detections", "TestMode",
                                                             "TestResults"};
    for (int i = 0; i < AdapterLineCount; ++i) {
        FAdapterCaptions[i] = new QLabel(FGrBAdapter);
        FAdapterCaptions[i]->setWordWrap(true);
        // Parented to the caption's parent, which is the adapter group box, not to the caption
        // itself.
        FAdapterValues[i] = new QLabel(NoValueText(), FAdapterCaptions[i]->parentWidget());
        FAdapterValues[i]->setObjectName(QStringLiteral("LblAdapter") + QLatin1String(kLineNames[i]));
        FAdapterValues[i]->setWordWrap(true);
        QFont bold = FAdapterValues[i]->font();
        bold.setBold(true);
        FAdapterValues[i]->setFont(bold);
        FAdapterCaptions[i]->setBuddy(FAdapterValues[i]);
        al->addWidget(FAdapterCaptions[i], i, 0, Qt::AlignTop);
        al->addWidget(FAdapterValues[i], i, 1, Qt::AlignTop);
    }
    al->setColumnStretch(1, 1);
    // The empty row after the last line takes the spare height, which keeps the six lines at the
    // top.
    al->setRowStretch(AdapterLineCount, 1);
    root->addWidget(FGrBAdapter, 2);

    // Translating before binding fills the captions and puts the no-value text in every value
    // label.
    RetranslateUI();
    // Without a logic nothing is bound, and the page keeps the texts it has now.
    if (!FLogic) return;
    TBindingEngine& b = FLogic->Bindings();
    if (FOBD) FGrBReadings->Bind(b);
    if (FAdapter) {
        TUIStateAdapter& ui = FAdapter->UIState();
        // One handler for all adapter variables: any change rebuilds every line, not only the one
        // whose variable changed.
        const auto show = [this](const TVariableChange&) { ShowAdapterState(); };
        for (TVariable* v : {ui.AdapterHelper1(), ui.AdapterHelper2(), ui.AdapterNrOfDetectionECU(),
                             ui.AdapterTestModeGlobalResult()})
            b.BindReadOnly(v, FGrBAdapter, show);
        for (TVariable* v : ui.TestModeResults()) b.BindReadOnly(v, FGrBAdapter, show);
    }
    // Shows the current state once, because binding alone does not draw until a variable changes.
    ShowAdapterState();
}

// The captions are marked with N_ and translated here. The value texts are translated too, so they
// are rebuilt after the captions.
void TPageOBDExtended::RetranslateUI() {
    FGrBReadings->setTitle(Gettext("Extended live data"));
    FGrBReadings->RetranslateUI();
    FGrBAdapter->setTitle(Gettext("Adapter"));
    const char* const captions[AdapterLineCount] = {
        N_("Internal link with the gas ECU:"), N_("Data exchange with the gas ECU:"), N_("Gas ECU:"),
        N_("ECU detections:"), N_("Test mode:"), N_("Test results:")};
    for (int i = 0; i < AdapterLineCount; ++i) FAdapterCaptions[i]->setText(Gettext(captions[i]));
    ShowAdapterState();
}

bool TPageOBDExtended::AdapterConnected() const { return FAdapter && FAdapter->ModuleCompatible(); }

// Every line starts as the no-value text and is filled only while the adapter module is
// compatible. The variable lock is held while all values are read, so the lines come from one
// moment.
void TPageOBDExtended::ShowAdapterState() {
    QString texts[AdapterLineCount];
    for (QString& t : texts) t = NoValueText();
    if (AdapterConnected()) {
        TUIStateAdapter& ui = FAdapter->UIState();
        std::lock_guard lock(TVariable::AtomicSection());
        // A missing variable counts as off.
        const auto on = [](TVariable* v) { return v && v->IntValue() != 0; };
        texts[alLink] = on(ui.IsAllowInternalCommunicationWithECU()) ? Gettext("allowed") : Gettext("blocked");
        texts[alExchange] = on(ui.IsWaitingForInternalResponseFromECU()) ? Gettext("waiting for the answer")
                            : on(ui.IsSendingInternalDataToECU())        ? Gettext("sending")
                                                                         : Gettext("none");
        // The most telling state first: a wrong ECU matters more than one still being looked for.
        texts[alEcu] = on(ui.IsInvalidECU())                 ? Gettext("invalid ECU")
                       : on(ui.IsWaitingForGasECU())         ? Gettext("waiting for the ECU")
                       : on(ui.IsWaitingForConfigsFromECU()) ? Gettext("waiting for the ECU's configuration")
                       : on(ui.IsGasECUversionDetecting())   ? Gettext("detecting")
                       : on(ui.IsGasECUversionDetected())    ? Gettext("detected")
                                                             : Gettext("not found");
        texts[alDetections] = QString::number(ui.AdapterNrOfDetectionECU()->IntValue());
        const int mode = ui.AdapterTestModeGlobalResult()->IntValue();
        // The bits are tested from the most advanced stage down. For example, 0x8A
        // (0x80|0x08|0x02) shows "active". 0x80 alone shows "off (normal work)", and 0 keeps the
        // no-value text.
        texts[alTestMode] = (mode & 0x08)   ? Gettext("active")
                            : (mode & 0x04) ? Gettext("start failed: CAN error")
                            : (mode & 0x02) ? Gettext("starting")
                            : (mode & 0x01) ? Gettext("requested")
                            : (mode & 0x80) ? Gettext("off (normal work)")
                                            : NoValueText();
        // What each result value means is the adapter's to define: the page shows the numbers.
        const auto& r = ui.TestModeResults();
        // Results appear only when one of the low four bits is set. For mode 0x80 or 0, the
        // results line stays at the no-value text.
        if (mode & 0x0F)
            texts[alTestResults] =
                Format(Gettext("status %d, CAN errors %d, K-line %d, CAN %d, L-line %d, AIO %d"),
                       {r[0]->IntValue(), r[1]->IntValue(), r[2]->IntValue(), r[3]->IntValue(), r[4]->IntValue(),
                        r[5]->IntValue()});
    }
    // Only labels whose text changed are set, so a redraw with equal values repaints nothing.
    for (int i = 0; i < AdapterLineCount; ++i)
        if (FAdapterValues[i]->text() != texts[i]) FAdapterValues[i]->setText(texts[i]);
}

// A single call switches both options, so they go on and off together with the page.
void TPageOBDExtended::SetThreadOptions(bool PageActive) {
    if (FLogic) FLogic->Mgr().SwitchThreadOptions({optOBDExtdRealVariables, optAdapterState}, PageActive);
}

bool TPageOBDExtended::SettingsAction(TSettingsButton Action, bool Perform) {
    // The allow boxes are the OBD function's settings, as on the live-data page.
    if (Action == sbStandard || !FOBD || !FOBD->ModuleCompatible()) return false;
    // A query without Perform reports the action as available for read and write.
    if (!Perform) return true;
    // Any action other than sbRead writes.
    return Action == sbRead ? FOBD->ReadConfig(TModuleOBD::ConfigSections())
                            : FOBD->WriteConfig(TModuleOBD::ConfigSections());
}

void TPageOBDExtended::UpdateGUIToHardware() {
    FGrBReadings->setEnabled(FOBD && FOBD->ModuleCompatible());
    FGrBAdapter->setEnabled(AdapterConnected());
}

// The page's active flag is ignored: hardware state and adapter lines are refreshed the same way
// either way.
void TPageOBDExtended::UpdateUI(bool) {
    UpdateGUIToHardware();
    ShowAdapterState();
}

} // namespace w5
