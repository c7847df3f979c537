/*
 * Builds the W5 ECU's variables from table rows and gives each one a raw/value conversion, a text
 * formatter and a colour rule, which are member callbacks defined here. The constructor needs
 * CreateVariables to have created every name it then looks up, because V throws for unknown names.
 * The conversion handlers are generated per TConvW5 kind from the W5_CONVERSION_HANDLERS list, and
 * each one calls RawToValue or ValueToRaw. Those two use the functions in conversions.cpp and keep
 * the raw bytes equal to what was received or what will be sent. TMapCorrs maps a correction type
 * to the units of its two axes and copies breakpoints between raw byte variables and local
 * engineering-value variables; the pressure scale depends on the release.
 */
#include "devices/ecu/dev_state.h"

#include "text/format.h"
#include "text/rounding.h"
#include "text/translation.h"
#include "devices/ecu/dev_state_context.h"

#include <cmath>
#include <cstdlib>

namespace w5 {

TDevStateW5::TDevStateW5(TGlobalDevState* AParent, IDevStateContextW5* Context)
    : TBaseDevState(AParent), FContext(Context) {
    CreateVariables();
    const auto v = [this](const char* Name) { return V(QString::fromLatin1(Name)); };
    // The colour rules read these variables through FColorVars; each name here must already exist
    // after CreateVariables, or V throws and construction fails.
    FColorVars = {v("ConfigSwitchingTemp"), v("RealSystemState"),       v("ModelBitOptions"),      v("IdlePointIsReady"),
                  v("RealPanelOutputs"),    v("RealSystemStateFlags3"), v("ConfigMinimalPressure")};
}

TDevStateW5::~TDevStateW5() = default;

// Throws instead of returning null, so callers can dereference the result without a check.
TVariable* TDevStateW5::V(const QString& Name) const {
    TVariable* v = Var(Name);
    if (!v) throw EVariableError(Format("Unknown W5 variable \"%s\"", {Name}));
    return v;
}

// Pattern is formatted with each index from First up to First + Count - 1; a Count of zero or less
// gives an empty list, and any missing name throws.
std::vector<TVariable*> TDevStateW5::Family(const QString& Pattern, int First, int Count) const {
    std::vector<TVariable*> list;
    for (int i = First; i < First + Count; ++i) list.push_back(V(Format(Pattern, {i})));
    return list;
}

// ---------------------------------------------------------------- creation from a table row

std::vector<TVariable*> TDevStateW5::CreateRow(const TVarRowW5& Row, const QString& Prefix, char MinRelease) {
    // One variable per element of the row; each is registered in FByName and returned in creation
    // order.
    std::vector<TVariable*> created;
    const QString section = SectionNameText(Row.Section);
    const QString unit = QString::fromLatin1(Row.Unit);
    const bool local = Row.Flags & vfLocal;
    // A nonzero MinRelease argument overrides the release given in the row.
    const char release = MinRelease ? MinRelease : Row.MinRelease;
    for (int k = 0; k < Row.Count; ++k) {
        const auto numbered = [&](const char* pattern) {
            const QString p = QString::fromLatin1(pattern);
            // A single-element row without columns and without '%' in the pattern keeps the text
            // as it stands; the same numbering is also applied to Desc and Hint.
            if (Row.Count == 1 && Row.Columns == 0 && !p.contains(QLatin1Char('%'))) return p;
            // With columns, k is split into a row and a column: First 1, Columns 4 and k 6 give
            // the arguments (2, 2).
            if (Row.Columns) return Format(p, {Row.First + k / Row.Columns, k % Row.Columns});
            return Format(p, {Row.First + k});
        };
        // The section, if any, prefixes the name with "section:", followed by Prefix and the
        // numbered name.
        const QString name = (section.isEmpty() ? QString() : section + QLatin1Char(':')) + Prefix + numbered(Row.Name);
        // A local variable never receives the row's default, even if the row has one.
        const bool param = Row.Default.has_value() && !local;
        // With vfDefaultPlusIndex a default of 10 over three elements gives 10, 11 and 12.
        const double def = param ? *Row.Default + ((Row.Flags & vfDefaultPlusIndex) ? k : 0) : 0.0;
        // The integer kinds get the default truncated toward zero, so 2.7 becomes 2.
        const int32_t idef = static_cast<int32_t>(def);
        TVariable* v = nullptr;
        switch (Row.Kind) {
#define W5_INT_KIND(KIND, CLASS)                                                                                     \
    case TVarKindW5::KIND:                                                                                           \
        v = local ? CLASS::CreateLocal(this, name, unit)                                                             \
                  : param ? CLASS::CreateParam(this, name, idef, unit) : CLASS::Create(this, name, unit);            \
        break;
            W5_INT_KIND(Byte, TByteVariable)
            W5_INT_KIND(Word, TWordVariable)
            W5_INT_KIND(SmallInt, TSmallIntVariable)
            W5_INT_KIND(Int, TIntVariable)
            W5_INT_KIND(Bool, TBoolByteVariable)
#undef W5_INT_KIND
        case TVarKindW5::Dbl1:
        case TVarKindW5::Dbl2: {
            const uint16_t length = Row.Kind == TVarKindW5::Dbl1 ? 1 : 2;
            v = local ? TDoubleVariable::CreateLocal(this, name, unit, length)
                      : param ? TDoubleVariable::CreateParam(this, name, def, unit, length)
                              : TDoubleVariable::Create(this, name, unit, length);
            break;
        }
        // Single has no parameter form here, so a Default on such a row is not applied.
        case TVarKindW5::Single:
            v = local ? TSingleVariable::CreateLocal(this, name, unit) : TSingleVariable::Create(this, name, unit);
            break;
        case TVarKindW5::Str4:
        case TVarKindW5::Str8:
        case TVarKindW5::Str11: {
            const uint16_t length = Row.Kind == TVarKindW5::Str4 ? 4 : Row.Kind == TVarKindW5::Str8 ? 8 : 11;
            if (Row.TextDefault)
                v = TStringVariable::CreateParam(this, name, QString::fromUtf8(Row.TextDefault), unit, length);
            else
                v = local ? TStringVariable::CreateLocal(this, name, unit, length)
                          : TStringVariable::Create(this, name, unit, length);
            break;
        }
        }
        // InstallConversion throws when the variable's byte width differs from the conversion's,
        // so a row's Kind must match its Conv (for example, B100 needs a one-byte variable).
        if (Row.Conv != TConvW5::None) InstallConversion(v, Row.Conv);
        if (Row.Format) v->SetDisplayFormat(QString::fromLatin1(Row.Format));
        switch (Row.Display) {
        case TDisplayW5::dispNone:
            break;
#define W5_DISPLAY(ENUM, METHOD)                                                                                     \
    case TDisplayW5::ENUM:                                                                                           \
        v->SetOnValueToString(TValueToStringConversion::Bind(this, &TDevStateW5::METHOD));                          \
        break;
            W5_DISPLAY(dispInt, FormatIntValueAsString)
            W5_DISPLAY(dispGasLevel, FormatGasLevelValueAsString)
            W5_DISPLAY(dispLongTime, FormatLongTimeSecondsAsMinSec)
            W5_DISPLAY(dispPCcode, FormatPCcomputerCodeAsString)
            W5_DISPLAY(dispPCtimeDate, FormatPCtimeAndDateAsString)
            W5_DISPLAY(dispFuelType, FormatConfigFuelTypeAsString)
            W5_DISPLAY(dispDeviceType, FormatDeviceTypeAsString)
            W5_DISPLAY(dispSoftOptions, FormatSoftOptionsAsString)
            W5_DISPLAY(dispHardwareOptions, FormatHardwareOptionsAsString)
            W5_DISPLAY(dispHardwareVersion, FormatHardwareVersionAsString)
#undef W5_DISPLAY
        }
        switch (Row.Color) {
        case TColorRuleW5::colNone:
            break;
#define W5_COLOR(ENUM, METHOD)                                                                                       \
    case TColorRuleW5::ENUM:                                                                                         \
        v->SetOnValueToColor(TValueToColorConversion::Bind(this, &TDevStateW5::METHOD));                            \
        break;
            W5_COLOR(colRpm, ValueToColorRpm)
            W5_COLOR(colTred, ValueToColorTred)
            W5_COLOR(colTgas, ValueToColorTgas)
            W5_COLOR(colTempPCB, ValueToColorTempPCB)
            W5_COLOR(colSupplyVol, ValueToColorSupplyVol)
            W5_COLOR(colPcol, ValueToColorPcol)
            W5_COLOR(colPsys, ValueToColorPsys)
#undef W5_COLOR
        }
        // 'A' is the base release; only rows for later releases record a minimum version.
        if (release != 'A') v->SetMinimumVersion(QString(QLatin1Char(release)));
        if (Row.Flags & vfNotPersistable) v->SetPersistable(false);
        if (Row.Desc) v->SetVarDesc(numbered(Row.Desc));
        if (Row.Hint) v->SetVarHint(numbered(Row.Hint));
        FByName.insert(v->Name(), v);
        created.push_back(v);
    }
    return created;
}

// ---------------------------------------------------------------- conversions

namespace {
// The first byte is the most significant: {0x01, 0x76} gives 374, and an empty buffer gives 0.
uint32_t RawBigEndian(const TBytes& raw) {
    uint32_t r = 0;
    for (uint8_t b : raw) r = (r << 8) | b;
    return r;
}
} // namespace

void TDevStateW5::RawToValue(TConvW5 Conv, TVariable* Variable, TBytes& RawData) {
    // Setting the value runs the value-to-raw handler, which for the truncating conversions
    // could move the raw value by a tick: what the ECU sent is kept as it came.
    const TBytes received = RawData;
    Variable->SetDoubleValue(ConvRawToValue(Conv, RawBigEndian(RawData)));
    // Example: TR raw 380 reads as 2.0 ms, which would encode back as 374; restoring the bytes
    // keeps 380.
    RawData = received;
}

void TDevStateW5::ValueToRaw(TConvW5 Conv, TVariable* Variable, TBytes& RawData) {
    const TEncodedW5 e = ConvValueToRaw(Conv, Variable->GetDoubleValue());
    // Only NaN is invalid; every other value encodes, clamped if needed.
    if (!e.Valid)
        throw EVariableError(Format("Value (%s) of variable %s cannot be sent to the ECU",
                                    {QString::number(Variable->GetDoubleValue()), Variable->Name()}));
    const size_t n = RawData.size();
    // e.Raw is written big-endian into as many bytes as RawData already holds: 374 in two bytes
    // becomes 0x01 0x76.
    for (size_t i = 0; i < n; ++i) RawData[i] = static_cast<uint8_t>((e.Raw >> (8 * (n - 1 - i))) & 0xFF);
    if (e.Clamped) {
        // The value follows what will really be sent, so no screen shows a value the ECU never gets.
        const TBytes sent = RawData;
        // Example: W100D 700 clamps to raw 0xFFFE, so the variable becomes 655.34 and not the
        // Disabled 655.35.
        Variable->SetDoubleValue(ConvRawToValue(Conv, e.Raw));
        RawData = sent;
    }
}

// W5_CONVERSION_HANDLERS supplies (CONV, TO_VALUE, TO_RAW) triples; each expansion defines two
// members that fix the TConvW5 argument, so they can be bound as callbacks with the two-argument
// signature.
#define W5_DEFINE_HANDLERS(CONV, TO_VALUE, TO_RAW)                                                                   \
    void TDevStateW5::TO_VALUE(TVariable* Variable, TBytes& RawData) { RawToValue(TConvW5::CONV, Variable, RawData); } \
    void TDevStateW5::TO_RAW(TVariable* Variable, TBytes& RawData) { ValueToRaw(TConvW5::CONV, Variable, RawData); }
W5_CONVERSION_HANDLERS(W5_DEFINE_HANDLERS)
#undef W5_DEFINE_HANDLERS

void TDevStateW5::InstallConversion(TVariable* Variable, TConvW5 Conv) {
    // Example: a two-byte Word variable given B100 throws here, before any handler is bound.
    if (Variable->DataLength() != ConvRawLength(Conv))
        throw EVariableError(Format("Variable %s has %d raw bytes, its conversion takes %d",
                                    {Variable->Name(), int(Variable->DataLength()), ConvRawLength(Conv)}));
    switch (Conv) {
    case TConvW5::None:
        break;
#define W5_INSTALL(CONV, TO_VALUE, TO_RAW)                                                                           \
    case TConvW5::CONV:                                                                                              \
        Variable->SetOnValueToRaw(TRawValueConversion::Bind(this, &TDevStateW5::TO_RAW));                           \
        Variable->SetOnRawToValue(TRawValueConversion::Bind(this, &TDevStateW5::TO_VALUE));                         \
        break;
        // This uses the same list as the definitions above, so each kind in it gets both handlers;
        // a kind missing from the list installs nothing.
        W5_CONVERSION_HANDLERS(W5_INSTALL)
#undef W5_INSTALL
    }
}

// ---------------------------------------------------------------- display

void TDevStateW5::FormatIntValueAsString(TVariable* Variable, QString& Text) {
    Text = Format(Variable->DisplayFormat(), {Variable->IntValue()});
}

void TDevStateW5::FormatGasLevelValueAsString(TVariable* Variable, QString& Text) {
    // An 8-bit converter reading of a 0-5 V input.
    Text = Format(Variable->DisplayFormat(), {Variable->DoubleValue() * 5.0 / 255.0});
}

void TDevStateW5::FormatLongTimeSecondsAsMinSec(TVariable* Variable, QString& Text) {
    // Shown as days:hours:minutes:seconds: 90061 gives "1:01:01:01", and a negative value puts the
    // sign in front of the magnitude.
    const int64_t value = Variable->IntValue();
    const int64_t s = std::llabs(value);
    Text = (value < 0 ? QStringLiteral("-") : QString()) +
           Format(QStringLiteral("%d:%.2d:%.2d:%.2d"), {s / 86400, (s / 3600) % 24, (s / 60) % 60, s % 60});
}

void TDevStateW5::FormatPCcomputerCodeAsString(TVariable* Variable, QString& Text) {
    const uint32_t code = static_cast<uint32_t>(Variable->IntValue());
    // The upper and lower 16 bits are shown as hex groups: 0x12345678 gives "1234-5678".
    Text = Format(QStringLiteral("%.4X-%.4X"), {code >> 16, code & 0xFFFF});
}

void TDevStateW5::FormatPCtimeAndDateAsString(TVariable* Variable, QString& Text) {
    // With no context, Text keeps whatever the caller passed in.
    if (FContext) Text = FContext->DecodeTimeAndDateStr(static_cast<uint32_t>(Variable->IntValue()));
}

void TDevStateW5::FormatConfigFuelTypeAsString(TVariable* Variable, QString& Text) {
    // "?" is shown while no compatible module is attached; codes other than 1 and 2 show "? [n]".
    if (!FContext || !FContext->GetModuleCompatible()) {
        Text = QStringLiteral("?");
        return;
    }
    switch (Variable->IntValue()) {
    case 1:
        Text = Gettext("LPG");
        break;
    case 2:
        Text = Gettext("CNG");
        break;
    default:
        Text = Format(QStringLiteral("? [%d]"), {Variable->IntValue()});
    }
}

namespace {
// Shared decoding for the option and version codes: 0 and 1 have labels, and every other code
// gives "---".
QString UnknownOrVersion1(int Code, bool Short) {
    switch (Code) {
    case 0:
        return Short ? QStringLiteral("UNK") : QStringLiteral("UNKNOWN");
    case 1:
        return Short ? QStringLiteral("W5v1") : QStringLiteral("W5_ver1");
    default:
        return QStringLiteral("---");
    }
}
} // namespace

QString TDevStateW5::DecodeDeviceTypeString(int Code, bool Short) {
    switch (Code) {
    case 0:
        return Short ? QStringLiteral("UNK") : QStringLiteral("UNKNOWN");
    case 1:
        return Short ? QStringLiteral("XDG") : QStringLiteral("XDG128");
    case 2:
        return Short ? QStringLiteral("XS") : QStringLiteral("XS128");
    case 3:
        return Short ? QStringLiteral("G") : QStringLiteral("G96");
    default:
        return QStringLiteral("---");
    }
}
QString TDevStateW5::DecodeSoftwareOptionsString(int Code, bool Short) { return UnknownOrVersion1(Code, Short); }
QString TDevStateW5::DecodeHardwareOptionsString(int Code, bool Short) { return UnknownOrVersion1(Code, Short); }
QString TDevStateW5::DecodeHardwareVersionString(int Code, bool Short) { return UnknownOrVersion1(Code, Short); }

void TDevStateW5::FormatDeviceTypeAsString(TVariable* Variable, QString& Text) {
    // The formatters always use the long labels; the short ones are only reachable through the
    // Decode functions.
    Text = DecodeDeviceTypeString(Variable->IntValue(), false);
}
void TDevStateW5::FormatSoftOptionsAsString(TVariable* Variable, QString& Text) {
    Text = DecodeSoftwareOptionsString(Variable->IntValue(), false);
}
void TDevStateW5::FormatHardwareOptionsAsString(TVariable* Variable, QString& Text) {
    Text = DecodeHardwareOptionsString(Variable->IntValue(), false);
}
void TDevStateW5::FormatHardwareVersionAsString(TVariable* Variable, QString& Text) {
    Text = DecodeHardwareVersionString(Variable->IntValue(), false);
}

// ---------------------------------------------------------------- colours

bool TDevStateW5::ColorsActive() const {
    // Every colour rule returns without touching Color unless this holds, so the caller's colour
    // is kept.
    return FContext && FContext->GetModuleCompatible() && !FContext->FirmwareUpdateInProgress() &&
           !FContext->GasInjectorsTestActive();
}

void TDevStateW5::ValueToColorRpm(TVariable* Variable, TColor& Color) {
    if (ColorsActive() && Variable->DoubleValue() == 0) Color = clRed;
}

void TDevStateW5::ValueToColorTred(TVariable* Variable, TColor& Color) {
    if (!ColorsActive()) return;
    const double t = Variable->DoubleValue();
    const double switching = FColorVars.SwitchingTemp->DoubleValue();
    // With a switching temperature of 35, 30 gives red and 40 gives olive; a value equal to the
    // switching temperature, or 50 and above, is left unchanged.
    if (t < switching)
        Color = clRed;
    else if (t > switching && t < 50)
        Color = clOlive;
}

void TDevStateW5::ValueToColorTgas(TVariable* Variable, TColor& Color) {
    // Red outside 0 to 90; the bounds themselves are not red.
    if (ColorsActive() && (Variable->DoubleValue() < 0 || Variable->DoubleValue() > 90)) Color = clRed;
}

void TDevStateW5::ValueToColorTempPCB(TVariable* Variable, TColor& Color) {
    if (ColorsActive() && Variable->DoubleValue() > 100) Color = clRed;
}

void TDevStateW5::ValueToColorSupplyVol(TVariable* Variable, TColor& Color) {
    if (ColorsActive() && Variable->DoubleValue() < 11.5) Color = clRed;
}

void TDevStateW5::ValueToColorPcol(TVariable* Variable, TColor& Color) {
    if (!ColorsActive()) return;
    if (Variable->DoubleValue() < 0.2)
        Color = clRed;
    else if (Variable->DoubleValue() > 1.1)
        Color = clOlive;
}

void TDevStateW5::ValueToColorPsys(TVariable* Variable, TColor& Color) {
    if (!ColorsActive()) return;
    const int state = FColorVars.SystemState->IntValue();
    // On gas computed from the model at idle the system pressure is not measured against the minimum.
    const bool modelAtIdle = state == 3 && (FColorVars.ModelBitOptions->IntValue() & 0x02) &&
                             FColorVars.IdlePointIsReady->IntValue() > 0 &&
                             (FColorVars.PanelOutputs->IntValue() & 0x1E) &&
                             !(FColorVars.SystemStateFlags3->IntValue() & 0x10);
    if (modelAtIdle) return;
    // Below state 5 the pressure is always red unless model-at-idle applies; from state 5 on, it
    // is red only when it falls below the configured minimal pressure.
    if (state >= 5) {
        if (Variable->DoubleValue() < FColorVars.MinimalPressure->DoubleValue()) Color = clRed;
    } else {
        Color = clRed;
    }
}

// ---------------------------------------------------------------- correction maps

TMapCorrs::TAxis TMapCorrs::XAxis(int CorrsType) {
    // Types 1 to 6 pair the three units on X and Y as petrol time/rpm, petrol time/pressure,
    // pressure/rpm, pressure/petrol time, rpm/petrol time and rpm/pressure; any other type has no
    // axis on either side.
    switch (CorrsType) {
    case 1:
    case 2:
        return axPetrolTime;
    case 3:
    case 4:
        return axPressure;
    case 5:
    case 6:
        return axRpm;
    default:
        return axNone;
    }
}

TMapCorrs::TAxis TMapCorrs::YAxis(int CorrsType) {
    switch (CorrsType) {
    case 1:
    case 3:
        return axRpm;
    case 2:
    case 6:
        return axPressure;
    case 4:
    case 5:
        return axPetrolTime;
    default:
        return axNone;
    }
}

namespace {
// Manifold pressure is counted in 1/100 bar before release E and in 1/50 bar from E on.
double PressureDivider(const QString& Release) { return ReleaseAtLeast(Release, QStringLiteral("E")) ? 50.0 : 100.0; }
} // namespace

// A raw byte is a petrol time in halves, rpm in steps of 100, or a pressure whose raw 100 means
// 1.0 before release E and 2.0 from E on; axNone gives 0.
double TMapCorrs::AxisRawToValue(TAxis Axis, uint8_t Raw, const QString& Release) {
    switch (Axis) {
    case axPetrolTime:
        return Raw / 2.0;
    case axRpm:
        return Raw * 100.0;
    case axPressure:
        return Raw / PressureDivider(Release);
    case axNone:
        break;
    }
    return 0.0;
}

uint8_t TMapCorrs::AxisValueToRaw(TAxis Axis, double Value, const QString& Release) {
    double raw = 0;
    switch (Axis) {
    case axPetrolTime:
        raw = Value * 2.0;
        break;
    case axRpm:
        raw = Value / 100.0;
        break;
    case axPressure:
        raw = Value * PressureDivider(Release);
        break;
    case axNone:
        return 0;
    }
    // The result is rounded and clamped into a byte, so 30000 rpm gives 300 and is stored as 255.
    return static_cast<uint8_t>(ClampRoundToInt(raw, 0, 255));
}

void TMapCorrs::UpdateLocalValues(const QString& Release) {
    const int type = FCorrsType->IntValue();
    // Unlike UpdateRawValues, this also runs when the type has no axes, and then sets every local
    // value to 0.
    for (int i = 0; i < AxisCount; ++i) {
        FLocalRangeX[i]->SetDoubleValue(AxisRawToValue(XAxis(type), uint8_t(FRangeX[i]->IntValue()), Release));
        FLocalRangeY[i]->SetDoubleValue(AxisRawToValue(YAxis(type), uint8_t(FRangeY[i]->IntValue()), Release));
    }
}

void TMapCorrs::UpdateRawValues(const QString& Release) {
    const int type = FCorrsType->IntValue();
    // XAxis is axNone only for types outside 1 to 6, where YAxis is axNone too, so this single
    // test skips both axes.
    if (XAxis(type) == axNone) return;
    for (int i = 0; i < AxisCount; ++i) {
        // Release must match the one used for UpdateLocalValues, or pressure breakpoints come back
        // doubled or halved.
        FRangeX[i]->SetIntValue(AxisValueToRaw(XAxis(type), FLocalRangeX[i]->DoubleValue(), Release));
        FRangeY[i]->SetIntValue(AxisValueToRaw(YAxis(type), FLocalRangeY[i]->DoubleValue(), Release));
    }
}

void TMapCorrs::ResetCorrValues() {
    for (TVariable* v : FValues) v->SetIntValue(0);
}

} // namespace w5
