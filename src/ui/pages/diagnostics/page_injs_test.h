#pragma once
// The gas-injector efficiency test page: the user picks the cylinders, starts the ECU's test
// mode, watches the injectors being driven one after another, and gets the measured cycle counts
// as a bar chart, a verdict and proposed per-injector corrections that can be added to the
// ECU's own corrections.
//
// The test values come from the device state each cycle (a snapshot under the variable lock);
// the UI state's copy of the test section holds only the cylinder selection between tests, so
// the cyclic values never overwrite what the user has just ticked.

#include "ui/framework/base_page.h"
#include "ui/pages/diagnostics/injs_test_evaluation.h"

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QCustomPlot;
class QCPBars;
class QCPItemRect;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;
class TLampShape;

class TPageDiagnosticInjsTest : public TBasePage {
    Q_OBJECT
public:
    TPageDiagnosticInjsTest(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // What one cycle reads of the test (device state, taken under the variable lock).
    struct TSnapshot {
        bool Running = false, Finished = false, Compatible = false;
        int Active = 0, Progress = 0, Cylinders = 4;
        uint8_t TestedMask = 0;
        TInjsTestCycles Cycles{};
        double Pcol = 0, Tred = 0;
    };

    QPushButton* BtnStartStop() const { return FBtnStartStop; }
    QLabel* LblStatus() const { return FLblStatus; }
    QLabel* LblProgress() const { return FLblProgress; }
    QCheckBox* ChBInj(int i) const { return FChBInj[size_t(i)]; }
    QLineEdit* EdtCalcCorr(int i) const { return FEdtCalc[size_t(i)]; }
    QCustomPlot* Chart() const { return FChart; }
    const TInjsTestEvaluation& Evaluation() const { return FEvaluation; }
    bool PcolAborted() const { return FInjTestPcolAborted; }

    // The button's work, without the question (the pressure guard stops this way too).
    void StartStopTest(bool Ask);

    std::function<void()> OnBeep;

private:
    TSnapshot Snapshot() const;
    void UpdateLamps(const TSnapshot& S);
    void UpdateProgress(const TSnapshot& S);
    void UpdateChart(const TSnapshot& S);
    void UpdateEvaluationAndStatus(const TSnapshot& S);
    void ShowStatus(const QString& Text, bool Red);
    void SelectCylinder(int Index, bool Checked);
    void SetSelectionMask(uint8_t Mask);
    uint8_t SelectionMask() const;
    void RefreshCheckBoxes();
    void LayoutCylinders(int Count);
    void CopyCorrections();
    void ClearCorrections();
    bool ReleaseFromB() const;
    void Beep();
    TVariable* U(const QString& Name) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    std::array<QCheckBox*, 8> FChBInj{};
    std::array<TLampShape*, 8> FLamps{};
    std::array<QLabel*, 8> FLblCalc{}, FLblDev{};
    std::array<QLineEdit*, 8> FEdtCalc{};
    std::array<QSpinBox*, 8> FSpECorr{};
    QGroupBox *FGrBTested = nullptr, *FGrBStatus = nullptr, *FGrBCalc = nullptr, *FGrBDevice = nullptr;
    QPushButton *FBtnCheckAll = nullptr, *FBtnUncheckAll = nullptr, *FBtnStartStop = nullptr;
    QPushButton *FBtnCopy = nullptr, *FBtnClear = nullptr;
    QProgressBar* FPrBTest = nullptr;
    QLabel *FLblProgress = nullptr, *FLblElapsed = nullptr, *FLblInProgress = nullptr, *FLblStatus = nullptr;
    QCustomPlot* FChart = nullptr;
    QCPBars* FBars = nullptr;
    QCPItemRect* FNormBand = nullptr;
    bool FUpdatingChecks = false;
    int FShownCylinders = -1;

    TInjsTestEvaluation FEvaluation;
    // Page state of a test: its start, the manifold pressure then, and whether the pressure
    // guard stopped it.
    std::array<double, 8> FTestInjsCalculatedCorrValuesTab{};
    uint32_t FInjTestStartTime = 0;
    double FInjTestStartPcolValue = 0;
    bool FInjTestPcolAborted = false;
    uint32_t FInjTestInfoTick = 0;
    uint32_t FGasInjsTestTickCount = 0;
    bool FBlinkingActiveGasInj = false;
};

} // namespace w5
