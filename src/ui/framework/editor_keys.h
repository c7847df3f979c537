#pragma once
// Enter, Esc and Space belong to the editor that has the focus. The program gives these keys to
// commands now and then (a page's write and cancel keys, the fuel switch), and Qt would hand such
// a key to the shortcut before the focused widget sees it: Enter would never end an edit, Space
// never reach a text. Installed on the application, this filter claims the key for the focused
// line edit, spin box, combo box (editable or not, its pop-up list included) or text edit, so the
// shortcut fires only when no editor has the focus.

#include <QObject>

namespace w5 {

class TEditorKeys : public QObject {
    Q_OBJECT
public:
    // Installs itself on the running application; removed when destroyed.
    explicit TEditorKeys(QObject* Parent);
    // Whether the key (without modifiers other than the keypad's) is one an editor keeps.
    static bool IsEditorKey(int Key, Qt::KeyboardModifiers Modifiers);
    // Whether `Object` is an editor or lies inside one (the pop-up list of a combo box).
    static bool IsInEditor(const QObject* Object);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

} // namespace w5
