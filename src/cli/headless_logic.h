#pragma once
// The application logic of a program without windows: it owns the UI state the device side copies
// into, switches ports through the manager, applies the standard settings on identification, and
// answers everything that would need a window with "nothing to do". The manager and the modules
// cannot tell it from the GUI's logic.

#include "framework/logic_interface.h"
#include "variables/variable_list.h"

#include <atomic>

namespace w5 {

class THeadlessLogic : public IApplicationLogic {
public:
    TGlobalUIState* UIState() override { return &FUIState; }
    void InitPort(uint32_t Num, bool AutoOpen) override;
    void ReconfigureModules(const QString& ModuleName, bool ShortSelectDevice) override {}
    void SetStandardSettings(const TSectionNames& Sections) override;
    void SetSearchBootloaderModeWarning() override { FBootloaderWarning = true; }
    bool ProductionVersion() const override { return false; }
    void ShowStatusLabels() override {}
    void AllowWarrantyWarningAgain() override {}
    // No thread owns windows here.
    bool IsMainThread() const override { return false; }

    // A search or connection attempt met the bootloader; read and cleared.
    bool TakeBootloaderWarning() { return FBootloaderWarning.exchange(false); }

private:
    TGlobalUIState FUIState;
    std::atomic<bool> FBootloaderWarning{false};
};

} // namespace w5
