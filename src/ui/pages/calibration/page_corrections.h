#pragma once
// The corrections page of the configuration window: the five linear correction curves (gas and
// reducer temperature, manifold pressure, engine speed, system pressure), each a row of 20
// corrections over its ranges with its switch and, for the temperatures, presets; and the
// correction map of each injector bank, 12 x 12 corrections over the two quantities of the map's
// type, edited cell by cell or by selection with +1, -1, +5, -5 and "=0".
//
// A bank's values are written only when they were changed on the page since they were last read
// or written: the flags are set here on the user-interface thread and read by the worker's write.

#include "ui/framework/base_page.h"

#include <array>
#include <atomic>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;
class TCorrectionPoint;

// The editors of the five curves, each on its own panel (the page moves them into its tabs).
class TCtlCorrections : public QObject {
    Q_OBJECT
public:
    enum TCurve { crTgas, crTred, crPcol, crRpm, crPsys, crCount };

    TCtlCorrections(QObject* Parent, TBaseLogic* Logic, TModuleW5* Module, std::function<void()> Beep);

    QWidget* Panel(TCurve Curve) const { return FCurves[Curve].Panel; }
    QTableWidget* Grid(TCurve Curve) const { return FCurves[Curve].Grid; }
    QCheckBox* Switch(TCurve Curve) const { return FCurves[Curve].Enable; }

    // The headers and values from the UI state; the cell being typed in is left alone.
    void Refresh();
    void RetranslateUI();
    // No cell is being edited any more.
    void ResetEditCells();
    // A preset of the temperature curves: 0 "Low", 1 "Medium", 2 "High".
    void ApplyPreset(TCurve Curve, int Preset);

    // The column being edited per grid, -1 for none.
    int FTgasCorrEditCell = -1, FTredCorrEditCell = -1, FPcolCorrEditCell = -1, FRpmCorrEditCell = -1,
        FPsysCorrEditCell = -1;

private:
    struct TCurveEditor {
        QWidget* Panel = nullptr;
        QWidget* Body = nullptr;
        QLabel* Disabled = nullptr;
        QLabel *Legend = nullptr, *LegendCorr = nullptr;
        QCheckBox* Enable = nullptr;
        QTableWidget* Grid = nullptr;
        std::array<QPushButton*, 3> Presets{};
    };
    const std::vector<std::unique_ptr<TCorrectionPoint>>* Points(TCurve Curve) const;
    TVariable* Option(TCurve Curve) const;
    int& EditCell(TCurve Curve);
    void CellEdited(TCurve Curve, int Column);
    QStringList Headers(TCurve Curve) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    std::function<void()> FBeep;
    std::array<TCurveEditor, crCount> FCurves{};
    bool FRefreshing = false;
};

class TPageCorrections : public TBasePage {
    Q_OBJECT
public:
    struct TContext {
        std::function<void()> ShowBanksConfigDialog;
        std::function<void()> ShowMapCorrConfigDialog;
        std::function<void()> Beep;
    };

    TPageCorrections(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module, TContext Context);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    enum TMapButton { mbPlus1, mbMinus1, mbPlus5, mbMinus5, mbZero, mbReset, mbCount };
    // The work of a map button on the bank's selected cells (bank 0 or 1).
    void MapButton(int Bank, TMapButton Button);

    // Brings the tab of a curve to the front (the readings column's feature buttons).
    void SelectCurve(TCtlCorrections::TCurve Curve);

    TCtlCorrections* Editor() const { return FCtlCorrections; }
    QTableWidget* MapGrid(int Bank) const { return FBanks[size_t(Bank)].Grid; }
    QPushButton* BankButton(int Bank, TMapButton Button) const { return FBanks[size_t(Bank)].Buttons[Button]; }
    QTabWidget* CurveTabs() const { return FTabCurves; }
    QTabWidget* BankTabs() const { return FTabBanks; }
    bool BankChanged(int Bank) const { return (Bank ? FCorrsBank2Changed : FCorrsBank1Changed).load(); }
    int ActualMapCorrRangeXIdx() const { return FActualMapCorrRangeXIdx; }
    int ActualMapCorrRangeYIdx() const { return FActualMapCorrRangeYIdx; }

private:
    struct TBankTab {
        QWidget* Tab = nullptr;
        QTableWidget *Grid = nullptr, *RangeX = nullptr, *RangeY = nullptr;
        QLabel *LblX = nullptr, *LblY = nullptr, *LblMin = nullptr, *LblCurrent = nullptr;
        std::array<QPushButton*, mbCount> Buttons{};
        QPushButton *BtnBanks = nullptr, *BtnConfig = nullptr;
    };
    void BuildBank(int Bank);
    void RefreshMaps();
    void MapCellEdited(int Bank, int Row, int Column);
    int MapType() const;
    void UpdateActualCell();
    void Beep();
    bool Connected() const;
    TVariable* U(const QString& Name) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    TContext FContext;
    TCtlCorrections* FCtlCorrections = nullptr;
    QGroupBox *FGrBCurves = nullptr, *FGrBMap = nullptr;
    QTabWidget *FTabCurves = nullptr, *FTabBanks = nullptr;
    std::array<TBankTab, 2> FBanks{};
    QCheckBox *FChBMapActive = nullptr, *FChBRelative = nullptr;
    std::atomic<bool> FCorrsBank1Changed{false}, FCorrsBank2Changed{false};
    int FActualMapCorrRangeXIdx = 0, FActualMapCorrRangeYIdx = 0;
    bool FRefreshing = false;
};

} // namespace w5
