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

inline void UseShortTimeouts(TComMultiPort& port) {
    auto& t = port.Timeouts();
    t.SetIntervalTimeout(20);
    t.SetReadMultiplier(5);
    t.SetReadConstant(150);
    t.SetWriteMultiplier(5);
    t.SetWriteConstant(100);
}

} // namespace w5::test
