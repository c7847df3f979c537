/*
 * Runs the OBD live-data page: a connection group (protocol choice, detect, connect and disconnect
 * buttons, auto-connect switch and the device's state texts) beside a grid of live readings. All
 * of it is read from the OBD module's UI state. The constructor builds the layout, then binds
 * protocol and auto-connect read-write, the five state variables to ShowMainState, and the
 * fuel-system status rows to ShowFuelColor. ShowMainState reads the state under the variable lock.
 * While the car is connected, it swaps the protocol box for a bold label of the protocol in use.
 * The owner hands in the button actions, and settings go to the OBD module's configuration
 * sections.
 */
#include "ui/pages/obd/page_obd_live_data.h"

#include "ui/widgets/wrapped_label.h"

#include "devices/obd/module.h"
#include "framework/manager.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "variables/variable_list.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

// Gives a colour as a "#rrggbb" name for a style sheet, so alpha is dropped.
QString Css(TColor c) { return QColor::fromRgba(ColorToArgb(c)).name(); }

template <class T> T* Named(QWidget* Parent, const QString& Name) {
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

} // namespace

// Both fuel-system status rows share one second string. The static is built on the first call and
// then reused.
const std::vector<TPageOBDLiveData::TReadingRow>& TPageOBDLiveData::ReadingRows() {
    static const std::vector<TReadingRow> rows = {
        {"OBDStFtB1", "readShortTermFuelTrimBank1"},
        {"OBDLtFtB1", "readLongTermFuelTrimBank1"},
        {"OBDStFtB2", "readShortTermFuelTrimBank2"},
        {"OBDLtFtB2", "readLongTermFuelTrimBank2"},
        {"OBDRPM", "readEngineRPM"},
        {"OBDSpeed", "readVehicleSpeed"},
        {"OBDLoad", "readCalculatedEngineLoad"},
        {"OBDCoolantTemp", "readEngineCoolantTemperature"},
        {"OBDMAP", "readIntakeManifoldPressure"},
        {"OBDTimingAdvance", "readTimingAdvance"},
        {"OBDIntakeAirTemp", "readIntakeAirTemperature"},
        {"OBDMAF", "readMafAirFlow"},
        {"OBDAbslThrottlePos", "readAbsoluteThrottleSensorPosition"},
        {"OBDFuelSystemStatusB1", "getFuelSystemStatus"},
        {"OBDFuelSystemStatusB2", "getFuelSystemStatus"},
        {"OBDLambda1B1", "readOxygenSensorVoltageBank1Sensor1"},
        {"OBDLambda2B1", "readOxygenSensorVoltageBank1Sensor2"},
        {"OBDLambda1B2", "readOxygenSensorVoltageBank2Sensor1"},
        {"OBDLambda2B2", "readOxygenSensorVoltageBank2Sensor2"},
        {"OBDLambdaUEGOCurrent1Ratio", "readOxygenSensorUEGOCurrent1"},
        {"OBDLambdaUEGOCurrent1", "readOxygenSensorUEGOCurrent1"},
        {"OBDLambdaUEGOCurrent5Ratio", "readOxygenSensorUEGOCurrent5"},
        {"OBDLambdaUEGOCurrent5", "readOxygenSensorUEGOCurrent5"},
    };
    return rows;
}

// The protocol names serve as the translation keys. Their order is the combo box's item index,
// which is bound as the value of OBDProtocol_EE, so it must not change.
QStringList TPageOBDLiveData::ProtocolTexts() {
    QStringList out;
    for (const char* n : {"UNKNOWN", "ISO9141", "KWP2000slow", "KWP2000fast", "CAN_11_500k", "CAN_29_500k",
                          "CAN_11_250k", "CAN_29_250k"})
        out << Gettext(n);
    return out;
}

