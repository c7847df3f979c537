// w5-link-bench: how much of the serial line the program uses, measured against the simulated ECU
// on a pseudo-terminal that passes bytes at the line's real rate (9600 baud 8N1: 960 bytes/s).
//
//   live cycle     the worker's communication cycle runs for --seconds: the bytes of its requests
//                  and answers per second, as a share of what the line can carry;
//   settings read  every block the identification reads (the initial reads of the ECU session),
//                  as a multiple of the time its bytes take on the wire.
//
// Each figure is printed as "figure<TAB>measured<TAB>target"; with --detail, lines starting with
// '#' tell where the time between the bytes went.

#include "cli/headless_messages.h"
#include "cli/session.h"
#include "link/comm_ports.h"
#include "platform/serial_device.h"
#include "services/common.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TPortCounter {
    const w5::TComMultiPort& Port;
    uint64_t Bytes() const { return Port.BytesRead() + Port.BytesWritten(); }
};

// Milliseconds `bytes` take on the line the port is set to (start, data, parity and stop bits).
double WireMs(const w5::TComMultiPort& port, uint64_t bytes) {
    const double bits = 1 + port.ByteSize() + (port.Parity() == w5::comNoParity ? 0 : 1) +
                        (port.StopBits() == w5::comOneStopBit ? 1 : port.StopBits() == w5::comOne5StopBits ? 1.5 : 2);
    return 1000.0 * double(bytes) * bits / double(w5::BaudRateValue(port.BaudRate()));
}

struct TStep {
    TClock::time_point Start, End;
    uint64_t Bytes = 0;
};

void LiveCycle(w5::TCliSession& session, double seconds, bool detail) {
    w5::TManager& mgr = session.Mgr();
    const TPortCounter counter{mgr.ComPort()};
    std::vector<TStep> steps;
    steps.reserve(4096);
    const auto step = mgr.TimerThread().OnWorkStep;
    mgr.TimerThread().OnWorkStep = [&](w5::TTimerThread* sender) {
        TStep s;
        s.Start = TClock::now();
        const uint64_t b0 = counter.Bytes();
        step(sender);
        s.End = TClock::now();
        s.Bytes = counter.Bytes() - b0;
        steps.push_back(s);
    };
    mgr.TimerThread().SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    mgr.TimerThread().SetEnabled(false);
    mgr.TimerThread().OnWorkStep = step;
    // The first step is skipped: the line may still be busy with the identification's last answer.
    if (steps.size() < 3) {
        std::printf("link use\tn/a\t>= 0.95\n");
        return;
    }
    const TClock::time_point from = steps[1].Start, to = steps.back().End;
    uint64_t bytes = 0;
    double inStep = 0, between = 0;
    for (size_t i = 1; i < steps.size(); ++i) {
        bytes += steps[i].Bytes;
        inStep += Ms(steps[i].End - steps[i].Start);
        if (i + 1 < steps.size()) between += Ms(steps[i + 1].Start - steps[i].End);
    }
    const double elapsed = Ms(to - from);
    const double wire = WireMs(mgr.ComPort(), bytes);
    std::printf("link use\t%.3f\t>= 0.95\n", wire / elapsed);
    if (detail) {
        const size_t n = steps.size() - 1;
        const double limit = 1000.0 * double(bytes) / wire;
        std::printf("# live cycle: %zu steps in %.0f ms, %llu bytes (%.1f per step), %.1f bytes/s of %.0f\n", n,
                    elapsed, static_cast<unsigned long long>(bytes), double(bytes) / double(n),
                    1000.0 * double(bytes) / elapsed, limit);
        std::printf("# per step: wire %.2f ms, rest of the step %.2f ms, pause between steps %.2f ms\n",
                    wire / double(n), (inStep - wire) / double(n), between / double(n - 1));
        std::printf("# repeats %d, failed requests %d, checksum errors %d\n", mgr.SessionCommandRepeatCount(),
                    mgr.SessionCommandFailureCount(), mgr.SessionCommandCrcErrorCount());
    }
}

void SettingsRead(w5::TCliSession& session, int rounds, bool detail) {
    w5::TManager& mgr = session.Mgr();
    const TPortCounter counter{mgr.ComPort()};
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        std::lock_guard atomic(mgr.AtomicSection());
        // A loaded machine can make an answer late enough to lose the ECU; it is found again
        // first, so that the read measures the line and not a module that sends nothing.
        if (!mgr.DeviceCompatible()) mgr.InitCommunication();
        const uint64_t b0 = counter.Bytes();
        const auto t0 = TClock::now();
        session.Module().ReadInitParameters();
        const double ms = Ms(TClock::now() - t0);
        const uint64_t bytes = counter.Bytes() - b0;
        const double wire = WireMs(mgr.ComPort(), bytes);
        if (bytes > 0) ratios.push_back(ms / wire);
        if (detail)
            std::printf("# settings read: %llu bytes, %.0f ms, wire time %.0f ms\n", static_cast<unsigned long long>(bytes),
                        ms, wire);
    }
    if (ratios.empty()) {
        std::printf("settings read\tn/a (the ECU did not answer)\t<= 1.10\n");
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("settings read\t%.3f\t<= 1.10\n", ratios[ratios.size() / 2]);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    double seconds = 10;
    int rounds = 3;
    bool detail = false;
    bool pace = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--detail")) detail = true;
        else if (args[i] == QLatin1String("--no-pace")) pace = false;
        else {
            std::cerr << "usage: w5-link-bench [--seconds S] [--rounds N] [--detail] [--no-pace]\n";
            return 64;
        }
    }

    w5::TCommon common;
    w5::THeadlessMessageService messages(std::cerr);
    common.SetMessageService(&messages);

    w5::sim::TSimulator simulator;
    w5::sim::TSimEcuOptions ecu;
    ecu.Release = 'E';
    simulator.Devices().Register(std::make_shared<w5::sim::TSimEcu>(ecu));
    w5::sim::TSimFaults faults;
    faults.Pacing = pace;
    simulator.SetFaults(faults);
    QString error;
    if (!simulator.Start(&error)) {
        std::cerr << "w5-link-bench: the simulator did not start: " << error.toStdString() << "\n";
        return 1;
    }
    w5::TCliSession session;
    if (session.Connect(simulator.PortPath(), 0, false, std::cerr) != w5::TCliSession::crApplication) {
        std::cerr << "w5-link-bench: the simulated ECU did not answer\n";
        return 1;
    }
    LiveCycle(session, seconds, detail);
    SettingsRead(session, rounds, detail);
    return 0;
}
