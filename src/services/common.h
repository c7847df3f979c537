#pragma once
// The application-wide services: message boxes and questions (one box at a time), the warranty
// question, version texts, language switching and the translation of registered objects, resource
// paths, waiting that keeps events flowing, and deferred actions. The conversions, packed dates,
// history and language-file scrambling it offers live in their own headers and are re-exported
// here for convenience.
//
// This class links Qt Core only: boxes are shown by the IMessageService the user interface
// installs, and objects are translated through their Qt properties.

#include "text/conversions.h"
#include "services/crypt_stream.h"
#include "services/execution_history.h"
#include "services/message_service.h"
#include "text/translation.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractItemModel;

namespace w5 {

enum TProgramVersionFormatOption { pfoFull, pfoAbout, pfoProduction };
enum TSortOrder { soUnsorted, soAscending, soDescending };

class TCommon : public QObject {
    Q_OBJECT
public:
    explicit TCommon(QObject* parent = nullptr);
    ~TCommon() override;

    // --- Version and product ---
    void ReadVersionInfo();
    QString CurrentVersion() const { return FCurrentVersion; }
    QString FileVersion() const;
    // The internal build name: the date of this version's release, written year-month-day.
    QString InternalName() const;
    // "ZEL", or "Adapter OBDv2" while the program serves an adapter on its own.
    QString DefaultProductName() const;
    void SetAdapterStandalone(bool value) { FAdapterStandalone = value; }
    QString FormatProgramVersion(TProgramVersionFormatOption option) const;

    // --- Message boxes (one at a time) ---
    void SetMessageService(IMessageService* service) { FMessageService = service; }
    IMessageService* MessageService() const { return FMessageService; }
    int MessageCount() const { return FMessageCount; }

    void InformationMessage(const QString& text, const QString& caption = {});
    void WarningMessage(const QString& text, const QString& caption = {});
    void ErrorMessage(const QString& text, const QString& caption = {});
    int OkCancelQuestion(const QString& text, const QString& caption = {}, bool defaultOK = true, bool warning = false);
    int RetryCancelQuestion(const QString& text, const QString& caption = {}, bool defaultRetry = true, bool warning = false,
                            std::function<bool()> closesWhen = {});
    bool YesNoQuestion(const QString& text, const QString& caption = {}, bool defaultYes = true, bool warning = false);
    int YesNoCancelQuestion(const QString& text, const QString& caption = {}, bool defaultYes = true, bool warning = false);
    // Any box; `busyResult` is what a request gets while another box is open.
    int MessageBoxPos(const QString& message, const QString& caption, TMsgDlgType kind, const TMsgDlgButtons& buttons,
                      TMsgDefaultButton defaultButton, int x = -1, int y = -1, int busyResult = mrBoxOpen,
                      std::function<bool()> closesWhen = {});

    // --- Warranty questions ---
    QString WarrantyQuestionString(const QString& text, bool& warning) const;
    bool WarrantyYesNoQuestion(const QString& text, const QString& caption = {}, bool defaultYes = true, bool warning = false);
    int WarrantyYesNoCancelQuestion(const QString& text, const QString& caption = {}, bool defaultYes = true,
                                    bool warning = false);
    bool WarrantyWarningShown() const { return FWarrantyWarningShown; }
    // The caution was shown another way (on a report the installer then confirmed).
    void NoteWarrantyWarningShown() { FWarrantyWarningShown = true; }
    // Another car: its first warranty question carries the caution again.
    void AllowWarrantyWarningAgain() { FWarrantyWarningShown = false; }

