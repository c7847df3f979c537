/*
 * Tests TCommon, the shared service behind message boxes, warranty prompts, translation
 * catalogues, version texts, resource paths, scrambled trouble-code files and deferred calls. Each
 * fixture test gets a fresh TCommon wired to a TScriptedAnswerer. The answerer records every
 * request it is shown in Shown (kind, buttons, default button, text, caption) and replies from the
 * queued Answers. Its WhileShown hook lets a test run code while a box is open. The tests compare
 * the requests TCommon builds with what its helpers return, including the one-box-at-a-time guard
 * and the behaviour when no service is set.
 */
#include "services/common.h"
#include "support/qt_printers.h"
#include "support/scripted_messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace w5;
using w5::test::TScriptedAnswerer;

namespace {

// SetUp runs before every test, so each test starts with FCommon pointed at its own empty
// FAnswers. A test may still swap the service out, as the no-service test does with nullptr.
class CommonTest : public ::testing::Test {
protected:
    TCommon FCommon;
    TScriptedAnswerer FAnswers;
    void SetUp() override { FCommon.SetMessageService(&FAnswers); }
};

// Everything is function-local static: QCoreApplication needs argc and argv to stay valid for its
// whole life, and the app is built once and never deleted, so later tests reuse it. Only tests
// that call App() cause it to exist.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_common";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace

// Each row pairs a helper call with the scripted answer and with what the helper must return.
// YesNoQuestion returns bool, so it is cast and mrYes becomes 1, mrNo 0. In these rows a third
// argument of true gives mbDefButton1 and false gives mbDefButton2, and a fourth argument of true
// turns the kind from mtConfirmation into mtWarning. For example,
// OkCancelQuestion("q","c",false,true) must show mtWarning with mbDefButton2. The three message
// helpers return nothing, so their lambdas return 0.
TEST_F(CommonTest, QuestionsMapButtonsDefaultsAndResults) {
    struct Case {
        const char* name;
        std::function<int()> ask;
        int answer;
        int expected;
        TMsgDlgType kind;
        TMsgDlgButtons buttons;
        TMsgDefaultButton defaultButton;
    };
    const std::vector<Case> cases = {
        {"OkCancel", [&] { return FCommon.OkCancelQuestion("q", "c", true, false); }, mrOk, mrOk, mtConfirmation, {mbOK, mbCancel}, mbDefButton1},
        {"OkCancel cancel default", [&] { return FCommon.OkCancelQuestion("q", "c", false, true); }, mrCancel, mrCancel, mtWarning, {mbOK, mbCancel}, mbDefButton2},
        {"RetryCancel", [&] { return FCommon.RetryCancelQuestion("q", "c", true, false); }, mrRetry, mrRetry, mtConfirmation, {mbRetry, mbCancel}, mbDefButton1},
        {"YesNo yes", [&] { return int(FCommon.YesNoQuestion("q", "c", true, false)); }, mrYes, 1, mtConfirmation, {mbYes, mbNo}, mbDefButton1},
        {"YesNo no", [&] { return int(FCommon.YesNoQuestion("q", "c", false, true)); }, mrNo, 0, mtWarning, {mbYes, mbNo}, mbDefButton2},
        {"YesNoCancel", [&] { return FCommon.YesNoCancelQuestion("q", "c", false, false); }, mrCancel, mrCancel, mtConfirmation, {mbYes, mbNo, mbCancel}, mbDefButton2},
        {"Error", [&] { FCommon.ErrorMessage("q", "c"); return 0; }, mrOk, 0, mtError, {mbOK}, mbDefButton1},
        {"Warning", [&] { FCommon.WarningMessage("q", "c"); return 0; }, mrOk, 0, mtWarning, {mbOK}, mbDefButton1},
        {"Information", [&] { FCommon.InformationMessage("q", "c"); return 0; }, mrOk, 0, mtInformation, {mbOK}, mbDefButton1},
    };
    // Clearing Shown and queuing exactly one answer per row lets the size check prove that each
    // helper shows exactly one box. The ASSERT stops the row before Shown[0] is read when nothing
    // was shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FAnswers.Shown.clear();
        FAnswers.Answers = {c.answer};
        EXPECT_EQ(c.ask(), c.expected);
        ASSERT_EQ(FAnswers.Shown.size(), 1u);
        EXPECT_EQ(FAnswers.Shown[0].Kind, c.kind);
        EXPECT_EQ(FAnswers.Shown[0].Buttons, c.buttons);
        EXPECT_EQ(FAnswers.Shown[0].DefaultButton, c.defaultButton);
        EXPECT_EQ(FAnswers.Shown[0].Text, "q");
        EXPECT_EQ(FAnswers.Shown[0].Caption, "c");
    }
}

