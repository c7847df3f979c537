#pragma once
// The header of the gas ECU family's configuration files (the Info section), the check of a
// file's header before it is loaded, the firmware releases that decide which variables a file
// holds, and version comparison.

#include <QString>
#include <QStringList>

namespace w5 {

class TIniFile;
class TManager;
class TModuleAdapter;
class TModuleW5;
class TVariable;

// The newest ECU application this program was made for: main version and release letter. A file
// saved from a newer one gets the newer-device question. (The program's own version number is
// its own and says nothing about the ECU's.)
inline constexpr const char* EcuSupportedMainVersion = "2.1";
inline constexpr char EcuSupportedRelease = 'E';

// Compares two version texts part by part: runs of digits as numbers ("10.0" is above "4.0"),
// everything else as upper-case text ("F" above "E"); a text that goes on where the other ends is
// above it. Negative, zero or positive.
int CompareVersionTexts(const QString& A, const QString& B);

// Whether device version `File` ("2.2A") is newer than `Program` ("2.1E"): its numbers are above,
// or its release letter is.
bool NewerDeviceVersion(const QString& File, const QString& Program);

// The gas ECU module among the manager's modules, or none.
TModuleW5* EcuModule(const TManager& Manager);
// The OBD adapter module among the manager's modules, or none.
TModuleAdapter* AdapterModule(const TManager& Manager);

// Whether `Variable` is left out of a file saved for `Versions` (ConfigVersions): the skip rule
// below, with the OBD function's version pairs decided by the way the manager's OBD module is
// attached now.
bool SkipVariableWhileSavingWith(const TManager& Manager, const QStringList& Versions, const TVariable& Variable);

// The release texts configuration files are saved with: the connected ECU's release letter and
// the adapter's, upper case, each empty when its device is not connected.
QStringList ConfigVersions(const TManager& Manager);
// The releases of the newest firmware this program knows: a file saved with them holds everything.
QStringList NewestConfigVersions();

// The product name files carry: the program's ("ZEL").
QString ConfigProductName();

// Writes the Info section: save date, device and program versions, and the product information
// texts. `Ecu` may be none or not connected; the device is then named by the version this program
// supports. `Adapter`, when connected, gives the adapter's version and information texts.
void WriteConfigHeaderW5(TIniFile& Ini, TModuleW5* Ecu, TModuleAdapter* Adapter = nullptr);
// The connected ECU's firmware as the product information and file headers show it: family,
// product, application version and compile time, and the bootloader's.
QString FirmwareVersionCaption(TModuleW5& Ecu);

// Checks a file's Info section before loading: a missing or malformed device entry is refused
// with a warning; another product, a newer device and a newer program each ask whether to go on.
// `ProgramParts` and `FileParts` receive the two device version texts split at blanks.
bool ReadConfigHeaderW5(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts);

// Whether the connected firmware lacks `Variable`: its minimum version names a later ECU release
// than Versions[0] ("E" against "D"); "ECU/adapter" pairs decide by the way the OBD module is
// attached (`ObdWithEcu`, `ObdWithAdapter`). Raises EConfigFileError for a minimum version of
// another form.
bool SkipVariableWhileSavingW5(const QStringList& Versions, const TVariable& Variable, bool ObdWithEcu = false,
                               bool ObdWithAdapter = false);

} // namespace w5
