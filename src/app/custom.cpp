/*
 * Holds the per-product lists of gas-level sensor, reducer-temperature sensor and gas-injector
 * codes offered in combos, each with a standard code, together with the colour style, the
 * supported languages and the trouble-code explanations. The constructor applies the CPV_ZEL set
 * and registers the first instance in the global Custom, which the destructor clears again.
 * CustomizeParams copies one TBrand's lists into the fields that UpdateCombo and the GetNamesFor
 * methods turn into combo items or name lists. SetColorStyle sets the application palette and a
 * style sheet on three named panels, which needs InitStylers to hand it the main window first.
 * Trouble-code lines are loaded per language and searched by their first five characters.
 */
#include "app/custom.h"

#include "variables/colors.h"
#include "services/common.h"
#include "services/crypt_stream.h"
#include "text/translation.h"
#include "platform/folders.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace w5 {

// Set to the first TCustom built and cleared by its destructor; readers must allow for null.
TCustom* Custom = nullptr;

// Indexed by the code itself; codes 8 and above are shown as numbers through NameOf.
const char* const GasLevelSensorNames[8] = {
    N_("Unknown"), N_("Reserve"), N_("DWA PW"), N_("AEB 1050 or compatible"),
    N_("0-90 or compatible"), N_("AEB 806 CNG"), N_("WPGH1"), N_("20K"),
};

// Indexed by code; codes 5 and above are shown as numbers.
const char* const ReducerTempSensorNames[5] = {
    N_("Unknown"), N_("4.7k (included)"), N_("2.2k"), N_("10k"), N_("BRC"),
};

QString LangCodeName(TLangCodes code) {
    static const char* const names[] = {"en", "pl", "de", "ru", "lt", "it", "cs"};
    return QString::fromLatin1(names[code]);
}

namespace {

// Per-product code lists for each combo, each with its standard code; the order of a list is the
// order of the combo items.
struct TBrand {
    TByteArray GasLevel;
    uint8_t GasLevelStandard;
    TByteArray Reducer;
    uint8_t ReducerStandard;
    TByteArray Injectors;
    uint8_t InjectorStandard;
};

// Returns a reference to a function-local static, so it stays valid after the call; any version
// without its own case gets the bnq set.
const TBrand& BrandFor(int productVersion) {
    static const TBrand zel{{1, 2, 3, 4, 5}, 2, {2, 1, 3}, 1, {2, 3, 27}, 2};
    static const TBrand solan{{1, 2, 4, 5}, 2, {2, 1, 3}, 1,
                              {6, 28, 26, 30, 29, 1, 19, 25, 12, 23, 14, 3, 24, 13, 27, 21, 22}, 6};
    static const TBrand px{{1, 2, 3, 4, 5}, 2, {2, 1, 3}, 1,
                           {3, 24, 13, 26, 30, 21, 22, 12, 23, 6, 28, 17, 1, 19, 25, 2, 27}, 3};
    static const TBrand bnq{{1, 2, 3, 4, 5, 7}, 2, {2, 1, 3}, 1,
                            {2, 26, 30, 29, 1, 19, 25, 12, 23, 14, 6, 28, 3, 24, 13, 27, 8, 9, 10, 5, 7, 4, 17, 18, 21, 22}, 2};
    switch (productVersion) {
    case CPV_ZEL: return zel;
    case CPV_SOLAN_W5: return solan;
    case CPV_PX: return px;
    default: return bnq;  // CPV_BNQ, CPV_PRODUCTION, CPV_DWA_TAMI
    }
}

// PX and BNQ share one style; every version without a case gets csWindows7.
TColorStyle BrandStyle(int productVersion) {
    switch (productVersion) {
    case CPV_ZEL: return csOffice2010Silver;
    case CPV_SOLAN_W5: return csOffice2010Blue;
    case CPV_PX:
    case CPV_BNQ: return csOffice2010Black;
    default: return csWindows7;
    }
}

// Only the three listed versions restrict the languages; all others offer AllLanguages.
TLangCodesSet BrandLanguages(int productVersion) {
    switch (productVersion) {
    case CPV_ZEL: return LangBit(lgcEN) | LangBit(lgcRU) | LangBit(lgcIT);
    case CPV_SOLAN_W5: return LangBit(lgcEN) | LangBit(lgcDE) | LangBit(lgcCZ);
    case CPV_PX: return LangBit(lgcEN) | LangBit(lgcPL);
    default: return AllLanguages;
    }
}

// Indexed by injector code, so code n is named by GasInjectorData[n]; codes 31 and above are shown
// as numbers.
const char* const InjectorNames[31] = {
    GasInjectorData[0].Name,  GasInjectorData[1].Name,  GasInjectorData[2].Name,  GasInjectorData[3].Name,
    GasInjectorData[4].Name,  GasInjectorData[5].Name,  GasInjectorData[6].Name,  GasInjectorData[7].Name,
    GasInjectorData[8].Name,  GasInjectorData[9].Name,  GasInjectorData[10].Name, GasInjectorData[11].Name,
    GasInjectorData[12].Name, GasInjectorData[13].Name, GasInjectorData[14].Name, GasInjectorData[15].Name,
    GasInjectorData[16].Name, GasInjectorData[17].Name, GasInjectorData[18].Name, GasInjectorData[19].Name,
    GasInjectorData[20].Name, GasInjectorData[21].Name, GasInjectorData[22].Name, GasInjectorData[23].Name,
    GasInjectorData[24].Name, GasInjectorData[25].Name, GasInjectorData[26].Name, GasInjectorData[27].Name,
    GasInjectorData[28].Name, GasInjectorData[29].Name, GasInjectorData[30].Name,
};

// Worked: with a count of 5, code 3 gives the fourth name, while code 7 is past the table and
// comes back as the text "7".
QString NameOf(const char* const* names, int count, uint8_t code) {
    return code < count ? QString::fromUtf8(names[code]) : QString::number(code);
}

} // namespace