// The first call omits the caption and the second passes an empty one after standalone adapter
// mode is switched on. Both get a product-name caption, and the mode decides which name.
TEST_F(CommonTest, EmptyCaptionBecomesTheProductName) {
    FCommon.InformationMessage("hello");
    FCommon.SetAdapterStandalone(true);
    FCommon.InformationMessage("hello", "");
    ASSERT_EQ(FAnswers.Shown.size(), 2u);
    EXPECT_EQ(FAnswers.Shown[0].Caption, "ZEL");
    EXPECT_EQ(FAnswers.Shown[1].Caption, "Adapter OBDv2");
}

// ErrorMessage("outer") opens the only real box, and WhileShown runs inside it. WhileShown clears
// itself first so that no nested request can trigger it again. While the box is open MessageCount
// is 1, every inner question is refused without being shown, and only the outer request reaches
// Shown.
TEST_F(CommonTest, OnlyOneBoxAtATime) {
    // Questions asked while a box is open (a timer firing inside its modal loop) show nothing.
    struct Inner { int okCancel, retry, yesNoCancel; bool yesNo; int countWhileOpen; } inner{};
    FAnswers.WhileShown = [&](const TMessageRequest&) {
        FAnswers.WhileShown = nullptr;
        inner.countWhileOpen = FCommon.MessageCount();
        inner.yesNo = FCommon.YesNoQuestion("inner");
        inner.okCancel = FCommon.OkCancelQuestion("inner");
        inner.retry = FCommon.RetryCancelQuestion("inner");
        inner.yesNoCancel = FCommon.YesNoCancelQuestion("inner");
        FCommon.ErrorMessage("inner");
    };
    FAnswers.Answers = {mrYes, mrYes, mrYes, mrYes, mrYes};
    FCommon.ErrorMessage("outer");
    EXPECT_EQ(inner.countWhileOpen, 1);
    // A refused yes/no question returns false, the no answer; the int-returning questions return
    // mrBoxOpen instead of any button result.
    EXPECT_FALSE(inner.yesNo);
    EXPECT_EQ(inner.okCancel, mrBoxOpen);
    EXPECT_EQ(inner.retry, mrBoxOpen);
    EXPECT_EQ(inner.yesNoCancel, mrBoxOpen);
    ASSERT_EQ(FAnswers.Shown.size(), 1u);
    // After the outer box closes the count is back to 0, which is what lets the next question
    // through.
    EXPECT_EQ(FCommon.MessageCount(), 0);

    // Once closed, the next box shows again.
    EXPECT_TRUE(FCommon.YesNoQuestion("next"));
    EXPECT_EQ(FAnswers.Shown.size(), 2u);
}

// The answerer throws while the box is showing, and the exception passes out of ErrorMessage.
// MessageCount still returns to 0, so the open-box count is released on the unwinding path as
// well, and the following question is shown and answered.
TEST_F(CommonTest, ABoxThatThrowsDoesNotBlockLaterBoxes) {
    FAnswers.WhileShown = [](const TMessageRequest&) { throw std::runtime_error("dialog failed"); };
    EXPECT_THROW(FCommon.ErrorMessage("x"), std::runtime_error);
    EXPECT_EQ(FCommon.MessageCount(), 0);
    FAnswers.WhileShown = nullptr;
    FAnswers.Answers = {mrYes};
    EXPECT_TRUE(FCommon.YesNoQuestion("again"));
}

// Until a warranty question has been answered yes, each warranty prompt prepends the warranty
// notice and is an mtWarning box. An empty question is replaced by a default write question. After
// the first yes, questions lose the notice and become mtConfirmation, and an empty one becomes
// "Settings have been changed. Write to device?".
TEST_F(CommonTest, WarrantyWarningUntilAcceptedOnce) {
    bool warning = false;
    EXPECT_EQ(FCommon.WarrantyQuestionString("", warning),
              "Changing settings may invalidate warranty.\r\n\r\nContinue and write changes to device?");
    EXPECT_TRUE(warning);

    // The three answers go to the three warranty questions below, in order. The first No leaves
    // the warning unaccepted.
    FAnswers.Answers = {mrNo, mrYes, mrYes};
    EXPECT_FALSE(FCommon.WarrantyYesNoQuestion("Write maps?"));
    EXPECT_FALSE(FCommon.WarrantyWarningShown());
    EXPECT_EQ(FAnswers.Shown.back().Text, "Changing settings may invalidate warranty.\r\n\r\nWrite maps?");
    EXPECT_EQ(FAnswers.Shown.back().Kind, mtWarning);

    // This Yes is the first acceptance, and it sets WarrantyWarningShown.
    EXPECT_EQ(FCommon.WarrantyYesNoCancelQuestion(""), mrYes);
    EXPECT_TRUE(FCommon.WarrantyWarningShown());

    EXPECT_TRUE(FCommon.WarrantyYesNoQuestion(""));
    EXPECT_EQ(FAnswers.Shown.back().Text, "Settings have been changed. Write to device?");
    EXPECT_EQ(FAnswers.Shown.back().Kind, mtConfirmation);
    // The flag is reset first because the call is only shown to set it to true; the check below
    // proves it is not set once the warning was accepted.
    warning = false;
    EXPECT_EQ(FCommon.WarrantyQuestionString("Write maps?", warning), "Write maps?");
    EXPECT_FALSE(warning);
}

