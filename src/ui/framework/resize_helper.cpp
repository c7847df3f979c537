#include "ui/framework/resize_helper.h"

#include "text/rounding.h"

#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <cmath>

namespace w5 {

namespace {

// QLayout::indexOf looks at the layout's own items only; a widget in a row or column nested in
// the parent's layout is laid out by it all the same.
bool LayoutHolds(const QLayout* Layout, const QWidget* Control) {
    for (int i = 0; i < Layout->count(); ++i) {
        QLayoutItem* item = Layout->itemAt(i);
        if (item->widget() == Control) return true;
        if (const QLayout* nested = item->layout(); nested && LayoutHolds(nested, Control)) return true;
    }
    return false;
}

} // namespace

bool TResizeInfo::LayoutManaged() const {
    QWidget* parent = Control ? Control->parentWidget() : nullptr;
    return parent && parent->layout() && LayoutHolds(parent->layout(), Control);
}

bool TResizeInfo::AutoSize() const {
    if (!Control) return false;
    if (LayoutManaged()) return true;
    return qobject_cast<QLabel*>(Control) && Control->property("autoSize").toBool();
}

int TResizeInfoList::IndexOf(const QWidget* Control) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Control == Control) return static_cast<int>(i);
    return -1;
}

TResizeInfo* TResizeInfoList::Add(QWidget* Control) {
    FItems.push_back(std::make_unique<TResizeInfo>());
    FItems.back()->Control = Control;
    return FItems.back().get();
}

TResizeHelper::TResizeHelper(QWidget* owner) : QObject(owner) {
    FParentForm = owner ? owner->window() : nullptr;
    if (FParentForm) FParentForm->installEventFilter(this);
}

TResizeHelper::~TResizeHelper() {
    FDestroying = true;
    if (FParentForm) FParentForm->removeEventFilter(this);
}

void TResizeHelper::SetAutoFormCreate(bool Value) {
    FAutoFormCreate = Value;
    if (Value) FAutoFormShow = false;
}

void TResizeHelper::SetAutoFormShow(bool Value) {
    FAutoFormShow = Value;
    if (Value) FAutoFormCreate = false;
}

int TResizeHelper::MainScreenWidth() {
    if (FMainScreenWidth == 0)
        if (QScreen* s = QGuiApplication::primaryScreen()) FMainScreenWidth = s->size().width();
    return FMainScreenWidth;
}

int TResizeHelper::MainScreenHeight() {
    if (FMainScreenHeight == 0)
        if (QScreen* s = QGuiApplication::primaryScreen()) FMainScreenHeight = s->size().height();
    return FMainScreenHeight;
}

void TResizeHelper::SetTarget(QWidget* Value) {
    if (Value == FTarget) return;
    if (FTarget && FTarget != FParentForm) FTarget->removeEventFilter(this);
    FResizeInfos.Clear();
    FTarget = Value;
    FRecordPending = false;
    if (!Value) return;
    if (Value != FParentForm) Value->installEventFilter(this);
    if (FParentForm && !FFormShown && !FParentForm->isVisible()) FRecordPending = true;
    else RecordTarget();
}

void TResizeHelper::RecordTarget() {
    FRecordPending = false;
    SetControlInfo(FTarget);
    // Recorded at its present size: that is the designed layout, at factors of 1.
    FWidthScale = FHeightScale = FFontScale = 1.0;
    if (FParentForm) {
        // Naming the present minimum makes it the form's own (Qt takes a repeated value as no
        // change and would leave the minimum to the layout).
        const QSize designed = FParentForm->minimumSize();
        FParentForm->setMinimumSize(0, 0);
        FParentForm->setMinimumSize(designed);
    }
}

TResizeInfo* TResizeHelper::GetControlInfo(QWidget* Control) {
    const int i = FResizeInfos.IndexOf(Control);
    return i < 0 ? nullptr : &FResizeInfos[i];
}

