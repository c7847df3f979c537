/*
 * Sends the OBD function's requests and decodes its answers. Each public request checks
 * compatibility, and where needed the device version pair. It then builds a frame and hands it to
 * Request together with a decoder member. On success the decoded section is copied from the device
 * state to the UI state, with that section's changed flag raised only for the copy. Decoders check
 * the whole-frame length, then store payload fields at the offsets the device state registered per
 * section, skipping fields whose minimum version the connected parents do not reach. The worker
 * step brackets the live read with the adapter's internal-link allow and block, times it in four
 * tick counters, and reacts to the connection flags the UI state reports.
 */
#include "devices/obd/module.h"

#include "devices/adapter/module.h"
#include "devices/ecu/dev_state_context.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "platform/pc_identity.h"
#include "platform/tick_counter.h"
#include "text/conversions.h"
#include "text/format.h"
#include "text/translation.h"

#include <QDateTime>

#include <bit>

namespace w5 {

namespace {

constexpr int kPayload = 3; // frame byte of payload byte 0

// Settings layout: payload bytes of the fields after the Allows and before the newer ones.
constexpr int kSettingsPayload = 8;      // OBDProtocol_EE … OBDAdaptMinRPM_EE: payload 8 … 17
// Payload byte 10 is shared: its top five bits (mask 0xF8) belong to OBDConfig_2_EE and its low
// three (mask 0x07) to OBDAdaptType, so both the writer and the reader split it by hand.
constexpr int kConfig2Payload = 10;      // OBDConfig_2_EE's high bits with the adaptation type
constexpr int kNewerAllowsPayload = 19;  // OBDAllows41to48 … 59to60 (with D/B)
constexpr int kAutoClearPayload = 23;    // OBDAutoClearErrorsType (with D/B)
// Written as is into payload 24 … 33, and only when the D/B version pair holds; Decode_ReadConfig
// does not read these bytes back.
constexpr uint8_t kFixedSettingsTail[10] = {4, 32, 4, 48, 6, 0, 7, 0, 0, 0}; // payload 24 … 33

// Copies the variable's raw bytes in their stored order from frame index Frame on; the count is
// the variable's own raw size, so a two-byte variable fills Frame and Frame + 1.
void PutRaw(TCommandArray& c, int Frame, const TVariable* v) {
    const TBytes& raw = v->RawData();
    for (size_t i = 0; i < raw.size(); ++i) c[size_t(Frame) + i] = raw[i];
}

// Big-endian: 0x12345678 lands as 12 34 56 78 in frame bytes Frame … Frame + 3.
void PutLong(TCommandArray& c, int Frame, uint32_t v) {
    for (int i = 0; i < 4; ++i) c[size_t(Frame + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

} // namespace

// FDevState is declared before FUIState, so it is built first and the UI state receives an already
// constructed device state; the module itself serves as the device state's context for connection
// and user-operation queries.
TModuleOBD::TModuleOBD(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState, this),
      FUIState(ParentUIState, &FDevState, this) {}

TModuleOBD::~TModuleOBD() = default;

// Indices 1 to 4 match the worker step's timings: start of the last live read, its end, its
// duration, the previous start. Any other index gives 0.
uint32_t TModuleOBD::Tick(int Index) const {
    switch (Index) {
    case 1: return FTick1;
    case 2: return FTick2;
    case 3: return FTick3;
    case 4: return FTick4;
    default: return 0;
    }
}

// ---------------------------------------------------------------- plumbing

bool TModuleOBD::LengthOk(const TAnswerArray& Answer, int Expected, const char* Decoder) {
    // Expected counts whole-frame bytes, header included; a shorter answer registers a session
    // message naming the decoder and returns false, and the decoder then stores nothing.
    const int len = static_cast<int>(Answer.size());
    if (len >= Expected) return true;
    RegisterError(Format(QStringLiteral("[OBD] %s: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                         {Decoder, len, kPayload, len, Expected}));
    return false;
}

void TModuleOBD::DecodeFields(TSectionName Section, const TAnswerArray& Answer) {
    // Both version pairs are evaluated once per decode; fields with an empty minimum version are
    // always stored.
    const bool db = WithDB(), fc = WithFC();
    for (const TOBDField& f : FDevState.Fields(Section)) {
        if (f.MinimumVersion == QLatin1String("D/B") && !db) continue;
        if (f.MinimumVersion == QLatin1String("F/C") && !fc) continue;
        // A field beyond a shorter frame keeps its value.
        StoreAnswerField(f.Variable, Answer, kPayload + f.Payload);
    }
}

bool TModuleOBD::ReadSection(TCommandArray Command, bool (TModuleOBD::*Decoder)(const TAnswerArray&),
                             TSectionName Section, std::atomic<bool>& Changed) {
    // A failed exchange returns before the flag is touched, so nothing is copied; on success the
    // flag is up only while CopyFrom runs.
    if (!Request(std::move(Command), Decoder)) return false;
    Changed = true;
    CopyFrom(Section);
    Changed = false;
    return true;
}

bool TModuleOBD::CheckMinReleaseW5andAdapter(const QString& relW5, const QString& relAdapter) const {
    // When both attachment flags are set the ECU's release decides; with neither set the pair
    // never holds.
    if (FUsedOBDwithW5)
        return FModuleW5 && FModuleW5->GetModuleCompatible() && ReleaseAtLeast(FModuleW5->Release(), relW5);
    if (FUsedOBDwithAdapter)
        return FModuleAdapter && FModuleAdapter->GetModuleCompatible() &&
               ReleaseAtLeast(FModuleAdapter->ReleaseLetter(), relAdapter);
    return false;
}

// ---------------------------------------------------------------- action (0xB0)

TCommandArray TModuleOBD::Prepare_DoAction(TDoActionOBD Param) {
    // An out-of-range action only registers a message; the frame is still built with it.
    if (Param == doACT_OBD_UNKNOWN || Param > doACT_OBD_ACE_ClearCodesAndCounters)
        RegisterError(Format("[OBD] Prepare_DoAction {case}: Param = %d", {int(Param)}));
    const bool connect = Param == doACT_OBD_CONNECT;
    // Only CONNECT carries a second payload byte, the stored protocol: CONNECT with OBDProtocol_EE
    // 5 gives payload 3, 5 in a six-byte frame.
    TCommandArray c = NewRequest(cmdDoAction, connect ? 6 : 5);
    c[3] = Param;
    if (connect) c[4] = uint8_t(FDevState.OBDProtocol_EE->IntValue());
    return c;
}

bool TModuleOBD::Decode_DoAction(const TAnswerArray& Answer) {
    const int len = static_cast<int>(Answer.size());
    // Payload 0 echoes the action; a frame too short to hold it yields 0, which falls through to
    // the unknown-action message.
    const int code = len > kPayload ? Answer[kPayload] : 0;
    // Reports a frame shorter than Expected whole bytes, with the offset given as payload byte 1;
    // returns true when the frame is too short.
    const auto shortFrame = [&](const char* Which, int Expected) {
        if (len >= Expected) return false;
        RegisterError(Format(QStringLiteral("[OBD] Decode_DoAction {%s}: Param = %d, [Answer] = %d, Offset = %d, "
                                            "Len = %d, Expected = %d"),
                             {Which, code, len, kPayload + 1, len, Expected}));
        return true;
    };
    // Detect protocol succeeds only when payload 1 holds 0xA5, and only then marks detection as
    // started in the UI state.
    if (code == doACT_OBD_DETECT_PROTOCOL) {
        if (shortFrame("doACT_OBD_DETECT_PROTOCOL", 6)) return false;
        const bool ok = Answer[4] == 0xA5;
        if (ok) FUIState.FOBDProtocolDetectionStarted = true;
        return ok;
    }
    // Actions 2 … 9 need the same 0xA5 acknowledgement; actions 10 … 14 succeed once the frame has
    // five bytes, with no acknowledgement byte checked.
    if (code >= 2 && code <= 9) {
        if (shortFrame("1B", 6)) return false;
        return Answer[4] == 0xA5;
    }
    if (code >= 10 && code <= 14) return !shortFrame("0B", 5);
    RegisterError(Format("[OBD] Decode_DoAction {case}: Param = %d", {code}));
    return false;
}

bool TModuleOBD::DoAction(TDoActionOBD Param) {
    if (!GetModuleCompatible()) return false;
    // The connection uses the protocol the user chose, written or not.
    if (Param == doACT_OBD_CONNECT) CopyTo(snOBDSettings);
    return Request(Prepare_DoAction(Param), &TModuleOBD::Decode_DoAction);
}

// ---------------------------------------------------------------- live readings (0xB1)

TCommandArray TModuleOBD::Prepare_GetReadings(uint32_t ComputerCode, uint32_t TimeAndDate) const {
    // Computer code goes into frame bytes 3 … 6 and the encoded time into 7 … 10, both big-endian.
    TCommandArray c = NewRequest(cmdGetReadings, 12);
    PutLong(c, 3, ComputerCode);
    PutLong(c, 7, TimeAndDate);
    return c;
}

bool TModuleOBD::Decode_GetReadings(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinReadings, "Decode_GetReadings")) return false;
    DecodeFields(snOBDReadings, Answer);
    return true;
}

bool TModuleOBD::GetReadings() {
    if (!GetModuleCompatible()) return false;
    // Static local: the volume serial is read once per process and shared by every module
    // instance.
    static const uint32_t computerCode = GetSystemVolumeSerialNumber();
    // The mark is taken before the exchange and passed to ReadingsReceived only after a successful
    // read.
    const uint32_t mark = ReadingsMark();
    if (!ReadSection(Prepare_GetReadings(computerCode, EncodeTimeAndDate(QDateTime::currentDateTime())),
                     &TModuleOBD::Decode_GetReadings, snOBDReadings, FUIState.FsnOBDReadingsChanged))
        return false;
    ReadingsReceived(mark);
    return true;
}

// ---------------------------------------------------------------- error tables (0xB2)

bool TModuleOBD::Decode_GetAllErrorsTables(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinErrorsTables, "Decode_GetAllErrorsTables")) return false;
    DecodeFields(snOBDErrors, Answer);
    return true;
}

bool TModuleOBD::GetAllErrorsTables() {
    if (!GetModuleCompatible()) return false;
    return ReadSection(NewRequest(cmdGetAllErrorsTables), &TModuleOBD::Decode_GetAllErrorsTables, snOBDErrors,
                       FUIState.FsnOBDErrorsChanged);
}

// ---------------------------------------------------------------- extended readings (0xB6), debug (0xB7)

bool TModuleOBD::Decode_GetExtdReadings(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinExtdReadings, "Decode_GetExtdReadings")) return false;
    DecodeFields(snOBDExtdReadings, Answer);
    return true;
}

bool TModuleOBD::GetExtdReadings() {
    // Extended readings exist only from the D/B pair on.
    if (!GetModuleCompatible() || !WithDB()) return false;
    return ReadSection(NewRequest(cmdGetExtdReadings), &TModuleOBD::Decode_GetExtdReadings, snOBDExtdReadings,
                       FUIState.FsnOBDExtdReadingsChanged);
}

bool TModuleOBD::Decode_GetDebugState(const TAnswerArray& Answer) {
    if (!LengthOk(Answer, MinDebugState, "Decode_GetDebugState")) return false;
    DecodeFields(snOBDDebug, Answer);
    return true;
}

bool TModuleOBD::GetDebugState() {
    // Debug state exists only from the F/C pair on.
    if (!GetModuleCompatible() || !WithFC()) return false;
    return ReadSection(NewRequest(cmdGetDebugState), &TModuleOBD::Decode_GetDebugState, snOBDDebug,
                       FUIState.FsnOBDDebugChanged);
}

// ---------------------------------------------------------------- settings (0xB3, 0xB4)

TCommandArray TModuleOBD::Prepare_WriteConfig() const {
    TCommandArray c = NewRequest(cmdWriteConfig, WriteConfigLength);
    // Allows 01to08 … 39to40 fill payload 0 … 7, one byte each.
    for (int i = 0; i < 8; ++i) PutRaw(c, kPayload + i, FDevState.FAllows[size_t(i)]);
    int payload = kSettingsPayload;
    // Settings follow from payload 8 in FSettings order, each advancing by its own length;
    // OBDConfig_2_EE reaches payload 10 only because the two settings before it take one byte
    // each.
    for (const TVariable* v : FDevState.FSettings) {
        PutRaw(c, kPayload + payload, v);
        payload += v->DataLength();
    }
    // Overwrites the byte the loop wrote for OBDConfig_2_EE: with Config2 0xA9 and AdaptType 3 it
    // becomes 0xA8 | 0x03 = 0xAB.
    c[kPayload + kConfig2Payload] = uint8_t((FDevState.OBDConfig_2_EE->IntValue() & 0xF8) |
                                            (FDevState.OBDAdaptType->IntValue() & 0x07));
    // The newer Allows (41to48 … 59to60) go to payload 19 … 22 and the auto-clear type to payload
    // 23.
    if (WithDB()) {
        for (int i = 0; i < 4; ++i) PutRaw(c, kPayload + kNewerAllowsPayload + i, FDevState.FAllows[size_t(8 + i)]);
        PutRaw(c, kPayload + kAutoClearPayload, FDevState.OBDAutoClearErrorsType);
        for (int i = 0; i < 10; ++i) c[size_t(kPayload + 24 + i)] = kFixedSettingsTail[i];
    }
    // Without D/B payload 19 … 33 stay zero, as NewRequest made them.
    return c;
}

bool TModuleOBD::Decode_ReadConfig(const TAnswerArray& Answer) {
    // MinConfig's 23 whole bytes reach payload 19, which covers the Allows and settings read
    // unconditionally.
    if (!LengthOk(Answer, MinConfig, "Decode_ReadConfig")) return false;
    for (int i = 0; i < 8; ++i) StoreAnswerField(FDevState.FAllows[size_t(i)], Answer, kPayload + i);
    int payload = kSettingsPayload;
    for (TVariable* v : FDevState.FSettings) {
        // The shared byte is split rather than stored whole: 0xAB gives OBDConfig_2_EE 0xA8 and
        // OBDAdaptType 3; payload still advances by the variable's length.
        if (payload == kConfig2Payload) {
            const uint8_t b = Answer[size_t(kPayload + payload)];
            FDevState.OBDConfig_2_EE->SetRawData({uint8_t(b & 0xF8)}, true);
            FDevState.OBDAdaptType->SetRawData({uint8_t(b & 0x07)}, true);
        } else {
            StoreAnswerField(v, Answer, kPayload + payload);
        }
        payload += v->DataLength();
    }
    if (WithDB()) {
        // Mirrors the writer: newer Allows from payload 19, auto-clear type from 23; the fixed
        // tail is not read.
        for (int i = 0; i < 4; ++i)
            StoreAnswerField(FDevState.FAllows[size_t(8 + i)], Answer, kPayload + kNewerAllowsPayload + i);
        StoreAnswerField(FDevState.OBDAutoClearErrorsType, Answer, kPayload + kAutoClearPayload);
    }
    return true;
}

// A read or a write of the settings: both are answered with the settings the adapter holds.
bool TModuleOBD::ExchangeConfig(TCommandArray Command, const TSectionNames& Sections) {
    // Both the Allows and Settings flags are raised for the copy whatever Sections holds, since
    // Decode_ReadConfig decodes both.
    if (!Request(std::move(Command), &TModuleOBD::Decode_ReadConfig)) return false;
    FUIState.FsnOBDAllowsChanged = true;
    FUIState.FsnOBDSettingsChanged = true;
    CopySectionsFrom(Sections);
    FUIState.FsnOBDAllowsChanged = false;
    FUIState.FsnOBDSettingsChanged = false;
    return true;
}

bool TModuleOBD::ReadConfig(const TSectionNames& Sections) {
    return GetModuleCompatible() && ExchangeConfig(NewRequest(cmdReadConfig), Sections);
}

bool TModuleOBD::WriteConfig(const TSectionNames& Sections) {
    // The UI values are pulled into the device state before the compatibility check, so this copy
    // happens even when no request is sent.
    CopySectionsTo(Sections);
    return GetModuleCompatible() && ExchangeConfig(Prepare_WriteConfig(), Sections);
}

void TModuleOBD::WriteAllParameters(TDataTransferOptions DataOptions) {
    // Only a settings or all-options transfer writes anything; SetFactorySettings reuses this with
    // dtoSettings.
    if (DataOptions.Contains(dtoSettings) || DataOptions.Contains(dtoAllOptions)) WriteConfig(ConfigSections());
}

// ---------------------------------------------------------------- CAN identifiers and PID bitmaps

uint32_t TModuleOBD::CalculateCANid(uint8_t R0, uint8_t R1, uint8_t R2, uint8_t R3) {
    // Bit 3 of R1 marks a 29-bit identifier spread over all four registers; otherwise the 11-bit
    // identifier is R0 followed by R1's top three bits: R0 0xFC and R1 0x20 give 0x7E0 | 1 =
    // 0x7E1.
    if (R1 & 0x08)
        return (uint32_t(R0) << 21) | (uint32_t(R1 >> 5) << 18) | (uint32_t(R1 & 7) << 15) | (uint32_t(R2) << 7) |
               (uint32_t(R3) >> 1);
    return (uint32_t(R0) << 3) | (uint32_t(R1) >> 5);
}

// 0 … 7 map to 0x7E0 … 0x7E7; anything else gives 0.
uint32_t TModuleOBD::ConvertNumbertToCANid(int n) { return n >= 0 && n <= 7 ? 0x7E0u + uint32_t(n) : 0; }

int TModuleOBD::CalculateNumberOfPIDsOrAllows(uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3) {
    // Counts set bits: 0xBE, 0x1F, 0xA8, 0x13 give 6 + 5 + 3 + 3 = 17.
    return std::popcount(B0) + std::popcount(B1) + std::popcount(B2) + std::popcount(B3);
}

QString TModuleOBD::DecodePIDsOrAllows(int Base, uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3) {
    const uint8_t bytes[4] = {B0, B1, B2, B3};
    QString text;
    // Bit 7 of B0 stands for Base + 1 and bit 0 of B3 for Base + 32. A set bit prints its number
    // as two upper-case hex digits, wrapped to a byte; a clear bit prints xx. Each token is
    // followed by a space: Base 0x20 with B0 0x80 starts "21 xx xx …".
    for (int position = 0; position < 32; ++position) {
        const bool set = bytes[position / 8] & (0x80u >> (position % 8));
        text += set ? QStringLiteral("%1").arg((Base + position + 1) & 0xFF, 2, 16, QLatin1Char('0')).toUpper()
                    : QStringLiteral("xx");
        text += QLatin1Char(' ');
    }
    return text;
}

// ---------------------------------------------------------------- session

void TModuleOBD::ClearUserOperations() {
    // These four flags feed UserReadErrorsShown and UserClearErrorsShown, so clearing them returns
    // the read and clear state texts to the no-value text.
    FInternalReadErrorsStarted = false;
    FInternalReadErrorsFinished = false;
    FInternalClearErrorsStarted = false;
    FInternalClearErrorsFinished = false;
}

void TModuleOBD::InitCommunication() {
    FTick1 = FTick2 = FTick3 = FTick4 = 0;
    // In bootloader mode the function is marked absent before any reprobe timing is consulted.
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    // A function that answered in this session and then went quiet is asked again from every
    // cycle step; it is tried at most every two seconds, so the ECU's and the adapter's requests
    // do not wait for its time-outs each step.
    if (PresentInSession()) {
        // Inside the two-second window the step ends here without touching compatibility or
        // reading anything.
        if (!TickReached(GetTickCount(), FNextReprobeTick)) return;
        FNextReprobeTick = GetTickCount() + ReprobeIntervalMs;
    }
    // The function lives in the adapter: it is there whenever the adapter is.
    if (FParent && FParent->ModuleCompatible()) {
        SetInternalModuleCompatible(true);
        SetPresentInSession(true);
    }
    if (GetModuleCompatible()) ReadInitParameters();
}

void TModuleOBD::ReadInitParameters() {
    // The flag is held low while the initial reads run and raised at the end, so
    // GetMemOBDClearRequired reports new data once per initialisation, even when the reads were
    // skipped.
    FMemOBDClearRequired = false;
    ClearUserOperations();
    FLastErrorCodesAction = obdUI_ACTION_UNKNOWN;
    {
        // The connection status is reset under the lock shared by locked variable access, so the
        // reset does not interleave with other locked reads or writes.
        std::lock_guard lock(TVariable::AtomicSection());
        FUIState.OBDConnectionStatus->SetIntValue(0);
    }
    for (std::atomic<bool>* f : {&FUIState.FsnOBDReadingsRefresh, &FUIState.FsnOBDErrorsRefresh,
                                 &FUIState.FsnOBDAllowsRefresh, &FUIState.FsnOBDSettingsRefresh,
                                 &FUIState.FsnOBDExtdReadingsRefresh})
        *f = false;
    // Order: readings, error tables, settings, then extended readings when D/B holds; each read's
    // failure is ignored.
    if (!(Manager && Manager->TesterSkipExecute())) {
        GetReadings();
        GetAllErrorsTables();
        ReadConfig(ConfigSections());
        if (WithDB()) GetExtdReadings();
    }
    FMemOBDClearRequired = true;
}

bool TModuleOBD::InternalLinkBracket() const {
    // From release C on, the ECU talks to the adapter over the internal link; the live read must
    // not meet that traffic.
    return FModuleW5 && FModuleW5->GetModuleCompatible() && ReleaseAtLeast(FModuleW5->Release(), QStringLiteral("C")) &&
           FModuleAdapter && FModuleAdapter->GetModuleCompatible();
}

bool TModuleOBD::AdapterAction(bool Allow) {
    // An installed InternalLinkAction replaces the adapter module's DoAction; without either the
    // action fails.
    if (InternalLinkAction) return InternalLinkAction(Allow);
    return FModuleAdapter && FModuleAdapter->DoAction(Allow ? doACT_ADAPTER_ALLOW_INTERNAL_COMM_WITH_ECU
                                                            : doACT_ADAPTER_BLOCK_INTERNAL_COMM_WITH_ECU);
}

void TModuleOBD::TimerThreadWorkStep() {
    if (Manager && Manager->BootloaderMode()) {
        SetInternalModuleCompatible(false);
        return;
    }
    if (!GetModuleCompatible()) return;
    // Without a manager no options are set, so neither the live read nor the extended read runs.
    const TThreadOptions options = Manager ? Manager->ThreadOptions() : TThreadOptions{};
    const bool bracket = InternalLinkBracket();
    // The allow's answer is ignored; the read goes ahead either way.
    if (bracket) AdapterAction(true);
    if (options.Contains(optOBDRealVariables)) {
        // FTick4 keeps the previous start before FTick1 takes the new one; the duration is
        // unsigned 32-bit arithmetic, so it stays right across a counter wrap.
        FTick4 = FTick1.load();
        FTick1 = GetTickCount();
        GetReadings();
        FTick2 = GetTickCount();
        FTick3 = FTick2 - FTick1;
    }
    // The block is sent at most BlockRetries + 1 times (six), stopping at the first accepted one.
    if (bracket)
        for (int attempt = 0; attempt <= BlockRetries && !AdapterAction(false); ++attempt) {
        }
    if (Manager && Manager->TimerThreadShortExit()) return;

    bool resumed, broken, readFinished, clearFinished;
    {
        // All four flags are read under one lock, so the reactions below work on one snapshot.
        std::lock_guard lock(TVariable::AtomicSection());
        resumed = FUIState.IsFlag(TUIStateOBD::flgIsConnectionResumed);
        broken = FUIState.IsFlag(TUIStateOBD::flgIsConnectionBroken);
        readFinished = FUIState.IsFlag(TUIStateOBD::flgIsReadErrorsFinished);
        clearFinished = FUIState.IsFlag(TUIStateOBD::flgIsClearErrorsFinished);
    }
    // A resumed connection also clears the user's read and clear operations; a broken one keeps
    // them.
    if (resumed) {
        FMemOBDClearRequired = true;
        if (OnRecorderRefresh) OnRecorderRefresh();
        ClearUserOperations();
    }
    if (broken) {
        FMemOBDClearRequired = true;
        if (OnRecorderRefresh) OnRecorderRefresh();
    }
    // The read operation is marked finished only if the tables were actually fetched; the clear
    // needs no fetch.
    if (readFinished && GetAllErrorsTables()) FInternalReadErrorsFinished = true;
    if (clearFinished) FInternalClearErrorsFinished = true;
    if (WithDB() && options.Contains(optOBDExtdRealVariables)) GetExtdReadings();
}

// ---------------------------------------------------------------- recorder

void TModuleOBD::AddRecorderVariables(TVariableRecList& RecList) {
    struct TChannel {
        const char* Name;
        TColor Color;
        double Min, Max;
    };
    // clang-format off
    static const TChannel kChannels[] = {
        {"OBDStFtB1", 0x002020, -100, 99.22}, {"OBDLtFtB1", 0x002424, -100, 99.22},
        {"OBDStFtB2", 0x002828, -100, 99.22}, {"OBDLtFtB2", 0x003030, -100, 99.22},
        {"OBDMAP", 0x004444, 0, 2.55},        {"OBDMAF", 0x005050, 0, 655.35},
        {"OBDLoad", 0x003C3C, 0, 100},        {"OBDRPM", 0x003434, 0, 10000},
        {"OBDSpeed", 0x003838, 0, 255},       {"OBDCoolantTemp", 0x004040, -20, 140},
        {"OBDTimingAdvance", 0x004848, -64, 63.5}, {"OBDIntakeAirTemp", 0x004C4C, -20, 70},
        {"OBDAbslThrottlePos", 0x005454, 0, 100},
        {"OBDLambda1B1", 0x006464, 0, 1.28},  {"OBDLambda2B1", 0x006868, 0, 1.28},
        {"OBDLambda1B2", 0x006C6C, 0, 1.28},  {"OBDLambda2B2", 0x007070, 0, 1.28},
        {"OBDLambdaUEGOCurrent1Ratio", 0x007474, 0, 2}, {"OBDLambdaUEGOCurrent5Ratio", 0x007C7C, 0, 2},
        {"OBDLambdaUEGOCurrent1", 0x007878, -128, 128}, {"OBDLambdaUEGOCurrent5", 0x008080, -128, 128},
        {"OBDactionMain", 0x009696, 0, 127},  {"OBDactionDetect", 0x009797, 0, 127},
        {"OBDactionConnecting", 0x009898, 0, 127}, {"OBDactionConnected", 0x009999, 0, 127},
        {"OBDactualProtocol", 0x009A9A, 0, 127}, {"OBDnumberOfControllers", 0x009B9B, 0, 127},
        {"OBDnumberOfTroubleCodes", 0x009C9C, 0, 127},
        {"OBDFuelSystemStatusB1", 0x009393, 0, 31}, {"OBDFuelSystemStatusB2", 0x009494, 0, 31},
        {"OBDDistanceTraveledWithMILon", 0x009595, 0, 65535},
        {"OBDFuelPressure", 0x008484, 0, 8},  {"OBDFuelRailPressure", 0x008888, 0, 52},
        {"OBDFuelRailPressureDiesel", 0x008C8C, 0, 250}, {"OBDBarometricPressure", 0x009090, 0, 3},
    };
    // clang-format on
    RecList.SetCategory(Gettext("OBD"));
    // V throws for a name that was not created, so every entry here must match a created variable;
    // each channel's Min and Max are passed on as its range.
    for (const TChannel& c : kChannels)
        RecList.Add(FDevState.V(QString::fromLatin1(c.Name)), c.Min, c.Max, c.Color, true, false, false);
}

} // namespace w5
