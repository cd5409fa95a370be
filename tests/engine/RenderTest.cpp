// The render call's arithmetic, checked against its exact figures.

#include "tests/engine/EngineFixture.h"
#include "engine/PinkNoise.h"
#include "hal/StreamFormat.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {
// Target phase increments in radians per frame, for 205 Hz on the left and 195 Hz on the right.
constexpr double kLeft200x10 = 0.02920755074766213;   // ((10/2 + 200) * 2 * 3.14159265359) / 44100
constexpr double kRight200x10 = 0.027782792174605442;  // ((200 - 10/2) * 2 * 3.14159265359) / 44100
// Differs from kLeft200x10 by only about 2e-15, so the tests tell the two apart by exact
// comparison; a tolerance would hide the difference.
constexpr double kLeftWithTruePi = 0.029207550747660207;
}  // namespace

class Render : public EngineOnTestDevice {};

TEST_F(Render, OneFrameMovesEachIncrementATenthOfAPercentTowardItsTarget) {
    setupWith(200, 10, 0.5);
    device.setBufferSize(kStereoFloatBytesPerFrame);
    engine.deviceBufferSize = kStereoFloatBytesPerFrame;  // one frame per call
    ASSERT_TRUE(engine.start());
    device.pump(kStereoFloatBytesPerFrame);
    // The increment starts at 0 and covers a thousandth of the remaining distance per frame, so
    // after one frame it is exactly target * 0.001.
    EXPECT_EQ(engine.freqz_left, kLeft200x10 * 0.001);
    EXPECT_EQ(engine.freqz_right, kRight200x10 * 0.001);
    EXPECT_NE(engine.freqz_left, kLeftWithTruePi * 0.001);
}

// Every ear of both voices glides toward (carrier ± offset/2)·2·3.14159265359/rate:
// the tuning constant's pitch, hundreds of steps of the last bit away from pi's.
TEST_F(Render, EveryEarIsTunedByTheConstantNotByPi) {
    setupWith(200, 10, 0.5, 300, 4, 0.2);
    device.setBufferSize(8);
    engine.deviceBufferSize = 8;  // one frame per call
    ASSERT_TRUE(engine.start());
    device.pump(8);
    struct Ear {
        const char* name;
        double increment;
        double hz;
    };
    // Half the offset goes to each side of the carrier: 200 ± 10/2 gives 205 and 195, 300 ± 4/2
    // gives 302 and 298.
    const Ear ears[] = {{"left", engine.freqz_left, 205},
                        {"right", engine.freqz_right, 195},
                        {"left, voice two", engine.freqz_leftTwo, 302},
                        {"right, voice two", engine.freqz_rightTwo, 298}};
    for (const Ear& ear : ears) {
        EXPECT_EQ(ear.increment, (ear.hz * 2 * 3.14159265359) / 44100 * 0.001) << ear.name;
        EXPECT_NE(ear.increment, (ear.hz * 2 * M_PI) / 44100 * 0.001) << ear.name;
    }
}

TEST_F(Render, FirstFramesAfterStartGlideUpFromSilence) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    const auto r = device.pump();
    ASSERT_TRUE(r.called);
    EXPECT_EQ(r.status, 0);
    // Two silent frames follow from the order of the steps: a frame plays the current phase, then
    // advances the phase by the increment, and only then moves the increment. Frame 0 therefore
    // adds 0 to the phase, frame 1 adds the first nonzero increment, and frame 2 is the first to
    // sound. Comparing bits also rules out -0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(floatBits(r.samples[i]), 0u) << "sample " << i;
    EXPECT_EQ(r.samples[4], static_cast<float>(std::sin(kLeft200x10 * 0.001) * 0.5));
    EXPECT_EQ(r.samples[5], static_cast<float>(std::sin(kRight200x10 * 0.001) * 0.5));
    EXPECT_NEAR(r.samples[4], 1.4603776e-05, 1e-12);
    EXPECT_NEAR(r.samples[5], 1.3891397e-05, 1e-12);
}

