#include "platform/soundscape/SoundscapeSource.h"

#include "tests/soundscape/TestSounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace soundscape_test;
using soundscape::SoundscapeSource;

namespace {

constexpr int kFileRate = 44100;
constexpr std::uint32_t kOutputRate = 48000;

// Waits for `done` with a generous deadline; says whether it came.
template <class Condition>
bool waitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SoundscapeThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(writeSound(path_, Encoding::wavFloat, kFileRate, 2, kFileRate / 4, sine(401, kFileRate, 0.5)), "");
    }

    TempFolder folder_;
    const std::string path_ = folder_.file("loop.wav");
};

// The audio thread reads on, as fast as it can, through many refills, while
// the source is closed: what was decoded plays out, then only silence comes,
// and the source goes once the reader has stopped.
TEST_F(SoundscapeThreads, CloseWhileTheAudioThreadReads) {
    auto opened = SoundscapeSource::open(path_, kOutputRate);
    ASSERT_TRUE(opened.source) << opened.error;
    SoundscapeSource& source = *opened.source;

    std::atomic<std::uint64_t> realFrames{0};
    std::atomic<bool> lastReadSilent{false}, stop{false};
    std::thread audio([&] {
        float block[256 * 2];
        while (!stop.load()) {
            const std::uint32_t real = source.read(block, 256);
            realFrames.fetch_add(real);
            lastReadSilent.store(real == 0);
        }
    });

    EXPECT_TRUE(waitFor([&] { return realFrames.load() > 4 * source.bufferFrames(); }));
    source.close();
    const std::uint64_t atClose = realFrames.load();
    EXPECT_TRUE(waitFor([&] { return lastReadSilent.load(); }));
    // After the ring has drained, nothing more is decoded.
    EXPECT_LE(realFrames.load() - atClose, source.bufferFrames());
    stop = true;
    audio.join();
    EXPECT_GT(source.underrunFrames(), 0u);
    opened.source.reset();
}

// Destroyed at once, while the decoding thread is busy filling the ring
// after a read, again and again.
TEST_F(SoundscapeThreads, DestroyWhileDecoding) {
    for (int round = 0; round < 20; ++round) {
        auto opened = SoundscapeSource::open(path_, kOutputRate);
        ASSERT_TRUE(opened.source) << opened.error;
        float block[1024 * 2];
        for (int i = 0; i < 8; ++i) opened.source->read(block, 1024);
        opened.source.reset();
    }
}

}  // namespace
