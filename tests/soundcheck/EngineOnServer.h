#pragma once
// The engine on a real driver, on a sound server of the test's own: the
// fixture every real driver's suites share, with the steps their tests take.
// The server is a private PulseAudio (SoundServer.h) or a private PipeWire
// session (PipeWireSession.h); either is driven with pactl.

#include "hal/AudioDriver.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/soundcheck/MonitorRecorder.h"
#include "tests/soundcheck/PlayedSound.h"
#include "tests/support/RowName.h"
#include "tests/support/SetupLines.h"
#include "engine/Sinewave.h"
#include "tests/soundcheck/SoundServer.h"
#include "tests/soundcheck/TestVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

using testing_support::CapturedStderr;
using testing_support::RowName;
using testing_support::setupLines;

// On the private server's 48 kHz sink: 512-frame buffers.
inline const std::string kSetupLinesAt48k = setupLines(4096, 48000);

template <class Driver, class Server = PrivateSoundServer>
class EngineOnPrivateServer : public ::testing::Test {
protected:
    // The session's server tells that this machine runs the sound tests;
    // each test still plays on a server of its own.
    void SetUp() override {
        if (!Server::sessionRunsOne())
            GTEST_SKIP() << "no such sound server in this session; scripts/test.sh runs these inside one";
        ASSERT_TRUE(server.start(sampleRate)) << server.why();
        AudioHardwareInstallDriver(&driver);
    }

    void TearDown() override {
        server.thaw();  // a frozen server would hold the recorder's last read
        AudioHardwareInstallDriver(nullptr);
    }

    // The monitor of the sink that is the default now, by name.
    static std::string defaultSinkMonitor() {
        std::string sink = pactl({"get-default-sink"});
        while (!sink.empty() && std::isspace(static_cast<unsigned char>(sink.back()))) sink.pop_back();
        return sink + ".monitor";
    }

    // Records the default sink's monitor from now on; returns once the sink
    // plays streams as they come.
    void recordMonitor(MonitorRecorder& into) {
        ASSERT_TRUE(into.start(defaultSinkMonitor())) << "the monitor cannot be recorded";
        ASSERT_TRUE(into.waitForData(kHearingDeadline)) << "the null sink delivered nothing in time";
    }

    std::string setupAndCapture() {
        CapturedStderr printed;
        engine.setup();
        return printed.text();
    }

    void setTheVoices() { setTestVoices(engine); }

    // Records setup and the two plays expectTwoCleanPlays() checks; answers
    // what was printed meanwhile. Each step waits until the recording holds
    // what the step needs: 2.5 s of the first play, the whole of it and
    // 0.2 s of silence, 0.6 s of the second, the whole of it and 0.1 s of
    // silence. Under load the recording runs behind; a play then lasts
    // longer, and a recording ended early would lose what the server held.
    std::string playTwiceRecorded() {
        recordMonitor(recorder);
        CapturedStderr printed;
        engine.setup();
        setTheVoices();
        EXPECT_TRUE(engine.start());
        EXPECT_TRUE(recorder.waitForSound(frames(2.5), kHearingDeadline)) << "the first play was not heard";
        EXPECT_TRUE(engine.stop());
        EXPECT_TRUE(recorder.waitForSilenceAfterSound(frames(0.2), kHearingDeadline)) << "no silence after it";
        // Again: a new start glides up from 0 Hz once more.
        const std::size_t heardBefore = recorder.soundingFrames();
        EXPECT_TRUE(engine.start());
        EXPECT_TRUE(recorder.waitForSound(heardBefore + frames(0.6), kHearingDeadline))
            << "the second play was not heard";
        EXPECT_TRUE(engine.stop());
        EXPECT_TRUE(recorder.waitForSilenceAfterSound(frames(0.1), kHearingDeadline)) << "no silence after it";
        recorder.stop();
        return printed.text();
    }

    // Records the monitor, sets up and starts the test voices; returns once
    // they are heard.
    void startPlaying() {
        recordMonitor(recorder);
        setupAndCapture();
        ASSERT_EQ(engine.initialized, 1);
        setTheVoices();
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(recorder.waitForSound(frames(0.3), kHearingDeadline)) << "the start played nothing";
    }