TEST_F(Render, StateAfterTheFirst512FrameCall) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    const auto r = device.pump();
    EXPECT_EQ(r.samples.size(), 1024u);
    EXPECT_TRUE(r.guardIntact);
    // The exact figures pin the rounding of 512 successive steps, so reordering the arithmetic in
    // the render loop can break them. The closed form 1 - 0.999^512, about 0.40086, rounds
    // differently and is compared with a tolerance.
    EXPECT_EQ(engine.freqz_left, 0.011708072040909135);
    EXPECT_EQ(engine.phase_left, 3.246193941893894);
    EXPECT_NEAR(engine.freqz_left / kLeft200x10, 1 - std::pow(0.999, 512), 1e-12);
    EXPECT_NEAR(engine.freqz_right / kRight200x10, 0.40086, 1e-5);
    EXPECT_EQ(engine.ampz, 0.5);
}

TEST_F(Render, AmplitudeChangeGlides) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    // Must follow start(): ampz begins at the amplitude set before it, so an earlier call would
    // leave nothing to glide. From 0.5 toward 1.0, 512 frames give 1 - 0.5 * 0.999^512, about
    // 0.70043.
    engine.setAmpVal(1.0);
    device.pump();
    EXPECT_EQ(engine.ampz, 0.7004288572852396);
}

TEST_F(Render, SecondVoiceAndNoiseAddToBothEars) {
    setupWith(200, 10, 0.3, 300, 4, 0.2, 0.5);
    ASSERT_TRUE(engine.start());
    device.pump();
    const auto r = device.pump();
    // The noise is common to both ears; left minus right holds only the sines.
    double peak = 0;
    for (std::size_t i = 0; i < r.samples.size(); ++i) peak = std::max(peak, double(std::fabs(r.samples[i])));
    EXPECT_GT(peak, 0.0);
    // The worst case has both sines peaking together, 0.3 + 0.2, with 0.01 allowed for the noise
    // and 1e-6 for rounding to float.
    EXPECT_LE(peak, 0.3 + 0.2 + 0.2 * 0.05 + 1e-6);
    EXPECT_EQ(engine.ampzTwo, 0.2);
    EXPECT_GT(engine.freqz_leftTwo, engine.freqz_rightTwo);
}

// After n frames the covered fraction is 1 - 0.999^n; steps is the first n at which it gets to
// reachedAtLeast.
struct SmootherCase {
    int steps;
    double reachedAtLeast;
};

class Smoother : public EngineOnTestDevice, public ::testing::WithParamInterface<SmootherCase> {};

// From ampz 0 toward amp 1, ampz is exactly the fraction of the change covered.
TEST_P(Smoother, CoversTheChangeAtTheStatedStep) {
    const SmootherCase c = GetParam();
    setupWith(200, 10, 0.0);
    // Renders all but the last step in one call, then a single frame, so the milestone is checked
    // from both sides. With steps 1 this size is 0 and the first pump is skipped.
    engine.deviceBufferSize = kStereoFloatBytesPerFrame * static_cast<UInt32>(c.steps - 1);
    ASSERT_TRUE(engine.start());
    engine.setAmpVal(1.0);
    if (c.steps > 1) device.pump(engine.deviceBufferSize);
    EXPECT_LT(engine.ampz, c.reachedAtLeast) << "reached one step early";
    engine.deviceBufferSize = kStereoFloatBytesPerFrame;
    device.pump(kStereoFloatBytesPerFrame);
    EXPECT_GE(engine.ampz, c.reachedAtLeast);
}

// Half the change, for example, takes 693 frames: 0.999^692 is about 0.5004 and 0.999^693 about
// 0.4999.
INSTANTIATE_TEST_SUITE_P(Milestones, Smoother,
                         ::testing::Values(SmootherCase{1, 0.001}, SmootherCase{693, 0.5},
                                           SmootherCase{1000, 0.632}, SmootherCase{2302, 0.9},
                                           SmootherCase{4603, 0.99}, SmootherCase{6905, 0.999}));

