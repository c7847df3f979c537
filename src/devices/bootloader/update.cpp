// The bootloader's programming requests, the switches between application and bootloader, and
// the update run on its own worker thread. Payload byte k of a frame is frame byte 3 + k.

#include "devices/bootloader/module.h"

#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace w5 {

namespace {

constexpr int kPayload = 3;

// The common wait: 50 ms steps, the user interface kept alive when there is one.
void Wait(int ms) {
    if (Common) Common->Sleep(ms, 50);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The protocol's command delay for one exchange, back to none afterwards on every path.
struct TCommandDelay {
    TBaseProtocol* Protocol;
    TCommandDelay(TBaseProtocol* p, uint32_t ms) : Protocol(p) { Protocol->SetCommandDelay(ms); }
    ~TCommandDelay() { Protocol->SetCommandDelay(0); }
};

// A flag that is set for the lifetime of the scope.
struct TFlagSet {
    std::atomic<bool>& Flag;
    explicit TFlagSet(std::atomic<bool>& f) : Flag(f) { Flag = true; }
    ~TFlagSet() { Flag = false; }
};

} // namespace

// ---------------------------------------------------------------- plain requests

bool TModuleBootloader::Confirmed(TCommandArray& Command, uint8_t Ok, uint32_t Delay) {
    if (!FProtocol) return false;
    TAnswerArray answer;
    bool ok = false;
    {
        TCommandDelay delay(FProtocol, Delay);
        ok = Exchange(Command, answer);
    }
    return ok && answer.size() > size_t(kPayload) && answer[kPayload] == Ok;
}

bool TModuleBootloader::ResetECU() {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdResetECU);
    return Confirmed(c, 0xA5);
}

bool TModuleBootloader::FlashMassErase() {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdFlashMassErase);
    return Confirmed(c, 0x00, MassEraseDelayMs);
}

bool TModuleBootloader::EepromSetFirstTimeFlag() {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdEepromSetFirstTimeFlag);
    return Confirmed(c, 0x00);
}

bool TModuleBootloader::KnowsBaudRateChange() const {
    if (!Device()) return false;
    std::lock_guard lock(TVariable::AtomicSection());
    return KnowsBaudRateChange(Device()->BootMainVersion()->IntValue(), Device()->BootReleaseVersion()->IntValue());
}

bool TModuleBootloader::ChangeBaudRate(TBaudRateType BaudRate) {
    if (!GetModuleCompatible()) return false;
    return SendBaudRate(BaudRate);
}

bool TModuleBootloader::SendBaudRate(TBaudRateType BaudRate) {
    if (!FProtocol || !KnowsBaudRateChange()) return false;
    TCommandArray c = NewRequest(cmdChangeBaudRate, 5);
    c[kPayload] = BaudRate;
    return Confirmed(c, 0xA5);
}

bool TModuleBootloader::GoToAppService() {
    if (!GetModuleCompatible() || !KnowsBaudRateChange()) return false;
    TCommandArray c = NewRequest(cmdGoToAppService);
    return Confirmed(c, 0xA5);
}

// ---------------------------------------------------------------- factory data

bool TModuleBootloader::EepromReadSpecialArea() {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdEepromReadSpecialArea);
    if (!Confirmed(c, 0x00)) return false;
    CopyFrom(snBootSpecial);
    return true;
}

bool TModuleBootloader::EepromWriteSpecialSector(uint8_t Sector, const std::array<uint8_t, 4>& Data) {
    if (!GetModuleCompatible()) return false;
    TCommandArray c = NewRequest(cmdEepromWriteSpecialSector, 9);
    c[kPayload] = Sector;
    for (int i = 0; i < 4; ++i) c[size_t(kPayload + 1 + i)] = Data[size_t(i)];
    return Confirmed(c, 0x00, FactoryWriteDelayMs);
}

