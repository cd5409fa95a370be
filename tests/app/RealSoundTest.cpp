// The real window on the real driver: play and stop pressed in the window,
// on a sound server of the test's own whose output is recorded.

#include "MonitorRecorder.h"
#include "QtTimerService.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"
#include "WindowFixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kFrameRate = MonitorRecorder::kSampleRate;

float peak(const std::vector<float>& samples, std::size_t fromFrame, std::size_t toFrame) {
    float p = 0.0f;
    for (std::size_t i = 2 * fromFrame; i < std::min(2 * toFrame, samples.size()); ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

// Processes the window's events while the recording runs on.
bool waitFor(const MonitorRecorder& recording, std::size_t frames) {
    return QTest::qWaitFor([&] { return recording.frames() >= frames; }, 10000);
}

class RealSoundTest : public WindowTest {
protected:
    void SetUp() override {
        if (!soundServerReachable())
            GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
        ASSERT_TRUE(server.start()) << server.why();
        AudioHardwareInstallDriver(&driver);
        TimerServiceInstall(&realTimers);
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

TEST_F(RealSoundTest, PlayAndStopInTheWindowStartAndEndTheSound) {
    MonitorRecorder recording(8.0);
    ASSERT_TRUE(recording.start());
    ASSERT_TRUE(recording.waitForData(5.0));
    EXPECT_EQ(wake().rfind("deviceBufferSize = ", 0), 0u);
    ASSERT_TRUE(engine().initialized);

    const std::size_t pressedPlay = recording.frames();
    click("playButton");
    ASSERT_TRUE(waitFor(recording, pressedPlay + 2 * kFrameRate));
    const std::size_t pressedStop = recording.frames();
    click("stopButton");
    ASSERT_TRUE(waitFor(recording, pressedStop + kFrameRate));
    recording.stop();

    const std::vector<float>& heard = recording.samples();
    EXPECT_LT(peak(heard, 0, pressedPlay), 1e-4f);                          // silent before play
    EXPECT_GT(peak(heard, pressedPlay + kFrameRate, pressedStop), 0.1f);     // the voices and the noise
    EXPECT_LT(peak(heard, pressedStop + kFrameRate / 2, heard.size() / 2), 1e-4f);  // silent again within 0.5 s
}
