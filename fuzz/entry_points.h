#pragma once
// The entry points through which the fuzz targets and the corpus regression test push outside
// bytes into the program: each takes one input and runs it through the same functions the program
// calls on a file it opens or on the answers a device sends. An input the program must refuse is
// refused the way the program refuses it (a message, a counted session error, a false result);
// anything else (a crash, a sanitizer report, an exception the program would not catch, a
// broken invariant) is a finding.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace w5 {
class IApplicationLogic;
class TManager;
} // namespace w5

namespace w5::fuzz {

// A broken invariant found by an entry point.
class EFuzzFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using TFuzzEntry = void (*)(const uint8_t* Data, size_t Size);

struct TFuzzTarget {
    const char* Name; // the target's executable is fuzz_<Name>; its corpus is corpus/<Name>
    TFuzzEntry Run;
    size_t MaxLen;    // longest input worth trying
};

// Every target, in the order the fuzz script runs them.
std::span<const TFuzzTarget> Targets();
const TFuzzTarget* FindTarget(const std::string& Name);

// Configuration files (.ddf): loaded into the gas ECU's UI state without a device behind it.
void RunConfigFile(const uint8_t* Data, size_t Size);
// Recorder files: loaded into the recorder, then read back as the chart and the CSV export do.
void RunRecorderFile(const uint8_t* Data, size_t Size);
// INI files of the program's dialect, every value read in each of its types.
void RunIniFile(const uint8_t* Data, size_t Size);
// Firmware update files: the layout check and the bootloader-independent validation.
void RunUpdateFile(const uint8_t* Data, size_t Size);
// Scrambled language files: unscrambled and split into lines.
void RunScrambledText(const uint8_t* Data, size_t Size);
// Device answers: byte 0 picks the device module, bytes 1 and 2 two of its requests, the rest is
// what the device sends back over a pseudo-terminal, read through the module's protocol.
void RunDeviceAnswers(const uint8_t* Data, size_t Size);

// The device modules and their requests as RunDeviceAnswers numbers them, and the same two
// requests made to a real device end (the seed maker's simulator at `PortPath`).
int DeviceModuleCount();
int DeviceRequestCount(int Module);
void RunDeviceRequests(const QString& PortPath, uint8_t Module, uint8_t First, uint8_t Second);
// The device manager and the logic every entry point uses (the process's first manager, which the
// modules join), for the seed maker's writers.
TManager& ProgramManager();
IApplicationLogic& ProgramLogic();

} // namespace w5::fuzz
