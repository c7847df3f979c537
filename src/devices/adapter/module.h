#pragma once
// The OBD adapter's device module: it identifies the adapter (test and information answers, the
// identity codes and their texts), reads its state (the internal link with the gas ECU, which gas
// ECU it detected, its test mode) and performs its actions. It normally hangs under the gas ECU's
// module and is served only while the ECU is connected; in adapter stand-alone mode it has no
// parent and is polled on its own.
//
// TModuleAdapterV1 only detects an adapter of the previous generation, which this program does
// not support: the controller reports it.
//
// Like the ECU module, requests write only the device state and reach the UI state through the
// logic's locked copies; a too short answer keeps the previous values and registers a session
// message with the manager.

#include "framework/base_module.h"
#include "framework/device_info.h"
#include "devices/adapter/state.h"

#include <atomic>
#include <functional>
#include <memory>

namespace w5 {

enum TProductNameAdapter { PN_ADAPTER_PRODUCTION, PN_ADAPTER_xxx, PN_ADAPTER_DWA };
enum TKitTypeAdapter { KT_ADAPTER_PRODUCTION, KT_ADAPTER_STANDARD };
enum TApplicationTypeAdapter { APP_ADAPTER_PRODUCTION, APP_ADAPTER_OBDv2 };
enum THardwareCylindersAdapter { HW_ADAPTER_CYLS_PRODUCTION, HW_ADAPTER_CYLS_todo };
enum TEmulatorTypeAdapter { EMU_ADAPTER_PRODUCTION, EMU_ADAPTER_todo };

// The adapter's actions, numbered as the adapter numbers them.
enum TDoActionAdapter : uint8_t {
    doACT_ADAPTER_UNKNOWN,
    doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU,
    doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU,
    doACT_ADAPTER_GET_STATE,
    doACT_ADAPTER_TEST_MODE_INIT_1,
    doACT_ADAPTER_TEST_MODE_INIT_2,
    doACT_ADAPTER_TEST_MODE_INIT_3,
    doACT_ADAPTER_TEST_MODE_REQUEST,
    doACT_ADAPTER_TEST_MODE_EXIT,
    doACT_ADAPTER_RESET_EEPROM_FIRMWARE,
};

class TModuleAdapter : public TBaseModule, public IDeviceMainModule {
public:
    enum TCommandAdapter : uint8_t { cmdGetTest = 0x01, cmdGetInfo = 0x02, cmdGoToBootloader = 0x03, cmdDoAction = 0x04 };
    // Shortest info answer (whole frame): the identity up to the hardware version and the sum.
    static constexpr int MinGetInfo = 68;
    // The release from which the info answer carries the service mode and the minimum program version.
    static constexpr char InfoExtendedFrom = 'B';
    // Under the gas ECU and with nobody asking for its state, the adapter is tested this often
    // so that an unplugged adapter is noticed; a vanished one is looked for again this often.
    static constexpr uint32_t KeepAliveIntervalMs = 1000, ReprobeIntervalMs = 2000;

