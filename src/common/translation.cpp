/*
 * Translates English texts through gettext's dgettext in the program's text domain.
 */
#include "common/translation.h"

#include <libintl.h>

namespace w5 {

const char* const TextDomain = "w5-workshop";

QString Gettext(const QString& english) {
    if (english.isEmpty()) return english;
    const QByteArray key = english.toUtf8();
    const char* translated = dgettext(TextDomain, key.constData());
    // dgettext hands back the very pointer it was given when the catalogue has no entry.
    if (translated == key.constData()) return english;
    return QString::fromUtf8(translated);
}

} // namespace w5
