#pragma once
// What differs between the brands the program serves: which gas-level sensors, reducer
// temperature sensors and gas injector types the configuration lists offer (and the standard of
// each), which languages the language menu shows, the colour style, the fixed tables behind the
// lists, and the explanations of OBD trouble codes loaded from the per-language files.

#include "devices/ecu/gas_injectors.h"

#include <QObject>
#include <QPalette>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QWidget;

namespace w5 {

enum TCustomProductVersion { CPV_PRODUCTION, CPV_DWA_TAMI, CPV_ZEL, CPV_SOLAN_W5, CPV_PX, CPV_BNQ };
enum TLangCodes { lgcEN, lgcPL, lgcDE, lgcRU, lgcLT, lgcIT, lgcCZ };
using TLangCodesSet = uint8_t;  // bit 0 = lgcEN
constexpr TLangCodesSet LangBit(TLangCodes c) { return static_cast<TLangCodesSet>(1u << c); }
constexpr TLangCodesSet AllLanguages = 0x7F;
// The catalogue code of a language ("en", "pl", "de", "ru", "lt", "it", "cs").
QString LangCodeName(TLangCodes code);

enum TColorStyle { csDefault, csWindows7, csOffice2010Blue, csOffice2010Silver, csOffice2010Black };

enum TGasLevelSensorTypeW5 { glsUnknown, glsReserve, glsDWA_PW, glsAEB_1050, gls0_90, glsAEB_806, glsWPGH1, gls20K };
enum TReducerTempSensorTypeW5 { rtsUnknown, rtsTHERMISTOR_4k7, rtsTHERMISTOR_2k2, rtsTHERMISTOR_10k, rtsTHERMISTOR_BRC };
extern const char* const GasLevelSensorNames[8];
extern const char* const ReducerTempSensorNames[5];

using TByteArray = std::vector<uint8_t>;

class TCustom : public QObject {
    Q_OBJECT
public:
    explicit TCustom(QObject* parent = nullptr);
    ~TCustom() override;

    // Sets the three lists and their standards for a brand; a version above CPV_BNQ changes nothing.
    void CustomizeParams(int productVersion);
    void SetGasLevelSensorTypes(const TByteArray& codes, uint8_t standard);
    void SetReducerTempSensorTypes(const TByteArray& codes, uint8_t standard);
    void SetInjectorTypes(const TByteArray& codes, uint8_t standard);

    // The highest index of each list (count - 1).
    int GetGasLevelSensorsCount() const { return static_cast<int>(FGasLevelSensorTypes.size()) - 1; }
    int GetReducerTempSensorCount() const { return static_cast<int>(FReducerTempSensorTypes.size()) - 1; }
    int GetInjectorsCount() const { return static_cast<int>(FGasInjectorTypes.size()) - 1; }

    const TByteArray& GasLevelSensorTypes() const { return FGasLevelSensorTypes; }
    const TByteArray& ReducerTempSensorTypes() const { return FReducerTempSensorTypes; }
    const TByteArray& GasInjectorTypes() const { return FGasInjectorTypes; }
    uint8_t GasLevelSensorTypeStandard() const { return FGasLevelSensorTypeStandard; }
    uint8_t ReducerTempSensorTypeStandard() const { return FReducerTempSensorTypeStandard; }
    uint8_t GasInjectorTypeStandard() const { return FGasInjectorTypeStandard; }
    TLangCodesSet SupportedLanguages() const { return FSupportedLanguages; }
    TColorStyle CustomColorStyle() const { return FCustomColorStyle; }
    TColorStyle ColorStyle() const { return FColorStyle; }

    // Rebuild a combo box (translated names, the code as item data) when it differs from the
    // list, then ask the binding engine to show the bound value again. Unchanged boxes are left alone.
    void UpdateGasLevelSensorTypes(QComboBox* box) const;
    void UpdateReducerTempSensorTypes(QComboBox* box) const;
    void UpdateInjectorTypes(QComboBox* box) const;
    // Installed by the binding engine: re-shows the bound variable's value in a rebuilt box.
    std::function<void(QComboBox*)> OnForceBinding;

    // The untranslated names of a list, in list order (picture names of the viewers).
    void GetNamesForGasLevelSensorTypes(QStringList& names) const;
    void GetNamesForReducerTempSensorTypes(QStringList& names) const;
    void GetNamesForInjectorTypes(QStringList& names) const;

    // Styles the main window (and through the application palette every window) in the brand's style.
    void InitStylers(QWidget* mainForm);
    void SetColorStyle(TColorStyle style);
    static QPalette ColorStylePalette(TColorStyle style);
    static QString ColorStyleSheet(TColorStyle style);

    // Loads the trouble-code texts for the current language from the Resource folder; done again
    // on every language change of the program.
    void LoadOBDErrorCodes();
    // OBD-Codes-<language>.lng or OBD-Codes-<language>_<region>.lng ("cs" also serves Czech's
    // "cz"), OBD-Codes-en_GB.lng when the language has none.
    void LoadOBDErrorCodes(const QString& resourceDir, const QString& languageCode);
    QString ExplainOBDErrorCode(const QString& code) const;
    const QStringList& OBDErrorCodes() const { return FOBDErrorCodes; }

private:
    void UpdateCombo(QComboBox* box, const TByteArray& codes, const char* const* names, int nameCount) const;

    TColorStyle FCustomColorStyle = csOffice2010Silver;
    TColorStyle FColorStyle = csOffice2010Silver;
    TLangCodesSet FSupportedLanguages = AllLanguages;
    TByteArray FGasLevelSensorTypes;
    TByteArray FReducerTempSensorTypes;
    TByteArray FGasInjectorTypes;
    uint8_t FGasLevelSensorTypeStandard = 0;
    uint8_t FReducerTempSensorTypeStandard = 0;
    uint8_t FGasInjectorTypeStandard = 0;
    QStringList FOBDErrorCodes;
    QWidget* FMainForm = nullptr;
};

extern TCustom* Custom;

} // namespace w5
