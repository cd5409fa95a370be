// The delivered peaks the level meter reads: per channel, the largest
// magnitude since the last take, across buffers and across threads.

#include "platform/audio/StreamReport.h"
#include "tests/support/RowName.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Interleaved stereo: each frame's left and right sample.
std::vector<float> frames(std::initializer_list<std::pair<float, float>> list) {
    std::vector<float> out;
    for (auto [left, right] : list) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

// `count` frames of silence with one loud sample at `at` in the channel.
std::vector<float> oneLoudSample(UInt32 count, UInt32 at, unsigned channel, float value) {
    std::vector<float> out(kStereoChannels * count, 0.0f);
    out[kStereoChannels * at + channel] = value;
    return out;
}

void note(DeliveredPeaks& peaks, const std::vector<float>& buffer) {
    peaks.note(buffer.data(), static_cast<UInt32>(buffer.size() / kStereoChannels));
}

struct Buffer {
    std::string name;
    std::vector<float> samples;
    float left;
    float right;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const Buffer kBuffers[] = {
    {"Silence", std::vector<float>(1024, 0.0f), 0.0f, 0.0f},
    {"NegativeSamplesCountByMagnitude", frames({{0.25f, -0.5f}, {-0.75f, 0.125f}}), 0.75f, 0.5f},
    {"ChannelsKeptApart", frames({{1.0f, 0.0f}, {0.0f, 0.0f}}), 1.0f, 0.0f},
    {"FullScaleAndBeyond", frames({{-1.0f, 1.5f}}), 1.0f, 1.5f},
    {"NaNPassedOver", frames({{kNaN, 0.5f}, {0.25f, kNaN}}), 0.25f, 0.5f},
    // Every position of a 512-frame buffer and of odd lengths is looked at.
    {"LastFrameOf512", oneLoudSample(512, 511, 1, 0.9f), 0.0f, 0.9f},
    {"FirstFrameOf512", oneLoudSample(512, 0, 0, 0.8f), 0.8f, 0.0f},
    {"TailOfAnOddLength", oneLoudSample(13, 12, 0, 0.3f), 0.3f, 0.0f},
    {"OneFrame", frames({{0.0f, -0.2f}}), 0.0f, 0.2f},
};

class OneBuffer : public ::testing::TestWithParam<Buffer> {};

}  // namespace

TEST_P(OneBuffer, TakesEachChannelsLargestMagnitudeThenZero) {
    DeliveredPeaks peaks;
    note(peaks, GetParam().samples);
    EXPECT_EQ(peaks.take(0), GetParam().left);
    EXPECT_EQ(peaks.take(1), GetParam().right);
    EXPECT_EQ(peaks.take(0), 0.0f);  // nothing delivered since
    EXPECT_EQ(peaks.take(1), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Buffers, OneBuffer, ::testing::ValuesIn(kBuffers),
                         testing_support::RowName());

TEST(DeliveredPeaks, ATakeSeesTheLargestOfEveryBufferSinceTheLastOne) {
    DeliveredPeaks peaks;
    note(peaks, frames({{0.5f, 0.1f}}));
    note(peaks, frames({{0.2f, 0.3f}}));
    EXPECT_EQ(peaks.take(0), 0.5f);
    note(peaks, frames({{0.1f, 0.2f}}));
    EXPECT_EQ(peaks.take(0), 0.1f);  // afresh after the take
    EXPECT_EQ(peaks.take(1), 0.3f);  // the right channel was not taken before
}

TEST(DeliveredPeaks, ANoteOfNoFramesAndAChannelBeyondTheTwoReadZero) {
    DeliveredPeaks peaks;
    const float sample[kStereoChannels] = {0.5f, 0.5f};
    peaks.note(sample, 0);
    EXPECT_EQ(peaks.take(0), 0.0f);
    note(peaks, frames({{0.5f, 0.5f}}));
    EXPECT_EQ(peaks.take(2), 0.0f);
    EXPECT_EQ(peaks.take(1u << 31), 0.0f);
}

// One thread notes rising peaks as the audio thread would, the other takes
// as the window does: every take reads a peak that was noted, none older than
// the last buffer noted before the take began, and the last one is never lost.
TEST(DeliveredPeaks, TakesWhileBuffersArriveLoseNothing) {
    DeliveredPeaks peaks;
    constexpr int kBuffersNoted = 20000;
    std::atomic<int> noted{0};
    std::thread audio([&] {
        std::vector<float> buffer(kStereoChannels * 64, 0.0f);
        for (int n = 1; n <= kBuffersNoted; ++n) {
            buffer[kStereoChannels * (n % 64)] = static_cast<float>(n);  // left: n, the largest yet
            buffer[kStereoChannels * (n % 64) + 1] = -static_cast<float>(n) / 2;
            note(peaks, buffer);
            noted.store(n, std::memory_order_release);
        }
    });
    float largestTaken = 0.0f;
    bool wellFormed = true;
    while (noted.load(std::memory_order_acquire) < kBuffersNoted) {
        const int before = noted.load(std::memory_order_acquire);
        const float left = peaks.take(0);
        const bool wasNoted = left == std::floor(left) && left <= kBuffersNoted;
        const bool fresh = left == 0.0f || left >= static_cast<float>(before);
        wellFormed = wellFormed && wasNoted && fresh;
        largestTaken = std::max(largestTaken, left);
    }
    audio.join();
    largestTaken = std::max(largestTaken, peaks.take(0));
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(largestTaken, static_cast<float>(kBuffersNoted));
    EXPECT_EQ(peaks.take(1), static_cast<float>(kBuffersNoted) / 2);
}
