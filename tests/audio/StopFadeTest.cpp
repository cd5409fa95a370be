#include "platform/audio/StopFade.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

TEST(StopFade, LastsTenMillisecondsAndAtLeastOneFrame) {
    EXPECT_EQ(stopFadeFrames(48000), 480u);
    EXPECT_EQ(stopFadeFrames(44100), 441u);
    EXPECT_EQ(stopFadeFrames(0), 1u);
    EXPECT_EQ(stopFadeFrames(std::nan("")), 1u);
}

// A full-scale square wave is the worst case: the ramp alone must bring it to
// silence smoothly, and nothing after the ramp may sound.
TEST(StopFade, RampsStereoDownToSilenceWithoutAStep) {
    const UInt32 frames = 512, fade = 480;
    std::vector<float> buffer(kStereoChannels * frames);
    for (UInt32 i = 0; i < frames; ++i) {
        buffer[kStereoChannels * i] = 1.0f;
        buffer[kStereoChannels * i + 1] = -1.0f;
    }
    applyStopFade(buffer.data(), frames, kStereoChannels, fade);
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_EQ(buffer[1], -1.0f);
    float largestStep = 0;
    for (UInt32 i = 1; i < frames; ++i) {
        largestStep = std::max(largestStep,
                               std::fabs(buffer[kStereoChannels * i] - buffer[kStereoChannels * (i - 1)]));
        EXPECT_LE(buffer[kStereoChannels * i], buffer[kStereoChannels * (i - 1)]) << "frame " << i;
        EXPECT_EQ(buffer[kStereoChannels * i], -buffer[kStereoChannels * i + 1]);
    }
    EXPECT_LT(largestStep, 0.004f);  // pi/(2*480) at the steepest point
    for (UInt32 i = fade; i < frames; ++i) ASSERT_EQ(buffer[kStereoChannels * i], 0.0f);
}

TEST(StopFade, ShortBufferEndsPartWayDown) {
    std::vector<float> buffer(kStereoChannels * 100, 0.5f);
    applyStopFade(buffer.data(), 100, kStereoChannels, 480);
    EXPECT_GT(buffer.back(), 0.0f);
    EXPECT_LT(buffer.back(), 0.5f);
}

// A driver may be handed no buffer to fade: the call must return without
// writing. It runs in a child process, which a write through the null
// pointer would end with SIGSEGV.
TEST(StopFade, WithoutABufferTheCallReturnsHavingWrittenNothing) {
    EXPECT_EXIT((applyStopFade(nullptr, 100, kStereoChannels, 480), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
}

// A device whose buffers are shorter than the ramp fades over several of them;
// the pieces must join into the very ramp one long buffer gets.
TEST(StopFade, RampContinuesAcrossBuffers) {
    const UInt32 fade = 480, piece = 128, frames = 4 * piece;
    std::vector<float> whole(kStereoChannels * frames, 0.75f), pieces(kStereoChannels * frames, 0.75f);
    applyStopFade(whole.data(), frames, kStereoChannels, fade);
    for (UInt32 first = 0; first < frames; first += piece)
        applyStopFade(pieces.data() + kStereoChannels * first, piece, kStereoChannels, fade, first);
    EXPECT_EQ(pieces, whole);
}