// With no service nothing can be shown, and each question returns its negative choice: false,
// mrCancel and mrCancel.
TEST_F(CommonTest, WithoutAServiceNothingIsShownAndTheSafeAnswerIsTaken) {
    FCommon.SetMessageService(nullptr);
    EXPECT_FALSE(FCommon.YesNoQuestion("q"));
    EXPECT_EQ(FCommon.YesNoCancelQuestion("q"), mrCancel);
    EXPECT_EQ(FCommon.OkCancelQuestion("q"), mrCancel);
}

// The production form is the bare file version. The full form adds the program name and " - "
// before the file version, and the about form adds the name and a space before the shorter current
// version. The file version starts with the current version.
TEST_F(CommonTest, VersionTexts) {
    EXPECT_FALSE(FCommon.CurrentVersion().isEmpty());
    EXPECT_EQ(FCommon.FormatProgramVersion(pfoProduction), FCommon.FileVersion());
    EXPECT_EQ(FCommon.FormatProgramVersion(pfoFull), "W5 Workshop - " + FCommon.FileVersion());
    EXPECT_EQ(FCommon.FormatProgramVersion(pfoAbout), "W5 Workshop " + FCommon.CurrentVersion());
    EXPECT_TRUE(FCommon.FileVersion().startsWith(FCommon.CurrentVersion()));
}

