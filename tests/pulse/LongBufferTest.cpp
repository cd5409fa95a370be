// The long buffer through the PulseAudio driver (LongBufferTests.h): granted,
// heard whole, and stopped at once; its stop ramps down exactly the sound the
// listener hears, as the usual buffer's does (EndToEnd), even when a start
// follows at once. And a server lost or hung while it plays with it
// (ServerLossTests.h).

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/LongBufferTests.h"
#include "tests/soundcheck/ServerLossTests.h"

#include <algorithm>
#include <cmath>
#include <vector>

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, LongBuffer, OnPulseServer);
INSTANTIATE_TYPED_TEST_SUITE_P(PulseLong, EndToEnd, WithLongBuffer<OnPulseServer>);
INSTANTIATE_TYPED_TEST_SUITE_P(PulseLong, ServerLoss, WithLongBuffer<OnPulseServer>);

namespace {

// Left minus right holds the tones alone (the noise is the same in both
// ears); the largest change between two frames of it in [from, to).
float largestStepOfTheTones(const std::vector<float>& interleaved, std::size_t from, std::size_t to) {
    float largest = 0;
    for (std::size_t f = from + 1; f < to && 2 * f + 1 < interleaved.size(); ++f) {
        const float now = interleaved[2 * f] - interleaved[2 * f + 1];
        const float before = interleaved[2 * f - 2] - interleaved[2 * f - 1];
        largest = std::max(largest, std::fabs(now - before));
    }
    return largest;
}

class PulseLongRestart : public WithLongBuffer<OnPulseServer> {};

// A start right after a stop, while the stop's ramp is still to play, lets
// the ramp play out rather than cut the sound off mid-wave.
TEST_F(PulseLongRestart, AStartRightAfterAStopLetsItsRampPlayOut) {
    startPlaying();
    ASSERT_TRUE(recorder.waitForSound(frames(0.5), kHearingDeadline));
    ASSERT_TRUE(engine.stop());
    ASSERT_TRUE(engine.start());
    const std::size_t heardBefore = recorder.soundingFrames();
    EXPECT_TRUE(recorder.waitForSound(heardBefore + frames(0.3), kHearingDeadline)) << "the start played nothing";
    ASSERT_TRUE(engine.stop());
    EXPECT_TRUE(recorder.waitForSilenceAfterSound(frames(0.1), kHearingDeadline));
    recorder.stop();

    const std::vector<float>& heard = recorder.samples();
    std::size_t first = 0;
    while (2 * first + 1 < heard.size() && heard[2 * first] == 0 && heard[2 * first + 1] == 0) ++first;
    // 0.2 s in, the tones have glided to their frequencies.
    const float playing = largestStepOfTheTones(heard, first + frames(0.2), first + frames(0.45));
    EXPECT_GT(playing, 0.0f);
    EXPECT_LE(largestStepOfTheTones(heard, first, heard.size() / 2), 2 * playing) << "a click";
}

}  // namespace
