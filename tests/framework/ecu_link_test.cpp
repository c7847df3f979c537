// The manager with the gas ECU's module against the simulated ECU over a real pseudo-terminal:
// identification and every initial read, the worker's cycles with live values, a settings write
// read back, whole-map reads that fetch only new blocks, a confirmed action, lock and unlock, and
// the session counters on a clean and on a noisy link.

#include "link/comm_ports.h"
#include "text/conversions.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/ecu/module.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace w5;

namespace {

class EcuSession : public ::testing::Test {
protected:
    virtual sim::TSimEcuOptions Options() const {
        sim::TSimEcuOptions options;
        options.Release = 'D';
        return options;
    }
    void SetUp() override {
        sim::TSimEcuOptions options = Options();
        options.ManualClock = true; // the test moves the engine on
        Ecu = std::make_shared<sim::TSimEcu>(options);
        Ecu->Advance(3000); // the engine is running
        Simulator.Devices().Register(Ecu);
        test::StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;

        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic, {&Protocol});
        test::UseShortTimeouts(Mgr.ComPort());
        Module = std::make_unique<TModuleW5>(&Protocol, Mgr.InternalDevState(), &Logic.UI);
        test::MergeModules(Mgr, Logic);
    }
    void TearDown() override {
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
        test::StopListedSimulator(Simulator);
    }

    void Connect() {
        Mgr.ChangePort(uint32_t(Port), true);
        ASSERT_TRUE(Mgr.DeviceCompatible());
        ASSERT_TRUE(Module->GetModuleCompatible());
    }
    // The command codes (and for block requests the block numbers) the ECU received.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const QByteArray& r : Simulator.Requests()) codes.push_back(uint8_t(r.at(2)));
        return codes;
    }
    std::vector<int> Blocks(uint8_t code) const {
        std::vector<int> blocks;
        for (const QByteArray& r : Simulator.Requests())
            if (uint8_t(r.at(2)) == code) blocks.push_back(uint8_t(r.at(3)));
        return blocks;
    }
    TVariable* U(const char* name) { return Module->UIState().V(QString::fromLatin1(name)); }
    int Errors() const { return Mgr.SessionCommandErrorsCount(); }

    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    int Port = 0;
    test::TTestLogic Logic;
    TManager Mgr;
    TW5Protocol Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    std::unique_ptr<TModuleW5> Module;
};

TEST_F(EcuSession, IdentifiesReadsEverythingAndKeepsLiveValuesFlowing) {
    Connect();
    EXPECT_EQ(Module->Release(), "D");
    EXPECT_TRUE(Module->AppTypePlus());
    EXPECT_TRUE(Module->PresentInSession());
    const std::vector<int> codes = Codes();
    const std::set<int> seen(codes.begin(), codes.end());
    for (int code : {0x01, 0x02, 0x05, 0x06, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x10, 0x12, 0x14, 0x15, 0x18, 0x1A, 0x1C,
                     0x1D, 0x1F, 0x21, 0x25, 0x28})
        EXPECT_TRUE(seen.count(code)) << "initial read 0x" << std::hex << code;
    EXPECT_FALSE(seen.count(0x29)) << "the OBD tables are not read at identification";
    EXPECT_EQ(Blocks(0x10), (std::vector<int>{0, 1, 2, 3, 4})) << "release D has the Tred curve";
    EXPECT_EQ(Blocks(0x1D), (std::vector<int>{0, 1, 2, 3, 4}));
    // The UI state holds what the ECU holds.
    const sim::TSimEcuMemory mem = Ecu->Memory();
    EXPECT_EQ(U("ConfigCylindersCount")->IntValue(), uint8_t(mem.Config.at(sim::cfg::kCylindersCount)));
    EXPECT_EQ(U("ConfigSwitchingRpm")->IntValue(), sim::Get16(mem.Config, sim::cfg::kSwitchingRpm));
    EXPECT_EQ(U("SessionRpmClassStep")->IntValue(), sim::grid::kRpmStep);
    EXPECT_EQ(Module->Info().TesterSerialNumber()->IntValue(), 12345);
    // Every answer had the length its decoder expects: a clean link leaves no session error.
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 0);
    EXPECT_EQ(Mgr.SessionCommandCrcErrorCount(), 0);

    // A few seconds of the engine's life while the worker runs its cycles.
    std::set<int> rpms;
    Mgr.TimerThread().SetEnabled(true);
    // At least two seconds of cycles, and until the rpm has taken several values.
    for (int i = 0; i < 400 && (i < 100 || rpms.size() < 4); ++i) {
        Ecu->Advance(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard atomic(Mgr.AtomicSection()); // the worker's step is not half done
        rpms.insert(U("RealRPM")->IntValue());
    }
    Mgr.SetTimerThreadSkipExecute(true);
    Mgr.TimerThread().SetEnabled(false);
    EXPECT_GE(rpms.size(), 4u) << "live readings change";
    EXPECT_NE(Module->Tick(1), 0u) << "the readings request was timed";
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 0);
    EXPECT_EQ(Mgr.SessionCommandCrcErrorCount(), 0);
}

