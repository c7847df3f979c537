/*
 * Shared user-interface helpers: drawn icons, a modal waiting loop, centring and focus helpers,
 * grid sizing and colouring, file-filter selection, and tab switches that a handler can refuse.
 * Disabling a control with a hint creates a TControlOverlay, a label beside the control that shows
 * the hint; TCommonUI keeps these in FControlOverlays and deletes them when the control is enabled
 * again or when TCommonUI is destroyed. TTabChanging is an event filter installed once per tab bar
 * that works out which tab a click, key or wheel step would select and asks OnChanging first;
 * SafeSwitchTab asks the same hook before switching tabs from code. The global CommonUI points to
 * the first TCommonUI constructed until that one is destroyed.
 */
#include "ui/framework/common_ui.h"

#include "services/common.h"
#include "text/rounding.h"
#include "platform/tick_counter.h"
#include "ui/widgets/wait_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace w5 {

// Set by the first TCommonUI constructed and cleared only by that same instance's destructor.
TCommonUI* CommonUI = nullptr;

// ---------------------------------------------------------------- control overlay

// A transparent label over a disabled control that carries the control's "why disabled" hint. It
// lives beside the control (same parent) so that it stays enabled when the control is not, and
// follows the control's geometry and visibility.
class TControlOverlay : public QLabel {
public:
    // With no parent the overlay becomes a child of the control itself; Follow then uses the
    // control's own rect instead of its geometry in the parent.
    explicit TControlOverlay(QWidget* control)
        : QLabel(control->parentWidget() ? control->parentWidget() : control), FControl(control) {
        setObjectName(control->objectName() + QStringLiteral("Overlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        // The filter lets the overlay track the control's moves, resizes, visibility and stacking
        // (see eventFilter).
        control->installEventFilter(this);
        Follow();
    }
    ~TControlOverlay() override {
        if (FControl) FControl->removeEventFilter(this);
    }
    QWidget* Control() const { return FControl; }

    // Keeps the overlay over the control and visible only while the control is not hidden. raise()
    // puts it back on top of its siblings after the control itself has been raised.
    void Follow() {
        if (!FControl) return;
        QWidget* host = parentWidget();
        if (host == FControl) {
            setGeometry(FControl->rect());
        } else {
            setGeometry(FControl->geometry());
        }
        setVisible(!FControl->isHidden());
        raise();
    }

protected:
    // Returns false every time, so the control still receives every event; the filter only
    // watches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FControl) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange: Follow(); break;
            default: break;
            }
        }
        return false;
    }

private:
    // A QPointer, so a control destroyed before its overlay makes Follow and the destructor skip
    // it rather than use a dangling pointer.
    QPointer<QWidget> FControl;
};

// ---------------------------------------------------------------- construction

