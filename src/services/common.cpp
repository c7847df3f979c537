/*
 * Implements the application-wide services declared for TCommon. Message boxes go through the
 * installed IMessageService; a counter that is raised while a box is open turns away any further
 * request. The warranty caution is added to the question until the user answers Yes. Translation
 * keeps, as dynamic properties on each object, its English source, the text last put there and an
 * optional frame. Items of edit-less combo-box lists keep the same data in item roles instead.
 * SetLanguage re-walks every registered object, while Translate registers an object and takes its
 * current texts as sources on first sight.
 */
#include "services/common.h"

#include "platform/folders.h"
#include "platform/tick_counter.h"
#include "version_config.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <thread>

namespace w5 {

// Only the first TCommon constructed sets this, and only that instance clears it in its
// destructor.
TCommon* Common = nullptr;

namespace {
// The Qt properties that carry user-visible texts.
const char* const TranslatedProperties[] = {"text", "title", "windowTitle", "toolTip", "statusTip", "placeholderText"};

// Edit boxes hold the user's text, never a caption.
bool KeepsItsText(const QObject* object) {
    return object->inherits("QLineEdit") || object->inherits("QTextEdit") || object->inherits("QPlainTextEdit") ||
           object->inherits("QAbstractSpinBox") || object->inherits("QComboBox");
}

// Each translated property gets up to three dynamic properties named prefix + property, for
// example "w5English_toolTip", "w5Applied_toolTip" and "w5Frame_toolTip".
QByteArray EnglishKey(const char* property) { return QByteArray("w5English_") + property; }
QByteArray AppliedKey(const char* property) { return QByteArray("w5Applied_") + property; }
QByteArray FrameKey(const char* property) { return QByteArray("w5Frame_") + property; }

// The translation of `english` for `property`, inside the frame the object keeps for it.
QString Framed(const QObject* o, const char* property, const QString& english) {
    // The frame holds a %1 placeholder: the frame "[%1]" around the translation "km" gives "[km]".
    // An invalid frame property, which is how SetSourceText stores an empty frame, gives the bare
    // translation.
    const QString text = Gettext(english);
    const QVariant frame = o->property(FrameKey(property).constData());
    return frame.isValid() ? frame.toString().arg(text) : text;
}

// Set on objects whose sources were given by SetSourceText. Sources captured from a registered
// form's current texts are not theirs to re-apply at any other time: a value label captured with
// its first value would show that value again.
constexpr const char* ExplicitSources = "w5SourceTexts";

// Tool tip and status tip are both produced from a hint at once, so the property loop skips them
// for an object that keeps a hint source.
bool IsHintPart(const char* property) { return qstrcmp(property, "toolTip") == 0 || qstrcmp(property, "statusTip") == 0; }

void ApplyHint(QObject* object, const QString& hint) {
    // Splits at the first '|' only: "Save|Save the settings" gives the tool tip "Save" and the
    // status tip "Save the settings", while "a|b|c" gives "a" and "b|c".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    object->setProperty("toolTip", bar < 0 ? hint : hint.left(bar));
    object->setProperty("statusTip", bar < 0 ? hint : hint.mid(bar + 1));
}

// The item roles that keep a list item's English source and the text last put there for it.
constexpr int SourceItemRole = Qt::UserRole + 0x5701;
// The applied role records what was last written, so a later pass can tell whether the program has
// replaced the item's text since.
constexpr int AppliedItemRole = Qt::UserRole + 0x5702;

// A combo box's own list: an edit-less combo box shows only texts of the program's.
bool IsComboList(const QObject* o) {
    // The parent must be a combo box whose "editable" property is false, and the object itself
    // must be an item model.
    const QObject* parent = o->parent();
    return parent && parent->inherits("QComboBox") && !parent->property("editable").toBool() &&
           qobject_cast<const QAbstractItemModel*>(o);
}

void ApplyItemTexts(QAbstractItemModel* model, bool capture) {
    // Only column 0 of each row is translated.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString current = index.data(Qt::DisplayRole).toString();
        QVariant english = index.data(SourceItemRole);
        if (!english.isValid()) {
            // An item without a source is taken up only while capturing and only if it has text;
            // its current display text then becomes its English source.
            if (!capture || current.isEmpty()) continue;
            english = current;
            model->setData(index, english, SourceItemRole);
        } else if (current != index.data(AppliedItemRole).toString()) {
            continue; // the program has put a text of its own there since
        }
        const QString text = Gettext(english.toString());
        // The display text is rewritten only when it differs, but the applied role is always
        // refreshed so the next comparison matches.
        if (text != current) model->setData(index, text, Qt::DisplayRole);
        model->setData(index, text, AppliedItemRole);
    }
}

// Applies the translation of each text whose English source the object keeps; with `capture`, a
// text seen for the first time is taken as its own source.
void ApplySourceTexts(QObject* o, bool capture) {
    if (IsComboList(o)) {
        // IsComboList has already confirmed through qobject_cast that the object is a model.
        ApplyItemTexts(static_cast<QAbstractItemModel*>(o), capture);
        return;
    }
    // Most objects keep no texts; a window's whole tree is walked on every language change.
    if (!capture && (o->dynamicPropertyNames().isEmpty() || !o->property(ExplicitSources).isValid())) return;
    const QVariant hint = o->property(EnglishKey("hint").constData());
    // A hint source fills both tips through ApplyHint before the loop runs.
    if (hint.isValid()) ApplyHint(o, Gettext(hint.toString()));
    // With explicit sources the applied check is skipped, so the translation always overwrites the
    // property.
    const bool explicitSources = o->property(ExplicitSources).isValid();
    for (const char* property : TranslatedProperties) {
        if (hint.isValid() && IsHintPart(property)) continue;
        if (qstrcmp(property, "text") == 0 && KeepsItsText(o)) continue;
        // Properties the class does not declare are skipped; setProperty would otherwise add them
        // as new dynamic properties.
        if (o->metaObject()->indexOfProperty(property) < 0) continue;
        const QByteArray key = EnglishKey(property), appliedKey = AppliedKey(property);
        QVariant english = o->property(key.constData());
        if (!english.isValid()) {
            if (!capture) continue;
            const QVariant current = o->property(property);
            // Only non-empty string values are captured as sources.
            if (current.metaType().id() != QMetaType::QString || current.toString().isEmpty()) continue;
            english = current;
            o->setProperty(key.constData(), english);
        } else if (!explicitSources) {
            // A captured caption follows the language while it shows what was last put there; a
            // text the program has set since (a value, a state) is the program's to keep.
            const QVariant applied = o->property(appliedKey.constData());
            // A missing applied record, as right after the first capture, lets the translation
            // proceed.
            if (applied.isValid() && o->property(property).toString() != applied.toString()) continue;
        }
        const QString text = Framed(o, property, english.toString());
        o->setProperty(property, text);
        // Explicit sources record no applied text, since they are never compared.
        if (!explicitSources) o->setProperty(appliedKey.constData(), text);
    }
}
} // namespace