TEST_F(EcuSession, ASettingsWriteIsReadBackAndRecordedAsAChange) {
    Connect();
    const uint32_t minuteBefore = EncodeTimeAndDate(QDateTime::currentDateTime());
    ASSERT_TRUE(Module->GetReadings()); // the ECU learns which PC is asking, and when
    const int changes = Ecu->Memory().ChangeCount;
    U("ConfigSwitchingRpm")->SetIntValue(1234);
    U("ConfigCylindersCount")->SetIntValue(6);
    ASSERT_TRUE(Module->WriteConfiguration(TModuleW5::ConfigurationSections()));
    EXPECT_EQ(sim::Get16(Ecu->Memory().Config, sim::cfg::kSwitchingRpm), 1234);
    EXPECT_EQ(Ecu->Memory().ChangeCount, changes + 1);

    U("ConfigSwitchingRpm")->SetIntValue(900);
    ASSERT_TRUE(Module->ReadConfiguration(TModuleW5::ConfigurationSections()));
    EXPECT_EQ(U("ConfigSwitchingRpm")->IntValue(), 1234);
    EXPECT_EQ(U("ConfigCylindersCount")->IntValue(), 6);

    ASSERT_TRUE(Module->GetChangesList());
    const int idx = U("LastModificationIdx")->IntValue();
    EXPECT_EQ(uint32_t(U(qPrintable(QString("LastChangesPCcomputerCode_%1_").arg(idx)))->IntValue()),
              Ecu->Memory().ChangePCcode.at(size_t(idx)));
    // The readings request stamps the PC's date and time (to the minute) from the wall clock.
    const uint32_t minuteAfter = EncodeTimeAndDate(QDateTime::currentDateTime());
    const uint32_t stamped = Ecu->Memory().ChangePCdate.at(size_t(idx));
    EXPECT_TRUE(stamped == minuteBefore || stamped == minuteAfter) << std::hex << stamped << " " << minuteBefore;
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(EcuSession, AWholeMapReadFetchesOnlyTheBlocksThatCanHoldNewPoints) {
    Connect();
    // Points are collected over the whole rpm range, so the map grows beyond one block.
    U("MinRpmForMap")->SetIntValue(800);
    U("MaxRpmForMap")->SetIntValue(6800);
    ASSERT_TRUE(Module->WriteCalibrationParams(TModuleW5::CalibrationSections()));
    ASSERT_EQ(sim::Get16(Ecu->Memory().Calibration, sim::cal::kMaxRpmForMap), 6800);
    // Drive until the gas map has passed its first block, read it, drive on until it grows again.
    const auto driveUntil = [&](int index) {
        for (int i = 0; i < 600 && U("RealLastGasMapPointIdx")->IntValue() < index; ++i) {
            Ecu->Advance(1000);
            ASSERT_TRUE(Module->GetReadings());
        }
        ASSERT_GE(U("RealLastGasMapPointIdx")->IntValue(), index) << "the engine collects gas map points";
    };
    driveUntil(21);
    ASSERT_TRUE(Module->GetMapGas());
    const int counter = U("LocalLastGasMapPointIdx")->IntValue();
    EXPECT_EQ(counter, U("RealLastGasMapPointIdx")->IntValue());

    Simulator.ClearRequests();
    ASSERT_TRUE(Module->GetMapGas());
    EXPECT_TRUE(Blocks(0x0F).empty()) << "nothing new, nothing read";

    driveUntil(counter + 1);
    const int last = U("RealLastGasMapPointIdx")->IntValue();
    Simulator.ClearRequests();
    ASSERT_TRUE(Module->GetMapGas());
    std::vector<int> expected;
    for (int b = counter / 20; b <= last / 20; ++b) expected.push_back(b);
    EXPECT_EQ(Blocks(0x0F), expected);
    EXPECT_EQ(U("LocalLastGasMapPointIdx")->IntValue(), last);
    // Every point the ECU collected arrived in the UI state, the newest ones included.
    const sim::TSimEcuMemory mem = Ecu->Memory();
    ASSERT_GT(mem.GasPoints, 20);
    for (int i = 0; i < mem.GasPoints; ++i) {
        const TMapPoint& p = *Module->UIState().FMapGas[size_t(i)];
        EXPECT_EQ(p.Tb()->RawData(), (TBytes{uint8_t(mem.MapGas[size_t(i)].Tb >> 8), uint8_t(mem.MapGas[size_t(i)].Tb)}))
            << i;
        EXPECT_EQ(p.RpmClass()->IntValue(), mem.MapGas[size_t(i)].RpmClass) << i;
        EXPECT_EQ(p.PcolClass()->IntValue(), mem.MapGas[size_t(i)].PcolClass) << i;
    }

    // Told to read everything (the ECU cleared its map), the read starts from block 0 again.
    Module->SetReadAllGasMapBlocks(true);
    Simulator.ClearRequests();
    ASSERT_TRUE(Module->GetMapGas());
    ASSERT_FALSE(Blocks(0x0F).empty());
    EXPECT_EQ(Blocks(0x0F).front(), 0);
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(EcuSession, AConfirmedActionStartsTheInjectorTestAndTheCycleFollowsIt) {
    Connect();
    Module->SetWriteSettingsPerformed(false);
    Module->SetGasInjsTestSelectedCylindersMask(0x0F);
    ASSERT_TRUE(Module->DoAction(doACT_APP_gasInjectorsTest_START)) << "confirmed with 0xA5";
    EXPECT_TRUE(Module->WriteSettingsPerformed());
    ASSERT_TRUE(Module->GetReadings());
    ASSERT_TRUE(Module->WorkTypeGasInjsEfficiencyTestActive());

    // While the test runs, a cycle step sends the test readings request only, whatever it is asked.
    Mgr.SetThreadOptions({optRealVariables, optMapPetrol, optErrorsCodes, optGetChangesList});
    Simulator.ClearRequests();
    Module->TimerThreadWorkStep();
    EXPECT_EQ(Codes(), std::vector<int>{0x28});
    ASSERT_TRUE(Module->DoAction(doACT_APP_gasInjectorsTest_STOP));
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(EcuSession, LocksAndUnlocksWithItsCode) {
    Connect();
    Module->SetDeviceLockCode(0x1234);
    ASSERT_TRUE(Module->DoAction(doACT_APP_lockDevice));
    EXPECT_TRUE(Mgr.RefreshHardwareLockRequired());
    ASSERT_TRUE(Module->GetReadings());
    EXPECT_EQ(U("RealDeviceIsLocked")->IntValue(), 1);

    Module->SetDeviceLockCode(0x4321);
    EXPECT_FALSE(Module->DoAction(doACT_APP_unLockDevice)) << "a wrong code";
    Module->SetDeviceLockCode(0x1234);
    EXPECT_TRUE(Module->DoAction(doACT_APP_unLockDevice));
    ASSERT_TRUE(Module->GetReadings());
    EXPECT_EQ(U("RealDeviceIsLocked")->IntValue(), 0);
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

TEST_F(EcuSession, ShortExitReadsTheReadingsAtMostAndTheCycleFollowsItsOptions) {
    // The model is refused while connecting: the cycle asks for it again once a second, but not
    // in a short cycle (a running procedure leaves the line to the readings).
    sim::TSimFaults refused;
    refused.ErrorFrame = true;
    refused.OnlyCommand = TModuleW5::cmdReadModel;
    Simulator.SetFaults(refused, 1); // an error frame is an answer: not repeated
    Connect();
    ASSERT_FALSE(Module->UnreadBlocks().isEmpty());
    Mgr.SetThreadOptions({optRealVariables, optMapPetrol, optMapGas3000, optMapAdaptCorrs});
    Mgr.SetTimerThreadShortExit(true);
    Simulator.ClearRequests();
    Module->TimerThreadWorkStep();
    for (int code : Codes()) EXPECT_TRUE(code == 0x06 || code == 0x07) << code;
    EXPECT_FALSE(Module->UnreadBlocks().isEmpty()) << "left for a whole cycle";

    Mgr.SetTimerThreadShortExit(false);
    Simulator.ClearRequests();
    Module->TimerThreadWorkStep();
    EXPECT_TRUE(Module->UnreadBlocks().isEmpty()) << Module->UnreadBlocks().join(", ").toStdString();
    const std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0x06);
    EXPECT_EQ(Blocks(0x1F), std::vector<int>{RPM_MAP_BLOCK_3000});
    EXPECT_EQ(codes.back(), 0x21);
}

TEST_F(EcuSession, InBootloaderModeNothingIsSent) {
    Connect();
    Mgr.SetBootloaderMode(true);
    Simulator.ClearRequests();
    Module->InitCommunication();
    Module->TimerThreadWorkStep();
    EXPECT_EQ(Simulator.RequestCount(), 0);
    EXPECT_FALSE(Module->InternalModuleCompatible());
}

TEST_F(EcuSession, ANoisyLinkIsCountedAndTheRequestsStillSucceed) {
    Connect();
    sim::TSimFaults badSum;
    badSum.BadChecksum = true;
    Simulator.SetFaults(badSum, 1);
    EXPECT_TRUE(Module->GetReadings()) << "repeated once";
    EXPECT_EQ(Mgr.SessionCommandCrcErrorCount(), 1);
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 1);

    sim::TSimFaults silent;
    silent.NoAnswer = true;
    Simulator.SetFaults(silent, 1);
    EXPECT_TRUE(Module->ReadModel());
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 2);

    // An error frame refuses the request; it is registered and nothing is decoded.
    sim::TSimFaults refused;
    refused.ErrorFrame = true;
    Simulator.SetFaults(refused, 1);
    EXPECT_FALSE(Module->GetFreezeFrames());
    EXPECT_GE(Errors(), 1);
    Simulator.ClearFaults();
    EXPECT_TRUE(Module->GetFreezeFrames());
}

// Every request of every release against an ECU of that release: the lengths the decoders expect
// are the lengths the ECU sends, so a clean link leaves no session message.
class EcuSessionRelease : public EcuSession, public ::testing::WithParamInterface<char> {
protected:
    sim::TSimEcuOptions Options() const override {
        sim::TSimEcuOptions options;
        options.Release = GetParam();
        return options;
    }
};

TEST_P(EcuSessionRelease, EveryReadAndWriteOfTheReleaseLeavesNoSessionMessage) {
    Connect();
    EXPECT_EQ(Module->Release(), QString(QChar(GetParam())));
    EXPECT_TRUE(Module->GetATDreadings());
    EXPECT_EQ(Module->ReadOBDAdaptTableB1(), GetParam() >= 'C');
    EXPECT_EQ(Module->ReadOBDAdaptTableB2(), GetParam() >= 'C');
    EXPECT_TRUE(Module->DoAction(doACT_APP_GET_STATE));
    EXPECT_TRUE(Module->DoAction(doACT_APP_getRpmWithoutAverage));
    EXPECT_TRUE(Module->DoAction(doACT_APP_readSoftwareMarkers));

    Simulator.ClearRequests();
    Module->WriteAllParameters({dtoAllOptions});
    const std::vector<int> codes = Codes();
    const std::set<int> seen(codes.begin(), codes.end());
    for (int code : {0x08, 0x0A, 0x0C, 0x0E, 0x11, 0x19, 0x1B, 0x1E, 0x23, 0x04})
        EXPECT_TRUE(seen.count(code)) << "write 0x" << std::hex << code;
    EXPECT_EQ(seen.count(0x13) == 1, GetParam() >= 'B') << "correction maps from release B";
    EXPECT_EQ(seen.count(0x2B) == 1, GetParam() >= 'C') << "OBD tables from release C";
    EXPECT_EQ(Blocks(0x11).size(), GetParam() >= 'C' ? 5u : 4u) << "the Tred curve from release C";
    EXPECT_EQ(Blocks(0x04), (std::vector<int>{doACT_APP_clearMapGas, doACT_APP_clearAllGasRpmMaps}));

    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
    EXPECT_EQ(Mgr.SessionCommandRepeatCount(), 0);
    EXPECT_FALSE(Mgr.EmptyDevice());
}

INSTANTIATE_TEST_SUITE_P(Releases, EcuSessionRelease, ::testing::Values('A', 'B', 'C', 'D', 'E'));

class EcuSessionEmpty : public EcuSession {
protected:
    sim::TSimEcuOptions Options() const override {
        sim::TSimEcuOptions options;
        options.Empty = true;
        return options;
    }
};

TEST_F(EcuSessionEmpty, ANeverConfiguredEcuIsReportedEmpty) {
    Connect();
    EXPECT_TRUE(Mgr.EmptyDevice());
    EXPECT_EQ(Errors(), 0) << Mgr.SessionCommandErrorsText().toStdString();
}

} // namespace

