#pragma once
// The installation tests page: the installer switches single cylinders (or all of them) between
// petrol and gas, opens and closes the gas valve to hear it, and reads and resets the ECU's
// counters of emergency starts and resets and its highest board temperature.
//
// The lamps show the ECU's readings (the UI state's copy the main window keeps current); a click
// sends the changed state at once as an ECU action, which is no settings edit.

#include "ui/framework/base_page.h"

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

class TPageDiagnosticOtherTests : public TBasePage {
    Q_OBJECT
public:
    TPageDiagnosticOtherTests(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override {}

    // The lamps' text, hint and colours for a reading; `Compatible` false: no ECU to ask.
    struct TLampLook {
        QString Text, Hint;
        QColor Back, Fore;
    };
    static TLampLook ValveLamp(bool Compatible, int ValvePin);
    static TLampLook CylinderLamp(bool Compatible, int Cylinder, bool OnGas);

    QPushButton* BtnValve() const { return FBtnValve; }
    QPushButton* BtnCylinder(int Index) const { return FBtnCylinders[size_t(Index)]; }
    QPushButton* BtnAllPetrol() const { return FBtnAllPetrol; }
    QPushButton* BtnAllGas() const { return FBtnAllGas; }
    QPushButton* BtnResetEmergencyStarts() const { return FBtnResetStarts; }
    QPushButton* BtnResetResets() const { return FBtnResetResets; }
    QLabel* LblEmergencyStarts() const { return FLblStartsValue; }
    QLabel* LblResets() const { return FLblResetsValue; }
    QLabel* LblMaxTemp() const { return FLblTempValue; }

    std::function<void()> OnBeep;

private:
    void ShowLamps();
    void LayoutCylinders(int Count);
    // Sends `Mask` of the emulators or `Valve` as the ECU's new state.
    void SetEmulators(uint8_t Mask);
    void SetValve(int Value);
    void ResetCounter(const QString& Caption, int Action);
    bool Compatible() const;
    int Reading(const char* Name) const;
    void Beep();
    TVariable* U(const char* Name) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    QGroupBox *FGrBCylinders, *FGrBValve, *FGrBTemp, *FGrBStarts, *FGrBResets;
    QPushButton *FBtnAllPetrol, *FBtnAllGas, *FBtnValve;
    std::array<QPushButton*, 8> FBtnCylinders{};
    QLabel *FLblTemp, *FLblTempValue, *FLblTempUnit, *FLblStarts, *FLblStartsValue, *FLblStartsMax, *FLblResets,
        *FLblResetsValue;
    QPushButton *FBtnResetTemp, *FBtnResetStarts, *FBtnResetResets;
    int FShownCylinders = -1;
};

} // namespace w5
