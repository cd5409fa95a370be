// The PulseAudio driver where no server answers: setup prints its one line,
// libpulse prints nothing of its own, nothing hangs, and start and stop refuse.

#include "tests/support/CapturedStderr.h"
#include "platform/audio/pulse/PulseAudioDriver.h"
#include "engine/Sinewave.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// 'stop' (kAudioStatusNotRunning): no server has an output device.
const char* const kNoDeviceLine = "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n";
}  // namespace

TEST(PulseNoServer, SetupPrintsItsOneLineAndPlayRefuses) {
    setenv("PULSE_SERVER", "unix:/nonexistent/binaural/native", 1);
    PulseAudioDriver driver;
    AudioHardwareInstallDriver(&driver);
    Sinewave engine;
    testing_support::CapturedStderr printed;
    engine.setup();
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.stop());
    EXPECT_EQ(printed.text(), kNoDeviceLine);
    EXPECT_EQ(engine.initialized, 0);
    EXPECT_FALSE(driver.streamRunning());
    AudioHardwareInstallDriver(nullptr);
}

// Before a device is found, and for anything but the one device, the driver
// answers with a status and touches nothing.
TEST(PulseNoServer, CallsAnswerStatusesForWhatTheyCannotDo) {
    PulseAudioDriver driver;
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
    EXPECT_EQ(driver.streamEndCount(), 0u);
    EXPECT_EQ(driver.lastStreamEnd(), PulseAudioDriver::StreamEnd::kNone);
}
