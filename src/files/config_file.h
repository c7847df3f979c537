#pragma once
// Configuration files (.ddf): the settings of the connected devices as an INI text in the
// program's ordered dialect (services/ini_file.h). The Info section (the header) comes first,
// then one section per variable section, in the order in which the UI state's variable list
// first meets it; each key is a variable's name and each value its configuration text
// (variables/config_values.h), which reads back to the same raw bytes.
//
// Saving builds the whole text and writes it to a temporary file in the same folder, which then
// replaces the old file: a failed save leaves the old file as it was and says why.
//
// Loading reads the whole file into (variable, value) pairs and checks every value before
// anything changes. Only when the header, the keys and the values are accepted (the user agreeing
// wherever a question is due) are the devices' settings saved to a backup, the standard settings
// and then the file's values put into the UI state, and the values written to the devices
// through the modules' own writes, which send only blocks the devices gave in this session. A
// refused or cancelled load leaves the UI state as it was.
//
// The engine is shared by the program's logic (TBaseLogic::SaveConfig / LoadConfig), the
// command-line tool and the build's default-file tool; each gives it an IConfigFileLogic.

#include "framework/base_module.h"
#include "variables/errors.h"
#include "variables/sections.h"

#include <QString>
#include <QStringList>

namespace w5 {

class TGlobalUIState;
class TIniFile;
class TManager;
class TVariable;

// An internal inconsistency met while saving or loading (a variable without a section, with a
// section no file can name, of a class files cannot hold, a malformed minimum version).
class EConfigFileError : public EError {
public:
    using EError::EError;
};

// What configuration files need of the program's logic. The hooks have the logic's own names;
// a logic that does not override them writes no header and accepts no file.
class IConfigFileLogic {
public:
    virtual ~IConfigFileLogic() = default;

    // The UI state files are written from and read into.
    virtual TGlobalUIState* UIState() = 0;
    // Every section of `Sections` back to its standard values (UI state and modules).
    virtual void SetStandardSettings(const TSectionNames& Sections) = 0;
    // The manager of the devices the file goes to, for backups; none without devices.
    virtual TManager* DeviceManager() { return nullptr; }
    // The folder backups go to; empty: no backups are made.
    virtual QString BackupsFolder() const { return {}; }

    virtual void BeforeSaveConfig() {}
    virtual void WriteConfigHeader(TIniFile& Ini) {}
    // Whether the connected firmware (release texts in `Versions`) lacks `Variable`.
    virtual bool SkipVariableWhileSaving(const QStringList& Versions, const TVariable& Variable) { return false; }
    // Whether loading may go on; `ProgramParts` and `FileParts` receive the device version texts
    // of the program and of the file split at blanks.
    virtual bool ReadConfigHeader(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) {
        return false;
    }
    virtual void WriteLoadedSettingsToDevice(TDataTransferOptions Options) {}
    // The file was accepted and its values are in the UI state; they are written next.
    virtual void ConfigLoaded() {}
    // A load that changed nothing shows the UI state again.
    virtual void RefreshBoundControls() {}
    // With a preview asked for: what the devices hold now (`Now`) against the file (`File`), and
    // the installer picks what to write. `ToLoad` receives `Now` with the picked values of the
    // file. False: nothing is loaded (the installer cancelled).
    virtual bool ChooseSettingsToLoad(const TIniFile& Now, const TIniFile& File, const QString& FileName,
                                      TIniFile& ToLoad);
    // Heard now and then while a file is read and checked, before any question: `Done` of
    // `Total` steps. False stops the load (the user cancelled it); nothing has changed then and
    // nothing more is said.
    virtual bool LoadProgress(qint64 Done, qint64 Total) { return true; }
};

// Where the values of a file come from: the UI state (what the program shows, the user's
// unwritten edits included) or its device-state twins (what the devices gave).
enum TConfigValueSource : uint8_t { cvsUIState, cvsDevState };

// The whole file text: the header, then every persistable variable of `Sections` that the
// connected firmware has. Raises EConfigFileError on an internal inconsistency.
TIniFile ConfigFileContents(IConfigFileLogic& Logic, const TSectionNames& Sections, const QStringList& Versions,
                            TConfigValueSource Source = cvsUIState);

// Saves the file (BeforeSaveConfig first). False with the reason in `Error` when it could not be
// written; the old file is then untouched.
bool SaveConfigFile(IConfigFileLogic& Logic, const QString& FileName, const TSectionNames& Sections,
                    const QStringList& Versions, QString* Error = nullptr, TConfigValueSource Source = cvsUIState);

struct TLoadConfigParams {
    TSectionNames Sections;      // the sections read; other sections of the file are ignored
    bool Silent = false;         // with NoLoadQuestion: no load question
    bool NoLoadQuestion = false;
    QString Question;            // the load question; empty: "Load configuration into device?"
    QStringList Versions;        // release texts of the connected firmware
    TDataTransferOptions Options{dtoAllOptions};
    bool ReportBackup = true;    // false: the caller shows the backup's path itself (no message box)
    QString BackupReason = QStringLiteral("load"); // the step the backup is named after
    // With a device connected: after the questions about the file, the difference report between
    // the device and the file stands in for the load question, and only what the installer keeps
    // ticked there is written (IConfigFileLogic::ChooseSettingsToLoad).
    bool Preview = false;
    // No device: the file's values go into the UI state for editing; nothing is backed up or
    // written (off-line editing of a file).
    bool IntoUIStateOnly = false;
};

struct TLoadConfigResult {
    bool Loaded = false;  // accepted, put into the UI state and written to the devices
    QString BackupPath;   // the backup saved before the write, if one was
    QString Refusal;      // why nothing changed (empty when it did)
};

TLoadConfigResult LoadConfigFile(IConfigFileLogic& Logic, const QString& FileName, const TLoadConfigParams& Params);

// Reads a configuration file's text into `Ini` (no questions, nothing checked against the
// program's settings); false with the reason in `Error` when it cannot be read or is far too large.
bool ReadConfigIni(const QString& FileName, TIniFile& Ini, QString& Error);

// The sections standard settings reset before a full load: all but the identity sections.
TSectionNames LoadResetSections();

} // namespace w5
