/*
 * Tests the customization object: brand tables that CustomizeParams switches by product version,
 * rows of the injector table, combo boxes it fills from those tables, the choice and reading of
 * scrambled OBD trouble code files by language, and colour styles. App creates a single
 * QApplication that every widget test shares, so such tests call it before building widgets.
 * WriteScrambled passes text through CryptBytes before writing it, so the temporary files look
 * like the shipped ones. The language tests depend on a TCommon whose address the global Common
 * takes.
 */
#include "app/custom.h"
#include "support/back_to_english.h"
#include "services/common.h"
#include "services/crypt_stream.h"
#include "platform/folders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace w5;

namespace {

// All four objects are function statics, so the first call builds the application and later calls
// return it. argc and argv must stay valid while a QApplication exists, and the application is
// never deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void WriteScrambled(const QString& path, const QByteArray& text) {
    QByteArray data = text;
    // The file gets the bytes CryptBytes leaves in this copy, not the plain text.
    CryptBytes(data);
    QFile f(path);
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on and
    // then fails on the missing file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(Custom, BrandTablesSwitchWithTheProductVersion) {
    TCustom custom;
    // Before any CustomizeParams call the injector list holds three codes, and code 2 is the
    // standard.
    EXPECT_EQ(custom.GasInjectorTypes(), (TByteArray{2, 3, 27}));
    EXPECT_EQ(custom.GasInjectorTypeStandard(), 2);
    EXPECT_EQ(custom.CustomColorStyle(), csOffice2010Silver);
    EXPECT_EQ(custom.SupportedLanguages(), LangBit(lgcEN) | LangBit(lgcRU) | LangBit(lgcIT));

    custom.CustomizeParams(CPV_SOLAN_W5);
    EXPECT_EQ(custom.GetInjectorsCount(), 16);
    EXPECT_EQ(custom.GasInjectorTypeStandard(), injSOLANJET_6);
    QStringList names;
    custom.GetNamesForInjectorTypes(names);
    // The name list has 17 entries while the injector count is 16.
    EXPECT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), "SOLAN JET");
    EXPECT_EQ(custom.GasLevelSensorTypes(), (TByteArray{1, 2, 4, 5}));
    // Style and languages belong to this program, not to the connected ECU.
    EXPECT_EQ(custom.CustomColorStyle(), csOffice2010Silver);
    EXPECT_EQ(custom.SupportedLanguages(), LangBit(lgcEN) | LangBit(lgcRU) | LangBit(lgcIT));

    struct Case { int version; size_t injectors; uint8_t injectorStandard; size_t gasLevel; };
    // Each row gives a version with the sizes of its injector and gas level lists and its standard
    // injector code. The reducer temperature list is the same for every version.
    const Case cases[] = {{CPV_PX, 17, 3, 5}, {CPV_BNQ, 26, 2, 6}, {CPV_PRODUCTION, 26, 2, 6}, {CPV_DWA_TAMI, 26, 2, 6}, {CPV_ZEL, 3, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        custom.CustomizeParams(c.version);
        EXPECT_EQ(custom.GasInjectorTypes().size(), c.injectors);
        EXPECT_EQ(custom.GasInjectorTypeStandard(), c.injectorStandard);
        EXPECT_EQ(custom.GasLevelSensorTypes().size(), c.gasLevel);
        EXPECT_EQ(custom.ReducerTempSensorTypes(), (TByteArray{2, 1, 3}));
        EXPECT_EQ(custom.ReducerTempSensorTypeStandard(), 1);
    }
    custom.CustomizeParams(6);  // unknown brand: lists stay
    custom.CustomizeParams(-1);
    EXPECT_EQ(custom.GasInjectorTypes(), (TByteArray{2, 3, 27}));

    // The gas level names come from the lists CPV_ZEL left: five names for its five sensor types.
    custom.GetNamesForGasLevelSensorTypes(names);
    EXPECT_EQ(names, QStringList({"Reserve", "DWA PW", "AEB 1050 or compatible", "0-90 or compatible", "AEB 806 CNG"}));
    custom.GetNamesForReducerTempSensorTypes(names);
    EXPECT_EQ(names, QStringList({"2.2k", "4.7k (included)", "10k"}));
}

