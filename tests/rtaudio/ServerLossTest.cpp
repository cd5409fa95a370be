// Losing the sound server while sound plays: the process neither crashes nor
// hangs, the stop that follows answers within a second, a later start plays
// again once a server is back, and nothing is printed.

#include "SoundFixture.h"
#include "StreamFormat.h"

#include <algorithm>

namespace {

bool soundIn(const std::vector<float>& samples, double seconds) {
    const auto sounding = std::count_if(samples.begin(), samples.end(), [](float s) { return s != 0; });
    return double(sounding) / kStereoChannels >= seconds * MonitorRecorder::kSampleRate;
}

}  // namespace

class ServerLoss : public OnPrivateServer {
protected:
    void startPlaying() {
        recordMonitor(recorder);
        setupAndCapture();
        ASSERT_EQ(engine.initialized, 1);
        setTheVoices();
        ASSERT_TRUE(engine.start());
        sleepFor(0.3);
    }

    // Stops, in at most a second; again if the first answer was no.
    void stopWithinASecond() {
        bool stopped = false;
        EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
        if (stopped) return;
        EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
        EXPECT_TRUE(stopped) << "a stop after the server came back still fails";
    }

    // On a server that answers: start, play, stop, and the sound was heard.
    void playsAgain() {
        MonitorRecorder heard(2.0);
        recordMonitor(heard);
        ASSERT_TRUE(engine.start());
        sleepFor(0.5);
        EXPECT_TRUE(engine.stop());
        heard.stop();
        EXPECT_TRUE(soundIn(heard.samples(), 0.4)) << "the new start played nothing";
    }
};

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
