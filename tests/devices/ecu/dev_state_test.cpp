#include "devices/ecu/dev_state.h"
#include "devices/ecu/dev_state_context.h"

#include <gtest/gtest.h>

using namespace w5;

namespace {
struct Context : IDevStateContextW5 {
    bool compatible = true, updating = false, injTest = false;
    QString release = "A";
    bool GetModuleCompatible() const override { return compatible; }
    bool FirmwareUpdateInProgress() const override { return updating; }
    bool GasInjectorsTestActive() const override { return injTest; }
    QString ReleaseVersion() const override { return release; }
    QString DecodeTimeAndDateStr(uint32_t v) const override { return QString("date %1").arg(v); }
};
} // namespace

TEST(DevState, Creates) {
    Context ctx;
    TGlobalDevState global;
    TDevStateW5 dev(&global, &ctx);
    EXPECT_GT(dev.VariableCount(), 1000);
}
