#pragma once
// The pictures of the commands: one icon name per action, shown wherever the action is (menus,
// tool bars, the task windows' page buttons) and on the main window's task buttons. The names are
// those of the freedesktop icon themes: the desktop's theme draws the icon when it has one, and
// otherwise the program's own copy, compiled in, does (the Breeze theme's, data/icons/breeze).

#include <QIcon>
#include <QString>
#include <QStringList>

class QAction;

namespace w5 {

// The icon name of the action, or an empty one for an action without a picture of its own (the
// languages show their flags; the menu bar's titles stay words).
QString ActionIconName(const QString& ActionName);
// Every icon name the table uses, each once.
QStringList ActionIconNames();
// Where the program's own copy of the icon is (a resource path; it exists for every table name).
QString BundledIconPath(const QString& IconName);
// The desktop theme's icon of that name, or the program's own copy when the theme has none.
QIcon ThemeIcon(const QString& IconName);
// The action's icon; a null icon for an action the table does not name.
QIcon ActionIcon(const QString& ActionName);
// Gives the action its icon from the table; an action the table does not name keeps its own.
void SetActionIcon(QAction* Action);

} // namespace w5