namespace {
// The "modified" glyph: a red disc with a white pencil stroke, drawn so that no picture file is
// needed.
QIcon ModifiedGlyph() {
    // Adds a 16 px and a 32 px pixmap. Coordinates are given on a 16-unit grid and multiplied by s
    // (1 or 2), so both sizes show the same drawing.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xD0, 0x20, 0x20));
        painter.drawEllipse(QRectF(1 * s, 1 * s, 14 * s, 14 * s));
        painter.setPen(QPen(Qt::white, 2 * s, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5 * s, 11 * s), QPointF(11 * s, 5 * s));
        painter.drawPoint(QPointF(4.5 * s, 11.5 * s));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

TCommonUI::TCommonUI(TCommon& common, QObject* parent) : QObject(parent), FCommon(common) {
    setObjectName(QStringLiteral("CommonUI"));
    FImLShared << ModifiedGlyph();
    // Each busy=true pushes a wait cursor onto Qt's override-cursor stack and each busy=false pops
    // one, so the calls must come in matched pairs.
    FCommon.OnBusyCursor = [](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    };
    // Only the first instance becomes the global; later ones leave it unchanged.
    if (!CommonUI) CommonUI = this;
}

TCommonUI::~TCommonUI() {
    // Cleared first, so no busy-cursor call reaches this object once destruction has begun.
    FCommon.OnBusyCursor = nullptr;
    // Overlays already destroyed give a null data(), and deleting null does nothing.
    for (const QPointer<TControlOverlay>& overlay : FControlOverlays) delete overlay.data();
    if (CommonUI == this) CommonUI = nullptr;
}

// ---------------------------------------------------------------- pictures

QIcon TCommonUI::SvgIcon(const QString& path) {
    // Returns an empty icon when the file cannot be rendered or has no default size. Otherwise
    // each of six pixmap sizes gets the picture scaled with its aspect ratio kept, centred, and
    // framed by a thin translucent grey rectangle.
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return {};
    const QSizeF own = renderer.defaultSize();
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QSizeF fitted = own;
        fitted.scale(size, size, Qt::KeepAspectRatio);
        // Centres the fitted box. Example: a 100x50 picture in a 32 px pixmap fits as 32x16 at (0,
        // 8).
        const QRectF box((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted.width(), fitted.height());
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, box);
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60, 0xA0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// ---------------------------------------------------------------- waiting

bool TCommonUI::Wait(int ms, bool showWaitWindow, bool showProgress) {
    // Without the window this is a plain sleep and always counts as not cancelled.
    if (!showWaitWindow) {
        FCommon.Sleep(ms);
        return true;
    }
    // A window created here is owned by this call and destroyed on return; a window set through
    // SetWaitForm is only borrowed.
    std::unique_ptr<TWaitWindow> created;
    if (!FWaitForm) {
        created = std::make_unique<TWaitWindow>();
        FWaitForm = created.get();
    }
    // Each use below is checked through this QPointer, because the window may be destroyed while
    // the loop sleeps.
    const QPointer<TWaitWindow> form = FWaitForm;
    // Whoever used the window before gives it up: its loop sees the window finished.
    form->Cancel();
    constexpr int Step = 50;
    // With progress the window runs its own timeout and ends when it reports finished or is no
    // longer in use. Without progress the loop itself watches a tick deadline; negative ms count
    // as zero.
    if (showProgress) {
        form->SetTimeout(ms);
        // Short waits (under 2 s) refresh every 200 ms, longer ones every 500 ms.
        form->SetUpdateInterval(ms < 2000 ? 200 : 500);
        form->Start();
        while (form && form->InUse() && !form->Finished()) {
            FCommon.Sleep(Step);
            if (form) form->Update();
        }
    } else {
        form->Show();
        const uint32_t deadline = GetTickCount() + static_cast<uint32_t>(std::max(ms, 0));
        while (form && !form->Finished() && !TickReached(GetTickCount(), deadline)) {
            FCommon.Sleep(Step);
            if (form) form->Update();
        }
    }
    const bool cancelled = form && form->CancelledByUser();
    if (form) form->Cancel();
    // FWaitForm is cleared only if it still points at the window created here, so a window
    // installed during the wait is left in place.
    if (created && FWaitForm == created.get()) FWaitForm = nullptr;
    // True unless the user cancelled; a window destroyed during the wait also gives true.
    return !cancelled;
}

TWaitWindow* TCommonUI::WaitForm() const { return FWaitForm; }

// Passing null cancels the current window and forgets it. Replacing a window that is still in use
// throws ECommonError and keeps the old one.
void TCommonUI::SetWaitForm(TWaitWindow* form) {
    if (form == FWaitForm) return;
    if (!form) {
        if (FWaitForm) FWaitForm->Cancel();
        FWaitForm = nullptr;
        return;
    }
    if (FWaitForm && FWaitForm->InUse())
        throw ECommonError("Cannot change WaitForm, while current one is still in use");
    FWaitForm = form;
}

// ---------------------------------------------------------------- layout helpers

void TCommonUI::CenterControlInParent(QWidget* control, bool fitToSquare) {
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent) return;
    const QRect area = parent->contentsRect();
    // A square side is the smaller of the parent's content width and height, applied before the
    // control is centred.
    if (fitToSquare) {
        const int side = std::min(area.width(), area.height());
        control->resize(side, side);
    }
    control->move(area.left() + (area.width() - control->width()) / 2,
                  area.top() + (area.height() - control->height()) / 2);
}

// Moves all buttons by the same amount, so their spacing is kept and the span they cover together
// is centred. Example: content area 0..300 and buttons spanning 40..140 give shift = 0 + (300 -
// 100) / 2 - 40 = 60.
void TCommonUI::CenterControlsHorizInParent(QWidget* panel, const QList<QWidget*>& buttons) {
    if (!panel || buttons.isEmpty()) return;
    int left = buttons.first()->x();
    int right = buttons.first()->geometry().right() + 1;
    for (const QWidget* b : buttons) {
        left = std::min(left, b->x());
        right = std::max(right, b->geometry().right() + 1);
    }
    const QRect area = panel->contentsRect();
    const int shift = area.left() + (area.width() - (right - left)) / 2 - left;
    for (QWidget* b : buttons) b->move(b->x() + shift, b->y());
}

QWidget* TCommonUI::DialogOwner(QWidget* fallback) {
    // Prefers a visible modal widget, then the visible active window, and falls back to the given
    // widget.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w->isVisible()) return w;
    return fallback;
}

QWidget* TCommonUI::FindParentForm(QWidget* control) { return control ? control->window() : nullptr; }

void TCommonUI::FixScrollBoxContentsSize(QScrollArea* scrollBox) {
    // Makes the scrolled widget exactly the size of the viewport, so nothing scrolls until it is
    // resized again.
    if (scrollBox && scrollBox->widget()) scrollBox->widget()->resize(scrollBox->viewport()->size());
}

// Returns false without moving focus when the control is null, hidden, disabled or takes no focus.
bool TCommonUI::SetFocusControl(QWidget* control) {
    if (!control || !control->isVisible() || !control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus();
    return true;
}

void TCommonUI::SafeSetChecked(QAbstractButton* checkBox, bool checked) {
    if (!checkBox) return;
    // Signals are blocked while the state is set, so no toggled or clicked handler connected to
    // the button runs for this change.
    const QSignalBlocker blocker(checkBox);
    checkBox->setChecked(checked);
}

// The button has no parent, so the caller must place it in a layout or parent it. autoDefault is
// off, so Enter does not press it just because it has focus.
QPushButton* TCommonUI::DialogButton(const char* name, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QWidget* TCommonUI::FindNotebookPage(QStackedWidget* notebook, const QString& name) {
    if (!notebook) return nullptr;
    // Returns the first page whose object name matches exactly, or null.
    for (int i = 0; i < notebook->count(); ++i)
        if (notebook->widget(i)->objectName() == name) return notebook->widget(i);
    return nullptr;
}

// ---------------------------------------------------------------- enabling with hints

void TCommonUI::EnableControls(QWidget* control, bool enable, bool enableChildren, const QString& disabledHint) {
    if (!control) return;
    control->setEnabled(enable);
    if (enableChildren) {
        // Overlays are skipped so that they stay enabled and keep showing their hints over
        // disabled siblings.
        for (QWidget* child : control->findChildren<QWidget*>()) {
            if (!dynamic_cast<TControlOverlay*>(child)) child->setEnabled(enable);
        }
    }
    // Entries whose overlay is already gone are dropped first, so the search below only looks at
    // live overlays.
    std::erase_if(FControlOverlays, [](const QPointer<TControlOverlay>& o) { return o.isNull(); });
    auto it = std::find_if(FControlOverlays.begin(), FControlOverlays.end(),
                           [&](const QPointer<TControlOverlay>& o) { return o->Control() == control; });
    // Enabling deletes the control's overlay, so its disabled hint disappears with it.
    if (enable) {
        if (it != FControlOverlays.end()) {
            delete it->data();
            FControlOverlays.erase(it);
        }
        return;
    }
    // Disabling a whole subtree creates no overlay, and disabledHint is not used then.
    if (enableChildren) return;
    // An existing overlay is reused, and only its tooltip is replaced by the new hint.
    TControlOverlay* overlay = it != FControlOverlays.end() ? it->data() : nullptr;
    if (!overlay) {
        overlay = new TControlOverlay(control);
        FControlOverlays.emplace_back(overlay);
    }
    overlay->setToolTip(disabledHint);
}

void TCommonUI::ResizeControlOverlays() {
    for (const QPointer<TControlOverlay>& overlay : FControlOverlays)
        if (overlay) overlay->Follow();
}

// Only drops overlays under parent from the list; a null parent drops just the destroyed ones.
void TCommonUI::RemoveControlOverlays(QWidget* parent) {
    std::erase_if(FControlOverlays, [&](const QPointer<TControlOverlay>& o) {
        return o.isNull() || (parent && parent->isAncestorOf(o.data()));
    });
}

QLabel* TCommonUI::ControlOverlay(const QWidget* control) const {
    for (const QPointer<TControlOverlay>& overlay : FControlOverlays)
        if (overlay && overlay->Control() == control) return overlay.data();
    return nullptr;
}

int TCommonUI::ControlOverlayCount() const {
    return static_cast<int>(std::count_if(FControlOverlays.begin(), FControlOverlays.end(),
                                          [](const QPointer<TControlOverlay>& o) { return !o.isNull(); }));
}

// ---------------------------------------------------------------- modification mark

void TCommonUI::SetModificationStatus(QAbstractButton* button, bool modified, bool updateImage) const {
    if (!button) return;
    // Modified shows bold red text on the button, and when updateImage is set also the icon stored
    // under ImgModified. Not modified always clears the icon, whatever updateImage is.
    if (modified) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
        QPalette palette = button->palette();
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            palette.setColor(role, Qt::red);
        button->setPalette(palette);
        if (updateImage) button->setIcon(FImLShared.value(ImgModified));
    } else {
        // Empty font and palette resolve to the parent's.
        button->setFont(QFont());
        button->setPalette(QPalette());
        button->setIcon(QIcon());
    }
}

// ---------------------------------------------------------------- tab switches

namespace {
// The tab a keyboard or wheel step selects: the next enabled, visible one in that direction.
int NextSelectableTab(const QTabBar* bar, int from, int step, bool wrap) {
    // Steps at most count times, so a bar with no other selectable tab ends the loop. Example with
    // wrap: count 4, from 3, step 1 gives 0. Without wrap, stepping past either end gives -1, as
    // does coming back to the starting tab.
    const int count = bar->count();
    int index = from;
    for (int pass = 0; pass < count; ++pass) {
        index += step;
        if (wrap) {
            index = (index + count) % count;
        } else if (index < 0 || index >= count) {
            return -1;
        }
        if (bar->isTabEnabled(index) && bar->isTabVisible(index)) return index == from ? -1 : index;
    }
    return -1;
}
} // namespace

// Parented to the bar, so it is destroyed with the bar and Of finds it as a direct child.
TTabChanging::TTabChanging(QTabBar* bar) : QObject(bar), FBar(bar) {
    setObjectName(QStringLiteral("TabChanging"));
    bar->installEventFilter(this);
}

TTabChanging* TTabChanging::Install(QTabBar* bar, TChangingEvent onChanging) {
    if (!bar) return nullptr;
    TTabChanging* hook = Of(bar);
    // Reuses the hook already on the bar, so repeated installs replace OnChanging instead of
    // stacking filters.
    if (!hook) hook = new TTabChanging(bar);
    hook->OnChanging = std::move(onChanging);
    return hook;
}

TTabChanging* TTabChanging::Install(QTabWidget* tabs, TChangingEvent onChanging) {
    if (!tabs) return nullptr;
    TTabChanging* hook = Install(tabs->tabBar(), std::move(onChanging));
    // The tab widget itself switches on Ctrl+Tab and Ctrl+PgUp/PgDn.
    tabs->installEventFilter(hook);
    return hook;
}

TTabChanging* TTabChanging::Of(const QTabBar* bar) {
    return bar ? bar->findChild<TTabChanging*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TTabChanging::AllowChange(const QTabBar* bar, int newIndex) {
    const TTabChanging* hook = Of(bar);
    // A bar with no hook, or a hook with no handler, allows every change.
    if (!hook || !hook->OnChanging) return true;
    bool allow = true;
    hook->OnChanging(newIndex, allow);
    return allow;
}

bool TTabChanging::eventFilter(QObject* watched, QEvent* event) {
    int target = -1;
    const int current = FBar->currentIndex();
    if (watched == FBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left click on an enabled tab counts as a change request.
            if (mouse->button() == Qt::LeftButton) target = FBar->tabAt(mouse->position().toPoint());
            if (target >= 0 && !FBar->isTabEnabled(target)) target = -1;
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool rtl = FBar->isRightToLeft();
            // In right-to-left layouts the arrow keys step the other way.
            if (key->key() == Qt::Key_Left) target = NextSelectableTab(FBar, current, rtl ? 1 : -1, false);
            if (key->key() == Qt::Key_Right) target = NextSelectableTab(FBar, current, rtl ? -1 : 1, false);
            break;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // Vertical wheel steps are used first and horizontal ones otherwise. A positive delta
            // selects the previous tab.
            const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
            if (delta != 0) target = NextSelectableTab(FBar, current, delta > 0 ? -1 : 1, false);
            break;
        }
        default: break;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown)
                target = NextSelectableTab(FBar, current, 1, true);
            if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp)
                target = NextSelectableTab(FBar, current, -1, true);
        }
    }
    if (target < 0 || target == current) return false;
    // Refused: the event never reaches the bar, so nothing changes.
    return !AllowChange(FBar, target);
}