    // --- Language ---
    void InitGnuGetText(const QString& domain, const QString& defaultLanguage, const QString& localeDir = {});
    QString GetLanguage() const { return w5::GetLanguage(); }
    QString GetLanguageShort() const { return w5::GetLanguageShort(); }
    // Switches when different, re-translates every registered object, then emits LanguageChanged.
    void SetLanguage(const QString& code);
    // Registers `object` (once) and translates it and its children: their text, title,
    // windowTitle, toolTip, statusTip and placeholderText properties follow the language. Edit
    // boxes keep their text, which is the user's.
    void Translate(QObject* object);
    void UnTranslate(QObject* object);
    int TranslatedCount() const;
    // Gives `property` of `object` (one of the properties above, or "hint") the translation of
    // `english` and keeps `english` on the object as the source of every later re-translation, so
    // that a text set while another language is in force is never taken for the English one.
    // A hint is "short|long": the short part becomes the tool tip, the long part the status tip;
    // without a "|" both are the whole hint.
    // A `frame` such as "[%1]" (a unit in brackets) is put around the translation and is not
    // translated itself.
    static void SetSourceText(QObject* object, const char* property, const QString& english,
                              const QString& frame = {});
    // Translates again the texts SetSourceText gave `object` (its own, not its children's).
    static void RetranslateSourceTexts(QObject* object);
    // The item texts of a list (a combo box's model) follow the language the same way: an item
    // present when its window is registered keeps that text as its English source; an item added
    // later, while another language may be in force, gets its source here. An item whose text the
    // program has changed since it was last translated is left as it is.
    static void SetSourceItemText(QAbstractItemModel* model, int row, const QString& english);

    // --- Files and resources ---
    // The Resource folder (with a trailing "/") and a file of it named "_" + name.
    QString AppRelativeResourcesDir() const;
    QString AppRelativeResourcePath(const QString& fileName) const;
    void SetResourcesDir(const QString& dir) { FResourcesDir = dir; }
    // The file of a language-dependent picture (language code + "_" + name part + extension), or
    // empty when it does not exist; ImagePath uses the current short code, NeutralImagePath none.
    QString LangImagePath(const QString& languageCode, const QString& namePart, const QString& extension) const;
    QString ImagePath(const QString& namePart, const QString& extension) const;
    QString NeutralImagePath(const QString& namePart, const QString& extension) const;
    static QString ExtractBaseName(const QString& path);
    // The names of the files matching `pattern` (a path with wildcards in its last part).
    static QStringList FindAll(const QString& pattern, TSortOrder order = soUnsorted);
    // Scrambles every "OBD-Codes-*.lang" of the Resource folder into the same name with ".lng"
    // (a maintainer's step for a writable Resource folder; the build scrambles the shipped texts
    // itself). Returns the files that could not be written.
    QStringList EncryptLangFiles() const;

    // --- Execution history ---
    void LogHistory(const QString& entry) { ExecutionHistory().LogHistory(entry); }
    void HistoryLog(const QString& source, const QString& text) { ExecutionHistory().HistoryLog(source, text); }
    void HistoryLogTimed(const QString& source, const QString& text) { ExecutionHistory().HistoryLogTimed(source, text); }
    void AddHistoryToStrings(QStringList& strings) const { ExecutionHistory().AddHistoryToStrings(strings); }
    QString GetExecutionHistory() const { return ExecutionHistory().GetExecutionHistory(); }
    void ClearExecutionHistory() { ExecutionHistory().ClearExecutionHistory(); }

    // --- Waiting and deferred execution ---
    // Sleeps `interval` ms at a time and processes pending events until `ms` have passed; with
    // `changeCursor` the busy-cursor hook (installed by the user interface) brackets the wait.
    void Sleep(int ms, int interval = 10, bool changeCursor = false);
    std::function<void(bool busy)> OnBusyCursor;
    // Runs `action` once the current event has been handled (on `context`'s thread; nothing when
    // `context` is destroyed first). Nothing without an action.
    void InvokeLater(QObject* context, std::function<void()> action);

signals:
    void LanguageChanged();

private:
    void RetranslateObject(QObject* object);

    QString FCurrentVersion;
    int FMessageCount = 0;
    bool FWarrantyWarningShown = false;
    bool FAdapterStandalone = false;
    IMessageService* FMessageService = nullptr;
    std::vector<QPointer<QObject>> FTranslated;
    QString FResourcesDir;
};

// The program's one instance, set while a TCommon exists.
extern TCommon* Common;

} // namespace w5