TEST_F(Render, EarsMatchWithoutOffsetAndSwapWithANegativeOne) {
    setupWith(440, 0, 0.4);
    ASSERT_TRUE(engine.start());
    auto r = device.pump();
    for (std::size_t i = 0; i < r.samples.size(); i += kStereoChannels)
        ASSERT_EQ(r.samples[i], r.samples[i + 1]);
    ASSERT_TRUE(engine.stop());

    // A negative offset puts the left ear below the carrier: 440 - 4 = 436 Hz against 444 Hz on
    // the right.
    engine.setPanVal(-8);
    ASSERT_TRUE(engine.start());
    device.pump();
    EXPECT_LT(engine.freqz_left, engine.freqz_right);
}

TEST_F(Render, NeverTouchesParametersOrTheFrequencySlots) {
    setupWith(200, 10, 0.5, 300, 4, 0.2, 0.5);
    ASSERT_TRUE(engine.start());
    for (int i = 0; i < 50; ++i) device.pump();
    // The per-ear targets come from carrier and offset and are not stored in these slots, which
    // stay 0 through all 50 calls.
    EXPECT_EQ(engine.freq_left, 0.0);
    EXPECT_EQ(engine.freq_right, 0.0);
    EXPECT_EQ(engine.freq_leftTwo, 0.0);
    EXPECT_EQ(engine.freq_rightTwo, 0.0);
    EXPECT_EQ(engine.carry.load(), 200.0);
    EXPECT_EQ(engine.pan.load(), 10.0);
    EXPECT_EQ(engine.amp.load(), 0.5);
    EXPECT_EQ(engine.sampleRate.load(), 44100.0);
    EXPECT_EQ(engine.volume.load(), 0.5);
}

// How many frames a call renders, from the record and the buffer it is given.
struct FrameCase {
    const char* name;
    UInt32 deviceBufferSize;
    UInt32 bytesPerFrame;
    UInt32 bufferBytes;
    int framesWritten;
};

class FrameCount : public EngineOnTestDevice, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameCount, WritesOnlyWhatFits) {
    const FrameCase c = GetParam();
    setupWith(200, 10, 0.5, 0, 0, 0, 1.0);
    ASSERT_TRUE(engine.start());
    // Changed only after start(), so that the call meets these values in the record whatever setup
    // stored there.
    engine.deviceBufferSize = c.deviceBufferSize;
    engine.deviceFormat.mBytesPerFrame = c.bytesPerFrame;
    // Drawn right before the call; any further draw in between would spoil the check for calls
    // without frames.
    const std::uint32_t seed = GenerateRandomNumber();
    const auto r = device.pump(c.bufferBytes);
    EXPECT_TRUE(r.guardIntact);
    int written = 0;
    // Counts rendered samples by their being nonzero, which relies on full noise volume and on
    // samples past the last rendered frame reading as 0.
    for (float f : r.samples) written += (f != 0.0f);
    // Frames 0 and 1 hold noise only; every frame holds nonzero noise here.
    EXPECT_EQ(written, kStereoChannels * c.framesWritten);
    // A call with no frames draws nothing.
    if (c.framesWritten == 0) {
        EXPECT_EQ(GenerateRandomNumber(), nextSeed(seed));
    }
}

// Frames are deviceBufferSize / bytesPerFrame rounded down, limited to the whole frames the buffer
// holds: 1001 bytes hold 125 frames of 8 with one byte left over. A zero divisor gives no frames,
// and so does a quotient above INT32_MAX, even though the buffer there has room.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameCount,
    ::testing::Values(FrameCase{"Full", 4096, 8, 4096, 512},
                      FrameCase{"RemainderDropped", 4100, 8, 4100, 512},
                      FrameCase{"BufferSmallerThanRecord", 4096, 8, 2048, 256},
                      FrameCase{"OddBufferBytes", 4096, 8, 1001, 125},
                      FrameCase{"NoFrames", 0, 8, 4096, 0},
                      FrameCase{"ZeroBytesPerFrame", 4096, 0, 4096, 0},
                      FrameCase{"QuotientBeyondSigned", 0xFFFFFFF8u, 1, 4096, 0}),
    RowName());

