#include "AudioThreadMode.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

// Kept out of the optimiser's reach so the product is computed at run time.
volatile double smallest = std::numeric_limits<double>::min();
volatile double half = 0.5;

double belowTheNormals() { return smallest * half; }

TEST(AudioThreadMode, FlushesSubnormalsOnItsOwnThreadOnly) {
    double onAudioThread = -1.0;
    std::thread audio([&] {
        audio_thread::prepareOnce();
        onAudioThread = belowTheNormals();
    });
    audio.join();
    EXPECT_EQ(onAudioThread, 0.0);
    EXPECT_GT(belowTheNormals(), 0.0) << "another thread's arithmetic must keep its subnormals";
}

TEST(AudioThreadMode, LeavesNormalArithmeticExact) {
    double product = 0.0;
    std::thread audio([&] {
        audio_thread::flushDenormals();
        product = double(smallest) * 3.0 / double(half);
    });
    audio.join();
    EXPECT_EQ(product, std::numeric_limits<double>::min() * 6.0);
}

}  // namespace
