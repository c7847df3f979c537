// w5-simulator: serves a simulated gas ECU (or its bootloader) and the OBD adapter beside it on a
// pseudo-terminal. The first
// line of output is the path of the terminal to connect the program to; it runs until SIGINT or
// SIGTERM.

#include "sim/aio_device.h"
#include "sim/adapter_device.h"
#include "sim/boot_device.h"
#include "sim/firmware_image.h"
#include "sim/ecu_device.h"
#include "sim/obd_device.h"
#include "sim/simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Printed on stdout for --help and on stderr after a usage error; it must be edited alongside the
// option parser in main.
const char* const kUsage =
    "usage: w5-simulator [options]\n"
    "\n"
    "Serves a simulated gas ECU (or its bootloader) on a pseudo-terminal. The first line\n"
    "printed is the terminal's path; connect the program to it. Runs until interrupted\n"
    "(Ctrl+C or SIGTERM).\n"
    "\n"
    "The simulated engine starts with the ignition on, idles on petrol while the reducer warms\n"
    "up, switches to gas and then drives a repeating 40-second profile, collecting map points.\n"
    "\n"
    "options:\n"
    "  --release A|B|C|D|E  application release letter (default D): answer lengths and the\n"
    "                       fields of newer releases follow it\n"
    "  --empty              an ECU that was never configured: factory settings, no model,\n"
    "                       no maps and no change records\n"
    "  --locked CODE        starts locked with the 16-bit code CODE (0 ... 65535)\n"
    "  --error N            error N (1 ... 32) occurs once the engine runs, with its freeze\n"
    "                       frame; may be given more than once\n"
    "  --bootloader         the ECU runs its bootloader instead of its application: only the\n"
    "                       bootloader's requests are answered (test, information, actions),\n"
    "                       and it reports that it holds no runnable application\n"
    "  --calibration-failure N\n"
    "                       every auto-calibration fails halfway with calibration status N\n"
    "                       (3 nozzles too big, 4 too small, 5 gas pressure too low,\n"
    "                       6 invalid vacuum)\n"
    "  --obd-codes LIST     the car behind the OBD adapter has these stored trouble codes,\n"
    "                       comma separated (for example P0301,P0171)\n"
    "  --no-adapter         no OBD adapter beside the ECU (by default the adapter, with its\n"
    "                       bootloader, shares the line and detects the ECU)\n"
    "  --adapter-v1         an adapter of the previous generation on the line, which the\n"
    "                       program reports as unsupported (give --no-adapter as well to\n"
    "                       have it alone beside the ECU)\n"
    "  --pace               sends bytes at the line's rate (9600 baud, or the rate a firmware\n"
    "                       update switched to), like the real cable\n"
    "  --make-update FILE   writes an update file for the simulated ECU (firmware 2.2D r7, for\n"
    "                       bootloader 1) to FILE and exits; the simulated ECU accepts it\n"
    "                       through its bootloader and then runs that version\n"
    "  --make-adapter-update FILE\n"
    "                       writes an update file for the simulated OBD adapter (firmware\n"
    "                       1.1B r4, for the adapter's bootloader 2; name it *.upy) to FILE\n"
    "                       and exits; the adapter accepts it the same way\n"
    "\n"
    "faults (for trying how the program copes with a bad link or a refusing ECU):\n"
    "  --refuse CODE[xN]    answers requests with command code CODE (decimal or 0x..) with an\n"
    "                       error frame, the first N of them (default 1)\n"
    "  --short CODE[xN]     answers them with only half of their data, the first N (default 1)\n"
    "  --noise N            sends N stray bytes before every answer\n"
    "  --bad-checksum       spoils the checksum of every answer\n"
    "  --silent             answers nothing at all\n"
    "  --drop-byte          leaves one byte out of every answer (one after its length byte, so\n"
    "                       the program knows how long the answer should have been)\n"
    "  --random-faults PERCENT\n"
    "                       gives one fault to PERCENT % (1 ... 100) of the answers, its kind drawn\n"
    "                       at random: stray bytes before the answer, a flipped bit (bad\n"
    "                       checksum), a dropped byte, an error frame or a slow answer\n"
    "                       (20 ... 120 ms late)\n"
    "  --seed N             the random faults' seed (default 1): the same seed and the same\n"
    "                       requests give the same faults\n"
    "  --help               shows this text\n"
    "\n"
    "the cable:\n"
    "  --link PATH          keeps a symbolic link PATH to the terminal, as /dev/serial/by-id\n"
    "                       names a USB adapter; connect the program to PATH\n"
    "  SIGUSR1              pulls the cable (the terminal goes, and the link with it); the\n"
    "                       next SIGUSR1 plugs it in again: a new terminal, whose path is\n"
    "                       printed, and the link to it\n"
    "\n"
    "When faults were given, the faults injected are printed by kind on stderr on exit.\n";

