// What the server does under a playing stream: dies, hangs, or has its
// default sink changed. The process neither crashes nor hangs, the window
// can learn that the stream ended, the next start plays where the default
// now is, and nothing is printed.

#include "PipeWireFixture.h"
#include "StreamFormat.h"

#include <algorithm>

namespace {

bool soundIn(const std::vector<float>& samples, double seconds) {
    const auto sounding = std::count_if(samples.begin(), samples.end(), [](float s) { return s != 0; });
    return double(sounding) / kStereoChannels >= seconds * MonitorRecorder::kSampleRate;
}

}  // namespace

class PipeWireServerLoss : public OnPrivatePipeWire {
protected:
    // On a server that answers: start, play, stop, and the sound was heard
    // on the default sink's monitor.
    void playsAgain() {
        MonitorRecorder heard(2.0);
        recordMonitor(heard);
        ASSERT_TRUE(engine.start());
        sleepFor(0.5);
        EXPECT_TRUE(engine.stop());
        heard.stop();
        EXPECT_TRUE(soundIn(heard.samples(), 0.4)) << "the new start played nothing";
    }

    void waitUntilTheStreamEnds() {
        for (int i = 0; i < 100 && driver.streamRunning(); ++i) sleepFor(0.01);
    }
};

TEST_F(PipeWireServerLoss, KilledServerEndsTheStreamAndALaterStartPlaysOnTheNewOne) {
    startPlaying();
    sleepFor(0.3);
    CapturedStderr printed;
    session.kill();
    waitUntilTheStreamEnds();
    EXPECT_FALSE(driver.streamRunning()) << "the window would still show a playing stream";
    EXPECT_EQ(driver.lastStreamEnd(), PipeWireDriver::StreamEnd::kServerWentAway);
    EXPECT_EQ(driver.streamsEndedOnTheirOwn(), 1u);
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped) << "the stream ended with the server, and the stop should say so";
    EXPECT_FALSE(engine.start()) << "no server, yet sound plays";

    ASSERT_TRUE(session.start()) << session.why();
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

TEST_F(PipeWireServerLoss, HungServerCostsCallsThatAnswerInTime) {
    startPlaying();
    sleepFor(0.3);
    CapturedStderr printed;
    session.freeze();
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    bool started = true;
    // A start asks the hung server and gives up by its deadline.
    if (stopped) {
        EXPECT_LT(secondsTaken([&] { started = engine.start(); }), 5.0);
    }
    session.thaw();
    sleepFor(0.3);
    if (started || !stopped) {
        EXPECT_TRUE(engine.stop()) << "a stop after the server came back still fails";
    }
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

// The user picks another output while sound plays: the stream goes there,
// and goes on playing, since no sink was pinned.
TEST_F(PipeWireServerLoss, ChangedDefaultSinkTakesThePlayingStream) {
    const std::string module = session.pactl({"load-module", "module-null-sink", "sink_name=second_output",
                                              "format=float32le", "rate=48000", "channels=2"});
    ASSERT_FALSE(module.empty()) << "no second sink";
    startPlaying();
    sleepFor(0.3);
    session.pactl({"set-default-sink", "second_output"});
    sleepFor(0.5);
    MonitorRecorder onSecond(1.0);  // the default monitor is the new sink's now
    recordMonitor(onSecond);
    sleepFor(0.5);
    onSecond.stop();
    EXPECT_TRUE(driver.streamRunning());
    EXPECT_TRUE(soundIn(onSecond.samples(), 0.4)) << "the stream stayed on the old sink";
    EXPECT_TRUE(engine.stop());
    EXPECT_EQ(driver.streamsEndedOnTheirOwn(), 0u);
}