bool TModuleBootloader::FlashReadCommon1(uint8_t Len) {
    if (!GetModuleCompatible() || !Device()) return false;
    TCommandArray c = NewRequest(cmdFlashReadCommon1, 5);
    c[kPayload] = Len;
    TAnswerArray answer;
    if (!Exchange(c, answer)) return false;
    TDeviceInfo& info = *Device();
    TDeviceInfoValues values;
    const TDeviceInfo::TField fields[] = {TDeviceInfo::fldTesterProductName, TDeviceInfo::fldTesterKitType,
                                          TDeviceInfo::fldTesterApplicationType, TDeviceInfo::fldTesterHardwareCylinders,
                                          TDeviceInfo::fldTesterEmulatorType, TDeviceInfo::fldTesterServiceMode};
    const int count = Len > 5 ? 6 : 5;
    for (int i = 0; i < count; ++i) values.Take(info, fields[i], answer, kPayload + i);
    info.Apply(values);
    return true;
}

bool TModuleBootloader::FlashWriteCommon1(uint8_t Len) {
    if (!GetModuleCompatible() || !Device()) return false;
    const int count = Len > 5 ? 6 : 5;
    TCommandArray c = NewRequest(cmdFlashWriteCommon1, count + 4);
    {
        std::lock_guard lock(TVariable::AtomicSection());
        const TVariable* fields[] = {Device()->TesterProductName(), Device()->TesterKitType(),
                                     Device()->TesterApplicationType(), Device()->TesterHardwareCylinders(),
                                     Device()->TesterEmulatorType(), Device()->TesterServiceMode()};
        for (int i = 0; i < count; ++i) c[size_t(kPayload + i)] = fields[i]->RawData().at(0);
    }
    return Confirmed(c, 0x00, FactoryWriteDelayMs);
}

bool TModuleBootloader::FlashReadCommon2() {
    if (!GetModuleCompatible() || !Device()) return false;
    TCommandArray c = NewRequest(cmdFlashReadCommon2, 5);
    c[kPayload] = 7;
    TAnswerArray answer;
    if (!Exchange(c, answer)) return false;
    TDeviceInfo& info = *Device();
    TDeviceInfoValues values;
    values.Take(info, TDeviceInfo::fldTesterSerialNumber, answer, kPayload);
    values.Take(info, TDeviceInfo::fldTesterProductionYear, answer, kPayload + 4);
    values.Take(info, TDeviceInfo::fldTesterProductionMonth, answer, kPayload + 5);
    values.Take(info, TDeviceInfo::fldTesterProductionDay, answer, kPayload + 6);
    info.Apply(values);
    return true;
}

bool TModuleBootloader::FlashWriteCommon2() {
    if (!GetModuleCompatible() || !Device()) return false;
    TCommandArray c = NewRequest(cmdFlashWriteCommon2, 11);
    {
        std::lock_guard lock(TVariable::AtomicSection());
        const TBytes serial = Device()->TesterSerialNumber()->RawData();
        for (size_t i = 0; i < 4 && i < serial.size(); ++i) c[kPayload + i] = serial[i];
        c[kPayload + 4] = Device()->TesterProductionYear()->RawData().at(0);
        c[kPayload + 5] = Device()->TesterProductionMonth()->RawData().at(0);
        c[kPayload + 6] = Device()->TesterProductionDay()->RawData().at(0);
    }
    return Confirmed(c, 0x00, FactoryWriteDelayMs);
}

// ---------------------------------------------------------------- into and out of the bootloader

