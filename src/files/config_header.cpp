/*
 * Writes and checks the Info section that opens every configuration file, and decides which
 * variables a file saved for given firmware releases leaves out. WriteConfigHeaderW5 writes the
 * device entry as three blank-separated words ending in a release, and ReadConfigHeaderW5 relies
 * on that shape, taking the second-last word as the device version. Version texts are ordered by
 * CompareVersionTexts through VersionParts, while device versions go through TFirmwareVersion.
 * Module lookups take the first module of the wanted type in the manager's list.
 */
#include "files/config_header.h"

#include "devices/adapter/module.h"
#include "devices/ecu/module.h"
#include "devices/obd/module.h"
#include "files/config_file.h"
#include "framework/firmware_version.h"
#include "framework/manager.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "text/format.h"
#include "text/translation.h"

#include <QDateTime>
#include <QLocale>

namespace w5 {

namespace {

// The section name shared by the header's writer and its reader.
const QString Info = QStringLiteral("Info");

// Without Common every question counts as no, so a header that needs one is refused.
bool Ask(const QString& Text, bool DefaultYes) {
    return Common && Common->YesNoQuestion(Text, QString(), DefaultYes, true);
}

// Without Common the warning is not shown, but the caller still refuses the file.
void Warn(const QString& Text) {
    if (Common) Common->WarningMessage(Text);
}

// A version text cut into runs of digits and runs of anything else.
struct TVersionPart {
    bool Number = false;
    QString Text; // digits without leading zeros, or upper-case text
};

// Example: " 2.01e" becomes "2.01E", then the parts "2" (number), "." (text), "1" (number, leading
// zero dropped) and "E" (text); "000" keeps one digit as "0".
std::vector<TVersionPart> VersionParts(const QString& Version) {
    std::vector<TVersionPart> parts;
    const QString v = Version.trimmed().toUpper();
    for (qsizetype i = 0; i < v.size();) {
        const bool digit = v[i].isDigit();
        qsizetype j = i;
        while (j < v.size() && v[j].isDigit() == digit) ++j;
        QString text = v.mid(i, j - i);
        if (digit) {
            while (text.size() > 1 && text.front() == QLatin1Char('0')) text.remove(0, 1);
        }
        parts.push_back({digit, text});
        i = j;
    }
    return parts;
}

// QString::compare may return any negative or positive size, so it is reduced to -1, 0 or 1.
int Sign(int x) { return (x > 0) - (x < 0); }

// "2.1" and 'E' give "2.1E", the version this program's header names and compares against.
QString ProgramDeviceVersion() {
    return QString::fromLatin1(EcuSupportedMainVersion) + QLatin1Char(EcuSupportedRelease);
}

} // namespace

// Example: "10.0" against "4.0" gives positive because "10" has more digits; "2.1" against "2.1E"
// gives negative because A ends first; "2.1" against "2.A" gives negative because a number sorts
// before text.
int CompareVersionTexts(const QString& A, const QString& B) {
    const std::vector<TVersionPart> a = VersionParts(A), b = VersionParts(B);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].Number != b[i].Number) return a[i].Number ? -1 : 1; // a number before any text
        if (a[i].Number) {
            // Digits compare by their count first, so no run is ever too long to compare.
            if (a[i].Text.size() != b[i].Text.size()) return a[i].Text.size() < b[i].Text.size() ? -1 : 1;
        }
        // For two digit runs of equal length, text order equals numeric order, since leading zeros
        // were removed.
        if (const int c = a[i].Text.compare(b[i].Text); c != 0) return Sign(c);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Parsing and ordering are left to TFirmwareVersion; only a positive result counts as newer.
bool NewerDeviceVersion(const QString& File, const QString& Program) {
    return CompareFirmwareVersions(TFirmwareVersion::Parse(File), TFirmwareVersion::Parse(Program)) > 0;
}

// The first TModuleW5 in the manager's list, or null when there is none.
TModuleW5* EcuModule(const TManager& Manager) {
    for (TBaseModule* m : Manager.ModuleList())
        if (auto* ecu = dynamic_cast<TModuleW5*>(m)) return ecu;
    return nullptr;
}

// The first TModuleAdapter in the manager's list, or null when there is none.
TModuleAdapter* AdapterModule(const TManager& Manager) {
    for (TBaseModule* m : Manager.ModuleList())
        if (auto* adapter = dynamic_cast<TModuleAdapter*>(m)) return adapter;
    return nullptr;
}

// Always two entries, ECU first and adapter second, so pair minimum versions in
// SkipVariableWhileSavingW5 match its length.
QStringList ConfigVersions(const TManager& Manager) {
    const TModuleW5* ecu = EcuModule(Manager);
    const TModuleAdapter* adapter = AdapterModule(Manager);
    return {ecu && ecu->GetModuleCompatible() ? ecu->Release().toUpper() : QString(),
            adapter && adapter->GetModuleCompatible() ? adapter->ReleaseLetter().toUpper() : QString()};
}

