/*
 * Builds the installation tests page: eight cylinder lamps with all-petrol and all-gas buttons, a
 * valve lamp, and three counter groups with reset buttons. The lamps are drawn from the UI state's
 * readings through ValveLamp and CylinderLamp, and bindings redraw them whenever the valve, mask
 * or cylinder count reading changes. A click first writes the new value into the readings
 * variable, holding both the manager's and the variables' atomic sections, and then sends the
 * matching ECU action with change monitoring suspended. Each action beeps instead when logic,
 * module or authorization is missing, and a counter reset also needs a yes to a warranty question.
 */
#include "ui/pages/diagnostics/page_other_tests.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

QPushButton* NewButton(QWidget* Parent, const QString& Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(Name);
    // Not auto-default, so a button that has focus does not also become the one Enter presses when
    // the page sits in a dialog.
    b->setAutoDefault(false);
    return b;
}

QLabel* NewLabel(QWidget* Parent, const char* Name = nullptr) {
    auto* l = new QLabel(Parent);
    if (Name) l->setObjectName(QString::fromLatin1(Name));
    return l;
}

// Each property is written only when it differs, so redrawing all nine lamps after every reading
// change costs no re-polish when nothing changed.
void ShowLook(QPushButton* Lamp, const TPageDiagnosticOtherTests::TLampLook& Look) {
    if (Lamp->text() != Look.Text) Lamp->setText(Look.Text);
    if (Lamp->toolTip() != Look.Hint) Lamp->setToolTip(Look.Hint);
    const QString sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #404040; "
                                         "padding: 4px; font-weight: bold; }")
                              .arg(Look.Back.name(), Look.Fore.name());
    if (Lamp->styleSheet() != sheet) Lamp->setStyleSheet(sheet);
}

} // namespace

