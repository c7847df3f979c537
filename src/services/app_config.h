#pragma once
// The program's own settings: the folders it finds and keeps its files in, and the user's
// preferences that survive between runs in an INI file. It knows nothing of devices.
//
// Folders: the settings file lives in <config folder>/<product>/ (for example
// ~/.config/ZEL/w5-workshop.ini), the user's files in <documents>/<product> Data/ with Database
// and Icons under it; without those base folders everything falls back to the program's folder.

#include "services/ini_file.h"
#include "platform/folders.h"

#include <QMap>
#include <QString>
#include <atomic>

#include <cstdint>
#include <functional>

namespace w5 {

class TCommon;

enum TAppHintsStyle { APP_HINTS_DISABLED, APP_HINTS_SHORT, APP_HINTS_EXTENDED };

class TConfig {
public:
    // Sets up translation under the program's text domain with English as the source language.
    explicit TConfig(TCommon& common);

    // Fixes every folder and the INI path. `userFolders` and `programFile` default to the
    // platform's; tests pass their own.
    void Init(const QString& productName, const TUserFolders& userFolders = StandardUserFolders(),
              const QString& programFile = ProgramFilePath());
    void LoadIniFile();
    // Writes the settings back; reports a file that cannot be created or is read-only in a message
    // box and then writes nothing. Returns true when the file was written.
    bool SaveIniFile();

    static uint32_t IntToPort(int64_t num) { return num >= 2 && num <= UINT32_MAX ? static_cast<uint32_t>(num) : 1; }
    QString AppRelativeBaseFileName(const QString& fileName) const { return FDefaultResourceDir + QLatin1Char('_') + fileName; }

    // Switches how hints are shown; throws std::invalid_argument for a value outside the enumeration.
    void ChangeHintStyle(TAppHintsStyle style);
    TAppHintsStyle HintStyle() const { return FHintStyle; }
    // Installed by the user interface: shows or hides hints and the long hint texts.
    std::function<void(bool hintsOn, bool extended)> OnHintStyleChanged;

    QString ProductName() const { return FProductName; }
    QString DefaultIniPath() const { return FDefaultIniPath; }
    QString IniFilePath() const { return FIniFile; }
    QString ProgramDataDir() const { return FDataDir; }
    void SetProgramDataDir(const QString& dir) { FDataDir = dir; }
    QString DatabaseDir() const { return FDatabaseDir; }
    // Where the settings of a device are saved before a step that overwrites them: "backups" in
    // the user's data folder as Init fixed it (a file dialog moving ProgramDataDir does not move it).
    QString BackupsDir() const { return FBackupsDir; }
    QString DefaultCarIconsPath() const { return FDefaultCarIconsPath; }
    QString LocalCarIconsPath() const { return FLocalCarIconsPath; }
    QString DefaultDataDir() const { return FDefaultDataDir; }
    QString DefaultResourceDir() const { return FDefaultResourceDir; }

    uint32_t ComPortNumber() const { return FComPortNumber.load(); }
    void SetComPortNumber(uint32_t v) { FComPortNumber = v; }
    bool OfflineMode() const { return FOfflineMode; }
    void SetOfflineMode(bool v) { FOfflineMode = v; }
    QString Language() const { return FLanguage; }
    void SetLanguage(const QString& v) { FLanguage = v; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v) { FAutoSave = v; }
    bool AutoSaveOverride() const { return FAutoSaveOverride; }
    void SetAutoSaveOverride(bool v) { FAutoSaveOverride = v; }
    bool CheckVersionUpdate() const { return FCheckVersionUpdate; }
    void SetCheckVersionUpdate(bool v) { FCheckVersionUpdate = v; }
    bool MultiplierOnModel() const { return FMultiplierOnModel; }
    void SetMultiplierOnModel(bool v) { FMultiplierOnModel = v; }
    bool PosCenter() const { return FPosCenter; }
    void SetPosCenter(bool v) { FPosCenter = v; }
    int32_t PosTop() const { return FPosTop; }
    void SetPosTop(int32_t v) { FPosTop = v; }
    int32_t PosLeft() const { return FPosLeft; }
    void SetPosLeft(int32_t v) { FPosLeft = v; }
    bool Maximized() const { return FMaximized; }
    void SetMaximized(bool v) { FMaximized = v; }
    // Kept in memory only: every run starts with the standard view.
    int32_t WindowView() const { return FWindowView; }
    void SetWindowView(int32_t v) { FWindowView = v; }
    bool ShowExtraHints() const { return FShowExtraHints; }
    void SetShowExtraHints(bool v) { FShowExtraHints = v; }

    // The serial port numbering: COM number -> port identity (a /dev/serial/by-id/ link or a
    // device path), kept in the INI file's [Ports] section.
    QMap<int, QString> PortTable() const { return FPortTable; }
    void SetPortTable(const QMap<int, QString>& table) { FPortTable = table; }

private:
    TCommon& FCommon;
    TAppHintsStyle FHintStyle = APP_HINTS_EXTENDED;
    QString FProductName;
    QString FDefaultIniPath;
    QString FIniFile;
    QString FDataDir;
    QString FDatabaseDir;
    QString FBackupsDir;
    QString FDefaultCarIconsPath;
    QString FLocalCarIconsPath;
    QString FDefaultDataDir;
    QString FDefaultResourceDir;
    std::atomic<uint32_t> FComPortNumber{1}; // set by the search and the worker, shown by the user-interface thread
    bool FOfflineMode = false;
    QString FLanguage;
    bool FAutoSave = true;
    bool FAutoSaveOverride = false;
    bool FCheckVersionUpdate = true;
    bool FMultiplierOnModel = true;
    bool FPosCenter = true;
    int32_t FPosTop = 0;
    int32_t FPosLeft = 0;
    bool FMaximized = false;
    int32_t FWindowView = 0;
    bool FShowExtraHints = true;
    QMap<int, QString> FPortTable;
};

} // namespace w5
