/*
 * Keeps, for each control, one handler per event name and connects the widget's matching signal to
 * it lazily. For hands out the single TControlEvents child of a control, found by its object name.
 * SetHandler first asks EventKind whether the control has the named event, then Connect hooks a
 * widget signal once per name. Every firing goes through Fire, which looks up the handler stored
 * at that moment, so replacing a handler needs no reconnection and an empty handler makes Fire do
 * nothing.
 */
#include "ui/framework/control_events.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace w5 {

namespace {
// Object name by which Existing finds the event set among the control's direct children; For
// relies on it so that a control never gets two.
const char* const kEventsName = "w5ControlEvents";

bool IsChangeName(const QString& n) { return n == QLatin1String("OnChange"); }
bool IsClickName(const QString& n) { return n == QLatin1String("OnClick"); }

// A widget signal named like the event ("toggled"), for controls of our own making.
int FindSignal(const QObject* o, const QString& name) {
    // Searches the whole meta-object, inherited signals included, and returns the first signal
    // whose bare name matches, whatever its parameters; -1 when none does.
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && QString::fromLatin1(m.name()) == name) return i;
    }
    return -1;
}

// Up-down controls of our own declare `upDownClicked(int button)`.
int UpDownSignal(const QObject* o) { return o->metaObject()->indexOfSignal("upDownClicked(int)"); }
} // namespace

// Parented to the control, so it is freed together with it.
TControlEvents::TControlEvents(QWidget* control) : QObject(control), FControl(control) {
    setObjectName(QLatin1String(kEventsName));
}

// A null control gives null; otherwise the existing event set is reused, so each control has at
// most one.
TControlEvents* TControlEvents::For(QWidget* control) {
    if (!control) return nullptr;
    if (TControlEvents* existing = Existing(control)) return existing;
    return new TControlEvents(control);
}

TControlEvents* TControlEvents::Existing(const QWidget* control) {
    return control ? control->findChild<TControlEvents*>(QLatin1String(kEventsName), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// The checks run in order: first the up-down click, so an up-down control's OnClick is the
// button-passing kind. Then come the known widget classes with their fixed names, and last any
// signal of the control named exactly like the event, e.g. "toggled".
std::optional<TControlEventKind> TControlEvents::EventKind(QWidget* c, const QString& n) {
    if (!c || n.isEmpty()) return std::nullopt;
    if (IsClickName(n) && UpDownSignal(c) >= 0) return ekUpDownClick;
    if (qobject_cast<QComboBox*>(c) && (IsChangeName(n) || IsClickName(n) || n == QLatin1String("OnSelect")))
        return ekNotify;
    if (qobject_cast<QAbstractButton*>(c) && (IsClickName(n) || IsChangeName(n))) return ekNotify;
    if (qobject_cast<QLineEdit*>(c) && (IsChangeName(n) || n == QLatin1String("OnExit"))) return ekNotify;
    if ((qobject_cast<QSpinBox*>(c) || qobject_cast<QDoubleSpinBox*>(c) || qobject_cast<QAbstractSlider*>(c)) &&
        IsChangeName(n))
        return ekNotify;
    if (qobject_cast<QListWidget*>(c) && (IsChangeName(n) || IsClickName(n))) return ekNotify;
    if ((qobject_cast<QTabWidget*>(c) || qobject_cast<QTabBar*>(c)) && IsChangeName(n)) return ekNotify;
    if (FindSignal(c, n) >= 0) return ekNotify;
    return std::nullopt;
}

bool TControlEvents::Connect(const QString& n) {
    // Each name is connected once; a later SetHandler only swaps the stored handler, which Fire
    // looks up at firing time.
    if (FConnected.value(n)) return true;
    QWidget* c = FControl;
    // The lambda captures the event name, so two names hooked to the same signal (a combo box's
    // OnChange and OnClick both on activated) each fire only their own handler.
    const auto fire = [this, n] { Fire(n, 0); };
    if (IsClickName(n) && UpDownSignal(c) >= 0) {
        // The string-based connect is needed because the signal is known only by its signature at
        // run time; the button index reaches the handler through UpDownClicked.
        connect(c, SIGNAL(upDownClicked(int)), this, SLOT(UpDownClicked(int)));
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // The branch follows the control's class, not the event name: every combo box event
        // listens to activated, every button event to clicked.
        connect(cb, &QComboBox::activated, this, fire);
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        connect(b, &QAbstractButton::clicked, this, fire);
    } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
        // OnChange follows typing through textEdited; the other accepted name, OnExit, fires when
        // editing finishes.
        if (IsChangeName(n))
            connect(e, &QLineEdit::textEdited, this, fire);
        else
            connect(e, &QLineEdit::editingFinished, this, fire);
    } else if (auto* s = qobject_cast<QSpinBox*>(c)) {
        connect(s, &QSpinBox::valueChanged, this, fire);
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(c)) {
        connect(d, &QDoubleSpinBox::valueChanged, this, fire);
    } else if (auto* sl = qobject_cast<QAbstractSlider*>(c)) {
        connect(sl, &QAbstractSlider::valueChanged, this, fire);
    } else if (auto* l = qobject_cast<QListWidget*>(c)) {
        connect(l, &QListWidget::currentRowChanged, this, fire);
    } else if (auto* t = qobject_cast<QTabWidget*>(c)) {
        connect(t, &QTabWidget::currentChanged, this, fire);
    } else if (auto* tb = qobject_cast<QTabBar*>(c)) {
        connect(tb, &QTabBar::currentChanged, this, fire);
    } else {
        // Controls of no listed class: the signal found by name is routed to GenericSignal, and
        // its index is remembered so the slot can tell which event fired.
        const int index = FindSignal(c, n);
        if (index < 0) return false;
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("GenericSignal()"));
        if (!connect(c, c->metaObject()->method(index), this, slot)) return false;
        FSignalEvents.insert(index, n);
    }
    FConnected.insert(n, true);
    return true;
}

void TControlEvents::UpDownClicked(int button) { Fire(QStringLiteral("OnClick"), button); }

// senderSignalIndex gives the index of the signal that invoked the slot, the same index Connect
// stored; an unknown index maps to an empty name, whose handler lookup is empty.
void TControlEvents::GenericSignal() { Fire(FSignalEvents.value(senderSignalIndex()), 0); }

void TControlEvents::Fire(const QString& eventName, int button) {
    // Taken by value before the call, so a handler that replaces itself while running keeps
    // running.
    const TControlEventHandler handler = FHandlers.value(eventName);
    if (handler) handler(FControl, button);
}

TControlEventHandler TControlEvents::Handler(const QString& eventName) const { return FHandlers.value(eventName); }

// FOrder keeps every name that was once given a handler; those whose handler was later emptied are
// left out here.
QStringList TControlEvents::EventNames() const {
    QStringList names;
    for (const QString& n : FOrder)
        if (FHandlers.value(n)) names << n;
    return names;
}

bool TControlEvents::SetHandler(const QString& eventName, TControlEventHandler handler) {
    // The name is appended to FOrder only on its first success, so a replaced handler keeps its
    // original place.
    if (!EventKind(FControl, eventName) || !Connect(eventName)) return false;
    if (!FOrder.contains(eventName)) FOrder << eventName;
    FHandlers.insert(eventName, std::move(handler));
    return true;
}

// Creates the event set on demand; false for a null control or for an event the control lacks.
bool SetControlEvent(QWidget* control, const QString& eventName, TControlEventHandler handler) {
    TControlEvents* events = TControlEvents::For(control);
    return events && events->SetHandler(eventName, std::move(handler));
}

} // namespace w5
