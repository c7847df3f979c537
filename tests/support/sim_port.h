#pragma once
// A simulator serving a pseudo-terminal that the program's port table lists as a COM port, and the
// short time-outs that keep failing exchanges fast in tests.

#include "link/com_multi_port.h"
#include "link/comm_ports.h"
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

inline void UseShortTimeouts(TComMultiPort& port) {
    auto& t = port.Timeouts();
    t.SetIntervalTimeout(20);
    t.SetReadMultiplier(5);
    t.SetReadConstant(150);
    t.SetWriteMultiplier(5);
    t.SetWriteConstant(100);
}

} // namespace w5::test
