#include "platform/audio/AudioThreadMode.h"

#include <gtest/gtest.h>

#include <limits>
#include <pthread.h>
#include <sched.h>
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

// A library's data thread at a high realtime priority would lose it to a
// lower one. Needs the right to realtime scheduling; skips without.
TEST(AudioThreadMode, KeepsAHigherRealtimePriority) {
    int policy = -1, priority = -1;
    bool allowed = true;
    std::thread audio([&] {
        sched_param high{};
        high.sched_priority = 50;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &high) == 0;
        audio_thread::prepareOnce();
        sched_param now{};
        pthread_getschedparam(pthread_self(), &policy, &now);
        priority = now.sched_priority;
    });
    audio.join();
    if (!allowed) GTEST_SKIP() << "no right to realtime scheduling here";
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(priority, 50);
}

}  // namespace
