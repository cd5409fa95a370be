// The audio thread's side of the PipeWire driver, without a server: the
// engine's procedure always gets its fixed block whatever the graph asks for,
// the frames come out in order with none lost or repeated, the stop ramp
// ends in silence and says when the graph has taken it, and the main thread's
// steps and the audio thread's meet without a race.

#include "platform/audio/pipewire/BlockRenderer.h"
#include "tests/support/RowName.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

using namespace pipewire_driver;

namespace {

constexpr UInt32 kBlock = 512;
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
    std::vector<UInt32> frames;  // what the graph asks for, in turn, over and over
};

void PrintTo(const Requests& row, std::ostream* os) { *os << row.name; }

const Requests kRequests[] = {
    {"TheBlock", {512}},
    {"Halves", {256}},
    {"Doubles", {1024}},
    {"OddAmounts", {333, 1, 700, 511, 513, 1000}},
    {"TheQuantumLimit", {8192, 7}},
};

class RendererUnderRequests : public ::testing::TestWithParam<Requests> {
protected:
    void SetUp() override {
        renderer.prepare(kBlock, kRate);
        renderer.attach(&CountingEngine::render, &engine, 1);
        renderer.start();
    }

    // Asks as the graph would, call after call, until at least `frames` were
    // asked for; appends what came.
    void ask(std::size_t frames) {
        for (std::size_t asked = 0; asked < frames; ++turn) {
            const UInt32 want = GetParam().frames[turn % GetParam().frames.size()];
            std::vector<float> buffer(std::size_t(want) * kStereoChannels, 99.0f);
            renderer.fill(buffer.data(), want);
            received.insert(received.end(), buffer.begin(), buffer.end());
            asked += want;
        }
    }

    std::size_t receivedFrames() const { return received.size() / kStereoChannels; }

    BlockRenderer renderer;
    CountingEngine engine;
    std::vector<float> received;
    std::size_t turn = 0;
};

}  // namespace

TEST_P(RendererUnderRequests, TheEngineRendersWholeBlocksAndEveryFrameArrivesOnceInOrder) {
    ask(10 * kBlock + 37);
    for (std::size_t f = 0; f < receivedFrames(); ++f) {
        ASSERT_EQ(received[2 * f], float(f + 1)) << "frame " << f;
        ASSERT_EQ(received[2 * f + 1], -float(f + 1)) << "frame " << f;
    }
    for (std::size_t b = 0; b < engine.blockFrames.size(); ++b) {
        EXPECT_EQ(engine.blockFrames[b], kBlock) << "block " << b;
        EXPECT_EQ(engine.blockTimes[b], double(b * kBlock)) << "block " << b;
    }
    // Nothing rendered ahead beyond the one block the ring holds.
    EXPECT_LT(engine.blockFrames.size() * kBlock, receivedFrames() + kBlock + 1);
}

// Over the ramp the gain only falls, to silence, and silence follows; the
// phase says the ramp went out once a later call came.
TEST_P(RendererUnderRequests, TheStopRampEndsInSilenceAndTheGraphIsSeenToTakeIt) {
    ask(3 * kBlock + 100);
    const std::size_t beforeStop = receivedFrames();
    ASSERT_TRUE(renderer.requestFade());
    EXPECT_FALSE(renderer.requestFade()) << "one ramp per stop";
    while (renderer.phase() != kFadeDelivered && receivedFrames() < beforeStop + 100 * kBlock) ask(1);
    ASSERT_EQ(renderer.phase(), kFadeDelivered);

    const std::size_t rendered = engine.blockFrames.size() * kBlock;
    const std::size_t fadeFrom = rendered - kBlock;
    EXPECT_GE(fadeFrom + 1, beforeStop) << "the ramp began in a block delivered before the stop";
    double gain = 1.0;
    for (std::size_t f = fadeFrom; f < rendered; ++f) {
        const double g = received[2 * f] / double(f + 1);
        EXPECT_LE(g, gain + 1e-6) << "frame " << f;
        EXPECT_EQ(received[2 * f], -received[2 * f + 1]) << "frame " << f;
        gain = g;
    }
    EXPECT_EQ(received[2 * (rendered - 1)], 0.0f) << "the ramp ends in silence";
    const auto afterRamp = received.begin() + std::ptrdiff_t(2 * rendered);
    EXPECT_TRUE(std::all_of(afterRamp, received.end(), [](float s) { return s == 0.0f; }));

    // A new start plays from frame 0 again.
    engine.next = 1;
    const std::size_t firstBlock = engine.blockTimes.size();
    renderer.start();
    received.clear();
    ask(kBlock);
    EXPECT_EQ(received[0], 1.0f);
    ASSERT_GT(engine.blockTimes.size(), firstBlock);
    EXPECT_EQ(engine.blockTimes[firstBlock], 0.0);
}

