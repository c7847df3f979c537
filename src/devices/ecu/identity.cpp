/*
 * Maps the gas ECU's identification codes to text, builds version and description strings, runs
 * the compatibility checks, and decodes the test and info answers. The constructor looks up state
 * variables by name once. Decoders write the device state through FDev and FTestFields and fill
 * FInfo through one Apply. Readers take TVariable::AtomicSection and read FInfo and the UI state
 * through FUI, so several codes are read together under one lock. AttachDisplayHandlers binds
 * member formatters that capture this.
 */
#include "devices/ecu/identity.h"

#include "text/format.h"
#include "text/translation.h"
#include "devices/ecu/dev_state_context.h"
#include "version_config.h"

#include <QStringList>
#include <mutex>

namespace w5 {

namespace {
// The test answer's field names in payload order; FTestFields keeps the same order. The first
// three are the fields every release sends, and the rest arrive only in extended (release B and
// later) answers.
const char* const kTestFields[] = {
    "TestAppMainVersion",        "TestAppReleaseVersion",    "TestAppCompatBootVersion", "TestAppProductFamilyName",
    "TestAppApplicationType",    "TestAppSupportedModules",  "TestAppOBDMainVersion",    "TestAppOBDReleaseVersion",
    "TestAppOBDRevisionVersion", "TestAppAIOMainVersion",    "TestAppAIOReleaseVersion", "TestAppAIORevisionVersion"};
} // namespace

// Holds references only, so Info, both states and Context must outlive the identity.
TIdentityW5::TIdentityW5(TDeviceInfo& Info, TDevStateW5& DevState, TDevStateW5& UIState,
                         IDevStateContextW5& Context)
    : FInfo(Info), FDevState(DevState), FUIState(UIState), FContext(Context) {
    // kTestFields and FTestFields both hold 12 entries. Test fields are resolved in the device
    // state only, because decoding writes there.
    for (size_t i = 0; i < FTestFields.size(); ++i) FTestFields[i] = FDevState.V(QString::fromLatin1(kTestFields[i]));
    // The same four names are resolved in each state. FDev receives decoded info answers, while
    // FUI is what the readers and GetFullVersionString show.
    const auto vars = [](TDevStateW5& State) {
        return TStateVars{State.V(QStringLiteral("AppDeviceType")), State.V(QStringLiteral("AppSoftOptions")),
                          State.V(QStringLiteral("AppHardwareOptions")), State.V(QStringLiteral("AppHardwareVersion"))};
    };
    FDev = vars(FDevState);
    FUI = vars(FUIState);
}

// One release formatter serves FInfo's release version and TestAppReleaseVersion in both states,
// so a release value is rendered alike wherever it appears.
void TIdentityW5::AttachDisplayHandlers() {
    FInfo.AppMainVersion()->SetOnValueToString(
        TValueToStringConversion::Bind(&FInfo, &TDeviceInfo::FormatMainVersionAsString));
    const auto release = TValueToStringConversion::Bind(&FInfo, &TDeviceInfo::FormatReleaseVersionAsString);
    FInfo.AppReleaseVersion()->SetOnValueToString(release);
    FDevState.V(QStringLiteral("TestAppReleaseVersion"))->SetOnValueToString(release);
    FUIState.V(QStringLiteral("TestAppReleaseVersion"))->SetOnValueToString(release);
    // The bound handlers keep this, so the identity must outlive any use of these variables'
    // display handlers.
    const auto bind = [this](TVariable* v, void (TIdentityW5::*m)(TVariable*, QString&)) {
        v->SetOnValueToString(TValueToStringConversion::Bind(this, m));
    };
    bind(FInfo.TesterProductName(), &TIdentityW5::FormatProductNameShort);
    bind(FInfo.TesterKitType(), &TIdentityW5::FormatKitTypeShort);
    bind(FInfo.TesterApplicationType(), &TIdentityW5::FormatApplicationTypeShort);
    bind(FInfo.TesterHardwareCylinders(), &TIdentityW5::FormatHardwareCylindersShort);
    bind(FInfo.TesterEmulatorType(), &TIdentityW5::FormatEmulatorTypeShort);
}

// ---------------------------------------------------------------- code to text

namespace {
// Code 0 gives "PROD" or "PRODUCTION", codes 1..n give Texts[Code-1], and anything else gives
// "ERROR[code]". Short matters only for code 0. For example, product code 2 gives "ZEL", and code
// 6 against five texts gives "ERROR[6]".
QString ProductionOr(int Code, bool Short, std::initializer_list<const char*> Texts) {
    if (Code == 0) return Short ? QStringLiteral("PROD") : QStringLiteral("PRODUCTION");
    if (Code > 0 && Code < int(Texts.size()) + 1) return QString::fromLatin1(Texts.begin()[Code - 1]);
    return Format(QStringLiteral("ERROR[%d]"), {Code});
}
} // namespace

QString TIdentityW5::GetProductNameString(int Code, bool Short) {
    return ProductionOr(Code, Short, {"TAMI", "ZEL", "SOLAN_W5", "PX", "BNQ"});
}
QString TIdentityW5::GetKitTypeString(int Code, bool Short) { return ProductionOr(Code, Short, {"STANDARD"}); }
QString TIdentityW5::GetApplicationTypeString(int Code, bool Short) {
    // APP_W5_STD (1) shows nothing in the short form and "std" in the long one. Other codes go
    // through the usual table.
    if (Code == APP_W5_STD) return Short ? QString() : QStringLiteral("std");
    return ProductionOr(Code, Short, {"std", "PLUS", "PRO"});
}
QString TIdentityW5::GetHardwareCylindersString(int Code, bool Short) {
    return ProductionOr(Code, Short, {"4", "6", "8"});
}
QString TIdentityW5::GetEmulatorTypeString(int Code, bool Short) {
    return ProductionOr(Code, Short, {"100R", "94R", "RL"});
}
// The four App* codes are decoded by TDevStateW5's own tables.
QString TIdentityW5::GetDeviceTypeString(int Code, bool Short) { return TDevStateW5::DecodeDeviceTypeString(Code, Short); }
QString TIdentityW5::GetSoftwareOptionsString(int Code, bool Short) {
    return TDevStateW5::DecodeSoftwareOptionsString(Code, Short);
}
QString TIdentityW5::GetHardwareOptionsString(int Code, bool Short) {
    return TDevStateW5::DecodeHardwareOptionsString(Code, Short);
}
QString TIdentityW5::GetHardwareVersionString(int Code, bool Short) {
    return TDevStateW5::DecodeHardwareVersionString(Code, Short);
}

// Display handlers: the variable's integer value is turned into its short text.
void TIdentityW5::FormatProductNameShort(TVariable* Variable, QString& Text) {
    Text = GetProductNameString(Variable->IntValue(), true);
}
void TIdentityW5::FormatKitTypeShort(TVariable* Variable, QString& Text) {
    Text = GetKitTypeString(Variable->IntValue(), true);
}
void TIdentityW5::FormatApplicationTypeShort(TVariable* Variable, QString& Text) {
    Text = GetApplicationTypeString(Variable->IntValue(), true);
}
void TIdentityW5::FormatHardwareCylindersShort(TVariable* Variable, QString& Text) {
    Text = GetHardwareCylindersString(Variable->IntValue(), true);
}
void TIdentityW5::FormatEmulatorTypeShort(TVariable* Variable, QString& Text) {
    Text = GetEmulatorTypeString(Variable->IntValue(), true);
}

// ---------------------------------------------------------------- versions

// The identity's readers run on the worker and on the user-interface thread; the fields they read
// live in the UI state, so each reads under the variable lock and sees one whole identity.

QString TIdentityW5::ReleaseLetter() const { return FInfo.ReleaseLetter(); }

QString TIdentityW5::GetAppFirmwareVersion(TVersionAppFormatOption Option) const {
    return FInfo.AppFirmwareVersionText(Option);
}

QString TIdentityW5::GetBootFirmwareVersion(TVersionBootFormatOption Option) const {
    return FInfo.BootFirmwareVersionText(Option);
}

QString TIdentityW5::GetFullSN(bool UseSeparators) const { return FInfo.FullSNText(UseSeparators); }

// Short is ignored. All codes come from one locked moment. Example: application 2, cylinders 1,
// emulator 1, the next four codes 1, product 2, kit 1 gives "211 1111 <version> <options> [2] ". A
// production kit (0) makes "[2-PROD]", and emulator 2 appends "94R".
QString TIdentityW5::GetFullVersionString(bool) const {
    std::lock_guard lock(TVariable::AtomicSection());
    const int kit = Code(TDeviceInfo::fldTesterKitType);
    const int emulator = Code(TDeviceInfo::fldTesterEmulatorType);
    const int softOptions = FUI.SoftOptions->IntValue();
    return Format(QStringLiteral("%d%d%d %d%d%d%d %s %s [%d%s] %s"),
                  {Code(TDeviceInfo::fldTesterApplicationType), Code(TDeviceInfo::fldTesterHardwareCylinders), emulator,
                   FUI.HardwareOptions->IntValue(), FUI.HardwareVersion->IntValue(), softOptions,
                   FUI.DeviceType->IntValue(), GetAppFirmwareVersion(foMainRelease),
                   GetSoftwareOptionsString(softOptions, true), Code(TDeviceInfo::fldTesterProductName),
                   kit != KT_W5_STANDARD ? QStringLiteral("-") + GetKitTypeString(kit, true) : QString(),
                   emulator != EMU_W5_100R ? GetEmulatorTypeString(emulator, true) : QString()});
}

// Only the application info gains the UI state's device type, software and hardware option codes.
// Other info types return FInfo's text unchanged.
QString TIdentityW5::GetFullInfo(TFullInfoType InfoType) const {
    QString text = FInfo.FullInfoText(InfoType);
    if (InfoType == fitApplication) {
        std::lock_guard lock(TVariable::AtomicSection());
        text += QStringLiteral("  |  ") + Format(QStringLiteral("%d %d %d"), {FUI.DeviceType->IntValue(), FUI.SoftOptions->IntValue(),
                                                                                FUI.HardwareOptions->IntValue()});
    }
    return text;
}

// Returns the raw product-name code read under the lock.
int TIdentityW5::GetCustomProductVersion() const {
    std::lock_guard lock(TVariable::AtomicSection());
    return Code(TDeviceInfo::fldTesterProductName);
}

// ---------------------------------------------------------------- checks

bool TIdentityW5::CheckProductNameValid(int BuildCode, int DeviceCode, QString& supportedPN) {
    // A TAMI build accepts TAMI or SOLAN_W5 devices (codes 1 and 3). ZEL, SOLAN_W5 and PX builds
    // need the device code to match exactly. A BNQ build accepts any device. Any other build code
    // fails with "{?}" and that code. supportedPN is always set, for the caller's message.
    switch (BuildCode) {
    case PN_W5_TAMI:
        supportedPN = QStringLiteral("1, 3");
        return DeviceCode == PN_W5_TAMI || DeviceCode == PN_W5_SOLAN_W5;
    case PN_W5_ZEL:
    case PN_W5_SOLAN_W5:
    case PN_W5_PX:
        supportedPN = QString::number(BuildCode);
        return DeviceCode == BuildCode;
    case PN_W5_BNQ:
        supportedPN = QStringLiteral("5");
        return true;
    default:
        supportedPN = QStringLiteral("{?}") + QString::number(BuildCode);
        return false;
    }
}

// Checks against ProductNameOfBuild (PN_W5_ZEL, 2), so only a device reporting 2 passes.
bool TIdentityW5::CheckProductNameValid(QString& supportedPN) const {
    std::lock_guard lock(TVariable::AtomicSection());
    return CheckProductNameValid(ProductNameOfBuild, Code(TDeviceInfo::fldTesterProductName), supportedPN);
}

// Production (0) and codes above PRO fail.
bool TIdentityW5::CheckApplicationTypeValid(QString& supportedAT) const {
    supportedAT = QStringLiteral("std, PLUS, PRO");
    std::lock_guard lock(TVariable::AtomicSection());
    const int type = Code(TDeviceInfo::fldTesterApplicationType);
    return type == APP_W5_STD || type == APP_W5_PLUS || type == APP_W5_PRO;
}

// An incompatible module never reports service mode, and the field is not read. Only the value 1
// counts as active.
bool TIdentityW5::ServiceModeActive() const {
    if (!FContext.GetModuleCompatible()) return false;
    std::lock_guard lock(TVariable::AtomicSection());
    return Code(TDeviceInfo::fldTesterServiceMode) == 1;
}

int TIdentityW5::CompareVersions(const QString& a, const QString& b) { return TDeviceInfo::CompareVersions(a, b); }

// Build version with a fixed fourth number 0, giving the same four-number shape as the firmware's
// minimum.
QString TIdentityW5::ProgramFileVersion() {
    return Format(QStringLiteral("%d.%d.%d.0"), {W5_VERSION_MAJOR, W5_VERSION_MINOR, W5_VERSION_PATCH});
}

bool TIdentityW5::IncompatibleFirmwareSoftware(QString& strF, QString& strS, const QString& ProgramVersion) const {
    std::lock_guard lock(TVariable::AtomicSection());
    strF = Format(QStringLiteral("%s.%s.%s.%s"),
                  {FInfo.MinSoftVer_Major()->Formatted(), FInfo.MinSoftVer_Minor()->Formatted(),
                   FInfo.MinSoftVer_Release()->Formatted(), FInfo.MinSoftVer_Build()->Formatted()});
    strS = ProgramVersion;
    // Compared number by number: as texts, 1.2.10.0 would sort below 1.2.9.0.
    return FContext.GetModuleCompatible() && ReleaseAtLeast(ReleaseLetter(), QStringLiteral("D")) &&
           CompareVersions(strF, strS) > 0;
}

// Overload that checks against this program's own build version.
bool TIdentityW5::IncompatibleFirmwareSoftware(QString& strF, QString& strS) const {
    return IncompatibleFirmwareSoftware(strF, strS, ProgramFileVersion());
}

// ---------------------------------------------------------------- answers

namespace {
// Bytes of frame header before the payload, so payload index 0 is frame byte 3.
constexpr int PayloadOffset = 3;

// A device-state field; the caller has checked the answer's length.
void Store(TVariable* v, const TBytes& answer, int payloadIndex) {
    // Copies the variable's own data length starting at the payload index. LengthOk must have
    // passed first, because nothing here checks bounds.
    const auto first = answer.begin() + PayloadOffset + payloadIndex;
    v->SetRawData(TBytes(first, first + v->DataLength()), true);
}

// The release byte read as one Latin-1 character, so a byte holding the letter D gives "D".
QString ReleaseOfByte(uint8_t b) { return QString(QChar::fromLatin1(static_cast<char>(b))); }

// A short answer is reported only when a callback is set; an empty Register just returns false.
bool LengthOk(const TBytes& answer, int expected, const char* decoder, const TRegisterSessionCommandError& reg) {
    const int length = static_cast<int>(answer.size());
    if (length >= expected) return true;
    if (reg)
        reg(Format(QStringLiteral("[W5] %s: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                   {decoder, length, PayloadOffset, length, expected}));
    return false;
}
} // namespace

// The release byte is payload byte 1. An answer too short to hold it is treated as basic and then
// fails the 7-byte check.
bool TIdentityW5::DecodeTest(const TBytes& Answer, const TRegisterSessionCommandError& Register) {
    // The extended fields travel from release B on; the answer names its own release.
    const bool extended = Answer.size() > PayloadOffset + 1 &&
                          ReleaseAtLeast(ReleaseOfByte(Answer[PayloadOffset + 1]), QStringLiteral("B"));
    // 16 is 3 header bytes plus 12 fields plus 1 checksum byte; 7 is 3 plus 3 plus 1.
    if (!LengthOk(Answer, extended ? 16 : 7, "Decode_GetTest", Register)) return false;
    const int count = extended ? 12 : 3;
    // Field i takes payload byte i onward; a basic answer fills only the first three fields.
    for (int i = 0; i < count; ++i) Store(FTestFields[size_t(i)], Answer, i);
    return true;
}

// The release byte is payload byte 3. A pre-D frame is 3 header bytes, payload 0..63 and a
// checksum, 68 in all; from D the payload runs to 68, 73 in all.
bool TIdentityW5::DecodeInfo(const TBytes& Answer, const TRegisterSessionCommandError& Register) {
    // The service mode and the minimum program version travel from release D on.
    const bool fromD = Answer.size() > PayloadOffset + 3 &&
                       ReleaseAtLeast(ReleaseOfByte(Answer[PayloadOffset + 3]), QStringLiteral("D"));
    if (!LengthOk(Answer, fromD ? 73 : 68, "Decode_GetInfo", Register)) return false;
    // Values are gathered first and applied once at the end, so FInfo is untouched when the length
    // check fails.
    TDeviceInfoValues info;
    const auto take = [&](TDeviceInfo::TField field, int index) {
        info.Take(FInfo, field, Answer, PayloadOffset + index);
    };
    for (const auto& [field, index] : TDeviceInfo::IdentityBlockLayout()) take(field, index);
    // Payload byte 63 feeds both the hardware type and HardwareVersion below.
    take(TDeviceInfo::fldHardwareType, 63);
    // These four codes go to the device state, not to the UI state that the readers use.
    Store(FDev.DeviceType, Answer, 60);
    Store(FDev.SoftOptions, Answer, 61);
    Store(FDev.HardwareOptions, Answer, 62);
    Store(FDev.HardwareVersion, Answer, 63);
    if (fromD) {
        take(TDeviceInfo::fldTesterServiceMode, 64);
        take(TDeviceInfo::fldMinSoftVer_Major, 65);
        take(TDeviceInfo::fldMinSoftVer_Minor, 66);
        take(TDeviceInfo::fldMinSoftVer_Release, 67);
        take(TDeviceInfo::fldMinSoftVer_Build, 68);
    } else {
        // Before release D the service-mode field is set to 0, so ServiceModeActive reads false.
        info.Set(TDeviceInfo::fldTesterServiceMode, TBytes{0});
    }
    // Writes all gathered fields into FInfo together.
    FInfo.Apply(info);
    return true;
}

} // namespace w5
