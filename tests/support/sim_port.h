#pragma once
// A simulator serving a pseudo-terminal that the program's port table lists as a COM port, and the
// short time-outs that keep failing exchanges fast in tests.

#include "link/com_multi_port.h"
#include "link/comm_ports.h"
#include "platform/port_listing.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>

namespace w5::test {

// Starts `simulator` (register its devices first) and lists its terminal; `number` is its COM number.
inline void StartListedSimulator(sim::TSimulator& simulator, int& number) {
    QString error;
    ASSERT_TRUE(simulator.Start(&error)) << error.toStdString();
    TCommPorts::Instance().AddExtraPath(simulator.PortPath());
    number = TCommPorts::Instance().NumberOfPath(simulator.PortPath());
    ASSERT_GT(number, 0);
}

inline void StopListedSimulator(sim::TSimulator& simulator) {
    simulator.Stop();
    TCommPorts::Instance().RemoveExtraPath(simulator.PortPath());
}

// Starts `simulator` again after a Stop and lists its terminal under COM `number` again, the way
// a USB adapter plugged back in keeps its number through its by-id identity. The kernel hands the
// new terminal the lowest free name, so it may or may not be the old path.
inline void RestartListedSimulator(sim::TSimulator& simulator, int number) {
    TCommPorts& ports = TCommPorts::Instance();
    ports.RemoveExtraPath(simulator.PortPath());
    QString error;
    ASSERT_TRUE(simulator.Start(&error)) << error.toStdString();
    ports.AddExtraPath(simulator.PortPath());
    const QString identity = SerialPortIdentity(simulator.PortPath());
    QMap<int, QString> table = ports.Table();
    for (const int n : table.keys(identity)) table.remove(n);
    table.insert(number, identity);
    ports.SetTable(table);
}

// How many times slower the in-process simulator answers in this build. ThreadSanitizer slows
// every thread several times over, and two such test programs share the machine's cores: an
// answer then takes longer than the short time-outs, and a whole program's identification fails
// for reasons no real line has.
#if defined(__SANITIZE_THREAD__)
constexpr int SimulatorSlowdown = 4;
#else
constexpr int SimulatorSlowdown = 1;
#endif

// Short time-outs keep tests of lost answers quick. `Slowdown` stretches them for a build that
// slows the simulator (SimulatorSlowdown); tests that time a late answer against them keep 1.
inline void UseShortTimeouts(TComMultiPort& port, int Slowdown = 1) {
    auto& t = port.Timeouts();
    t.SetIntervalTimeout(20 * Slowdown);
    t.SetReadMultiplier(5);
    t.SetReadConstant(150 * Slowdown);
    t.SetWriteMultiplier(5);
    t.SetWriteConstant(100 * Slowdown);
}

} // namespace w5::test