bool TModuleBootloader::PrepareBootloader(QString& strError) {
    if (Manager && !Manager->OffLineMode() && !Manager->ComPort().IsOpen()) {
        try {
            Manager->ComPort().Open();
        } catch (const std::exception&) {
            // The requests below fail and say so.
        }
    }
    {
        TFlagSet busy(FPrepareBootloaderInProgress);
        if (Manager && Manager->BootloaderMode()) {
            if (GetTest(true) || FindAtFastRate()) GetInfo();
        } else if (Device()) {
            // The device information stands for the application module.
            Device()->GetTest(true);
            Device()->GetInfo();
            Device()->GoToBootloader();
            Wait(JumpWaitMs);
            if (Manager) Manager->ComPort().ClearBuffer(cbRxOnly);
            // A bootloader that answers becomes compatible and sets the manager's bootloader mode.
            if (GetTest(true) || FindAtFastRate()) GetInfo();
        }
    }
    if (Manager && Manager->BootloaderMode()) {
        strError.clear();
        return true;
    }
    strError = Gettext("Bootloader does not respond.");
    return false;
}

bool TModuleBootloader::PrepareApplication(QString& strError) {
    if (!Manager || !Manager->BootloaderMode()) {
        strError = Gettext("Bootloader error or device not connected");
        return false;
    }
    bool result = false;
    bool reset = false;
    {
        TFlagSet busy(FPrepareApplicationInProgress);
        DoAction(doACT_BOOT_clearEmergencyActive);
        bool emergency = false;
        {
            std::lock_guard lock(TVariable::AtomicSection());
            emergency = FUIState.EmergencyActive()->IntValue() != 0;
        }
        if (emergency) {
            strError = Gettext("Problem with restarting ECU.");
            return false;
        }
        reset = ResetECU();
        Wait(ResetWaitMs);
        Manager->ComPort().ClearBuffer(cbRxOnly);
        if (reset && Device()) result = Device()->GetTest(true);
    }
    if (reset) {
        // The bootloader no longer answers: its verdict goes with the manager's mode.
        SetInternalModuleCompatible(false);
        Manager->SetBootloaderMode(false);
    }
    if (result) {
        strError.clear();
    } else {
        Manager->SetDeviceCompatible(false);
        strError = Gettext("ECU does not respond after reset.");
    }
    return result;
}

bool TModuleBootloader::FindAtFastRate() {
    if (!Manager || Manager->OffLineMode() || Manager->ComPort().BaudRate() != comBR9600) return false;
    // A run cut short at the faster rate, before the bootloader was told to go back, leaves it
    // deaf to 9600 baud until it is reset.
    SwitchPortBaudRate(comBR38400);
    const bool found = GetTest(true) && GetInfo();
    if (found) SendBaudRate(BR_9600);
    SwitchPortBaudRate(comBR9600);
    return found && GetTest(true);
}

// ---------------------------------------------------------------- update files

bool TModuleBootloader::CheckUpdateFile(TUpdateFile& AFile, QString& Error, bool Refresh) {
    const bool offLine = Manager && Manager->OffLineMode();
    int bootMain = -1;
    if (Device()) {
        std::lock_guard lock(TVariable::AtomicSection());
        bootMain = Device()->BootMainVersion()->IntValue();
    }
    return AFile.Check(Error, Refresh, offLine, bootMain);
}

// ---------------------------------------------------------------- the programming run

QString TModuleBootloader::UpdateError() const {
    std::lock_guard lock(FUpdateErrorMutex);
    return FUpdateError;
}

void TModuleBootloader::SetUpdateError(const QString& Text) {
    std::lock_guard lock(FUpdateErrorMutex);
    FUpdateError = Text;
}

bool TModuleBootloader::StartUpdate(const TUpdateFile& AFile, QString& Error) {
    QByteArray data;
    TUpdateFileInfo info;
    if (!TUpdateFile::Load(AFile.FullPath, data, info, Error)) return false;
    // The update thread is parked between runs: what it reads is set before it is woken.
    FUpdateStreamIn = data;
    FUpdatePosition = 0;
    FUpdateMax = TUpdateFile::RecordCount(data.size());
    FUpdateStep = 0;
    FUpdateAttempt = 1;
    FUpdateLinkErrors = 0;
    if (Manager) FUpdateRepeatsBefore = Manager->SessionCommandRepeatCount() + Manager->SessionCommandCrcErrorCount();
    SetUpdateError({});
    FUpdateFinished = false;
    FUpdateInProgress = true;
    TimerThreadUpdate.SetEnabled(true);
    return true;
}

