#include "variables/config_values.h"

#include "text/conversions.h"
#include "variables/variable.h"

#include <cmath>
#include <memory>

namespace w5 {

namespace {

// A double variable with the conversion of `Variable`: it answers what raw bytes and value a
// text would give, while the variable itself stays untouched and nobody sees a change.
std::unique_ptr<TDoubleVariable> Scratch(const TVariable& Variable) {
    std::unique_ptr<TDoubleVariable> scratch(
        TDoubleVariable::CreateLocal(nullptr, Variable.Name(), QString(), Variable.DataLength()));
    scratch->SetOnValueToRaw(Variable.OnValueToRaw());
    return scratch;
}

} // namespace

double ConfigDoubleAsSet(const TVariable& Variable, double Value) {
    if (!Variable.OnValueToRaw()) return Value;
    const std::unique_ptr<TDoubleVariable> scratch = Scratch(Variable);
    scratch->SetDoubleValue(Value);
    return scratch->DoubleValue();
}

QString RoundTripDoubleText(const TVariable& Variable) {
    const double x = Variable.DoubleValue();
    const QString two = DoubleAsString(x);
    // Exponent texts (1e8 and beyond) and values whose raw bytes do not follow them stay as they are.
    if (!std::isfinite(x) || std::fabs(x) >= 1e8 || !Variable.OnValueToRaw()) return two;

    std::unique_ptr<TDoubleVariable> scratch;
    try {
        scratch = Scratch(Variable);
    } catch (const EVariableError&) {
        return two;
    }
    const TBytes& target = Variable.RawData();
    const auto givesBack = [&](const QString& text) {
        try {
            scratch->SetDoubleValue(StringAsDouble(text));
            return scratch->RawData() == target;
        } catch (const EVariableError&) {
            return false;
        }
    };
    if (givesBack(two)) return two;
    for (int decimals = 3; decimals <= 17; ++decimals) {
        const QString text = QString::number(x, 'f', decimals); // "." whatever the locale
        if (givesBack(text)) return text;
    }
    return two;
}

std::optional<QString> ConfigValueText(const TVariable& Value, const TVariable& Layout) {
    if (dynamic_cast<const TDoubleVariable*>(&Value)) return RoundTripDoubleText(Value);
    if (const auto* b = dynamic_cast<const TBoolVariable*>(&Value)) {
        const auto* layout = dynamic_cast<const TBoolVariable*>(&Layout);
        if (!(layout ? layout : b)->MaskedVars().empty()) return QString::number(b->IntValue());
        return BoolAsString(b->Enabled());
    }
    if (dynamic_cast<const TByteVariable*>(&Value) || dynamic_cast<const TWordVariable*>(&Value) ||
        dynamic_cast<const TSmallIntVariable*>(&Value))
        return QString::number(Value.IntValue());
    return std::nullopt;
}

std::optional<QString> ConfigValueText(const TVariable& Variable) { return ConfigValueText(Variable, Variable); }

} // namespace w5