// "CODE" or "CODExN": a command code (decimal or 0x..) and how many of its requests.
bool ParseCodeCount(const char* text, int& code, int& count) {
    const std::string s = text;
    // The search for the count's 'x' starts after a leading "0x". In "0x07x3" it finds the second
    // x, giving code 7 and count 3; "0x07" has no such x and the count stays 1.
    const size_t x = s.find('x', s.rfind("0x") == 0 ? 2 : 0);
    char* end = nullptr;
    const std::string codeText = s.substr(0, x);
    // Base 0 accepts decimal and 0x hex, and by strtol's rules reads a leading 0 as octal, so
    // "010" is code 8.
    const long c = std::strtol(codeText.c_str(), &end, 0);
    // The whole code text must be consumed and lie in 0 ... 255; an empty code text, as in "x3",
    // is refused.
    if (codeText.empty() || *end != '\0' || c < 0 || c > 255) return false;
    long n = 1;
    if (x != std::string::npos) {
        const std::string countText = s.substr(x + 1);
        n = std::strtol(countText.c_str(), &end, 10);
        // The count is decimal and at least 1; "7x" with nothing after the x is refused.
        if (countText.empty() || *end != '\0' || n < 1) return false;
    }
    // The outputs are written only on success.
    code = int(c);
    count = int(n);
    return true;
}

bool ParseNumber(const char* text, long min, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // Accepts only a whole decimal text in min ... max: end == text catches an empty argument, and
    // *end catches trailing characters such as "12ms".
    return end && *end == '\0' && end != text && value >= min && value <= max;
}

// Exit status 2 marks a command-line error; the problem line comes first when one is given.
int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "w5-simulator: %s\n\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

