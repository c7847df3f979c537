#pragma once
// A gas ECU's device state and UI state merged into global lists the way the program builds
// them, with a context whose answers each test sets.

#include "devices/ecu/dev_state_context.h"
#include "devices/ecu/ui_state.h"

#include <gtest/gtest.h>

namespace w5::test {

struct TContextStub : IDevStateContextW5 {
    bool compatible = true, updating = false, injTest = false;
    QString release = QStringLiteral("A");
    bool GetModuleCompatible() const override { return compatible; }
    bool FirmwareUpdateInProgress() const override { return updating; }
    bool GasInjectorsTestActive() const override { return injTest; }
    QString ReleaseVersion() const override { return release; }
    QString DecodeTimeAndDateStr(uint32_t v) const override { return QStringLiteral("packed %1").arg(v, 0, 16); }
};

class EcuStates : public ::testing::Test {
protected:
    EcuStates() {
        ui.Merge(true);
        ui.Merge(false);
        uiGlobal.SyncEvents(devGlobal);
    }

    TContextStub ctx;
    TGlobalDevState devGlobal;
    TGlobalUIState uiGlobal;
    TDevStateW5 dev{&devGlobal, &ctx};
    TUIStateW5 ui{&uiGlobal, &dev, &ctx};
};

inline TBytes Bytes(std::initializer_list<int> b) {
    TBytes r;
    for (int x : b) r.push_back(static_cast<uint8_t>(x));
    return r;
}

} // namespace w5::test
