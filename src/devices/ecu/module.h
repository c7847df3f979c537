#pragma once
// The gas ECU's device module: every request the program makes to the ECU's application (one
// public operation each, blocking until the exchange ends), and the session behaviour on top of
// them: identification, initial reads, the share of each communication-cycle step, writing all
// settings, factory and standard settings, recorder channels, injector classes and bank captions.
//
// A request builds its frame, exchanges it through the module's TW5Protocol, lets
// SkipBecauseOfError screen the outcome, decodes the answer into the device state and copies the
// touched sections into the UI state through the logic. A write first copies its sections from
// the UI state into the device state; the ECU answers a write with what it now holds, which is
// decoded like the matching read. A too short answer keeps the previous values and registers a
// session message with the manager; the request still answers True (only DoAction answers False),
// so callers go on with the values they had.
//
// The module takes no lock of its own: the serial port's lock keeps exchanges apart, and the
// callers (the manager's cycle under its atomic section, the user-interface thread with the
// worker stopped) keep requests of the two threads from interleaving. Requests write only the
// device state; the UI state changes through the logic's locked copies, and module code reads it
// under the variable lock.

#include "framework/base_module.h"
#include "framework/device_info.h"
#include "devices/ecu/dev_state_context.h"
#include "devices/ecu/identity.h"
#include "devices/ecu/ui_state.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace w5 {

enum TMapBlockW5 : uint8_t { MAP_BLOCK_0, MAP_BLOCK_1, MAP_BLOCK_2, MAP_BLOCK_3 };
// The ECU's settings blocks: what one read request fills and one write request replaces whole.
// A write is built from the device state, so a block is written only after the ECU gave it in
// this session: otherwise the fields nobody touched would go out with standard values.
enum TSettingsBlockW5 : uint8_t {
    blkConfiguration, blkCalibrationParams, blkModel, blkCorrection, blkMapCorrsRanges, blkMapCorrsValuesB1,
    blkMapCorrsValuesB2, blkDiagnosticParams, blkAdaptCorrsB1, blkOBDAdaptTableB1, blkOBDAdaptTableB2,
};

enum TCorrectionBlockW5 : uint8_t {
    CORRECTION_BLOCK_Psys,
    CORRECTION_BLOCK_Tgas,
    CORRECTION_BLOCK_Rpm,
    CORRECTION_BLOCK_Pcol,
    CORRECTION_BLOCK_Tred
};
enum TCorrsMapBlockW5 : uint8_t { CORRS_MAP_BLOCK_0, CORRS_MAP_BLOCK_1 };
enum TRpmMapBlockW5 : uint8_t {
    RPM_MAP_BLOCK_2000,
    RPM_MAP_BLOCK_3000,
    RPM_MAP_BLOCK_4000,
    RPM_MAP_BLOCK_5000,
    RPM_MAP_BLOCK_6000
};

