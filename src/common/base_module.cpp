/*
 * Binds a module to its protocol and the manager. The module registers with the manager on
 * creation and leaves on destruction. Its SetModuleCompatible is installed as the protocol's
 * compatibility callback, so the protocol's verdict reaches the module's flag and, for a module
 * without parent, the manager's. Compatibility as read also needs the module to be enabled and its
 * parent, or else the manager, to be compatible.
 */
#include "common/base_module.h"

#include "common/manager.h"

namespace w5 {

TBaseModule::TBaseModule(TBaseProtocol* AProtocol, TGlobalDevState*, TGlobalUIState*) {
    SetProtocol(AProtocol);
    if (Manager) Manager->AddModule(this);
}

TBaseModule::~TBaseModule() {
    // The callback is cleared only while it is still this module's own binding.
    if (FProtocol && FProtocol->SetDeviceCompatible() ==
                         TSetDeviceCompatibleEvent::Bind(this, &TBaseModule::SetModuleCompatible))
        FProtocol->SetSetDeviceCompatible(nullptr);
    if (Manager) Manager->RemoveModule(this);
}

void TBaseModule::SetProtocol(TBaseProtocol* Value) {
    if (!Value) return;
    const auto mine = TSetDeviceCompatibleEvent::Bind(this, &TBaseModule::SetModuleCompatible);
    // A protocol whose callback is bound to a different module is refused; binding the same module
    // again is allowed.
    if (Value->SetDeviceCompatible() && !(Value->SetDeviceCompatible() == mine))
        throw EModuleError(QStringLiteral(
            "Unable to use a protocol with initialized SetDeviceCompatible (protocol used in another module)"));
    FProtocol = Value;
    FProtocol->SetSetDeviceCompatible(mine);
}

bool TBaseModule::GetModuleCompatible() const {
    if (!Enabled()) return false;
    const bool upstream = FParent ? FParent->ModuleCompatible() : (Manager && Manager->DeviceCompatible());
    return upstream && FModuleCompatible.load();
}

void TBaseModule::SetModuleCompatible(bool Value) {
    // Only a real change goes further, and only a top module outside offline mode passes it to the
    // manager.
    if (FModuleCompatible.exchange(Value) == Value) return;
    if (!FParent && Manager && !Manager->OffLineMode()) Manager->SetDeviceCompatible(Value);
}

void TBaseModule::ModuleDetected() {
    if (Manager && Manager->Logic()) Manager->Logic()->ReconfigureModules(GetModuleName(), false);
}

bool TBaseModule::SkipBecauseOfError(bool& ReadResult, bool IsErrorFrame) {
    if (IsErrorFrame) ReadResult = false;
    if (ReadResult) return false;
    if (Manager) Manager->RegisterSessionCommandFailure();
    // While the device is not compatible, bytes still waiting to be received are dropped; a
    // failure to clear them is ignored.
    if (Manager && !Manager->DeviceCompatible()) {
        try {
            Manager->ComPort().ClearBuffer(cbRxOnly);
        } catch (...) {
        }
    }
    return true;
}

} // namespace w5
