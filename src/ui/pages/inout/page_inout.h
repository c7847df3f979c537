#pragma once
// The input/output page of the adapter's analog function: the four inputs with their probe types
// (value and rich/lean colour), the two emulated outputs, the switched pins, which input carries
// the driver's panel lambda, and the two emulation curves of three points each.
//
// Values and settings come from the AIO module's UI state through bindings; the curve editors
// write the UI state, whose curve rule keeps each curve's X and Y values in order. A pin button
// sends its action at once, which is no settings edit.

#include "ui/framework/base_page.h"

#include <array>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace w5 {

class TBaseLogic;
class TBindingEngine;
class TModuleAIO;
class TVariable;

class TPageInOut : public TBasePage {
    Q_OBJECT
public:
    TPageInOut(QWidget* AOwner, TBaseLogic* Logic, TModuleAIO* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override {}

    // A pin button's text and colour for its reading; `Connected` false: nothing to ask.
    struct TPinLook {
        QString Text;
        QColor Back, Fore;
    };
    static TPinLook PinLook(bool Connected, const QString& Name, int Pin);
    // The edit of one coordinate of an emulation point, at the points' resolution.
    static QDoubleSpinBox* NewPointEdit(QWidget* Parent, const QString& Name);
    // A bold framed label that shows a live value.
    static QLabel* NewValueLabel(QWidget* Parent, const QString& Name);
    // Such a label shows `Variable` as it is formatted, in its colour.
    static void BindValueLabel(TBindingEngine& Bindings, TVariable* Variable, QLabel* Label);
    // The settings buttons of an AIO page: Read and Write move every AIO setting (one frame
    // carries them all), Standard resets `Standard` only. The write also runs on the worker thread
    // (auto-save): module requests only, no control.
    static bool AIOSettingsAction(TBaseLogic* Logic, TModuleAIO* Module, TSettingsButton Action, bool Perform,
                                  const TSectionNames& Standard);

    QLabel* LblInput(int Index) const { return FLblInputs[size_t(Index)]; }
    QLabel* LblOutput(int Index) const { return FLblOutputs[size_t(Index)]; }
    QComboBox* CmBInputType(int Index) const { return FCmBInputTypes[size_t(Index)]; }
    QComboBox* CmBPanelLambdaInput() const { return FCmBPanelLambda; }
    QSpinBox* SpEEmulationType(int Curve) const { return FSpEEmulationTypes[size_t(Curve)]; }
    QDoubleSpinBox* EdPoint(int Curve, int Point, bool X) const {
        return FEdPoints[size_t(Curve)][size_t(Point)][X ? 0 : 1];
    }
    QPushButton* BtnRelay() const { return FBtnRelay; }
    QPushButton* Btn12V() const { return FBtn12V; }
    QPushButton* BtnPullUp() const { return FBtnPullUp; }

    std::function<void()> OnBeep;

private:
    QGroupBox* NewCurveGroup(QWidget* Parent, int Curve);
    void ShowPins();
    // Sends `Set` or `Clear` as the pin's reading says, then reads the pins back.
    void TogglePin(const char* Reading, int Set, int Clear);
    bool Connected() const;
    int Reading(TVariable* Variable) const;
    void Beep();

    TBaseLogic* FLogic;
    TModuleAIO* FModule;
    QGroupBox *FGrBInputs, *FGrBOutputs, *FGrBPins;
    std::array<QGroupBox*, 2> FGrBCurves{};
    std::array<QLabel*, 4> FLblInputNames{}, FLblInputs{};
    std::array<QComboBox*, 4> FCmBInputTypes{};
    std::array<QLabel*, 2> FLblOutputNames{}, FLblOutputs{};
    QLabel* FLblPanelLambda;
    QComboBox* FCmBPanelLambda;
    std::array<QLabel*, 2> FLblEmulationTypes{};
    std::array<QSpinBox*, 2> FSpEEmulationTypes{};
    std::array<QLabel*, 2> FLblCurveX{}, FLblCurveY{};
    std::array<std::array<std::array<QDoubleSpinBox*, 2>, 3>, 2> FEdPoints{};
    QPushButton *FBtnRelay, *FBtn12V, *FBtnPullUp;
    bool FListsUpdating = false;
};

} // namespace w5
