/*
 * Builds the bootloader's device-state variables under "Section:Variable" names, with a name
 * lookup that raises rather than returning null. The UI state repeats those variables and adds
 * three masked views over its own information-bits byte.
 */
#include "devices/bootloader/state.h"

#include "variables/errors.h"
#include "text/format.h"

namespace w5 {

namespace {
// The section's text, a colon, then the variable name, which is the "Section:Name" form that V
// accepts.
QString Name(TSectionName Section, const char* Variable) {
    return SectionNameText(Section) + QLatin1Char(':') + QLatin1String(Variable);
}
} // namespace

TDevStateBootloader::TDevStateBootloader(TGlobalDevState* AParent) : TBaseDevState(AParent) {
    FTestBootMainVersion = TByteVariable::Create(this, Name(snBootTest, "TestBootMainVersion"));
    FTestBootReleaseVersion = TByteVariable::Create(this, Name(snBootTest, "TestBootReleaseVersion"));
    FTestCompatibleApplicationFamily = TByteVariable::Create(this, Name(snBootTest, "TestCompatibleApplicationFamily"));
    FBootInfoBitOptions = TBoolByteVariable::Create(this, Name(snBootInfo, "BootInfoBitOptions"));
}

TVariable* TDevStateBootloader::V(const QString& Name) const {
    TVariable* v = Variable(Name);
    if (!v) throw EVariableError(Format("Unknown bootloader variable \"%s\"", {Name}));
    return v;
}

TUIStateBootloader::TUIStateBootloader(TGlobalDevState* AParent, TDevStateBootloader* DevState)
    : TDevStateBootloader(AParent), FDevState(DevState) {
    auto* options = static_cast<TBoolVariable*>(BootInfoBitOptions());
    // Each view reads one bit of this object's options byte: mask 1 is bit 0, 64 bit 6, and 128
    // bit 7.
    const auto view = [&](const char* name, uint8_t mask) {
        return TBoolByteVariable::CreateMasked(this, Name(snBootInfo, name), {}, options, mask);
    };
    FEmergencyActive = view("EmergencyActive", 1);
    FEmergencyAct_USER = view("EmergencyAct_USER", 64);
    FEmergencyAct_CRC = view("EmergencyAct_CRC", 128);
}

} // namespace w5
