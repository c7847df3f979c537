#pragma once
// The bootloader's device module: it talks to whichever bootloader is on the line (request
// preamble 0xBE, answer 0xBF), tells the manager that a bootloader, not an application, answers,
// and reads the bootloader's identity into the device information of the module whose firmware
// it carries (the logic points FDeviceInfo at it).
//
// Unlike the other modules it does not follow the device as a whole: without parent, its own
// verdict is its compatibility, setting it switches the manager's bootloader mode, and the
// manager may not clear it when the device is lost. While the application answers, it stays out.

#include "framework/base_module.h"
#include "framework/device_info.h"
#include "devices/bootloader/state.h"

#include <atomic>

namespace w5 {

// The bootloader's actions, numbered as the bootloader numbers them.
enum TDoActionBootloader : uint8_t {
    doACT_BOOT_UNKNOWN,
    doACT_BOOT_readEmergencyActive,
    doACT_BOOT_clearEmergencyActive,
};

class TModuleBootloader : public TBaseModule {
public:
    enum TCommandBootloader : uint8_t {
        cmdGetTest = 0x01,
        cmdGetInfo = 0x02,
        cmdDoAction = 0x04,
    };

    // Shortest answers (whole frames) the decoders accept.
    static constexpr int MinGetTest = 7, MinGetInfo = 65, MinDoAction = 6;

    TModuleBootloader(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);

    // --- properties
    TDevStateBootloader& DevState() { return FDevState; }
    TUIStateBootloader& UIState() { return FUIState; }
    // The device information the bootloader's identity goes into (not owned; may be none).
    TDeviceInfo* Device() const { return FDeviceInfo; }
    void SetDevice(TDeviceInfo* Value) { FDeviceInfo = Value; }

    // --- contract (TBaseModule)
    bool GetModuleCompatible() const override;
    void SetModuleCompatible(bool Value) override;
    bool ChangeCompatiblityAllowed() const override { return false; }
    void AddRecorderVariables(TVariableRecList&) override {}
    void IsVariableRecordable(TVariable*, bool&) override {}
    QString GetModuleName() const override { return QStringLiteral("Bootloader"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames&) override {}
    void ReadInitParameters() override { GetInfo(); }
    void TimerThreadWorkStep() override;
    void WriteAllParameters(TDataTransferOptions) override {}

    // --- requests
    // The only request sent while the module is not compatible: it is how a bootloader is found.
    bool GetTest(bool RepeatCommandIfError);
    bool GetInfo();
    bool DoAction(TDoActionBootloader Param);

    // " [a/u/c]": the three emergency bits as 0 or 1.
    QString GetEmergencyActiveStatus() const;

    // Whether a bootloader of this version knows the baud-rate change and the return to the
    // application; its information block then also carries the service mode and the minimum PC
    // program version.
    static bool KnowsBaudRateChange(int MainVersion, int ReleaseVersion);

    // --- request frames and answer decoders (whole frames: header of 3 bytes, payload, sum).
    TCommandArray Prepare_DoAction(TDoActionBootloader Param);
    bool Decode_GetTest(const TAnswerArray& Answer);
    bool Decode_GetInfo(const TAnswerArray& Answer);
    void Decode_DoAction(const TAnswerArray& Answer);

private:
    void CopyFrom(TSectionName Section);

    TDevStateBootloader FDevState;
    TUIStateBootloader FUIState;
    TDeviceInfo* FDeviceInfo = nullptr;
    std::atomic<bool> FSettingCompatibilityInProgress{false};
};

} // namespace w5
