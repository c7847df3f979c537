#pragma once
// Settings backups: before a step that overwrites the settings of the connected devices (loading
// a file into them, factory settings, a firmware update, clearing maps) the program reads the
// devices' settings afresh and saves them as a configuration file named after the moment and the
// reason, in the backups folder of the user's data folder. The newest BackupsKept files of each
// ECU (by its serial number) stay; older backups of that ECU are deleted, so a workshop's many
// cars do not push each other's backups out. Files of other names in the folder are never touched.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace w5 {

class IConfigFileLogic;

constexpr int BackupsKept = 20;

struct TBackupResult {
    QString Path;  // the backup file; empty when none was made
    QString Error; // why a backup was due and could not be made; empty otherwise
};

// Saves the connected devices' settings before the step `Reason` (a short word of lower-case
// letters and dashes, part of the file name: "load", "factory-settings"). No backup and no error
// when the logic names no backups folder or no device is connected (nothing would be overwritten).
TBackupResult BackupSettings(IConfigFileLogic& Logic, const QString& Reason);

// When a backup was due and failed: asks whether to go on without one (default No). True when
// there is a backup, none was due, or the user agrees.
bool ProceedAfterBackup(const TBackupResult& Backup);
// Once the step is done: a message naming the backup file; nothing when there is none.
void ReportBackup(const TBackupResult& Backup);

// The backups in `Folder`, oldest first.
QStringList BackupFiles(const QString& Folder);

// One backup as the Backups window lists it.
struct TBackupInfo {
    QString Path;
    QDateTime When;       // from the file's name
    QString Reason;       // the step it was made before ("load", "factory-settings", ...)
    QString Serial;       // the ECU's serial number, from the file's header; empty when unknown
    QString ComputerCode; // the code of the computer that made it; empty in older backups
};
// The backups in `Folder`, newest first.
std::vector<TBackupInfo> ListBackups(const QString& Folder);
// The header fields of one backup (Path must name a backup file).
TBackupInfo BackupInfoOf(const QString& Path);

} // namespace w5
