// The block feed apart from any server: whatever amounts the server asks
// for, the engine is handed whole blocks of the size its setup was told, and
// what it rendered reaches the server in order, without a frame lost or
// repeated, up to the stop's ramp and no further; the ramp counts as
// delivered once the server holds it; and the main thread's steps and the
// audio thread's meet without a race.

#include "platform/audio/BlockFeed.h"
#include "tests/support/RowName.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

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
    {"Halves", {256}},
    {"ExactlyABlock", {512}},
    {"Doubles", {1024}},
    {"LargerThanABlock", {1152, 700}},
    {"OddAmounts", {1, 511, 513, 7, 2000}},
    {"OtherOddAmounts", {333, 1, 700, 511, 513, 1000}},
    {"TheQuantumLimit", {8192, 7}},
};

bool silent(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

class FeedUnderRequests : public ::testing::TestWithParam<Requests> {
protected:
    void SetUp() override {
        feed.prepare(kBlockFrames, kRate);
        feed.attach(&CountingEngine::render, &engine, 1);
        feed.phase().requestStart();
    }

    // Asks as the server would, request after request, until `frames` were
    // asked for or the feed wrote less than asked; appends what came. The
    // server holds each piece once written, unless told otherwise.
    void ask(std::size_t frames, bool handOver = true) {
        for (std::size_t asked = 0; asked < frames; ++turn) {
            const UInt32 want = GetParam().frames[turn % GetParam().frames.size()];
            std::vector<float> buffer(std::size_t(want) * kStereoChannels, 99.0f);
            const UInt32 written = feed.feed(buffer.data(), want);
            received.insert(received.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(written) * 2);
            if (handOver) feed.handedOver();
            asked += want;
            if (written < want) return;
        }
    }

    std::size_t receivedFrames() const { return received.size() / kStereoChannels; }
    std::size_t renderedFrames() const { return engine.blockFrames.size() * kBlockFrames; }

    BlockFeed feed;
    CountingEngine engine;
    std::vector<float> received;
    std::size_t turn = 0;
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
    EXPECT_LT(renderedFrames(), receivedFrames() + kBlockFrames + 1);
}

// Over the ramp the gain only falls, to silence, and the writes end there;
// the ramp is delivered once the server holds it, and a new start plays from
// frame 0 again.
TEST_P(FeedUnderRequests, TheStopRampEndsTheWritesAndIsDeliveredOnceTheServerHoldsIt) {
    ask(3 * kBlockFrames + 100);
    const std::size_t beforeStop = receivedFrames();
    ASSERT_TRUE(feed.phase().requestFade());
    EXPECT_FALSE(feed.phase().requestFade()) << "one ramp per stop";
    ask(100 * kBlockFrames, false);
    EXPECT_EQ(feed.phase().now(), Phase::kFadeRendered) << "delivered before the server held it";
    feed.handedOver();
    EXPECT_EQ(feed.phase().now(), Phase::kFadeDelivered);

    // What was rendered reaches the server in full, the ramp's block with it.
    EXPECT_EQ(receivedFrames(), renderedFrames());
    const std::size_t fadeFrom = renderedFrames() - kBlockFrames;
    EXPECT_GE(fadeFrom + 1, beforeStop) << "the ramp began in a block delivered before the stop";
    double gain = 1.0;
    for (std::size_t f = fadeFrom; f < receivedFrames(); ++f) {
        const double g = received[2 * f] / double(f + 1);
        EXPECT_LE(g, gain + 1e-6) << "frame " << f;
        EXPECT_EQ(received[2 * f], -received[2 * f + 1]) << "frame " << f;
        gain = g;
    }
    EXPECT_EQ(received[2 * (receivedFrames() - 1)], 0.0f) << "the ramp ends in silence";
    std::vector<float> more(2 * kBlockFrames, 99.0f);
    EXPECT_EQ(feed.feed(more.data(), kBlockFrames), 0u) << "written after the ramp";

    engine.next = 1;
    const std::size_t firstBlock = engine.blockTimes.size();
    feed.phase().requestStart();
    received.clear();
    ask(kBlockFrames);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], 1.0f);
    ASSERT_GT(engine.blockTimes.size(), firstBlock);
    EXPECT_EQ(engine.blockTimes[firstBlock], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Requests, FeedUnderRequests, ::testing::ValuesIn(kRequests),
                         testing_support::RowName());