// The CPV_ZEL lists and style stand until CustomizeParams or SetColorStyle is called with another
// value; the custom and current styles start equal.
TCustom::TCustom(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Custom"));
    CustomizeParams(CPV_ZEL);
    FCustomColorStyle = FColorStyle = BrandStyle(CPV_ZEL);
    FSupportedLanguages = BrandLanguages(CPV_ZEL);
    // Only the first instance becomes the global; later ones leave it alone, and the destructor
    // clears it only when it points to this object.
    if (!Custom) Custom = this;
    // The explanations follow the language. The change signal comes before the windows
    // retranslate, so the trouble-code page shows the new texts when it rebuilds its lists.
    if (Common) connect(Common, &TCommon::LanguageChanged, this, [this] { LoadOBDErrorCodes(); });
}

void TCustom::CustomizeParams(int productVersion) {
    // Versions outside CPV_PRODUCTION to CPV_BNQ leave all three current lists unchanged.
    if (productVersion < CPV_PRODUCTION || productVersion > CPV_BNQ) return;
    const TBrand& b = BrandFor(productVersion);
    SetGasLevelSensorTypes(b.GasLevel, b.GasLevelStandard);
    SetReducerTempSensorTypes(b.Reducer, b.ReducerStandard);
    SetInjectorTypes(b.Injectors, b.InjectorStandard);
}

void TCustom::SetGasLevelSensorTypes(const TByteArray& codes, uint8_t standard) {
    FGasLevelSensorTypes = codes;
    FGasLevelSensorTypeStandard = standard;
}

void TCustom::SetReducerTempSensorTypes(const TByteArray& codes, uint8_t standard) {
    FReducerTempSensorTypes = codes;
    FReducerTempSensorTypeStandard = standard;
}

void TCustom::SetInjectorTypes(const TByteArray& codes, uint8_t standard) {
    FGasInjectorTypes = codes;
    FGasInjectorTypeStandard = standard;
}

void TCustom::UpdateCombo(QComboBox* box, const TByteArray& codes, const char* const* names, int nameCount) const {
    if (!box) return;
    // The combo is rebuilt only when its item data differ from the codes in count, order or value,
    // so an unchanged list keeps its current selection.
    bool same = box->count() == static_cast<int>(codes.size());
    for (int i = 0; same && i < box->count(); ++i) {
        bool ok = false;
        // An item whose data does not convert to an int counts as different.
        same = box->itemData(i).toInt(&ok) == codes[static_cast<size_t>(i)] && ok;
    }
    // This early return also skips OnForceBinding, so the hook fires only after the items have
    // been replaced.
    if (same) return;
    box->clear();
    for (uint8_t code : codes) {
        box->addItem(QString(), QVariant(static_cast<int>(code)));
        // The list may be filled in any language; its items must still follow a later change.
        TCommon::SetSourceItemText(box->model(), box->count() - 1, NameOf(names, nameCount, code));
    }
    if (OnForceBinding) OnForceBinding(box);
}

