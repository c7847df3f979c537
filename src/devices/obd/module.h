#pragma once
// The OBD function's device module. The function runs in the OBD adapter and reaches the car's
// on-board diagnostics; the module reads its state and tables, reads and writes its settings and
// sends it actions, all through the adapter's 16-bit-checksum channel. The OBD connection with the
// car is run by the device: the program mirrors it in the data model (state.h) and changes it
// only by actions.
//
// Like the other modules, requests write only the device state and reach the UI state through
// the logic's locked copies; a too short answer keeps the previous values and registers a
// session message with the manager. Fields of newer device versions are decoded only when the
// version pair holds and the frame holds them.

#include "framework/base_module.h"
#include "devices/obd/state.h"

#include <QStringList>
#include <atomic>
#include <functional>

namespace w5 {

class TModuleW5;
class TModuleAdapter;

enum TOBDErrorCodesAction : uint8_t {
    obdUI_ACTION_UNKNOWN,
    obdUI_ACTION_READ_TROUBLE_CODES,
    obdUI_ACTION_CLEAR_TROUBLE_CODES
};

// The OBD function's actions, numbered as the device numbers them.
enum TDoActionOBD : uint8_t {
    doACT_OBD_UNKNOWN,
    doACT_OBD_DETECT_PROTOCOL,
    doACT_OBD_CANCEL_DETECT_PROTOCOL,
    doACT_OBD_CONNECT,
    doACT_OBD_DISCONNECT,
    doACT_OBD_CLEAR_ERRORS,
    doACT_OBD_READ_TROUBLE_CODES,
    doACT_OBD_READ_PENDING_TROUBLE_CODES,
    doACT_OBD_READ_FREEZE_FRAME,
    doACT_OBD_READ_ALL_ERRORS,
    doACT_OBD_SIM_ENABLE,
    doACT_OBD_SIM_DISABLE,
    doACT_OBD_TestPIDs_INACTIVE,
    doACT_OBD_TestPIDs_ACTIVE,
    doACT_OBD_ACE_ClearCodesAndCounters,
};

class TModuleOBD : public TBaseModule, public IDevStateContextOBD {
public:
    enum TCommandOBD : uint8_t {
        cmdDoAction = 0xB0,
        cmdGetReadings = 0xB1,
        cmdGetAllErrorsTables = 0xB2,
        cmdReadConfig = 0xB3,
        cmdWriteConfig = 0xB4,
        cmdGetExtdReadings = 0xB6,
        cmdGetDebugState = 0xB7,
    };
    // Shortest answers (whole frames) the decoders take.
    static constexpr int MinReadings = 66, MinErrorsTables = 46, MinConfig = 23, MinExtdReadings = 67,
                         MinDebugState = 108;
    static constexpr int WriteConfigLength = 38;
    // How often a refused block of the internal link is asked again in one step.
    static constexpr int BlockRetries = 5;
    // How long a function that went quiet is left alone before it is tried again.
    static constexpr uint32_t ReprobeIntervalMs = 2000;

