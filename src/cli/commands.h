#pragma once
// The commands of the command-line tool, each on an already parsed command line.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <ostream>

namespace w5 {
class TCliSession;
class TVariable;
class TModuleW5;
} // namespace w5

namespace w5::cli {

struct TCliArgs {
    QString Command;
    bool Verbose = false;
    double Wait = 0;         // seconds to wait for the device to answer (its port may come later)
    QString Port;            // empty: search
    uint32_t PortInUse = 0;  // tried first by a search
    int Count = 10;          // readings
    QString Format = QStringLiteral("text");
    bool Json = false;       // read-settings
    double Seconds = 5.0;    // stats
    std::optional<int> Code; // action: the lock code
    bool List = false;       // action: list the names
    bool Yes = false;        // load: answer yes to every question
    QString BackupsDir;      // load, update: where the ECU's settings are saved first
    bool Fast = false;       // update: at 38400 baud where the bootloader can
    bool NoRestore = false;  // update of an ECU found in its bootloader: name the backup, do not write it
    QString OutFile;         // record, export: the file written
    bool Csv = false;        // export: as comma-separated values
    QStringList Positional;
};

int CmdPorts(const TCliArgs& Args, std::ostream& Out, std::ostream& Err);
int CmdActionList(std::ostream& Out);
// Reads a recorder file and writes it as comma-separated values (to OutFile, or the output).
int CmdExport(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err);
// Prints what differs between two sets of settings, each a configuration file, "ecu" (read from
// the connected ECU) or "factory" (the factory settings of the other side's fuel). 0: equal, 1:
// they differ, 2: a side could not be read.
int CmdDiff(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err);
// Connects and runs one of the commands that talk to the device.
int RunDeviceCommand(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err);

// The ECU action called `Name` (its enumeration name without "doACT_APP_"), or nothing.
std::optional<int> ActionByName(const QString& Name);
QStringList ActionNames();

// The text the tool prints for a variable's value: as configuration files write it where they
// can hold the variable, else its plain value.
QString ValueText(const TVariable& Variable);

// Sets `Variable` from `Text` written as configuration files write values. Returns the reason
// when the text is not such a value or the value is outside what the ECU can hold (the
// variable may then hold another value).
std::optional<QString> AssignValueText(TVariable& Variable, const QString& Text);

} // namespace w5::cli
