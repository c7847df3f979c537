/*
 * Runs the command-line tool on a word list. RunCli reads global options anywhere and takes the
 * first other word as the command, and it accepts each later option only when that command's entry
 * in Commands() lists it. It then checks argument counts and values and reads a lock code before
 * anything touches a port. Next it registers the --add-port paths with the TCommPorts singleton,
 * hands the parsed TCliArgs to a command function, prints the verbose report and drops those paths
 * again. Every refusal returns exUsage or exRefused before any path is added, so a refused line
 * leaves the port list as it was.
 */
#include "cli/cli.h"

#include "cli/commands.h"
#include "cli/session.h"
#include "devices/ecu/module.h"
#include "link/comm_ports.h"
#include "services/execution_history.h"

#include <QRegularExpression>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <termios.h>
#include <unistd.h>

namespace w5::cli {

namespace {

// The general help, written to Out for --help and to Err when no command is given; its command
// list and exit codes must match Commands() and TExitCode.
const char* const kUsage =
    "usage: w5-cli [--verbose] [--wait SECONDS] [--add-port PATH]... COMMAND [options]\n"
    "\n"
    "Works with a W5 gas ECU on a serial port without the desktop program, through the same\n"
    "device side. Data goes to standard output, messages to standard error.\n"
    "\n"
    "commands:\n"
    "  ports          the serial ports with their COM numbers, device paths and descriptions\n"
    "  identify       identify the device and print its versions and production data\n"
    "  readings       live readings, one line or record per communication cycle\n"
    "  read-settings  every setting of the ECU, as configuration files hold it\n"
    "  set            change settings on the ECU and print what it then holds\n"
    "  save           save every setting of the ECU to a configuration file (.ddf)\n"
    "  load           load a configuration file (.ddf) into the ECU\n"
    "  diff           the settings that differ between two files, the ECU or the factory settings\n"
    "  restore        write a backup back into the ECU\n"
    "  action         perform one ECU action by its name\n"
    "  stats          run the communication cycle and report its throughput and errors\n"
    "  update         replace the ECU's firmware from an update file, settings kept\n"
    "  record         record the live readings for some seconds into a recorder file (.rec)\n"
    "  export         write a recorder file as comma-separated values\n"
    "\n"
    "options (any command):\n"
    "  --verbose        at the end, print the session errors and the execution history\n"
    "  --wait SECONDS   wait up to SECONDS for the device to answer (its port may not be there\n"
    "                   yet: a cable being plugged in, an ECU being switched on); default: no wait\n"
    "  --add-port PATH  treat the device PATH as a serial port too (a simulator's pseudo-\n"
    "                   terminal); may be repeated\n"
    "  --help           this text; 'w5-cli COMMAND --help' describes one command\n"
    "\n"
    "Without --port a command searches every port, the one the program used last first.\n"
    "\n"
    "exit status: 0 done; 1 nothing answered, or the ECU refused or failed a request;\n"
    "2 a bootloader answered instead of the ECU's application; 3 input refused, nothing was\n"
    "sent; 4 a file could not be read or written; 64 wrong command line. diff has its own:\n"
    "0 equal, 1 different, 2 a side could not be read.\n";

// Appended by CommandUsage to the help of each command whose Options include --port, so the
// command texts need not describe it.
const char* const kPortOption = "  --port PATH|COMn  the port to use (default: search every port)\n";

// One command's help text and the rules RunCli parses the words after it by.
struct TCommandInfo {
    const char* Synopsis;
    const char* Text;
    // These take a value, either the next word or written inline as --name=value; an option in
    // neither set is refused for this command.
    std::set<QString> Options; // options that take a value
    // These take no value; an inline value given to a flag is dropped.
    std::set<QString> Flags;   // options without a value
    // The number of positional words allowed; the defaults 0 and 0 mean the command takes none, as
    // for ports, identify, readings, stats and record.
    int MinPositional = 0, MaxPositional = 0;
};

// Built once on first call as a function-local static and never changed afterwards; RunCli calls
// at() only with a name already found in the map, since at() throws for any other.
const std::map<QString, TCommandInfo>& Commands() {
    static const std::map<QString, TCommandInfo> commands{
        {"ports",
         {"w5-cli ports",
          "Lists the serial ports present, as COMn, device path and description, in COM number\n"
          "order. COM numbers are the desktop program's: a port keeps its number from run to run.\n",
          {},
          {}}},
        {"identify",
         {"w5-cli identify [--port PATH|COMn]",
          "Identifies the device and prints the port, product family, application and bootloader\n"
          "versions, release letter, serial number, product, application type and service mode.\n"
          "Exit status 0 when a compatible ECU answered, 2 when a bootloader answered, 1 when\n"
          "nothing answered.\n",
          {"--port"},
          {}}},
        {"readings",
         {"w5-cli readings [--port PATH|COMn] [--count N] [--format text|csv|json]",
          "Runs N communication cycles (default 10) and prints the readings of each: a line of\n"
          "name=value pairs (text), a CSV row under one header line (csv), or one JSON object per\n"
          "line (json), each starting with the local time.\n",
          {"--port", "--count", "--format"},
          {}}},
        {"read-settings",
         {"w5-cli read-settings [--port PATH|COMn] [--json]",
          "Reads everything the program reads on connecting, then prints every setting of the ECU\n"
          "as Section:Name=Value, the value written as configuration files write it; with --json\n"
          "an array of {section, name, value} objects. The output can be given back to 'set'.\n",
          {"--port"},
          {"--json"},
          0,
          0}},
        {"set",
         {"w5-cli set [--port PATH|COMn] Section:Name=Value ...",
          "Changes settings: checks every assignment first (known setting of the connected ECU,\n"
          "value in range) and sends nothing when one is refused; then writes them with the ECU's\n"
          "own write requests, reads them back and prints what the ECU now holds.\n"
          "Values are written as configuration files write them: 1.50, On/Off, 12.\n",
          {"--port"},
          {},
          1,
          1000}},
        {"save",
         {"w5-cli save [--port PATH|COMn] FILE",
          "Reads everything the program reads on connecting and saves the ECU's settings to FILE\n"
          "as the desktop program saves a configuration file. The file is written beside the\n"
          "old one and renamed over it, so a failed save leaves the old file as it was.\n",
          {"--port"},
          {},
          1,
          1}},
        {"load",
         {"w5-cli load [--port PATH|COMn] [--yes] FILE",
          "Loads a configuration file into the ECU as the desktop program does: the file is\n"
          "checked first (header, keys, values); the ECU's settings are saved to a backup file;\n"
          "then every setting not in the file takes its standard value and the settings are\n"
          "written with the ECU's own write requests. A question about the file (another\n"
          "product, a newer device or program, unknown or missing keys, values the ECU cannot\n"
          "hold) is answered yes with --yes and refuses the file without it. A refused file\n"
          "changes nothing on the ECU (exit status 3).\n",
          {"--port"},
          {"--yes"},
          1,
          1}},
        {"action",
         {"w5-cli action [--port PATH|COMn] NAME",
          "Performs one ECU action, such as toPetrolImmediately or clearAllErrors, and prints\n"
          "whether the ECU carried it out. lockDevice and unLockDevice take the lock code, four\n"
          "digits 0001 ... 9999 as the desktop program's lock boxes take it, from the environment\n"
          "variable W5_LOCK_CODE or else from the first line of standard input (asked for without\n"
          "echo on a terminal); never from the command line, which the process list shows.\n"
          "'w5-cli action --list' prints every name.\n",
          {"--port"},
          {"--list"},
          0,
          1}},
        {"stats",
         {"w5-cli stats [--port PATH|COMn] [--seconds S]",
          "Runs the communication cycle for S seconds (default 5) and prints cycles per second,\n"
          "bytes per second against the wire limit of the baud rate (960 bytes/s at 9600 8N1)\n"
          "and their ratio, the link use; then repeats, checksum errors, error frames and\n"
          "failed requests.\n",
          {"--port", "--seconds"},
          {}}},
        {"update",
         {"w5-cli update [--port PATH|COMn] [--fast] [--no-restore] FILE",
          "Replaces the ECU's firmware with the update file FILE: the file is checked first\n"
          "(layout, device family, bootloader generation) and refused without a byte sent; the\n"
          "ECU's settings are saved to a backup file; the ECU goes into its bootloader, which\n"
          "erases and programs the firmware record by record (progress on the error stream);\n"
          "the ECU is restarted and identified, and the saved settings are written back, since\n"
          "the new firmware starts on factory settings. With --fast the records travel at\n"
          "38400 baud when the bootloader can; the port returns to 9600 baud in every case.\n"
          "A run that fails on the way is tried again from the erase, up to three times.\n"
          "An ECU found in its bootloader (an update that was cut short) is updated as well,\n"
          "also when the cut-short run left it at 38400 baud, and the settings of the last\n"
          "pre-update backup of this ECU (found by its serial number) are written back; with\n"
          "--no-restore they are not, the tool names the file and exits 1.\n",
          {"--port"},
          {"--fast", "--no-restore"},
          1,
          1}},
        {"record",
         {"w5-cli record [--port PATH|COMn] [--seconds S] --out FILE.rec",
          "Records the readings of every communication cycle for S seconds (default 5), as the\n"
          "desktop program's recorder does, and saves them to FILE, which the program loads.\n"
          "The file is written beside the old one and renamed over it.\n",
          {"--port", "--seconds", "--out"},
          {}}},
        {"diff",
         {"w5-cli diff [--port PATH|COMn] [--json] A B",
          "Prints the settings that differ between A and B, each a configuration file (.ddf, a\n"
          "backup too), 'ecu' (the connected ECU's settings, read now) or 'factory' (the factory\n"
          "settings of the other side's fuel): the page, the caption the page shows, the unit and\n"
          "both values; a map, curve or table is one line with the number of points that differ.\n"
          "--json prints them as a JSON document. Nothing is written anywhere.\n"
          "Exit status 0 when they are equal, 1 when they differ, 2 when a side could not be read.\n",
          {"--port"},
          {"--json"},
          2,
          2}},
        {"restore",
         {"w5-cli restore [--port PATH|COMn] --yes BACKUP",
          "Writes a backup (or any configuration file) back into the ECU, as load does; what the\n"
          "ECU holds first goes to a backup of its own, so a restore can be undone. --yes is the\n"
          "confirmation: without it nothing is sent.\n",
          {"--port"},
          {"--yes"},
          1,
          1}},
        {"export",
         {"w5-cli export FILE.rec --csv [--out FILE.csv]",
          "Reads a recorder file and prints it as comma-separated values: a header row of the\n"
          "channel names with their units, then one row per sample starting with its date and\n"
          "time. With --out the rows go to that file instead. No device is needed.\n",
          {"--out"},
          {"--csv"},
          1,
          1}},
    };
    // The same map for every caller, so lookups by reference stay valid for the whole run.
    return commands;
}

// Prints a command's synopsis and text; of its options only --port and --yes get a description
// line of their own, the rest are described in the text. The name must be a key of Commands().
void CommandUsage(const QString& name, std::ostream& os) {
    const TCommandInfo& c = Commands().at(name);
    os << "usage: " << c.Synopsis << "\n\n" << c.Text;
    if (c.Options.count("--port")) os << "\noptions:\n" << kPortOption;
    if (c.Flags.count("--yes")) os << "  --yes             answer yes to every question about the file\n";
}

// Writes the problem and a pointer to the right help page, naming the command once it is known,
// and returns exUsage so callers can return its result directly; std::endl flushes the stream.
int UsageError(const QString& problem, const QString& command, std::ostream& err) {
    err << "w5-cli: " << problem.toStdString() << "\n";
    err << (command.isEmpty() ? QStringLiteral("Try 'w5-cli --help'.")
                              : QStringLiteral("Try 'w5-cli %1 --help'.").arg(command))
               .toStdString()
        << std::endl;
    return exUsage;
}

// Read by LockCodeText and named in the messages that ask for the code.
const char* const kLockCodeVariable = "W5_LOCK_CODE";

// Keeps a terminal from echoing what is typed while it lives.
class TNoEcho {
public:
    // When tcgetattr fails, as it does on a descriptor that is not a terminal, FActive stays false
    // and the destructor changes nothing. Only ECHO is cleared, so Enter still ends the line;
    // TCSAFLUSH applies the change after pending output is written and discards input not yet
    // read.
    explicit TNoEcho(int Fd) : FFd(Fd) {
        if (::tcgetattr(FFd, &FSaved) != 0) return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        FActive = ::tcsetattr(FFd, TCSAFLUSH, &quiet) == 0;
    }
    // Puts the saved settings back only when the constructor actually changed them.
    ~TNoEcho() {
        if (FActive) ::tcsetattr(FFd, TCSAFLUSH, &FSaved);
    }
    // Not copyable, so the saved settings are restored once.
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

private:
    int FFd;
    // The settings found at construction, put back by the destructor.
    termios FSaved{};
    bool FActive = false;
};

// The lock code as given: the environment variable when set, else the first line of standard
// input, asked for without echo when that is a terminal. Nothing when neither gives a line.
std::optional<QString> LockCodeText(const TCliEnvironment& Env, std::ostream& Err) {
    // A set variable wins outright and standard input is never read; surrounding whitespace is
    // trimmed in both cases.
    if (qEnvironmentVariableIsSet(kLockCodeVariable)) return qEnvironmentVariable(kLockCodeVariable).trimmed();
    // The default environment has no stream, so an in-process run with no In and no variable gets
    // nothing.
    if (!Env.In) return std::nullopt;
    // The prompt and the echo suppression apply only when the stream is std::cin and descriptor 0
    // is a terminal; a pipe or a test stream is read as it is, with no prompt.
    const bool terminal = Env.In == &std::cin && ::isatty(STDIN_FILENO);
    std::string line;
    bool got = false;
    {
        // The optional lives in this block, so echo comes back as soon as the line is read and
        // before the line break below is written.
        std::optional<TNoEcho> noEcho;
        if (terminal) {
            Err << "lock code (4 digits): " << std::flush;
            noEcho.emplace(STDIN_FILENO);
        }
        // False only when the stream ends before any character; an empty line reads as true with
        // an empty text.
        got = bool(std::getline(*Env.In, line));
    }
    // Enter was not echoed, so this line break keeps later messages off the prompt line.
    if (terminal) Err << std::endl;
    if (!got) return std::nullopt;
    // trimmed also removes the carriage return of a line typed with CRLF.
    return QString::fromStdString(line).trimmed();
}

// The session is null for ports and action --list, which then print only the execution history;
// RunCli calls this after flushing Out, so the report follows the data.
void PrintVerboseReport(TCliSession* session, std::ostream& err) {
    if (session) {
        const QStringList errors = session->Mgr().SessionCommandErrors();
        err << "session errors: " << errors.size() << "\n";
        for (const QString& e : errors) err << "  " << e.toStdString() << "\n";
    }
    QStringList history;
    ExecutionHistory().AddHistoryToStrings(history);
    err << "execution history: " << history.size() << " entries\n";
    for (const QString& h : history) err << "  " << h.toStdString() << "\n";
    err.flush();
}

} // namespace

// Returns a TExitCode, or diff's own codes; every check on the words and on the lock code runs
// before the extra ports are registered or any session exists.
int RunCli(const QStringList& Args, std::ostream& Out, std::ostream& Err, const TCliEnvironment& Env) {
    TCliArgs args;
    bool help = false;
    QStringList positional;
    std::map<QString, QString> values;
    std::set<QString> flags;
    QStringList addPorts;

    // Global options may stand anywhere; the first other word is the command.
    for (int i = 0; i < Args.size(); ++i) {
        // A copy, because an inline value is cut off it below.
        QString arg = Args[i];
        QString value;
        bool hasInlineValue = false;
        // Split at the first '=' only: --out=a=b.csv gives the option --out with the value
        // a=b.csv. Words starting with a single '-' are never split.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            hasInlineValue = true;
        }
        // An inline value is used first; otherwise the next word is consumed, whatever it looks
        // like, by moving i past it so the loop does not read it again. False when no word
        // follows.
        const auto takeValue = [&]() -> bool {
            if (hasInlineValue) return true;
            if (i + 1 >= Args.size()) return false;
            value = Args[++i];
            return true;
        };
        // Parsing goes on after --help, so a command named anywhere on the line selects its own
        // help; a usage error found later still wins.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg == QLatin1String("--verbose") || arg == QLatin1String("-v")) {
            args.Verbose = true;
        } else if (arg == QLatin1String("--wait")) {
            bool ok = false;
            // ok stays false when no value follows, so a missing value and a bad one give the same
            // message: --wait 2.5 is taken, --wait 4000 and --wait soon are refused.
            if (takeValue()) args.Wait = value.toDouble(&ok);
            if (!ok || args.Wait < 0 || args.Wait > 3600)
                return UsageError("--wait needs a number of seconds from 0 to 3600", args.Command, Err);
        } else if (arg == QLatin1String("--add-port")) {
            if (!takeValue()) return UsageError("--add-port needs a device path", args.Command, Err);
            addPorts << value;
        } else if (arg == QLatin1String("--code")) {
            return UsageError("the lock code is not taken on the command line, where the process list shows it; "
                              "give it in the environment variable W5_LOCK_CODE or on standard input",
                              args.Command, Err);
        } else if (arg.startsWith(QLatin1String("-")) && arg.size() > 1 &&
                   !QRegularExpression(QStringLiteral("^-\\d")).match(arg).hasMatch()) {
            // Command options must come after the command word: "--port COM3 identify" is refused
            // as an unknown option.
            if (args.Command.isEmpty()) return UsageError("unknown option " + arg, {}, Err);
            const TCommandInfo& c = Commands().at(args.Command);
            // Flags are tested first, so a name listed in both sets would be taken as a flag.
            if (c.Flags.count(arg)) {
                flags.insert(arg);
            } else if (c.Options.count(arg)) {
                if (!takeValue()) return UsageError(arg + " needs a value", args.Command, Err);
                // A repeated option keeps its last value.
                values[arg] = value;
            } else {
                return UsageError(QStringLiteral("%1 takes no option %2").arg(args.Command, arg), args.Command, Err);
            }
        } else if (args.Command.isEmpty()) {
            // The first word that is not an option must name a command; every later one is
            // positional.
            if (!Commands().count(arg)) return UsageError("unknown command " + arg, {}, Err);
            args.Command = arg;
        } else {
            positional << Args[i];
        }
    }

    // Help goes to Out with status 0; with no command it is the general text.
    if (help) {
        if (args.Command.isEmpty())
            Out << kUsage;
        else
            CommandUsage(args.Command, Out);
        Out.flush();
        return exOk;
    }
    // No command at all prints the general text to Err as a usage error.
    if (args.Command.isEmpty()) {
        Err << kUsage;
        Err.flush();
        return exUsage;
    }
    const TCommandInfo& info = Commands().at(args.Command);
    // Only action has --list; with it the minimum drops to 0, so the listing needs no name.
    const int minPositional = flags.count("--list") ? 0 : info.MinPositional;
    if (positional.size() < minPositional || positional.size() > info.MaxPositional) {
        // Commands that take no positional word name the first extra one in the message.
        if (info.MaxPositional == 0)
            return UsageError(QStringLiteral("%1 takes no argument %2").arg(args.Command, positional.value(0)),
                              args.Command, Err);
        return UsageError(QStringLiteral("%1: wrong number of arguments").arg(args.Command), args.Command, Err);
    }
    // action's minimum in the table is 0 so that --list passes the count check; without --list the
    // name is demanded here with its own message.
    if (args.Command == QLatin1String("action") && positional.isEmpty() && !flags.count("--list"))
        return UsageError("action needs the name of an action", args.Command, Err);

    // An option not given leaves its field empty, and the command then takes its default.
    args.Port = values.count("--port") ? values["--port"] : QString();
    args.Positional = positional;
    args.Json = flags.count("--json") > 0;
    args.List = flags.count("--list") > 0;
    args.Yes = flags.count("--yes") > 0;
    args.Fast = flags.count("--fast") > 0;
    args.NoRestore = flags.count("--no-restore") > 0;
    args.Csv = flags.count("--csv") > 0;
    args.OutFile = values.count("--out") ? values["--out"] : QString();
    // Rules the table cannot express: an option that is required, or a flag that must be present.
    if (args.Command == QLatin1String("record") && args.OutFile.isEmpty())
        return UsageError("record needs --out FILE.rec", args.Command, Err);
    if (args.Command == QLatin1String("restore") && !args.Yes)
        return UsageError("restore writes into the ECU: give --yes to confirm", args.Command, Err);
    if (args.Command == QLatin1String("export") && !args.Csv)
        return UsageError("export needs --csv (the one format it writes)", args.Command, Err);
    // Copied from the environment so that command functions see only TCliArgs.
    args.PortInUse = Env.PortInUse;
    args.BackupsDir = Env.BackupsDir;
    if (values.count("--count")) {
        bool ok = false;
        // toInt refuses fractions and text: --count 3 is taken, while --count 2.5 and --count 0
        // are refused.
        args.Count = values["--count"].toInt(&ok);
        if (!ok || args.Count < 1) return UsageError("--count needs a whole number of at least 1", args.Command, Err);
    }
    if (values.count("--format")) {
        args.Format = values["--format"];
        if (args.Format != QLatin1String("text") && args.Format != QLatin1String("csv") &&
            args.Format != QLatin1String("json"))
            return UsageError("--format is one of text, csv, json", args.Command, Err);
    }
    if (values.count("--seconds")) {
        bool ok = false;
        args.Seconds = values["--seconds"].toDouble(&ok);
        // Written as !(Seconds > 0), so a parsed value that compares false with everything, as NaN
        // does, is refused along with zero and negatives.
        if (!ok || !(args.Seconds > 0) || args.Seconds > 3600)
            return UsageError("--seconds needs a number of seconds above 0 (at most 3600)", args.Command, Err);
    }
    // Unknown action names pass this point with an empty result and are refused by the action
    // command itself, after connecting.
    if (args.Command == QLatin1String("action") && !args.List) {
        const std::optional<int> action = ActionByName(positional.value(0));
        if (action == doACT_APP_lockDevice || action == doACT_APP_unLockDevice) {
            // Refused before any port is opened, like every other input.
            const std::optional<QString> text = LockCodeText(Env, Err);
            // No code at all is refused input (exRefused), not a usage error, since the command
            // line itself was right.
            if (!text) {
                Err << "w5-cli: " << positional.value(0).toStdString() << " needs the lock code: set "
                    << kLockCodeVariable << " or give it on standard input" << std::endl;
                return exRefused;
            }
            // The module's own conversion decides which texts are valid codes; an empty result
            // sends nothing.
            const std::optional<uint16_t> code = TModuleW5::DeviceLockCodeFromText(*text);
            if (!code) {
                Err << "w5-cli: the lock code is four digits, 0001 ... 9999; nothing was sent" << std::endl;
                return exRefused;
            }
            // Kept for the action command, which hands it to the module before performing the
            // action.
            args.Code = *code;
        }
    }

    // Registered for the whole run; the same list is used to remove them at the end.
    for (const QString& path : addPorts) TCommPorts::Instance().AddExtraPath(path);
    // A device path given with --port is listed while the command runs, like an added port.
    if (!args.Port.isEmpty() && !QRegularExpression(QStringLiteral("^COM\\d+$"), QRegularExpression::CaseInsensitiveOption)
                                     .match(args.Port)
                                     .hasMatch())
        addPorts << args.Port;

    // Starts as exOk; every branch below replaces it.
    int result = exOk;
    // Stays null for ports and action --list, which need no device.
    std::unique_ptr<TCliSession> session;
    if (args.Command == QLatin1String("ports")) {
        result = CmdPorts(args, Out, Err);
    } else if (args.Command == QLatin1String("action") && args.List) {
        result = CmdActionList(Out);
    } else if (args.Command == QLatin1String("diff")) {
        // No connection is made here; CmdDiff connects only when a side is 'ecu'.
        session = std::make_unique<TCliSession>(); // the ECU module gives the settings' units
        result = CmdDiff(*session, args, Out, Err);
    } else if (args.Command == QLatin1String("export")) {
        session = std::make_unique<TCliSession>(); // the ECU module names the channels
        result = CmdExport(*session, args, Out, Err);
    } else {
        session = std::make_unique<TCliSession>();
        result = RunDeviceCommand(*session, args, Out, Err);
    }
    // Out is flushed before the verbose report, so data and messages on one terminal come in that
    // order.
    Out.flush();
    if (args.Verbose) PrintVerboseReport(session.get(), Err);
    // The session is destroyed before the extra paths are removed.
    session.reset();
    for (const QString& path : addPorts) TCommPorts::Instance().RemoveExtraPath(path);
    // The command's status passes through unchanged, diff's own codes included.
    return result;
}

} // namespace w5::cli
