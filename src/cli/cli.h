#pragma once
// The command-line tool as a function, so tests run it in-process as well as through the w5-cli
// executable. Data goes to `Out`, messages to `Err`.

#include <QStringList>
#include <cstdint>
#include <istream>
#include <ostream>

namespace w5::cli {

// Exit codes, the same for every command.
enum TExitCode : int {
    exOk = 0,
    exNoDevice = 1,   // nothing answered, or the device refused or failed a request
    exBootloader = 2, // a bootloader answered instead of the ECU's application
    exRefused = 3,    // input refused before anything was sent (unknown setting, value out of range, a refused file, …)
    exFile = 4,       // a file could not be read or written
    exUsage = 64,     // wrong command line
};

struct TCliEnvironment {
    // The COM number the program used last (from its settings); 0 when unknown. A search tries it first.
    uint32_t PortInUse = 0;
    // Where `load` saves the ECU's settings before overwriting them; empty: no backups.
    QString BackupsDir;
    // Standard input: where the lock code is read when the environment does not give it.
    std::istream* In = nullptr;
};

// `Args` without the program name.
int RunCli(const QStringList& Args, std::ostream& Out, std::ostream& Err, const TCliEnvironment& Env = {});

} // namespace w5::cli
