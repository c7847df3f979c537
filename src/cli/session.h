#pragma once
// One connection of the command-line tool: the device manager, the gas ECU's and the bootloader's
// protocols and modules, and the headless logic, wired exactly as the desktop program wires them. Connecting opens the
// port given, or searches every port with the one in use first, and runs the manager's own
// identification, which makes the module's initial reads.

#include "cli/headless_logic.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"

#include <QString>
#include <memory>
#include <ostream>

namespace w5 {

class TCliSession {
public:
    enum TConnectResult { crApplication, crBootloader, crNothing };
    // How often a port that answers is identified before the tool gives up on it.
    static constexpr int IdentifyAttempts = 4;

    TCliSession();
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    TManager& Mgr() { return FManager; }
    TModuleW5& Module() { return *FModule; }
    TModuleBootloader& BootModule() { return *FBootModule; }
    THeadlessLogic& Logic() { return FLogic; }

    // `PortSpec`: a device path or "COMn"; empty: search all ports, `PortInUse` (a COM number,
    // 0 for none) first. `Log` receives one line per port tried when `Verbose`.
    TConnectResult Connect(const QString& PortSpec, uint32_t PortInUse, bool Verbose, std::ostream& Log);
    // "COMn (device path)" of the port the device answered on.
    QString PortText() const;

private:
    TConnectResult Result() const;
    // `Expected`: the device should be on this port (named, or in use), so a failed identification
    // is tried again even when nothing answered.
    bool TryPort(uint32_t Number, bool Expected, bool Verbose, std::ostream& Log);

    THeadlessLogic FLogic;
    TManager FManager;
    TW5Protocol FProtocol;
    TW5Protocol FBootProtocol;
    std::unique_ptr<TModuleW5> FModule;
    // Last, as in the program: it answers only when the application does not.
    std::unique_ptr<TModuleBootloader> FBootModule;
};

} // namespace w5
