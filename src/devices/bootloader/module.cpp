// The bootloader's identification requests. Payload byte k of a frame is frame byte 3 + k.

#include "devices/bootloader/module.h"

#include "text/format.h"
#include "framework/manager.h"

#include <algorithm>
#include <mutex>

namespace w5 {

namespace {

constexpr int kPayload = 3; // frame byte of payload byte 0

// Stores the variable's raw bytes from payload byte `Index` on.
bool Store(TVariable* v, const TAnswerArray& a, int Index) { return StoreAnswerField(v, a, kPayload + Index); }

constexpr int kInfoBitOptions = 60, kInfoHardware = 61, kInfoMinSoftVersion = 62;

} // namespace

TModuleBootloader::TModuleBootloader(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState,
                                     TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState),
      FUIState(ParentUIState, &FDevState) {
    TimerThreadUpdate.SetInterval(0);
    TimerThreadUpdate.SetStartType(stManualEnable);
    TimerThreadUpdate.OnWorkStep = [this](TTimerThread* Sender) { TimerThreadUpdateWorkStep(Sender); };
}

TModuleBootloader::~TModuleBootloader() {
    // The update thread reads this module's members: it ends before any of them goes.
    FUpdateInProgress = false;
    TimerThreadUpdate.WaitFor();
}

// ---------------------------------------------------------------- contract

bool TModuleBootloader::GetModuleCompatible() const {
    if (!Enabled()) return false;
    if (FParent) return FParent->ModuleCompatible() && FModuleCompatible.load();
    return FModuleCompatible.load();
}

void TModuleBootloader::SetModuleCompatible(bool Value) {
    if (FModuleCompatible.load() == Value || FSettingCompatibilityInProgress.exchange(true)) return;
    struct TDone {
        std::atomic<bool>& Flag;
        ~TDone() { Flag = false; }
    } done{FSettingCompatibilityInProgress};
    FModuleCompatible = Value;
    // This is how the manager learns that a bootloader answers (or no longer does).
    if (!FParent && Manager) Manager->SetBootloaderMode(Value);
}

void TModuleBootloader::InitCommunication() {
    if (Manager && Manager->DeviceCompatible()) {
        SetInternalModuleCompatible(false); // the application answers
        return;
    }
    GetTest(false);
    if (GetModuleCompatible()) ReadInitParameters();
}

void TModuleBootloader::TimerThreadWorkStep() {
    if (Manager && Manager->DeviceCompatible()) SetInternalModuleCompatible(false);
}

// ---------------------------------------------------------------- plumbing


bool TModuleBootloader::KnowsBaudRateChange(int MainVersion, int ReleaseVersion) {
    switch (MainVersion) {
    case 5:
    case 7:
    case 9: return ReleaseVersion > 3;
    case 8: return ReleaseVersion > 1;
    default: return false;
    }
}

// ---------------------------------------------------------------- test (0x01)

bool TModuleBootloader::GetTest(bool RepeatCommandIfError) {
    TAnswerArray answer;
    if (!TestRequest(cmdGetTest, RepeatCommandIfError, answer)) return false;
    Decode_GetTest(answer); // a short answer keeps the previous values; the link itself works
    SetPresentInSession(true);
    CopyFrom(snBootTest);
    ModuleDetected();
    return true;
}

bool TModuleBootloader::Decode_GetTest(const TAnswerArray& Answer) {
    const int len = static_cast<int>(Answer.size());
    if (len < MinGetTest) {
        RegisterError(Format(QStringLiteral("[B] Decode_GetTest: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {len, kPayload, len, MinGetTest}));
        return false;
    }
    Store(FDevState.TestBootMainVersion(), Answer, 0);
    Store(FDevState.TestBootReleaseVersion(), Answer, 1);
    Store(FDevState.TestCompatibleApplicationFamily(), Answer, 2);
    return true;
}

// ---------------------------------------------------------------- information (0x02)

bool TModuleBootloader::GetInfo() {
    if (!GetModuleCompatible()) return false;
    TCommandArray command = NewRequest(cmdGetInfo);
    TAnswerArray answer;
    if (!Exchange(command, answer)) return false;
    Decode_GetInfo(answer);
    CopyFrom(snDevInfo);
    CopyFrom(snBootInfo);
    return true;
}

bool TModuleBootloader::Decode_GetInfo(const TAnswerArray& Answer) {
    const int len = static_cast<int>(Answer.size());
    const auto tooShort = [&](int expected) {
        RegisterError(Format(QStringLiteral("[B] Decode_GetInfo: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {len, kPayload, len, expected}));
        return false;
    };
    // Every field up to the hardware byte is read, and the newer bootloaders' minimum version
    // after it: an answer that does not hold them all is not taken at all, so no field is left
    // from another device.
    if (len < MinGetInfo) return tooShort(MinGetInfo);
    const int bootMain = Answer[size_t(kPayload + 26)], bootRelease = Answer[size_t(kPayload + 27)];
    const bool extended = KnowsBaudRateChange(bootMain, bootRelease);
    if (extended && len < MinGetInfoExtended) return tooShort(MinGetInfoExtended);
    Store(FDevState.BootInfoBitOptions(), Answer, kInfoBitOptions);
    if (!Device()) return true;
    // The identity lives in the application module's UI state: gathered here, put in place at once.
    TDeviceInfo& info = *Device();
    TDeviceInfoValues values;
    const auto take = [&](TDeviceInfo::TField field, int index) {
        values.Take(info, field, Answer, kPayload + index);
    };
    for (const auto& [field, index] : TDeviceInfo::IdentityBlockLayout()) take(field, index);
    const uint8_t b = Answer[size_t(kPayload + kInfoHardware)];
    values.Set(TDeviceInfo::fldHardwareType, TBytes{uint8_t(((b >> 1) & 0x03) + 1)});
    values.Set(TDeviceInfo::fldTesterServiceMode, TBytes{extended ? b : uint8_t(0)});
    if (extended) {
        take(TDeviceInfo::fldMinSoftVer_Major, kInfoMinSoftVersion);
        take(TDeviceInfo::fldMinSoftVer_Minor, kInfoMinSoftVersion + 1);
        take(TDeviceInfo::fldMinSoftVer_Release, kInfoMinSoftVersion + 2);
        take(TDeviceInfo::fldMinSoftVer_Build, kInfoMinSoftVersion + 3);
    }
    info.Apply(values);
    return true;
}

// ---------------------------------------------------------------- actions (0x04)

TCommandArray TModuleBootloader::Prepare_DoAction(TDoActionBootloader Param) {
    TCommandArray c = NewRequest(cmdDoAction, 5);
    c[kPayload] = Param;
    if (Param != doACT_BOOT_readEmergencyActive && Param != doACT_BOOT_clearEmergencyActive)
        RegisterError(Format(QStringLiteral("[B] Prepare_DoAction {case}: Param = %d"), {int(Param)}));
    return c;
}

void TModuleBootloader::Decode_DoAction(const TAnswerArray& Answer) {
    const int param = Answer.size() > size_t(kPayload) ? Answer[kPayload] : 0;
    switch (param) {
    case doACT_BOOT_readEmergencyActive:
    case doACT_BOOT_clearEmergencyActive: {
        const int len = static_cast<int>(Answer.size());
        if (len < MinDoAction) {
            RegisterError(Format(QStringLiteral("[B] Decode_DoAction {1B}: Param = %d, [Answer] = %d, Offset = %d, "
                                                "Len = %d, Expected = %d"),
                                 {param, len, kPayload + 1, len, MinDoAction}));
            return;
        }
        FDevState.BootInfoBitOptions()->SetRawData(TBytes{Answer[kPayload + 1]}, true);
        CopyFrom(snBootInfo);
        return;
    }
    default:
        RegisterError(Format(QStringLiteral("[B] Decode_DoAction {case}: Param = %d"), {param}));
        return;
    }
}

bool TModuleBootloader::DoAction(TDoActionBootloader Param) {
    if (!GetModuleCompatible()) return false;
    TCommandArray command = Prepare_DoAction(Param);
    TAnswerArray answer;
    if (!Exchange(command, answer)) return false;
    Decode_DoAction(answer);
    return true;
}

QString TModuleBootloader::GetEmergencyActiveStatus() const {
    // The UI state's bits: the worker may be copying into them.
    std::lock_guard lock(TVariable::AtomicSection());
    const auto bit = [](const TVariable* v) { return v->IntValue() != 0 ? 1 : 0; };
    return Format(QStringLiteral(" [%d/%d/%d]"),
                  {bit(FUIState.EmergencyActive()), bit(FUIState.EmergencyAct_USER()), bit(FUIState.EmergencyAct_CRC())});
}

} // namespace w5