    // Stops, in at most a second; again if the first answer was no.
    void stopWithinASecond() {
        bool stopped = false;
        EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
        if (stopped) return;
        EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
        EXPECT_TRUE(stopped) << "a stop after the server came back still fails";
    }

    // On a server that answers: start, play until 0.4 s of sound is heard
    // at the default sink's monitor, stop.
    void playsAgain() {
        MonitorRecorder heard(kHearingDeadline);
        recordMonitor(heard);
        ASSERT_TRUE(engine.start());
        heard.waitForSound(frames(0.4), kHearingDeadline);
        EXPECT_TRUE(engine.stop());
        heard.stop();
        EXPECT_TRUE(soundIn(heard.samples(), 0.4)) << "the new start played nothing";
    }

    // One voice at 0.25 and no noise: each ear peaks at 20·log10(0.25) =
    // -12.04 dBFS in the delivered levels while it plays; once the stream
    // has stopped nothing more is delivered.
    void expectPeaksOfTheSettingUntilTheStop() {
        setupAndCapture();
        ASSERT_EQ(engine.initialized, 1);
        engine.setFreqVal(200);
        engine.setPanVal(10);
        engine.setAmpVal(0.25);
        engine.setAmpValTwo(0);
        engine.setNoiseVal(0);
        EXPECT_FALSE(driver.streamRunning());
        EXPECT_EQ(driver.takePeak(0), 0.0f);

        ASSERT_TRUE(engine.start());
        EXPECT_TRUE(driver.streamRunning());
        sleepFor(0.3);  // past the glide up from 0 Hz
        driver.takePeak(0);
        driver.takePeak(1);
        // A fifth of a second of buffers at least; a client starved of CPU
        // may deliver none for longer, so until some come.
        sleepFor(0.2);
        float left = driver.takePeak(0), right = driver.takePeak(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHearingDeadline);
        while ((left == 0 || right == 0) && std::chrono::steady_clock::now() < deadline) {
            sleepFor(0.01);
            left = std::max(left, driver.takePeak(0));
            right = std::max(right, driver.takePeak(1));
        }
        EXPECT_NEAR(decibels(left), decibels(0.25f), 0.5);
        EXPECT_NEAR(decibels(right), decibels(0.25f), 0.5);
        EXPECT_LE(left, 0.25f);
        EXPECT_LE(right, 0.25f);

        ASSERT_TRUE(engine.stop());
        EXPECT_FALSE(driver.streamRunning());
        EXPECT_LE(driver.takePeak(0), 0.25f);  // the last buffers, the ramp among them
        EXPECT_LE(driver.takePeak(1), 0.25f);
        sleepFor(0.1);
        EXPECT_EQ(driver.takePeak(0), 0.0f);
        EXPECT_EQ(driver.takePeak(1), 0.0f);
    }

    // pactl on the test's own server; what it printed, or a failure.
    static std::string pactl(std::initializer_list<std::string> arguments) {
        std::vector<std::string> argv{"/usr/bin/pactl"};
        argv.insert(argv.end(), arguments);
        const testing_support::ChildResult result = testing_support::runChild(argv);
        EXPECT_EQ(result.exitCode, 0) << "pactl failed: " << result.err;
        return result.out;
    }

    // Waits, as a window polling the driver would, for the stream to end on
    // its own; false if it still runs after the seconds.
    bool streamEndsWithin(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (driver.streamRunning() && std::chrono::steady_clock::now() < deadline) sleepFor(0.005);
        return !driver.streamRunning();
    }

    // Frames of the recording over the seconds.
    static std::size_t frames(double seconds) {
        return static_cast<std::size_t>(seconds * MonitorRecorder::kSampleRate);
    }

    static double decibels(float peak) { return 20.0 * std::log10(static_cast<double>(peak)); }

    static void sleepFor(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    template <class F>
    static double secondsTaken(F&& f) {
        const auto begin = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    // How long a recording may take to hold what a test needs: on a machine
    // with every core busy it runs seconds behind.
    static constexpr double kHearingDeadline = 30.0;

    unsigned sampleRate = 48000;
    Server server;
    MonitorRecorder recorder{2 * kHearingDeadline};
    Driver driver;
    Sinewave engine;
};