bool TCommonUI::SafeSwitchTab(QTabWidget* tabs, int index, bool withNotify) {
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    // Already on that tab counts as success, and the handler is not asked.
    if (index == tabs->currentIndex()) return true;
    if (!TTabChanging::AllowChange(tabs->tabBar(), index)) return false;
    if (withNotify) {
        tabs->setCurrentIndex(index);
    } else {
        // The tab widget's own page switch hangs on its bar's signal, so only the widget is muted.
        const QSignalBlocker blocker(tabs);
        tabs->setCurrentIndex(index);
    }
    // Checks the index again afterwards, because the switch may not have taken effect.
    return tabs->currentIndex() == index;
}

bool TCommonUI::SafeSwitchTab(QTabBar* tabs, int index, bool withNotify) {
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    if (index == tabs->currentIndex()) return true;
    // With withNotify off, the bar's own currentChanged signal is blocked, so nothing connected to
    // the bar hears of the switch.
    if (!TTabChanging::AllowChange(tabs, index)) return false;
    if (withNotify) {
        tabs->setCurrentIndex(index);
    } else {
        const QSignalBlocker blocker(tabs);
        tabs->setCurrentIndex(index);
    }
    return tabs->currentIndex() == index;
}

bool TCommonUI::SafeSwitchActivePage(QTabWidget* pageControl, QWidget* page, bool withRefresh) {
    if (!pageControl || !page) return false;
    const int index = pageControl->indexOf(page);
    // A hidden page is never switched to, even though its index is valid.
    if (index < 0 || !pageControl->isTabVisible(index)) return false;
    return SafeSwitchTab(pageControl, index, withRefresh);
}

