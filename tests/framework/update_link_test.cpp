// A whole firmware update against the simulated ECU and its bootloader over a real
// pseudo-terminal: into the bootloader, erase, records on the update thread, back into the
// application with the new version; the faster rate; records the bootloader refuses or answers
// short; a port that vanishes in the middle, and the emergency start that finishes the job.

#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"
#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/firmware_image.h"
#include "sim/simulator.h"

#include "support/qt_printers.h"
#include "support/sim_port.h"
#include "support/test_logic.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace w5;

namespace {

class UpdateLink : public ::testing::Test {
protected:
    // The application with its bootloader behind it (bootloader version `bootMain`.`bootRelease`).
    void MakeDevices(uint8_t bootMain = 1, uint8_t bootRelease = 2) {
        // The ECU and its bootloader share one identity, which carries the bootloader version.
        sim::TSimEcuIdentity id;
        id.BootMainVersion = bootMain;
        id.BootReleaseVersion = bootRelease;
        Ecu = std::make_shared<sim::TSimEcu>(sim::TSimEcuOptions{}, id);
        BootDevice = std::make_shared<sim::TSimBootloader>(sim::TSimBootloaderOptions{}, id);
        // The bootloader is tied to the application it replaces.
        BootDevice->AttachApplication(Ecu);
    }
    void Connect() {
        Simulator.Devices().Register(Ecu);
        Simulator.Devices().Register(BootDevice);
        test::StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;
        // The test logic is told not to reset on standard settings.
        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic, {&W5Protocol, &BootProtocol});
        test::UseShortTimeouts(Mgr.ComPort());
        W5 = std::make_unique<TModuleW5>(&W5Protocol, Mgr.InternalDevState(), &Logic.UI);
        Boot = std::make_unique<TModuleBootloader>(&BootProtocol, Mgr.InternalDevState(), &Logic.UI);
        // The bootloader module works against the ECU module's device info.
        Boot->SetDevice(&W5->Info());
        test::MergeModules(Mgr, Logic);
        Mgr.ChangePort(uint32_t(Port), true);
    }
    void TearDown() override {
        // A running update is cancelled before the port closes and the simulator stops.
        if (Boot) Boot->CancelUpdate();
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }
    QString WriteFile(const sim::TSimFirmware& fw) {
        // Every call writes the same path in the temporary directory, replacing the earlier file.
        const QString path = Dir.filePath(QStringLiteral("update.up4"));
        EXPECT_TRUE(sim::WriteUpdateFile(path, fw));
        return path;
    }
    // Waits for the run's end; false when it did not come (a hang).
    bool WaitFinished(int seconds = 60) {
        // Polls every 5 ms until the run ends or the deadline passes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!Boot->UpdateFinished()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    int RecordRequests() const {
        int n = 0;
        for (const QByteArray& r : Simulator.Requests()) {
            // Counts frames with the bootloader's 0xBE preamble and code 0x05, and checks each is
            // 40 bytes long.
            if (uint8_t(r.at(0)) != 0xBE || uint8_t(r.at(2)) != 0x05) continue;
            ++n;
            EXPECT_EQ(r.size(), 40) << "a record request carries one whole record";
        }
        return n;
    }
    // Takes a TDeviceInfo getter by pointer to member and reads its variable's value under the
    // variable lock.
    int Version(TVariable* (TDeviceInfo::*field)() const) {
        std::lock_guard lock(TVariable::AtomicSection());
        return (W5->Info().*field)()->IntValue();
    }

    // Declared first, the temporary directory is destroyed last, after everything that might still
    // use its file.
    QTemporaryDir Dir;
    std::shared_ptr<sim::TSimEcu> Ecu;
    std::shared_ptr<sim::TSimBootloader> BootDevice;
    sim::TSimulator Simulator;
    int Port = 0;
    test::TTestLogic Logic;
    TManager Mgr;
    TW5Protocol W5Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    // The bootloader protocol uses the 0xBE preamble that RecordRequests filters on.
    TW5Protocol BootProtocol{&Mgr.ComPort(), 0xBE, 0xBF, 0xEE, 6};
    std::unique_ptr<TModuleW5> W5;
    std::unique_ptr<TModuleBootloader> Boot;
};