TEST(Custom, InjectorTableRows) {
    EXPECT_STREQ(GasInjectorData[injValtek_T34_27].Name, "VALTEK TYPE34");
    EXPECT_EQ(GasInjectorData[injValtek_T34_27].Ctl, ictValtek_T34);
    EXPECT_DOUBLE_EQ(GasInjectorData[injVALTEK3ohm_3].Ofs, 1.7);
    EXPECT_DOUBLE_EQ(GasInjectorData[injSOLANJET_6].MinInjTime, 2.2);
    EXPECT_EQ(GasInjectorData[injHana_1_3_ohm_30].Ctl, ictHana_1_3R);
}

TEST(Custom, ComboBoxesAreRebuiltOnlyWhenTheListDiffers) {
    App();
    TCustom custom;
    int forced = 0;
    // Counts the rebuilds, since OnForceBinding runs once each time a box is refilled.
    custom.OnForceBinding = [&](QComboBox*) { ++forced; };
    QComboBox box;
    custom.UpdateInjectorTypes(&box);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "ZEL");
    EXPECT_EQ(box.itemData(2).toInt(), injValtek_T34_27);
    EXPECT_EQ(forced, 1);

    box.setCurrentIndex(2);
    // The list has the same codes in the same order, so the box is not cleared and the user's
    // selection at index 2 survives.
    custom.UpdateInjectorTypes(&box);  // same list, same order: untouched
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(forced, 1);

    // These are the same three codes in another order. The comparison follows order, so 27 moves
    // to index 1 and the box is rebuilt.
    custom.SetInjectorTypes({2, 27, 3}, 2);  // same codes, other order: rebuilt
    custom.UpdateInjectorTypes(&box);
    EXPECT_EQ(box.itemData(1).toInt(), injValtek_T34_27);
    EXPECT_EQ(forced, 2);

    QComboBox sensors;
    custom.UpdateGasLevelSensorTypes(&sensors);
    // One box is used for both lists. The three reducer temperature entries differ from the five
    // gas level ones, so the second call replaces them.
    custom.UpdateReducerTempSensorTypes(&sensors);
    EXPECT_EQ(sensors.count(), 3);
    EXPECT_EQ(sensors.itemText(1), "4.7k (included)");
}