TCommon::TCommon(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Common"));
    // The version string is read before the instance is published through Common.
    ReadVersionInfo();
    if (!Common) Common = this;
}

TCommon::~TCommon() {
    if (Common == this) Common = nullptr;
}

// ---------------------------------------------------------------- version

void TCommon::ReadVersionInfo() { FCurrentVersion = QStringLiteral(W5_VERSION_STRING); }

QString TCommon::FileVersion() const { return QStringLiteral(W5_VERSION_STRING ".0"); }

QString TCommon::InternalName() const { return QStringLiteral(W5_BUILD_NAME); }

QString TCommon::DefaultProductName() const {
    return FAdapterStandalone ? QStringLiteral("Adapter OBDv2") : QStringLiteral("ZEL");
}

QString TCommon::FormatProgramVersion(TProgramVersionFormatOption option) const {
    const QString product = QStringLiteral("W5 Workshop");
    switch (option) {
    case pfoFull: return product + QStringLiteral(" - ") + FileVersion();
    case pfoAbout: return product + QLatin1Char(' ') + FCurrentVersion;
    case pfoProduction: return FileVersion();
    }
    // Reached only for a value outside the enumeration, which gives an empty text.
    return {};
}

// ---------------------------------------------------------------- message boxes

int TCommon::MessageBoxPos(const QString& message, const QString& caption, TMsgDlgType kind,
                           const TMsgDlgButtons& buttons, TMsgDefaultButton defaultButton, int x, int y, int busyResult,
                           std::function<bool()> closesWhen) {
    // While another box is open the request is answered with busyResult at once: nothing is shown
    // and nothing is logged.
    if (FMessageCount > 0) return busyResult;
    TMessageRequest request;
    request.Text = message;
    // An empty caption is replaced by the product name, which depends on the adapter-standalone
    // flag.
    request.Caption = caption.isEmpty() ? DefaultProductName() : caption;
    request.Kind = kind;
    request.Buttons = buttons;
    request.DefaultButton = defaultButton;
    request.X = x;
    request.Y = y;
    request.ClosesWhen = std::move(closesWhen);
    if (!FMessageService) {
        // Headless: nobody can answer; leave a trace and take the safe way out.
        HistoryLog(QStringLiteral("Message"), request.Caption + QStringLiteral(": ") + message);
        // Cancel is preferred, then No, then OK: Yes/No/Cancel gives mrCancel, Yes/No gives mrNo,
        // Retry/Cancel gives mrCancel, and OK alone gives mrOk.
        return buttons.contains(mbCancel) ? mrCancel : (buttons.contains(mbNo) ? mrNo : mrOk);
    }
    // The count is raised before the box is shown and lowered by the guard's destructor when
    // ShowMessage returns or throws. Any request made while the box is open therefore gets
    // busyResult.
    ++FMessageCount;
    struct TDecrement {
        int& Count;
        ~TDecrement() { --Count; }
    } decrement{FMessageCount};
    return FMessageService->ShowMessage(request);
}

