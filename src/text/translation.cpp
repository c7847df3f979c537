#include "text/translation.h"

#include "platform/folders.h"

#include <QFile>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <mutex>

extern "C" int _nl_msg_cat_cntr;

namespace w5 {

const char* const TextDomain = "w5-workshop";

namespace {
std::mutex LanguageLock;
QString CurrentLanguage = QStringLiteral("en");
QByteArray CurrentDomain = TextDomain;

bool IsPlainCLocale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// Gettext does not look up catalogues under the "C" locale; C.UTF-8 behaves the same otherwise.
void LeaveCLocale() {
    if (!IsPlainCLocale(std::setlocale(LC_MESSAGES, nullptr))) return;
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.UTF-8");
}
// The program names Czech "cz" (its settings, its file names), the catalogues follow the
// standard code "cs"; gettext takes the first of a colon-separated list that has a catalogue.
QByteArray CatalogueLanguages(const QString& code) {
    QByteArray list = code.toUtf8();
    if (code.left(2).compare(QLatin1String("cz"), Qt::CaseInsensitive) == 0) list += ":cs";
    // A text a language lacks comes from the English catalogue: some texts are keys (the error
    // names) whose English wording lives there, and would otherwise show as the key itself.
    if (code.left(2).compare(QLatin1String("en"), Qt::CaseInsensitive) != 0) list += ":en";
    return list;
}
} // namespace

QString Gettext(const QString& english) {
    if (english.isEmpty()) return english;
    const QByteArray key = english.toUtf8();
    QByteArray domain;
    {
        std::lock_guard<std::mutex> lock(LanguageLock);
        domain = CurrentDomain;
    }
    const char* translated = dgettext(domain.constData(), key.constData());
    if (translated == key.constData()) return english;
    return QString::fromUtf8(translated);
}

void InitGnuGetText(const QString& domain, const QString& defaultLanguage, const QString& localeDir) {
    {
        std::lock_guard<std::mutex> lock(LanguageLock);
        CurrentDomain = domain.toUtf8();
        CurrentLanguage.clear();
    }
    const QString dir = localeDir.isEmpty() ? LocaleDir() : localeDir;
    const QByteArray d = domain.toUtf8();
    bindtextdomain(d.constData(), QFile::encodeName(dir).constData());
    bind_textdomain_codeset(d.constData(), "UTF-8");
    textdomain(d.constData());
    SwitchLanguage(defaultLanguage);
}

QString GetLanguage() {
    std::lock_guard<std::mutex> lock(LanguageLock);
    return CurrentLanguage;
}

QString GetLanguageShort() { return GetLanguage().left(2).toLower(); }

bool SwitchLanguage(const QString& code) {
    std::lock_guard<std::mutex> lock(LanguageLock);
    if (code == CurrentLanguage) return false;
    CurrentLanguage = code;
    LeaveCLocale();
    setenv("LANGUAGE", CatalogueLanguages(code).constData(), 1);
    // Gettext caches its answers per locale name, which has not changed; bumping its catalogue
    // counter makes it look them up again (the way the gettext manual describes).
    ++_nl_msg_cat_cntr;
    return true;
}

int LanguageCharset(const QString& code) {
    const QString lang = code.section(QLatin1Char('_'), 0, 0).toLower();
    if (lang == QLatin1String("pl") || lang == QLatin1String("cs")) return 238;
    if (lang == QLatin1String("ru")) return 204;
    if (lang == QLatin1String("lt")) return 186;
    if (lang == QLatin1String("tr")) return 162;
    return 0;
}

} // namespace w5
