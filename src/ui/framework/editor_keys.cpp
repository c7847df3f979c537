#include "ui/framework/editor_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace w5 {

TEditorKeys::TEditorKeys(QObject* Parent) : QObject(Parent) {
    setObjectName(QStringLiteral("EditorKeys"));
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool TEditorKeys::IsEditorKey(int Key, Qt::KeyboardModifiers Modifiers) {
    if ((Modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    return Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape || Key == Qt::Key_Space;
}

bool TEditorKeys::IsInEditor(const QObject* Object) {
    for (const QObject* o = Object; o; o = o->parent()) {
        if (!o->isWidgetType()) return false;
        if (o->inherits("QLineEdit") || o->inherits("QAbstractSpinBox") || o->inherits("QComboBox") ||
            o->inherits("QTextEdit") || o->inherits("QPlainTextEdit"))
            return true;
    }
    return false;
}

bool TEditorKeys::eventFilter(QObject* Watched, QEvent* Event) {
    // Qt asks the focused widget (and then its parents) with a ShortcutOverride before it looks
    // for a shortcut; an accepted one sends the key to the widget as an ordinary key press. The
    // event still goes on to the widget and its own filters: a combo box's pop-up takes Enter
    // right here.
    if (Event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (IsEditorKey(key->key(), key->modifiers()) && IsInEditor(Watched)) Event->accept();
    return false;
}

} // namespace w5
