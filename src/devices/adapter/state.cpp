/*
 * Creates the adapter's state variables, each named "Section:Name", and gives the four hardware
 * identity codes their display texts. The twelve test fields and six test-mode results are created
 * in loops over name tables, so table order is the order the accessors index. The UI state is
 * built on the same constructor, which gives it its own copies of every variable. It then adds
 * masked single-bit views over its two state bytes, bit 0 upward in the order the names are
 * listed.
 */
#include "devices/adapter/state.h"

#include "variables/errors.h"
#include "text/format.h"

namespace w5 {

namespace {
QString Name(TSectionName Section, const char* Variable) {
    return SectionNameText(Section) + QLatin1Char(':') + QLatin1String(Variable);
}

// TestAdapterReleaseVersion and TestAdapterSupportedModules read slots 1 and 5, so inserting or
// reordering a name here moves those accessors onto a different field.
const char* const kTestNames[TDevStateAdapter::TestFieldCount] = {
    "TestAdapterMainVersion",       "TestAdapterReleaseVersion",    "TestAdapterCompatBootVersion",
    "TestAdapterProductFamilyName", "TestAdapterApplicationType",   "TestAdapterSupportedModules",
    "TestAdapterOBDMainVersion",    "TestAdapterOBDReleaseVersion", "TestAdapterOBDRevisionVersion",
    "TestAdapterAIOMainVersion",    "TestAdapterAIOReleaseVersion", "TestAdapterAIORevisionVersion"};

// The table has no declared size; the loop at construction indexes it up to
// FTestModeResults.size(), so it must keep at least six names.
const char* const kTestModeNames[] = {"AdapterTestModeStatus",      "AdapterTestModeNrOfCanErr",
                                      "AdapterTestModeKlineResult", "AdapterTestModeCanResult",
                                      "AdapterTestModeLlineResult", "AdapterTestModeAioResult"};

// Code 0 is "unknown", code 1 the one variant the adapter has so far.
QString IdentityText(int Code, bool Short, const char* Long1, const char* Short1) {
    // For example, the device type with code 1 gives "XDG128", or "XDG" when Short is set; code 2
    // or a negative code gives "---".
    switch (Code) {
    case 0: return Short ? QStringLiteral("UNK") : QStringLiteral("UNKNOWN");
    case 1: return QString::fromLatin1(Short ? Short1 : Long1);
    default: return QStringLiteral("---");
    }
}

// The variable's text form becomes the long text of its current integer value; the short text is
// not used for display.
void Display(TVariable* V, QString (*Text)(int, bool)) {
    V->SetOnValueToString(TValueToStringConversion([Text](TVariable* Variable, QString& Out) {
        Out = Text(Variable->IntValue(), false);
    }));
}
} // namespace

TDevStateAdapter::TDevStateAdapter(TGlobalDevState* AParent) : TBaseDevState(AParent) {
    for (int i = 0; i < TestFieldCount; ++i) FTest[size_t(i)] = TByteVariable::Create(this, Name(snAdapterTest, kTestNames[i]));
    FDeviceType = TByteVariable::Create(this, Name(snAdapterInfo, "AdapterDeviceType"));
    FSoftOptions = TByteVariable::Create(this, Name(snAdapterInfo, "AdapterSoftOptions"));
    FHardwareOptions = TByteVariable::Create(this, Name(snAdapterInfo, "AdapterHardwareOptions"));
    FHardwareVersion = TByteVariable::Create(this, Name(snAdapterInfo, "AdapterHardwareVersion"));
    FHelper1 = TBoolByteVariable::Create(this, Name(snIntState, "AdapterHelper1"));
    FHelper2 = TBoolByteVariable::Create(this, Name(snIntState, "AdapterHelper2"));
    FNrOfDetectionECU = TByteVariable::Create(this, Name(snIntState, "AdapterNrOfDetectionECU"));
    FTestModeGlobalResult = TByteVariable::Create(this, Name(snTestMode, "AdapterTestModeGlobalResult"));
    for (size_t i = 0; i < FTestModeResults.size(); ++i)
        FTestModeResults[i] = TByteVariable::Create(this, Name(snTestMode, kTestModeNames[i]));
    Display(FDeviceType, &DeviceTypeString);
    Display(FSoftOptions, &SoftOptionsString);
    Display(FHardwareOptions, &HardwareOptionsString);
    Display(FHardwareVersion, &HardwareVersionString);
}

// A missing name throws EVariableError instead of returning null, so callers may dereference the
// result directly.
TVariable* TDevStateAdapter::V(const QString& Name) const {
    TVariable* v = Variable(Name);
    if (!v) throw EVariableError(Format("Unknown adapter variable \"%s\"", {Name}));
    return v;
}

QString TDevStateAdapter::DeviceTypeString(int Code, bool Short) { return IdentityText(Code, Short, "XDG128", "XDG"); }
QString TDevStateAdapter::SoftOptionsString(int Code, bool Short) {
    return IdentityText(Code, Short, "AdOBD_ver1", "AdOBDv1");
}
QString TDevStateAdapter::HardwareOptionsString(int Code, bool Short) {
    return IdentityText(Code, Short, "AdOBD_ver1", "AdOBDv1");
}
QString TDevStateAdapter::HardwareVersionString(int Code, bool Short) {
    return IdentityText(Code, Short, "AdOBD_ver1", "AdOBDv1");
}

TUIStateAdapter::TUIStateAdapter(TGlobalDevState* AParent, TDevStateAdapter* DevState)
    : TDevStateAdapter(AParent), FDevState(DevState) {
    // Each name gets a boolean view masked onto the source byte, and the mask doubles per name:
    // the first name reads bit 0 (mask 1), the fifth 0x10, the seventh 0x40. Out needs a slot for
    // every name, and a uint8_t mask allows at most eight names.
    const auto views = [this](TVariable* Source, std::initializer_list<const char*> Names, auto& Out) {
        auto* source = static_cast<TBoolVariable*>(Source);
        uint8_t mask = 1;
        size_t i = 0;
        for (const char* name : Names) {
            Out[i++] = TBoolByteVariable::CreateMasked(this, Name(snIntState, name), {}, source, mask);
            mask = uint8_t(mask << 1);
        }
    };
    // AdapterHelper1 and AdapterHelper2 are this UI state's own inherited variables, so the views
    // follow the merged UI values, not the device state's.
    views(AdapterHelper1(),
          {"IsAllowInternalCommunicationWithECU", "IsSendingInternalDataToECU", "IsWaitingForInternalResponseFromECU",
           "IsOBDsettingsChanged", "IsOBDrequestToReinit"},
          FHelper1Views);
    views(AdapterHelper2(),
          {"IsGasECUversionDetected", "IsGasECUversionDetecting", "IsY2present", "IsTAMIpresent", "IsInvalidECU",
           "IsWaitingForGasECU", "IsWaitingForConfigsFromECU"},
          FHelper2Views);
}

} // namespace w5
