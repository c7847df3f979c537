#pragma once
// "Auto-Setup": the modal dialog that starts, follows, cancels and finishes one of the ECU's
// automatic procedures (auto-setup, auto-calibration or both in one run) and shows its progress.
// The ECU runs the procedure on its own; the dialog prepares the settings, sends the start and
// stop commands and reads the procedure's state from the readings the worker keeps taking (in
// its short form while the procedure runs).
//
// Everything runs on the user-interface thread; every exchange the dialog makes itself runs with
// the UI timers stopped.

#include "devices/ecu/module.h"
#include "ui/framework/base_view.h"
#include "ui/pages/autosetup/auto_setup_texts.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace w5 {

class TBaseLogic;
class TChangesUnmonitored;

class TDlgAutoSetup : public QDialog, public IBaseView {
    Q_OBJECT
public:
    struct TContext {
        TBaseLogic* Logic = nullptr;
        TModuleW5* Module = nullptr;
        // Loads the default configuration for fuel type 1 (LPG) or 2 (CNG) into the ECU.
        std::function<bool(int FuelType)> LoadDefaultConfiguration;
        std::function<void()> Beep;
    };

    TDlgAutoSetup(QWidget* Parent, TContext Context, TAutoSetupType Type, bool InProgress);
    ~TDlgAutoSetup() override;

    TAutoSetupType AutoSetupType() const { return FAutoSetupType; }
    TAutoCalibrationParams& AutoCalibrationParams() { return FAutoCalibrationParams; }
    bool InProgress() const { return FTickerNextTime != 0; }
    void SetInProgress(bool Value);
    TCloseButtonType CloseButtonType() const { return FCloseButtonType; }
    bool Started() const { return FStarted; }
    bool Finished() const { return FFinished; }
    bool Cancelled() const { return FCancelled; }

    // The dialog's commands.
    void ActAutoSetupStartExecute();
    void ActAutoSetupContinueExecute();
    void ActAutoSetupCancelExecute();
    void ActAutoSetupFinishedExecute(bool FromCommand = false);

    QLabel* LblInfo() const { return FLblInfo; }
    QLabel* LblStatus() const { return FLblStatus; }
    QLabel* LblStep() const { return FLblStep; }
    QLabel* LblPercent() const { return FLblPercent; }
    QLabel* LblElapsedTime() const { return FLblElapsedTime; }
    QProgressBar* PrBProgress() const { return FPrBProgress; }
    QPushButton* BtnClose() const { return FBtnClose; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnCloseShowMap() const { return FBtnCloseShowMap; }

    // IBaseView
    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool PageActive) override;
    void UIStateChange(const TUIStateChange&) override {}
    void WriteSettings() override {}

    // The readings the texts are made of (the UI state's copy, taken under the variable lock).
    TAutoSetupReadings Readings() const;

    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateTexts();
    void UpdateProgress();
    void UpdateTicker();
    void ResetTicker();
    void ShowEnded(bool Finished);
    void ShowBackup(const QString& Path);
    void Beep();
    void Sleep(int Ms);
    void SetShortExit(bool On);
    bool Compatible() const;
    // The readings of the ECU now: one exchange, then the dialog's copy.
    void ReadReadings();

    TContext FContext;
    TAutoSetupType FAutoSetupType;
    TAutoCalibrationParams FAutoCalibrationParams;
    TCloseButtonType FCloseButtonType = cbtClose;
    bool FPreventClose = false;
    bool FCancelled = false;
    bool FStarted = false;
    bool FFinished = false;
    bool FClosingOffLine = false;
    bool FStartRefused = false;
    QString FBackupPath;
    uint32_t FSetupStartTime = 0;
    uint32_t FTickerNextTime = 0;
    int FTickerWidth = 0;
    int FTickerPos = 0;
    int FTickerPosInc = 1;
    int FOriginalClientHeight = 0;
    bool blockerUpdate = false;
    TAutoSetupReadings FShown;
    bool FShownValid = false;
    std::unique_ptr<TChangesUnmonitored> FUnmonitored;

    QLabel *FLblInfo, *FLblStatus, *FLblStep, *FLblPercent, *FLblElapsedTime, *FLblTicker;
    QLabel* FLblBackup; // where the settings the ECU had before the start were saved
    QWidget *FPnlTicker, *FPnlShowButtons;
    QProgressBar* FPrBProgress;
    QPushButton *FBtnClose, *FBtnCancel, *FBtnCloseShowMap, *FBtnCloseShowModel;
};

} // namespace w5
