// The real window on the real sound server: play and stop pressed in the
// window, the server's output recorded from its monitor.

#include "ChildProcess.h"
#include "QtTimerService.h"
#include "RtAudioDriver.h"
#include "WindowFixture.h"

#include <cmath>
#include <cstring>


namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBytesPerFrame = 2 * sizeof(float);

std::vector<std::string> environment() { return ChildProcess::environmentWithout({}); }

bool soundServerReachable() {
    ChildProcess info({"pactl", "info"}, environment(), 1);
    std::string ignored;
    while (info.started() && info.read(ignored, std::chrono::milliseconds(5000))) {
    }
    return info.started() && info.waitForExit() == 0;
}

// The default sink's output, as 32-bit float stereo at 48 kHz.
class MonitorRecording {
public:
    MonitorRecording()
        : parec_({"parec", "--device=@DEFAULT_MONITOR@", "--format=float32le", "--rate=48000",
                  "--channels=2", "--raw", "--latency-msec=20"},
                 environment(), 1) {}

    // The server may hold an idle sink's first stream back for a while.
    bool flowing() {
        std::string first;
        parec_.read(first, std::chrono::seconds(5), kBytesPerFrame);
        return !first.empty();
    }

    // The next `seconds` of samples, both channels interleaved.
    std::vector<float> next(double seconds) {
        std::string bytes;
        const auto wanted = static_cast<std::size_t>(seconds * kRate) * kBytesPerFrame;
        while (bytes.size() < wanted && parec_.read(bytes, std::chrono::seconds(5), wanted)) {
        }
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    ChildProcess parec_;
};

float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

class RealSoundTest : public WindowTest {
protected:
    RealSoundTest() {
        AudioHardwareInstallDriver(&driver);
        TimerServiceInstall(&realTimers);
    }

    RtAudioDriver driver;
    QtTimerService realTimers;
};

}  // namespace

TEST_F(RealSoundTest, PlayAndStopInTheWindowStartAndEndTheSound) {
    if (!soundServerReachable()) GTEST_SKIP() << "no sound server reachable";
    MonitorRecording monitor;
    ASSERT_TRUE(monitor.flowing());
    wake();
    ASSERT_TRUE(engine().initialized) << "the sound server is up but the device did not open";

    const std::vector<float> before = monitor.next(0.3);
    EXPECT_LT(peak(before, 0, before.size()), 1e-4f);

    click("playButton");
    const std::vector<float> playing = monitor.next(2.5);
    // The last second holds the two voices over the noise at their start-up levels.
    const std::size_t lastSecond = playing.size() - 2 * kRate;
    EXPECT_GT(peak(playing, lastSecond, playing.size()), 0.1f);

    click("stopButton");
    const std::vector<float> stopped = monitor.next(1.0);
    EXPECT_LT(peak(stopped, stopped.size() / 2, stopped.size()), 1e-4f);  // silent within half a second
}