void TModuleBootloader::StopUpdate() {
    FUpdateInProgress = false;
    FUpdateFinished = true;
    // From the update thread itself this only marks it to park after the current step.
    TimerThreadUpdate.SetEnabled(false);
}

void TModuleBootloader::CancelUpdate() {
    if (!FUpdateInProgress) return;
    // The text first: the page reads it as soon as the run is finished.
    SetUpdateError(Gettext("Update cancelled"));
    StopUpdate();
}

void TModuleBootloader::TimerThreadUpdateWorkStep(TTimerThread*) {
    if (!FUpdateInProgress) {
        FUpdateFinished = true;
        return;
    }
    const qint64 end = FUpdateStreamIn.size() - TUpdateFileInfo::InfoSize;
    if (FUpdatePosition >= end) {
        // Every record went out: nothing more to send, and the info section never is.
        FUpdateStep = FUpdateMax.load();
        StopUpdate();
        return;
    }
    FUpdateStep.fetch_add(1);
    if (!ProgramBinaryFile()) {
        ++FUpdateLinkErrors;
        if (!RestartRun()) StopUpdate();
        return;
    }
    if (FUpdateInProgress && FUpdatePosition >= end) {
        FUpdateStep = FUpdateMax.load();
        StopUpdate();
    }
}

bool TModuleBootloader::RestartRun() {
    // A record whose answer was lost is sent again and refused, since the bootloader took it the
    // first time: one bad answer would end the run with the application erased. The run starts
    // again from the erase instead, as long as nobody cancelled it.
    if (!FUpdateInProgress || FUpdateAttempt.load() >= UpdateAttempts) return false;
    const QString failure = UpdateError();
    FUpdateAttempt.fetch_add(1);
    FUpdatePosition = 0;
    FUpdateStep = 0;
    if (Manager) Manager->ComPort().ClearBuffer(cbRxOnly);
    // The failed exchanges may have taken the bootloader's verdict away: the erase is sent all
    // the same, and a bootloader that confirms it answers again. (Not through GetTest: its copy
    // to the screen's state waits for the manager's lock, which the caller of the run holds.)
    TCommandArray erase = NewRequest(cmdFlashMassErase);
    TCommandArray firstTime = NewRequest(cmdEepromSetFirstTimeFlag);
    if (!Confirmed(erase, 0x00, MassEraseDelayMs) || !Confirmed(firstTime, 0x00)) {
        SetUpdateError(failure);
        return false;
    }
    SetModuleCompatible(true);
    SetUpdateError({});
    return FUpdateInProgress.load();
}

int TModuleBootloader::UpdateLinkErrors() const {
    const int repeats = Manager ? Manager->SessionCommandRepeatCount() + Manager->SessionCommandCrcErrorCount() -
                                      FUpdateRepeatsBefore.load()
                                : 0;
    return FUpdateLinkErrors.load() + std::max(repeats, 0);
}

TCommandArray TModuleBootloader::Prepare_ProgramBinaryFile(const QByteArray& Record) const {
    TCommandArray c = NewRequest(cmdProgramBinaryFile, 4 + TUpdateFileInfo::RecordSize);
    for (int i = 0; i < Record.size() && i < TUpdateFileInfo::RecordSize; ++i) c[size_t(kPayload + i)] = uint8_t(Record[i]);
    return c;
}