TEST_F(Render, NoFramesLeavesTheRunningStateAlone) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    device.pump();
    const double phase = engine.phase_left, freqz = engine.freqz_right, ampz = engine.ampz;
    // The buffer passed below still has 4096 bytes, so the record alone is what stops the
    // rendering.
    engine.deviceBufferSize = 0;
    const auto r = device.pump(4096);
    EXPECT_EQ(engine.phase_left, phase);
    EXPECT_EQ(engine.freqz_right, freqz);
    EXPECT_EQ(engine.ampz, ampz);
    for (float f : r.samples) ASSERT_EQ(f, 0.0f);
}

TEST_F(Render, MissingBuffersAreNotWritten) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    // The list counts zero buffers, yet its first entry claims 4096 bytes at a null address: code
    // that ignored the count would write through null.
    AudioBufferList none{0, {{2, 4096, nullptr}}};
    // Starts nonzero, so the 0 expected below must come from the call.
    OSStatus status = -1;
    EXPECT_TRUE(device.pumpInto(&none, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(device.pumpInto(nullptr, &status));
    EXPECT_EQ(status, 0);
}

// Values the render call cannot play: it writes finite samples and keeps a
// finite running state.
struct UnplayableCase {
    const char* name;
    // Works only as a flag: any nonzero value makes the test set the frequencies again after
    // setup, when the device's rate is known. The number itself is never used as a rate.
    double sampleRateBeforeSetup;  // the rate setFreqVal copies: 0 before setup
    double amp;
    double volume;
};

class Unplayable : public EngineOnTestDevice, public ::testing::WithParamInterface<UnplayableCase> {};

TEST_P(Unplayable, OutputStaysFinite) {
    const UnplayableCase c = GetParam();
    engine.setFreqVal(200);  // before setup: the voices' sample rate stays 0
    engine.setFreqValTwo(300);
    setupAndCapture();
    if (c.sampleRateBeforeSetup != 0) {
        engine.setFreqVal(200);
        engine.setFreqValTwo(300);
    }
    engine.setPanVal(10);
    engine.setAmpVal(c.amp);
    engine.setAmpValTwo(0.2);
    engine.setNoiseVal(c.volume);
    ASSERT_TRUE(engine.start());
    // Several calls, because a NaN or infinity left in the running state by one call would show up
    // in the samples of the next.
    for (int call = 0; call < 4; ++call) {
        const auto r = device.pump();
        for (float f : r.samples) ASSERT_TRUE(std::isfinite(f));
    }
    EXPECT_TRUE(std::isfinite(engine.freqz_left));
    EXPECT_TRUE(std::isfinite(engine.phase_rightTwo));
}

// A zero rate makes the increment's division yield infinity, and 1e300 is finite as a double but
// far beyond float's largest value, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Values, Unplayable,
    ::testing::Values(UnplayableCase{"ZeroSampleRate", 0, 0.5, 0.5},
                      UnplayableCase{"HugeAmplitude", 1, 1e300, 0.5},
                      UnplayableCase{"InfiniteAmplitude", 1, std::numeric_limits<double>::infinity(), 0.5},
                      UnplayableCase{"NaNAmplitude", 1, std::numeric_limits<double>::quiet_NaN(), 0.5},
                      UnplayableCase{"NaNNoise", 1, 0.5, std::numeric_limits<double>::quiet_NaN()},
                      UnplayableCase{"HugeNoise", 1, 0.5, 1e300}),
    RowName());
