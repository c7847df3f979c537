#pragma once
// The bootloader's state on the PC side: what its test answer names (its own version and the
// application family it accepts) and its information bits. The UI state holds the same variables
// and three read-only views of the information bits.

#include "variables/variable_list.h"

namespace w5 {

class TDevStateBootloader : public TBaseDevState {
public:
    explicit TDevStateBootloader(TGlobalDevState* AParent);

    // The variable of this name ("Name" or "Section:Name"); raises when there is none.
    TVariable* V(const QString& Name) const;

    TVariable* TestBootMainVersion() const { return FTestBootMainVersion; }
    TVariable* TestBootReleaseVersion() const { return FTestBootReleaseVersion; }
    TVariable* TestCompatibleApplicationFamily() const { return FTestCompatibleApplicationFamily; }
    TVariable* BootInfoBitOptions() const { return FBootInfoBitOptions; }

private:
    TVariable* FTestBootMainVersion;
    TVariable* FTestBootReleaseVersion;
    TVariable* FTestCompatibleApplicationFamily;
    TVariable* FBootInfoBitOptions;
};

class TUIStateBootloader : public TDevStateBootloader {
public:
    TUIStateBootloader(TGlobalDevState* AParent, TDevStateBootloader* DevState);

    TDevStateBootloader* DevState() const { return FDevState; }
    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }

    // Set: the bootloader holds no runnable application.
    TVariable* EmergencyActive() const { return FEmergencyActive; }
    TVariable* EmergencyAct_USER() const { return FEmergencyAct_USER; }
    TVariable* EmergencyAct_CRC() const { return FEmergencyAct_CRC; }

private:
    TDevStateBootloader* FDevState;
    TVariable* FEmergencyActive;
    TVariable* FEmergencyAct_USER;
    TVariable* FEmergencyAct_CRC;
};

} // namespace w5
