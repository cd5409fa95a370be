#pragma once
// The engine on the real driver, on a sound server of the test's own.

#include "CapturedStderr.h"
#include "MonitorRecorder.h"
#include "RowName.h"
#include "RtAudioDriver.h"
#include "SetupLines.h"
#include "Sinewave.h"
#include "SoundServer.h"
#include "TestVoices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using testing_support::CapturedStderr;
using testing_support::RowName;
using testing_support::setupLines;

// On the private server's 48 kHz sink: 512-frame buffers.
inline const std::string kSetupLinesAt48k = setupLines(4096, 48000);

class OnPrivateServer : public ::testing::Test {
protected:
    // The session's server tells that this machine runs the sound tests;
    // each test still plays on a server of its own.
    void SetUp() override {
        if (!soundServerReachable())
            GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs these inside one";
        ASSERT_TRUE(server.start(sampleRate)) << server.why();
        AudioHardwareInstallDriver(&driver);
    }

    void TearDown() override {
        server.thaw();  // a frozen server would hold the recorder's last read
        AudioHardwareInstallDriver(nullptr);
    }

    // Records the sink's monitor from now on; returns once the sink plays
    // streams as they come.
    void recordMonitor(MonitorRecorder& into) {
        ASSERT_TRUE(into.start()) << "the monitor cannot be recorded";
        ASSERT_TRUE(into.waitForData(5.0)) << "the null sink delivered nothing within 5 s";
    }

    std::string setupAndCapture() {
        CapturedStderr printed;
        engine.setup();
        return printed.text();
    }

    void setTheVoices() { setTestVoices(engine); }

    static void sleepFor(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    template <class F>
    static double secondsTaken(F&& f) {
        const auto begin = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    unsigned sampleRate = 48000;
    PrivateSoundServer server;
    MonitorRecorder recorder{10.0};
    RtAudioDriver driver;
    Sinewave engine;
};