// A settings block the ECU refused to give at identification is never written with the standard
// values that stand in for it: the write reads it first and changes only the field that was
// set, or, when the ECU refuses again, writes nothing and says why.
struct TRefusedBlock {
    const char* Name;
    TSettingsBlockW5 Block;
    int Number;
    uint8_t ReadCode;
    const char* Field;
    int Value;
};

void PrintTo(const TRefusedBlock& Block, std::ostream* Os) { *Os << Block.Name; }

const TRefusedBlock kRefusedBlocks[] = {
    {"configuration", blkConfiguration, 0, 0x07, "ConfigSwitchingRpm", 1725},
    {"calibration parameters", blkCalibrationParams, 0, 0x09, "MinRpmForMap", 975},
    {"calibration model", blkModel, 0, 0x0B, "ModelPoint_3_Tb", 0},
    {"correction curve 1", blkCorrection, CORRECTION_BLOCK_Psys, 0x10, "CorrPsys_2_Value", 0},
};

class EcuRefusedBlock
    : public EcuSession,
      public ::testing::WithParamInterface<std::tuple<TRefusedBlock, bool /*error frame*/, int /*refusals*/>> {
protected:
    QByteArray EcuBlock() const {
        const sim::TSimEcuMemory m = Ecu->Memory();
        switch (std::get<0>(GetParam()).Block) {
        case blkConfiguration: return m.Config;
        case blkCalibrationParams: return m.Calibration;
        case blkModel: return m.Model;
        default: return m.Corrections.at(size_t(std::get<0>(GetParam()).Number));
        }
    }
    bool Write() {
        switch (std::get<0>(GetParam()).Block) {
        case blkConfiguration: return Module->WriteConfiguration(TModuleW5::ConfigurationSections());
        case blkCalibrationParams: return Module->WriteCalibrationParams(TModuleW5::CalibrationSections());
        case blkModel: return Module->WriteModel();
        default: return Module->WriteCorrectionBlock(TCorrectionBlockW5(std::get<0>(GetParam()).Number));
        }
    }
};

