#pragma once
// The widget side of the application-wide services: waiting with a wait window, the shared image
// list, and the small helpers pages and windows use (centring, enabling with a hint that still
// shows, the "modified" mark, tab switches that a page may refuse, grid colouring and sizing,
// file-dialog filters). TCommon keeps everything that needs no widgets; this class adds the rest
// and is created right after it (global `CommonUI`).

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QObject>

#include <functional>
#include <stdexcept>
#include <vector>

class QAbstractButton;
class QColor;
class QFileDialog;
class QLabel;
class QPainter;
class QRect;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace w5 {

class TCommon;
class TControlOverlay;
class TWaitWindow;

class ECommonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Indexes into ImLShared().
constexpr int ImgModified = 0;

class TCommonUI : public QObject {
    Q_OBJECT
public:
    // Installs the busy cursor for TCommon::Sleep(…, changeCursor) while it lives.
    explicit TCommonUI(TCommon& common, QObject* parent = nullptr);
    ~TCommonUI() override;

    // --- Waiting ---
    // Without the window a plain TCommon::Sleep. With it: the wait window in use (or a temporary
    // one) is cancelled from any previous use, then either runs its progress display over `ms`
    // (update interval 200 ms below 2 s, else 500 ms) until it reports finished, or is shown
    // until `ms` have passed; events are processed throughout. The window is cancelled at the end
    // (and freed when it was created here). False when the user pressed Cancel.
    bool Wait(int ms, bool showWaitWindow = false, bool showProgress = false);
    TWaitWindow* WaitForm() const;
    // Throws ECommonError when a different window is assigned while the current one is in use;
    // nullptr cancels the one in use.
    void SetWaitForm(TWaitWindow* form);

    // --- Shared images (image 0: the "modified" glyph) ---
    const QList<QIcon>& ImLShared() const { return FImLShared; }
    // A picture file drawn as SVG (a language's flag) as an icon: rendered at the menu, button and
    // tool-bar sizes, keeping its proportions in a square with a thin frame so that a light
    // picture stays visible on a light menu. A null icon when the file is missing or not SVG.
    static QIcon SvgIcon(const QString& path);

    // --- Layout helpers ---
    // Optionally makes the control a square of its parent's smaller side, then centres it.
    static void CenterControlInParent(QWidget* control, bool fitToSquare);
    // Moves the buttons together so that their span (leftmost left to rightmost right edge) is
    // centred in the panel.
    static void CenterControlsHorizInParent(QWidget* panel, const QList<QWidget*>& buttons);
    static QWidget* FindParentForm(QWidget* control);
    // The window a new dialog or message box belongs to: the modal dialog in front, else the
    // active window, else `fallback`. A window that is hidden (closed and waiting for deletion)
    // never owns one: the dialog would die with it while it runs.
    static QWidget* DialogOwner(QWidget* fallback = nullptr);
    // Gives the scroll area's contents the area's visible width and height.
    static void FixScrollBoxContentsSize(QScrollArea* scrollBox);
    // Focuses the control when it and all its parents are visible and enabled and it takes focus.
    static bool SetFocusControl(QWidget* control);
    // Sets the check mark without running the button's handlers.
    static void SafeSetChecked(QAbstractButton* checkBox, bool checked);
    // A dialog's push button named `name` (for the tests and the history) that Enter does not
    // press unless it has the focus.
    static QPushButton* DialogButton(const char* name, const QString& text);
    // The page of a stacked widget with that object name, or nullptr.
    static QWidget* FindNotebookPage(QStackedWidget* notebook, const QString& name);

    // --- Enabling with hints ---
    // Enables or disables the control; with `enableChildren` every child widget gets the same
    // state explicitly. Disabling without children lays a transparent label over the control that
    // carries `disabledHint` as its tool tip (a disabled control's own hint is easy to miss, and
    // its parent may be disabled too); the label follows the control's geometry. Enabling removes
    // and frees the label; disabling again only changes its hint.
    void EnableControls(QWidget* control, bool enable, bool enableChildren, const QString& disabledHint = {});
    // Moves every overlay onto its control's current bounds.
    void ResizeControlOverlays();
    // Forgets (without freeing) the overlays lying inside `parent`, which is about to free them.
    void RemoveControlOverlays(QWidget* parent);
    QLabel* ControlOverlay(const QWidget* control) const;
    int ControlOverlayCount() const;

