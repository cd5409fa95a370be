// The audio thread's side of the PipeWire driver, without a server: the
// engine's procedure always gets its fixed block whatever the graph asks for,
// the frames come out in order with none lost or repeated, the stop ramp
// ends in silence, and the thread runs with subnormals flushed.

#include "BlockRenderer.h"
#include "RowName.h"
#include "StreamFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using pipewire_driver::BlockRenderer;

namespace {

constexpr UInt32 kBlock = 512;

// A procedure that numbers its frames: frame n of the stream holds n in both
// ears, and every block size it is handed is noted.
struct Counter {
    float next = 1;
    std::vector<UInt32> blockSizes;
};

OSStatus countingProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                      AudioBufferList* out, const AudioTimeStamp*, void* clientData) {
    auto* counter = static_cast<Counter*>(clientData);
    const UInt32 frames = out->mBuffers[0].mDataByteSize / kStereoFloatBytesPerFrame;
    counter->blockSizes.push_back(frames);
    auto* samples = static_cast<float*>(out->mBuffers[0].mData);
    for (UInt32 f = 0; f < frames; ++f, counter->next += 1) samples[2 * f] = samples[2 * f + 1] = counter->next;
    return 0;
}

struct Requests {
    const char* name;
    std::vector<UInt32> sizes;  // what the graph asks for, call after call
};

void PrintTo(const Requests& row, std::ostream* os) { *os << row.name; }

const Requests kRequests[] = {
    {"TheBlock", {512, 512, 512}},
    {"Halves", {256, 256, 256, 256, 256}},
    {"Doubles", {1024, 1024, 1024}},
    {"Odd", {333, 1, 700, 511, 513, 1000}},
    {"TheLimit", {8192, 8192, 7, 8192}},
};

}  // namespace

class BlockRendererRequests : public ::testing::TestWithParam<Requests> {
protected:
    void SetUp() override {
        renderer.prepare(countingProc, &counter, 1, kBlock, 48000);
        renderer.restart();  // as a start does
    }

    Counter counter;
    BlockRenderer renderer;
};

TEST_P(BlockRendererRequests, EveryFrameComesOutOnceInOrderFromWholeBlocks) {
    float expected = 1;
    for (UInt32 size : GetParam().sizes) {
        std::vector<float> out(std::size_t(size) * kStereoChannels, -1.0f);
        renderer.fill(out.data(), size);
        for (UInt32 f = 0; f < size; ++f, expected += 1) {
            ASSERT_EQ(out[2 * f], expected) << "left, frame " << f << " of a " << size << "-frame call";
            ASSERT_EQ(out[2 * f + 1], expected) << "right, frame " << f << " of a " << size << "-frame call";
        }
    }
    for (UInt32 size : counter.blockSizes) EXPECT_EQ(size, kBlock);
}

INSTANTIATE_TEST_SUITE_P(GraphSizes, BlockRendererRequests, ::testing::ValuesIn(kRequests),
                         testing_support::RowName());

// A full-scale constant through the stop: a ramp that only falls, reaching
// silence by 10 ms, then silence, and the stages the main thread waits on.
TEST(BlockRendererStop, RampsToSilenceAndTellsWhenTheRampHasGone) {
    Counter counter;
    BlockRenderer renderer;
    renderer.prepare(countingProc, &counter, 1, kBlock, 48000);
    renderer.restart();
    const UInt32 ramp = 480, call = 200;  // 10 ms at 48 kHz, over several calls
    std::vector<float> out(std::size_t(call) * kStereoChannels);
    renderer.fill(out.data(), call);
    ASSERT_TRUE(renderer.requestFade());
    EXPECT_FALSE(renderer.requestFade()) << "one ramp per stop";
    double gain = 1.0;
    UInt32 rampFrame = 0;
    float first = float(call) + 1;  // the value of the next frame out, unramped
    while (renderer.ending() == pipewire_driver::kFadeRequested) {
        ASSERT_LT(rampFrame, ramp + call) << "the ramp does not end";
        renderer.fill(out.data(), call);
        for (UInt32 f = 0; f < call; ++f, ++rampFrame) {
            const double g = out[2 * f] / (first + float(f));
            EXPECT_LE(g, gain + 1e-6) << "ramp frame " << rampFrame;
            if (rampFrame >= ramp) {
                EXPECT_EQ(out[2 * f], 0.0f) << "ramp frame " << rampFrame;
            }
            gain = g;
        }
        first += float(call);
    }
    EXPECT_EQ(renderer.ending(), pipewire_driver::kFadeRendered);
    renderer.fill(out.data(), call);
    EXPECT_EQ(renderer.ending(), pipewire_driver::kFadeDelivered);
    for (float s : out) EXPECT_EQ(s, 0.0f);

    renderer.restart();
    renderer.fill(out.data(), call);
    EXPECT_NE(out[0], 0.0f) << "a new start plays again";
}

#if defined(__x86_64__)
// On a fresh thread in IEEE mode, as the library's audio thread may be:
// before the first buffer subnormals are computed, after it they are flushed.
TEST(BlockRendererThread, FillFlushesSubnormalsOnItsThread) {
    Counter counter;
    BlockRenderer renderer;
    renderer.prepare(countingProc, &counter, 1, kBlock, 48000);
    renderer.restart();
    std::thread([&] {
        _mm_setcsr(_mm_getcsr() & ~0x8040u);  // a thread takes its creator's mode: start from IEEE
        volatile float tiny = 1e-39f;  // subnormal
        EXPECT_NE(tiny * 1.0f, 0.0f) << "a new thread flushes already: the test shows nothing";
        std::vector<float> out(std::size_t(kBlock) * kStereoChannels);
        renderer.fill(out.data(), kBlock);
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u) << "FTZ and DAZ";
        EXPECT_EQ(tiny * 1.0f, 0.0f) << "subnormals still computed";
    }).join();
}
#endif