TEST(Custom, TroubleCodeFileChoice) {
    QTemporaryDir dir;
    WriteScrambled(dir.filePath("OBD-Codes-en_GB.lng"), "P0301 Misfire on cylinder 1\r\n");
    WriteScrambled(dir.filePath("OBD-Codes-de_DE.lng"), "P0301 Zuendaussetzer Zylinder 1\r\n");
    // Sorts before every other file: what an empty or one-letter code would wrongly take.
    WriteScrambled(dir.filePath("OBD-Codes-cs_CZ.lng"), "P0301 Vynechavani zapalovani valce 1\n");
    TCustom custom;
    struct Case { const char* language; const char* expected; };
    const Case cases[] = {
        {"de", "P0301 (Zuendaussetzer Zylinder 1)"},
        {"pl", "P0301 (Misfire on cylinder 1)"},     // no Polish file: English
        {"en", "P0301 (Misfire on cylinder 1)"},
        {"de_AT", "P0301 (Misfire on cylinder 1)"},  // has "_": only OBD-Codes-de.lng would do
        {"cz", "P0301 (Vynechavani zapalovani valce 1)"},  // the program's Czech takes the locale's "cs"
        {"cs", "P0301 (Vynechavani zapalovani valce 1)"},
        {"", "P0301 (Misfire on cylinder 1)"},
        {"c", "P0301 (Misfire on cylinder 1)"},
        {"d", "P0301 (Misfire on cylinder 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        custom.LoadOBDErrorCodes(dir.path(), c.language);
        EXPECT_EQ(custom.ExplainOBDErrorCode("P0301"), c.expected);
    }
    QFile::remove(dir.filePath("OBD-Codes-en_GB.lng"));
    // Without the English fallback and with no Polish file, the table stays empty.
    custom.LoadOBDErrorCodes(dir.path(), "pl");
    EXPECT_TRUE(custom.OBDErrorCodes().isEmpty());
    // With no text to add, the explanation is only the code in upper case.
    EXPECT_EQ(custom.ExplainOBDErrorCode("p0301"), "P0301");
}

TEST(Custom, ALanguageChangeReloadsTheTroubleCodeTexts) {
    QTemporaryDir dir;
    WriteScrambled(dir.filePath("OBD-Codes-en_GB.lng"), "P0301 Misfire on cylinder 1\n");
    WriteScrambled(dir.filePath("OBD-Codes-de_DE.lng"), "P0301 Zündaussetzer Zylinder 1\n");
    TCommon common;
    // The TCommon built last becomes the global Common, and the custom object reads its language
    // and resources directory from it.
    ASSERT_EQ(Common, &common);
    test::TBackToEnglish backToEnglish;
    common.SetResourcesDir(dir.path());
    common.SetLanguage(QStringLiteral("en"));
    TCustom custom;
    // Called with no arguments, LoadOBDErrorCodes takes the directory and language from Common.
    // Each later SetLanguage reloads the texts without a new call.
    custom.LoadOBDErrorCodes();
    EXPECT_EQ(custom.ExplainOBDErrorCode("P0301"), "P0301 (Misfire on cylinder 1)");
    common.SetLanguage(QStringLiteral("de"));
    // The file holds UTF-8 bytes, so the comparison decodes the expected text the same way.
    EXPECT_EQ(custom.ExplainOBDErrorCode("P0301"), QString::fromUtf8("P0301 (Zündaussetzer Zylinder 1)"));
    common.SetLanguage(QStringLiteral("it"));
    EXPECT_EQ(custom.ExplainOBDErrorCode("P0301"), "P0301 (Misfire on cylinder 1)");
}

// A list the tables fill while another language is in force keeps its items' English: a later
// change translates them from it, and the codes behind the items stay.
TEST(Custom, AListFilledInPolishFollowsALanguageChange) {
    App();
    TCommon common;
    ASSERT_EQ(Common, &common);
    test::TBackToEnglish backToEnglish;
    // Polish is in force before the box is filled, so the items are created with Polish text.
    common.InitGnuGetText(TextDomain, QStringLiteral("pl"));
    TCustom custom;
    custom.SetGasLevelSensorTypes({0, 3}, 3);
    QWidget window;
    auto* box = new QComboBox(&window);
    // Once the window is registered, later SetLanguage calls retranslate its children. UnTranslate
    // removes the registration before the window is destroyed.
    common.Translate(&window);
    custom.UpdateGasLevelSensorTypes(box);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("AEB 1050 lub kompatybilny"));
    common.SetLanguage(QStringLiteral("en"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("AEB 1050 or compatible"));
    // A language change rewrites the item text and keeps the sensor code stored in the item data.
    EXPECT_EQ(box->itemData(1).toInt(), 3);
    common.SetLanguage(QStringLiteral("de"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("AEB 1050 oder kompatibel"));
    common.UnTranslate(&window);
}

TEST(Custom, ExplainOnlyGenericCodesOfTheShippedFile) {
    TCustom custom;
    custom.LoadOBDErrorCodes(ResourceDir(), "en");
    // More than 50 lines means the shipped file was found and unscrambled.
    ASSERT_GT(custom.OBDErrorCodes().size(), 50);
    struct Case { const char* code; const char* expected; };
    const Case cases[] = {
        {"p0301", "P0301 (Misfire detected on cylinder 1)"},
        {"P0420", "P0420 (Catalyst efficiency below threshold, bank 1)"},
        {"U0100", "U0100 (No communication with the engine controller)"},
        {"P1301", "P1301"},      // manufacturer range: untouched
        {"p1301", "p1301"},
        {"P030", "P030"},        // not five characters
        {"P03011", "P03011"},
        {"p0999", "P0999"},      // generic but not in the file: upper-cased
        {"", ""},
    };
    // Only five-character codes whose second character is '0' are explained or upper-cased.
    // Manufacturer codes such as P1301 come back exactly as given.
    for (const Case& c : cases) EXPECT_EQ(custom.ExplainOBDErrorCode(c.code), c.expected) << c.code;
}

TEST(Custom, ShippedTranslationsExplainInTheirLanguage) {
    // Through the build's scrambling and the program's reading, as the program shows them.
    TCustom custom;
    struct Case { const char* language; const char* code; const char* expected; };
    const Case cases[] = {
        {"pl", "p0301", "P0301 (Wykryto wypadanie zapłonu w cylindrze 1)"},
        {"pl", "P0171", "P0171 (Mieszanka zbyt uboga, rząd 1 (korekta paliwa na granicy wzbogacania))"},
        {"pl", "U0155", "U0155 (Brak komunikacji z zestawem wskaźników)"},
        {"de", "P0301", "P0301 (Verbrennungsaussetzer an Zylinder 1 erkannt)"},
        {"de", "P0455", "P0455 (Tankentlüftungssystem: großes Leck erkannt)"},
        {"de", "U0100", "U0100 (Keine Kommunikation mit dem Motorsteuergerät)"},
        // No texts of their own yet: English, never another language's file.
        {"cz", "P0301", "P0301 (Misfire detected on cylinder 1)"},
        {"it", "P0301", "P0301 (Misfire detected on cylinder 1)"},
        {"lt", "P0301", "P0301 (Misfire detected on cylinder 1)"},
        {"ru", "P0301", "P0301 (Misfire detected on cylinder 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The same object is reloaded for each language, so every case also shows that a reload
        // replaces the earlier language's texts.
        custom.LoadOBDErrorCodes(ResourceDir(), c.language);
        EXPECT_EQ(custom.ExplainOBDErrorCode(c.code), QString::fromUtf8(c.expected));
    }
}

TEST(Custom, EveryShippedLanguageListsTheEnglishCodes) {
    const QDir dir(ResourceDir());
    const auto linesOf = [&](const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? ScrambledTextLines(f.readAll()) : QStringList();
    };
    const auto codesOf = [](const QStringList& lines) {
        QStringList codes;
        // The first five characters of a line are its code.
        for (const QString& line : lines) codes << line.left(5);
        return codes;
    };
    const QStringList english = codesOf(linesOf("OBD-Codes-en_GB.lng"));
    ASSERT_GT(english.size(), 50);
    const QStringList files = dir.entryList({"OBD-Codes-*.lng"}, QDir::Files, QDir::Name);
    for (const char* needed : {"OBD-Codes-de_DE.lng", "OBD-Codes-pl_PL.lng"}) EXPECT_TRUE(files.contains(needed)) << needed;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QStringList lines = linesOf(name);
        EXPECT_EQ(codesOf(lines), english) << "the same codes in the same order";
        for (const QString& line : lines) {
            // A code, one space, a text; a file saved in a legacy code page shows as U+FFFD.
            EXPECT_TRUE(line.size() > 6 && line[5] == QLatin1Char(' ') && line[6] != QLatin1Char(' ')) << line.toStdString();
            EXPECT_FALSE(line.contains(QChar::ReplacementCharacter)) << line.toStdString();
        }
    }
}

TEST(Custom, ColourStyles) {
    App();
    TCustom custom;
    QWidget main;
    // PnlReadings sits two levels below the main window, so InitStylers finds widgets by name at
    // any depth.
    auto* readings = new QWidget(new QWidget(&main));
    readings->setObjectName("PnlReadings");
    auto* page = new QWidget(&main);
    custom.InitStylers(&main);
    EXPECT_EQ(custom.ColorStyle(), csOffice2010Silver);
    EXPECT_TRUE(readings->styleSheet().contains("PnlReadings"));
    EXPECT_TRUE(main.styleSheet().isEmpty()) << "the pages under the main window stay off the style-sheet style";
    EXPECT_TRUE(page->styleSheet().isEmpty());
    custom.SetColorStyle(csOffice2010Black);
    // Choosing a style sets the application palette to that style's ColorStylePalette.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), TCustom::ColorStylePalette(csOffice2010Black).color(QPalette::Window));
    EXPECT_NE(TCustom::ColorStylePalette(csOffice2010Blue).color(QPalette::Window),
              TCustom::ColorStylePalette(csOffice2010Silver).color(QPalette::Window));
    custom.SetColorStyle(csWindows7);
    // Switching to csWindows7 clears the style sheet that the Office styles gave the readings
    // panel.
    EXPECT_TRUE(readings->styleSheet().isEmpty());
    // 9 is not a known style, so the call is ignored and the style stays csWindows7.
    custom.SetColorStyle(static_cast<TColorStyle>(9));  // unknown: nothing changes
    EXPECT_EQ(custom.ColorStyle(), csWindows7);
}
