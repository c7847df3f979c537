/*
 * The fixture's SetUp registers both toy devices, starts the simulator, attaches the test logic to
 * the manager, builds the Root and Child modules with Child under Root, and merges their
 * variables; a test then calls Connect so the manager opens the simulator's port. Each module's
 * InitCommunication and TimerThreadWorkStep log into the shared TCallLog and run Test, whose
 * one-byte answer either lets the module be marked present or puts the manager into bootloader
 * mode. Tests steer the devices through their Silent and Bootloader flags. TearDown waits for the
 * timer thread before the port closes and the simulator stops.
 */
#pragma once
// The manager with small test modules, talking over a real pseudo-terminal to simulated devices
// of two frame families. Each test module sends one request (code 0x01) to identify its device
// and the same request on every cycle step; the simulated devices answer it unless told to be
// silent, or report themselves as a bootloader.

#include "link/comm_ports.h"
#include "framework/manager.h"
#include "variables/variable_list.h"
#include "link/w5_protocol.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace w5::test {

// The code byte at position 2 of every toy request, both for identification and for each cycle
// step.
constexpr uint8_t kToyTest = 0x01;

// Answers the test request with one byte: 0x00 for an application, 0xB0 for a bootloader.
class TToyDevice : public sim::TSimDevice {
public:
    explicit TToyDevice(const sim::TSimFamily& family) : FFamily(family) {}
    const sim::TSimFamily& Family() const override { return FFamily; }
    sim::TSimAnswer Handle(const sim::TSimRequest& request) override {
        // Nothing comes back, so the module's exchange runs into the short time-outs set on the
        // manager's port.
        if (Silent) return sim::TSimAnswer::Silence();
        // Test reads this single payload byte at answer[3], after preamble, length and code.
        return sim::TSimAnswer::Reply(request.Command, QByteArray(1, char(Bootloader ? 0xB0 : 0x00)));
    }
    std::atomic<bool> Silent{false};
    std::atomic<bool> Bootloader{false};

private:
    sim::TSimFamily FFamily;
};

// Records what happens, in order, across modules.
struct TCallLog {
    void Add(const QString& s) {
        std::lock_guard lock(FMutex);
        FCalls << s;
    }
    QStringList Calls() const {
        std::lock_guard lock(FMutex);
        return FCalls;
    }
    // Counts exact matches on a locked copy of the list, e.g. Count("Root:step") for Root's cycle
    // steps.
    int Count(const QString& s) const { return Calls().count(s); }
    void Clear() {
        std::lock_guard lock(FMutex);
        FCalls.clear();
    }

private:
    mutable std::mutex FMutex;
    QStringList FCalls;
};

class TToyDevState : public TBaseDevState {
public:
    // The module name prefixes each variable name, so Root's and Child's variables differ, e.g.
    // "RootTest:Answer" and "ChildTest:Answer".
    TToyDevState(TGlobalDevState* parent, const QString& name) : TBaseDevState(parent) {
        Answer = TByteVariable::Create(this, name + "Test:Answer");
        Setting = TByteVariable::CreateParam(this, name + "Basic:Setting", 3);
    }
    TVariable* Answer;
    TVariable* Setting;
};

class TToyUIState : public TToyDevState {
public:
    TToyUIState(TGlobalDevState* parent, TToyDevState* dev, const QString& name) : TToyDevState(parent, name), FDev(dev) {}
    // Hands the device-side state and this UI copy to the base merge.
    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDev, this); }
    TToyDevState* FDev;
};

class TToyModule : public TBaseModule {
public:
    // FUIState gets &FDevState, which works only because FDevState is declared above FUIState and
    // so is constructed first.
    TToyModule(const QString& name, TBaseProtocol* protocol, TGlobalDevState* dev, TGlobalUIState* ui, TCallLog& log)
        : TBaseModule(protocol, dev, ui), FName(name), FLog(log), FDevState(dev, name), FUIState(ui, &FDevState, name) {}

    QString GetModuleName() const override { return FName; }
    TBaseDevState* InternalUIState() override { return &FUIState; }
    void AddRecorderVariables(TVariableRecList& RecList) override {}
    void IsVariableRecordable(TVariable*, bool&) override {}
    void PrepareFileSections(TSectionNames& Sections) override {}
    void ReadInitParameters() override { FLog.Add(FName + ":read"); }
    void WriteAllParameters(TDataTransferOptions) override {}

