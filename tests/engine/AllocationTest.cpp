// The render call must not allocate: every operator new is counted while it runs.

#include "tests/support/CountedAllocations.h"
#include "tests/engine/EngineFixture.h"

#include <vector>

using testing_support::allocations;
using testing_support::counting;

class Allocation : public EngineOnTestDevice {};

TEST_F(Allocation, RenderCallsAllocateNothing) {
    setupWith(200, 10, 0.3, 300, 4, 0.2, 0.5);
    ASSERT_TRUE(engine.start());
    std::vector<float> buffer(1024);
    AudioBufferList list{1, {{2, 4096, buffer.data()}}};
    counting = true;
    for (int call = 0; call < 1000; ++call) {
        if (call == 500) engine.setFreqVal(400);  // a change mid-play takes the same path
        appIOProc(engine.device, nullptr, nullptr, nullptr, &list, nullptr, static_cast<sinewavedef*>(&engine));
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(testing_support::allocationsAfterAProbe(), 1);
}
