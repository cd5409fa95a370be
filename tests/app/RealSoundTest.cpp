// The real window on the real driver: play and stop pressed in the window,
// on a sound server of the test's own whose output is recorded, and the
// level meter showing what the driver delivers. And the framed window on the
// application's own driver when the server is gone, at wake-up or while
// sound plays, and when it is back.

#include "app/window/LevelMeter.h"
#include "app/window/MainWindow.h"
#include "tests/soundcheck/MonitorRecorder.h"
#include "platform/audio/pulse/PulseAudioDriver.h"
#include "platform/toolkit/QtTimerService.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"
#include "tests/soundcheck/SoundServer.h"
#include "hal/StreamFormat.h"
#include "tests/app/WindowFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

using toolkit::QtTimerService;

namespace {

constexpr std::size_t kFrameRate = MonitorRecorder::kSampleRate;

float peak(const std::vector<float>& samples, std::size_t fromFrame, std::size_t toFrame) {
    float p = 0.0f;
    const std::size_t end = std::min(kStereoChannels * toFrame, samples.size());
    for (std::size_t i = kStereoChannels * fromFrame; i < end; ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

// How long a recording or the window may take to show what a test needs: on
// a machine with every core busy the recording runs seconds behind.
constexpr int kHearingMilliseconds = 30000;

// Processes the window's events while the recording runs on.
bool waitFor(const MonitorRecorder& recording, std::size_t frames) {
    return QTest::qWaitFor([&] { return recording.frames() >= frames; }, kHearingMilliseconds);
}

class RealSoundTest : public WindowTest {
protected:
    void SetUp() override {
        if (!soundServerReachable())
            GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
        ASSERT_TRUE(server.start()) << server.why();
        AudioHardwareInstallDriver(&driver);
        TimerServiceInstall(&realTimers);
        meterLevels = &driver;
        WindowTest::SetUp();
    }
    ~RealSoundTest() override {
        panel.reset();  // the engine goes before the driver it plays on
        AudioHardwareInstallDriver(nullptr);
    }

    PrivateSoundServer server;
    RtAudioDriver driver;
    QtTimerService realTimers;
};

}  // namespace

// Each press is marked twice in the recording: by what it held then, which
// falls early when it runs behind, and by what the sink had played, which
// may fall a little late; each check takes the mark that cannot flatter it.
TEST_F(RealSoundTest, PlayAndStopInTheWindowStartAndEndTheSound) {
    MonitorRecorder recording(30.0);
    ASSERT_TRUE(recording.start());
    ASSERT_TRUE(recording.waitForData(kHearingMilliseconds / 1000.0));
    EXPECT_EQ(wake().rfind("deviceBufferSize = ", 0), 0u);
    ASSERT_TRUE(engine().initialized);

    const std::size_t recordedAtPlay = recording.frames();
    const std::size_t pressedPlay = recording.framesPlayedByNow();
    click("playButton");
    ASSERT_TRUE(waitFor(recording, pressedPlay + 2 * kFrameRate));
    const std::size_t recordedAtStop = recording.frames();
    const std::size_t pressedStop = recording.framesPlayedByNow();
    click("stopButton");
    ASSERT_TRUE(waitFor(recording, pressedStop + kFrameRate));
    recording.stop();

    const std::vector<float>& heard = recording.samples();
    EXPECT_LT(peak(heard, 0, recordedAtPlay), 1e-4f);                       // silent before play
    EXPECT_GT(peak(heard, pressedPlay + kFrameRate, recordedAtStop), 0.1f);  // the voices and the noise
    EXPECT_LT(peak(heard, pressedStop + kFrameRate / 2, heard.size() / kStereoChannels),
              1e-4f);  // silent again within 0.5 s
}

// Voice one alone at loudness 2.5 (0.25 of full scale), no noise: each ear's
// meter reads 20·log10(0.25) = -12.04 dBFS, and silence once stopped.
TEST_F(RealSoundTest, TheMeterShowsTheDeliveredLevelAndFallsToSilenceAtStop) {
    wake();
    ASSERT_TRUE(engine().initialized);
    slider("ampControl")->setValue(250);
    slider("ampControlTwo")->setValue(0);
    slider("noiseControl")->setValue(0);
    LevelMeter* left = find<LevelMeter>("levelMeterLeft");
    LevelMeter* right = find<LevelMeter>("levelMeterRight");

    click("playButton");
    ASSERT_TRUE(driver.streamRunning());
    // Past the glide up from 0 Hz, which only rises to the level.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return left->reading() == "-12.0 dBFS" && right->reading() == "-12.0 dBFS"; }, kHearingMilliseconds))
        << left->reading().toStdString() << ", " << right->reading().toStdString();
    const double expected = 20.0 * std::log10(0.25);
    EXPECT_NEAR(left->levelDb(), expected, 0.5);
    EXPECT_NEAR(right->levelDb(), expected, 0.5);
    EXPECT_FALSE(left->clipped());

    click("stopButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->reading() == "silent" && right->reading() == "silent"; },
                                kHearingMilliseconds));
    EXPECT_TRUE(std::isinf(left->levelDb()));
}

namespace {

class FramedOnPulse : public WindowTest {
protected:
    void SetUp() override {
        if (!soundServerReachable())
            GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
        ASSERT_TRUE(server.start()) << server.why();
        AudioHardwareInstallDriver(&driver);
        TimerServiceInstall(&realTimers);
        meterLevels = &driver;
        WindowTest::SetUp();
        frame = std::make_unique<MainWindow>(*panel);
    }
    ~FramedOnPulse() override {
        frame.reset();
        panel.reset();
        AudioHardwareInstallDriver(nullptr);
    }

