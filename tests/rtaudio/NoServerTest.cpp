// The real driver where no sound system answers: setup prints its one line,
// nothing of the libraries' own probing reaches standard error, nothing hangs,
// and start and stop refuse.

#include "tests/support/CapturedStderr.h"
#include "tests/support/RowName.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"
#include "engine/Sinewave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// 'stop' (kAudioStatusNotRunning): no sound system has an output device.
const char* const kNoDeviceLine = "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n";

bool machineHasSoundCard() {
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    return std::getline(cards, line) && line.find("no soundcards") == std::string::npos;
}

struct Nowhere {
    const char* name;
    bool pointAlsaAndJackNowhere;  // else they probe the machine as it is
};

void PrintTo(const Nowhere& row, std::ostream* os) { *os << row.name; }

const Nowhere kNowheres[] = {
    {"NothingAnswers", true},
    {"NoServerOnThisMachine", false},
};

}  // namespace

class NoSoundServer : public ::testing::TestWithParam<Nowhere> {
protected:
    void SetUp() override {
        setenv("PULSE_SERVER", "unix:/nonexistent/binaural/native", 1);
        if (GetParam().pointAlsaAndJackNowhere) {
            char pattern[] = "/tmp/binaural-alsa.XXXXXX";
            const int fd = mkstemp(pattern);
            ASSERT_GE(fd, 0);
            close(fd);
            emptyAlsaConfig = pattern;
            setenv("ALSA_CONFIG_PATH", emptyAlsaConfig.c_str(), 1);
            setenv("JACK_DEFAULT_SERVER", "binaural-no-such-server", 1);
            setenv("JACK_NO_START_SERVER", "1", 1);
        } else if (machineHasSoundCard()) {
            GTEST_SKIP() << "this machine has a sound card, which ALSA would open";
        }
        AudioHardwareInstallDriver(&driver);
    }

    void TearDown() override {
        AudioHardwareInstallDriver(nullptr);
        if (!emptyAlsaConfig.empty()) std::remove(emptyAlsaConfig.c_str());
    }

    std::string emptyAlsaConfig;
    RtAudioDriver driver;
    Sinewave engine;
};

TEST_P(NoSoundServer, SetupPrintsItsOneLineAndPlayRefuses) {
    testing_support::CapturedStderr printed;
    engine.setup();
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.stop());
    EXPECT_EQ(printed.text(), kNoDeviceLine);
    EXPECT_EQ(engine.initialized, 0);
}

INSTANTIATE_TEST_SUITE_P(Nowhere, NoSoundServer, ::testing::ValuesIn(kNowheres),
                         testing_support::RowName());

// Before a device is found, and for anything but the one device, the driver
// answers with a status and touches nothing.
TEST(RtAudioDriverCalls, AnswerStatusesForWhatTheyCannotDo) {
    RtAudioDriver driver;
    UInt32 size = 4, value = 0;
    AudioStreamBasicDescription format{};
    UInt32 formatSize = sizeof format;
    EXPECT_EQ(driver.getHardwareProperty(kAudioDevicePropertyBufferSize, &size, &value),
              kAudioStatusUnknownProperty);
    size = 2;
    EXPECT_EQ(driver.getHardwareProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &value),
              kAudioStatusBadPropertySize);
    EXPECT_EQ(driver.getDeviceProperty(1, 0, false, kAudioDevicePropertyStreamFormat, &formatSize, &format),
              kAudioStatusBadDevice);
    EXPECT_EQ(driver.addIOProc(1, appIOProc, nullptr), kAudioStatusBadDevice);
    EXPECT_EQ(driver.start(1, appIOProc), kAudioStatusBadDevice);
    EXPECT_EQ(driver.stop(1, appIOProc), kAudioStatusBadDevice);
    EXPECT_EQ(driver.removeIOProc(1, appIOProc), kAudioStatusBadDevice);
    EXPECT_EQ(driver.underflowCount(), 0u);
}