// The ECU's actions, numbered as the ECU numbers them.
enum TDoActionW5 : uint8_t {
    doACT_UNKNOWN,
    doACT_APP_autoCalibration_START,
    doACT_APP_autoCalibration_STOP,
    doACT_APP_autoSetup_START,
    doACT_APP_autoSetup_STOP,
    doACT_APP_autoVerification_START,
    doACT_APP_autoVerification_STOP,
    doACT_APP_toGasWithConditions,
    doACT_APP_toPetrolImmediately,
    doACT_APP_toGasImmediately,
    doACT_APP_toPetrolSequentially,
    doACT_APP_clearMapPetrol,
    doACT_APP_clearMapGas,
    doACT_APP_clearAllErrors,
    doACT_APP_resetEepromFirmware,
    doACT_APP_clearAllPetrolRpmMaps,
    doACT_APP_clearAllGasRpmMaps,
    doACT_APP_mapAdaptation_START,
    doACT_APP_mapAdaptation_STOP,
    doACT_APP_clearMapAdaptationB1,
    doACT_APP_clearMapAdaptationB2,
    doACT_APP_gasInjectorsTest_START,
    doACT_APP_gasInjectorsTest_STOP,
    doACT_APP_setGasEmulatorState,
    doACT_APP_setGasValveState,
    doACT_APP_clearNumberOfEmergencyStarts,
    doACT_APP_clearNumberOfResets,
    doACT_APP_clearRealHighestTempPCBerature,
    doACT_APP_lockDevice,
    doACT_APP_unLockDevice,
    doACT_APP_recalculatePsysCorrs,
    doACT_APP_readSoftwareMarkers,
    doACT_APP_writeSoftwareMarkers,
    doACT_APP_autoSetupWithAutoCalibration_START,
    doACT_APP_setGasTransistorEmulatorState,
    doACT_APP_buzzerBeep,
    doACT_APP_setNextInspection,
    doACT_APP_clearOBDAdaptTableB1,
    doACT_APP_clearOBDAdaptTableB2,
    doACT_APP_GET_STATE,
    doACT_APP_TEST_MODE_INIT_1,
    doACT_APP_TEST_MODE_INIT_2,
    doACT_APP_TEST_MODE_INIT_3,
    doACT_APP_TEST_MODE_REQUEST,
    doACT_APP_TEST_MODE_EXIT,
    doACT_APP_setGasRelayEmulatorState,
    doACT_APP_getGasRelayEmulatorState,
    doACT_APP_determineCamshaftRpmDivider,
    doACT_APP_getRpmWithoutAverage,
};
constexpr int DoActionCountW5 = doACT_APP_getRpmWithoutAverage + 1;

// What the two auto-calibration start actions send.
class TAutoCalibrationParams {
public:
    void Assign(const TAutoCalibrationParams& Other) { *this = Other; }

    uint8_t GasInjectorType = 0;
    double InitialOffset = 0.0; // ms
    bool OptionAllCylinders = false;
    bool OptionMazdaCar = false;
    double MinInjTime = 0.0; // ms
};

class TModuleW5 : public TBaseModule, public IDeviceMainModule, public IDevStateContextW5 {
public:
    // Command codes of the ECU's application.
    enum TCommandW5 : uint8_t {
        cmdGetTest = 0x01,
        cmdGetInfo = 0x02,
        cmdGoToBootloader = 0x03,
        cmdDoAction = 0x04,
        cmdGetSessionVariables = 0x05,
        cmdGetReadings = 0x06,
        cmdReadConfiguration = 0x07,
        cmdWriteConfiguration = 0x08,
        cmdReadCalibrationParams = 0x09,
        cmdWriteCalibrationParams = 0x0A,
        cmdReadModel = 0x0B,
        cmdWriteModel = 0x0C,
        cmdReadMapPetrolBlock = 0x0D,
        cmdWriteMapPetrolBlock = 0x0E,
        cmdGetMapGasBlock = 0x0F,
        cmdReadCorrectionBlock = 0x10,
        cmdWriteCorrectionBlock = 0x11,
        cmdReadMapCorrsRanges = 0x12,
        cmdWriteMapCorrsRanges = 0x13,
        cmdReadMapCorrsValuesB1Block = 0x14,
        cmdReadMapCorrsValuesB2Block = 0x15,
        cmdWriteMapCorrsValuesB1Block = 0x16,
        cmdWriteMapCorrsValuesB2Block = 0x17,
        cmdReadDiagnosticParams = 0x18,
        cmdWriteDiagnosticParams = 0x19,
        cmdReadActualEepromErrors = 0x1A,
        cmdWriteEepromErrors = 0x1B,
        cmdGetFreezeFrames = 0x1C,
        cmdReadRpmMapPetrolBlock = 0x1D,
        cmdWriteRpmMapPetrolBlock = 0x1E,
        cmdGetRpmMapGasBlock = 0x1F,
        cmdGetATDreadings = 0x20,
        cmdReadAdaptCorrsB1 = 0x21,
        cmdWriteAdaptCorrsB1 = 0x23,
        cmdGetChangesList = 0x25,
        cmdTestWriteMapGasBlock = 0x26,
        cmdTestWriteRpmMapGasBlock = 0x27,
        cmdGetGasInjEffTestReadings = 0x28,
        cmdReadOBDAdaptTableB1 = 0x29,
        cmdReadOBDAdaptTableB2 = 0x2A,
        cmdWriteOBDAdaptTableB1 = 0x2B,
        cmdWriteOBDAdaptTableB2 = 0x2C,
    };