struct TRateCase {
    const char* Name;
    uint8_t BootMain, BootRelease;
    bool Fast;
    // The baud rate the bootloader is expected to run at during the records.
    int BaudDuringRun;
};

class UpdateRates : public UpdateLink, public ::testing::WithParamInterface<TRateCase> {};

TEST_P(UpdateRates, AWholeUpdateLeavesTheECURunningTheNewFirmwareAndThePortAt9600) {
    const TRateCase c = GetParam();
    MakeDevices(c.BootMain, c.BootRelease);
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Mgr.DeviceCompatible());
    sim::TSimFirmware fw;
    fw.Bootloader = c.BootMain;
    fw.Records = 40;
    TUpdateFile file(WriteFile(fw));
    QString error;
    ASSERT_TRUE(Boot->CheckUpdateFile(file, error, true)) << error.toStdString();

    int baudSeen = 0;
    // Whenever the status labels are shown, the manager must already be in bootloader mode.
    Boot->OnShowStatusLabels = [&] { EXPECT_TRUE(Mgr.BootloaderMode()); };
    ASSERT_TRUE(Boot->BeginUpdate(file, c.Fast, false, error)) << error.toStdString();
    EXPECT_EQ(Boot->UpdateMax(), 40);
    // Read right after BeginUpdate returns, so any rate change is done before the records run.
    baudSeen = BootDevice->BaudRate();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Boot->UpdateError().toStdString(), "");
    EXPECT_EQ(Boot->UpdateStep(), 40);
    EXPECT_EQ(RecordRequests(), 40) << "every record once, the info section never";
    EXPECT_TRUE(BootDevice->ImageComplete());
    EXPECT_EQ(baudSeen, c.BaudDuringRun);

    ASSERT_TRUE(Boot->FinishUpdate(error)) << error.toStdString();
    // After finishing, the port is back at 9600 and the manager has left bootloader mode.
    EXPECT_EQ(Mgr.ComPort().BaudRate(), comBR9600);
    EXPECT_FALSE(Mgr.BootloaderMode());
    EXPECT_TRUE(Ecu->ApplicationRunning());
    // A fresh identification reads the new firmware's version from the ECU.
    Mgr.InitCommunication();
    ASSERT_TRUE(Mgr.DeviceCompatible());
    EXPECT_EQ(Version(&TDeviceInfo::AppMainVersion), fw.MainVersion);
    EXPECT_EQ(Version(&TDeviceInfo::AppRevisionVersion), fw.Revision);
    // The first-time flag: the new firmware starts on factory settings, which is why the
    // program saves the settings before and writes them back after.
    EXPECT_EQ(Ecu->Memory().Config, sim::TSimEcuMemory::Factory().Config);
    EXPECT_EQ(Mgr.SessionCommandErrorsCount(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rates, UpdateRates,
                         ::testing::Values(TRateCase{"At9600", 1, 2, false, 9600},
                                           TRateCase{"At38400", 7, 4, true, 38400},
                                           TRateCase{"FastButOldBootloader", 1, 2, true, 9600}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateLink, AFileThatWouldSendPartRecordsIsRefusedBeforeAnythingIsSent) {
    MakeDevices();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    const QString path = WriteFile({});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // One byte less of program data, the size byte made to match again.
    bytes.remove(0, 1);
    bytes[bytes.size() - 1] = char(uint8_t(bytes.size() & 0xFF));
    f.resize(0);
    f.write(bytes);
    f.close();
    // Cleared after Connect's identification, so a count of zero proves BeginUpdate sent nothing.
    Simulator.ClearRequests();
    QString error;
    EXPECT_FALSE(Boot->BeginUpdate(TUpdateFile(path), false, false, error));
    EXPECT_EQ(error.toStdString(), "Update file error: incomplete program record");
    EXPECT_EQ(Simulator.RequestCount(), 0);
    EXPECT_TRUE(Ecu->ApplicationRunning());
}

TEST_F(UpdateLink, AFailureAfterTheRateChangeStillLeavesThePortAt9600) {
    // Bootloader 7.4 with the fast rate requested, so the rate changes before the erase that
    // fails.
    MakeDevices(7, 4);
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    sim::TSimFaults refuseErase;
    refuseErase.ErrorFrame = true;
    refuseErase.OnlyCommand = 0x06;
    Simulator.SetFaults(refuseErase, 2); // the erase and its repeat
    QString error;
    EXPECT_FALSE(Boot->BeginUpdate(TUpdateFile(WriteFile({.Bootloader = 7})), true, false, error));
    EXPECT_EQ(error.toStdString(), "FlashMassErase error.");
    EXPECT_EQ(Mgr.ComPort().BaudRate(), comBR9600);
    EXPECT_EQ(BootDevice->BaudRate(), 9600) << "the bootloader was told too";
    EXPECT_EQ(Simulator.LineBaud(), 9600);
    EXPECT_TRUE(Mgr.BootloaderMode());
}

struct TRecordFault {
    const char* Name;
    sim::TSimFaults Faults;
    const char* Error;
};

class RecordFaults : public UpdateLink, public ::testing::WithParamInterface<TRecordFault> {};

// A record that is never confirmed: each attempt starts again from the erase and stops at it; after
// the last attempt the run ends with its message.
TEST_P(RecordFaults, ARecordNeverConfirmedEndsTheRunAfterItsAttemptsAndTheDeviceStaysInItsBootloader) {
    MakeDevices();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    QString error;
    TUpdateFile file(WriteFile({}));
    sim::TSimFaults faults = GetParam().Faults;
    // The faults hit only record frames (code 0x05 with the 0xBE preamble), and with no count
    // given they never stop.
    faults.OnlyCommand = 0x05;
    faults.OnlyPreamble = 0xBE;
    Simulator.SetFaults(faults);
    ASSERT_TRUE(Boot->BeginUpdate(file, false, false, error)) << error.toStdString();
    ASSERT_TRUE(WaitFinished());
    // Faults are cleared after the run, before FinishUpdate talks to the device.
    Simulator.ClearFaults();
    EXPECT_EQ(Boot->UpdateError().toStdString(), GetParam().Error);
    EXPECT_EQ(Boot->UpdateAttempt(), TModuleBootloader::UpdateAttempts);
    // Each attempt sends one record and stops, so the record count equals the number of attempts.
    EXPECT_EQ(RecordRequests(), TModuleBootloader::UpdateAttempts) << "nothing after the failed record of each attempt";
    EXPECT_FALSE(Boot->FinishUpdate(error));
    EXPECT_EQ(error.toStdString(), GetParam().Error);
    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_FALSE(Ecu->ApplicationRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordFaults,
    ::testing::Values(TRecordFault{"ShortAnswer", {.ShortAnswer = true}, "Error while sending new program to ECU"},
                      TRecordFault{"ErrorFrame", {.ErrorFrame = true}, "Error while sending new program to ECU"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateLink, ARecordOutOfOrderIsRefusedWithTheBootloadersDetail) {
    MakeDevices();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    // Two images back to back: the second one's first address is not the next one.
    QByteArray two = sim::MakeFirmwareRecords({.Records = 2}) + sim::MakeUpdateFile({.Records = 2});
    const QString path = Dir.filePath(QStringLiteral("twice.up4"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    two[two.size() - 1] = char(uint8_t(two.size() & 0xFF));
    f.write(two);
    f.close();
    QString error;
    ASSERT_TRUE(Boot->BeginUpdate(TUpdateFile(path), false, false, error)) << error.toStdString();
    ASSERT_TRUE(WaitFinished());
    // Status 1: not the next address; the detail is the low byte of the one expected (0x4040).
    EXPECT_EQ(Boot->UpdateError().toStdString(), "Error while sending new program to ECU (A4:1, A5:64)");
    // The first image's two records are programmed before the out-of-order one is refused.
    EXPECT_EQ(BootDevice->ProgrammedRecords(), 2);
}

TEST_F(UpdateLink, APortThatVanishesMidRunEndsItClearlyAndTheNextStartFinishesTheUpdate) {
    MakeDevices();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    sim::TSimFirmware fw;
    fw.Records = 60;
    TUpdateFile file(WriteFile(fw));
    QString error;
    sim::TSimFaults pacing;
    pacing.Pacing = true; // slow enough to pull the cable in the middle
    Simulator.SetFaults(pacing);
    ASSERT_TRUE(Boot->BeginUpdate(file, false, false, error)) << error.toStdString();
    while (Boot->UpdateStep() < 10 && !Boot->UpdateFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sim::TSimFaults vanish;
    // The next record frame closes the line after zero bytes, once.
    vanish.CloseAfterBytes = 0;
    vanish.OnlyCommand = 0x05;
    Simulator.SetFaults(vanish, 1);
    ASSERT_TRUE(WaitFinished(20)) << "no hang";
    EXPECT_EQ(Boot->UpdateError().toStdString(), "Error while sending new program to ECU");
    EXPECT_LT(BootDevice->ProgrammedRecords(), fw.Records);
    EXPECT_FALSE(Boot->FinishUpdate(error));
    EXPECT_EQ(Mgr.ComPort().BaudRate(), comBR9600);
    // The port and simulator are shut down as if the cable were out.
    Mgr.ComPort().Close();
    Simulator.Stop();

    // The next start: the cable back in, a new identification finds the ECU in its bootloader,
    // without a runnable application.
    Logic.BootloaderWarning = false;
    test::RestartListedSimulator(Simulator, Port);
    ASSERT_FALSE(HasFatalFailure());
    Mgr.ChangePort(uint32_t(Port), true);
    EXPECT_TRUE(Mgr.BootloaderMode());
    EXPECT_TRUE(Logic.BootloaderWarning) << "the program offers to finish the update";
    EXPECT_EQ(Boot->GetEmergencyActiveStatus().toStdString(), " [1/1/1]");

    // The same file is loaded again from its path and checked before the new run.
    TUpdateFile again(file.FullPath);
    ASSERT_TRUE(Boot->CheckUpdateFile(again, error, true)) << error.toStdString();
    ASSERT_TRUE(Boot->BeginUpdate(again, false, false, error)) << error.toStdString();
    // Faults, including the pacing, are cleared only after the new run has begun.
    Simulator.ClearFaults();
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(Boot->FinishUpdate(error)) << error.toStdString();
    EXPECT_TRUE(Ecu->ApplicationRunning());
    EXPECT_EQ(Ecu->Identity().RevisionVersion, fw.Revision);
}

TEST_F(UpdateLink, CancellingStopsTheRecordsAndSaysSo) {
    MakeDevices();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    sim::TSimFaults pacing;
    pacing.Pacing = true;
    Simulator.SetFaults(pacing);
    QString error;
    ASSERT_TRUE(Boot->BeginUpdate(TUpdateFile(WriteFile({.Records = 200})), false, false, error));
    while (Boot->UpdateStep() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Boot->CancelUpdate();
    ASSERT_TRUE(WaitFinished(10));
    EXPECT_EQ(Boot->UpdateError().toStdString(), "Update cancelled");
    EXPECT_LT(RecordRequests(), 200);
    EXPECT_TRUE(Mgr.BootloaderMode()) << "the device stays in its bootloader";
}

} // namespace