// The counts passed here must equal the lengths of the name arrays (8, 5 and 31), or NameOf would
// read past them.
void TCustom::UpdateGasLevelSensorTypes(QComboBox* box) const { UpdateCombo(box, FGasLevelSensorTypes, GasLevelSensorNames, 8); }
void TCustom::UpdateReducerTempSensorTypes(QComboBox* box) const {
    UpdateCombo(box, FReducerTempSensorTypes, ReducerTempSensorNames, 5);
}
void TCustom::UpdateInjectorTypes(QComboBox* box) const { UpdateCombo(box, FGasInjectorTypes, InjectorNames, 31); }

void TCustom::GetNamesForGasLevelSensorTypes(QStringList& names) const {
    // Cleared first, so the result holds exactly one name per code, in the field's order.
    names.clear();
    for (uint8_t c : FGasLevelSensorTypes) names << NameOf(GasLevelSensorNames, 8, c);
}
void TCustom::GetNamesForReducerTempSensorTypes(QStringList& names) const {
    names.clear();
    for (uint8_t c : FReducerTempSensorTypes) names << NameOf(ReducerTempSensorNames, 5, c);
}
void TCustom::GetNamesForInjectorTypes(QStringList& names) const {
    names.clear();
    for (uint8_t c : FGasInjectorTypes) names << NameOf(InjectorNames, 31, c);
}

// ---------------------------------------------------------------- colour styles

QPalette TCustom::ColorStylePalette(TColorStyle style) {
    struct TLook { TColor Window, Button, Base, Text, Highlight; };
    TLook look;
    switch (style) {
    case csOffice2010Blue: look = {RGBToColor(0xCF, 0xDD, 0xEE), RGBToColor(0xDB, 0xE6, 0xF4), clWhite, RGBToColor(0x1E, 0x39, 0x5B), RGBToColor(0x3D, 0x7B, 0xC6)}; break;
    case csOffice2010Silver: look = {RGBToColor(0xE9, 0xED, 0xF1), RGBToColor(0xF2, 0xF4, 0xF6), clWhite, RGBToColor(0x3B, 0x3B, 0x3B), RGBToColor(0x7D, 0x8D, 0xA6)}; break;
    case csOffice2010Black: look = {RGBToColor(0x6A, 0x6A, 0x6A), RGBToColor(0x83, 0x83, 0x83), RGBToColor(0xF0, 0xF0, 0xF0), clBlack, RGBToColor(0xF5, 0xA6, 0x23)}; break;
    case csDefault:
    case csWindows7:
    default: look = {RGBToColor(0xF0, 0xF0, 0xF0), RGBToColor(0xF0, 0xF0, 0xF0), clWhite, clBlack, RGBToColor(0x33, 0x99, 0xFF)}; break;
    }
    auto q = [](TColor c) { return QColor::fromRgba(ColorToArgb(c)); };
    QPalette p;
    p.setColor(QPalette::Window, q(look.Window));
    p.setColor(QPalette::Button, q(look.Button));
    p.setColor(QPalette::Base, q(look.Base));
    // AlternateBase reuses the Button colour and HighlightedText is white for every style.
    p.setColor(QPalette::AlternateBase, q(look.Button));
    // For csOffice2010Black the window text is forced to white, while button and edit text keep
    // that style's clBlack.
    p.setColor(QPalette::WindowText, q(style == csOffice2010Black ? clWhite : look.Text));
    p.setColor(QPalette::ButtonText, q(look.Text));
    p.setColor(QPalette::Text, q(look.Text));
    p.setColor(QPalette::Highlight, q(look.Highlight));
    p.setColor(QPalette::HighlightedText, q(clWhite));
    return p;
}

QString TCustom::ColorStyleSheet(TColorStyle style) {
    // The feature, readings and switch panels of the main window carry these object names.
    QString panel;
    switch (style) {
    case csOffice2010Blue: panel = QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #E3ECF7,stop:1 #C4D6EC)"); break;
    case csOffice2010Silver: panel = QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #F8F9FA,stop:1 #DCE1E7)"); break;
    case csOffice2010Black: panel = QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #8C8C8C,stop:1 #5A5A5A)"); break;
    // Styles without a panel gradient return an empty sheet, which SetColorStyle still applies,
    // removing any sheet set on the panels before.
    default: return {};
    }
    return QStringLiteral("QWidget#PnlFeatures, QWidget#PnlReadings, QWidget#PnlSwitch { background: %1; }").arg(panel);
}

void TCustom::InitStylers(QWidget* mainForm) {
    FMainForm = mainForm;
    SetColorStyle(FCustomColorStyle);
}

