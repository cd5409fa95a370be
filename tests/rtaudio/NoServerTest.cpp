// The RtAudio driver where no sound system answers (NoServerTests.h):
// PulseAudio, JACK and ALSA all pointed nowhere, and nothing of the
// libraries' own probing reaches standard error. Also the machine as it is,
// when it has no sound card.

#include "tests/soundcheck/NoServerTests.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

bool pointPulseNowhere() { return setenv("PULSE_SERVER", "unix:/nonexistent/binaural/native", 1) == 0; }

bool machineHasSoundCard() {
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    return std::getline(cards, line) && line.find("no soundcards") == std::string::npos;
}

}  // namespace

// ALSA reads an empty configuration of the test's own, which goes with it.
template <>
struct Nowhere<RtAudioDriver> {
    bool point() {
        char pattern[] = "/tmp/binaural-alsa.XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) return false;
        close(fd);
        emptyAlsaConfig = pattern;
        return pointPulseNowhere() && setenv("ALSA_CONFIG_PATH", emptyAlsaConfig.c_str(), 1) == 0 &&
               setenv("JACK_DEFAULT_SERVER", "binaural-no-such-server", 1) == 0 &&
               setenv("JACK_NO_START_SERVER", "1", 1) == 0;
    }
    ~Nowhere() {
        if (!emptyAlsaConfig.empty()) std::remove(emptyAlsaConfig.c_str());
    }
    std::string emptyAlsaConfig;
};

INSTANTIATE_TYPED_TEST_SUITE_P(RtAudio, NoServer, RtAudioDriver);

// No server, and ALSA and JACK probe the machine as it is.
TEST(RtAudioNoServerOnThisMachine, SetupPrintsItsOneLineAndPlayRefuses) {
    if (machineHasSoundCard()) GTEST_SKIP() << "this machine has a sound card, which ALSA would open";
    ASSERT_TRUE(pointPulseNowhere());
    RtAudioDriver driver;
    AudioHardwareInstallDriver(&driver);
    Sinewave engine;
    testing_support::CapturedStderr printed;
    engine.setup();
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.stop());
    EXPECT_EQ(printed.text(), no_server::kNoDeviceLine);
    EXPECT_EQ(engine.initialized, 0);
    AudioHardwareInstallDriver(nullptr);
}
