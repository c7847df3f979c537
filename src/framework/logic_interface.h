#pragma once
// The narrow view the device side has of the application logic and of the recorder. The GUI's
// logic implements it; so do the command-line tool and test fixtures, so the manager and the
// modules run without any window.

#include "variables/sections.h"

#include <QString>
#include <cstdint>

namespace w5 {

class TGlobalUIState;

// The standard choices of the brand's sensor and injector lists, which standard settings put in
// place of the ECU's own.
struct TStandardSensorTypes {
    uint8_t GasInjectorType = 0;
    uint8_t ReducerTempSensorType = 0;
    uint8_t GasLevelSensorType = 0;
};

class IApplicationLogic {
public:
    virtual ~IApplicationLogic() = default;

    // The UI state the logic owns; the manager mirrors the device state into it.
    virtual TGlobalUIState* UIState() = 0;
    // Switch to COM port `Num` and, when `AutoOpen`, open it and identify the device.
    virtual void InitPort(uint32_t Num, bool AutoOpen) = 0;
    // Enable, disable and re-parent the modules for the device that answered.
    virtual void ReconfigureModules(const QString& ModuleName, bool ShortSelectDevice) = 0;
    // Every section of `Sections` (empty: all) back to its defaults.
    virtual void SetStandardSettings(const TSectionNames& Sections) = 0;
    // A search or connection attempt found the bootloader instead of the application.
    virtual void SetSearchBootloaderModeWarning() = 0;
    // Failed connection attempts are not counted in production use.
    virtual bool ProductionVersion() const = 0;
    // Repaint the status labels; called on the user-interface thread only.
    virtual void ShowStatusLabels() = 0;
    // The one-time warranty warning may be shown again (a new device answered).
    virtual void AllowWarrantyWarningAgain() = 0;
    // True on the thread that owns the windows.
    virtual bool IsMainThread() const = 0;
    // The serial number of the device just identified; empty when it has none to give.
    virtual QString DeviceSerialNumber() const { return {}; }

    // --- section copies between the device state and the UI state, which device modules make
    // around every request. The defaults copy through UIState(); the GUI's logic also marks the
    // bindings of the section for refresh when asked to.
    virtual void CopyFromDevState(TSectionName Section, TVariableCopyOptions CopyOptions);
    virtual void CopyToDevState(TSectionName Section, TVariableCopyOptions CopyOptions);
    // Each section of the set in enumeration order.
    void CopySectionsFromDevState(const TSectionNames& Sections, TVariableCopyOptions CopyOptions);
    void CopySectionsToDevState(const TSectionNames& Sections, TVariableCopyOptions CopyOptions);

    // The program runs with the OBD adapter alone, without a gas ECU (fewer recorder channels).
    virtual bool AdapterStandaloneMode() const { return false; }
    // The brand's standard sensor and injector types; false when there is no brand table (a
    // headless tool), and standard settings then leave those three settings as they are.
    virtual bool StandardSensorTypes(TStandardSensorTypes& Types) const { return false; }
};

// What the communication cycle needs of the data recorder: one sample per step while recording.
class IRecorderSink {
public:
    virtual ~IRecorderSink() = default;
    virtual bool Recording() const = 0;
    virtual void AddSample() = 0;
};

} // namespace w5
