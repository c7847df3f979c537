#pragma once
// The OBD adaptation page: what the gas ECU learned from the car's own fuel trims, and how it
// learns. Per bank the ECU keeps a 5 x 5 table of corrections in percent (row, then column),
// shown here as a table and as a chart with one line per row. Beside them the adaptation's
// settings, which belong to the adapter's OBD function: the switch that enables it, the trim
// bases and ranges, the largest correction, the lowest engine speed and the adaptation type.
// A reset button clears both of the ECU's tables.
//
// The tables come from the ECU module's UI state, read by the worker while the page is active;
// the settings are bound to the OBD module's UI state and written by the page's settings write
// (auto-save or the Write command, on the worker thread during auto-save), as on the live-data
// page.

#include "ui/framework/base_page.h"

#include <array>
#include <vector>

class QAction;
class QCheckBox;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace w5 {

class TBaseLogic;
class TModuleOBD;
class TModuleW5;
class TVariable;

class TPageOBDAdaptation : public TBasePage {
    Q_OBJECT
public:
    static constexpr int Banks = 2;
    static constexpr int TableSize = 5;

    // One setting of the adaptation: its variable of the OBD module and the range its box allows.
    struct TParameter {
        const char* Variable;
        const char* Caption;
        int Minimum, Maximum;
    };
    static const std::vector<TParameter>& Parameters();

    TPageOBDAdaptation(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Ecu, TModuleOBD* Obd);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // The controller's reset of the ECU's tables on the page's button.
    void SetResetAction(QAction* Reset);

    // Bank 0 or 1.
    QTableWidget* Table(int Bank) const { return FTables[size_t(Bank)]; }
    QCustomPlot* Chart(int Bank) const { return FCharts[size_t(Bank)]; }
    QCheckBox* ChBEnable() const { return FChBEnable; }
    QToolButton* BtnReset() const { return FBtnReset; }
    // The box of Parameters()[Index].
    QSpinBox* ParameterBox(int Index) const { return FBoxes.at(size_t(Index)); }

private:
    using TTable = std::array<int, TableSize * TableSize>;
    TVariable* OBDVar(const QString& Name) const;
    bool EcuConnected() const;
    bool ObdConnected() const;
    // The ECU holds tables (from release C on), or off-line the UI state's (a file's) tables.
    bool TablesAvailable() const;
    // The two tables as the UI state holds them now (taken under the variable lock).
    std::array<TTable, Banks> Snapshot() const;
    void ShowTables(bool Force);
    void ShowTable(int Bank, const TTable& Values, bool Available);

    TBaseLogic* FLogic;
    TModuleW5* FEcu;
    TModuleOBD* FObd;
    QGroupBox* FGrBSettings = nullptr;
    QCheckBox* FChBEnable = nullptr;
    QToolButton* FBtnReset = nullptr;
    std::vector<QLabel*> FCaptions;
    std::vector<QSpinBox*> FBoxes;
    std::array<QGroupBox*, Banks> FGrBBanks{};
    std::array<QTableWidget*, Banks> FTables{};
    std::array<QCustomPlot*, Banks> FCharts{};
    // What the tables and charts show now, so that an unchanged read draws nothing.
    std::array<TTable, Banks> FShown{};
    bool FShownAvailable = false;
    bool FShownOnce = false;
};

} // namespace w5
