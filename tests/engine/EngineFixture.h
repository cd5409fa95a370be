#pragma once
// An engine wired to a fresh scriptable test device.

#include "tests/support/CapturedStderr.h"
#include "tests/support/RowName.h"
#include "engine/Sinewave.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using testing_support::RowName;

class EngineOnTestDevice : public ::testing::Test {
protected:
    void SetUp() override { AudioHardwareInstallDriver(&device); }
    void TearDown() override { AudioHardwareInstallDriver(nullptr); }

    // Runs setup and returns what it printed on standard error.
    std::string setupAndCapture() {
        return testing_support::stderrOf([&] { engine.setup(); });
    }

    // setup, then the voices as the control panel's wake-up would set them.
    void setupWith(double carry, double pan, double amp, double carryTwo = 0, double panTwo = 0,
                   double ampTwo = 0, double volume = 0) {
        setupAndCapture();
        engine.setFreqVal(carry);
        engine.setPanVal(pan);
        engine.setAmpVal(amp);
        engine.setFreqValTwo(carryTwo);
        engine.setPanValTwo(panTwo);
        engine.setAmpValTwo(ampTwo);
        engine.setNoiseVal(volume);
    }

    TestAudioDevice device;
    Sinewave engine;
};

inline std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The noise generator's recurrence, for predicting draws from an observed seed.
inline std::uint32_t nextSeed(std::uint32_t seed) { return seed * 196314165u + 907633515u; }

inline std::uint32_t seedAfter(std::uint32_t seed, int steps) {
    for (int i = 0; i < steps; ++i) seed = nextSeed(seed);
    return seed;
}

// True in the "scalar:" runs of a suite, which take the libm sine path
// throughout (ScalarPathSwitch.cpp).
bool scalarPathForced();
