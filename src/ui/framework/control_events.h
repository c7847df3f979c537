#pragma once
// Named change events of controls ("OnChange", "OnClick", ...), each holding exactly one handler,
// so that a binding can put its own handler in front of the form's and call the form's handler
// after it has written the variable. Forms install their handlers through SetControlEvent instead
// of connecting to the widget's signals directly; the binding engine then hooks them by name.
//
// Only user actions fire these events: combo boxes report `activated`, line edits `textEdited`,
// buttons `clicked`; controls whose change signal also fires on programmatic changes (spin
// boxes, sliders, lists, tabs) are written by the binding engine with their signals blocked.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace w5 {

// A plain notification, or the click of an up-down control, which passes the button pressed.
enum TControlEventKind { ekNotify, ekUpDownClick };
enum TUDBtnType { btNext, btPrev };

using TControlEventHandler = std::function<void(QObject* Sender, int Button)>;

class TControlEvents : public QObject {
    Q_OBJECT
public:
    // The event set of `control`, created on first use (a child object of the control).
    static TControlEvents* For(QWidget* control);
    // The event set of `control` when it has one, never creating it.
    static TControlEvents* Existing(const QWidget* control);
    // The kind of the named event when the control has it.
    static std::optional<TControlEventKind> EventKind(QWidget* control, const QString& eventName);

    TControlEventHandler Handler(const QString& eventName) const;
    // The events that hold a handler, in the order they first got one: the order in which the
    // form declared them.
    QStringList EventNames() const;
    // Installs `handler` (an empty one detaches); false when the control has no such event.
    bool SetHandler(const QString& eventName, TControlEventHandler handler);

private slots:
    void UpDownClicked(int button);
    void GenericSignal();

private:
    explicit TControlEvents(QWidget* control);
    bool Connect(const QString& eventName);
    void Fire(const QString& eventName, int button);

    QWidget* FControl;
    QHash<QString, TControlEventHandler> FHandlers;
    QStringList FOrder;
    QHash<QString, bool> FConnected;
    QHash<int, QString> FSignalEvents; // signal index -> event name, for signals found by name
};

// The form's own handler for a control's event.
bool SetControlEvent(QWidget* control, const QString& eventName, TControlEventHandler handler);

} // namespace w5
