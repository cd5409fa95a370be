// Media keys on the built application with a sound server of the test's own:
// Play sent on the bus starts the sound the server plays, Pause ends it. What
// the server's output plays is recorded from its monitor.

#include "tests/support/ChildProcess.h"
#include "tests/soundcheck/MonitorRecorder.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "tests/soundcheck/SoundServer.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::ChildResult;

namespace {

constexpr std::size_t kFrameRate = MonitorRecorder::kSampleRate;

float peak(const std::vector<float>& samples, std::size_t fromFrame, std::size_t toFrame) {
    float p = 0.0f;
    const std::size_t end = std::min(kStereoChannels * toFrame, samples.size());
    for (std::size_t i = kStereoChannels * fromFrame; i < end; ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

ChildResult toPlayer(const std::string& method) {
    return testing_support::runChild({DBUS_SEND_PATH, "--session", "--print-reply",
                                      "--dest=org.mpris.MediaPlayer2.binaural_beats", "/org/mpris/MediaPlayer2",
                                      method});
}

// The player answers once its name is on the bus.
bool answersWithin(std::chrono::milliseconds limit, ChildProcess& app) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (toPlayer("org.freedesktop.DBus.Peer.Ping").exitCode != 0) {
        if (std::chrono::steady_clock::now() > deadline || !app.running()) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// On a machine with every core busy the recording runs seconds behind.
bool recordedPast(const MonitorRecorder& recording, std::size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (recording.frames() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

TEST(AppMediaKeys, PlayStartsTheSoundOnTheServerAndPauseEndsIt) {
    if (!soundServerReachable()) GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
    PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.why();
    testing_support::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    MonitorRecorder recording(60.0);
    ASSERT_TRUE(recording.start());
    ASSERT_TRUE(recording.waitForData(30.0));

    ChildOptions options;
    options.environmentRemoved = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.environmentAdded = {"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false"};
    ChildProcess app({BINAURAL_APP_PATH}, options);
    ASSERT_TRUE(answersWithin(30s, app));

    // Each key is marked twice in the recording: by what it held then, early
    // when it runs behind, and by what the sink had played, a little late at
    // most; each check takes the mark that cannot flatter it.
    const std::size_t recordedAtPlay = recording.frames();
    const std::size_t pressedPlay = recording.framesPlayedByNow();
    ASSERT_EQ(toPlayer("org.mpris.MediaPlayer2.Player.Play").exitCode, 0);
    ASSERT_TRUE(recordedPast(recording, pressedPlay + 2 * kFrameRate));
    const std::size_t recordedAtPause = recording.frames();
    const std::size_t pressedPause = recording.framesPlayedByNow();
    ASSERT_EQ(toPlayer("org.mpris.MediaPlayer2.Player.Pause").exitCode, 0);
    ASSERT_TRUE(recordedPast(recording, pressedPause + kFrameRate));
    recording.stop();
    ASSERT_EQ(toPlayer("org.mpris.MediaPlayer2.Quit").exitCode, 0);
    EXPECT_TRUE(app.endsWithin(10s));
    EXPECT_EQ(app.wait().exitCode, 0);

    const std::vector<float>& heard = recording.samples();
    EXPECT_LT(peak(heard, 0, recordedAtPlay), 1e-4f);                        // silent before play
    EXPECT_GT(peak(heard, pressedPlay + kFrameRate, recordedAtPause), 0.1f);  // the voices and the noise
    EXPECT_LT(peak(heard, pressedPause + kFrameRate / 2, heard.size() / kStereoChannels),
              1e-4f);  // silent again within 0.5 s
}
