#pragma once
// The map page of the configuration window: the petrol and gas maps the ECU collects while the
// car is driven, drawn in the map chart, with the settings of the collecting (rpm range,
// accuracy), the rpm beep, the on-board map adaptation (DOZI) with its correction table, and the
// loading of a petrol map from a settings file.
//
// While the page is active the worker reads the maps incrementally (only blocks that can hold new
// points); every cyclic update draws a snapshot of the UI state's maps.

#include "ui/framework/base_page.h"
#include "ui/pages/calibration/map_chart.h"

#include <atomic>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

class TPageMap : public TBasePage {
    Q_OBJECT
public:
    // What the page needs of the program around it.
    struct TContext {
        // Loads the petrol maps of a settings file chosen by the user and writes them; true when
        // they were loaded.
        std::function<bool()> LoadPetrolMapFromFile;
        // The hidden model shortcuts: off on this page, the fuel shortcut while it is active.
        std::function<void(bool ModelActions, bool FuelAction)> EnableHiddenModelActions;
        std::function<void()> Beep;
    };

    TPageMap(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TContext Context);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    // The model page shows the collected maps as well: while it is active the RPM-band beep runs
    // as it does here, under this page's "Sounds for RPM".
    void SetModelPageActive(bool Active);
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // The controller cleared a map on the ECU: its points leave the chart at once.
    void AfterClearGasMap();
    void AfterClearPetrolMap();

    // The petrol maps of a settings file (the button's work).
    void PetrolMapFromFile();

    TCtlMapChart* Chart() const { return FChart; }
    QWidget* MapControlsPanel() const { return FPnlControls; }
    QTableWidget* DoziTable() const { return FStGDozi; }
    // Shown while the ECU verifies its auto-setup on gas: the installer drives, the chart waits.
    QWidget* PnlAutoVerify() const { return FPnlAutoVerify; }
    // The ECU verifies its auto-setup now (connected, enabled, idle point ready, on gas).
    bool AutoVerifying() const;

    // The maps as the UI state holds them now (taken under the variable lock).
    TCtlMapChart::TMaps Snapshot() const;

private:
    void FromChosen(int Index);
    void ToChosen(int Index);
    bool RangeChoiceAllowed(bool Old, const QString& Range);
    void ShowRpmRange();
    void ClearDoziCorrections();
    void ClearAdaptationMaps();
    void RecomputePetrolPoints();
    void UpdateDoziTable(const TCtlMapChart::TMaps& Maps);
    void RpmBeepTick();
    void UpdateBeepTimer();
    bool Connected() const;
    void Beep();
    TVariable* U(const QString& Name) const;
    int IntOf(const char* Name) const;
    void SetInt(const char* Name, int Value);

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    TContext FContext;
    TCtlMapChart* FChart = nullptr;
    QWidget* FPnlControls = nullptr;
    QPushButton *FBtnFromFile = nullptr, *FBtnMinus = nullptr, *FBtnPlus = nullptr, *FBtnClearCorrs = nullptr,
                *FBtnClearAdapt = nullptr;
    QGroupBox *FGrBRange = nullptr, *FGrBAccuracy = nullptr, *FGrBDozi = nullptr;
    QComboBox *FCmBFrom = nullptr, *FCmBTo = nullptr;
    QCheckBox *FChBSounds = nullptr, *FChBEnableDozi = nullptr, *FChBLockDozi = nullptr, *FChBShowDozi = nullptr;
    QSlider* FTrBAccuracy = nullptr;
    QTableWidget* FStGDozi = nullptr;
    QWidget* FPnlAutoVerify = nullptr;
    QLabel* FLblAutoVerify = nullptr;
    QTimer* FBeepTimer = nullptr;
    QLabel *FLblFrom = nullptr, *FLblTo = nullptr;
    bool FActive = false;
    bool FModelPageActive = false;
    // Set while a petrol map from a file is being loaded: the next UpdateUI recomputes its points.
    bool FPetrolMapLoaded = false;
};

} // namespace w5
