// Losing the sound server while sound plays: the process neither crashes nor
// hangs, the stop that follows answers within a second, a later start plays
// again once a server is back, and nothing is printed.

#include "tests/rtaudio/SoundFixture.h"

class ServerLoss : public OnPrivateServer {};

TEST_F(ServerLoss, KilledServerEndsTheStreamAndALaterStartPlaysOnTheNewOne) {
    startPlaying();
    CapturedStderr printed;
    server.kill();
    sleepFor(0.1);
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped) << "the stream ended with the server, and the stop should say so";
    EXPECT_EQ(driver.streamFailureCount(), 1u);
    EXPECT_FALSE(engine.start()) << "no server, yet sound plays";

    ASSERT_TRUE(server.start()) << server.why();
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

TEST_F(ServerLoss, HungServerCostsAStopThatAnswersInTime) {
    startPlaying();
    CapturedStderr printed;
    server.freeze();
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    server.thaw();
    sleepFor(0.3);  // the call that waited on the server ends
    if (!stopped) stopWithinASecond();
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}
