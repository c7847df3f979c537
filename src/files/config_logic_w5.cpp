/*
 * Implements the configuration-file logic for the windowless tools. UI-state and standard-settings
 * calls go to the application logic, and header and variable-skipping calls go to the shared
 * config_header helpers with the manager's ECU and adapter modules. Writing loaded settings raises
 * the manager's writing flag for the whole write, puts the ECU into a neutral state and then
 * writes all parameters. A destructor drops the flag, so it falls even when a step throws.
 */
#include "files/config_logic_w5.h"

#include "platform/folders.h"

#include "devices/ecu/module.h"
#include "files/config_header.h"
#include "framework/manager.h"
#include "services/common.h"

#include <mutex>

namespace w5 {

TConfigFileLogicW5::TConfigFileLogicW5(IApplicationLogic& Logic, TManager& Manager, QString BackupsFolder)
    : FLogic(Logic), FManager(Manager), FBackupsFolder(std::move(BackupsFolder)) {}

void TConfigFileLogicW5::WriteConfigHeader(TIniFile& Ini) {
    WriteConfigHeaderW5(Ini, EcuModule(FManager), AdapterModule(FManager));
}

bool TConfigFileLogicW5::SkipVariableWhileSaving(const QStringList& Versions, const TVariable& Variable) {
    return SkipVariableWhileSavingWith(FManager, Versions, Variable);
}

bool TConfigFileLogicW5::ReadConfigHeader(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) {
    return ReadConfigHeaderW5(Ini, ProgramParts, FileParts);
}

void TConfigFileLogicW5::WriteLoadedSettingsToDevice(TDataTransferOptions Options) {
    // While the flag is up, answers to the writes do not replace the values being written.
    struct TWriting {
        TManager& M;
        explicit TWriting(TManager& m) : M(m) { M.SetWritingSettingsToDevice(true); }
        ~TWriting() { M.SetWritingSettingsToDevice(false); }
    } writing(FManager);
    SetNeutralDeviceStateW5(FManager);
    FManager.WriteAllParameters(Options);
}

void SetNeutralDeviceStateW5(TManager& Manager) {
    TModuleW5* ecu = EcuModule(Manager);
    if (!ecu || !ecu->ModuleCompatible()) return;
    {
        // Each action runs in the manager's atomic section, and the section is released across the
        // pause between them.
        std::lock_guard atomic(Manager.AtomicSection());
        ecu->DoAction(doACT_APP_toPetrolImmediately);
    }
    // The injectors change over one by one; the error memory is cleared once they have.
    if (Common) Common->Sleep(250, 50);
    std::lock_guard atomic(Manager.AtomicSection());
    ecu->DoAction(doACT_APP_clearAllErrors);
}

QString DefaultConfigFileName(TDefaultFuel Fuel) {
    return Fuel == dfCNG ? QStringLiteral("Default_VESK_CNG.ddf") : QStringLiteral("Default_VESK_LPG.ddf");
}

int DefaultConfigFuelType(TDefaultFuel Fuel) { return Fuel == dfCNG ? 2 : 1; }

QString FactorySettingsFile(int ConfigFuelType) {
    // Only the value 2 selects the CNG file; 0, 1 or any other value gives Default_VESK_LPG.ddf.
    return ResourceDir() + DefaultConfigFileName(ConfigFuelType == DefaultConfigFuelType(dfCNG) ? dfCNG : dfLPG);
}

} // namespace w5
