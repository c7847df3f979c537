#pragma once
// The calibration model page: the model as a chart with the working point, the targets computed
// from the collected maps and the petrol map's load classes; moving, tilting and point editing by
// mouse and keys; the idle model; the corrections in force; reading and writing the model, and the
// fit that "Set model" writes.
//
// While the logic saves changes automatically the edits stay in the chart (a half-dragged point
// must not go to the ECU) until "Write" (Enter) or leaving the page; otherwise every edit goes
// straight into the model variables, and the usual write takes it. What is written is always at
// the model's resolution of 0.1 ms.

#include "ui/framework/base_page.h"
#include "ui/pages/configuration/model_calc.h"
#include "ui/widgets/point_chart.h"

#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QSlider;
class QToolButton;
class QCustomPlot;
class QCPGraph;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

// What the page needs of the program around it.
struct TModelPageContext {
    TBaseLogic* Logic = nullptr;
    TModuleW5* Module = nullptr;
    std::function<bool()> AutoSave;          // the logic saves changes automatically
    std::function<bool()> AutoSaveDisabling; // auto-save is being switched off (its last write)
    std::function<bool()> AuthorizedStandardAction;
    std::function<void()> ClearGasMap;       // the controller's "Clear GAS map", without its question
    std::function<void()> ReadSettings;      // the controller's general read and write
    std::function<void()> WriteSettings;
    std::function<bool()> AskWarranty;       // true: go on
    std::function<void(bool ModelActions, bool FuelAction)> EnableHiddenModelActions;
    std::function<void(bool Active)> RunRpmBeep; // the map page's RPM-band beep, while this page is active
    std::function<void(bool Show, const QString& Message)> ShowStatus;
    std::function<void()> ClearAutoSaveOverride;
    std::function<void()> Beep;
};

// An up/down pair of buttons; `Clicked(0)` is up, `Clicked(1)` down.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QWidget* Parent, const QString& Name);
    QToolButton* Up() const { return FUp; }
    QToolButton* Down() const { return FDown; }
signals:
    void Clicked(int Button);

private:
    QToolButton *FUp, *FDown;
};

// The model chart with its editing. The series are the design's, in its order; the model series
// (`MOD_POINTS`) holds the model being edited.
class TCtlModelChart : public TCtlPointChart {
    Q_OBJECT
public:
    enum TSeries {
        MOD_VLINE, MOD_HLINE, MOD_MULTS, MOD_MAP, MOD_ORIG, MOD_POINTS, MOD_ACTUAL, MOD_REAL, MOD_CHANGE,
        MOD_IDLE, MOD_ADAPT, MOD_MAP_PETROL, MOD_S10, SeriesCount
    };
    explicit TCtlModelChart(QWidget* Parent);

    QCPGraph* Series(TSeries S) const { return FSeries[S]; }

    const TModelPoints& Model() const { return FModel; }
    void SetModel(const TModelPoints& Model);
    int Selected() const { return FChtModelSeries0Idx; }
    void Select(int Index);
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool Value);
    bool PreventModelChanges = false;
    double LocalCalculatedTilt = 0;
    double LeftAxisMax() const;

    // The chart's data, then one replot.
    void SetTargets(const std::vector<TXY>& Targets);
    void SetPetrolClasses(const std::vector<double>& Tb);
    void SetIdle(const TModelPoints& Idle, bool Shown);
    void SetWorkingPoint(double Tb, double Tg);
    void SetRightAxisVisible(bool Visible);
    bool RightAxisVisible() const;
    void SetSeriesVisible(TSeries S, bool Visible);
    void SetBottomMax(double Max);
    void SetSelectionColor(const QColor& Color);
    void SetModelColor(const QColor& Color);
    void Redraw();

    // Edits by the installer: model changed (already in Model()), move and tilt by key, beeps,
    // read (Esc) and write (Enter) are the page's.
    std::function<void()> OnModelChanged;
    std::function<void(bool Up, bool Shift)> OnMoveModel, OnTiltModel;
    std::function<void()> OnBeep;

    // The keyboard commands of the chart (also what a key press runs).
    void KeyCommand(int Key, Qt::KeyboardModifiers Modifiers);

