#include "variables/config_values.h"

#include "text/conversions.h"
#include "variables/variable.h"

namespace w5 {

std::optional<QString> ConfigValueText(const TVariable& Variable) {
    if (dynamic_cast<const TDoubleVariable*>(&Variable)) return DoubleAsString(Variable.DoubleValue());
    if (const auto* b = dynamic_cast<const TBoolVariable*>(&Variable)) {
        if (!b->MaskedVars().empty()) return QString::number(b->IntValue());
        return BoolAsString(b->Enabled());
    }
    if (dynamic_cast<const TByteVariable*>(&Variable) || dynamic_cast<const TWordVariable*>(&Variable) ||
        dynamic_cast<const TSmallIntVariable*>(&Variable))
        return QString::number(Variable.IntValue());
    return std::nullopt;
}

} // namespace w5