TPageOBDLiveData::TPageOBDLiveData(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageOBDLiveData"));
    setWindowTitle(QStringLiteral("PageOBDLiveData"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    // The connection: protocol, commands, automatic connection and the device's state.
    FGrBConnection = Named<QGroupBox>(page, QStringLiteral("GrBOBDConnection"));
    auto* cl = new QGridLayout(FGrBConnection);
    FLblProtocol = new QLabel(FGrBConnection);
    FCmBProtocol = Named<QComboBox>(FGrBConnection, QStringLiteral("CmBOBDProtocol"));
    FCmBProtocol->addItems(ProtocolTexts());
    cl->addWidget(FLblProtocol, 0, 0);
    // The protocol box and the in-use label share this cell, and ShowMainState keeps exactly one
    // of them visible.
    cl->addWidget(FCmBProtocol, 0, 1, 1, 2);
    FLblProtocolInUse = Named<QLabel>(FGrBConnection, QStringLiteral("LblOBDProtocolInUse"));
    QFont bold = FLblProtocolInUse->font();
    bold.setBold(true);
    FLblProtocolInUse->setFont(bold);
    // Hidden until a protocol in use is known.
    FLblProtocolInUse->hide();
    cl->addWidget(FLblProtocolInUse, 0, 1, 1, 2);
    FBtnDetect = Named<QToolButton>(FGrBConnection, QStringLiteral("BtnOBDDetect"));
    FBtnConnect = Named<QToolButton>(FGrBConnection, QStringLiteral("BtnOBDConnect"));
    FBtnDisconnect = Named<QToolButton>(FGrBConnection, QStringLiteral("BtnOBDDisconnect"));
    // The three buttons fill row 1, one per column, left to right.
    int column = 0;
    for (QToolButton* b : {FBtnDetect, FBtnConnect, FBtnDisconnect}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(28);
        cl->addWidget(b, 1, column++);
    }
    FChBAutoConnect = Named<QCheckBox>(FGrBConnection, QStringLiteral("ChBOBDAutoConnect"));
    cl->addWidget(FChBAutoConnect, 2, 0, 1, 3);
    FLblMainState = new QLabel(FGrBConnection);
    cl->addWidget(FLblMainState, 3, 0, 1, 3);
    FEdMainState = Named<QLineEdit>(FGrBConnection, QStringLiteral("EdOBDMainState"));
    FEdMainState->setReadOnly(true);
    FEdMainState->setFocusPolicy(Qt::NoFocus);
    cl->addWidget(FEdMainState, 4, 0, 1, 3);
    FLblDetectCaption = new QLabel(FGrBConnection);
    FLblDetect = Named<QLabel>(FGrBConnection, QStringLiteral("LblOBDDetect"));
    FLblConnectingCaption = new QLabel(FGrBConnection);
    FLblConnecting = Named<QLabel>(FGrBConnection, QStringLiteral("LblOBDConnecting"));
    cl->addWidget(FLblDetectCaption, 5, 0);
    cl->addWidget(FLblDetect, 5, 1, 1, 2);
    cl->addWidget(FLblConnectingCaption, 6, 0);
    cl->addWidget(FLblConnecting, 6, 1, 1, 2);
    cl->setRowStretch(7, 1);
    // The readings take what the connection controls leave: their descriptions wrap when narrow.
    root->addWidget(FGrBConnection, 1);

    // The readings in two columns, each row: allow, description, value, unit.
    FGrBReadings = new TOBDReadingsGrid(page, QStringLiteral("GrBOBDReadings"), ReadingRows(),
                                        [this](const QString& Name) { return U(Name); });
    root->addWidget(FGrBReadings, 3);

    // Texts and the initial state are set before any binding, so the page reads correctly even
    // when nothing gets bound.
    RetranslateUI();
    ShowMainState();
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    // Skips a binding whose variable the UI state does not have.
    auto bindIf = [](TVariable* v, auto&& bind) {
        if (v) bind(v);
    };
    bindIf(U(QStringLiteral("OBDProtocol_EE")), [&](TVariable* v) {
        // The selected index is written to the variable as an integer whenever the selection
        // changes.
        b.Bind(v, FCmBProtocol, QStringLiteral("ItemIndex"), {boReadWrite, boIntValue}, QStringLiteral("OnChange"));
    });
    bindIf(U(QStringLiteral("OBDConfig_1_EE_isAutoConnect")), [&](TVariable* v) {
        b.Bind(v, FChBAutoConnect, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    });
    // All five state variables share this handler, which redraws the whole connection state.
    const auto state = [this](const TVariableChange&) { ShowMainState(); };
    for (const char* n : {"OBDactionMain", "OBDactionDetect", "OBDactionConnecting", "OBDactualProtocol",
                          "OBDdelayConnectCounter"})
        bindIf(U(QString::fromLatin1(n)), [&](TVariable* v) { b.BindReadOnly(v, FEdMainState, state); });
    FGrBReadings->Bind(b);
    // The fuel system's status colours its value.
    const auto& rows = ReadingRows();
    // Rows are picked by their variable's name prefix. The binding's control is the row's unit
    // label, while the handler colours the value label captured for that row.
    for (size_t i = 0; i < rows.size(); ++i) {
        QLabel* value = FGrBReadings->ValueLabel(int(i));
        TVariable* v = U(QString::fromLatin1(rows[i].Variable));
        if (v && v->Name().startsWith(QLatin1String("OBDFuelSystemStatus")))
            b.BindReadOnly(v, FGrBReadings->UnitLabel(int(i)),
                           [this, value](const TVariableChange& c) { ShowFuelColor(value, c.Variable); });
    }
}

TVariable* TPageOBDLiveData::U(const QString& Name) const {
    return FModule ? FModule->UIState().Variable(Name) : nullptr;
}

bool TPageOBDLiveData::Connected() const { return FModule && FModule->ModuleCompatible(); }

// A null action leaves that button as it is.
void TPageOBDLiveData::SetConnectionActions(QAction* Detect, QAction* Connect, QAction* Disconnect) {
    if (Detect) FBtnDetect->setDefaultAction(Detect);
    if (Connect) FBtnConnect->setDefaultAction(Connect);
    if (Disconnect) FBtnDisconnect->setDefaultAction(Disconnect);
}

void TPageOBDLiveData::RetranslateUI() {
    FGrBConnection->setTitle(Gettext("Connection"));
    FGrBReadings->setTitle(Gettext("Live data"));
    FLblProtocol->setText(Gettext("Protocol:"));
    FLblProtocolInUse->setToolTip(Gettext("Protocol in use"));
    FChBAutoConnect->setText(Gettext("Auto connect to OBD"));
    FChBAutoConnect->setToolTip(Gettext("Automatically connect to OBD after engine start"));
    FLblMainState->setText(Gettext("State:"));
    FLblDetectCaption->setText(Gettext("Detection:"));
    FLblConnectingCaption->setText(Gettext("Connection:"));
    const QStringList protocols = ProtocolTexts();
    // Items are renamed in place, so the selected index, and with it the bound value, is kept. The
    // bound covers both the item count and the list length.
    for (int i = 0; i < FCmBProtocol->count() && i < protocols.size(); ++i) FCmBProtocol->setItemText(i, protocols[i]);
    FGrBReadings->RetranslateUI();
}

void TPageOBDLiveData::ShowMainState() {
    // With no module, both texts stay "Unknown state" and the state box is silver.
    QString detect = Gettext("Unknown state"), connecting = detect;
    TOBDActionMainView look{detect, clSilver};
    QString inUse; // empty while not connected to the car
    if (FModule) {
        TUIStateOBD& ui = FModule->UIState();
        std::lock_guard lock(TVariable::AtomicSection());
        // The % 128 drops bit 7, so 132 is taken as 4. Only main values 4 and 5 with a connected
        // module and a protocol variable show the protocol in use.
        const int main = ui.OBDactionMain ? ui.OBDactionMain->IntValue() % 128 : 0;
        if (ui.ModuleConnected() && (main == 4 || main == 5) && ui.OBDactualProtocol)
            inUse = TDevStateOBD::ProtocolText(ui.OBDactualProtocol->IntValue());
        // The detection view also hands a detected protocol to the next connection.
        detect = ui.OBDActionDetectChanged(ui.OBDactionDetect);
        connecting = ui.OBDActionConnectingChanged(ui.OBDactionConnecting);
        look = ui.OBDActionMainChange(ui.OBDactionMain);
    }
    // An empty main-state text leaves the previous text in place.
    if (!look.Text.isEmpty() && FEdMainState->text() != look.Text) FEdMainState->setText(look.Text);
    const QString sheet =
        QStringLiteral("QLineEdit { background: %1; color: %2; }").arg(Css(look.Background), Css(look.FontColor));
    if (FEdMainState->styleSheet() != sheet) FEdMainState->setStyleSheet(sheet);
    if (FLblDetect->text() != detect) FLblDetect->setText(detect);
    if (FLblConnecting->text() != connecting) FLblConnecting->setText(connecting);
    if (FLblProtocolInUse->text() != inUse) FLblProtocolInUse->setText(inUse);
    // An empty in-use text shows the protocol box and hides the label; a non-empty one does the
    // reverse. Each property is set only when it would change.
    if (FLblProtocolInUse->isHidden() != inUse.isEmpty()) FLblProtocolInUse->setVisible(!inUse.isEmpty());
    if (FCmBProtocol->isHidden() != !inUse.isEmpty()) FCmBProtocol->setVisible(inUse.isEmpty());
}

// The colour is computed under the variable lock. An empty style sheet clears any earlier colour,
// so the label shows its parent's background.
void TPageOBDLiveData::ShowFuelColor(QLabel* Label, TVariable* Variable) {
    TOBDFuelStatusView view;
    if (FModule) {
        std::lock_guard lock(TVariable::AtomicSection());
        view = FModule->UIState().OBDFuelSystemStatusChangeColor(Variable);
    }
    // Without a colour of its own the label shows its parent's.
    const QString sheet = view.ParentColor || view.Color == clNone
                              ? QString()
                              : QStringLiteral("QLabel { background: %1; }").arg(Css(view.Color));
    if (Label->styleSheet() != sheet) Label->setStyleSheet(sheet);
}

void TPageOBDLiveData::SetThreadOptions(bool PageActive) {
    if (!FLogic) return;
    TManager& m = FLogic->Mgr();
    // Other running options are kept and the live readings are added to them. Nothing is removed
    // when the page goes inactive.
    const TThreadOptions options = m.ThreadOptions();
    // The live readings stay on when the page goes: the readings column's OBD status needs them.
    if (PageActive) m.SetThreadOptions(options + TThreadOptions{optOBDRealVariables});
}

bool TPageOBDLiveData::SettingsAction(TSettingsButton Action, bool Perform) {
    // Nothing is offered for sbStandard or while the module is not compatible.
    if (Action == sbStandard || !Connected()) return false;
    if (!Perform) return true;
    // Any action other than sbRead writes the OBD configuration sections.
    return Action == sbRead ? FModule->ReadConfig(TModuleOBD::ConfigSections())
                            : FModule->WriteConfig(TModuleOBD::ConfigSections());
}

// The connection buttons are not switched here; only the grid, the protocol box and the
// auto-connect switch follow compatibility.
void TPageOBDLiveData::UpdateGUIToHardware() {
    const bool connected = Connected();
    FGrBReadings->setEnabled(connected);
    FCmBProtocol->setEnabled(connected);
    FChBAutoConnect->setEnabled(connected);
}

// The active flag is ignored: hardware state and connection texts are refreshed the same way
// either way.
void TPageOBDLiveData::UpdateUI(bool) {
    UpdateGUIToHardware();
    ShowMainState();
}

} // namespace w5
