/*
 * Builds the Auto-Setup page: an engine group bound to the module's UI-state variables, hidden
 * auto-config and auto-calibration options, and buttons to start the procedure, load factory
 * settings and open the map. Bindings keep the combos and checkboxes in step with the UI state,
 * while UpdateGUIToHardware and UpdateUI enable or swap controls by the ECU's firmware release.
 * Start or continue picks a procedure type. RunDialog then creates TDlgAutoSetup through the
 * logic, fills its calibration parameters from the page, runs it modally and afterwards queues the
 * map or model action it was closed with. While FDialog is set, further starts only beep.
 */
#include "ui/pages/autosetup/page_auto_setup.h"

#include "devices/ecu/gas_injectors.h"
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
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace w5 {

namespace {

// The auto-calibration start offset in tenths of a millisecond, shown in milliseconds.
class TOffsetSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // The stored value is in tenths; 12 shows as 1.2.
    QString textFromValue(int Value) const override { return QString::asprintf("%.01f", Value / 10.0); }
    int valueFromText(const QString& Text) const override {
        // Accepts a comma or a dot and rounds to tenths, halves away from zero: "1,25" becomes
        // 12.5 and then 13. Text that does not parse gives 0.
        return int(std::lround(QLocale::c().toDouble(QString(Text).replace(QLatin1Char(','), QLatin1Char('.'))) * 10));
    }
    QValidator::State validate(QString& Text, int&) const override {
        bool ok = false;
        QLocale::c().toDouble(QString(Text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        // Empty text is accepted so the field can be cleared while typing. Anything else that does
        // not parse as a number after the comma swap is rejected.
        return ok || Text.isEmpty() ? QValidator::Acceptable : QValidator::Invalid;
    }
};

template <class T> T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// Tooltip naming the first release that has the control; 'B' yields "... 4.0B".
QString Gate(char Release) { return Gettext("Available from version:") + QStringLiteral(" 4.0") + QLatin1Char(Release); }

} // namespace

// Layouts are built before the bindings. Without logic or a module the page shows but nothing is
// bound.
TPageAutoSetup::TPageAutoSetup(QWidget* AOwner, TContext Context) : TBasePage(AOwner), FContext(std::move(Context)) {
    setObjectName(QStringLiteral("PageAutoSetup"));
    setWindowTitle(QStringLiteral("PageAutoSetup"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(16);

    // The engine: what the procedure configures and calibrates for.
    FGrBEngine = Named(new QGroupBox(page), "GrBEngine");
    auto* eg = new QGridLayout(FGrBEngine);
    FLblFuelType = new QLabel(FGrBEngine);
    FCmBFuelType = Named(new QComboBox(FGrBEngine), "CmBFuelType");
    // Bound with boOneBased below, so index 0 is fuel type 1 (LPG) and index 1 is fuel type 2
    // (CNG), the two types the loaders accept.
    FCmBFuelType->addItems({QStringLiteral("LPG"), QStringLiteral("CNG")});
    FLblGasInjectors = new QLabel(FGrBEngine);
    FCmBGasInjectors = Named(new QComboBox(FGrBEngine), "CmBGasInjectors");
    FCmBGasInjectors->setMinimumWidth(200);
    FChBEngineTurbo = Named(new QCheckBox(QStringLiteral("TURBO"), FGrBEngine), "ChBEngineTurbo");
    FChBEngineHemi = Named(new QCheckBox(QStringLiteral("HEMI"), FGrBEngine), "ChBEngineHemi");
    FChBEngineValvetronic = Named(new QCheckBox(FGrBEngine), "ChBEngineValvetronic");
    FChBEngineMazda = Named(new QCheckBox(QStringLiteral("MAZDA"), FGrBEngine), "ChBEngineMazda");
    eg->addWidget(FLblFuelType, 0, 0);
    eg->addWidget(FCmBFuelType, 0, 1);
    eg->addWidget(FLblGasInjectors, 1, 0);
    eg->addWidget(FCmBGasInjectors, 1, 1);
    auto* options = new QGridLayout;
    options->addWidget(FChBEngineTurbo, 0, 0);
    options->addWidget(FChBEngineHemi, 0, 1);
    options->addWidget(FChBEngineValvetronic, 1, 0);
    options->addWidget(FChBEngineMazda, 1, 1);
    eg->addLayout(options, 2, 0, 1, 2);

    FPnlNextInspection = Named(new QWidget(FGrBEngine), "PnlNextInspection");
    auto* ni = new QHBoxLayout(FPnlNextInspection);
    ni->setContentsMargins(0, 0, 0, 0);
    FLblNextInspection = new QLabel(FPnlNextInspection);
    FCmBNextInspection = Named(new QComboBox(FPnlNextInspection), "CmBNextInspection");
    FLblNextInspectionUnit = new QLabel(FPnlNextInspection);
    TCommon::SetSourceText(FLblNextInspectionUnit, "text", QStringLiteral(N_("km")), QStringLiteral("[%1]"));
    ni->addWidget(FLblNextInspection);
    ni->addWidget(FCmBNextInspection);
    ni->addWidget(FLblNextInspectionUnit);
    ni->addStretch(1);
    eg->addWidget(FPnlNextInspection, 3, 0, 1, 2);
    eg->setRowStretch(4, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(FGrBEngine);
    FLblHint = Named(new QLabel(page), "LblHint");
    FLblHint->setWordWrap(true);
    left->addWidget(FLblHint);
    // Start overwrites the car's settings: said before the click, not found out afterwards.
    FLblStartWarning = Named(new QLabel(page), "LblStartWarning");
    FLblStartWarning->setWordWrap(true);
    QFont strong = FLblStartWarning->font();
    strong.setBold(true);
    FLblStartWarning->setFont(strong);
    left->addWidget(FLblStartWarning);
    left->addStretch(1);
    root->addLayout(left, 3);

    // The procedure's own options, behind "Options...".
    auto* right = new QVBoxLayout;
    FGrBAutoConfig = Named(new QGroupBox(page), "GrBAutoConfig");
    auto* ac = new QVBoxLayout(FGrBAutoConfig);
    FChBAutoConfig = Named(new QCheckBox(FGrBAutoConfig), "ChBAutoConfig");
    ac->addWidget(FChBAutoConfig);
    FGrBAutoCalibration = Named(new QGroupBox(page), "GrBAutoCalibration");
    auto* cal = new QGridLayout(FGrBAutoCalibration);
    FChBAutoCalibration = Named(new QCheckBox(FGrBAutoCalibration), "ChBAutoCalibration");
    FLblOffset = new QLabel(FGrBAutoCalibration);
    FUpDAutoCalOffset = Named(new TOffsetSpinBox(FGrBAutoCalibration), "UpDAutoCalOffset");
    // Range of 0 to 50 tenths, that is 0.0 to 5.0 ms.
    FUpDAutoCalOffset->setRange(0, 50);
    FLblOffsetUnit = new QLabel(FGrBAutoCalibration);
    TCommon::SetSourceText(FLblOffsetUnit, "text", QStringLiteral(N_("ms")), QStringLiteral("[%1]"));
    FChBAutoCalAllCylinders = Named(new QCheckBox(FGrBAutoCalibration), "ChBAutoCalAllCylinders");
    FChBAutoCalMazda = Named(new QCheckBox(FGrBAutoCalibration), "ChBAutoCalMazda");
    cal->addWidget(FChBAutoCalibration, 0, 0, 1, 3);
    cal->addWidget(FLblOffset, 1, 0);
    cal->addWidget(FUpDAutoCalOffset, 1, 1);
    cal->addWidget(FLblOffsetUnit, 1, 2);
    cal->addWidget(FChBAutoCalAllCylinders, 2, 0, 1, 3);
    cal->addWidget(FChBAutoCalMazda, 3, 0, 1, 3);
    right->addWidget(FGrBAutoConfig);
    right->addWidget(FGrBAutoCalibration);
    // Both groups stay hidden until the Options button is toggled on.
    FGrBAutoConfig->hide();
    FGrBAutoCalibration->hide();
    right->addStretch(1);

    FBtnAutoStart = Named(new QPushButton(page), "BtnAutoStart");
    FBtnAutoStart->setMinimumHeight(48);
    QFont bold = FBtnAutoStart->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    FBtnAutoStart->setFont(bold);
    FBtnFactorySettings = Named(new QPushButton(page), "BtnFactorySettings");
    // Checkable, so its toggled state drives ShowAdvancedOptions.
    FSpBAdvancedOptions = Named(new QPushButton(page), "SpBAdvancedOptions");
    FSpBAdvancedOptions->setCheckable(true);
    FBtBAutoMap = Named(new QPushButton(page), "BtBAutoMap");
    right->addWidget(FBtnAutoStart);
    right->addWidget(FBtnFactorySettings);
    right->addWidget(FSpBAdvancedOptions);
    right->addWidget(FBtBAutoMap);
    root->addLayout(right, 2);

    connect(FBtnAutoStart, &QPushButton::clicked, this, [this] { ActAutoStartExecute(); });
    connect(FBtnFactorySettings, &QPushButton::clicked, this, [this] { FactorySettingsExecute(); });
    connect(FSpBAdvancedOptions, &QPushButton::toggled, this, [this](bool On) { ShowAdvancedOptions(On); });
    connect(FBtBAutoMap, &QPushButton::clicked, this, [this] {
        if (FContext.InvokeAction) FContext.InvokeAction(QStringLiteral("ActCalibrationMap"));
    });

    RetranslateUI();
    if (!FContext.Logic || !FContext.Module) return;
    TBindingEngine& b = FContext.Logic->Bindings();
    const QString itemIndex = QStringLiteral("ItemIndex"), onChange = QStringLiteral("OnChange");
    b.Bind(U("ConfigFuelType"), FCmBFuelType, itemIndex, {boReadWrite, boIntValue, boOneBased}, onChange);
    // FInjectorsUpdating is handed to the take handler, so RetranslateUI can rebuild the list
    // without the rebuild being taken as a choice.
    b.BindReadWrite(U("ConfigGasInjectors"), FCmBGasInjectors, CodeListShowHandler(),
                    CodeListTakeHandler(&FInjectorsUpdating), onChange);
    // A new injector type, from the ECU or the list, brings its own start offset.
    b.BindReadOnly(U("ConfigGasInjectors"), FUpDAutoCalOffset,
                   [this](const TVariableChange& c) { ResetOffsetForInjector(c.Variable->IntValue()); });
    // The engine Mazda box maps to OptionAdvInjSysChangesSensing, one of the settings the dialog
    // keeps across the default load.
    const std::pair<QCheckBox*, const char*> checks[] = {{FChBEngineTurbo, "OptionEngineTurbo"},
                                                         {FChBEngineHemi, "OptionEngineHemi"},
                                                         {FChBEngineValvetronic, "OptionEngineValvetronic"},
                                                         {FChBEngineMazda, "OptionAdvInjSysChangesSensing"}};
    for (const auto& [box, name] : checks)
        b.Bind(U(name), box, QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    b.Bind(U("NextInspectionDistance"), FCmBNextInspection, itemIndex, {boReadWrite, boFormatted, boDisabledItem},
           onChange);
}

TPageAutoSetup::~TPageAutoSetup() {
    // An open dialog is closed through the logic that created it.
    if (FDialog && FContext.Logic) FContext.Logic->CloseForm(FDialog);
}

TVariable* TPageAutoSetup::U(const char* Name) const {
    // Returns null without a module. RunDialog dereferences the result, and it runs only after its
    // callers checked the module.
    return FContext.Module ? FContext.Module->UIState().V(QString::fromLatin1(Name)) : nullptr;
}

void TPageAutoSetup::Beep() {
    if (FContext.Beep) FContext.Beep();
    else QApplication::beep();
}

void TPageAutoSetup::ShowAdvancedOptions(bool Show) {
    FGrBAutoConfig->setVisible(Show);
    FGrBAutoCalibration->setVisible(Show);
}

void TPageAutoSetup::ResetOffsetForInjector(int Type) {
    // Out-of-range types leave the offset unchanged. The table's offset in ms becomes tenths; 1.5
    // becomes 15.
    if (Type < 0 || Type >= int(std::size(GasInjectorData))) return;
    FUpDAutoCalOffset->setValue(int(std::lround(GasInjectorData[Type].Ofs * 10)));
}

void TPageAutoSetup::RetranslateUI() {
    FGrBEngine->setTitle(Gettext("Engine"));
    FLblFuelType->setText(Gettext("Fuel type"));
    FLblGasInjectors->setText(Gettext("Gas injectors"));
    FChBEngineValvetronic->setText(Gettext("Valvetronic (+PPO)"));
    FLblNextInspection->setText(Gettext("Next inspection in"));
    FGrBAutoConfig->setTitle(Gettext("Auto-Config"));
    FChBAutoConfig->setText(Gettext("Auto-Config"));
    FGrBAutoCalibration->setTitle(Gettext("Auto-Calibration"));
    FChBAutoCalibration->setText(Gettext("Auto-Calibration"));
    FLblOffset->setText(Gettext("Offset"));
    FChBAutoCalAllCylinders->setText(Gettext("Switch all cylinders at the same time"));
    FChBAutoCalMazda->setText(Gettext("Mazda"));
    FBtnAutoStart->setText(Gettext("Start"));
    FBtnFactorySettings->setText(Gettext("Factory settings"));
    FSpBAdvancedOptions->setText(Gettext("Options..."));
    FBtBAutoMap->setText(Gettext("Show map [F10]"));
    FLblHint->setText(Gettext("Start the engine and let it idle: the ECU finds its settings and calibrates the gas "
                              "injection by itself. Do not touch the accelerator until it has finished."));
    FLblStartWarning->setText(Gettext("Start replaces the car's settings with the factory settings of the chosen fuel "
                                      "type; the engine settings above are kept. The ECU's present settings are saved "
                                      "to a backup file first."));
    // The index is kept across the rebuild. Signals are blocked, so clearing and refilling do not
    // reach the OnChange binding.
    const int next = FCmBNextInspection->currentIndex();
    {
        const QSignalBlocker quiet(FCmBNextInspection);
        FCmBNextInspection->clear();
        FCmBNextInspection->addItem(Gettext("Disabled"));
        // Index 0 is "Disabled", so the distances start at index 1.
        for (const char* km : {"1000", "2000", "5000", "7000", "10000", "15000", "20000"})
            FCmBNextInspection->addItem(QString::fromLatin1(km));
        FCmBNextInspection->setCurrentIndex(next);
    }
    // The list is rebuilt in the new language; that is no choice of the user's.
    FInjectorsUpdating = true;
    if (FContext.UpdateInjectorTypes) FContext.UpdateInjectorTypes(FCmBGasInjectors);
    FInjectorsUpdating = false;
    if (TVariable* v = U("ConfigGasInjectors")) {
        const QSignalBlocker quiet(FCmBGasInjectors);
        // Reselects by item data. A type that is not in the list gives findData -1, which leaves
        // no item selected.
        FCmBGasInjectors->setCurrentIndex(FCmBGasInjectors->findData(QVariant(int(v->LockedIntValue()))));
    }
}

// With Perform false this only reports whether the action is offered: read and write are, standard
// is not. Without a module read and write report true and do nothing.
bool TPageAutoSetup::SettingsAction(TSettingsButton Action, bool Perform) {
    TModuleW5* m = FContext.Module;
    switch (Action) {
    case sbRead:
        if (Perform && m) {
            if (!m->ReadConfiguration({snAppBasic, snAppStrategies})) return false;
            // A read also fetches the changes list; a write also sends the next-inspection action.
            m->GetChangesList();
        }
        return true;
    case sbWrite:
        if (Perform && m)
            return m->WriteConfiguration({snAppBasic, snAppStrategies}) && m->DoAction(doACT_APP_setNextInspection);
        return true;
    case sbStandard: return false;
    }
    return false;
}

void TPageAutoSetup::UpdateGUIToHardware() {
    const bool compatible = FContext.Logic && FContext.Logic->Mgr().DeviceCompatible() && FContext.Module;
    const auto gate = [&](QWidget* Control, char Release) {
        // Without a compatible device every control is enabled. Otherwise a control is enabled
        // only from its release, with a tooltip naming that release.
        const bool enable = !compatible || FContext.Module->ReleaseFrom(Release);
        const QString hint = enable ? QString() : Gate(Release);
        if (CommonUI) {
            CommonUI->EnableControls(Control, enable, true, hint);
        } else {
            Control->setEnabled(enable);
            Control->setToolTip(hint);
        }
    };
    // The calibration Mazda option and the next inspection need release B; the engine Mazda option
    // needs release C.
    gate(FChBAutoCalMazda, 'B');
    gate(FPnlNextInspection, 'B');
    gate(FChBEngineMazda, 'C');
}

void TPageAutoSetup::UpdateUI(bool PageActive) {
    if (!PageActive || !FContext.Logic) return;
    FContext.Logic->CopyFromDevState(snAppBasic, vcopyAll);
    FContext.Logic->CopyFromDevState(snAppStrategies, vcopyAll);
    FContext.Logic->CopyFromDevState(snAppChanges, vcopyAll);
    if (!FContext.Logic->Mgr().DeviceCompatible() || !FContext.Module) return;
    // Before release C the Mazda handling is an option of the calibration; from C on the ECU
    // keeps it as an engine option.
    const bool fromC = FContext.Module->ReleaseFrom('C');
    // Exactly one of the two Mazda boxes is visible, never both.
    FChBAutoCalMazda->setVisible(!fromC);
    FChBEngineMazda->setVisible(fromC);
}

// ---------------------------------------------------------------- the procedure

void TPageAutoSetup::ActAutoStartExecute() {
    // Needs an authorized action and no dialog already open.
    if (!FContext.Logic || !FContext.Module || !FContext.Logic->AuthorizedAction() || FDialog) {
        Beep();
        return;
    }
    TAutoSetupType type = astNone;
    // Both boxes checked give the combined run; neither checked only beeps.
    if (FChBAutoConfig->isChecked() && FChBAutoCalibration->isChecked()) type = astAutoSetupWithAutoCalibration;
    else if (FChBAutoConfig->isChecked()) type = astAutoSetup;
    else if (FChBAutoCalibration->isChecked()) type = astAutoCalibration;
    if (type == astNone) {
        Beep();
        return;
    }
    RunDialog(type, false);
}

void TPageAutoSetup::ActAutoContinueExecute() {
    if (!FContext.Logic || !FContext.Module || FDialog) {
        Beep();
        return;
    }
    int workType = 0;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The ECU's work type decides which procedure is continued; one that maps to astNone only
        // beeps.
        if (TVariable* v = FContext.Module->UIState().Var(QStringLiteral("RealSystemWorkType"))) workType = v->IntValue();
    }
    const TAutoSetupType type = ContinueAutoSetupType(workType);
    if (type == astNone) {
        Beep();
        return;
    }
    RunDialog(type, true);
}

void TPageAutoSetup::RunDialog(TAutoSetupType Type, bool InProgress) {
    // Callers have already checked Logic and Module.
    TBaseLogic& logic = *FContext.Logic;
    TModuleW5& module = *FContext.Module;
    TDlgAutoSetup::TContext context;
    context.Logic = &logic;
    context.Module = &module;
    context.Beep = FContext.Beep;
    if (FContext.LoadDefaultConfiguration)
        context.LoadDefaultConfiguration = [load = FContext.LoadDefaultConfiguration](int Fuel) { return load(Fuel, false); };
    // The dialog is a view of the logic while it shows and is released on every way out.
    struct TRelease {
        TBaseLogic& Logic;
        QPointer<TDlgAutoSetup>& Dialog;
        ~TRelease() { Logic.CloseForm(Dialog); }
    } release{logic, FDialog};
    // The owner is the topmost modal widget when one is open, so the dialog stacks above it;
    // otherwise it is the page's window.
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window();
    logic.CreateForm(FDialog, owner, context, Type, InProgress);

    TAutoCalibrationParams& p = FDialog->AutoCalibrationParams();
    int injector = 0;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        injector = U("ConfigGasInjectors")->IntValue();
        // From release C the calibration Mazda box is hidden. It is set from the engine option so
        // that OptionMazdaCar below still carries the ECU's value.
        if (module.ReleaseFrom('C')) FChBAutoCalMazda->setChecked(U("OptionAdvInjSysChangesSensing")->IntValue() != 0);
    }
    p.GasInjectorType = uint8_t(injector);
    p.InitialOffset = FUpDAutoCalOffset->value() / 10.0;
    p.OptionAllCylinders = FChBAutoCalAllCylinders->isChecked();
    p.OptionMazdaCar = FChBAutoCalMazda->isChecked();
    // Out-of-range injector types give a minimum injection time of 0.
    p.MinInjTime = injector >= 0 && injector < int(std::size(GasInjectorData)) ? GasInjectorData[injector].MinInjTime : 0;

    FDialog->adjustSize();
    // Centres the dialog on its owner.
    if (owner) FDialog->move(owner->geometry().center() - FDialog->rect().center());
    FDialog->exec();
    // FDialog is a QPointer, so if the dialog was deleted during exec the result reads as a plain
    // close.
    const TCloseButtonType closed = FDialog ? FDialog->CloseButtonType() : cbtClose;
    if (!FContext.InvokeAction || closed == cbtClose) return;
    const QString action = closed == cbtShowMap ? QStringLiteral("ActCalibrationMap") : QStringLiteral("ActCalibrationModel");
    // Queued so the action runs after exec has returned and the dialog has been released at the
    // end of this method.
    QTimer::singleShot(0, this, [invoke = FContext.InvokeAction, action] { invoke(action); });
}

void TPageAutoSetup::FactorySettingsExecute() {
    int fuel = 0;
    // Only fuel types 1 and 2 have factory settings; any other value, or no loader, only beeps.
    if (TVariable* v = U("ConfigFuelType")) fuel = v->LockedIntValue();
    if ((fuel != 1 && fuel != 2) || !FContext.LoadDefaultConfiguration) {
        Beep();
        return;
    }
    FContext.LoadDefaultConfiguration(fuel, true);
}

} // namespace w5
