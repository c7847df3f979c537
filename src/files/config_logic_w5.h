#pragma once
// The configuration-file side of a gas ECU program without windows: the command-line tool and the
// build's default-file tool. It writes and checks headers and chooses variables exactly as the
// desktop program's logic does (both call config_header.h), and writes loaded settings through
// the manager like it.

#include "files/config_file.h"
#include "framework/logic_interface.h"

namespace w5 {

class TManager;

class TConfigFileLogicW5 : public IConfigFileLogic {
public:
    // `Logic` owns the UI state; `BackupsFolder` empty: no backups.
    TConfigFileLogicW5(IApplicationLogic& Logic, TManager& Manager, QString BackupsFolder = {});

    TGlobalUIState* UIState() override { return FLogic.UIState(); }
    void SetStandardSettings(const TSectionNames& Sections) override { FLogic.SetStandardSettings(Sections); }
    TManager* DeviceManager() override { return &FManager; }
    QString BackupsFolder() const override { return FBackupsFolder; }

    void WriteConfigHeader(TIniFile& Ini) override;
    bool SkipVariableWhileSaving(const QStringList& Versions, const TVariable& Variable) override;
    bool ReadConfigHeader(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) override;
    void WriteLoadedSettingsToDevice(TDataTransferOptions Options) override;

private:
    IApplicationLogic& FLogic;
    TManager& FManager;
    QString FBackupsFolder;
};

// Before all settings are written: the engine back on petrol at once and the error memory
// cleared, so the ECU does not switch fuel or report errors while its settings change. Nothing
// without a compatible ECU.
void SetNeutralDeviceStateW5(TManager& Manager);

// The default configuration files of the Resource folder.
enum TDefaultFuel : uint8_t { dfLPG, dfCNG };
QString DefaultConfigFileName(TDefaultFuel Fuel);
// The factory settings of the fuel `ConfigFuelType` (the ECU's value: 2 CNG, else LPG): the
// default configuration file in the Resource folder.
QString FactorySettingsFile(int ConfigFuelType);
// The value of ConfigFuelType for each fuel.
int DefaultConfigFuelType(TDefaultFuel Fuel);

} // namespace w5
