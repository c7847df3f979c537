#include "platform/execution_state.h"

#include <gtest/gtest.h>

using namespace w5;

TEST(ExecutionState, EachCallReturnsThePreviousLastingState) {
    struct Step { uint32_t flags; uint32_t previous; };
    // Starts without requirements; only continuous calls change the lasting state.
    const Step steps[] = {
        {esContinuous | esSystemRequired, esContinuous},
        {esSystemRequired, esContinuous | esSystemRequired},  // one-off: changes nothing
        {esContinuous | esSystemRequired | esDisplayRequired, esContinuous | esSystemRequired},
        {esContinuous, esContinuous | esSystemRequired | esDisplayRequired},
        {esContinuous | 0x40, esContinuous},  // unknown requirements are not kept
        {esContinuous, esContinuous},
    };
    int index = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(SetThreadExecutionState(s.flags), s.previous) << "step " << index;
        ++index;
    }
    // Without requirements no lock is held, whatever the machine offers.
    EXPECT_FALSE(SleepInhibited());
}