    TModuleAdapter(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    ~TModuleAdapter() override;

    // --- properties
    TDevStateAdapter& DevState() { return FDevState; }
    TUIStateAdapter& UIState() { return FUIState; }
    TDeviceInfo& Info() { return *FDeviceInfo; }
    // Whether the bootloader module is starting the application (the logic sets it): the test
    // is then sent even while the parent is not connected.
    std::function<bool()> ApplicationStarting;

    // Test-mode results of the last answers.
    uint8_t TestModeInitResult() const { return FTestModeInitResult; }
    bool IsTestModeRequest() const { return FIsTestModeRequest; }
    bool IsTestModeInit() const { return FIsTestModeInit; }
    bool IsTestModeInitCanErr() const { return FIsTestModeInitCanErr; }
    bool IsTestModeActive() const { return FIsTestModeActive; }
    bool IsNormalModeActive() const { return FIsNormalModeActive; }

    // --- contract (TBaseModule)
    void AddRecorderVariables(TVariableRecList&) override {}
    void IsVariableRecordable(TVariable*, bool&) override {}
    QString GetModuleName() const override { return QStringLiteral("Adapter"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames&) override {}
    void ReadInitParameters() override { GetInfo(); }
    void TimerThreadWorkStep() override;
    void WriteAllParameters(TDataTransferOptions) override {}

    // --- IDeviceMainModule
    QString GetAppFirmwareVersion(TVersionAppFormatOption Option) override;
    QString GetBootFirmwareVersion(TVersionBootFormatOption Option) override;
    QString GetModuleName() override { return QStringLiteral("Adapter"); }
    bool GetTest(bool RepeatCommandIfError) override;
    bool GetInfo() override;
    bool GoToBootloader() override;

    // --- requests
    bool DoAction(TDoActionAdapter Param);

    // --- identity
    static QString GetProductNameString(int Code, bool Short);
    static QString GetKitTypeString(int Code, bool Short);
    static QString GetApplicationTypeString(int Code, bool Short);
    static QString GetHardwareCylindersString(int Code, bool Short);
    static QString GetEmulatorTypeString(int Code, bool Short);
    // The adapter application's release letter in upper case ("" while unknown).
    QString ReleaseLetter() const { return FDeviceInfo->ReleaseLetter(); }
    QString GetFullSN(bool UseSeparators) const { return FDeviceInfo->FullSNText(UseSeparators); }
    QString GetFullInfo(TFullInfoType InfoType) const;
    QString GetFullVersionString(bool Short) const;
    bool CheckProductNameValid(QString& supportedPN) const;
    bool CheckApplicationTypeValid(QString& supportedAT) const;
    bool ServiceModeActive() const;
    // Whether the adapter asks for a newer program than `ProgramVersion` (four numbers).
    bool IncompatibleFirmwareSoftware(QString& strF, QString& strS, const QString& ProgramVersion) const;

    // --- frames and decoders (whole frames: header of 3 bytes, payload, checksum). Public so the
    // layouts can be checked byte by byte; Decode_DoAction answers the action's result.
    TCommandArray Prepare_DoAction(TDoActionAdapter Param) const;
    bool Decode_GetTest(const TAnswerArray& Answer);
    bool Decode_GetInfo(const TAnswerArray& Answer);
    bool Decode_DoAction(const TAnswerArray& Answer);

private:
    int InfoCode(TDeviceInfo::TField F) const { return FDeviceInfo->Field(F)->IntValue(); }
    // Not served while the parent (the gas ECU) is not connected, unless the bootloader is
    // starting the application.
    bool ParentAllows() const;
    // The test request and its decoding, without telling the logic.
    bool TestExchange(bool RepeatCommandIfError);

    std::unique_ptr<TDeviceInfo> FDeviceInfo;
    TDevStateAdapter FDevState;
    TUIStateAdapter FUIState;

    std::atomic<uint8_t> FTestModeInitResult{0};
    std::atomic<bool> FIsTestModeRequest{false}, FIsTestModeInit{false}, FIsTestModeInitCanErr{false},
        FIsTestModeActive{false}, FIsNormalModeActive{false};
    // Worker-thread ticks: the next keep-alive test under the gas ECU, the next new attempt
    // after the adapter went quiet.
    uint32_t FNextKeepAliveTick = 0, FNextReprobeTick = 0;
};

// The previous generation of the adapter: detected so that it can be reported, nothing more.
class TModuleAdapterV1 : public TBaseModule {
public:
    // Whole answer frame of the test: preamble, two payload bytes, sum.
    static constexpr int TestAnswerLength = 4;

    TModuleAdapterV1(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    ~TModuleAdapterV1() override;

    // The new-generation adapter's module (the logic sets it): while that adapter is present
    // this module keeps quiet.
    void SetAdapter(TModuleAdapter* Value) { FAdapter = Value; }
    std::function<bool()> ApplicationStarting;

    static QString GetApplicationTypeString(bool Short) {
        return Short ? QStringLiteral("OBDv1") : QStringLiteral("OBD v1");
    }

    bool GetTest(bool RepeatCommandIfError);

    void AddRecorderVariables(TVariableRecList&) override {}
    void IsVariableRecordable(TVariable*, bool&) override {}
    QString GetModuleName() const override { return QStringLiteral("AdapterV1"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames&) override {}
    void ReadInitParameters() override {}
    void TimerThreadWorkStep() override {}
    void WriteAllParameters(TDataTransferOptions) override {}

private:
    class TEmptyUIState : public TBaseDevState {
    public:
        TEmptyUIState(TGlobalDevState* AParent, TBaseDevState* DevState) : TBaseDevState(AParent), FDevState(DevState) {}
        void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }

    private:
        TBaseDevState* FDevState;
    };

    TModuleAdapter* FAdapter = nullptr;
    TBaseDevState FDevState;
    TEmptyUIState FUIState;
};

} // namespace w5
