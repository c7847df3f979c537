// Texts that keep their English source on the widget: translated when set and after every language
// change, never taken for English when already translated, and hints split into tool tip and
// status tip; texts a registered form's widgets showed when first seen stay theirs alone.

#include "services/common.h"
#include "support/qt_printers.h"
#include "text/translation.h"
#include "ui/test_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <utility>

using namespace w5;
using w5::test::App;

namespace {

class SourceTexts : public ::testing::Test {
protected:
    void SetUp() override { FCommon.InitGnuGetText(TextDomain, QStringLiteral("en")); }
    void TearDown() override { FCommon.SetLanguage(QStringLiteral("en")); }

    QApplication& FApp = App();
    TCommon FCommon;
};

TEST_F(SourceTexts, FollowTheLanguageFromTheirEnglishSource) {
    QWidget form;
    auto* exit = new QPushButton(&form);
    FCommon.SetLanguage(QStringLiteral("de"));
    // Set while German is in force: the English text stays the source.
    TCommon::SetSourceText(exit, "text", QStringLiteral("Exit program"));
    TCommon::SetSourceText(exit, "hint", QStringLiteral("Exit program|Quits the application"));
    EXPECT_EQ(exit->text(), QStringLiteral("Programm beenden"));
    EXPECT_EQ(exit->toolTip(), QStringLiteral("Programm beenden"));
    EXPECT_EQ(exit->statusTip(), QStringLiteral("Beendet das Programm"));
    // Registering the form takes no translated text for English.
    FCommon.Translate(&form);
    FCommon.SetLanguage(QStringLiteral("en"));
    EXPECT_EQ(exit->text(), QStringLiteral("Exit program"));
    EXPECT_EQ(exit->statusTip(), QStringLiteral("Quits the application"));
    FCommon.UnTranslate(&form);
    FCommon.SetLanguage(QStringLiteral("de"));
    TCommon::RetranslateSourceTexts(exit);
    EXPECT_EQ(exit->text(), QStringLiteral("Programm beenden"));
    // A hint without "|" is both.
    TCommon::SetSourceText(exit, "hint", QStringLiteral("Read settings"));
    EXPECT_EQ(exit->toolTip(), QStringLiteral("Einstellungen lesen"));
    EXPECT_EQ(exit->statusTip(), QStringLiteral("Einstellungen lesen"));
}

TEST_F(SourceTexts, ATextCapturedFromARegisteredFormIsNotWrittenBackByARetranslation) {
    QWidget form;
    auto* value = new QLabel(QStringLiteral("0.0"), &form);
    FCommon.Translate(&form);
    value->setText(QStringLiteral("12.3")); // the value shown since
    TCommon::RetranslateSourceTexts(value);
    EXPECT_EQ(value->text(), QStringLiteral("12.3"));
    FCommon.UnTranslate(&form);
}

TEST_F(SourceTexts, AFrameStaysAroundTheTranslationThroughEveryChange) {
    QWidget form;
    auto* unit = new QLabel(&form);
    TCommon::SetSourceText(unit, "text", QStringLiteral("r/min"), QStringLiteral("[%1]"));
    EXPECT_EQ(unit->text(), QStringLiteral("[r/min]"));
    FCommon.Translate(&form);
    FCommon.SetLanguage(QStringLiteral("de"));
    EXPECT_EQ(unit->text(), QStringLiteral("[U/min]"));
    FCommon.SetLanguage(QStringLiteral("pl"));
    EXPECT_EQ(unit->text(), QStringLiteral("[obr/min]"));
    FCommon.SetLanguage(QStringLiteral("en"));
    EXPECT_EQ(unit->text(), QStringLiteral("[r/min]"));
    // Given again without a frame, the text stands alone.
    TCommon::SetSourceText(unit, "text", QStringLiteral("r/min"));
    EXPECT_EQ(unit->text(), QStringLiteral("r/min"));
    FCommon.UnTranslate(&form);
}

TEST_F(SourceTexts, ARegisteredFormsCaptionFollowsTheLanguageWhileATextSetSinceStays) {
    QWidget form;
    auto* caption = new QLabel(QStringLiteral("Exit program"), &form);
    auto* value = new QLabel(QStringLiteral("0.0"), &form);
    FCommon.Translate(&form);
    value->setText(QStringLiteral("12.3")); // the program's since: a language change leaves it
    for (const auto& [language, exit] : {std::pair{"de", "Programm beenden"}, std::pair{"pl", "Zakończ program"},
                                         std::pair{"en", "Exit program"}}) {
        SCOPED_TRACE(language);
        FCommon.SetLanguage(QString::fromLatin1(language));
        EXPECT_EQ(caption->text(), QString::fromUtf8(exit));
        EXPECT_EQ(value->text(), QStringLiteral("12.3"));
    }
    FCommon.UnTranslate(&form);
}

} // namespace
