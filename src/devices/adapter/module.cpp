// The OBD adapter's requests and identity. Payload byte k of a frame is frame byte 3 + k.

#include "devices/adapter/module.h"

#include "text/format.h"
#include "framework/manager.h"
#include "platform/tick_counter.h"

#include <mutex>

namespace w5 {

namespace {

constexpr int kPayload = 3;
// The byte at frame byte 4 of an internal-communication action's answer when the adapter accepted
// it.
constexpr uint8_t kAccepted = 0xA5;

// A release letter byte as the text it stands for.
QString ReleaseOfByte(uint8_t b) { return b ? QString(QChar::fromLatin1(static_cast<char>(b))).toUpper() : QString(); }

// Compares as text, so e.g. "C" against 'B' is true and "A" is false; an empty release never
// qualifies. ReleaseOfByte upper-cases the byte first.
bool ReleaseFrom(const QString& Release, char Letter) {
    return !Release.isEmpty() && Release.compare(QString(QChar::fromLatin1(Letter))) >= 0;
}

// Code 0 gives the production name in long or short form, 1 the given text, any other code
// "ERROR[n]", e.g. 3 gives "ERROR[3]".
QString ProductionOr(int Code, bool Short, const char* Long1, const char* Short1) {
    switch (Code) {
    case 0: return Short ? QStringLiteral("PROD") : QStringLiteral("PRODUCTION");
    case 1: return QString::fromLatin1(Short ? Short1 : Long1);
    default: return Format(QStringLiteral("ERROR[%d]"), {Code});
    }
}

} // namespace

// ---------------------------------------------------------------- creation

TModuleAdapter::TModuleAdapter(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState),
      FUIState(ParentUIState, &FDevState) {
    // Built in the body, after FUIState, which it is handed, has been constructed.
    FDeviceInfo = std::make_unique<TDeviceInfo>(this, &FUIState);
    TDeviceInfo& info = *FDeviceInfo;
    info.AppMainVersion()->SetOnValueToString(
        TValueToStringConversion::Bind(&info, &TDeviceInfo::FormatMainVersionAsString));
    // One release formatter is shared by the device info's release variable and the adapter
    // release test variables of both the device and the UI state, so all of them print the same
    // text.
    const auto release = TValueToStringConversion::Bind(&info, &TDeviceInfo::FormatReleaseVersionAsString);
    info.AppReleaseVersion()->SetOnValueToString(release);
    FDevState.TestAdapterReleaseVersion()->SetOnValueToString(release);
    FUIState.TestAdapterReleaseVersion()->SetOnValueToString(release);
    // Installs a converter that prints a variable's integer value through one of the Get...String
    // functions, always in short form.
    const auto shortText = [](TVariable* v, QString (*text)(int, bool)) {
        v->SetOnValueToString(TValueToStringConversion([text](TVariable* var, QString& out) {
            out = text(var->IntValue(), true);
        }));
    };
    shortText(info.TesterProductName(), &GetProductNameString);
    shortText(info.TesterKitType(), &GetKitTypeString);
    shortText(info.TesterApplicationType(), &GetApplicationTypeString);
    shortText(info.TesterHardwareCylinders(), &GetHardwareCylindersString);
    shortText(info.TesterEmulatorType(), &GetEmulatorTypeString);
}

TModuleAdapter::~TModuleAdapter() = default;

// A module without parent, or whose parent is compatible, may talk; otherwise only while
// ApplicationStarting is set and returns true.
bool TModuleAdapter::ParentAllows() const {
    if (!FParent || FParent->ModuleCompatible()) return true;
    return ApplicationStarting && ApplicationStarting();
}

// ---------------------------------------------------------------- identification and cycle

void TModuleAdapter::InitCommunication() {
    // While the manager is in bootloader mode the module marks itself incompatible and sends
    // nothing.
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    // An adapter that answered in this session and then went quiet is asked again from every
    // cycle step; under the gas ECU it is asked at most every two seconds, so the ECU's readings
    // do not wait for its time-out each step.
    if (FParent && PresentInSession()) {
        // Until FNextReprobeTick is reached the step returns at once. The next deadline is set
        // before asking, so a test that fails also waits the full interval.
        if (!TickReached(GetTickCount(), FNextReprobeTick)) return;
        FNextReprobeTick = GetTickCount() + ReprobeIntervalMs;
    }
    GetTest(false);
    // The initial parameters are read only when the module counts as compatible after the test.
    if (GetModuleCompatible()) ReadInitParameters();
}

void TModuleAdapter::TimerThreadWorkStep() {
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    if (!GetModuleCompatible()) return;
    // Without a manager no option is set, so the state request below is never sent.
    const TThreadOptions options = Manager ? Manager->ThreadOptions() : TThreadOptions{};
    if (!FParent) {
        // As top module, the test is its cycle request: repeated on error, and each answer is
        // reported as a detection.
        GetTest(true);
    } else if (!options.Contains(optAdapterState) && TickReached(GetTickCount(), FNextKeepAliveTick)) {
        // Nothing else talks to the adapter now: its test shows it is still on the line.
        // Its answer changes nothing in the module tree, so it is no new detection.
        FNextKeepAliveTick = GetTickCount() + KeepAliveIntervalMs;
        TestExchange(false);
    }
    // A short exit asked for by the manager skips the state request for this step.
    if (Manager && Manager->TimerThreadShortExit()) return;
    if (options.Contains(optAdapterState)) DoAction(doACT_ADAPTER_GET_STATE);
}

// ---------------------------------------------------------------- requests

bool TModuleAdapter::TestExchange(bool RepeatCommandIfError) {
    // PresentInSession is set only after an answer arrived and was decoded; it is what lets a
    // child adapter be reprobed in InitCommunication. No detection is reported here; GetTest adds
    // that.
    if (!ParentAllows()) return false;
    TAnswerArray answer;
    if (!TestRequest(cmdGetTest, RepeatCommandIfError, answer)) return false;
    Decode_GetTest(answer);
    SetPresentInSession(true);
    CopyFrom(snAdapterTest);
    return true;
}

bool TModuleAdapter::GetTest(bool RepeatCommandIfError) {
    // ModuleDetected runs only after a successful exchange.
    if (!TestExchange(RepeatCommandIfError)) return false;
    ModuleDetected();
    return true;
}

bool TModuleAdapter::GetInfo() {
    // Nothing is asked while incompatible; on success both the device info and the adapter info
    // sections are copied.
    if (!GetModuleCompatible() || !Request(NewRequest(cmdGetInfo), &TModuleAdapter::Decode_GetInfo)) return false;
    CopyFrom(snDevInfo);
    CopyFrom(snAdapterInfo);
    return true;
}

bool TModuleAdapter::GoToBootloader() { return GetModuleCompatible() && BootloaderRequest(cmdGoToBootloader); }

bool TModuleAdapter::DoAction(TDoActionAdapter Param) {
    return GetModuleCompatible() && Request(Prepare_DoAction(Param), &TModuleAdapter::Decode_DoAction);
}

// ---------------------------------------------------------------- frames and decoders

bool TModuleAdapter::Decode_GetTest(const TAnswerArray& Answer) {
    // Fields the answer does not reach keep their values.
    bool all = true;
    const auto& fields = FDevState.TestFields();
    // Test field i sits at payload byte i. StoreAnswerField is written before `&& all`, so after
    // one field fails the later fields are still stored; the result is false if any failed.
    for (size_t i = 0; i < fields.size(); ++i) all = StoreAnswerField(fields[i], Answer, kPayload + int(i)) && all;
    return all;
}

bool TModuleAdapter::Decode_GetInfo(const TAnswerArray& Answer) {
    const int length = static_cast<int>(Answer.size());
    // An answer shorter than MinGetInfo is rejected whole, its length is logged, and no value is
    // stored.
    if (length < MinGetInfo) {
        RegisterError(Format(QStringLiteral("[Adapter] Decode_GetInfo: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {length, kPayload, length, MinGetInfo}));
        return false;
    }
    // Values are gathered in `info` and applied together by Apply at the end.
    TDeviceInfoValues info;
    const TDeviceInfo& di = *FDeviceInfo;
    const auto take = [&](TDeviceInfo::TField field, int index) {
        return info.Take(di, field, Answer, kPayload + index);
    };
    for (const auto& [field, index] : TDeviceInfo::IdentityBlockLayout()) take(field, index);
    // Payload byte 63 goes both into the device info's hardware type and into
    // AdapterHardwareVersion below.
    take(TDeviceInfo::fldHardwareType, 63);
    // Payload bytes 60 to 63 are also stored directly in the adapter's own state variables.
    StoreAnswerField(FDevState.AdapterDeviceType(), Answer, kPayload + 60);
    StoreAnswerField(FDevState.AdapterSoftOptions(), Answer, kPayload + 61);
    StoreAnswerField(FDevState.AdapterHardwareOptions(), Answer, kPayload + 62);
    StoreAnswerField(FDevState.AdapterHardwareVersion(), Answer, kPayload + 63);
    // The service mode and the minimum program version travel from release B on, each only
    // when the frame holds it; an adapter that does not report the service mode is not in it.
    const bool extended = ReleaseFrom(ReleaseOfByte(Answer[kPayload + 3]), InfoExtendedFrom);
    // The service mode falls back to 0 when the frame is not extended or `take` fails for byte 64.
    if (!extended || !take(TDeviceInfo::fldTesterServiceMode, 64)) info.Set(TDeviceInfo::fldTesterServiceMode, TBytes{0});
    if (extended) {
        // Bytes 65 to 68 hold the minimum program version's major, minor, release and build.
        take(TDeviceInfo::fldMinSoftVer_Major, 65);
        take(TDeviceInfo::fldMinSoftVer_Minor, 66);
        take(TDeviceInfo::fldMinSoftVer_Release, 67);
        take(TDeviceInfo::fldMinSoftVer_Build, 68);
    }
    FDeviceInfo->Apply(info);
    return true;
}

TCommandArray TModuleAdapter::Prepare_DoAction(TDoActionAdapter Param) const {
    // The range check only logs; the frame is built and returned either way.
    if (Param == doACT_ADAPTER_UNKNOWN || Param > doACT_ADAPTER_RESET_EEPROM_FIRMWARE)
        RegisterError(Format(QStringLiteral("[A] Prepare_DoAction {case}: Param = %d"), {int(Param)}));
    TCommandArray c = NewRequest(cmdDoAction, 5);
    // Byte 3, the first payload byte, carries the action code.
    c[3] = Param;
    return c;
}

bool TModuleAdapter::Decode_DoAction(const TAnswerArray& Answer) {
    // The answer echoes the action at payload byte 0; a frame too short to hold it gives 0.
    const int param = Answer.size() > size_t(kPayload) ? Answer[kPayload] : 0;
    const int length = static_cast<int>(Answer.size());
    // Logs the case name with the actual and needed lengths when the answer is too short.
    const auto lengthOk = [&](int expected, const char* caseName) {
        if (length >= expected) return true;
        RegisterError(Format(QStringLiteral("[A] Decode_DoAction %s: Param = %d, [Answer] = %d, Offset = %d, Len = %d, "
                                            "Expected = %d"),
                             {caseName, param, length, kPayload + 1, length, expected}));
        return false;
    };
    const auto byte = [&](int frame) { return Answer[size_t(frame)]; };
    switch (param) {
    case doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU:
    case doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU:
        if (!lengthOk(6, "{INTERNAL_COMM}")) return false;
        // Success depends on frame byte 4 being the accepted marker, not only on the answer
        // arriving.
        return byte(4) == kAccepted;
    case doACT_ADAPTER_GET_STATE: {
        // Frame bytes 4 to 6 are helper and detection values, byte 7 a bit field of modes, and
        // from byte 8 on there is one byte per test-mode result.
        if (!lengthOk(15, "{doACT_ADAPTER_GET_STATE}")) return false;
        FDevState.AdapterHelper1()->SetRawData({byte(4)}, true);
        FDevState.AdapterHelper2()->SetRawData({byte(5)}, true);
        FDevState.AdapterNrOfDetectionECU()->SetRawData({byte(6)}, true);
        CopyFrom(snIntState);
        const uint8_t global = byte(7);
        FDevState.AdapterTestModeGlobalResult()->SetRawData({global}, true);
        // E.g. 0x89 sets the request, test-active and normal-mode flags and clears the init and
        // init-CAN-error flags.
        FIsTestModeRequest = (global & 0x01) != 0;
        FIsTestModeInit = (global & 0x02) != 0;
        FIsTestModeInitCanErr = (global & 0x04) != 0;
        FIsTestModeActive = (global & 0x08) != 0;
        FIsNormalModeActive = (global & 0x80) != 0;
        const auto& results = FDevState.TestModeResults();
        // Each entry of TestModeResults takes the next frame byte from byte 8 on.
        for (size_t i = 0; i < results.size(); ++i) results[i]->SetRawData({byte(8 + int(i))}, true);
        CopyFrom(snTestMode);
        return true;
    }
    case doACT_ADAPTER_TEST_MODE_INIT_1:
    case doACT_ADAPTER_TEST_MODE_INIT_2:
    case doACT_ADAPTER_TEST_MODE_INIT_3:
    case doACT_ADAPTER_TEST_MODE_REQUEST:
    case doACT_ADAPTER_TEST_MODE_EXIT:
        if (!lengthOk(6, "{TEST_MODE}")) return false;
        // Each test-mode step stores frame byte 4 in FTestModeInitResult; the answer counts as
        // success whatever that byte holds.
        FTestModeInitResult = byte(4);
        return true;
    case doACT_ADAPTER_RESET_EEPROM_FIRMWARE:
        // Needs only the echo: any answer of five bytes or more succeeds.
        return lengthOk(5, "{0B}");
    default:
        RegisterError(Format(QStringLiteral("[A] Decode_DoAction {case}: Param = %d"), {param}));
        return false;
    }
}

// ---------------------------------------------------------------- identity

QString TModuleAdapter::GetProductNameString(int Code, bool Short) {
    // PN_ADAPTER_xxx shows the same fixed text in both forms; DWA has a short and a long name.
    if (Code == PN_ADAPTER_xxx) return QStringLiteral("*1*");
    if (Code == PN_ADAPTER_DWA) return Short ? QStringLiteral("DWA") : QStringLiteral("DWA_2");
    // Other codes go through ProductionOr with empty texts, so code 1 shows as an empty string.
    return ProductionOr(Code, Short, "", "");
}
QString TModuleAdapter::GetKitTypeString(int Code, bool Short) { return ProductionOr(Code, Short, "STANDARD", "STANDARD"); }
QString TModuleAdapter::GetApplicationTypeString(int Code, bool Short) {
    return ProductionOr(Code, Short, "OBDv2", "OBDv2");
}
QString TModuleAdapter::GetHardwareCylindersString(int Code, bool Short) { return ProductionOr(Code, Short, "", ""); }
QString TModuleAdapter::GetEmulatorTypeString(int Code, bool Short) { return ProductionOr(Code, Short, "", ""); }

QString TModuleAdapter::GetAppFirmwareVersion(TVersionAppFormatOption Option) {
    return FDeviceInfo->AppFirmwareVersionText(Option);
}

QString TModuleAdapter::GetBootFirmwareVersion(TVersionBootFormatOption Option) {
    return FDeviceInfo->BootFirmwareVersionText(Option);
}

QString TModuleAdapter::GetFullInfo(TFullInfoType InfoType) const {
    QString text = FDeviceInfo->FullInfoText(InfoType);
    // Only the application info gets the device type, soft options and hardware options appended,
    // read together under the variable lock.
    if (InfoType == fitApplication) {
        std::lock_guard lock(TVariable::AtomicSection());
        text += QStringLiteral("  |  ") +
                Format(QStringLiteral("%d %d %d"), {FUIState.AdapterDeviceType()->IntValue(),
                                                    FUIState.AdapterSoftOptions()->IntValue(),
                                                    FUIState.AdapterHardwareOptions()->IntValue()});
    }
    return text;
}

QString TModuleAdapter::GetFullVersionString(bool) const {
    // Every value is read under one hold of the variable lock, so the text describes a single
    // state.
    std::lock_guard lock(TVariable::AtomicSection());
    const int kit = InfoCode(TDeviceInfo::fldTesterKitType);
    const int emulator = InfoCode(TDeviceInfo::fldTesterEmulatorType);
    const int softOptions = FUIState.AdapterSoftOptions()->IntValue();
    // The kit suffix appears only for a kit other than KT_ADAPTER_STANDARD, and the emulator text
    // only for a type other than EMU_ADAPTER_todo.
    return Format(QStringLiteral("%d%d%d %d%d%d%d %s %s [%d%s] %s"),
                  {InfoCode(TDeviceInfo::fldTesterApplicationType), InfoCode(TDeviceInfo::fldTesterHardwareCylinders),
                   emulator, FUIState.AdapterHardwareOptions()->IntValue(),
                   FUIState.AdapterHardwareVersion()->IntValue(), softOptions, FUIState.AdapterDeviceType()->IntValue(),
                   FDeviceInfo->AppFirmwareVersionText(foMainRelease),
                   TDevStateAdapter::SoftOptionsString(softOptions, true), InfoCode(TDeviceInfo::fldTesterProductName),
                   kit != KT_ADAPTER_STANDARD ? QStringLiteral("-") + GetKitTypeString(kit, true) : QString(),
                   emulator != EMU_ADAPTER_todo ? GetEmulatorTypeString(emulator, true) : QString()});
}

bool TModuleAdapter::CheckProductNameValid(QString& supportedPN) const {
    // The supported product name is reported as its number, whatever the outcome.
    supportedPN = QString::number(PN_ADAPTER_DWA);
    std::lock_guard lock(TVariable::AtomicSection());
    return InfoCode(TDeviceInfo::fldTesterProductName) == PN_ADAPTER_DWA;
}

bool TModuleAdapter::CheckApplicationTypeValid(QString& supportedAT) const {
    supportedAT = QStringLiteral("OBD v2");
    std::lock_guard lock(TVariable::AtomicSection());
    return InfoCode(TDeviceInfo::fldTesterApplicationType) == APP_ADAPTER_OBDv2;
}

bool TModuleAdapter::ServiceModeActive() const {
    // An incompatible adapter never reports service mode, whatever its stored field holds.
    if (!GetModuleCompatible()) return false;
    std::lock_guard lock(TVariable::AtomicSection());
    return InfoCode(TDeviceInfo::fldTesterServiceMode) == 1;
}

bool TModuleAdapter::IncompatibleFirmwareSoftware(QString& strF, QString& strS, const QString& ProgramVersion) const {
    {
        // strF joins the four minimum-version fields, each in its formatted text, with dots.
        std::lock_guard lock(TVariable::AtomicSection());
        const TDeviceInfo& i = *FDeviceInfo;
        strF = Format(QStringLiteral("%s.%s.%s.%s"), {i.MinSoftVer_Major()->Formatted(), i.MinSoftVer_Minor()->Formatted(),
                                                      i.MinSoftVer_Release()->Formatted(),
                                                      i.MinSoftVer_Build()->Formatted()});
    }
    // strS is always the given program version. The firmware counts as needing a newer program
    // only when the module is compatible, its release is extended and the minimum is higher.
    strS = ProgramVersion;
    // Number by number: as texts, 1.2.10.0 would sort below 1.2.9.0.
    return GetModuleCompatible() && ReleaseFrom(ReleaseLetter(), InfoExtendedFrom) &&
           TDeviceInfo::CompareVersions(strF, strS) > 0;
}

// ---------------------------------------------------------------- the previous generation

TModuleAdapterV1::TModuleAdapterV1(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState,
                                   TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState),
      FUIState(ParentUIState, &FDevState) {}

TModuleAdapterV1::~TModuleAdapterV1() = default;

bool TModuleAdapterV1::GetTest(bool RepeatCommandIfError) {
    if (!FProtocol) return false;
    // Same rule as ParentAllows in the newer module.
    if (FParent && !FParent->ModuleCompatible() && !(ApplicationStarting && ApplicationStarting())) return false;
    if (FAdapter && FAdapter->PresentInSession()) {
        // The new generation answers: the old one is not looked for.
        SetEnabled(false);
        SetPresentInSession(false);
        return false;
    }
    // The caller's repeat choice applies to this one exchange; the protocol's previous setting is
    // restored before the result is checked.
    const bool previous = FProtocol->RepeatCommandIfError();
    FProtocol->SetRepeatCommandIfError(RepeatCommandIfError);
    // Fixed lengths: the preamble, the length and the code; the protocol puts its CRC in place of
    // the last byte. The answer is as long as the array the exchange is given.
    TCommandArray command{FProtocol->PreambPC(), 0x01, 0x01, 0x00};
    TAnswerArray answer(TestAnswerLength);
    uint32_t written = 0;
    bool isErrorFrame = false;
    bool ok = FProtocol->SendAndReceive(command, uint32_t(command.size()), written, answer, isErrorFrame);
    FProtocol->SetRepeatCommandIfError(previous);
    // SkipBecauseOfError clears `ok` for an error frame and registers the failure, so both checks
    // end in false.
    if (SkipBecauseOfError(ok, isErrorFrame) || !ok) return false;
    SetPresentInSession(true);
    ModuleDetected();
    return true;
}

void TModuleAdapterV1::InitCommunication() {
    // In bootloader mode, or when the newer adapter is compatible, this module marks itself
    // incompatible; only the latter also disables it.
    if ((Manager && Manager->BootloaderMode()) || (FAdapter && FAdapter->GetModuleCompatible())) {
        if (FAdapter && FAdapter->GetModuleCompatible()) SetEnabled(false);
        SetInternalModuleCompatible(false);
        return;
    }
    GetTest(false);
}

} // namespace w5