// Options are parsed first, and any bad one exits with status 2. Then the devices are registered
// and the simulator started, and the main thread waits on signals until SIGINT or SIGTERM.
int main(int argc, char** argv) {
    bool pace = false;
    bool bootloader = false;
    bool adapter = true;
    bool adapterV1 = false;
    w5::sim::TSimEcuOptions options;
    std::vector<int> errors;
    w5::sim::TSimFaults faults;
    w5::sim::TSimObdOptions obdOptions;
    // Stays -1 unless --refuse or --short sets it, and is passed only when some fault option was
    // given.
    int faultCount = -1;
    bool faulty = false;
    w5::sim::TSimRandomFaults random;
    bool randomFaults = false;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Checked before each option that takes a value, which then consumes argv[i + 1] through
        // ++i.
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--make-update" || arg == "--make-adapter-update") {
            if (!hasValue) return Usage((arg + " needs a file name").c_str());
            // The file name is decoded with the local 8-bit encoding, the one argv comes in.
            const QString path = QString::fromLocal8Bit(argv[++i]);
            const w5::sim::TSimFirmware firmware =
                arg == "--make-update" ? w5::sim::TSimFirmware{} : w5::sim::AdapterFirmware();
            if (!w5::sim::WriteUpdateFile(path, firmware)) {
                std::fprintf(stderr, "w5-simulator: cannot write %s\n", argv[i]);
                return 1;
            }
            return 0;
        } else if (arg == "--bootloader") {
            bootloader = true;
        } else if (arg == "--obd-codes") {
            if (!hasValue) return Usage("--obd-codes needs a list of trouble codes such as P0301,P0171");
            // Every comma-separated entry must parse; one bad code rejects the whole option.
            for (const QString& text : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','))) {
                uint16_t code = 0;
                if (!w5::sim::ParseTroubleCode(text, code))
                    return Usage("--obd-codes needs trouble codes such as P0301 (P, C, B or U and four digits)");
                obdOptions.StoredCodes.push_back(code);
            }
        } else if (arg == "--no-adapter") {
            adapter = false;
        } else if (arg == "--adapter-v1") {
            adapterV1 = true;
        } else if (arg == "--pace") {
            pace = true;
        } else if (arg == "--empty") {
            options.Empty = true;
        } else if (arg == "--release") {
            // Exactly one character is accepted, in either case, and it is upper-cased before the
            // range check.
            if (!hasValue || std::strlen(argv[i + 1]) != 1) return Usage("--release needs one letter A to E");
            const char letter = char(std::toupper(uint8_t(argv[++i][0])));
            if (letter < 'A' || letter > 'E') return Usage("--release needs one letter A to E");
            options.Release = letter;
        } else if (arg == "--locked") {
            if (!hasValue || !ParseNumber(argv[++i], 0, 65535, value)) return Usage("--locked needs a code 0 ... 65535");
            options.Locked = true;
            options.LockCode = uint16_t(value);
        } else if (arg == "--error") {
            if (!hasValue || !ParseNumber(argv[++i], 1, 32, value)) return Usage("--error needs an error number 1 ... 32");
            errors.push_back(int(value));
        } else if (arg == "--calibration-failure") {
            if (!hasValue || !ParseNumber(argv[++i], 3, 6, value))
                return Usage("--calibration-failure needs a calibration status 3 ... 6");
            options.CalibrationFailure = uint8_t(value);
        } else if (arg == "--refuse" || arg == "--short") {
            int code = 0, count = 0;
            if (!hasValue || !ParseCodeCount(argv[++i], code, count))
                return Usage((arg + " needs a command code such as 0x07, optionally followed by xN").c_str());
            (arg == "--refuse" ? faults.ErrorFrame : faults.ShortAnswer) = true;
            faults.OnlyCommand = code;
            faultCount = count;
            faulty = true;
        } else if (arg == "--noise") {
            if (!hasValue || !ParseNumber(argv[++i], 1, 64, value)) return Usage("--noise needs a byte count 1 ... 64");
            faults.StrayBytes = int(value);
            faulty = true;
        } else if (arg == "--bad-checksum") {
            faults.BadChecksum = faulty = true;
        } else if (arg == "--silent") {
            faults.NoAnswer = faulty = true;
        } else if (arg == "--drop-byte") {
            faults.DropByte = 0;
            faulty = true;
        } else if (arg == "--random-faults") {
            if (!hasValue || !ParseNumber(argv[++i], 1, 100, value))
                return Usage("--random-faults needs a percentage 1 ... 100");
            // Percent becomes a fraction, so 25 gives 0.25. Random faults do not set faulty, so
            // they alone do not lead to SetFaults.
            random.Rate = double(value) / 100.0;
            randomFaults = true;
        } else if (arg == "--link") {
            if (!hasValue) return Usage("--link needs a path");
            link = argv[++i];
        } else if (arg == "--seed") {
            // The seed may be 0, unlike the counts above, and is capped at the largest signed
            // 32-bit value.
            if (!hasValue || !ParseNumber(argv[++i], 0, 2147483647L, value))
                return Usage("--seed needs a number 0 ... 2147483647");
            random.Seed = uint32_t(value);
        } else {
            // Any unknown argument, including a stray value, ends with the usage text.
            return Usage(("unknown option " + arg).c_str());
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait() below sees them.
    sigset_t stopSignals;
    // SIGUSR1 is blocked along with the stop signals, so the cable toggling below also arrives
    // only through sigwait(); threads started later inherit this mask.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    w5::sim::TSimulator simulator;
    std::shared_ptr<w5::sim::TSimEcu> ecuOnLine;
    // In bootloader mode only the bootloader is on the line, ecuOnLine stays empty, and no adapter
    // is added.
    if (bootloader) {
        simulator.Devices().Register(std::make_shared<w5::sim::TSimBootloader>());
    } else {
        // The options carry --release, --empty, --locked and --calibration-failure into the ECU.
        auto ecu = std::make_shared<w5::sim::TSimEcu>(options);
        if (!errors.empty()) {
            // The errors are provoked with the engine running, so their freeze frames show it.
            ecu->Advance(3000);
            for (int e : errors) ecu->ProvokeError(e);
        }
        simulator.Devices().Register(ecu);
        ecuOnLine = ecu;
        // Its bootloader, behind it: it answers once the application jumps into it.
        auto boot = std::make_shared<w5::sim::TSimBootloader>();
        // The bootloader is given the application it can hand control back to; it is registered
        // after the ECU.
        boot->AttachApplication(ecu);
        simulator.Devices().Register(boot);
    }
    // The adapter, its OBD function and its analog function all read the same ECU through
    // ecuOnLine.
    if (adapter && !bootloader) {
        const w5::sim::TSimAdapterOptions adapterOptions;
        // host, as returned by AddSimAdapter, is what the analog function is attached to below.
        auto host = w5::sim::AddSimAdapter(simulator.Devices(), adapterOptions, ecuOnLine);
        // The adapter's OBD function, reading the same engine through the car's diagnostics.
        obdOptions.AdapterRelease = adapterOptions.Release;
        simulator.Devices().Register(std::make_shared<w5::sim::TSimObd>(obdOptions, ecuOnLine));
        // Its analog function, the probes swinging with the engine.
        w5::sim::AddSimAio(simulator.Devices(), host, ecuOnLine);
    }
    // Registered in either mode, and next to the default adapter unless --no-adapter was given.
    if (adapterV1) simulator.Devices().Register(std::make_shared<w5::sim::TSimAdapterV1>());
    // --pace alone also goes through SetFaults, with only Pacing set and a count of -1.
    if (pace || faulty) {
        faults.Pacing = pace;
        // faultCount is -1 here unless --refuse or --short set it.
        simulator.SetFaults(faults, faulty ? faultCount : -1);
    }
    if (randomFaults) simulator.SetRandomFaults(random);
    QString error;
    // A start failure ends the program with status 1 before any path is printed.
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "w5-simulator: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The link follows the terminal: made anew beside it, then moved over the old one.
    const auto relink = [&] {
        // Without --link nothing is linked.
        if (link.empty()) return;
        const std::string fresh = link + ".new";
        ::unlink(fresh.c_str());
        // rename() replaces the old link in one step, so a program opening the link path never
        // finds it missing while it is renewed. A failure is only reported, and the simulator
        // keeps running.
        if (::symlink(simulator.PortPath().toLocal8Bit().constData(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), link.c_str()) != 0)
            std::fprintf(stderr, "w5-simulator: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
    };
    relink();
    // Flushed at once, so a process reading stdout through a pipe gets the first line without
    // waiting for more output.
    std::printf("%s\n", simulator.PortPath().toLocal8Bit().constData());
    std::fflush(stdout);

    int signal = 0;
    // Tracks whether the terminal exists; it flips only after a successful toggle.
    bool plugged = true;
    for (;;) {
        // Blocks until one of the three blocked signals is pending; SIGINT and SIGTERM end the
        // loop.
        sigwait(&stopSignals, &signal);
        if (signal != SIGUSR1) break;
        if (plugged) {
            // Unplugging removes the terminal and the link together, so the connected program sees
            // the cable vanish.
            simulator.Stop();
            if (!link.empty()) ::unlink(link.c_str());
            std::printf("unplugged\n");
        } else if (simulator.Start(&error)) {
            relink();
            std::printf("%s\n", simulator.PortPath().toLocal8Bit().constData());
        } else {
            std::fprintf(stderr, "w5-simulator: %s\n", error.toLocal8Bit().constData());
            // After a failed start plugged stays false, so the next SIGUSR1 tries to plug in
            // again.
            continue;
        }
        std::fflush(stdout);
        plugged = !plugged;
    }
    // Reached on SIGINT or SIGTERM, whether or not the cable is plugged in at that moment.
    simulator.Stop();
    if (!link.empty()) ::unlink(link.c_str());
    // The summary goes to stderr, so stdout carries only terminal paths and unplug notices.
    if (faulty || randomFaults) {
        const w5::sim::TSimFaultCounts counts = simulator.InjectedFaults();
        std::fprintf(stderr, "requests answered: %d\nfaults injected: %d\n", counts.Answers, counts.Total());
        // Kinds that never occurred are left out of the list.
        for (int k = 0; k < w5::sim::fkFaultKindCount; ++k)
            if (counts.ByKind[size_t(k)] > 0)
                std::fprintf(stderr, "  %s: %d\n", w5::sim::FaultKindName(w5::sim::TSimFaultKind(k)), counts.ByKind[size_t(k)]);
    }
    return 0;
}