// Idle, nothing is written; started without a procedure, silence is; a stop
// before any buffer came has nothing to ramp and calls nothing.
TEST(BlockFeed, NothingWhileIdleSilenceWithoutAProcedureAndNoRampBeforeTheFirstBuffer) {
    BlockFeed feed;
    CountingEngine engine;
    feed.prepare(kBlockFrames, kRate);
    std::vector<float> buffer(2 * 300, 99.0f);
    EXPECT_EQ(feed.feed(buffer.data(), 300), 0u);
    feed.phase().requestStart();
    EXPECT_EQ(feed.feed(buffer.data(), 300), 300u);
    EXPECT_TRUE(silent(buffer));
    EXPECT_EQ(feed.delivered().take(0), 0.0f);

    feed.attach(&CountingEngine::render, &engine, 1);
    feed.phase().requestStart();
    EXPECT_FALSE(feed.phase().requestFade());
    EXPECT_EQ(feed.phase().now(), Phase::kIdle);
    feed.feed(buffer.data(), 300);  // what the ring held goes out; nothing more is rendered
    EXPECT_TRUE(engine.blockFrames.empty());
}

TEST(BlockFeed, DeliveredPeaksAreThoseOfWhatWasWritten) {
    BlockFeed feed;
    CountingEngine engine;
    feed.prepare(kBlockFrames, kRate);
    feed.attach(&CountingEngine::render, &engine, 1);
    feed.phase().requestStart();
    std::vector<float> buffer(2 * 100);
    ASSERT_EQ(feed.feed(buffer.data(), 100), 100u);
    EXPECT_EQ(feed.delivered().take(0), 100.0f) << "the rendered block's later frames are not delivered yet";
    EXPECT_EQ(feed.delivered().take(1), 100.0f);
}

// The server's thread asks buffer after buffer while the main thread starts,
// stops and idles the stream and swaps the procedure, as the drivers do: a
// procedure is never called while idle, nor once swapped out with its data
// already gone (a null one would crash it); ThreadSanitizer checks the rest.
TEST(BlockFeed, TheMainThreadsStepsMeetTheAudioThreadsWithoutARace) {
    struct Quiet {
        static OSStatus render(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                               AudioBufferList* out, const AudioTimeStamp*, void* calls) {
            static_cast<std::atomic<int>*>(calls)->fetch_add(1);
            std::fill_n(static_cast<float*>(out->mBuffers[0].mData), 2 * kBlockFrames, 0.25f);
            return 0;
        }
    };
    BlockFeed feed;
    feed.prepare(kBlockFrames, kRate);
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    // As a graph does, a buffer and then a pause, here a short one.
    std::thread server([&] {
        std::vector<float> buffer(2 * 256);
        while (!done.load()) {
            feed.handedOver();
            feed.feed(buffer.data(), 256);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Waits a while for the audio thread to take the stream out of a phase.
    auto leaves = [&](Phase phase) {
        for (int wait = 0; wait < 100000 && feed.phase().now() == phase; ++wait) std::this_thread::yield();
    };
    for (int run = 0; run < 200; ++run) {
        feed.attach(&Quiet::render, &calls, 1);
        feed.phase().requestStart();
        if (run % 2) leaves(Phase::kStartRequested);  // else stopped before the first buffer, or during it
        if (feed.phase().requestFade()) {
            leaves(Phase::kFadeRequested);
            leaves(Phase::kFadeRendered);
        }
        feed.phase().idle();
        feed.detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int idleCalls = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done.store(true);
    server.join();
    EXPECT_EQ(calls.load(), idleCalls) << "the procedure was called while idle";
    EXPECT_GT(idleCalls, 0) << "nothing played: the test shows nothing";
}