    TModuleOBD(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    ~TModuleOBD() override;

    TDevStateOBD& DevState() { return FDevState; }
    TUIStateOBD& UIState() { return FUIState; }

    // Which parent the module is attached under (the logic sets them) and the modules the
    // version pairs and the internal-link bracket ask.
    std::atomic<bool> FUsedOBDwithW5{false}, FUsedOBDwithAdapter{false};
    void SetModules(TModuleW5* W5, TModuleAdapter* Adapter) {
        FModuleW5 = W5;
        FModuleAdapter = Adapter;
    }
    // The recorder should redraw: the device reported a resumed or broken OBD connection.
    std::function<void()> OnRecorderRefresh;
    // The adapter's internal-link action for the bracket around the live read (allow / block);
    // answers whether the adapter accepted it. Defaults to the adapter module's DoAction.
    std::function<bool(bool Allow)> InternalLinkAction;

    // --- the user's operations on the codes (the controller sets them)
    std::atomic<bool> FMemOBDClearRequired{false};
    std::atomic<bool> FInternalReadErrorsStarted{false}, FInternalReadErrorsFinished{false};
    std::atomic<bool> FInternalClearErrorsStarted{false}, FInternalClearErrorsFinished{false};
    std::atomic<uint8_t> FLastErrorCodesAction{obdUI_ACTION_UNKNOWN};
    QStringList FOBDInfoStringList;
    // Read and clear: new error data arrived since the last call.
    bool GetMemOBDClearRequired() { return FMemOBDClearRequired.exchange(false); }
    uint32_t Tick(int Index) const;

    // --- IDevStateContextOBD
    bool ModuleConnected() const override { return GetModuleCompatible(); }
    bool UserReadErrorsShown() const override { return FInternalReadErrorsStarted || FInternalReadErrorsFinished; }
    bool UserClearErrorsShown() const override {
        return FInternalClearErrorsStarted || FInternalClearErrorsFinished;
    }

    // --- contract (TBaseModule)
    void AddRecorderVariables(TVariableRecList& RecList) override;
    void IsVariableRecordable(TVariable*, bool&) override {}
    QString GetModuleName() const override { return QStringLiteral("OBD"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames& Sections) override { Sections.Include(snOBDSettings); }
    void ReadInitParameters() override;
    void SetFactorySettings() override { WriteAllParameters(TDataTransferOptions{dtoSettings}); }
    void SetStandardSettings(const TSectionNames&) override {}
    void TimerThreadWorkStep() override;
    void WriteAllParameters(TDataTransferOptions DataOptions) override;
    TSectionNames ReadingsSections() const override { return {snOBDReadings}; }

    // --- requests
    bool DoAction(TDoActionOBD Param);
    bool GetReadings();
    bool GetAllErrorsTables();
    bool GetExtdReadings();
    bool GetDebugState();
    bool ReadConfig(const TSectionNames& Sections);
    bool WriteConfig(const TSectionNames& Sections);
    static TSectionNames ConfigSections() { return TSectionNames{snOBDAllows, snOBDSettings}; }

    // The version pair: the ECU's release (attached under the ECU) or the adapter's (attached
    // under the adapter) is at least the given letter; false when that parent is not connected.
    bool CheckMinReleaseW5andAdapter(const QString& relW5, const QString& relAdapter) const;
    bool WithDB() const { return CheckMinReleaseW5andAdapter(QStringLiteral("D"), QStringLiteral("B")); }
    bool WithFC() const { return CheckMinReleaseW5andAdapter(QStringLiteral("F"), QStringLiteral("C")); }

    // --- CAN identifiers and PID bitmaps
    static uint32_t CalculateCANid(uint8_t R0, uint8_t R1, uint8_t R2, uint8_t R3);
    static uint32_t ConvertNumbertToCANid(int n);
    static int CalculateNumberOfPIDsOrAllows(uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3);
    static QString DecodePIDsOrAllows(int Base, uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3);
    int GetDevStateValue_Config1EE() const { return FDevState.OBDConfig_1_EE->IntValue(); }

    // --- frames and decoders (whole frames), public so the layouts can be checked byte by byte
    TCommandArray Prepare_DoAction(TDoActionOBD Param);
    TCommandArray Prepare_GetReadings(uint32_t ComputerCode, uint32_t TimeAndDate) const;
    TCommandArray Prepare_WriteConfig() const;
    bool Decode_DoAction(const TAnswerArray& Answer);
    bool Decode_GetReadings(const TAnswerArray& Answer);
    bool Decode_GetAllErrorsTables(const TAnswerArray& Answer);
    bool Decode_ReadConfig(const TAnswerArray& Answer);
    bool Decode_GetExtdReadings(const TAnswerArray& Answer);
    bool Decode_GetDebugState(const TAnswerArray& Answer);

private:
    bool LengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder);
    void DecodeFields(TSectionName Section, const TAnswerArray& Answer);
    // A read of one section: the exchange, then the section's copy to the UI state with its
    // changed flag raised for the copy.
    bool ExchangeConfig(TCommandArray Command, const TSectionNames& Sections);
    bool ReadSection(TCommandArray Command, bool (TModuleOBD::*Decoder)(const TAnswerArray&), TSectionName Section,
                     std::atomic<bool>& Changed);
    // Whether the live read is bracketed by the adapter's internal link with the ECU.
    bool InternalLinkBracket() const;
    bool AdapterAction(bool Allow);
    void ClearUserOperations();

    TDevStateOBD FDevState;
    TUIStateOBD FUIState;
    TModuleW5* FModuleW5 = nullptr;
    TModuleAdapter* FModuleAdapter = nullptr;
    std::atomic<uint32_t> FTick1{0}, FTick2{0}, FTick3{0}, FTick4{0};
    uint32_t FNextReprobeTick = 0; // worker thread only
};

} // namespace w5