TPageDiagnosticOtherTests::TPageDiagnosticOtherTests(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageDiagnosticOtherTests"));
    setWindowTitle(QStringLiteral("PageDiagnosticOtherTests"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    // Channels: each cylinder's lamp switches it; two buttons switch them all.
    FGrBCylinders = new QGroupBox(page);
    FGrBCylinders->setObjectName(QStringLiteral("GrBCylinders"));
    auto* cl = new QGridLayout(FGrBCylinders);
    FBtnAllPetrol = NewButton(FGrBCylinders, QStringLiteral("BtnAllPetrol"));
    FBtnAllGas = NewButton(FGrBCylinders, QStringLiteral("BtnAllGas"));
    cl->addWidget(FBtnAllPetrol, 0, 0);
    cl->addWidget(FBtnAllGas, 0, 1);
    for (int i = 0; i < 8; ++i) {
        QPushButton* lamp = NewButton(FGrBCylinders, QStringLiteral("PnlCylinder%1").arg(i + 1));
        lamp->setMinimumHeight(34);
        cl->addWidget(lamp, 1 + i / 2, i % 2);
        connect(lamp, &QPushButton::clicked, this, [this, i] {
            // Flips one bit of the current mask: clicking the third lamp (i = 2) with mask 0b0001
            // sends 0b0101.
            SetEmulators(uint8_t(Reading("RealEmulatorsOnOffMask") ^ (1u << i)));
        });
        FBtnCylinders[size_t(i)] = lamp;
    }
    // The lamps fill rows 1 to 4, so stretching row 5 pushes spare height below them.
    cl->setRowStretch(5, 1);
    connect(FBtnAllPetrol, &QPushButton::clicked, this, [this] { SetEmulators(0); });
    // 255 sets all eight bits, including those of cylinders that LayoutCylinders has hidden.
    connect(FBtnAllGas, &QPushButton::clicked, this, [this] { SetEmulators(255); });
    root->addWidget(FGrBCylinders, 1);

    auto* right = new QVBoxLayout;
    FGrBValve = new QGroupBox(page);
    FGrBValve->setObjectName(QStringLiteral("GrBValve"));
    auto* vl = new QVBoxLayout(FGrBValve);
    FBtnValve = NewButton(FGrBValve, QStringLiteral("PnlValve"));
    FBtnValve->setMinimumHeight(40);
    vl->addWidget(FBtnValve);
    // A reading below 1 counts as closed and sends 1 to open; any other reading sends 0. A missing
    // variable reads 0, so the click then opens.
    connect(FBtnValve, &QPushButton::clicked, this, [this] { SetValve(Reading("RealValvePin") < 1 ? 1 : 0); });
    right->addWidget(FGrBValve);

    // The ECU's counters, each with its reset.
    const auto counter = [&](QGroupBox*& Group, const char* Name, QLabel*& Caption, QLabel*& Value,
                             const char* ValueName, QLabel** Unit, QPushButton*& Reset, const char* ResetName) {
        Group = new QGroupBox(page);
        Group->setObjectName(QString::fromLatin1(Name));
        auto* l = new QHBoxLayout(Group);
        Caption = NewLabel(Group);
        Value = NewLabel(Group, ValueName);
        QFont bold = Value->font();
        bold.setBold(true);
        Value->setFont(bold);
        l->addWidget(Caption);
        l->addWidget(Value);
        if (Unit) {
            *Unit = NewLabel(Group);
            l->addWidget(*Unit);
        }
        l->addStretch(1);
        Reset = NewButton(Group, QString::fromLatin1(ResetName));
        l->addWidget(Reset);
        right->addWidget(Group);
    };
    counter(FGrBTemp, "GrBEcuTemperature", FLblTemp, FLblTempValue, "LblMaxTemp", &FLblTempUnit, FBtnResetTemp, "BtnMaxTemp");
    counter(FGrBStarts, "GrBEmergencyStarts", FLblStarts, FLblStartsValue, "LblEmergencyStarts", &FLblStartsMax, FBtnResetStarts,
            "BtnEmergencyStarts");
    counter(FGrBResets, "GrBResets", FLblResets, FLblResetsValue, "LblResets", nullptr, FBtnResetResets, "BtnResets");
    // The temperature reset is built and wired like the other two but stays hidden.
    FBtnResetTemp->hide();
    right->addStretch(1);
    root->addLayout(right, 1);
    connect(FBtnResetTemp, &QPushButton::clicked, this, [this] {
        ResetCounter(Gettext("ECU temperature"), doACT_APP_clearRealHighestTempPCBerature);
    });
    connect(FBtnResetStarts, &QPushButton::clicked, this, [this] {
        ResetCounter(Gettext("Emergency starts"), doACT_APP_clearNumberOfEmergencyStarts);
    });
    connect(FBtnResetResets, &QPushButton::clicked, this, [this] {
        ResetCounter(Gettext("Number of resets"), doACT_APP_clearNumberOfResets);
    });

    RetranslateUI();
    LayoutCylinders(8);
    ShowLamps();
    // Without logic or module no bindings are made, and the lamps keep the "---" look that
    // Compatible() false gives.
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    const auto lamps = [this](const TVariableChange&) { ShowLamps(); };
    b.BindReadOnly(U("RealValvePin"), FBtnValve, lamps);
    // The mask binding is attached to the first lamp, but its callback redraws all eight.
    b.BindReadOnly(U("RealEmulatorsOnOffMask"), FBtnCylinders[0], lamps);
    b.BindReadOnly(U("ConfigCylindersCount"), FGrBCylinders, [this](const TVariableChange& c) {
        // Until an ECU answers, all eight lamps stay visible whatever the count variable holds.
        LayoutCylinders(Compatible() ? c.Variable->IntValue() : 8);
    });
    // The counters are shown read-only, formatted by their variables, through the labels' Caption
    // property.
    const TBindOptions shown{boReadOnly, boFormatted};
    b.Bind(U("RealHighestTempPCB"), FLblTempValue, QStringLiteral("Caption"), shown);
    b.Bind(U("RealNumOfEmergencyStarts"), FLblStartsValue, QStringLiteral("Caption"), shown);
    b.Bind(U("RealNumOfResets"), FLblResetsValue, QStringLiteral("Caption"), shown);
}

TVariable* TPageDiagnosticOtherTests::U(const char* Name) const {
    // Null when there is no module.
    return FModule ? FModule->UIState().V(QString::fromLatin1(Name)) : nullptr;
}

bool TPageDiagnosticOtherTests::Compatible() const { return FLogic && FModule && FLogic->Mgr().DeviceCompatible(); }

int TPageDiagnosticOtherTests::Reading(const char* Name) const {
    TVariable* v = U(Name);
    // A missing variable reads as 0, so the valve shows closed and every cylinder petrol.
    return v ? v->LockedIntValue() : 0;
}

void TPageDiagnosticOtherTests::Beep() {
    // A set OnBeep replaces the system beep.
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

void TPageDiagnosticOtherTests::RetranslateUI() {
    FGrBCylinders->setTitle(Gettext("Channels/cylinders testing"));
    FBtnAllPetrol->setText(Gettext("Switch all to PETROL"));
    FBtnAllGas->setText(Gettext("Switch all to GAS"));
    FGrBValve->setTitle(Gettext("Valve testing"));
    FGrBTemp->setTitle(Gettext("ECU temperature"));
    FLblTemp->setText(Gettext("Max ECU temperature:"));
    FLblTempUnit->setText(QStringLiteral("[%1]").arg(Gettext("C.deg")));
    FGrBStarts->setTitle(Gettext("Emergency starts"));
    FLblStarts->setText(Gettext("Number of emergency starts:"));
    // The maximum shown in the caption is fixed at 50.
    FLblStartsMax->setText(Format(Gettext("(max.%d)"), {50}));
    FGrBResets->setTitle(Gettext("Number of resets"));
    FLblResets->setText(Gettext("Number of ECU resets:"));
    for (QPushButton* b : {FBtnResetTemp, FBtnResetStarts, FBtnResetResets}) b->setText(Gettext("Reset"));
    // The lamp texts are translated too, so they are drawn again in the new language.
    ShowLamps();
}

TPageDiagnosticOtherTests::TLampLook TPageDiagnosticOtherTests::ValveLamp(bool Compatible, int ValvePin) {
    if (!Compatible) return {QStringLiteral("---"), QString(), Qt::black, Qt::white};
    // E.g. pin 0 gives "Valve CLOSED" in olive, pin 1 gives "Valve OPEN" in yellow with black
    // text.
    if (ValvePin < 1)
        return {Gettext("Valve CLOSED"), Gettext("Valve power PLUS is OFF"), QColor(0x80, 0x80, 0x00), Qt::white};
    return {Gettext("Valve OPEN"), Gettext("Valve power PLUS is ON"), Qt::yellow, Qt::black};
}

TPageDiagnosticOtherTests::TLampLook TPageDiagnosticOtherTests::CylinderLamp(bool Compatible, int Cylinder, bool OnGas) {
    // Cylinder 3 on gas gives text "3: Gas", hint "3: Click to switch to PETROL", white on green.
    const QString n = QString::asprintf("%d", Cylinder);
    if (!Compatible) return {n + QStringLiteral(": ---"), QString(), Qt::black, Qt::white};
    if (!OnGas)
        return {n + QStringLiteral(": ") + Gettext("Petrol"), n + QStringLiteral(": ") + Gettext("Click to switch to GAS"),
                Qt::red, Qt::black};
    return {n + QStringLiteral(": ") + Gettext("Gas"), n + QStringLiteral(": ") + Gettext("Click to switch to PETROL"),
            QColor(0x00, 0x80, 0x00), Qt::white};
}

void TPageDiagnosticOtherTests::ShowLamps() {
    const bool compatible = Compatible();
    ShowLook(FBtnValve, ValveLamp(compatible, Reading("RealValvePin")));
    const int mask = Reading("RealEmulatorsOnOffMask");
    // Bit i of the mask is cylinder i + 1: mask 0b101 shows cylinders 1 and 3 on gas, the rest on
    // petrol.
    for (int i = 0; i < 8; ++i) ShowLook(FBtnCylinders[size_t(i)], CylinderLamp(compatible, i + 1, (mask >> i) & 1));
}

void TPageDiagnosticOtherTests::LayoutCylinders(int Count) {
    // A count of 0 shows one lamp, 12 shows eight. An unchanged count returns early, so repeated
    // readings do not touch visibility.
    const int n = std::clamp(Count, 1, 8);
    if (n == FShownCylinders) return;
    FShownCylinders = n;
    for (int i = 0; i < 8; ++i) FBtnCylinders[size_t(i)]->setVisible(i < n);
}

void TPageDiagnosticOtherTests::UpdateGUIToHardware() {
    // After the device state changes, both the cylinder count and the lamps are taken again from
    // the readings.
    LayoutCylinders(Compatible() ? Reading("ConfigCylindersCount") : 8);
    ShowLamps();
}

void TPageDiagnosticOtherTests::SetEmulators(uint8_t Mask) {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    // Timers stay stopped and the wait cursor stays shown until the method returns, after the
    // locks below are released.
    TTimersStopped timers(*FLogic, QStringLiteral("SetGasEmulatorState"));
    TWaitCursor cursor(*FLogic);
    // The command sends what the readings variable holds: a readings step still running (the
    // worker's stop gives up after a while) must not put the old mask back in between.
    std::lock_guard atomic(FLogic->Mgr().AtomicSection());
    {
        // The switch is a test, no settings edit.
        TChangesUnmonitored unmonitored(FLogic);
        {
            std::lock_guard lock(TVariable::AtomicSection());
            // Written before the action because the action sends what this variable holds.
            U("RealEmulatorsOnOffMask")->SetIntValue(Mask);
        }
        FModule->DoAction(doACT_APP_setGasEmulatorState);
        // Clears the modified flag on the UI state after the send.
        if (FLogic->UIState()) FLogic->UIState()->SetModified(false);
    }
    // Redrawn at once from the value just written, without waiting for the next readings step.
    ShowLamps();
}

void TPageDiagnosticOtherTests::SetValve(int Value) {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    TTimersStopped timers(*FLogic, QStringLiteral("SetGasValveState"));
    TWaitCursor cursor(*FLogic);
    std::lock_guard atomic(FLogic->Mgr().AtomicSection()); // as for the emulators above
    {
        TChangesUnmonitored unmonitored(FLogic);
        {
            std::lock_guard lock(TVariable::AtomicSection());
            // Value comes from the valve click handler: 1 opens, 0 closes.
            U("RealValvePin")->SetIntValue(Value);
        }
        FModule->DoAction(doACT_APP_setGasValveState);
        if (FLogic->UIState()) FLogic->UIState()->SetModified(false);
    }
    ShowLamps();
}

void TPageDiagnosticOtherTests::ResetCounter(const QString& Caption, int Action) {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    // With no Common service nothing happens and no beep sounds; a "no" likewise leaves the
    // counter untouched.
    if (!Common || !Common->WarrantyYesNoQuestion(Gettext("Reset information in device?"), Caption)) return;
    TTimersStopped timers(*FLogic, QStringLiteral("ResetCounter"));
    // Only an action is sent here, with no variable written, so no atomic section is taken.
    FModule->DoAction(TDoActionW5(Action));
}

} // namespace w5
