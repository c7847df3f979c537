// w5-soak: the fault soak (see fault_soak.h). Prints the figures table and exits with 0 when
// every check held, 1 when one did not, 2 on a usage error.

#include "fault_soak.h"

#include "cli/headless_messages.h"
#include "services/common.h"

#include <QCoreApplication>
#include <iostream>

namespace {

// Printed to stderr on --help (exit 0), on an unknown option or an option missing its value (exit
// 2), and after a bad value (exit 2).
const char* const kUsage =
    "usage: w5-soak [--exchanges N] [--faults PERCENT] [--seed N] [--progress N]\n"
    "\n"
    "Runs N exchanges (default 10000) between the program's link and the simulated ECU on a\n"
    "pseudo-terminal, with one fault on PERCENT % of the answers (default 15), drawn from the\n"
    "seed N (default 1), and prints the faults injected beside the session counters.\n"
    "--progress N prints a line every N exchanges.\n";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    w5::soak::TSoakOptions options;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // Every option takes the next argument as its value. An option in last place falls to the
        // final branch and ends with the usage text.
        const bool hasValue = i + 1 < args.size();
        bool ok = hasValue;
        if (args[i] == QLatin1String("--exchanges") && hasValue) {
            options.Exchanges = args[++i].toInt(&ok);
            ok = ok && options.Exchanges > 0;
        } else if (args[i] == QLatin1String("--faults") && hasValue) {
            const int percent = args[++i].toInt(&ok);
            ok = ok && percent >= 0 && percent <= 100;
            // Maps the percentage onto a rate from 0 to 1: 15 gives 0.15.
            options.FaultRate = percent / 100.0;
        } else if (args[i] == QLatin1String("--seed") && hasValue) {
            options.Seed = args[++i].toUInt(&ok);
        } else if (args[i] == QLatin1String("--progress") && hasValue) {
            // Any integer that parses is accepted here, with no range check.
            options.ProgressEvery = args[++i].toInt(&ok);
        } else {
            ok = args[i] == QLatin1String("--help");
            std::cerr << kUsage;
            return ok ? 0 : 2;
        }
        if (!ok) {
            // `i` has already moved onto the value, so `args[i - 1]` is the option's name.
            std::cerr << "w5-soak: bad value for " << args[i - 1].toStdString() << "\n" << kUsage;
            return 2;
        }
    }

    w5::TCommon common;
    w5::THeadlessMessageService messages(std::cerr);
    // The message service, writing to stderr, is registered on `common` before the soak runs.
    common.SetMessageService(&messages);

    w5::soak::TSoakFigures figures;
    QString error;
    // A soak that cannot run at all exits 1 with its error. Otherwise the figures go to stdout,
    // and the exit code reports whether every check held.
    if (!w5::soak::RunSoak(options, figures, error, &std::cerr)) {
        std::cerr << "w5-soak: " << error.toStdString() << "\n";
        return 1;
    }
    w5::soak::PrintFigures(std::cout, options, figures);
    return figures.Passed() ? 0 : 1;
}
