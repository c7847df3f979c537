#pragma once
// The module of the adapter's analog in/out function: live readings of the four inputs, the two
// emulated lambda outputs and the pins, the settings with the two emulation curves, and the
// actions that switch the relay, the 12 V output and the input 4 pull-up. It is served only
// while its parent, the adapter, is connected.

#include "framework/base_module.h"
#include "devices/aio/state.h"

#include <cstdint>

namespace w5 {

class TModuleAIO : public TBaseModule {
public:
    enum TCommandAIO : uint8_t {
        cmdDoAction = 0xD0,
        cmdGetReadings = 0xD1,
        cmdReadConfig = 0xD2,
        cmdWriteConfig = 0xD3,
    };
    // Whole frames (preamble to checksum) of the requests and the shortest answers decoded.
    static constexpr int ActionRequestLength = 5, PwmActionRequestLength = 7, ReadingsRequestLength = 12,
                         ReadConfigRequestLength = 4, WriteConfigRequestLength = 42;
    static constexpr int MinDoAction = 5, MinGetReadings = 26, MinReadConfig = 42;
    static constexpr int SettingsLayoutLength = 38;

    TModuleAIO(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);

    TDevStateAIO& DevState() { return FDevState; }
    TUIStateAIO& UIState() { return FUIState; }

    // --- contract (TBaseModule)
    void AddRecorderVariables(TVariableRecList& RecList) override;
    void IsVariableRecordable(TVariable* Variable, bool& Available) override;
    QString GetModuleName() const override { return QStringLiteral("AIO"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames& Sections) override;
    void ReadInitParameters() override;
    void SetFactorySettings() override;
    void SetStandardSettings(const TSectionNames& Sections) override;
    void TimerThreadWorkStep() override;
    void WriteAllParameters(TDataTransferOptions DataOptions) override;

    // --- requests (false when not connected or the exchange failed)
    bool DoAction(TDoActionAIO Param);
    bool GetReadings();
    // Sections: any of snAIOSettings, snAIOLam1Emulation, snAIOLam2Emulation (one frame carries
    // them all; the given ones are copied between the states).
    bool ReadConfig(const TSectionNames& Sections);
    bool WriteConfig(const TSectionNames& Sections);

    // The two duty values sent with doACT_AIO_START_XGATE_PWM_DUTY.
    uint8_t XgatePwm1Duty() const { return FXgatePwm1Duty; }
    uint8_t XgatePwm2Duty() const { return FXgatePwm2Duty; }
    void SetXgatePwmDuty(uint8_t Duty1, uint8_t Duty2) {
        FXgatePwm1Duty = Duty1;
        FXgatePwm2Duty = Duty2;
    }
    uint32_t Tick(int Index) const;

    // --- request layouts and decoders (whole frames)
    TCommandArray Prepare_DoAction(TDoActionAIO Param) const;
    TCommandArray Prepare_GetReadings(uint32_t ComputerCode, uint32_t TimeAndDate) const;
    TCommandArray Prepare_WriteConfig() const;
    bool Decode_DoAction(TDoActionAIO Param, const TAnswerArray& Answer);
    bool Decode_GetReadings(const TAnswerArray& Answer);
    bool Decode_ReadConfig(const TAnswerArray& Answer);

    static TSectionNames AllSections() { return {snAIOSettings, snAIOLam1Emulation, snAIOLam2Emulation}; }

private:
    bool InBootloaderMode() const;
    bool ParentConnected() const;
    bool ExchangeSettings(TCommandArray& Command, const TSectionNames& Sections);
    // The settings layout's variables, in the order they travel.
    std::vector<TVariable*> SettingsLayout() const;
    uint32_t ComputerCode();
    uint32_t TimeAndDateNow();

    TDevStateAIO FDevState;
    TUIStateAIO FUIState;
    uint32_t FTick1 = 0, FTick2 = 0, FTick3 = 0, FTick4 = 0;
    uint8_t FXgatePwm1Duty = 0, FXgatePwm2Duty = 0;
    // The settings were read from the device in this session: a write never carries values the
    // device did not give us.
    std::atomic<bool> FSettingsRead{false};
    bool FComputerCodeKnown = false;
    uint32_t FComputerCode = 0;
    bool FTimeAndDateKnown = false;
    uint32_t FTimeAndDate = 0, FTimeAndDateTick = 0;
};

} // namespace w5