    // --- Modification mark ---
    // Modified: bold red caption and, with `updateImage`, the "modified" glyph. Otherwise the
    // parent's font and colours and no glyph.
    void SetModificationStatus(QAbstractButton* button, bool modified, bool updateImage = true) const;

    // --- Tab switches ---
    // Switches like a click would: the control's TTabChanging hook is asked first and may refuse.
    // With `withNotify` the change is announced (currentChanged); otherwise the index is set
    // silently. True when the wanted tab is current afterwards.
    static bool SafeSwitchTab(QTabWidget* tabs, int index, bool withNotify);
    static bool SafeSwitchTab(QTabBar* tabs, int index, bool withNotify);
    // The same for a page; a hidden page cannot be switched to.
    static bool SafeSwitchActivePage(QTabWidget* pageControl, QWidget* page, bool withRefresh);

    // --- Grids ---
    // The colour of a correction value: below 0 from yellow to green, from 0 on from yellow to
    // red; the byte arithmetic wraps, so callers scale the value into -128..127.
    static QColor StringGridCorrectionColor(int correction);
    // Fills the cell with the colour of scaling × correction (rounded) and writes the cell's text
    // at its top left corner + 2 pixels.
    static void DrawStringGridCorrection(QPainter& painter, QTableWidget* grid, int column, int row, const QRect& rect,
                                         double correction, double scaling);
    // Share the visible width (height) among `count` columns (rows; 0: all of them): each gets an
    // equal part, the first ones one pixel more until the whole width is used.
    static void ResizeStringGridColumnsEqual(QTableWidget* grid, int count = 0);
    static void ResizeStringGridRowsEqual(QTableWidget* grid, int count = 0);
    // Column i gets percents[i] % of the visible width; the boundaries are rounded, not the widths,
    // so percentages summing to 100 fill the width exactly.
    static void ResizeStringGridColumnsPercent(QTableWidget* grid, const QList<double>& percents);
    // Rows share the height equally and the grid's font takes the row height less `delta` pixels.
    static void ResizeStringGridRowsEqualFont(QTableWidget* grid, int delta);

    // --- File dialogs ---
    // Selects the name filter one of whose patterns is "*.<extension>" (case-insensitive) and makes
    // the extension the default suffix. False when no filter has it (the suffix is set anyway).
    static bool SelectDefaultFileFilter(QFileDialog* dialog, const QString& extension);

private:
    TCommon& FCommon;
    QPointer<TWaitWindow> FWaitForm;
    QList<QIcon> FImLShared;
    // Owned: freed when their control is enabled again or when this object goes.
    std::vector<QPointer<TControlOverlay>> FControlOverlays;
};

// Lets a page refuse a tab change before it happens, whether the user clicks a tab or the program
// switches with TCommonUI::SafeSwitchTab. One per tab bar; it belongs to the bar.
class TTabChanging : public QObject {
    Q_OBJECT
public:
    using TChangingEvent = std::function<void(int newIndex, bool& allowChange)>;
    // Installs (or replaces) the hook of a tab bar or a tab widget's bar.
    static TTabChanging* Install(QTabBar* bar, TChangingEvent onChanging);
    static TTabChanging* Install(QTabWidget* tabs, TChangingEvent onChanging);
    static TTabChanging* Of(const QTabBar* bar);
    // True when there is no hook or the hook allows the change.
    static bool AllowChange(const QTabBar* bar, int newIndex);

    TChangingEvent OnChanging;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TTabChanging(QTabBar* bar);
    QTabBar* FBar;
};

extern TCommonUI* CommonUI;

} // namespace w5