// ---------------------------------------------------------------- grids

QColor TCommonUI::StringGridCorrectionColor(int correction) {
    // Negative corrections go from yellow toward green and positive ones from yellow toward red,
    // by two steps per unit. Example: -1 gives (255,255,0), -50 gives (157,255,0) and 10 gives
    // (255,235,0). The uint8_t cast keeps each shade within 0..255.
    const int64_t c = correction;
    if (c < 0) {
        const int a = static_cast<uint8_t>(-2 * c - 2);
        return QColor(255 - a, 255, 0);
    }
    const int a = static_cast<uint8_t>(2 * c);
    return QColor(255, 255 - a, 0);
}

void TCommonUI::DrawStringGridCorrection(QPainter& painter, QTableWidget* grid, int column, int row, const QRect& rect,
                                         double correction, double scaling) {
    // The scaled correction is rounded and clamped to the int range before it is turned into a
    // colour.
    const auto value = static_cast<int>(ClampRoundToInt(scaling * correction, INT32_MIN, INT32_MAX));
    painter.fillRect(rect, StringGridCorrectionColor(value));
    const QTableWidgetItem* item = grid ? grid->item(row, column) : nullptr;
    // Cells with no item or empty text show only the colour.
    if (!item || item->text().isEmpty()) return;
    painter.save();
    painter.setPen(grid->palette().color(QPalette::Text));
    painter.setFont(grid->font());
    // The text is inset 2 px from the cell's top-left corner.
    const QRect textRect = rect.adjusted(2, 2, 0, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
    painter.restore();
}

namespace {
// A header refuses sizes below its minimum section size (which follows the font), so the minimum
// comes down when a small area has to be shared.
void ResizeSection(QHeaderView* header, int index, int size) {
    size = std::max(size, 0);
    if (size < header->minimumSectionSize()) header->setMinimumSectionSize(size);
    header->resizeSection(index, size);
}

// Sizes sections 0..count-1 so that they fill `total` exactly: equal parts, the remainder going
// one pixel each to the first sections.
void ShareEqually(QHeaderView* header, int sections, int count, int total) {
    // A count of zero or less means the section count. With more sections than count, sections
    // past count get the base size only. Example: total 100 and count 3 give 34, 33 and 33.
    if (count <= 0) count = sections;
    if (count <= 0) return;
    const int base = std::max(total, 0) / count;
    const int rest = std::max(total, 0) % count;
    for (int i = 0; i < sections; ++i) ResizeSection(header, i, base + (i < rest ? 1 : 0));
}
} // namespace

void TCommonUI::ResizeStringGridColumnsEqual(QTableWidget* grid, int count) {
    if (!grid) return;
    ShareEqually(grid->horizontalHeader(), grid->columnCount(), count, grid->viewport()->width());
}

void TCommonUI::ResizeStringGridRowsEqual(QTableWidget* grid, int count) {
    if (!grid) return;
    ShareEqually(grid->verticalHeader(), grid->rowCount(), count, grid->viewport()->height());
}

void TCommonUI::ResizeStringGridColumnsPercent(QTableWidget* grid, const QList<double>& percents) {
    if (!grid) return;
    const int width = grid->viewport()->width();
    double sum = 0;
    int previous = 0;
    // Only columns that have a percentage are sized; the rest keep their widths.
    const int columns = std::min<int>(grid->columnCount(), static_cast<int>(percents.size()));
    for (int i = 0; i < columns; ++i) {
        sum += percents[i];
        // Each boundary comes from the running percentage sum, so rounding errors do not add up
        // from column to column. Example: width 200 with 33, 33 and 34 gives boundaries 66, 132
        // and 200, so widths 66, 66 and 68.
        const int boundary = static_cast<int>(ClampRoundToInt(width * sum / 100.0, 0, INT32_MAX));
        ResizeSection(grid->horizontalHeader(), i, boundary - previous);
        previous = std::max(boundary, previous);
    }
}

// Shares the visible height equally among all rows, then sets the grid font's pixel size to the
// smallest row height minus delta, at least 1. Example: rows of 20 px and a delta of 4 give a 16
// px font.
void TCommonUI::ResizeStringGridRowsEqualFont(QTableWidget* grid, int delta) {
    if (!grid || grid->rowCount() == 0) return;
    ResizeStringGridRowsEqual(grid, grid->rowCount());
    int smallest = grid->rowHeight(0);
    for (int i = 1; i < grid->rowCount(); ++i) smallest = std::min(smallest, grid->rowHeight(i));
    // The headers keep their font: were they to grow with it, the visible height just shared out
    // would shrink.
    for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        QFont own = header->font();
        // Naming the size makes it the header's own; an inherited font would follow the grid's.
        if (own.pixelSize() > 0) {
            own.setPixelSize(own.pixelSize());
        } else {
            own.setPointSizeF(own.pointSizeF());
        }
        header->setFont(own);
    }
    QFont font = grid->font();
    font.setPixelSize(std::max(smallest - delta, 1));
    grid->setFont(font);
}

