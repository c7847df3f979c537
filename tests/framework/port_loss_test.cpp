// A device that goes away while connected (a USB adapter pulled out) and comes back: the manager
// over a real pseudo-terminal whose device end the simulator closes.

#include "support/manager_fixture.h"

#include <chrono>
#include <thread>

using namespace w5;
using namespace w5::test;

// The port is closed in the step that meets the vanished device, so the kernel can give the
// adapter its old name again; while it is away, identification says why the port does not
// open; once it is back under the same COM number the next identification opens it by itself.
TEST_F(TManagerFixture, AVanishedDeviceClosesThePortAndIsFoundAgain) {
    Connect();
    ASSERT_TRUE(Mgr.DeviceCompatible());

    Simulator.Stop();
    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_FALSE(Mgr.ComPort().IsOpen());
    EXPECT_FALSE(Mgr.DeviceCompatible());

    Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_FALSE(Mgr.ComPort().IsOpen());
    EXPECT_EQ(Mgr.ComPort().OpenError(), TSerialOpenError::NoDevice);

    RestartListedSimulator(Simulator, Port);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 20 && !Mgr.DeviceCompatible(); ++i) Mgr.TimerThreadWorkStep(nullptr);
    EXPECT_TRUE(Mgr.DeviceCompatible());
    EXPECT_TRUE(Mgr.ComPort().IsOpen());
    EXPECT_EQ(Mgr.ComPort().OpenError(), TSerialOpenError::None);
    EXPECT_EQ(Mgr.ComPort().DevicePath(), Simulator.PortPath());
}