protected:
    int PointAt(double X, double Y) const override;
    bool DragPointTo(int Index, double X, double Y) override;
    bool EditKey(int Key, Qt::KeyboardModifiers Modifiers) override;
    bool EditsLocked() const override { return PreventModelChanges; }
    void DragStarted(int Index) override;
    void Dragged() override { Changed(); }
    // Besides taking a point: Ctrl+click deletes it, a right click beside the line inserts one.
    void MousePress(QMouseEvent* E) override;
    // A release without a chosen point (or with Ctrl) chooses the nearest.
    void MouseRelease(QMouseEvent* E) override;

private:
    void Changed();
    void Beep();

    std::array<QCPGraph*, SeriesCount> FSeries{};
    TModelPoints FModel;
    int FChtModelSeries0Idx = -1;
    int FChtModelSeries0IdxForDelete = -1;
    bool FEditMode = false;
    double FBottomMax = 25;
};

class TPageModel : public TBasePage {
    Q_OBJECT
public:
    TPageModel(QWidget* AOwner, TModelPageContext Context);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    TCtlModelChart* Chart() const { return FChart; }
    const std::vector<TXY>& TargetPoints() const { return FTargets; }

    // Esc and Enter of the model (the hidden model actions) and the chart's buttons.
    void ModelReadAndUpdate();
    void ModelWriteAndUpdate();
    // "Set model": the model fitted to the maps goes into the model variables (the controller
    // writes them and clears the gas map).
    void DoSetModel();
    // The up/down buttons and PageUp/PageDown.
    void MoveModel(bool Up, bool Shift);
    void TiltModel(bool Up, bool Shift);

    // The model as the variables hold it (valid points only).
    TModelPoints ModelFromVariables() const;

private:
    TVariable* U(const QString& Name) const;
    bool AutoSave() const { return FContext.AutoSave && FContext.AutoSave(); }
    void Beep();
    // The edit in the chart: a manual change, and outside auto-save straight into the variables.
    void ModelEdited();
    void SetManualChange(bool Value);
    bool ManualChange() const;
    // The chart's model into the 15 model variables (points past it switched off), at 0.1 ms.
    void CopyModelCoordinates();
    void DrawModelChart(bool RefreshPoints);
    void UpdateModelParameters();
    // Target points (and with `Set` the fitted model); map point counts are remembered.
    void CalculateAndSetModel2(bool Set);
    std::vector<TMapPointData> MapPoints(bool Gas) const;
    void UpdateIdleEdits();
    void UpdateAutoVerify();
    void ShowSelectedPoint();

    TModelPageContext FContext;
    TCtlModelChart* FChart = nullptr;
    QGroupBox *FGrBModel = nullptr, *FGrBIdle = nullptr, *FGrBCorrections = nullptr;
    QLineEdit *FEdtModelMove = nullptr, *FEdtModelTilt = nullptr;
    TUpDown *FUpDModelMove = nullptr, *FUpDModelTilt = nullptr;
    QCheckBox *FChBIdleActive = nullptr, *FChBMultiplier = nullptr, *FChBUseOBD = nullptr;
    std::array<QDoubleSpinBox*, 4> FEdtIdle{};
    QWidget *FPnlIdle = nullptr, *FPnlWarning = nullptr, *FPnlAutoSave = nullptr, *FPnlAutoVerify = nullptr;
    QLabel* FLblSelectedPoint = nullptr; // the chosen model point's Tb and Tg
    QWidget* FPnlRightAxis = nullptr;
    QLabel *FLblWarningCaption = nullptr, *FLblWarningText = nullptr, *FLblAutoVerify = nullptr;
    QPushButton *FBtnWrite = nullptr, *FBtnCancel = nullptr;
    QSlider* FTrBMax = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> FCorrections;
    QLabel *FLblMapCorrs = nullptr, *FLblTred = nullptr, *FLblOSA = nullptr;

    std::vector<TXY> FTargets;
    int FPetrolCount = -1, FGasCount = -1;
    bool FRememberedEdit = false;  // redraw from the variables at the next UpdateUI
    // Read by the worker's write too.
    std::atomic<bool> FManualWrite{false}, FStandardPending{false};
    uint32_t FSelectionTick = 0, FWarningTick = 0;
    bool FWarningBlink = false, FSelectionRed = false;
    // The chart's model is read by the worker's write (auto-save) too.
    mutable std::mutex FModelMutex;
    TModelPoints FModelForWrite;
};

} // namespace w5
