/*
 * Makes, lists and prunes settings backups. BackupSettings reads every compatible module afresh
 * under the manager's atomic section and gives up, with an error, when the ECU leaves blocks
 * unread or the device stops answering. It then names the file from the current moment and the
 * reason, writes the device-state contents plus the computer code, logs the file and prunes the
 * folder. BackupFiles keeps only names matching the pattern, sorted by name and so oldest first.
 * ListBackups and Prune walk that list from its newest end, and BackupInfoOf takes the moment and
 * reason from the name and the serial and computer code from the header.
 */
#include "files/backups.h"

#include "devices/ecu/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "framework/manager.h"
#include "platform/pc_identity.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "text/format.h"
#include "text/translation.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <mutex>

namespace w5 {

namespace {

// 2026-12-13_16-05-09-123_load.ddf: the names sort in the order the backups were made.
const QRegularExpression& BackupName() {
    static const QRegularExpression name(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}_[a-z0-9-]+\\.ddf$"));
    return name;
}

// Lower-cases the reason and turns each run of other characters into one dash, so "Factory
// Settings" gives "factory-settings". An empty reason gives "backup".
QString SafeReason(const QString& Reason) {
    QString r = Reason.toLower();
    r.replace(QRegularExpression(QStringLiteral("[^a-z0-9-]+")), QStringLiteral("-"));
    return r.isEmpty() ? QStringLiteral("backup") : r;
}

// The Info section of a configuration file: its first lines, read without the rest.
TIniFile HeaderOf(const QString& Path) {
    TIniFile ini;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return ini;
    QString text;
    // Reads at most 64 lines of up to 1024 bytes each. It stops at the first section header after
    // line one, so the Info section must open the file.
    for (int lines = 0; lines < 64 && !file.atEnd(); ++lines) {
        const QString line = QString::fromUtf8(file.readLine(1024));
        if (lines > 0 && line.startsWith(QLatin1Char('['))) break;
        text += line;
    }
    ini.LoadFromText(text);
    return ini;
}

const QString InfoSection = QStringLiteral("Info");

// The newest BackupsKept of each ECU stay.
void Prune(const QString& Folder) {
    const QStringList files = BackupFiles(Folder);
    QHash<QString, int> kept;
    // Walks the backups newest first and counts them per serial. With BackupsKept at 20, the 21st
    // newest backup of an ECU and every older one are removed. Backups without a serial share one
    // count.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QString path = QDir(Folder).filePath(*it);
        if (++kept[BackupInfoOf(path).Serial] > BackupsKept) QFile::remove(path);
    }
}

} // namespace

bool ProceedAfterBackup(const TBackupResult& Backup) {
    if (Backup.Error.isEmpty()) return true;
    return Common && Common->YesNoQuestion(Gettext("The settings of the device could not be saved to a backup file:") +
                                               QStringLiteral("\r\n") + Backup.Error + QStringLiteral("\r\n\r\n") +
                                               Gettext("Continue without a backup?"),
                                           QString(), false, true);
}

void ReportBackup(const TBackupResult& Backup) {
    if (Backup.Path.isEmpty() || !Common) return;
    Common->InformationMessage(Gettext("The settings the device had before were saved to:") +
                               QStringLiteral("\r\n\r\n") + Backup.Path);
}

QStringList BackupFiles(const QString& Folder) {
    QStringList names = QDir(Folder).entryList({QStringLiteral("*.ddf")}, QDir::Files, QDir::Name);
    names.removeIf([](const QString& n) { return !BackupName().match(n).hasMatch(); });
    return names;
}

TBackupInfo BackupInfoOf(const QString& Path) {
    TBackupInfo info;
    info.Path = Path;
    const QString name = QFileInfo(Path).fileName();
    // The first 23 characters hold the moment. mid(24) skips the underscore after them.
    info.When = QDateTime::fromString(name.left(23), QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    info.Reason = name.mid(24).chopped(4); // between the moment and ".ddf"
    const TIniFile header = HeaderOf(Path);
    info.Serial = header.ReadString(InfoSection, QStringLiteral("Version")).trimmed();
    info.ComputerCode = header.ReadString(InfoSection, QStringLiteral("ComputerCode")).trimmed();
    return info;
}

std::vector<TBackupInfo> ListBackups(const QString& Folder) {
    std::vector<TBackupInfo> list;
    const QStringList files = BackupFiles(Folder);
    for (auto it = files.crbegin(); it != files.crend(); ++it) list.push_back(BackupInfoOf(QDir(Folder).filePath(*it)));
    return list;
}

TBackupResult BackupSettings(IConfigFileLogic& Logic, const QString& Reason) {
    TBackupResult result;
    const QString folder = Logic.BackupsFolder();
    TManager* manager = Logic.DeviceManager();
    // No folder, no manager or no compatible device gives an empty result with no error, so
    // ProceedAfterBackup lets the step go on.
    if (folder.isEmpty() || !manager || !manager->DeviceCompatible()) return result;

    TSectionNames sections;
    QStringList versions;
    {
        // What the devices hold now: the maps grow while the engine runs, and a block the
        // identification could not read holds standard values until it is read.
        std::lock_guard atomic(manager->AtomicSection());
        for (TBaseModule* m : manager->ModuleList())
            if (m->ModuleCompatible()) m->ReadInitParameters();
        if (TModuleW5* ecu = EcuModule(*manager); ecu && !ecu->UnreadBlocks().isEmpty()) {
            result.Error = Format(Gettext("The ECU did not give its %s."), {ecu->UnreadBlocks().join(QStringLiteral(", "))});
            return result;
        }
        // Checked again after the reads, since the device may have stopped answering while they
        // ran.
        if (!manager->DeviceCompatible()) {
            result.Error = Gettext("The device stopped answering.");
            return result;
        }
        sections = manager->PrepareFileSections();
        versions = ConfigVersions(*manager);
    }

    if (!QDir().mkpath(folder)) {
        result.Error = Format(Gettext("Cannot create the folder %s."), {folder});
        return result;
    }
    QDateTime when = QDateTime::currentDateTime();
    QString path;
    // A backup already made in the same millisecond pushes the moment forward 1 ms per try. Names
    // stay unique and still sort in the order the backups were made.
    do {
        path = QDir(folder).filePath(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")) + QLatin1Char('_') +
                                     SafeReason(Reason) + QStringLiteral(".ddf"));
        when = when.addMSecs(1);
    } while (QFileInfo::exists(path));

    QString error;
    // From the device state: what the devices gave, not edits the user has not written yet.
    Logic.BeforeSaveConfig();
    TIniFile ini = ConfigFileContents(Logic, sections, versions, cvsDevState);
    // Which computer made it, for a workshop whose installers share the backups.
    ini.WriteString(InfoSection, QStringLiteral("ComputerCode"), GetSystemVolumeSerialNumberStr());
    if (!ini.SaveToFile(path, &error)) {
        result.Error = error;
        return result;
    }
    result.Path = path;
    if (Common) Common->HistoryLog(QStringLiteral("Backup"), Reason + QStringLiteral(": ") + path);
    // Pruning runs only after a successful save, so the new backup counts toward the limit and a
    // failed save deletes nothing.
    Prune(folder);
    return result;
}

} // namespace w5
