#pragma once
// Keeps a window proportional to the size it was designed at: it remembers the designed position,
// size and font height of every named widget below a target and, whenever the target's size
// changes, scales them all by the target's width and height factors (fonts by the smaller one).
//
// Under Qt layouts:
// - The designed sizes are the ones of the first layout. A form that has never been shown has
//   not been laid out (its widgets still have Qt's default sizes), so the recording waits for the
//   form's first showing, which lays it out at its designed size; a maximise arrives afterwards.
// - The target's own size drives the scaling: a target inside the form changes size also when
//   a panel beside it does, without the form resizing.
// - Widgets whose geometry a layout manages count as aligned to their parent: the layout sizes
//   and places them. What a layout cannot scale is a fixed width or height (a designed pixel
//   size the layout must keep): the helper scales that instead, unless the program has set
//   another one since, which is then the program's to keep.
// - The parts Qt builds inside its own widgets ("qt_..." names: viewports, scroll bars, tab
//   bars) are never recorded: Qt places them. Nor are the windows the form owns (its dialogs):
//   each keeps its own proportions.
// - A font keeps the unit it was given in (points or pixels), so code that reads point sizes
//   still can.
// - Once recorded, the form's minimum size is kept: scaled fixed sizes would otherwise raise it
//   to the present size and the window could never be made smaller again.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace w5 {

struct TResizeInfo {
    QPointer<QWidget> Control;
    QSize MinimumSize, MaximumSize; // the widget's size constraints
    QSize FixedSize{-1, -1};        // the fixed width and height the helper gave last (-1: none)
    int FontHeight = 0;             // negative: character height in pixels
    double PointSize = 0;           // the font's size in points; 0: it was given in pixels
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool CanUpdateSize = true;
    bool CanUpdateLocation = true;
    // Sized by a layout or by its own text: never resized by the helper.
    bool AutoSize() const;
    // Placed by a layout: never moved by the helper either.
    bool LayoutManaged() const;
    bool FixedWidth() const { return MinimumSize.width() == MaximumSize.width(); }
    bool FixedHeight() const { return MinimumSize.height() == MaximumSize.height(); }
};

class TResizeInfoList {
public:
    int IndexOf(const QWidget* Control) const;
    TResizeInfo* Add(QWidget* Control);
    int Count() const { return static_cast<int>(FItems.size()); }
    TResizeInfo& operator[](int i) { return *FItems.at(static_cast<size_t>(i)); }
    const TResizeInfo& operator[](int i) const { return *FItems.at(static_cast<size_t>(i)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TResizeInfo>> FItems;
};

enum TResizeChildrenPolicy { rcpPreferControls, rcpComponents, rcpControls };

class TResizeHelper : public QObject {
    Q_OBJECT
public:
    // The helper belongs to `owner`; the window above it (or `owner` itself) is the parent form.
    explicit TResizeHelper(QWidget* owner);
    ~TResizeHelper() override;

    QWidget* Target() const { return FTarget; }
    void SetTarget(QWidget* Value);
    void SetControlInfo(QWidget* Control);
    TResizeInfo* GetControlInfo(QWidget* Control);
    void UpdateTarget();
    void AddIgnoredControl(QWidget* Control, bool CanUpdateLocation, bool CanUpdateSize);

    bool AutoFormCreate() const { return FAutoFormCreate; }
    void SetAutoFormCreate(bool Value);
    bool AutoFormResize() const { return FAutoFormResize; }
    void SetAutoFormResize(bool Value) { FAutoFormResize = Value; }
    bool AutoFormShow() const { return FAutoFormShow; }
    void SetAutoFormShow(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool IgnoreNonameControls() const { return FIgnoreNonameControls; }
    void SetIgnoreNonameControls(bool Value) { FIgnoreNonameControls = Value; }
    TResizeChildrenPolicy ResizeChildrenPolicy() const { return FResizeChildrenPolicy; }
    void SetResizeChildrenPolicy(TResizeChildrenPolicy Value) { FResizeChildrenPolicy = Value; }
    int MainScreenWidth();
    int MainScreenHeight();
    double WidthScale() const { return FWidthScale; }
    double HeightScale() const { return FHeightScale; }
    double FontScale() const { return FFontScale; }

    // The font height a recorded height takes at `scale`: halves to even, never 0.
    static int ScaledFontHeight(int RecordedHeight, double Scale);

    std::function<void()> OnAfterCreate, OnAfterResize, OnAfterShow;
    std::function<void(TResizeInfo&, int NewHeight)> OnUpdateControlFont;
    std::function<void(TResizeInfo&)> OnUpdateControlLocation, OnUpdateControlSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Record(QWidget* Control);
    // Records the target and everything below it, once the form has been laid out.
    void RecordTarget();
    bool Restricted(const QWidget* Control, bool size) const;
    void Place(TResizeInfo& info);
    // Scales the fixed width and height of a widget whose place a layout decides.
    bool ScaleFixedSize(TResizeInfo& info);

    bool FAutoFormCreate = true;
    bool FAutoFormResize = true;
    bool FAutoFormShow = false;
    QPointer<QWidget> FParentForm;
    bool FEnabled = true;
    bool FIgnoreNonameControls = true;
    double FWidthScale = 1.0, FHeightScale = 1.0, FFontScale = 1.0;
    TResizeInfoList FResizeInfos;
    TResizeInfoList FIgnoredControls;
    QPointer<QWidget> FTarget;
    bool FRecordPending = false; // the target waits for the form's first showing to be recorded
    bool FFormShown = false;
    bool FResizing = false;
    bool FDestroying = false;
    int FMainScreenWidth = 0, FMainScreenHeight = 0;
    TResizeChildrenPolicy FResizeChildrenPolicy = rcpPreferControls;
};

} // namespace w5
