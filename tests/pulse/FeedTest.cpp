// The PulseAudio driver's audio thread apart from the server: whatever
// amounts the server asks for, the engine is handed whole blocks of the size
// its setup was told, and what it rendered reaches the server in order,
// without a frame lost or repeated, up to the stop's ramp and no further.

#include "platform/audio/pulse/PulseFeed.h"
#include "tests/support/RowName.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

using namespace pulse_driver;

namespace {

constexpr UInt32 kBlockFrames = 512;
constexpr Float64 kRate = 48000;

// Renders frame n of the stream as n in the left ear and -n in the right,
// and notes the size of every block it is handed and when it was.
struct CountingEngine {
    std::vector<UInt32> blockFrames;
    std::vector<Float64> blockTimes;
    float next = 1;

    static OSStatus render(AudioDeviceID, const AudioTimeStamp* now, const AudioBufferList*,
                           const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*,
                           void* self) {
        auto& me = *static_cast<CountingEngine*>(self);
        const UInt32 frames = out->mBuffers[0].mDataByteSize / kStereoFloatBytesPerFrame;
        me.blockFrames.push_back(frames);
        me.blockTimes.push_back(now->mSampleTime);
        auto* samples = static_cast<float*>(out->mBuffers[0].mData);
        for (UInt32 i = 0; i < frames; ++i, me.next += 1) {
            samples[2 * i] = me.next;
            samples[2 * i + 1] = -me.next;
        }
        return 0;
    }
};

struct Requests {
    const char* name;
    std::vector<UInt32> frames;  // what the server asks for, in turn, over and over
};

void PrintTo(const Requests& row, std::ostream* os) { *os << row.name; }

const Requests kRequests[] = {
    {"SmallerThanABlock", {192}},
    {"LargerThanABlock", {1152, 700}},
    {"ExactlyABlock", {512}},
    {"OddAmounts", {1, 511, 513, 7, 2000}},
};

class FeedUnderRequests : public ::testing::TestWithParam<Requests> {
protected:
    void SetUp() override {
        prepareFeed(feed, kBlockFrames, kRate);
        feed.blocks.attach(&CountingEngine::render, &engine, 0);
        startFeed(feed);
    }

    // Asks as the server would, request after request, until `frames` were
    // asked for or the feed wrote less than asked; appends what came.
    void ask(std::size_t frames) {
        std::size_t asked = 0;
        for (std::size_t turn = 0; asked < frames; ++turn) {
            const UInt32 want = GetParam().frames[turn % GetParam().frames.size()];
            std::vector<float> buffer(std::size_t(want) * kStereoChannels, 99.0f);
            const UInt32 written = feedFrames(feed, buffer.data(), want);
            received.insert(received.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(written) * 2);
            asked += want;
            if (written < want) return;
        }
    }

    std::size_t receivedFrames() const { return received.size() / kStereoChannels; }

    Feed feed;
    CountingEngine engine;
    std::vector<float> received;
};

}  // namespace

TEST_P(FeedUnderRequests, TheEngineRendersWholeBlocksAndEveryFrameArrivesOnceInOrder) {
    ask(10 * kBlockFrames + 37);
    ASSERT_GE(receivedFrames(), 10 * kBlockFrames + 37);
    for (std::size_t f = 0; f < receivedFrames(); ++f) {
        ASSERT_EQ(received[2 * f], float(f + 1)) << "frame " << f;
        ASSERT_EQ(received[2 * f + 1], -float(f + 1)) << "frame " << f;
    }
    for (std::size_t b = 0; b < engine.blockFrames.size(); ++b) {
        EXPECT_EQ(engine.blockFrames[b], kBlockFrames) << "block " << b;
        EXPECT_EQ(engine.blockTimes[b], double(b * kBlockFrames)) << "block " << b;
    }
    // Nothing rendered ahead beyond the one block the ring holds.
    EXPECT_LT(engine.blockFrames.size() * kBlockFrames, receivedFrames() + kBlockFrames + 1);
}

TEST_P(FeedUnderRequests, TheStopRampEndsTheWritesAndNothingFollowsIt) {
    ask(3 * kBlockFrames + 100);
    const std::size_t beforeStop = receivedFrames();
    feed.phase.store(kFadeRequested);
    ask(100 * kBlockFrames);
    EXPECT_EQ(feed.phase.load(), kFadeDelivered);
    // What was rendered reaches the server in full, the ramp's block with it,
    // then the writes end: the server plays it out and the stream is corked.
    EXPECT_EQ(receivedFrames(), engine.blockFrames.size() * kBlockFrames);
    const std::size_t fadeFrom = engine.blockFrames.size() * kBlockFrames - kBlockFrames;
    EXPECT_GE(fadeFrom + 1, beforeStop);
    // Over the ramp the gain only falls, from the frame's own value down to silence.
    double gain = 1.0;
    for (std::size_t f = fadeFrom; f < receivedFrames(); ++f) {
        const double g = received[2 * f] / double(f + 1);
        EXPECT_LE(g, gain + 1e-6) << "frame " << f;
        EXPECT_EQ(received[2 * f], -received[2 * f + 1]) << "frame " << f;
        gain = g;
    }
    EXPECT_EQ(received[2 * (receivedFrames() - 1)], 0.0f) << "the ramp ends in silence";
    std::vector<float> more(2 * kBlockFrames, 99.0f);
    EXPECT_EQ(feedFrames(feed, more.data(), kBlockFrames), 0u) << "written after the ramp";
}

INSTANTIATE_TEST_SUITE_P(Requests, FeedUnderRequests, ::testing::ValuesIn(kRequests),
                         testing_support::RowName());

// Stopped, or started without a procedure: nothing, or silence, is written,
// and what was written shows in the delivered peaks.
TEST(PulseFeed, WritesNothingWhileIdleAndSilenceWithoutAProcedure) {
    Feed feed;
    prepareFeed(feed, kBlockFrames, kRate);
    std::vector<float> buffer(2 * 300, 99.0f);
    EXPECT_EQ(feedFrames(feed, buffer.data(), 300), 0u);
    startFeed(feed);
    EXPECT_EQ(feedFrames(feed, buffer.data(), 300), 300u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(feed.delivered.take(0), 0.0f);
}

TEST(PulseFeed, DeliveredPeaksAreThoseOfWhatWasWritten) {
    Feed feed;
    CountingEngine engine;
    prepareFeed(feed, kBlockFrames, kRate);
    feed.blocks.attach(&CountingEngine::render, &engine, 0);
    startFeed(feed);
    std::vector<float> buffer(2 * 100);
    ASSERT_EQ(feedFrames(feed, buffer.data(), 100), 100u);
    EXPECT_EQ(feed.delivered.take(0), 100.0f) << "the rendered block's later frames are not delivered yet";
    EXPECT_EQ(feed.delivered.take(1), 100.0f);
}

// A voice faded far below the smallest normal float costs nothing extra on
// the audio thread: its subnormal products are flushed to zero there.
TEST(PulseFeed, TheAudioThreadFlushesSubnormalsToZero) {
    volatile float tiny = 1e-30f, scale = 1e-10f;
    EXPECT_NE(tiny * scale, 0.0f) << "subnormals before the audio thread is prepared";
    prepareAudioThread();
    EXPECT_EQ(tiny * scale, 0.0f);
    volatile float subnormal = 1e-40f;
    EXPECT_EQ(subnormal * 1.0f, 0.0f) << "a subnormal input reads as zero";
}
