#pragma once
// The map chart: the petrol and gas map points the ECU collected, drawn over manifold pressure
// (x, bar) and petrol injection time (y, ms), with the current working point and its cursor
// lines, the rpm-band maps of the on-board adaptation, the points-count panel and the boxes that
// choose which maps show. A gas map above the petrol map means the car runs too lean on gas.
//
// The chart only draws what it is given (a snapshot of the maps taken by its page); the chart
// library stays inside map_chart.cpp.

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QCustomPlot;
class QLabel;
class QToolButton;
class QCPItemText;

namespace w5 {

class TCtlMapChart : public QWidget {
    Q_OBJECT
public:
    // The chart's series, in drawing order.
    enum TMapSeries {
        MAP_VLINE, MAP_HLINE, MAP_GAS, MAP_PETROL, MAP_ACTUAL, MAP_ADAPT,
        MAP_PETROL1, MAP_PETROL2, MAP_PETROL3, MAP_GAS1, MAP_GAS2, MAP_GAS3,
        MAP_PETROL2000, MAP_GAS2000 = MAP_PETROL2000 + 5, MAP_SERIES_COUNT = MAP_GAS2000 + 5
    };
    static constexpr int RpmBands = 5; // 2000 ... 6000 r/min
    static constexpr int BasePoints = 80, RpmBandPoints = 10;

    struct TPoint {
        double Pcol = 0, Tb = 0;
    };
    // What one drawing shows: every point of every map (empty points are skipped), and the
    // filled counts the ECU reports.
    struct TMaps {
        std::vector<TPoint> Petrol, Gas;
        std::array<std::vector<TPoint>, RpmBands> PetrolRpm, GasRpm;
        int PetrolFilled = 0, GasFilled = 0;
        std::array<int, RpmBands> PetrolRpmFilled{}, GasRpmFilled{};
    };

    explicit TCtlMapChart(QWidget* Parent);

    // Fills the visible series from the maps and redraws.
    void DrawMapChart(const TMaps& Maps);
    // The working point and its cursor lines (Tb 0 hides the horizontal line and the point).
    void SetActual(double Pcol, double Tb);
    void SetPcolRange(double Maximum);
    // The warning across the chart ("" for none).
    void SetWarning(const QString& Text);
    void EmptySeries(TMapSeries Series);
    void RetranslateUI();

    // With the on-board adaptation on, the rpm maps of the petrol side show alone and the
    // points panel lists the rpm maps; switched, all petrol rpm flags take its value.
    void SetAdaptationEnabled(bool Enabled);
    bool AdaptationEnabled() const { return FAdaptationEnabled; }

    bool PetrolMapBasicVisible = true, GasMapBasicVisible = true;
    std::array<bool, RpmBands> PetrolMapsVisible{}, GasMapsVisible{};

    // Points a series holds now.
    int PointsCount(TMapSeries Series) const;
    QCustomPlot* Plot() const { return FPlot; }
    QCheckBox* ChBBaseMap() const { return FChBBase; }
    QCheckBox* ChBRpm(int Band) const { return FChBRpm[size_t(Band)]; }
    QLabel* LblPetrolCount() const { return FLblPetrol; }
    QLabel* LblGasCount() const { return FLblGas; }

    // Which maps show changed (the page asks for their cyclic reads).
    std::function<void()> OnVisibilityChanged;
    // The ">" / "<" button: show or hide the page's control panel.
    QWidget* MapControlsPanel = nullptr;

private:
    void BoxesChanged();
    void UpdateToggle();

    QCustomPlot* FPlot = nullptr;
    QCheckBox* FChBBase = nullptr;
    QLabel* FLblRpmBands = nullptr;
    std::array<QCheckBox*, RpmBands> FChBRpm{};
    QLabel *FLblPetrol = nullptr, *FLblGas = nullptr, *FLblWarning = nullptr, *FLblPointsTitle = nullptr;
    std::array<QLabel*, RpmBands> FLblRpmPetrol{}, FLblRpmGas{};
    QWidget* FRpmPointsPanel = nullptr;
    QToolButton* FBtnToggle = nullptr;
    QCPItemText *FTooLean = nullptr, *FTooRich = nullptr;
    bool FAdaptationEnabled = false;
    bool FUpdatingBoxes = false;
    double FPcolMax = 2.5;
};

} // namespace w5
