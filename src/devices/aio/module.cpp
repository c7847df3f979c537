/*
 * Drives the AIO unit: it builds request frames, decodes the answers into the device state and
 * copies the affected sections after each successful exchange. Readings are polled from the worker
 * thread, with tick counters timing each poll. Every setting travels in one frame, so
 * SettingsLayout fixes both the write and the read byte order. FSettingsRead makes a write read
 * the device first, and InitCommunication clears it.
 */
#include "devices/aio/module.h"

#include "framework/manager.h"
#include "platform/pc_identity.h"
#include "platform/tick_counter.h"
#include "text/conversions.h"
#include "text/format.h"
#include "text/translation.h"

#include <QDateTime>

namespace w5 {

namespace {

// Frame bytes 0–2 are the header, so payload byte n sits at frame byte n + 3.
constexpr int kPayload = 3; // frame byte of payload byte 0

// Writes high byte first: v = 0x12345678 at Frame 3 fills bytes 3..6 with 0x12, 0x34, 0x56, 0x78.
void PutLong(TCommandArray& c, int Frame, uint32_t v) {
    for (int i = 0; i < 4; ++i) c[size_t(Frame + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

} // namespace

TModuleAIO::TModuleAIO(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState)
    : TBaseModule(AProtocol, ParentDevState, ParentUIState), FDevState(ParentDevState),
      FUIState(ParentUIState, &FDevState) {}

// Indices 1–4 select the timing values set in TimerThreadWorkStep; any other index gives 0.
uint32_t TModuleAIO::Tick(int Index) const {
    switch (Index) {
    case 1: return FTick1;
    case 2: return FTick2;
    case 3: return FTick3;
    case 4: return FTick4;
    default: return 0;
    }
}

bool TModuleAIO::InBootloaderMode() const { return Manager && Manager->BootloaderMode(); }

bool TModuleAIO::ParentConnected() const { return FParent && FParent->ModuleCompatible(); }


// The code is read once and cached for the module's lifetime; InitCommunication does not clear it.
uint32_t TModuleAIO::ComputerCode() {
    if (!FComputerCodeKnown) {
        FComputerCode = GetSystemVolumeSerialNumber();
        FComputerCodeKnown = true;
    }
    return FComputerCode;
}

uint32_t TModuleAIO::TimeAndDateNow() {
    // The stamp counts minutes: the wall clock is read again only once a second has passed.
    const uint32_t now = GetTickCount();
    // The first call always reads the clock, because FTimeAndDateKnown starts out false.
    if (!FTimeAndDateKnown || TicksBetween(FTimeAndDateTick, now) >= 1000) {
        FTimeAndDate = EncodeTimeAndDate(QDateTime::currentDateTime());
        FTimeAndDateTick = now;
        FTimeAndDateKnown = true;
    }
    return FTimeAndDate;
}

// ---------------------------------------------------------------- layouts and decoders

std::vector<TVariable*> TModuleAIO::SettingsLayout() const {
    // This list defines the byte order of both Prepare_WriteConfig and Decode_ReadConfig. Each
    // curve point adds its X variable and then its Y variable.
    const TDevStateAIO& s = FDevState;
    std::vector<TVariable*> list{s.AIOConfigs1, s.AIOConfigs2};
    list.insert(list.end(), s.AnalogInputType.begin(), s.AnalogInputType.end());
    list.push_back(s.Out12vType);
    list.push_back(s.PanelLambdaInput);
    list.push_back(s.LamEmulationType[0]);
    list.push_back(s.LamEmulationType[1]);
    for (const auto& curve : s.LamEmuModelPoints)
        for (const TLamEmuModelPoint* p : curve) {
            list.push_back(p->X());
            list.push_back(p->Y());
        }
    list.insert(list.end(), s.Out12vParam.begin(), s.Out12vParam.end());
    return list;
}

TCommandArray TModuleAIO::Prepare_DoAction(TDoActionAIO Param) const {
    // Only the PWM action carries the two duty bytes, so only it uses the longer request length.
    const bool pwm = Param == doACT_AIO_START_XGATE_PWM_DUTY;
    TCommandArray c = NewRequest(cmdDoAction, pwm ? PwmActionRequestLength : ActionRequestLength);
    // An out-of-range action is registered as an error, but the frame is still built and returned
    // with that byte.
    if (Param == doACT_AIO_UNKNOWN || Param > doACT_AIO_STOP_XGATE_PWM_DUTY)
        RegisterError(Format(QStringLiteral("[AIO] Prepare_DoAction {case}: Param = %d"), {int(Param)}));
    c[kPayload] = Param;
    if (pwm) {
        c[kPayload + 1] = FXgatePwm1Duty;
        c[kPayload + 2] = FXgatePwm2Duty;
    }
    return c;
}

bool TModuleAIO::Decode_DoAction(TDoActionAIO Param, const TAnswerArray& Answer) {
    if (Param == doACT_AIO_UNKNOWN || Param > doACT_AIO_STOP_XGATE_PWM_DUTY) {
        RegisterError(Format(QStringLiteral("[AIO] Decode_DoAction {case}: Param = %d"), {int(Param)}));
        return false;
    }
    const int len = int(Answer.size());
    // Only the length is checked; no payload byte is read, so any answer of MinDoAction bytes or
    // more succeeds.
    if (len >= MinDoAction) return true;
    RegisterError(
        Format(QStringLiteral("[AIO] Decode_DoAction {0B}: Param = %d, [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
               {int(Param), len, kPayload + 1, len, MinDoAction}));
    return false;
}

// The computer code fills frame bytes 3–6 and the time stamp bytes 7–10, both high byte first.
TCommandArray TModuleAIO::Prepare_GetReadings(uint32_t Code, uint32_t TimeAndDate) const {
    TCommandArray c = NewRequest(cmdGetReadings, ReadingsRequestLength);
    PutLong(c, kPayload, Code);
    PutLong(c, kPayload + 4, TimeAndDate);
    return c;
}

bool TModuleAIO::Decode_GetReadings(const TAnswerArray& Answer) {
    const int len = int(Answer.size());
    if (len < MinGetReadings) {
        RegisterError(Format(QStringLiteral("[AIO] Decode_GetReadings: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {len, kPayload, len, MinGetReadings}));
        return false;
    }
    const TDevStateAIO& s = FDevState;
    int frame = kPayload;
    // Fields are packed back to back: each one advances frame by its DataLength, in the order ATD
    // inputs, real inputs, real outputs, then the pins and helper.
    const auto store = [&](TVariable* v) {
        StoreAnswerField(v, Answer, frame);
        frame += v->DataLength();
    };
    for (TVariable* v : s.AnalogInputATD) store(v);
    for (TVariable* v : s.RealAnalogInput) store(v);
    for (TVariable* v : s.RealAnalogOutput) store(v);
    for (TVariable* v : {s.Out12vPin, s.AnalogInput4PullUpPin, s.AIORelayPin, s.OutLambda1Pin, s.OutLambda2Pin, s.AIOhelper1})
        store(v);
    return true;
}

TCommandArray TModuleAIO::Prepare_WriteConfig() const {
    TCommandArray c = NewRequest(cmdWriteConfig, WriteConfigRequestLength);
    size_t frame = kPayload;
    // Raw bytes are copied consecutively from frame byte 3 in layout order.
    for (const TVariable* v : SettingsLayout())
        for (uint8_t b : v->RawData()) c[frame++] = b;
    return c;
}

bool TModuleAIO::Decode_ReadConfig(const TAnswerArray& Answer) {
    const int len = int(Answer.size());
    if (len < MinReadConfig) {
        RegisterError(Format(QStringLiteral("[AIO] Decode_ReadConfig: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {len, kPayload, len, MinReadConfig}));
        return false;
    }
    int frame = kPayload;
    for (TVariable* v : SettingsLayout()) {
        StoreAnswerField(v, Answer, frame);
        frame += v->DataLength();
    }
    return true;
}

// ---------------------------------------------------------------- requests

bool TModuleAIO::DoAction(TDoActionAIO Param) {
    if (!GetModuleCompatible()) return false;
    return Request(Prepare_DoAction(Param), [&](const TAnswerArray& Answer) { return Decode_DoAction(Param, Answer); });
}

bool TModuleAIO::GetReadings() {
    if (!GetModuleCompatible()) return false;
    // The readings section is copied only after an answer has decoded.
    if (!Request(Prepare_GetReadings(ComputerCode(), TimeAndDateNow()), &TModuleAIO::Decode_GetReadings)) return false;
    CopySectionsFrom({snAIOReadings});
    return true;
}

bool TModuleAIO::ExchangeSettings(TCommandArray& Command, const TSectionNames& Sections) {
    // A write's answer is also decoded as a full configuration, so a successful write sets
    // FSettingsRead as well.
    if (!Request(Command, &TModuleAIO::Decode_ReadConfig)) return false;
    FSettingsRead = true;
    CopySectionsFrom(Sections);
    return true;
}

bool TModuleAIO::ReadConfig(const TSectionNames& Sections) {
    if (!GetModuleCompatible()) return false;
    TCommandArray command = NewRequest(cmdReadConfig, ReadConfigRequestLength);
    return ExchangeSettings(command, Sections);
}

bool TModuleAIO::WriteConfig(const TSectionNames& Sections) {
    // One frame carries every AIO setting: the sections not being written go back as the device
    // gave them, so they must have been read first.
    if (GetModuleCompatible() && !FSettingsRead && !ReadConfig(Sections)) return false;
    CopySectionsTo(Sections);
    // When the module is not compatible, the read is skipped and the sections are still copied,
    // but no frame is sent and the result is false. When a needed read fails, nothing is copied.
    if (!GetModuleCompatible()) return false;
    TCommandArray command = Prepare_WriteConfig();
    return ExchangeSettings(command, Sections);
}

// ---------------------------------------------------------------- contract

void TModuleAIO::InitCommunication() {
    // Clearing FSettingsRead makes the next write read the settings first. When the parent is not
    // connected, compatibility keeps its previous value.
    FTick1 = FTick2 = FTick3 = FTick4 = 0;
    FSettingsRead = false;
    if (InBootloaderMode()) {
        SetModuleCompatible(false);
        return;
    }
    if (ParentConnected()) {
        SetModuleCompatible(true);
        SetPresentInSession(true);
    }
    if (GetModuleCompatible()) ReadInitParameters();
}

void TModuleAIO::ReadInitParameters() {
    // Under the manager's tester skip, nothing is requested.
    if (Manager && Manager->TesterSkipExecute()) return;
    GetReadings();
    ReadConfig(AllSections());
}

void TModuleAIO::TimerThreadWorkStep() {
    if (InBootloaderMode()) {
        SetModuleCompatible(false);
        return;
    }
    if (!GetModuleCompatible()) return;
    if (Manager && Manager->ThreadOptions().Contains(optAIORealVariables)) {
        // FTick4 keeps the previous start, FTick1 the new start, FTick2 the end, and FTick3 the
        // duration. For example, a start of 5000 and an end of 5040 give FTick3 = 40, and FTick1 −
        // FTick4 is the interval between polls.
        FTick4 = FTick1;
        FTick1 = GetTickCount();
        GetReadings();
        FTick2 = GetTickCount();
        FTick3 = FTick2 - FTick1;
    }
}

void TModuleAIO::SetFactorySettings() { WriteAllParameters({dtoSettings, dtoModel, dtoPetrolMaps, dtoAllOptions}); }

void TModuleAIO::WriteAllParameters(TDataTransferOptions DataOptions) {
    // Other options, such as model or petrol maps, write nothing for the AIO.
    if (DataOptions.Contains(dtoSettings) || DataOptions.Contains(dtoAllOptions)) WriteConfig(AllSections());
}

void TModuleAIO::SetStandardSettings(const TSectionNames& Sections) {
    // An empty section set resets both emulation curves.
    if (Sections.Empty() || Sections.Contains(snAIOLam1Emulation)) FUIState.ResetEmulationCurve(0);
    if (Sections.Empty() || Sections.Contains(snAIOLam2Emulation)) FUIState.ResetEmulationCurve(1);
}

void TModuleAIO::PrepareFileSections(TSectionNames& Sections) {
    for (TSectionName s : {snAIOSettings, snAIOLam1Emulation, snAIOLam2Emulation}) Sections.Include(s);
}

void TModuleAIO::AddRecorderVariables(TVariableRecList& RecList) {
    // In adapter stand-alone mode, no AIO variable is offered for recording.
    if (Manager && Manager->Logic() && Manager->Logic()->AdapterStandaloneMode()) return;
    RecList.SetCategory(Gettext("In/Out"));
    const TColor inputColors[] = {0x1080FF, 0x2080FF, 0x3080FF, 0x4080FF};
    for (int i = 0; i < TDevStateAIO::InputCount; ++i)
        RecList.Add(FDevState.RealAnalogInput[size_t(i)], 0, 5, inputColors[i], false, false, false);
    const TColor outputColors[] = {0x20C0FF, 0x40C0FF};
    for (int i = 0; i < TDevStateAIO::OutputCount; ++i)
        RecList.Add(FDevState.RealAnalogOutput[size_t(i)], 0, 5, outputColors[i], false, false, false);
    // Unlike the 0–5 inputs and outputs, the 12 V pin uses a 0–1 range with different flags.
    RecList.Add(FDevState.Out12vPin, 0, 1, 0x80C0FF, true, false, true);
}

void TModuleAIO::IsVariableRecordable(TVariable* Variable, bool& Available) {
    // Outputs are never recordable, whether the device or the UI copy is given; for any other
    // variable, Available is left unchanged.
    for (int i = 0; i < TDevStateAIO::OutputCount; ++i)
        if (Variable == FDevState.RealAnalogOutput[size_t(i)] || Variable == FUIState.RealAnalogOutput[size_t(i)])
            Available = false;
}

} // namespace w5