bool TModuleBootloader::ProgramBinaryFile() {
    const qint64 end = FUpdateStreamIn.size() - TUpdateFileInfo::InfoSize;
    if (FUpdatePosition + TUpdateFileInfo::RecordSize > end) {
        // The file was checked to hold whole records only; a part record is never sent.
        SetUpdateError(Gettext("Error while reading update file."));
        return false;
    }
    const QByteArray record = FUpdateStreamIn.mid(FUpdatePosition, TUpdateFileInfo::RecordSize);
    FUpdatePosition += TUpdateFileInfo::RecordSize;
    TCommandArray command = Prepare_ProgramBinaryFile(record);
    TAnswerArray answer;
    // Translated on failure only: records go out back to back.
    const auto sending = [] { return Gettext("Error while sending new program to ECU"); };
    if (!GetModuleCompatible() || !Exchange(command, answer)) {
        SetUpdateError(sending());
        return false;
    }
    // The status and its detail are payload bytes 1 and 2: an answer without them is no
    // confirmation that the record was taken.
    if (answer.size() < size_t(MinProgramAnswer)) {
        RegisterError(Format(QStringLiteral("[B] Decode_ProgramBinaryFile: [Answer] = %d, Offset = %d, Len = %d, Expected = %d"),
                             {int(answer.size()), kPayload + 1, int(answer.size()), MinProgramAnswer}));
        SetUpdateError(sending());
        return false;
    }
    if (answer[kPayload + 1] != 0) {
        SetUpdateError(Format(QStringLiteral("%s (A4:%d, A5:%d)"), {sending(), int(answer[4]), int(answer[5])}));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- a whole update

void TModuleBootloader::SwitchPortBaudRate(TComBaudRate Rate) {
    if (!Manager) return;
    TComMultiPort& port = Manager->ComPort();
    port.Close();
    Wait(BaudChangeWaitMs);
    port.SetBaudRate(Rate);
    try {
        port.Open();
    } catch (const std::exception&) {
        // The next request fails and reports it; the rate is set for the next open either way.
    }
    port.ClearBuffer(cbRxOnly);
}

void TModuleBootloader::RestoreBaudRate() {
    if (!Manager || Manager->ComPort().BaudRate() == comBR9600) return;
    // Sent even when failed exchanges took the bootloader's verdict away: it most likely still
    // listens, and one left at the faster rate would not hear the program again. The bootloader
    // may be gone (a vanished port): the port goes back to 9600 all the same.
    SendBaudRate(BR_9600);
    SwitchPortBaudRate(comBR9600);
}

bool TModuleBootloader::BeginUpdate(const TUpdateFile& AFile, bool FastUpdate, bool AdapterAttached, QString& Error) {
    // A file that would send a part record or none at all is refused before anything is sent.
    {
        QByteArray data;
        TUpdateFileInfo info;
        if (!TUpdateFile::Load(AFile.FullPath, data, info, Error)) return false;
    }
    if (!PrepareBootloader(Error)) return false;
    if (OnShowStatusLabels) OnShowStatusLabels();
    // From here on the rate may change: every way out restores it.
    struct TRestoreOnFailure {
        TModuleBootloader* Module;
        bool Armed = true;
        ~TRestoreOnFailure() {
            if (Armed) Module->RestoreBaudRate();
        }
    } restore{this};
    if (FastUpdate && !AdapterAttached && ChangeBaudRate(BR_38400)) SwitchPortBaudRate(comBR38400);
    FUpdateStartTime = GetTickCount();
    if (!FlashMassErase()) {
        Error = Gettext("FlashMassErase error.");
        return false;
    }
    if (!EepromSetFirstTimeFlag()) {
        Error = Gettext("EepromSetFirstTimeFlag error.");
        return false;
    }
    if (!StartUpdate(AFile, Error)) return false;
    restore.Armed = false; // the run restores it when it has finished
    return true;
}

bool TModuleBootloader::FinishUpdate(QString& Error) {
    RestoreBaudRate();
    const QString outcome = UpdateError();
    if (!outcome.isEmpty()) {
        Error = outcome;
        return false;
    }
    StopUpdate();
    FUpdateInProgress = true; // while restarting
    const bool restarted = PrepareApplication(Error);
    FUpdateInProgress = false;
    return restarted;
}

} // namespace w5
