#pragma once
// The fault soak: many exchanges between the program's own link (serial layer, frame protocol,
// gas ECU module, device manager) and the simulated ECU on a pseudo-terminal, with faults drawn
// at random for a share of the answers. It checks that no answer the program accepted differs
// from the one the simulator built before spoiling it, that the settings in the device state are
// the ones the simulator holds, and that the session's error counters equal the faults the
// simulator injected, kind by kind.

#include "sim/simulator.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <ostream>

namespace w5::soak {

struct TSoakOptions {
    int Exchanges = 10000;
    double FaultRate = 0.15; // share of the simulator's answers that get a fault
    uint32_t Seed = 1;
    int ProgressEvery = 0;   // a progress line every this many exchanges (0: none)
    int MaxDelayMs = 120;    // the latest a slow answer starts; the program waits 250 ms for it
};

struct TSoakFigures {
    int Exchanges = 0;         // module requests the soak made (readings, settings, tests)
    int SettingsChecks = 0;    // settings reads whose values were compared with the simulator's memory
    int Reidentifications = 0; // the ECU was lost after a failed repeat and found again
    sim::TSimFaultCounts Injected;
    // The program's session counters over the soak.
    int Noise = 0, ChecksumErrors = 0, IncompleteAnswers = 0, ErrorFrames = 0, NoAnswer = 0;
    int Repeats = 0, Failures = 0;
    int AcceptedAnswers = 0;
    int WrongAnswers = 0; // accepted answers that are not what the simulator built for the request
    int WrongValues = 0;  // settings bytes in the device state that differ from the simulator's
    int CheckedSettingsBytes = 0; // configuration bytes that travel both ways, compared on each check
    double Seconds = 0;
    QStringList Problems; // the first few mismatches, described

    // Slow answers that came after the program's time-out (a loaded machine): counted as no answer.
    int LateSlowAnswers() const;
    // Every counter equals its fault kind (a slow answer late enough counts as no answer), and
    // every failed attempt was repeated or given up.
    bool CountersMatch() const;
    bool Passed() const { return CountersMatch() && WrongAnswers == 0 && WrongValues == 0 && Problems.isEmpty(); }
};

// Runs the soak on a simulator of its own; false with `Error` when it could not start.
bool RunSoak(const TSoakOptions& Options, TSoakFigures& Figures, QString& Error, std::ostream* Progress = nullptr);

// The figures table: each fault kind beside the counter it maps onto.
void PrintFigures(std::ostream& Out, const TSoakOptions& Options, const TSoakFigures& Figures);

} // namespace w5::soak
