#pragma once
// Translation of user-visible texts through the GNU gettext catalogues, keyed by the English text.

#include <QString>

namespace w5 {

// The program's text domain ("w5-workshop").
extern const char* const TextDomain;

// The translation of `english` in the current language, or `english` itself when the catalogue
// has none. An empty text stays empty (gettext would return the catalogue header).
QString Gettext(const QString& english);

} // namespace w5
