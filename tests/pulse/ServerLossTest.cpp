// Losing the server while sound plays, or having it hang: the driver says so,
// nothing hangs or prints, and a later start plays once a server answers.

#include "PulseFixture.h"

#include <string>

namespace {
// 'late' (kAudioStatusTimedOut): the server did not answer in time.
const std::string kTimedOutLine = "get kAudioHardwarePropertyDefaultOutputDevice error 1818326117\n";
}  // namespace

class PulseServerLoss : public OnPulseServer {};

TEST_F(PulseServerLoss, KilledServerEndsTheStreamAndALaterStartPlaysOnTheNewOne) {
    startPlaying();
    CapturedStderr printed;
    server.kill();
    EXPECT_TRUE(streamEndsWithin(1.0)) << "the window would still show sound playing";
    EXPECT_EQ(driver.streamEndCount(), 1u);
    EXPECT_EQ(driver.lastStreamEnd(), StreamEnd::kServerWentAway);
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped) << "the stream ended with the server, and the stop should say so";
    EXPECT_FALSE(engine.start()) << "no server, yet sound plays";

    ASSERT_TRUE(server.start()) << server.why();
    playsAgain();
    EXPECT_EQ(driver.streamEndCount(), 1u);
    EXPECT_EQ(printed.text(), "");
}

TEST_F(PulseServerLoss, HungServerCostsAStopThatAnswersInTime) {
    startPlaying();
    CapturedStderr printed;
    server.freeze();
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    server.thaw();
    sleepFor(0.3);
    if (!stopped) stopWithinASecond();
    playsAgain();
    EXPECT_EQ(driver.streamEndCount(), 0u) << "a server that hung and came back ended nothing";
    EXPECT_EQ(printed.text(), "");
}

TEST_F(PulseServerLoss, HungServerCostsAStartThatAnswersInTime) {
    setupAndCapture();
    ASSERT_EQ(engine.initialized, 1);
    setTheVoices();
    CapturedStderr printed;
    server.freeze();
    bool started = true;
    EXPECT_LT(secondsTaken([&] { started = engine.start(); }), 1.0);
    EXPECT_FALSE(started) << "a hung server cannot have started the stream";
    server.thaw();
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

TEST_F(PulseServerLoss, HungServerAtSetupCostsOneLineAndALaterSetupWorks) {
    server.freeze();
    std::string printed;
    EXPECT_LT(secondsTaken([&] { printed = setupAndCapture(); }), 3.0);
    EXPECT_EQ(printed, kTimedOutLine);
    EXPECT_EQ(engine.initialized, 0);
    server.thaw();
    EXPECT_EQ(setupAndCapture(), kSetupLinesAt48k);
    setTheVoices();
    playsAgain();
}
