#pragma once
// A real driver where no server answers: setup prints its one line, the
// libraries print nothing of their own, nothing hangs, start and stop
// refuse, and every call answers a status for what it cannot do. A suite
// specializes Nowhere for its driver (how to point it where nothing
// answers) and instantiates NoServer over the driver.

#include "hal/AudioDriver.h"
#include "tests/support/CapturedStderr.h"
#include "engine/Sinewave.h"
#include "platform/audio/StreamReport.h"

#include <gtest/gtest.h>

// Points this process's clients of the driver's server where nothing
// answers, from point() on, for as long as it lives; false if it cannot.
template <class Driver>
struct Nowhere;

namespace no_server {
// 'stop' (kAudioStatusNotRunning): no server has an output device.
inline const char* const kNoDeviceLine = "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n";
}  // namespace no_server

template <class Driver>
class NoServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nowhere.point());
        AudioHardwareInstallDriver(&driver);
    }
    void TearDown() override { AudioHardwareInstallDriver(nullptr); }

    Nowhere<Driver> nowhere;
    Driver driver;
    Sinewave engine;
};

TYPED_TEST_SUITE_P(NoServer);

TYPED_TEST_P(NoServer, SetupPrintsItsOneLineAndPlayRefuses) {
    testing_support::CapturedStderr printed;
    this->engine.setup();
    EXPECT_FALSE(this->engine.start());
    EXPECT_FALSE(this->engine.stop());
    EXPECT_EQ(printed.text(), no_server::kNoDeviceLine);
    EXPECT_EQ(this->engine.initialized, 0);
    EXPECT_FALSE(this->driver.streamRunning());
}

// Before a device is found, and for anything but the one device, the driver
// answers with a status and touches nothing.
TYPED_TEST_P(NoServer, CallsAnswerStatusesForWhatTheyCannotDo) {
    UInt32 size = 4, value = 0;
    AudioStreamBasicDescription format{};
    UInt32 formatSize = sizeof format;
    EXPECT_EQ(this->driver.getHardwareProperty(kAudioDevicePropertyBufferSize, &size, &value),
              kAudioStatusUnknownProperty);
    size = 2;
    EXPECT_EQ(this->driver.getHardwareProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &value),
              kAudioStatusBadPropertySize);
    EXPECT_EQ(this->driver.getDeviceProperty(1, 0, false, kAudioDevicePropertyStreamFormat, &formatSize, &format),
              kAudioStatusBadDevice);
    EXPECT_EQ(this->driver.addIOProc(1, appIOProc, nullptr), kAudioStatusBadDevice);
    EXPECT_EQ(this->driver.start(1, appIOProc), kAudioStatusBadDevice);
    EXPECT_EQ(this->driver.stop(1, appIOProc), kAudioStatusBadDevice);
    EXPECT_EQ(this->driver.removeIOProc(1, appIOProc), kAudioStatusBadDevice);
    if constexpr (requires { this->driver.underflowCount(); }) {
        EXPECT_EQ(this->driver.underflowCount(), 0u);
    }
    EXPECT_EQ(this->driver.streamEndCount(), 0u);
    EXPECT_EQ(this->driver.lastStreamEnd(), StreamEnd::kNone);
    EXPECT_FALSE(this->driver.streamRunning());
}

REGISTER_TYPED_TEST_SUITE_P(NoServer, SetupPrintsItsOneLineAndPlayRefuses, CallsAnswerStatusesForWhatTheyCannotDo);