void TResizeHelper::Record(QWidget* c) {
    TResizeInfo* info = GetControlInfo(c);
    if (!info) info = FResizeInfos.Add(c);
    info->MinimumSize = c->minimumSize();
    info->MaximumSize = c->maximumSize();
    info->FixedSize = QSize(info->FixedWidth() ? info->MinimumSize.width() : -1,
                            info->FixedHeight() ? info->MinimumSize.height() : -1);
    info->FontHeight = -QFontInfo(c->font()).pixelSize();
    info->PointSize = c->font().pixelSize() > 0 ? 0 : c->font().pointSizeF();
    info->Left = c->x();
    info->Top = c->y();
    info->Width = c->width();
    info->Height = c->height();
    info->CanUpdateSize = true;
    info->CanUpdateLocation = true;
}

void TResizeHelper::SetControlInfo(QWidget* Control) {
    if (!Control) return;
    // What Qt builds inside its own widgets (a scroll area's viewport, a spin box's line edit, a
    // tab widget's bar) is Qt's to place and size; Qt names those parts "qt_...".
    if (Control->objectName().startsWith(QLatin1String("qt_"))) return;
    // A dialog or window the form owns is a form of its own, with its own proportions.
    if (Control != FTarget && Control->isWindow()) return;
    if (Control->objectName().isEmpty() && FIgnoreNonameControls) return;
    Record(Control);

    const auto* tabs = qobject_cast<QTabWidget*>(Control);
    const auto* stack = qobject_cast<QStackedWidget*>(Control);
    const bool notebook = tabs || stack;
    if (FResizeChildrenPolicy == rcpComponents || (FResizeChildrenPolicy == rcpPreferControls && notebook)) {
        if (notebook) {
            // A notebook's pages are what it owns; unnamed pages take the notebook's name.
            const int count = tabs ? tabs->count() : stack->count();
            for (int i = 0; i < count; ++i) {
                QWidget* page = tabs ? tabs->widget(i) : stack->widget(i);
                if (page->objectName().isEmpty())
                    page->setObjectName(Control->objectName() + QLatin1Char('_') +
                                        (tabs ? tabs->tabText(i) : QString::number(i)));
                SetControlInfo(page);
            }
        } else {
            for (QWidget* child : Control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                SetControlInfo(child);
        }
        return;
    }
    for (QWidget* child : Control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) SetControlInfo(child);
}

void TResizeHelper::AddIgnoredControl(QWidget* Control, bool CanUpdateLocation, bool CanUpdateSize) {
    if (!Control || FIgnoredControls.IndexOf(Control) >= 0) return;
    TResizeInfo* info = FIgnoredControls.Add(Control);
    info->CanUpdateLocation = CanUpdateLocation;
    info->CanUpdateSize = CanUpdateSize;
    if (!CanUpdateSize) {
        // Pin the font size, or the scaled font of its parent would reach it by inheritance.
        QFont f = Control->font();
        if (f.pixelSize() > 0) f.setPixelSize(f.pixelSize());
        else f.setPointSizeF(f.pointSizeF());
        Control->setFont(f);
    }
}

bool TResizeHelper::Restricted(const QWidget* Control, bool size) const {
    const int i = FIgnoredControls.IndexOf(Control);
    if (i < 0) return false;
    return size ? !FIgnoredControls[i].CanUpdateSize : !FIgnoredControls[i].CanUpdateLocation;
}

int TResizeHelper::ScaledFontHeight(int RecordedHeight, double Scale) {
    const double product = RecordedHeight * Scale;
    int h = static_cast<int>(ClampRoundToInt(product, -100000, 100000));
    if (h == 0) h = product < 0 ? -1 : 1;
    return h;
}

void TResizeHelper::Place(TResizeInfo& info) {
    QWidget* c = info.Control;
    if (!c || c == FTarget || Restricted(c, false) || info.LayoutManaged()) return;
    c->move(static_cast<int>(std::trunc(info.Left * FWidthScale + 0.5)),
            static_cast<int>(std::trunc(info.Top * FHeightScale + 0.5)));
    if (OnUpdateControlLocation) OnUpdateControlLocation(info);
}

bool TResizeHelper::ScaleFixedSize(TResizeInfo& info) {
    QWidget* c = info.Control;
    bool changed = false;
    // Only while the widget still has the size the helper gave it: one the program has set since
    // (to fit a text, or a share of the window) is the program's.
    if (info.FixedSize.width() >= 0 && c->minimumWidth() == info.FixedSize.width() &&
        c->maximumWidth() == info.FixedSize.width()) {
        const int w = static_cast<int>(std::trunc(info.MinimumSize.width() * FWidthScale + 0.5));
        if (w != info.FixedSize.width()) {
            c->setFixedWidth(w);
            info.FixedSize.setWidth(w);
            changed = true;
        }
    }
    if (info.FixedSize.height() >= 0 && c->minimumHeight() == info.FixedSize.height() &&
        c->maximumHeight() == info.FixedSize.height()) {
        const int h = static_cast<int>(std::trunc(info.MinimumSize.height() * FHeightScale + 0.5));
        if (h != info.FixedSize.height()) {
            c->setFixedHeight(h);
            info.FixedSize.setHeight(h);
            changed = true;
        }
    }
    return changed;
}

void TResizeHelper::UpdateTarget() {
    if (FResizing || !FTarget || !FEnabled || FDestroying) return;
    TResizeInfo* targetInfo = GetControlInfo(FTarget);
    if (!targetInfo || targetInfo->Width <= 0 || targetInfo->Height <= 0) return;
    const double widthScale = double(FTarget->width()) / targetInfo->Width;
    const double heightScale = double(FTarget->height()) / targetInfo->Height;
    // At the factors of the last update every widget already has its size and font; a font or
    // fixed size the program has set since (a grid's font fitted to its rows) stays.
    if (widthScale == FWidthScale && heightScale == FHeightScale) return;
    FResizing = true;
    struct TGuard {
        TResizeHelper* h;
        QWidget* target;
        ~TGuard() {
            if (target) target->setUpdatesEnabled(true);
            h->FResizing = false;
        }
    } guard{this, FTarget};

    FWidthScale = widthScale;
    FHeightScale = heightScale;
    FFontScale = std::min(FWidthScale, FHeightScale);
    // One repaint at the end instead of one per widget.
    FTarget->setUpdatesEnabled(false);

    for (int i = 0; i < FResizeInfos.Count(); ++i) {
        TResizeInfo& info = FResizeInfos[i];
        QWidget* c = info.Control;
        if (!c) continue;
        if (c != FTarget && !Restricted(c, true)) {
            bool resized = ScaleFixedSize(info);
            if (!info.AutoSize()) {
                c->resize(static_cast<int>(std::trunc(info.Width * FWidthScale + 0.5)),
                          static_cast<int>(std::trunc(info.Height * FHeightScale + 0.5)));
                resized = true;
            }
            if (resized && OnUpdateControlSize) OnUpdateControlSize(info);
        }
        Place(info);
    }
    for (int i = 0; i < FResizeInfos.Count(); ++i) {
        TResizeInfo& info = FResizeInfos[i];
        QWidget* c = info.Control;
        if (!c) continue;
        if (!Restricted(c, true) && info.FontHeight != 0) {
            const int height = ScaledFontHeight(info.FontHeight, FFontScale);
            QFont f = c->font();
            // A size in points stays one, in the proportion the pixel height took.
            if (info.PointSize > 0) f.setPointSizeF(info.PointSize * height / info.FontHeight);
            else f.setPixelSize(std::abs(height));
            c->setFont(f);
            if (OnUpdateControlFont) OnUpdateControlFont(info, height);
        }
        Place(info);
    }
}

bool TResizeHelper::eventFilter(QObject* watched, QEvent* event) {
    if (!FEnabled || FDestroying) return QObject::eventFilter(watched, event);
    if (watched == FParentForm) {
        switch (event->type()) {
        case QEvent::Polish:
            if (FAutoFormCreate && !FTarget) {
                SetTarget(FParentForm);
                if (OnAfterCreate) OnAfterCreate();
            }
            break;
        case QEvent::Show:
            // By its show event the form and everything in it have been laid out.
            FFormShown = true;
            if (FAutoFormShow) {
                SetTarget(FParentForm);
                if (OnAfterShow) OnAfterShow();
            }
            if (FRecordPending) RecordTarget();
            break;
        case QEvent::Resize:
            if (FAutoFormResize) {
                if (FTarget == FParentForm) UpdateTarget();
                if (OnAfterResize) OnAfterResize();
            }
            break;
        default:
            break;
        }
    } else if (watched == FTarget && event->type() == QEvent::Resize && FAutoFormResize) {
        UpdateTarget();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace w5