    // BeforeInit runs after the ":init" entry and before identification, so a test can change a
    // device at that moment; ReadInitParameters, and so ":read", follows only a present and
    // compatible module.
    void InitCommunication() override {
        FLog.Add(FName + ":init");
        if (BeforeInit) BeforeInit();
        if (!Test()) return;
        SetPresentInSession(true);
        ModuleDetected();
        if (ModuleCompatible()) ReadInitParameters();
    }
    // Each step repeats the identification request to refresh Answer; its result is ignored.
    void TimerThreadWorkStep() override {
        FLog.Add(FName + ":step");
        Test();
    }

    std::function<void()> BeforeInit;

private:
    bool Test() {
        // Preamble and trailing byte are placeholders: the preamble is overwritten with the
        // protocol's own, and the protocol itself fills in the last byte, as the wire frames in
        // the protocol link test show.
        TCommandArray request{0, 4, kToyTest, 0};
        request[0] = static_cast<TDataProtocol*>(Protocol())->PreambPC();
        // Room for a five-byte frame: preamble, length, code, one payload byte, checksum.
        TAnswerArray answer(5);
        uint32_t written = 0;
        bool isErrorFrame = false;
        bool ok = Protocol()->SendAndReceive(request, uint32_t(request.size()), written, answer, isErrorFrame);
        // A failed exchange or an error frame leaves Answer unchanged.
        if (SkipBecauseOfError(ok, isErrorFrame)) return false;
        FDevState.Answer->SetRawData({answer[3]}, true);
        // A bootloader answer switches the manager and returns false, so InitCommunication does
        // not mark the module present.
        if (answer[3] == 0xB0) {
            Manager->SetBootloaderMode(true);
            return false;
        }
        return true;
    }

    QString FName;
    TCallLog& FLog;
    TToyDevState FDevState;
    TToyUIState FUIState;
};

// A sink that always records and only counts AddSample calls, so a test can check that samples
// were taken.
struct TRecorderCounter : IRecorderSink {
    bool Recording() const override { return true; }
    void AddSample() override { ++Samples; }
    std::atomic<int> Samples{0};
};

// A manager with a root module on the ECU's frame family and a child module on the adapter's,
// connected to the simulator.
class TManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Simulator.Devices().Register(RootDevice);
        Simulator.Devices().Register(ChildDevice);
        // Writes the COM number into Port; a failed assertion inside stops SetUp here, before the
        // manager is touched.
        StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;

        // Both protocols count their errors in the manager's session.
        AttachLogic(Mgr, Logic, {&RootProtocol, &ChildProtocol});
        Mgr.SetDataRecorder(&Recorder);
        UseShortTimeouts(Mgr.ComPort());

        Root = std::make_unique<TToyModule>("Root", &RootProtocol, Mgr.InternalDevState(), &Logic.UI, Log);
        Child = std::make_unique<TToyModule>("Child", &ChildProtocol, Mgr.InternalDevState(), &Logic.UI, Log);
        Child->SetParent(Root.get());
        MergeModules(Mgr, Logic);
    }
    void TearDown() override {
        // The timer thread is waited for first, so no work step is still using the port when it
        // closes.
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
        StopListedSimulator(Simulator);
    }
    // Opens the simulator's COM number directly; call only after SetUp succeeded.
    void Connect() { Mgr.ChangePort(uint32_t(Port), true); }

    sim::TSimulator Simulator;
    // The W5-family device answers Root's protocol; the adapter-family device below answers
    // Child's.
    std::shared_ptr<TToyDevice> RootDevice = std::make_shared<TToyDevice>(sim::kW5Family);
    std::shared_ptr<TToyDevice> ChildDevice = std::make_shared<TToyDevice>(sim::kAdapterFamily);
    int Port = 0;
    TCallLog Log;
    TTestLogic Logic;
    TRecorderCounter Recorder;
    // Mgr must stay declared above both protocols, whose initializers take its port; the modules,
    // declared last, are destroyed before them.
    TManager Mgr;
    TW5Protocol RootProtocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TAdapterProtocol ChildProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    std::unique_ptr<TToyModule> Root;
    std::unique_ptr<TToyModule> Child;
};

} // namespace w5::test
