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
#include "link/com_multi_port.h"
#include "services/timer_thread.h"
#include "update/update_file.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>

namespace w5 {

// The bootloader's actions, numbered as the bootloader numbers them.
enum TDoActionBootloader : uint8_t {
    doACT_BOOT_UNKNOWN,
    doACT_BOOT_readEmergencyActive,
    doACT_BOOT_clearEmergencyActive,
};

// The rates a bootloader can be asked to switch to, sent as their ordinal.
enum TBaudRateType : uint8_t { BR_UNKNOWN, BR_9600, BR_19200, BR_38400, BR_57600, BR_115200 };

class TModuleBootloader : public TBaseModule {
public:
    enum TCommandBootloader : uint8_t {
        cmdGetTest = 0x01,
        cmdGetInfo = 0x02,
        cmdResetECU = 0x03,
        cmdDoAction = 0x04,
        cmdProgramBinaryFile = 0x05,
        cmdFlashMassErase = 0x06,
        cmdEepromSetFirstTimeFlag = 0x0C,
        cmdEepromReadSpecialArea = 0x0D,
        cmdEepromWriteSpecialSector = 0x0F,
        cmdFlashReadCommon1 = 0x10,
        cmdFlashWriteCommon1 = 0x11,
        cmdFlashReadCommon2 = 0x12,
        cmdFlashWriteCommon2 = 0x13,
        cmdChangeBaudRate = 0x18,
        cmdGoToAppService = 0x19,
    };

    // Shortest answers (whole frames) the decoders accept. The information block must reach its
    // hardware byte (payload 61), and for bootloaders that know the baud-rate change the minimum
    // PC program version after it (payload 65).
    static constexpr int MinGetTest = 7, MinGetInfo = 66, MinGetInfoExtended = 70, MinDoAction = 6;
    // A record's answer carries its status in payload byte 1 and a detail in byte 2.
    static constexpr int MinProgramAnswer = 7;
    // How long the bootloader is given for the erase, and for a write of factory data.
    static constexpr uint32_t MassEraseDelayMs = 3000, FactoryWriteDelayMs = 500;
    // Pauses of the switches into and out of the bootloader, and around a rate change.
    static constexpr int JumpWaitMs = 500, ResetWaitMs = 1500, BaudChangeWaitMs = 500;

    TModuleBootloader(TBaseProtocol* AProtocol, TGlobalDevState* ParentDevState, TGlobalUIState* ParentUIState);
    ~TModuleBootloader() override;

    // --- properties
    TDevStateBootloader& DevState() { return FDevState; }
    TUIStateBootloader& UIState() { return FUIState; }
    // The device information the bootloader's identity goes into (not owned; may be none).
    // Atomic: the update page switches it on the user-interface thread while the worker's
    // identification reads it.
    TDeviceInfo* Device() const { return FDeviceInfo.load(); }
    void SetDevice(TDeviceInfo* Value) { FDeviceInfo.store(Value); }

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
    bool ResetECU();
    bool FlashMassErase();
    bool EepromSetFirstTimeFlag();
    // Sends the next record of the running update (on the update thread).
    bool ProgramBinaryFile();
    // Only bootloaders that know them (KnowsBaudRateChange) are asked; others answer false.
    bool ChangeBaudRate(TBaudRateType BaudRate);
    bool GoToAppService();
    // Factory data: read into and written from the device information's tester fields.
    bool EepromReadSpecialArea();
    bool EepromWriteSpecialSector(uint8_t Sector, const std::array<uint8_t, 4>& Data);
    bool FlashReadCommon1(uint8_t Len);
    bool FlashWriteCommon1(uint8_t Len);
    bool FlashReadCommon2();
    bool FlashWriteCommon2();

    // --- switching between application and bootloader (strError: why not, translated)
    bool PrepareBootloader(QString& strError);
    bool PrepareApplication(QString& strError);
    bool PrepareBootloaderInProgress() const { return FPrepareBootloaderInProgress.load(); }
    bool PrepareApplicationInProgress() const { return FPrepareApplicationInProgress.load(); }

    // --- update files and the programming run
    // True only when this call validated the file (see TUpdateFile::Check); the file must suit
    // this bootloader unless the program works off-line.
    bool CheckUpdateFile(TUpdateFile& AFile, QString& Error, bool Refresh);
    // Loads the file and starts sending its records on the update thread, back to back. A file
    // whose layout is wrong is refused here, before a byte is sent (false, Error says why).
    bool StartUpdate(const TUpdateFile& AFile, QString& Error);
    void StopUpdate();
    // Ends a run in progress; it reports "Update cancelled".
    void CancelUpdate();