void TCommon::InformationMessage(const QString& text, const QString& caption) {
    MessageBoxPos(text, caption, mtInformation, {mbOK}, mbDefButton1);
}

void TCommon::WarningMessage(const QString& text, const QString& caption) {
    MessageBoxPos(text, caption, mtWarning, {mbOK}, mbDefButton1);
}

void TCommon::ErrorMessage(const QString& text, const QString& caption) {
    MessageBoxPos(text, caption, mtError, {mbOK}, mbDefButton1);
}

int TCommon::OkCancelQuestion(const QString& text, const QString& caption, bool defaultOK, bool warning) {
    return MessageBoxPos(text, caption, warning ? mtWarning : mtConfirmation, {mbOK, mbCancel},
                         defaultOK ? mbDefButton1 : mbDefButton2);
}

int TCommon::RetryCancelQuestion(const QString& text, const QString& caption, bool defaultRetry, bool warning,
                                 std::function<bool()> closesWhen) {
    // mrBoxOpen is passed explicitly only to reach the closesWhen parameter; the position stays at
    // the default of -1, -1.
    return MessageBoxPos(text, caption, warning ? mtWarning : mtConfirmation, {mbRetry, mbCancel},
                         defaultRetry ? mbDefButton1 : mbDefButton2, -1, -1, mrBoxOpen, std::move(closesWhen));
}

bool TCommon::YesNoQuestion(const QString& text, const QString& caption, bool defaultYes, bool warning) {
    // True only for mrYes: a busy result or a headless mrNo both read as No.
    return MessageBoxPos(text, caption, warning ? mtWarning : mtConfirmation, {mbYes, mbNo},
                         defaultYes ? mbDefButton1 : mbDefButton2) == mrYes;
}

int TCommon::YesNoCancelQuestion(const QString& text, const QString& caption, bool defaultYes, bool warning) {
    return MessageBoxPos(text, caption, warning ? mtWarning : mtConfirmation, {mbYes, mbNo, mbCancel},
                         defaultYes ? mbDefButton1 : mbDefButton2);
}

// ---------------------------------------------------------------- warranty

