// Speed of the programming run: records sent back to back to the simulated bootloader over a
// pseudo-terminal, the simulator holding each byte on the wire for its time at the line's rate.
// Reports the records' time against their wire time (requests of 40 bytes and answers of 7, ten
// bit times per byte). The third argument 0 runs without pacing: the time is then the PC's and the
// pseudo-terminal's own share alone.
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "sim/boot_device.h"
#include "sim/firmware_image.h"
#include "sim/simulator.h"

#include "support/sim_port.h"
#include "support/test_logic.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace w5;

namespace {

void BM_UpdateRecords(benchmark::State& state) {
    const bool fast = state.range(0) == 38400;
    const int records = int(state.range(1));
    sim::TSimEcuIdentity id;
    id.BootMainVersion = 7; // knows the rate change
    id.BootReleaseVersion = 4;
    sim::TSimulator simulator;
    auto device = std::make_shared<sim::TSimBootloader>(sim::TSimBootloaderOptions{}, id);
    simulator.Devices().Register(device);
    QString error;
    if (!simulator.Start(&error)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TCommPorts::Instance().AddExtraPath(simulator.PortPath());
    const int port = TCommPorts::Instance().NumberOfPath(simulator.PortPath());
    test::TTestLogic logic;
    logic.ResetOnStandardSettings = false;
    TManager mgr;
    TW5Protocol w5Protocol{&mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TW5Protocol bootProtocol{&mgr.ComPort(), 0xBE, 0xBF, 0xEE, 6};
    test::AttachLogic(mgr, logic, {&w5Protocol, &bootProtocol});
    TModuleW5 w5(&w5Protocol, mgr.InternalDevState(), &logic.UI);
    TModuleBootloader boot(&bootProtocol, mgr.InternalDevState(), &logic.UI);
    boot.SetDevice(&w5.Info());
    test::MergeModules(mgr, logic);
    mgr.ChangePort(uint32_t(port), true);
    sim::TSimFaults pacing;
    pacing.Pacing = state.range(2) != 0;
    simulator.SetFaults(pacing);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.up4"));
    sim::WriteUpdateFile(path, {.Bootloader = 7, .Records = records});
    const double wire = records * (40.0 + 7.0) * 10.0 / double(state.range(0));
    double ratio = 0;
    for (auto _ : state) {
        if (!boot.BeginUpdate(TUpdateFile(path), fast, false, error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        while (!boot.UpdateFinished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ratio = seconds / wire;
        boot.RestoreBaudRate();
        if (!boot.UpdateError().isEmpty()) state.SkipWithError(boot.UpdateError().toStdString().c_str());
    }
    state.counters["wire_s"] = wire;
    state.counters["time_per_wire"] = ratio;
    mgr.ComPort().Close();
    simulator.Stop();
    TCommPorts::Instance().RemoveExtraPath(simulator.PortPath());
}

BENCHMARK(BM_UpdateRecords)
    ->Args({9600, 100, 1})
    ->Args({38400, 400, 1})
    ->Args({38400, 400, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