// ---------------------------------------------------------------- file dialogs

bool TCommonUI::SelectDefaultFileFilter(QFileDialog* dialog, const QString& extension) {
    if (!dialog) return false;
    QString ext = extension;
    // Accepts "*.ddf", ".ddf" or "ddf", all reduced to "ddf", which also becomes the dialog's
    // default suffix.
    if (ext.startsWith(QLatin1String("*."))) ext.remove(0, 2);
    else if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    dialog->setDefaultSuffix(ext);
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    for (const QString& filter : dialog->nameFilters()) {
        // "Configuration files (*.ddf *.ini)"; a bare pattern list has no parentheses.
        const QRegularExpressionMatch m = patterns.match(filter);
        const QString list = m.hasMatch() ? m.captured(1) : filter;
        // Patterns are separated by spaces or semicolons. The first filter holding a pattern equal
        // to the extension, compared case-insensitively, is selected, and the search stops there.
        for (QString pattern : list.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts)) {
            if (pattern.startsWith(QLatin1String("*."))) pattern.remove(0, 2);
            if (pattern.compare(ext, Qt::CaseInsensitive) == 0) {
                dialog->selectNameFilter(filter);
                return true;
            }
        }
    }
    // Returns false when no filter has the extension; the default suffix is still set.
    return false;
}

} // namespace w5
