#pragma once
// What the ECU's data model needs to know of the module that owns it and of the program around
// it. The ECU module implements it; tests implement it with plain fields.

#include <QString>
#include <cstdint>

namespace w5 {

class IDevStateContextW5 {
public:
    virtual ~IDevStateContextW5() = default;
    // The connected ECU is this module's device and runs a firmware the program supports.
    virtual bool GetModuleCompatible() const = 0;
    // A firmware update is running: readings are not the application's.
    virtual bool FirmwareUpdateInProgress() const = 0;
    // The gas-injector efficiency test drives the injectors: readings are not normal ones.
    virtual bool GasInjectorsTestActive() const = 0;
    // The ECU application's release letter as displayed (for example "d"); empty while unknown.
    virtual QString ReleaseVersion() const = 0;
    // A packed PC date and time as text ("2015-03-07 14:25").
    virtual QString DecodeTimeAndDateStr(uint32_t Value) const = 0;
};

// Release letters compare as upper-case texts: "D" enables the fields of B, C and D.
inline bool ReleaseAtLeast(const QString& Release, const QString& Minimum) {
    return Release.toUpper().compare(Minimum.toUpper()) >= 0;
}

} // namespace w5