// Translate registers an object tree; calling it twice on the same window still leaves one
// registration. The windowTitle set here is a dynamic property, not a translated one.
TEST_F(CommonTest, LanguageSwitchChangesRealStringsAndRetranslatesObjects) {
    FCommon.InitGnuGetText(TextDomain, "en");
    EXPECT_EQ(FCommon.GetLanguage(), "en");
    EXPECT_EQ(Gettext("Error!"), "Error!");

    QObject window;
    window.setProperty("windowTitle", QStringLiteral("Error!"));  // a dynamic property is not translated
    QObject label(&window);
    label.setObjectName("LblStatus");
    FCommon.Translate(&window);
    FCommon.Translate(&window);
    EXPECT_EQ(FCommon.TranslatedCount(), 1);

    int changes = 0;
    // LanguageChanged is counted to check that only real switches notify.
    QObject::connect(&FCommon, &TCommon::LanguageChanged, [&] { ++changes; });
    // `valve`: a key, worded by each catalogue (the English one gives its English words); a text no
    // catalogue has stays as it is in every language.
    struct Case { const char* language; const char* error; const char* readOnly; const char* serial; const char* valve; };
    const Case cases[] = {
        {"pl", "Błąd!", "Plik INI jest tylko do odczytu", "Numer seryjny:", "Elektrozawór - zwarcie"},
        {"de", "Fehler!", "INI-Datei ist schreibgeschützt", "Seriennummer:", "Gas-Magnetventil: Kurzschluss"},
        {"ru", "Ошибка!", "INI-файл доступен только для чтения", "Серийный номер:", "Газовый клапан: короткое замыкание"},
        {"lt", "Klaida!", "INI failas skirtas tik skaityti", "Serijos numeris:", "Dujų vožtuvas: trumpasis jungimas"},
        {"it", "Errore!", "Il file INI è di sola lettura", "Numero di serie:", "Elettrovalvola gas: cortocircuito"},
        {"cs", "Chyba!", "Soubor INI je jen pro čtení", "Sériové číslo:", "Elektroventil plynu: zkrat"},
        {"cz", "Chyba!", "Soubor INI je jen pro čtení", "Sériové číslo:", "Elektroventil plynu: zkrat"},  // the program's own code for Czech
        {"en", "Error!", "INI file is read only", "Serial number:", "Gas valve: short circuit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        FCommon.SetLanguage(c.language);
        EXPECT_EQ(FCommon.GetLanguage(), c.language);
        EXPECT_EQ(Gettext("Error!"), QString::fromUtf8(c.error));
        EXPECT_EQ(Gettext("INI file is read only"), QString::fromUtf8(c.readOnly));
        EXPECT_EQ(Gettext("Serial number:"), QString::fromUtf8(c.serial));
        EXPECT_EQ(Gettext("ERR_VALVE_SHORT"), QString::fromUtf8(c.valve));
        EXPECT_EQ(Gettext("A text no catalogue has"), "A text no catalogue has");
    }
    // Each of the eight rows differs from the language before it (en to pl, and so on up to cz to
    // en), so there are eight notifications. Setting "en" again adds none.
    EXPECT_EQ(changes, 8);
    FCommon.SetLanguage("en");  // unchanged: no notification
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(FCommon.GetLanguageShort(), "en");
    // UnTranslate drops the registration made above, bringing the count back to 0.
    FCommon.UnTranslate(&window);
    EXPECT_EQ(FCommon.TranslatedCount(), 0);
}

// AppRelativeResourcePath puts "_" before the file name inside the resources folder. Language
// pictures are looked up as "_<lang>_<name><ext>", and neutral ones with an empty language,
// "__<name><ext>". LangImagePath gives "" when no such file exists, as for "de". FindAll returns
// bare names matching the wildcard in the requested order, so c.dat is left out. ExtractBaseName
// drops the folder and only the last extension.
TEST_F(CommonTest, ResourcePathsAndLanguagePictures) {
    QTemporaryDir dir;
    FCommon.SetResourcesDir(dir.path());
    EXPECT_EQ(FCommon.AppRelativeResourcesDir(), dir.path() + "/");
    EXPECT_EQ(FCommon.AppRelativeResourcePath("x.png"), dir.path() + "/_x.png");
    // The files only need to exist; opening them for writing creates them empty.
    for (const char* name : {"_pl_injector.png", "__injector.png", "b.txt", "a.txt", "c.dat"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FCommon.LangImagePath("pl", "injector", ".png"), dir.filePath("_pl_injector.png"));
    EXPECT_EQ(FCommon.LangImagePath("de", "injector", ".png"), "");
    EXPECT_EQ(FCommon.NeutralImagePath("injector", ".png"), dir.filePath("__injector.png"));
    EXPECT_EQ(TCommon::FindAll(dir.filePath("*.txt"), soAscending), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(TCommon::FindAll(dir.filePath("*.txt"), soDescending), QStringList({"b.txt", "a.txt"}));
    EXPECT_EQ(TCommon::ExtractBaseName("/a/b/config.lpg.ddf"), "config.lpg");
}

// Only files named OBD-Codes-*.lang in the resources folder get a scrambled .lng beside them.
// Other.lang and the .txt file are skipped, and each source file is kept unchanged.
TEST_F(CommonTest, EncryptLangFilesScramblesOnlyTheTroubleCodeTextsOfTheResourceFolder) {
    QTemporaryDir dir;
    FCommon.SetResourcesDir(dir.path());
    const QByteArray english = "P0100=Mass or volume air flow circuit\r\nP0101=Range/performance\r\n";
    const QByteArray polish = "P0100=Obwod przeplywomierza\r\n";
    const std::pair<const char*, QByteArray> files[] = {
        {"OBD-Codes-en_GB.lang", english}, {"OBD-Codes-pl.lang", polish},
        {"Other.lang", english},           {"OBD-Codes-de.txt", english}};
    for (const auto& [name, content] : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EXPECT_EQ(FCommon.EncryptLangFiles(), QStringList());
    for (const auto& [name, plain] : {std::pair{"OBD-Codes-en_GB.lng", english}, std::pair{"OBD-Codes-pl.lng", polish}}) {
        SCOPED_TRACE(name);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        EXPECT_NE(data, plain);
        // CryptBytes undoes itself, so applying it to the file's content must give back the plain
        // text. That shows the .lng is the source scrambled byte for byte.
        CryptBytes(data);
        EXPECT_EQ(data, plain);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("Other.lng")));
    EXPECT_FALSE(QFile::exists(dir.filePath("OBD-Codes-de.lng")));
    QFile source(dir.filePath("OBD-Codes-pl.lang"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), polish);  // the plain text stays
}

// InvokeLater only queues the action, so "now" is recorded first. Sleep lets queued events run,
// which runs "later". An empty action adds nothing. An action whose context object is deleted
// before events are processed never runs, so the list stays at two entries.
TEST_F(CommonTest, InvokeLaterRunsAfterTheCurrentEventAndSleepProcessesEvents) {
    // Posting deferred calls needs an application object to exist.
    App();
    QStringList order;
    FCommon.InvokeLater(nullptr, [&] { order << "later"; });
    FCommon.InvokeLater(nullptr, {});  // no action: nothing
    order << "now";
    EXPECT_EQ(order, QStringList({"now"}));
    FCommon.Sleep(20, 5);
    EXPECT_EQ(order, QStringList({"now", "later"}));

    auto* context = new QObject;
    FCommon.InvokeLater(context, [&] { order << "gone"; });
    delete context;
    QCoreApplication::processEvents();
    EXPECT_EQ(order.size(), 2);
}
