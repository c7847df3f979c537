#pragma once
// The firmware-update page: the device as its bootloader sees it, the update files found in the
// data folder (and any the user adds), and the update itself with its progress. The device side
// of the run is the bootloader module's (BeginUpdate, the update thread, FinishUpdate); the page
// asks the questions, stops and restarts the worker, and watches the run on a 50 ms timer.

#include "ui/framework/base_page.h"
#include "update/update_file.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace w5 {

class TBaseLogic;
class TModuleAdapter;
class TModuleBootloader;
class TDeviceInfo;
class TModuleW5;

// Asked before and after an update; Result 2 before it cancels the update, and a Result other
// than 1 after it means the answer already told the user how it went.
using TFirmwareUpgradeQuestionEvent = std::function<void(bool UpgradeDevice, int& Result)>;

class TPageDeviceUpdate : public TBasePage {
    Q_OBJECT
public:
    TPageDeviceUpdate(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TModuleBootloader* Boot);
    ~TPageDeviceUpdate() override;

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget* AControl) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool PageActive) override;

    // The OBD adapter beside the gas ECU, whose firmware the page updates when it is chosen.
    void SetAdapter(TModuleAdapter* Adapter) { FAdapter = Adapter; }
    // Whether the bootloader module serves the adapter (the "OBD Adapter" choice) now.
    bool AdapterSelected() const;

    void ReloadFileInfo();
    void RefreshFileInfo(bool CheckAllFiles);
    void SelectUpdateFile(const TUpdateFile* Upd);

    // The handlers, callable by tests as a click would.
    void BtBUpdateFirmwareClick();
    void BtBUpdateCancelClick();
    void BtBUpdateOpenFileClick();
    void TimerUpdateTimer();

    TFirmwareUpgradeQuestionEvent OnBeforeFirmwareUpgrade;
    TFirmwareUpgradeQuestionEvent OnAfterFirmwareUpgrade;
    std::function<void()> OnShowStatusLabels;
    // Chooses an additional update file: (start folder, filters, preselected filter) -> path.
    std::function<QString(const QString&, const QStringList&, int)> OnChooseFile;
    std::function<void()> OnBeep;

    QTableWidget* StGDeviceInfo() const { return FStGDeviceInfo; }
    QTableWidget* StGFileInfo() const { return FStGFileInfo; }
    QGroupBox* RbGDeviceSelect() const { return FRbGDeviceSelect; }
    QRadioButton* RdBSelectGasEcu() const { return FRdBSelectGasEcu; }
    QRadioButton* RdBSelectAdapter() const { return FRdBSelectAdapter; }
    QLabel* PnlServiceModeStatus() const { return FPnlServiceModeStatus; }
    QPushButton* BtBUpdateFirmware() const { return FBtBUpdateFirmware; }
    QPushButton* BtBUpdateCancel() const { return FBtBUpdateCancel; }
    QPushButton* BtBUpdateOpenFile() const { return FBtBUpdateOpenFile; }
    QProgressBar* PrBUpdateProcess() const { return FPrBUpdateProcess; }
    QWidget* PnlUpdateProgress() const { return FPnlUpdateProgress; }
    QLabel* LblUpdatePercent() const { return FLblUpdatePercent; }
    QLabel* LblUpdateElapsedTime() const { return FLblUpdateElapsedTime; }
    QCheckBox* ChBFastUpdate() const { return FChBFastUpdate; }
    QTimer* TimerUpdate() const { return FTimerUpdate; }
    const std::vector<std::unique_ptr<TUpdateFile>>& UpdateFiles() const { return FUpdateFiles; }
    const std::vector<std::unique_ptr<TUpdateFile>>& ExtraFiles() const { return FExtraFiles; }

    // Where the update files are looked for: the program's default data folder unless set.
    QString DataFolder() const;
    // Every folder the files are looked for in: the user's data folder (where the file dialogs,
    // the backups and the manuals are) and the program's own, or only the one set.
    QStringList DataFolders() const;
    void SetDataFolder(const QString& Folder) { FDataFolder = Folder; }

    // The file dialog's filters, in the order of the extensions they stand for.
    static QStringList FileFilters();

protected:
    // The grids' columns keep their shares of the width whenever a grid is resized.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    void SetButtonsRunning(bool Running);
    // The confirmation's line on the file against the firmware installed (empty when unknown).
    QString InstalledComparison(const TUpdateFile& File) const;
    // The progress bar and its labels at `Position` of the run's records.
    void ShowProgress(int Position);
    // Back to idle after a run that did not start or has ended.
    void EndRun(const QString& Sender);
    // The device check of a file: false (after the warning) when it is for another family.
    bool DeviceMatches(const TUpdateFile& File);
    void Identify();
    void Beep();
    TUpdateFile* SelectedFile() const;
    QString FamilyText(int Code) const;
    // "family - product application" of the device the bootloader serves, in its own words.
    QString DeviceText(TDeviceInfo& Info) const;
    void SelectDevice(const QString& ModuleName);

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    TModuleBootloader* FBoot;
    TModuleAdapter* FAdapter = nullptr;
    std::vector<std::unique_ptr<TUpdateFile>> FUpdateFiles;
    std::vector<std::unique_ptr<TUpdateFile>> FExtraFiles;
    uint32_t FUpdateStartTime = 0;
    bool FUpdateSavingSettings = false;
    // From the start of a run to its end on screen (the restore question after it included):
    // Update stays disabled, whatever refreshes the page meanwhile.
    bool FRunOnScreen = false;
    // The run under way updates the gas ECU (else the adapter).
    bool FUpdateGasEcu = true;
    QString FDataFolder;

    QTableWidget* FStGDeviceInfo = nullptr;
    QTableWidget* FStGFileInfo = nullptr;
    QGroupBox* FRbGDeviceSelect = nullptr;
    QRadioButton* FRdBSelectGasEcu = nullptr;
    QRadioButton* FRdBSelectAdapter = nullptr;
    QLabel* FPnlServiceModeStatus = nullptr;
    QPushButton* FBtBUpdateFirmware = nullptr;
    QPushButton* FBtBUpdateCancel = nullptr;
    QPushButton* FBtBUpdateOpenFile = nullptr;
    QPushButton* FBtBService = nullptr;
    QCheckBox* FChBFastUpdate = nullptr;
    QWidget* FPnlService = nullptr;
    QProgressBar* FPrBUpdateProcess = nullptr;
    QWidget* FPnlUpdateProgress = nullptr;
    QLabel* FLblUpdatePercent = nullptr;
    QLabel* FLblUpdateElapsedTime = nullptr;
    QTimer* FTimerUpdate = nullptr;
};

} // namespace w5
