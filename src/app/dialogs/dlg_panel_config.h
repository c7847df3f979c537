#pragma once
// "Driver's panel configuration": the gas level sensor and the four gas-level lamps of the
// driver's switch, the colour of its state lamp, the brightness threshold of its lamps, the
// buzzer and the panel's option bits (section AppPanel). The same form, without its button
// panel, is the switch page of the configuration window.

#include "app/dialogs/section_settings_dialog.h"

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace w5 {

class TLampShape;
struct TVariableChange;

class TDlgPanelConfig : public TSectionSettingsDialog {
    Q_OBJECT
public:
    explicit TDlgPanelConfig(QWidget* Parent);

    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateGUIToHardware() override;

    QComboBox* CmBGasLevelSensor() const { return FCmBGasLevelSensor; }
    QComboBox* CmBLedStateColor() const { return FCmBLedStateColor; }
    bool ConfGasLevelSensorsUpdating() const { return FConfGasLevelSensorsUpdating; }

    // The lamp thresholds a sensor comes with (PanelLedThreshold0 ... 3); none: the standard ones.
    static std::optional<std::array<int, 4>> SensorThresholds(int SensorCode);

private:
    void BuildGasLevelGroup(QWidget* Parent);
    void BuildOptionsGroup(QWidget* Parent);
    void BuildBrightnessGroup(QWidget* Parent);
    void BuildBuzzerGroup(QWidget* Parent);
    void Bind();
    void FillGasLevelSensors();
    void FillFixedLists();

    void GasLevelSensorToList(const TVariableChange& Change);
    void GasLevelSensorChosen(const TVariableChange& Change);
    void ShowLedStateColor();
    void LedStateColorChosen();
    void SetLedStateColor(bool Red);
    void StepDarkAtdValue(int Step);
    void BuzzerTest();

    bool FConfGasLevelSensorsUpdating = false;
    QComboBox* FCmBGasLevelSensor;
    QToolButton* FBtnGasLevelSensorPicture;
    QComboBox* FCmBLedStateColor;
    TLampShape* FShpLedStateRed;
    TLampShape* FShpLedStateBlue;
    QCheckBox* FChBLedStateColorDisabled;
    std::array<QSlider*, 4> FTrBPanelLedThreshold{};
    std::array<QLabel*, 4> FLblPanelLedThreshold{};
    std::array<TLampShape*, 4> FShpPanelLedLevel{};
    QLabel* FLblCurrentGasLevelValue;
    QLabel* FLblLowGasLevelIndicMethod;
    QComboBox* FCmBLowGasLevelIndicMethod;
    QCheckBox* FChBAutoSwitchToSilenMalf;
    QCheckBox* FChBSignalingSwitchingToGas;
    QLabel* FLblCurrentSunlightValue;
    QSlider* FTrBPanelDarkAtdValue;
    QLabel* FLblPanelDarkAtdValue;
    QToolButton* FImgDarkAtdDec;
    QToolButton* FImgDarkAtdInc;
    QSlider* FTrBPanelBuzzerVolume;
    QPushButton* FBtnBuzzerTest;
};

} // namespace w5