// Without an OBD module both flags are false, so only single-letter minimum versions can skip a
// variable.
bool SkipVariableWhileSavingWith(const TManager& Manager, const QStringList& Versions, const TVariable& Variable) {
    const TModuleOBD* obd = nullptr;
    for (TBaseModule* m : Manager.ModuleList())
        if ((obd = dynamic_cast<const TModuleOBD*>(m))) break;
    return SkipVariableWhileSavingW5(Versions, Variable, obd && obd->FUsedOBDwithW5, obd && obd->FUsedOBDwithAdapter);
}

// The adapter entry is empty, so pair minimum versions keep their variables, since no OBD flag is
// set here.
QStringList NewestConfigVersions() { return {QString(QLatin1Char(EcuSupportedRelease)), QString()}; }

// Falls back to "ZEL" when Common is missing or gives an empty name.
QString ConfigProductName() {
    const QString name = Common ? Common->DefaultProductName() : QString();
    return name.isEmpty() ? QStringLiteral("ZEL") : name;
}

// The trim keeps a missing product name or application type from leaving a blank at either end.
QString FirmwareVersionCaption(TModuleW5& Ecu) {
    TDeviceInfo& info = Ecu.Info();
    const QString product =
        (TIdentityW5::GetProductNameString(info.TesterProductName()->IntValue(), false) + QLatin1Char(' ') +
         TIdentityW5::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false))
            .trimmed();
    return Format("%s - %s: %s, %s, %s   |   %s %s, %s, %s",
                  {TDeviceInfo::GetProductFamilyString(info.BootCompatAppFamily()->IntValue()), product,
                   Ecu.GetAppFirmwareVersion(foFull), info.AppDateCompilation()->Formatted(),
                   info.AppTimeCompilation()->Formatted(), Gettext("Bootloader:"), Ecu.GetBootFirmwareVersion(bfoFull),
                   info.BootDateCompilation()->Formatted(), info.BootTimeCompilation()->Formatted()});
}

// Counts as connected only when the module reports itself compatible; otherwise the serial and
// compile keys are still written, but empty.
void WriteConfigHeaderW5(TIniFile& Ini, TModuleW5* Ecu, TModuleAdapter* Adapter) {
    const QString product = ConfigProductName();
    const bool connected = Ecu && Ecu->GetModuleCompatible();
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QString internalName = Common ? Common->InternalName() : QString();

    QString device, serial, compileDate, compileTime, firmware, firmwareInfo;
    if (connected) {
        TDeviceInfo& info = Ecu->Info();
        device = product + QLatin1Char(' ') + Ecu->GetAppFirmwareVersion(foFull);
        serial = Ecu->Identity().GetFullSN(true);
        compileDate = info.AppDateCompilation()->Formatted();
        compileTime = info.AppTimeCompilation()->Formatted();
        firmware = FirmwareVersionCaption(*Ecu);
        firmwareInfo = Ecu->Identity().GetFullInfo(fitApplication);
    } else {
        // No ECU gave its version: the file is for the ECU this program supports.
        device = product + QLatin1Char(' ') + ProgramDeviceVersion() + QStringLiteral(" r0");
        firmware = Gettext("(not connected)");
        firmwareInfo = Ecu ? Ecu->Identity().GetFullInfo(fitUnknown) : QString();
    }

    // Date and time follow the system locale; on load its presence alone matters, when Device is
    // missing.
    Ini.WriteString(Info, QStringLiteral("SaveDate"),
                    locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                        locale.toString(now.time(), QLocale::LongFormat));
    Ini.WriteString(Info, QStringLiteral("Device"), device);
    Ini.WriteString(Info, QStringLiteral("Version"), serial);
    Ini.WriteString(Info, QStringLiteral("CompileDate"), compileDate);
    Ini.WriteString(Info, QStringLiteral("CompileTime"), compileTime);
    Ini.WriteString(Info, QStringLiteral("Product"), product);
    Ini.WriteString(Info, QStringLiteral("SoftVersion"),
                    (Common ? Common->FileVersion() : QString()) + QLatin1Char(' ') + internalName);
    Ini.WriteString(Info, QStringLiteral("VersionSoftware"),
                    Format("%s, %s", {Common ? Common->FormatProgramVersion(pfoFull) : QString(), internalName}));
    Ini.WriteString(Info, QStringLiteral("VersionFirmware"), firmware);
    Ini.WriteString(Info, QStringLiteral("FirmwareInfo"), firmwareInfo);
    const bool adapter = Adapter && Adapter->GetModuleCompatible();
    Ini.WriteString(Info, QStringLiteral("VersionAdapter"),
                    adapter ? Adapter->GetAppFirmwareVersion(foFull) : Gettext("(not connected)"));
    Ini.WriteString(Info, QStringLiteral("AdapterInfo"), adapter ? Adapter->GetFullInfo(fitApplication) : QString());
}