    // Shortest answers (whole frames) the decoders accept.
    static constexpr int MinGetInfo = 68, MinSessionVariables = 18, MinReadings = 115, MinConfiguration = 99,
                         MinCalibrationParams = 18, MinModel = 72, MinMapBlock = 85, MinCorrection = 44,
                         MinMapCorrsRanges = 29, MinMapCorrsValues = 77, MinDiagnosticParams = 5,
                         MinEepromErrors = 66, MinFreezeFrames = 60, MinRpmMapBlock = 45, MinAdaptTable = 29,
                         MinChangesList = 52, MinATDreadings = 18, MinATDreadingsFromC = 28,
                         MinGasInjEffTestReadings = 67;
    // The write request of the configuration is always this long, whatever the release.
    static constexpr int WriteConfigurationLength = 124;

    TModuleW5(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    ~TModuleW5() override;

    // --- properties
    TUIStateW5& UIState() { return FUIState; }
    TDevStateW5& DevState() { return FDevState; }
    TDeviceInfo& Info() { return *FDeviceInfo; }
    TIdentityW5& Identity() { return *FIdentity; }
    TAutoCalibrationParams& AutoCalibrationParams() { return FAutoCalibrationParams; }
    uint16_t DeviceLockCode() const { return FDeviceLockCode.load(); }
    void SetDeviceLockCode(uint16_t Value) { FDeviceLockCode = Value; }
    // The lock code an installer types: four digits meaning 1 ... 9999 ("0001" is 1); nothing for
    // any other text. The ECU would take any 16-bit code, but every tool that locks it keeps to
    // this rule, so that a code set with one can be typed into the other's unlock box.
    static std::optional<uint16_t> DeviceLockCodeFromText(const QString& Text);
    bool ReadAllPetrolMapBlocks() const { return FReadAllPetrolMapBlocks.load(); }
    void SetReadAllPetrolMapBlocks(bool Value) { FReadAllPetrolMapBlocks = Value; }
    bool ReadAllGasMapBlocks() const { return FReadAllGasMapBlocks.load(); }
    void SetReadAllGasMapBlocks(bool Value) { FReadAllGasMapBlocks = Value; }
    bool WriteSettingsPerformed() const { return FWriteSettingsPerformed.load(); }
    void SetWriteSettingsPerformed(bool Value) { FWriteSettingsPerformed = Value; }
    // Data of the actions that carry or return a value.
    uint8_t TestModeInitResult() const { return FTestModeInitResult; }
    bool IsTestModeRequest() const { return FIsTestModeRequest; }
    bool IsTestModeInit() const { return FIsTestModeInit; }
    bool IsTestModeInitCanErr() const { return FIsTestModeInitCanErr; }
    bool IsTestModeActive() const { return FIsTestModeActive; }
    bool IsNormalModeActive() const { return FIsNormalModeActive; }
    uint8_t RelayEmulatorOnOffMask() const { return FRelayEmulatorOnOffMask; }
    void SetRelayEmulatorOnOffMask(uint8_t Value) { FRelayEmulatorOnOffMask = Value; }
    uint16_t RpmWithoutAverage() const { return FRpmWithoutAverage; }
    uint8_t GasInjsTestSelectedCylindersMask() const { return FGasInjsTestSelectedCylindersMask; }
    void SetGasInjsTestSelectedCylindersMask(uint8_t Value) { FGasInjsTestSelectedCylindersMask = Value; }
    uint16_t SetRpmFromCamshaft() const { return FSetRpmFromCamshaft; }
    void SetSetRpmFromCamshaft(uint16_t Value) { FSetRpmFromCamshaft = Value; }
    // Cycle timers of the readings request: start, end, duration, start of the previous one (ms).
    uint32_t Tick(int Index) const;

    // The ECU application's release letter in upper case ("" while unknown); later fields are
    // exchanged only with an ECU of at least their release.
    QString Release() const;
    bool ReleaseFrom(char Letter) const;
    // The errors the ECU's error memory stores: 29 before release B, 31 before E, 32 from E.
    int EepromErrorsCount() const;

    // --- settings blocks read in this session
    using TDecoderW5 = bool (TModuleW5::*)(const TAnswerArray&);
    // Whether the ECU gave block `Block` (number `Number` of a numbered block) in this session.
    bool BlockRead(TSettingsBlockW5 Block, int Number = 0) const;
    // The information answer (versions, product, service mode) was read whole this session.
    bool InfoRead() const;
    // The blocks of the identification's reads that the ECU has not given yet, named for the user;
    // empty when everything was read.
    QStringList UnreadBlocks() const;
    // Reads again the identification's blocks that were not read; true when none is left.
    bool ReadUnreadBlocks();
    // Why the last write was refused; empty when it was not.
    QString LastWriteRefusal() const;
    // The user's name of a block ("configuration", "correction curve 2").
    static QString BlockName(TSettingsBlockW5 Block, int Number);

    // --- contract (TBaseModule)
    bool GetModuleCompatible() const override { return TBaseModule::GetModuleCompatible(); }
    void AddRecorderVariables(TVariableRecList& RecList) override;
    void IsVariableRecordable(TVariable* Variable, bool& Available) override {}
    QString GetModuleName() const override { return QStringLiteral("W5"); }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void InitCommunication() override;
    void PrepareFileSections(TSectionNames& Sections) override;
    void ReadInitParameters() override;
    void SetFactorySettings() override;
    void SetStandardSettings(const TSectionNames& Sections) override;
    void TimerThreadWorkStep() override;
    void WriteAllParameters(TDataTransferOptions DataOptions) override;
    TReadingsState ReadingsState(const TVariable* Variable) const override;
    TSectionNames ReadingsSections() const override { return {snAppReadings}; }

    // --- IDeviceMainModule
    QString GetAppFirmwareVersion(TVersionAppFormatOption Option) override;
    QString GetBootFirmwareVersion(TVersionBootFormatOption Option) override;
    QString GetModuleName() override { return QStringLiteral("W5"); }
    bool GetTest(bool RepeatCommandIfError) override;
    bool GetInfo() override;
    bool GoToBootloader() override;

    // --- IDevStateContextW5
    bool FirmwareUpdateInProgress() const override;
    bool GasInjectorsTestActive() const override { return WorkTypeGasInjsEfficiencyTestActive(); }
    QString ReleaseVersion() const override { return Release(); }
    QString DecodeTimeAndDateStr(uint32_t Value) const override;

    // --- session helpers
    void ReadParametersAfterAutoSetup();
    void ReadParametersAfterAutoVerify();
    bool AppTypeStandard() const;
    bool AppTypePlus() const;
    bool AppTypePro() const;
    bool WorkTypeNormalActive() const;
    bool WorkTypeCalibrationActive() const;
    bool WorkTypeAutoSetupActive() const;
    bool WorkTypeGasInjsEfficiencyTestActive() const;
    bool WorkTypeAutoSetupWithCalibrationActive() const;
    QString GetBankInjectorsString(uint8_t BankNum);
    // Change handler of the UI state's injector type: full-open time and PWM of its class.
    void GasInjectorsChanged(TVariable* Variable);

    // --- section groups
    static TSectionNames ConfigurationSections();
    static TSectionNames CalibrationSections();
    static TSectionNames DiagnosticsSections();
    static TSectionNames FileSections();

    // --- requests
    bool DoAction(TDoActionW5 Param);
    bool GetSessionVariables();
    bool GetReadings();
    bool ReadConfiguration(const TSectionNames& Sections);
    bool WriteConfiguration(const TSectionNames& Sections);
    bool ReadCalibrationParams(const TSectionNames& Sections);
    bool WriteCalibrationParams(const TSectionNames& Sections);
    bool ReadModel();
    bool WriteModel();
    bool ReadMapPetrolBlock(TMapBlockW5 Block);
    bool WriteMapPetrolBlock(TMapBlockW5 Block);
    bool GetMapGasBlock(TMapBlockW5 Block);
    bool TestWriteMapGasBlock(TMapBlockW5 Block);
    bool ReadCorrectionBlock(TCorrectionBlockW5 Block);
    bool WriteCorrectionBlock(TCorrectionBlockW5 Block);
    bool ReadMapCorrsRanges();
    bool WriteMapCorrsRanges();
    bool ReadMapCorrsValuesB1Block(TCorrsMapBlockW5 Block);
    bool ReadMapCorrsValuesB2Block(TCorrsMapBlockW5 Block);
    bool WriteMapCorrsValuesB1Block(TCorrsMapBlockW5 Block);
    bool WriteMapCorrsValuesB2Block(TCorrsMapBlockW5 Block);
    bool ReadDiagnosticParams(const TSectionNames& Sections);
    bool WriteDiagnosticParams(const TSectionNames& Sections);
    bool ReadActualEepromErrors();
    bool WriteEepromErrors();
    bool GetFreezeFrames();
    bool ReadRpmMapPetrolBlock(TRpmMapBlockW5 Block);
    bool WriteRpmMapPetrolBlock(TRpmMapBlockW5 Block);
    bool GetRpmMapGasBlock(TRpmMapBlockW5 Block);
    bool TestWriteRpmMapGasBlock(TRpmMapBlockW5 Block);
    bool GetATDreadings();
    bool ReadAdaptCorrsB1();
    bool WriteAdaptCorrsB1();
    bool GetChangesList();
    bool GetGasInjEffTestReadings();
    bool ReadOBDAdaptTableB1();
    bool ReadOBDAdaptTableB2();
    bool WriteOBDAdaptTableB1();
    bool WriteOBDAdaptTableB2();

    // --- whole maps and tables, built on the block requests
    bool ReadMapPetrol();
    bool WriteMapPetrol();
    bool GetMapGas();
    bool TestWriteMapGas();
    bool ReadCorrections();
    bool WriteCorrections();
    bool ReadMapCorrsValuesB1();
    bool WriteMapCorrsValuesB1();
    bool ReadMapCorrsValuesB2();
    bool WriteMapCorrsValuesB2();
    bool ReadRpmMapPetrol();
    bool WriteRpmMapPetrol();
    bool GetRpmMapGas();
    bool TestWriteRpmMapGas();

    // --- request frames and answer decoders (whole frames: header of 3 bytes, payload, sum).
    // Public so the layouts can be checked byte by byte; a decoder answers whether it stored
    // anything (Decode_DoAction: the action's result).
    TCommandArray Prepare_DoAction(TDoActionW5 Param);
    TCommandArray Prepare_GetReadings(uint32_t ComputerCode, uint32_t TimeAndDate) const;
    TCommandArray Prepare_WriteConfiguration() const;
    TCommandArray Prepare_WriteCalibrationParams() const;
    TCommandArray Prepare_WriteModel() const;
    TCommandArray Prepare_WriteMapBlock(uint8_t Code, bool Gas, uint8_t Block) const;
    TCommandArray Prepare_WriteCorrectionBlock(uint8_t Block) const;
    TCommandArray Prepare_WriteMapCorrsRanges();
    TCommandArray Prepare_WriteMapCorrsValuesBlock(int Bank, uint8_t Block) const;
    TCommandArray Prepare_WriteDiagnosticParams() const;
    TCommandArray Prepare_WriteEepromErrors() const;
    TCommandArray Prepare_WriteRpmMapBlock(uint8_t Code, bool Gas, uint8_t Block) const;
    TCommandArray Prepare_WriteAdaptTable(uint8_t Code, int Table) const;

    bool Decode_DoAction(const TAnswerArray& Answer);
    bool Decode_GetSessionVariables(const TAnswerArray& Answer);
    bool Decode_GetReadings(const TAnswerArray& Answer);
    bool Decode_ReadConfiguration(const TAnswerArray& Answer);
    bool Decode_ReadCalibrationParams(const TAnswerArray& Answer);
    bool Decode_ReadModel(const TAnswerArray& Answer);
    bool Decode_ReadMapPetrol(const TAnswerArray& Answer);
    bool Decode_GetMapGas(const TAnswerArray& Answer);
    bool Decode_ReadCorrection(const TAnswerArray& Answer);
    bool Decode_ReadMapCorrsRanges(const TAnswerArray& Answer);
    bool Decode_ReadMapCorrsValuesB1(const TAnswerArray& Answer);
    bool Decode_ReadMapCorrsValuesB2(const TAnswerArray& Answer);
    bool Decode_ReadDiagnosticParams(const TAnswerArray& Answer);
    bool Decode_ReadActualEepromErrors(const TAnswerArray& Answer);
    bool Decode_GetFreezeFrames(const TAnswerArray& Answer);
    bool Decode_ReadRpmMapPetrol(const TAnswerArray& Answer);
    bool Decode_GetRpmMapGas(const TAnswerArray& Answer);
    bool Decode_GetATDreadings(const TAnswerArray& Answer);
    bool Decode_ReadAdaptCorrsB1(const TAnswerArray& Answer);
    bool Decode_GetChangesList(const TAnswerArray& Answer);
    bool Decode_GetGasInjEffTestReadings(const TAnswerArray& Answer);
    bool Decode_ReadOBDAdaptTableB1(const TAnswerArray& Answer);
    bool Decode_ReadOBDAdaptTableB2(const TAnswerArray& Answer);

    // The sections of a correction curve and of a map's rpm band.
    static TSectionName CorrectionSection(TCorrectionBlockW5 Block);
    static TSectionName RpmMapSection(bool Gas, TRpmMapBlockW5 Block);

private:
    // Request, exchange and decode with `Decoder`; true when the answer came and the decoder took it.
    // The same for a request whose answer is a settings block: the block counts as read when the
    // decoder took it (a numbered block under the number the ECU repeated).
    bool RequestBlock(TSettingsBlockW5 Block, TCommandArray Command);
    // Reads one block into the device state only.
    bool ReadBlockIntoDevState(TSettingsBlockW5 Block, int Number);
    // Before a write of `Block`: puts the UI state's `Sections` into the device state. A block
    // not read in this session is read first and only the fields the caller changed are taken
    // over; when that read fails the write is refused (false, LastWriteRefusal says why).
    bool PrepareBlockWrite(TSettingsBlockW5 Block, int Number, const TSectionNames& Sections);
    TSectionNames BlockSections(TSettingsBlockW5 Block, int Number) const;
    // The blocks the identification reads, as (block, number).
    std::vector<std::pair<TSettingsBlockW5, int>> InitialBlocks() const;
    void ForgetReadBlocks();
    // Whether the answer holds `Expected` bytes; registers the decoder's message when it does not.
    bool LengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder, int Offset = 3);
    bool BlockLengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder);

    bool Decode_MapBlock(const TAnswerArray& Answer, bool Gas, const char* Decoder);
    bool Decode_RpmMapBlock(const TAnswerArray& Answer, bool Gas, const char* Decoder);
    bool Decode_MapCorrsValues(const TAnswerArray& Answer, int Bank, const char* Decoder);
    bool Decode_AdaptTable(const TAnswerArray& Answer, int Table, const char* Decoder);
    // Stores four map-point bytes or clears the point, and computes its local values.
    void StoreMapPoint(TMapPoint& Point, const TAnswerArray& Answer, int Frame);
    static void ClearMapPoint(TMapPoint& Point);
    // The petrol and gas maps' whole-map read (only blocks that can hold new points).
    bool ReadWholeMap(bool Gas);
    bool ReadCorrectionBlocks(bool Write);
    // The gas injection times computed from the calibration model, after the readings are stored.
    void ComputeGasTimesFromModel(const TAnswerArray& Answer);

    // Copies through the logic; nothing without one (tests of the decoders).

    // The device state is the requesting thread's (the worker's during a cycle step): decoders
    // write it, requests read it. The UI state belongs to the user-interface thread: module code
    // reads it under the variable lock and changes it only through the locked copies.
    TVariable* D(const char* Name) const { return FDevState.V(QString::fromLatin1(Name)); }
    TVariable* U(const char* Name) const { return FUIState.V(QString::fromLatin1(Name)); }
    // A bit of the device state named by the UI state's view of it ("RealConfigurationChanged").
    bool DeviceBit(const TVariable* View) const;

    // The variables the answers carry, found by name once when the module is built
    // (ResolveVariables, beside the layout tables in module.cpp): decoding never looks a name up.
    struct TAnswerVarsW5 {
        // Device state, one per row of each layout table, in table order.
        std::vector<TVariable*> Readings, Configuration, CalibrationParams, Session, ATD, GasInjTest;
        // Device state: the 5 x 5 tables (0 adaptation, 1 and 2 the OBD banks) row by row, the map
        // points collected per rpm band, the changes list's entries, the test mode's results.
        std::array<std::vector<TVariable*>, 3> Tables;
        std::array<TVariable*, 5> PetrolBandCounts{}, GasBandCounts{}, ChangeCodes{}, ChangeDates{};
        std::array<TVariable*, 6> TestModeResults{};
        TVariable *SystemState = nullptr, *ModelBitOptions = nullptr, *IdlePointIsReady = nullptr,
                  *PanelOutputs = nullptr, *SystemStateFlags3 = nullptr, *DiagnosticBitOptions = nullptr,
                  *FirstPCcomputerCode = nullptr, *FirstPCtimeAndDate = nullptr, *LastModificationIdx = nullptr,
                  *InspectionTimeDistRatio = nullptr, *NextInspectionDistance = nullptr,
                  *SoftwareMarkers = nullptr, *TestModeGlobalResult = nullptr;
        // UI state: the session's classes that place a map point, the last collected points; the
        // work type and the change flags the cycle step looks at after every readings answer.
        TVariable *MinInterestingRpm = nullptr, *RpmClassStep = nullptr, *PcolClassStep = nullptr,
                  *MinInterestingPcol = nullptr, *LastPetrolMapPointIdx = nullptr, *LastGasMapPointIdx = nullptr,
                  *SystemWorkType = nullptr, *ConfigurationChanged = nullptr, *ModelWasAutoChanged = nullptr,
                  *AutoVerifyChanged = nullptr, *ErrorsStateChanged = nullptr, *PetrolMapWasAutoCleared = nullptr,
                  *GasMapWasAutoCleared = nullptr, *MapAdaptationChanged = nullptr;
        // UI state: the readings the injector test's answer carries.
        std::vector<const TVariable*> GasInjTestReadings;
    };
    void ResolveVariables();
    uint32_t ComputerCode();
    // The packed date and time the readings request carries (minutes), from the wall clock.
    uint32_t TimeAndDateNow();

    // Created in the constructor's body: the identity needs the states, and the states may ask
    // their context for the release while they are being built.
    std::unique_ptr<TDeviceInfo> FDeviceInfo;
    std::unique_ptr<TIdentityW5> FIdentity;
    TDevStateW5 FDevState;
    TUIStateW5 FUIState;
    TAnswerVarsW5 FVars;

    TAutoCalibrationParams FAutoCalibrationParams;
    std::atomic<uint16_t> FDeviceLockCode{0};
    std::atomic<bool> FReadAllPetrolMapBlocks{false};
    std::atomic<bool> FReadAllGasMapBlocks{false};
    std::atomic<bool> FWriteSettingsPerformed{false};
    std::atomic<uint32_t> FTick1{0}, FTick2{0}, FTick3{0}, FTick4{0};
    std::atomic<uint8_t> FTestModeInitResult{0};
    std::atomic<bool> FIsTestModeRequest{false}, FIsTestModeInit{false}, FIsTestModeInitCanErr{false},
        FIsTestModeActive{false}, FIsNormalModeActive{false};
    std::atomic<uint8_t> FRelayEmulatorOnOffMask{0};
    std::atomic<uint16_t> FRpmWithoutAverage{0};
    std::atomic<uint8_t> FGasInjsTestSelectedCylindersMask{255};
    std::atomic<uint16_t> FSetRpmFromCamshaft{0};

    mutable std::mutex FBlocksMutex;
    std::set<int> FBlocksRead;       // block * 256 + number
    QString FLastWriteRefusal;
    bool FInitialBlocksExpected = false;
    bool FInfoRead = false;          // the information answer was read whole this session
    uint32_t FRetryUnreadTick = 0;

    bool FComputerCodeKnown = false;
    uint32_t FComputerCode = 0;
    bool FTimeAndDateKnown = false;
    uint32_t FTimeAndDate = 0, FTimeAndDateTick = 0;
};

} // namespace w5
