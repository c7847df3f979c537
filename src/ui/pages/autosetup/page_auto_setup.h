#pragma once
// The auto-setup page of the auto-calibration window: the installer picks the fuel, the gas
// injectors and the engine's options and starts the ECU's automatic set-up and calibration, which
// then runs in the modal auto-setup dialog. The page also attaches to a procedure that the ECU
// already runs (the program found it so on connecting) and offers the default configuration of
// the fuel type as "Factory settings".
//
// The engine settings are variables of the ECU module's UI state bound to their controls; the
// procedure's own options (which procedures, the injectors' start offset, all cylinders at once,
// the Mazda option) are the page's and travel to the ECU with the start command.

#include "ui/framework/base_page.h"
#include "ui/pages/autosetup/dlg_auto_setup.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

class TPageAutoSetup : public TBasePage {
    Q_OBJECT
public:
    struct TContext {
        TBaseLogic* Logic = nullptr;
        TModuleW5* Module = nullptr;
        // Refills the injector list from the customisation tables (each item carrying its type).
        std::function<void(QComboBox*)> UpdateInjectorTypes;
        // The default configuration of fuel type 1 (LPG) or 2 (CNG) into the ECU; with
        // `ResetFirmware` the ECU's firmware defaults are restored first.
        std::function<bool(int FuelType, bool ResetFirmware)> LoadDefaultConfiguration;
        // Runs a command of the program's (the map or model page after a finished procedure).
        std::function<void(const QString& ActionName)> InvokeAction;
        std::function<void()> Beep;
    };

    TPageAutoSetup(QWidget* AOwner, TContext Context);
    ~TPageAutoSetup() override;

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // "Start": the procedure the check boxes choose, in the modal dialog.
    void ActAutoStartExecute();
    // Attaches the dialog to the procedure the ECU runs now.
    void ActAutoContinueExecute();
    // "Factory settings": the default configuration of the current fuel type.
    void FactorySettingsExecute();

    // The dialog while it shows (tests drive it), else null.
    TDlgAutoSetup* Dialog() const { return FDialog; }
    bool DialogOpen() const { return FDialog != nullptr; }

    QComboBox* CmBFuelType() const { return FCmBFuelType; }
    QComboBox* CmBGasInjectors() const { return FCmBGasInjectors; }
    QCheckBox* ChBAutoConfig() const { return FChBAutoConfig; }
    QCheckBox* ChBAutoCalibration() const { return FChBAutoCalibration; }
    QCheckBox* ChBAutoCalAllCylinders() const { return FChBAutoCalAllCylinders; }
    QCheckBox* ChBAutoCalMazda() const { return FChBAutoCalMazda; }
    QCheckBox* ChBEngineMazda() const { return FChBEngineMazda; }
    QSpinBox* UpDAutoCalOffset() const { return FUpDAutoCalOffset; }
    QPushButton* BtnAutoStart() const { return FBtnAutoStart; }
    QPushButton* BtnFactorySettings() const { return FBtnFactorySettings; }
    QWidget* PnlNextInspection() const { return FPnlNextInspection; }
    QPushButton* SpBAdvancedOptions() const { return FSpBAdvancedOptions; }
    QPushButton* BtBAutoMap() const { return FBtBAutoMap; }

private:
    void RunDialog(TAutoSetupType Type, bool InProgress);
    void ResetOffsetForInjector(int Type);
    void ShowAdvancedOptions(bool Show);
    void Beep();
    TVariable* U(const char* Name) const;

    TContext FContext;
    QPointer<TDlgAutoSetup> FDialog;
    bool FInjectorsUpdating = false;

    QComboBox *FCmBFuelType = nullptr, *FCmBGasInjectors = nullptr, *FCmBNextInspection = nullptr;
    QCheckBox *FChBEngineTurbo = nullptr, *FChBEngineHemi = nullptr, *FChBEngineValvetronic = nullptr,
              *FChBEngineMazda = nullptr;
    QCheckBox *FChBAutoConfig = nullptr, *FChBAutoCalibration = nullptr, *FChBAutoCalAllCylinders = nullptr,
              *FChBAutoCalMazda = nullptr;
    QSpinBox* FUpDAutoCalOffset = nullptr;
    QGroupBox *FGrBEngine = nullptr, *FGrBAutoConfig = nullptr, *FGrBAutoCalibration = nullptr;
    QWidget* FPnlNextInspection = nullptr;
    QLabel *FLblFuelType = nullptr, *FLblGasInjectors = nullptr, *FLblNextInspection = nullptr,
           *FLblNextInspectionUnit = nullptr, *FLblOffset = nullptr, *FLblOffsetUnit = nullptr, *FLblHint = nullptr,
           *FLblStartWarning = nullptr;
    QPushButton *FBtnAutoStart = nullptr, *FBtnFactorySettings = nullptr, *FSpBAdvancedOptions = nullptr,
                *FBtBAutoMap = nullptr;
};

} // namespace w5
