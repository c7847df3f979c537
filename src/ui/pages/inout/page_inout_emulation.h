#pragma once
// The page of one lambda emulation output of the adapter's analog function: its emulation type,
// its curve of three points (probe voltage measured -> voltage the output gives) drawn as a chart
// and listed in a small table, and the live input and output of that channel as a marker on the
// curve.
//
// Every value is bound to the AIO module's UI state. A drag or a key on the chart writes the point
// into its variables like any edit, so the UI state's curve rule keeps the points in order and
// the chart shows the point where the rule left it.

#include "ui/framework/base_page.h"
#include "ui/widgets/point_chart.h"

#include <array>
#include <functional>
#include <optional>

class QCPCurve;
class QCPGraph;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSpinBox;

namespace w5 {

class TBaseLogic;
class TModuleAIO;

// The chart of one emulation curve. Points are edited at the points' resolution of 0.1 V; each
// edit is announced by PointEdited with the point in EditedPoint().
class TCtlLambdaChart : public TCtlPointChart {
    Q_OBJECT
public:
    static constexpr int PointCount = 3;
    static constexpr double Resolution = 0.1;

    explicit TCtlLambdaChart(QWidget* Parent);

    double Value(int Point, bool X) const;
    // A point's coordinate as the settings hold it.
    void SetValue(int Point, bool X, double Value);
    int Selected() const { return FSelected; }
    void Select(int Index);
    int EditedPoint() const { return FEdited; }
    // The probe's voltage range of the input (the axes show at least it; empty: 0 ... 5 V).
    void SetProbeRange(double Min, double Max);
    // The input's live voltage and the output's; none while the channel gives no readings.
    void SetLive(std::optional<QPointF> Live);
    std::optional<QPointF> Live() const { return FLive; }
    void SetAxisTitles(const QString& X, const QString& Y);

    // Arrows move the chosen point by 0.1 V (Shift: 1 V); Ctrl+Left/Right choose another point.
    void KeyCommand(int Key, Qt::KeyboardModifiers Modifiers);

signals:
    void PointEdited();

protected:
    int PointAt(double X, double Y) const override;
    bool DragPointTo(int Index, double X, double Y) override;
    bool EditKey(int Key, Qt::KeyboardModifiers Modifiers) override;
    void DragStarted(int Index) override { Select(Index); }
    void Dragged() override;

private:
    void Redraw();
    // The axes' span: the probe range widened to every point and the live values.
    std::pair<double, double> Span() const;
    double Snap(double V) const;

    std::array<std::array<double, 2>, PointCount> FPoints{}; // [point][0: X, 1: Y]
    int FSelected = -1, FEdited = -1;
    double FProbeMin = 0, FProbeMax = 5;
    std::optional<QPointF> FLive;
    QCPGraph *FCurve, *FChosen, *FIdentity, *FLiveMark;
    QCPCurve* FLiveGuide;
};

class TPageInOutEmulation : public TBasePage {
    Q_OBJECT
public:
    // `Curve` 0 or 1: output 1 or 2.
    TPageInOutEmulation(QWidget* AOwner, TBaseLogic* Logic, TModuleAIO* Module, int Curve);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override {}

    int Curve() const { return FCurve; }
    TCtlLambdaChart* Chart() const { return FChart; }
    QSpinBox* SpEEmulationType() const { return FSpEEmulationType; }
    QDoubleSpinBox* EdPoint(int Point, bool X) const { return FEdPoints[size_t(Point)][X ? 0 : 1]; }
    QLabel* LblInput() const { return FLblInput; }
    QLabel* LblOutput() const { return FLblOutput; }

private:
    // The live marker from the readings, while the channel has them.
    void ShowLive();

    TBaseLogic* FLogic;
    TModuleAIO* FModule;
    int FCurve;
    TCtlLambdaChart* FChart;
    QGroupBox *FGrBEmulation, *FGrBPoints, *FGrBLive;
    QLabel *FLblEmulationType, *FLblPointX, *FLblPointY, *FLblInputName, *FLblOutputName;
    QSpinBox* FSpEEmulationType;
    std::array<std::array<QDoubleSpinBox*, 2>, TCtlLambdaChart::PointCount> FEdPoints{};
    QLabel *FLblInput, *FLblOutput;
};

} // namespace w5