void TCustom::SetColorStyle(TColorStyle style) {
    // Values outside csDefault to csOffice2010Black are ignored and the current style is kept.
    if (style < csDefault || style > csOffice2010Black) return;
    FColorStyle = style;
    // The palette is set only under a QApplication; under a core application only FColorStyle
    // changes.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setPalette(ColorStylePalette(style));
    // Before InitStylers there is no main window, so only the palette changes; InitStylers applies
    // FCustomColorStyle again later.
    if (!FMainForm) return;
    // The sheet goes on the three panels it paints, not on the main window: a widget under a style
    // sheet is drawn by Qt's style-sheet style, which keeps rule data per widget, and every task
    // window and page is a child of the main window.
    const QString sheet = ColorStyleSheet(style);
    // Searches all descendants on each call; a panel created afterwards gets no sheet until
    // SetColorStyle runs again.
    for (QWidget* w : FMainForm->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name == QLatin1String("PnlFeatures") || name == QLatin1String("PnlReadings") || name == QLatin1String("PnlSwitch"))
            w->setStyleSheet(sheet);
    }
}

// ---------------------------------------------------------------- trouble codes

void TCustom::LoadOBDErrorCodes() {
    // Without Common the folder comes from ResourceDir().
    LoadOBDErrorCodes(Common ? Common->AppRelativeResourcesDir() : ResourceDir(), GetLanguage());
}

void TCustom::LoadOBDErrorCodes(const QString& resourceDir, const QString& languageCode) {
    // Cleared first, so a missing or unreadable file leaves no codes and ExplainOBDErrorCode then
    // returns codes without an explanation.
    FOBDErrorCodes.clear();
    const QDir dir(resourceDir);
    const QString prefix = QStringLiteral("OBD-Codes-");
    const QString ext = QStringLiteral(".lng");
    const QString language = languageCode.trimmed();
    // A code with a region keeps this candidate built from its first two letters: "de_AT" looks
    // only for OBD-Codes-de.lng.
    QString candidate = prefix + language.left(2).toLower() + ext;
    if (!language.isEmpty() && !language.contains(QLatin1Char('_'))) {
        // The language's own file, else the first with a region ("pl" takes OBD-Codes-pl_PL). The
        // region needs its "_": a bare "*" would let an empty or one-letter code take whichever
        // language sorts first. Czech is "cz" to the program but "cs" in locale names, which is
        // what a translator will most likely call the file.
        QStringList names{language};
        // Worked: for "cz" the files tried are OBD-Codes-cz.lng, then the first cz_*.lng, then
        // cs.lng, then the first cs_*.lng.
        if (language.compare(QLatin1String("cz"), Qt::CaseInsensitive) == 0) names << QStringLiteral("cs");
        for (const QString& name : names) {
            if (dir.exists(prefix + name + ext)) {
                candidate = prefix + name + ext;
                break;
            }
            const QStringList matches = dir.entryList({prefix + name + QStringLiteral("_*") + ext}, QDir::Files, QDir::Name);
            if (!matches.isEmpty()) {
                candidate = matches.first();
                break;
            }
        }
    }
    QString path = dir.filePath(candidate);
    // Any candidate that is not an existing file falls back to the en_GB file.
    if (!QFileInfo(path).isFile()) path = dir.filePath(prefix + QStringLiteral("en_GB") + ext);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    FOBDErrorCodes = ScrambledTextLines(file.readAll());
}

QString TCustom::ExplainOBDErrorCode(const QString& code) const {
    // Only five-character codes whose second character is 0, 2 or 3 are looked up; anything else
    // comes back unchanged, not upper-cased.
    if (code.size() != 5) return code;
    const QChar range = code[1];
    if (range != QLatin1Char('0') && range != QLatin1Char('2') && range != QLatin1Char('3')) return code;
    const QString upper = code.toUpper();
    // Lines match on their first five characters, ignoring case, and the first match wins; the
    // text from the seventh character on becomes the explanation, so a line "P0420 text" gives
    // "P0420 (text)".
    for (const QString& line : FOBDErrorCodes)
        if (line.left(5).toUpper() == upper) return upper + QStringLiteral(" (") + line.mid(6) + QLatin1Char(')');
    // A code in range but not listed comes back upper-cased without an explanation.
    return upper;
}

} // namespace w5

namespace w5 {
// The global reference must not outlive the tables (a test's tables on the stack, for one).
TCustom::~TCustom() {
    if (Custom == this) Custom = nullptr;
}
} // namespace w5
