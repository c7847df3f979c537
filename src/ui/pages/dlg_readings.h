#pragma once
// The larger view of the live readings: a bar per cylinder for petrol and gas, digital displays
// of the averages, temperatures, pressures, loads and supply voltage, and the revolution gauge.
// Used as the "Readings" page: the product's page moves PnlLiveReadingsMain into its notebook
// page. Like the readings column it only displays what the bindings bring, and a reading only as
// the device sent it (TReadingViews).

#include "ui/pages/readings_panel.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;

namespace w5 {

class TBarIndicator;
class TDigitalDisplay;
class TGauge;

class TDlgReadings : public QDialog {
    Q_OBJECT
public:
    explicit TDlgReadings(const TReadingsPanelContext& Context, QWidget* Parent = nullptr);
    ~TDlgReadings() override;

    QWidget* PnlLiveReadingsMain() const { return FPnlMain; }
    TGauge* GugReadingsRPM() const { return FGauge; }
    QLabel* LblConnection() const { return FLblConnection; }
    TBarIndicator* PetrolBar(int Cylinder) const { return FTb.at(size_t(Cylinder - 1)); }
    TBarIndicator* GasBar(int Cylinder) const { return FTg.at(size_t(Cylinder - 1)); }
    QWidget* CylinderRow(int Cylinder) const { return FRows.at(size_t(Cylinder - 1)); }

    // Actions and handler the caller hands in; showing without them is a programming error.
    QAction* ActDeviceOffLine = nullptr;
    QAction* ActDeviceConnect = nullptr;
    std::function<void(Qt::MouseButton)> PanelSwitchMouseDown;

    // Connection label and display colours; called on every cyclic update.
    void UpdateCyclicValues();
    void UpdateUI(bool PageActive);
    // Lays the cylinder rows out for `Count` cylinders in the column's height.
    void ArrangeCylinderRows(int Count);
    // Keeps the gauge centred between the bars and the temperature group.
    void CentreGauge();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

    TReadingsPanelContext FContext;
    TReadingViews FReadings;
    QWidget* FPnlMain;
    QWidget* FPnlButtons;

private:
    // `Coloured`: the reading's colour rule colours the digits.
    // The display `Name` of reading `Var`, under a label that says what it shows and in what unit.
    QWidget* Display(QGroupBox* Group, const char* Name, const char* Var, bool Coloured);
    void CheckHandedIn() const;

    QWidget* FPnlReadingsTb;
    QWidget* FCylinders;
    QGroupBox* FGrBTemperature;
    QGroupBox* FGrBLoad;
    TGauge* FGauge;
    QLabel* FLblConnection;
    QCheckBox* FChBOffLine;
    std::vector<TBarIndicator*> FTb, FTg;
    std::vector<QWidget*> FRows;
    int FCylinderCount = 8;
};

} // namespace w5
