#pragma once
// The engine on the PipeWire driver, on a PipeWire session of the test's own.

#include "CapturedStderr.h"
#include "MonitorRecorder.h"
#include "PipeWireDriver.h"
#include "PrivatePipeWire.h"
#include "SetupLines.h"
#include "Sinewave.h"
#include "TestVoices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using testing_support::CapturedStderr;
using testing_support::setupLines;

class OnPrivatePipeWire : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pipeWireSessionPresent())
            GTEST_SKIP() << "no PipeWire in this session; scripts/test.sh runs these inside one";
        ASSERT_TRUE(session.start(sampleRate)) << session.why();
        AudioHardwareInstallDriver(&driver);
    }

    void TearDown() override {
        session.thaw();  // a frozen server would hold the recorder's last read
        AudioHardwareInstallDriver(nullptr);
    }

    void recordMonitor(MonitorRecorder& into) {
        ASSERT_TRUE(into.start()) << "the monitor cannot be recorded";
        ASSERT_TRUE(into.waitForData(5.0)) << "the null sink delivered nothing within 5 s";
    }

    std::string setupAndCapture() {
        CapturedStderr printed;
        engine.setup();
        return printed.text();
    }

    // Captures standard error for the setup alone: not under another capture.
    void startPlaying() {
        setupAndCapture();
        ASSERT_EQ(engine.initialized, 1);
        setTestVoices(engine);
        ASSERT_TRUE(engine.start());
    }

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
    PrivatePipeWire session;
    MonitorRecorder recorder{10.0};
    PipeWireDriver driver;
    Sinewave engine;
};