INSTANTIATE_TEST_SUITE_P(GraphSizes, RendererUnderRequests, ::testing::ValuesIn(kRequests),
                         testing_support::RowName());

// Idle, or started without a procedure, the graph gets silence and the
// procedure is not called; a stop before any buffer came has nothing to ramp.
TEST(BlockRenderer, SilenceWhileIdleOrWithoutAProcedureAndNoRampBeforeTheFirstBuffer) {
    BlockRenderer renderer;
    CountingEngine engine;
    renderer.prepare(kBlock, kRate);
    std::vector<float> buffer(2 * 300, 99.0f);
    renderer.fill(buffer.data(), 300);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float s) { return s == 0.0f; }));
    renderer.start();
    renderer.fill(buffer.data(), 300);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(renderer.delivered().take(0), 0.0f);

    renderer.attach(&CountingEngine::render, &engine, 1);
    renderer.start();
    EXPECT_FALSE(renderer.requestFade());
    EXPECT_EQ(renderer.phase(), kIdle);
    renderer.fill(buffer.data(), 300);
    EXPECT_TRUE(engine.blockFrames.empty());
}

TEST(BlockRenderer, DeliveredPeaksAreThoseOfWhatWasDelivered) {
    BlockRenderer renderer;
    CountingEngine engine;
    renderer.prepare(kBlock, kRate);
    renderer.attach(&CountingEngine::render, &engine, 1);
    renderer.start();
    std::vector<float> buffer(2 * 100);
    renderer.fill(buffer.data(), 100);
    EXPECT_EQ(renderer.delivered().take(0), 100.0f) << "the rendered block's later frames are not delivered yet";
    EXPECT_EQ(renderer.delivered().take(1), 100.0f);
}

// The graph's thread fills buffer after buffer while the main thread starts,
// stops and idles the stream and swaps the procedure, as the driver does: a
// procedure is never called while idle, nor once swapped out with its data
// already gone (a null one would crash it); ThreadSanitizer checks the rest.
TEST(BlockRenderer, TheMainThreadsStepsMeetTheAudioThreadsWithoutARace) {
    struct Quiet {
        static OSStatus render(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                               AudioBufferList* out, const AudioTimeStamp*, void* calls) {
            static_cast<std::atomic<int>*>(calls)->fetch_add(1);
            std::fill_n(static_cast<float*>(out->mBuffers[0].mData), 2 * kBlock, 0.25f);
            return 0;
        }
    };
    BlockRenderer renderer;
    renderer.prepare(kBlock, kRate);
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    // As the graph does, a buffer and then a pause, here a short one.
    std::thread graph([&] {
        std::vector<float> buffer(2 * 256);
        while (!done.load()) {
            renderer.fill(buffer.data(), 256);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Waits a while for the audio thread to take the stream out of a phase.
    auto leaves = [&](Phase phase) {
        for (int wait = 0; wait < 100000 && renderer.phase() == phase; ++wait) std::this_thread::yield();
    };
    for (int run = 0; run < 200; ++run) {
        renderer.attach(&Quiet::render, &calls, 1);
        renderer.start();
        if (run % 2) leaves(kStartRequested);  // else stopped before the first buffer, or during it
        if (renderer.requestFade()) {
            leaves(kFadeRequested);
            leaves(kFadeRendered);
        }
        renderer.idle();
        renderer.detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int idleCalls = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done.store(true);
    graph.join();
    EXPECT_EQ(calls.load(), idleCalls) << "the procedure was called while idle";
    EXPECT_GT(idleCalls, 0) << "nothing played: the test shows nothing";
}
