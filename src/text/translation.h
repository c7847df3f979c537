#pragma once
// Translation of user-visible texts through the GNU gettext catalogues, keyed by the English text,
// and switching the language while the program runs.
//
// glibc ignores LANGUAGE while the locale is exactly "C", so the first language switch moves a
// "C"/"POSIX" locale to C.UTF-8 (same numbers and sorting, but UTF-8 and catalogues work).

#include <QString>

// Marks a text for the catalogue where it is translated later (tables of names).
#define N_(text) text

namespace w5 {

// The program's text domain ("w5-workshop").
extern const char* const TextDomain;

// The translation of `english` in the current language, or `english` itself when the catalogue
// has none. An empty text stays empty (gettext would return the catalogue header).
QString Gettext(const QString& english);
inline QString Gettext(const char* english) { return Gettext(QString::fromUtf8(english)); }

// Binds the text domain to `localeDir` (default: the program's locale folder) with UTF-8 output
// and switches to `defaultLanguage`.
void InitGnuGetText(const QString& domain, const QString& defaultLanguage, const QString& localeDir = {});

// The current language code ("en", "pl", "de_DE", ...) and its first two letters in lower case.
QString GetLanguage();
QString GetLanguageShort();

// Switches the catalogue language; false when it already was `code` (nothing happens then).
bool SwitchLanguage(const QString& code);

// The character set a language's texts were designed for (0 Western, 238 Central European,
// 204 Cyrillic, 186 Baltic, 162 Turkish); kept for code that exchanges texts with 8-bit devices.
int LanguageCharset(const QString& code);

} // namespace w5