    // The device side of a whole update, shared by the update page and the command-line tool.
    // BeginUpdate: into the bootloader, the faster rate when asked for and possible (not with an
    // adapter on the line), erase, first-time flag, and the records start going out. On failure
    // the port is back at 9600 baud and Error says what failed.
    bool BeginUpdate(const TUpdateFile& AFile, bool FastUpdate, bool AdapterAttached, QString& Error);
    // After the run has finished: the port back at 9600 baud, then, when the run succeeded, the
    // application restarted. False with Error when the run failed or the restart did.
    bool FinishUpdate(QString& Error);
    // Back to 9600 baud when the port runs faster: the bootloader is told first (when it still
    // listens), then the port follows. Safe to call on any path.
    void RestoreBaudRate();
    // For a bootloader that does not answer at 9600 baud: looks for it at 38400, and one found
    // there is told to go back to 9600. The port runs at 9600 afterwards; true when the bootloader
    // answers there.
    bool FindAtFastRate();
    // How many times a run is tried, each from the erase on, before it is given up.
    static constexpr int UpdateAttempts = 3;
    // The attempt under way (1 ... UpdateAttempts).
    int UpdateAttempt() const { return FUpdateAttempt.load(); }
    // The link errors seen since the run started: records that failed, requests sent again and
    // answers with a wrong checksum.
    int UpdateLinkErrors() const;
    // Runs between the switch into the bootloader and the erase (the page shows its status).
    std::function<void()> OnShowStatusLabels;

    bool ExternalBlocked() const { return FExternalBlocked.load(); }
    void SetExternalBlocked(bool Value) { FExternalBlocked = Value; }
    bool UpdateFinished() const { return FUpdateFinished.load(); }
    void SetUpdateFinished(bool Value) { FUpdateFinished = Value; }
    bool UpdateInProgress() const { return FUpdateInProgress.load(); }
    void SetUpdateInProgress(bool Value) { FUpdateInProgress = Value; }
    int UpdateMax() const { return FUpdateMax.load(); }
    int UpdateStep() const { return FUpdateStep.load(); }
    QString UpdateError() const;
    // The tick count at which the records started (after the erase), for the elapsed time.
    uint32_t UpdateStartTime() const { return FUpdateStartTime.load(); }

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
    TCommandArray Prepare_ProgramBinaryFile(const QByteArray& Record) const;

private:
    // An exchange whose answer's payload byte 0 must be `Ok`; `Delay` is the protocol's command
    // delay for this exchange only.
    bool Confirmed(TCommandArray& Command, uint8_t Ok, uint32_t Delay = 0);
    bool KnowsBaudRateChange() const;
    // The rate change without the check of the bootloader's verdict.
    bool SendBaudRate(TBaudRateType BaudRate);
    // After a failed record: the run from the erase on again, while attempts are left.
    bool RestartRun();
    // Closes the port, waits, sets the rate, opens it again and empties its receive buffer.
    void SwitchPortBaudRate(TComBaudRate Rate);
    void SetUpdateError(const QString& Text);
    void TimerThreadUpdateWorkStep(TTimerThread* Sender);

    TDevStateBootloader FDevState;
    TUIStateBootloader FUIState;
    std::atomic<TDeviceInfo*> FDeviceInfo{nullptr};
    std::atomic<bool> FSettingCompatibilityInProgress{false};

    std::atomic<bool> FExternalBlocked{false};
    std::atomic<bool> FUpdateFinished{false};
    std::atomic<bool> FPrepareBootloaderInProgress{false};
    std::atomic<bool> FPrepareApplicationInProgress{false};
    std::atomic<bool> FUpdateInProgress{false};
    std::atomic<int> FUpdateMax{0};
    std::atomic<int> FUpdateStep{0};
    std::atomic<uint32_t> FUpdateStartTime{0};
    std::atomic<int> FUpdateAttempt{0};
    std::atomic<int> FUpdateLinkErrors{0};
    std::atomic<int> FUpdateRepeatsBefore{0};
    mutable std::mutex FUpdateErrorMutex; // written by the update thread, read by the page
    QString FUpdateError;
    // The whole update file during a run; read only by the update thread while it runs.
    QByteArray FUpdateStreamIn;
    qint64 FUpdatePosition = 0;

public:
    // The update worker: no pause between steps. Last member, so its thread ends before the
    // stream it reads goes away.
    TTimerThread TimerThreadUpdate{QStringLiteral("TimerThreadUpdate"), QStringLiteral("Bootloader")};
};

} // namespace w5