    std::string status() const { return frame->soundStatus().toStdString(); }
    bool statusSays(const std::string& text, int milliseconds) {
        return QTest::qWaitFor([&] { return status() == text; }, milliseconds);
    }
    // The meter shows what the driver delivered: sound reached the server.
    bool soundDelivered() {
        return QTest::qWaitFor([&] { return !std::isinf(find<LevelMeter>("levelMeterLeft")->levelDb()); },
                               kHearingMilliseconds);
    }

    PrivateSoundServer server;
    PulseAudioDriver driver;
    QtTimerService realTimers;
    std::unique_ptr<MainWindow> frame;
};

}  // namespace

TEST_F(FramedOnPulse, AServerThatGoesAwayStopsTheSoundAndOnePlayPlaysOnceItIsBack) {
    stderrOf([&] { frame->wake(); });
    ASSERT_TRUE(engine().initialized);
    click("playButton");
    ASSERT_TRUE(driver.streamRunning());

    server.kill();
    ASSERT_TRUE(statusSays("Sound stopped: the sound server went away", kHearingMilliseconds)) << status();
    EXPECT_FALSE(engine().soundPlaying);
    EXPECT_EQ(frame->windowTitle(), "Binaural Beats");
    click("playButton");
    EXPECT_EQ(status(), "Sound did not start: press Play to try again");

    ASSERT_TRUE(server.start()) << server.why();
    click("playButton");
    EXPECT_TRUE(driver.streamRunning());
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(soundDelivered());
    click("stopButton");
}

TEST_F(FramedOnPulse, NoServerAtWakeUpIsSaidAndPlayPlaysOnceOneAnswers) {
    server.kill();
    stderrOf([&] { frame->wake(); });
    ASSERT_FALSE(engine().initialized);
    EXPECT_EQ(status(), "No sound server: press Play to try again");

    ASSERT_TRUE(server.start()) << server.why();
    stderrOf([&] { click("playButton"); });
    EXPECT_TRUE(driver.streamRunning());
    EXPECT_EQ(status(), "");
    EXPECT_EQ(frame->windowTitle(), "Playing \u2014 Binaural Beats");
    EXPECT_TRUE(soundDelivered());
    click("stopButton");
}