// ProgramParts becomes, for example, "ZEL", "2.1E", "r*". FileParts is padded to three entries so
// the second-last index below exists even when the file has no Device entry.
bool ReadConfigHeaderW5(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) {
    const QString product = ConfigProductName();
    ProgramParts = (product + QLatin1Char(' ') + ProgramDeviceVersion() + QStringLiteral(" r*"))
                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (FileParts.size() < 3) FileParts << QString();
    const QString invalid = Gettext("Invalid configuration file format:") + QStringLiteral("\r\n\r\n");
    const QString continueText = Gettext("Continue?");
    const QString incompatible = Gettext("It may contain incompatible settings.");
    const QString mayNotLoad =
        Gettext("Some settings might not be loaded correctly and may not be supported by this program.");

    // A Device entry of fewer than three words is refused outright, with no question.
    const QString device = Ini.ReadString(Info, QStringLiteral("Device")).trimmed();
    if (!device.isEmpty()) {
        FileParts = device.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (FileParts.size() < 3) {
            Warn(invalid + Gettext("Incorrect device info."));
            return false;
        }
        // "ZEL 2.1D r4" is this product's; "ZELX 2.1D r4" is not.
        if (device != product && !device.startsWith(product + QLatin1Char(' ')) &&
            !Ask(Format("%s\r\n\r\n  %s\r\n\r\n%s\r\n%s",
                        {Gettext("Found configuration file for different product:"), device, incompatible, continueText}),
                 false))
            return false;
    } else {
        // Without Device, at least SaveDate or Product must exist. With SaveDate but no Product,
        // the user is asked, and yes is the default.
        const bool date = Ini.ValueExists(Info, QStringLiteral("SaveDate"));
        const bool named = Ini.ValueExists(Info, QStringLiteral("Product"));
        if (!date && !named) {
            Warn(invalid + Gettext("Missing product and device info."));
            return false;
        }
        if (!named && !(Common && Common->YesNoQuestion(
                                       Format("%s\r\n\r\n%s\r\n%s", {Gettext("Found configuration file for unknown product."),
                                                                     incompatible, continueText}),
                                       QString(), true)))
            return false;
    }

    // Example: "ZEL 2.2A r4" gives "2.2A", which is checked against "2.1E"; the default answer is
    // to go on.
    const QString fileVersion = FileParts[FileParts.size() - 2].toUpper();
    const QString programVersion = ProgramParts[ProgramParts.size() - 2].toUpper();
    if (NewerDeviceVersion(fileVersion, programVersion) &&
        !Ask(Format("%s [%s]\r\n%s [%s]\r\n\r\n%s\r\n%s",
                    {Gettext("* Selected file contains settings for newer version of device:"), fileVersion,
                     Gettext("* This program supports only version:"), programVersion, mayNotLoad, continueText}),
             true))
        return false;

    // SoftVersion holds the file version and the build name separated by a blank, as
    // WriteConfigHeaderW5 writes them. The question is asked when either is above the running
    // program's; the check is skipped when the key is missing or Common is absent.
    const QString soft = Ini.ReadString(Info, QStringLiteral("SoftVersion")).trimmed();
    if (!soft.isEmpty() && Common) {
        const qsizetype blank = soft.indexOf(QLatin1Char(' '));
        const QString version = blank < 0 ? soft : soft.left(blank);
        const QString build = blank < 0 ? QString() : soft.mid(blank + 1).trimmed();
        const bool newer = CompareVersionTexts(version, Common->FileVersion()) > 0 ||
                           (!build.isEmpty() && CompareVersionTexts(build, Common->InternalName()) > 0);
        if (newer && !Ask(Format("%s [%s %s]\r\n\r\n%s\r\n%s",
                                 {Gettext("* Selected file contains settings saved in newer program:"), version, build,
                                  mayNotLoad, continueText}),
                          true))
            return false;
    }
    return true;
}

// Comparisons are plain text order. Example: minimum "E" with Versions[0] "D" skips the variable;
// an empty ECU release sorts below any letter, so with no ECU connected such variables are also
// left out.
bool SkipVariableWhileSavingW5(const QStringList& Versions, const TVariable& Variable, bool ObdWithEcu,
                               bool ObdWithAdapter) {
    const QString minimum = Variable.MinimumVersion().toUpper();
    if (minimum.isEmpty()) return false;
    if (minimum.size() == 1) return Versions.value(0).toUpper() < minimum;
    // Example: "E/B" must have one part per entry of Versions. When both flags are set the ECU
    // part decides, because it is checked first; with neither set the variable is kept.
    const QStringList parts = minimum.split(QLatin1Char('/'));
    if (parts.size() != Versions.size())
        throw EConfigFileError(QStringLiteral("Unsupported length of AppRelease in SkipVariableWhileSaving"));
    if (ObdWithEcu) return Versions[0].toUpper() < parts[0];
    if (ObdWithAdapter) return Versions[1].toUpper() < parts[1];
    return false;
}

} // namespace w5