TEST_P(EcuRefusedBlock, IsReadBeforeItIsWrittenOrNotWrittenAtAll) {
    const auto& [block, errorFrame, refusals] = GetParam();
    sim::TSimFaults faults;
    faults.ErrorFrame = errorFrame;
    faults.ShortAnswer = !errorFrame;
    faults.OnlyCommand = block.ReadCode;
    if (block.Block == blkCorrection) faults.OnlyBlock = block.Number;
    Simulator.SetFaults(faults, refusals);
    Connect();
    EXPECT_FALSE(Module->BlockRead(block.Block, block.Number));
    EXPECT_TRUE(Module->UnreadBlocks().contains(QString::fromLatin1(block.Name)))
        << Module->UnreadBlocks().join(", ").toStdString();

    const QByteArray before = EcuBlock();
    TVariable* field = U(block.Field);
    if (block.Value) field->SetIntValue(block.Value);
    else field->SetIntValue(field->IntValue() + 3);
    const int wanted = field->IntValue();
    const bool written = Write();
    const QByteArray after = EcuBlock();

    if (refusals > 1) {
        EXPECT_FALSE(written);
        EXPECT_EQ(after, before) << "nothing reached the ECU";
        EXPECT_TRUE(Module->LastWriteRefusal().contains(QString::fromLatin1(block.Name)))
            << Module->LastWriteRefusal().toStdString();
        return;
    }
    ASSERT_TRUE(written) << Module->LastWriteRefusal().toStdString();
    EXPECT_TRUE(Module->BlockRead(block.Block, block.Number));
    int first = -1, last = -1;
    for (int i = 0; i < std::min(before.size(), after.size()); ++i)
        if (before[i] != after[i]) {
            if (first < 0) first = i;
            last = i;
        }
    ASSERT_GE(first, 0) << "the field was written";
    EXPECT_LT(last - first, int(field->DataLength())) << "only the field's bytes changed";
    EXPECT_EQ(field->IntValue(), wanted) << "read back from the ECU";
}

INSTANTIATE_TEST_SUITE_P(Blocks, EcuRefusedBlock,
                         ::testing::Combine(::testing::ValuesIn(kRefusedBlocks), ::testing::Bool(),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(std::get<0>(info.param).Name);
                             name.remove(QLatin1Char(' '));
                             return (name + (std::get<1>(info.param) ? "_ErrorFrame" : "_ShortAnswer") +
                                     (std::get<2>(info.param) > 1 ? "_Twice" : "_Once"))
                                 .toStdString();
                         });
