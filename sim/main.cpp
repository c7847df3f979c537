// w5-simulator: serves a simulated gas ECU on a pseudo-terminal. The first line of output is the
// path of the terminal to connect the program to; it runs until SIGINT or SIGTERM.
//
//   w5-simulator            answers at once
//   w5-simulator --pace     sends answers at the byte rate of 9600 baud, like the real link

#include "sim/ecu_device.h"
#include "sim/simulator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0) {
            pace = true;
        } else {
            std::fprintf(stderr, "usage: %s [--pace]\n", argv[0]);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    w5::sim::TSimulator simulator;
    simulator.Devices().Register(std::make_shared<w5::sim::TSimEcu>());
    if (pace) {
        w5::sim::TSimFaults faults;
        faults.Pacing = true;
        simulator.SetFaults(faults);
    }
    QString error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "w5-simulator: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", simulator.PortPath().toLocal8Bit().constData());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    return 0;
}
