#pragma once
// The recorder view: the data recorder's buffer as a strip chart that scrolls horizontally, with
// up to eight channels in four bands, a scale column, and a value panel with the eight channels'
// values at the newest sample while recording, or at a movable review cursor otherwise.
//
// The chart draws from copies the recorder takes under its lock (a window of the buffer, reduced
// to per-column minimum and maximum when more samples than pixels are visible), so painting
// never holds the recorder while the worker adds samples, and an hour draws as fast as a minute.

#include "recorder/data_recorder.h"

#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QScrollBar;
class QToolButton;
class QTimer;
class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;

namespace w5 {

class TRecorderScale;

struct TRecorderValueInfo {
    bool HasRec = false;
    TVariableRec ARec;          // the channel shown in the slot (a copy)
    int AIndex = -1;            // its column in the current variable list
    QWidget* APanel = nullptr;  // PnlValue_RecN
    QLabel* AValue = nullptr;   // PnlValueDesc_RecN
    QWidget* BPanel = nullptr;  // PnlDesc_RecN
    QToolButton* BDesc = nullptr; // SpBValueDesc_RecN
    QLabel* Marker = nullptr;   // ImgMarker_RecN
    QCheckBox* CAllow = nullptr; // ChBValueAllow_RecN, hidden: no OBD channel is offered
};

class TCtlRecorderView : public QWidget, public IRecorderView {
    Q_OBJECT
public:
    TCtlRecorderView(QWidget* Parent, TDataRecorder* Recorder, QAction* ResetAction);
    ~TCtlRecorderView() override;

    // IRecorderView
    void RefreshView(bool FullRepaint, bool MayChangePosition) override;
    void RefreshValues() override;
    void RequireRefresh() override { FRefreshRequired = true; }
    void GetVariablesOrder(TRecorderOrder& Order) override;
    void SetVariablesOrder(const TRecorderOrder& Order) override;

    void RefreshValueLabels();
    void RetranslateUI();
    void UpdateControlSize();

    // Samples per pixel: 1 shows one sample per pixel column, larger values show more, a
    // fraction spreads one sample over several columns.
    double Zoom() const { return FZoom; }
    void SetZoom(double SamplesPerPixel);
    void ZoomIn() { SetZoom(FZoom / 2); }
    void ZoomOut() { SetZoom(FZoom * 2); }
    // The whole recording across the chart's width.
    void FitToWidth();
    // First sample shown, and how many the chart is wide.
    int ScrollPosition() const;
    void SetScrollPosition(int Sample);
    int VisibleSamples() const;

    // Review mode: neither recording nor replaying.
    bool ReviewMode() const;
    // The sample under the review cursor: always one the buffer holds (0 when it is empty).
    int ReviewSample() const;
    void SetReviewSample(int Sample);
    // The review cursor's pixel column inside the chart.
    int ReviewPixel() const { return PixelOfSample(ReviewSample()); }

    // Replay: the cursor walks through the recording one sample per tick, scrolling along.
    void StartReplay();
    void StopReplay();
    bool Replaying() const;

    const TRecorderValueInfo& Slot(int Index) const { return FSlots.at(size_t(Index)); }
    // The channel menu of a slot (built afresh each time), and choosing an entry of it.
    QMenu* ChannelMenu(int Slot);
    void SelectChannel(int Slot, int Index);
    QLabel* LblTimeValue() const { return FLblTimeValue; }
    QLabel* LblTimeCaption() const { return FLblTimeCaption; }
    void ToggleTimeDisplay();
    QCustomPlot* Chart() const { return FChart; }
    QWidget* PnlValues() const { return FPnlValues; }
    QWidget* PnlMain() const { return FPnlMain; }

    // The variable whose texts (description, unit, hint) and display format stand for a channel:
    // the channels record the device state, whose variables carry no translated texts; the
    // program answers with the UI state's variable of the same name. Unset: the channel itself.
    std::function<const TVariable*(const QString& Name)> OnTextsOf;
    // The English description of a channel where its variable has none of its own (empty: none).
    std::function<QString(const QString& Name)> OnDescriptionOf;
    const TVariable* Texts(const TVariableRec& Rec) const { return TextsOf(Rec); }
    // A channel's caption with its unit as the value slots show it: "Gas pressure [bar]".
    QString ChannelCaption(const TVariable* Channel) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    const TVariable* TextsOf(const TVariableRec& Rec) const;
    QString DescriptionOf(const TVariableRec& Rec) const;
    void BuildSlots();
    void RewriteSlotTexts();
    void UpdateFonts();
    void Redraw();
    void ShowValues(int Sample);
    void ResizeView(bool MayChangePosition);
    QStringList SlotNames() const;
    int ChartWidth() const;
    int SampleAtPixel(int Pixel) const;
    int PixelOfSample(int Sample) const;
    int LastSample() const;
    // Moves the cursor to the sample under pixel column `Pixel` and shows its values.
    void PutCursorAt(int Pixel);

    TDataRecorder* FRecorder;
    QAction* FResetAction;
    QWidget* FPnlMain = nullptr;
    QWidget* FPnlValues = nullptr;
    QCustomPlot* FChart = nullptr;
    QScrollBar* FScroll = nullptr;
    TRecorderScale* FScale = nullptr;
    QLabel* FLblTimeCaption = nullptr;
    QLabel* FLblTimeValue = nullptr;
    QTimer* FReplayTimer = nullptr;
    std::array<TRecorderValueInfo, RECORDER_VIEW_PANELS> FSlots;
    std::array<QCPGraph*, RECORDER_VIEW_PANELS> FGraphs{};
    QCPItemStraightLine* FPositionLine = nullptr;
    QCPItemStraightLine* FCursorLine = nullptr;
    QCPGraph* FGasGraph = nullptr;
    QCPGraph* FBlockGraph = nullptr;

    double FZoom = 1;
    int FReviewSample = 0;          // the cursor's sample; it moves with the data, not the screen
    int FLastReviewPosition = -1;   // cursor sample at the last drawing
    bool FWasRecording = false;
    bool FFitted = false;           // the zoom is the one that shows the whole recording
    bool FReviewDragging = false;
    int FReviewDragDeltaX = 0;
    int FLastPosition = -1;
    int FLastDataCount = -1;
    bool FRefreshRequired = false;
    bool FShowRecordingTime = true;
};

} // namespace w5