QString TCommon::WarrantyQuestionString(const QString& text, bool& warning) const {
    if (!FWarrantyWarningShown) {
        // The caller's warning flag is forced on through the reference, so the first question
        // carries a warning box.
        warning = true;
        return Gettext("Changing settings may invalidate warranty.") + QStringLiteral("\r\n\r\n") +
               (text.isEmpty() ? Gettext("Continue and write changes to device?") : text);
    }
    return text.isEmpty() ? Gettext("Settings have been changed. Write to device?") : text;
}

bool TCommon::WarrantyYesNoQuestion(const QString& text, const QString& caption, bool defaultYes, bool warning) {
    const QString question = WarrantyQuestionString(text, warning);
    const bool yes = YesNoQuestion(question, caption, defaultYes, warning);
    // The caution counts as seen only after a Yes; a No or a busy result keeps it for the next
    // question.
    if (yes) FWarrantyWarningShown = true;
    return yes;
}

int TCommon::WarrantyYesNoCancelQuestion(const QString& text, const QString& caption, bool defaultYes, bool warning) {
    const QString question = WarrantyQuestionString(text, warning);
    const int result = YesNoCancelQuestion(question, caption, defaultYes, warning);
    // As with the yes/no question, only a Yes marks the caution as seen; Cancel keeps it for the
    // next question.
    if (result == mrYes) FWarrantyWarningShown = true;
    return result;
}

// ---------------------------------------------------------------- language

void TCommon::InitGnuGetText(const QString& domain, const QString& defaultLanguage, const QString& localeDir) {
    w5::InitGnuGetText(domain, defaultLanguage, localeDir);
}

void TCommon::SetLanguage(const QString& code) {
    // When SwitchLanguage reports no switch, nothing is re-translated and LanguageChanged is not
    // emitted.
    if (!SwitchLanguage(code)) return;
    // Destroyed objects are dropped first, so RetranslateObject never receives a null pointer from
    // the list.
    std::erase_if(FTranslated, [](const QPointer<QObject>& p) { return p.isNull(); });
    for (const QPointer<QObject>& object : FTranslated) RetranslateObject(object.data());
    emit LanguageChanged();
}

void TCommon::Translate(QObject* object) {
    if (!object) return;
    // Registration is kept unique by comparing pointers; a second Translate only translates again.
    const bool known = std::any_of(FTranslated.begin(), FTranslated.end(),
                                   [&](const QPointer<QObject>& p) { return p.data() == object; });
    if (!known) FTranslated.emplace_back(object);
    RetranslateObject(object);
}

void TCommon::UnTranslate(QObject* object) {
    // Also sweeps out entries whose objects are already destroyed.
    std::erase_if(FTranslated, [&](const QPointer<QObject>& p) { return p.isNull() || p.data() == object; });
}

int TCommon::TranslatedCount() const {
    return static_cast<int>(std::count_if(FTranslated.begin(), FTranslated.end(),
                                          [](const QPointer<QObject>& p) { return !p.isNull(); }));
}

void TCommon::RetranslateObject(QObject* object) {
    QList<QObject*> objects = object->findChildren<QObject*>();
    // The object itself is handled first, then every descendant that findChildren returns.
    objects.prepend(object);
    // The English original is remembered on the object the first time it is seen.
    for (QObject* o : objects) ApplySourceTexts(o, true);
}

void TCommon::SetSourceText(QObject* object, const char* property, const QString& english, const QString& frame) {
    if (!object) return;
    // The mark makes the object's sources re-applicable by RetranslateSourceTexts and exempts them
    // from the applied-text check.
    object->setProperty(ExplicitSources, true);
    object->setProperty(EnglishKey(property).constData(), english);
    // An empty frame is stored as an invalid QVariant, which removes the dynamic property, so any
    // frame set earlier is dropped.
    object->setProperty(FrameKey(property).constData(), frame.isEmpty() ? QVariant() : QVariant(frame));
    // For "hint" the frame is stored but not used, because ApplyHint writes both tips unframed.
    if (qstrcmp(property, "hint") == 0) ApplyHint(object, Gettext(english));
    else object->setProperty(property, Framed(object, property, english));
}

void TCommon::SetSourceItemText(QAbstractItemModel* model, int row, const QString& english) {
    // A null model or a row outside 0 to rowCount() - 1 is ignored.
    if (!model || row < 0 || row >= model->rowCount()) return;
    const QModelIndex index = model->index(row, 0);
    const QString text = Gettext(english);
    model->setData(index, english, SourceItemRole);
    model->setData(index, text, Qt::DisplayRole);
    model->setData(index, text, AppliedItemRole);
}

void TCommon::RetranslateSourceTexts(QObject* object) {
    if (object) ApplySourceTexts(object, false);
}

// ---------------------------------------------------------------- files and resources

QString TCommon::AppRelativeResourcesDir() const {
    // Without a configured folder the platform's ResourceDir() is used as it is; a configured one
    // gets a trailing '/' added when it lacks one.
    if (FResourcesDir.isEmpty()) return ResourceDir();
    return FResourcesDir.endsWith(QLatin1Char('/')) ? FResourcesDir : FResourcesDir + QLatin1Char('/');
}

QString TCommon::AppRelativeResourcePath(const QString& fileName) const {
    return AppRelativeResourcesDir() + QLatin1Char('_') + fileName;
}

QString TCommon::LangImagePath(const QString& languageCode, const QString& namePart, const QString& extension) const {
    const QString path = AppRelativeResourcePath(languageCode + QLatin1Char('_') + namePart + extension);
    // Code "de", name part "logo" and extension ".png" give "<dir>_de_logo.png"; the neutral form
    // with an empty code gives "<dir>__logo.png". A path that is not an existing file gives an
    // empty result.
    return QFileInfo(path).isFile() ? path : QString();
}

QString TCommon::ImagePath(const QString& namePart, const QString& extension) const {
    return LangImagePath(GetLanguageShort(), namePart, extension);
}

QString TCommon::NeutralImagePath(const QString& namePart, const QString& extension) const {
    return LangImagePath(QString(), namePart, extension);
}

// completeBaseName drops only the last suffix: "x/b.tar.gz" gives "b.tar".
QString TCommon::ExtractBaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

QStringList TCommon::FindAll(const QString& pattern, TSortOrder order) {
    const QFileInfo info(pattern);
    // "dir/OBD-Codes-*.lang" is split into the folder "dir" and the name filter
    // "OBD-Codes-*.lang". Both soAscending and soDescending sort by name, and descending order is
    // then reversed.
    QStringList names = QDir(info.path()).entryList({info.fileName()}, QDir::Files | QDir::NoDotAndDotDot,
                                                     order == soUnsorted ? QDir::Unsorted : QDir::Name);
    if (order == soDescending) std::reverse(names.begin(), names.end());
    return names;
}

QStringList TCommon::EncryptLangFiles() const {
    const QString dir = AppRelativeResourcesDir();
    QStringList files;
    // entryList returns bare names, so the folder is put back in front of each before scrambling.
    for (const QString& name : FindAll(dir + QStringLiteral("OBD-Codes-*.lang"), soAscending)) files << dir + name;
    return CryptLangFiles(files);
}

// ---------------------------------------------------------------- waiting

void TCommon::Sleep(int ms, int interval, bool changeCursor) {
    if (changeCursor && OnBusyCursor) OnBusyCursor(true);
    // A negative ms counts as zero, so the wait ends at once. TickReached decides when the 32-bit
    // tick count has passed the deadline.
    const uint32_t deadline = GetTickCount() + static_cast<uint32_t>(std::max(ms, 0));
    // An interval below 1 ms is raised to 1.
    interval = std::max(interval, 1);
    while (!TickReached(GetTickCount(), deadline)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        // Events are processed only when an application object exists, so the loop also works as a
        // plain sleep in tests.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    if (changeCursor && OnBusyCursor) OnBusyCursor(false);
}

void TCommon::InvokeLater(QObject* context, std::function<void()> action) {
    if (!action) return;
    // Without a context the action is queued on this object, so it runs on this object's thread
    // once its event loop handles the queued call.
    QMetaObject::invokeMethod(context ? context : this, std::move(action), Qt::QueuedConnection);
}

} // namespace w5
