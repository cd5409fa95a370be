// Figures that hold only for the first draws after launch, when the noise seed
// still stands at its launch value. ctest runs every test in a fresh process;
// run by hand, give each its own --gtest_filter.

#include "tests/engine/EngineFixture.h"
#include "engine/PinkNoise.h"
#include "engine/SinePath.h"
#include "hal/StreamFormat.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Whether the kernel lists every one of these among the CPU's flags: the
// CPU as /proc/cpuinfo tells it, apart from the dispatcher's own question.
bool cpuInfoLists(const std::vector<std::string>& wanted) {
    std::ifstream cpuInfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuInfo, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        const std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
        for (const std::string& flag : wanted)
            if (!flags.count(flag)) return false;
        return true;
    }
    return false;
}

}  // namespace

TEST(LaunchState, FirstFourRandomNumbers) {
    const std::uint32_t expected[] = {4009202705u, 2593574640u, 4225104667u, 1807830018u};
    for (std::uint32_t value : expected) EXPECT_EQ(GenerateRandomNumber(), value);
}

TEST(LaunchState, FirstNoiseValuesFromAResetState) {
    struct Frame {
        std::int32_t index;
        std::int32_t sum;
        float value;
        std::uint32_t bits;
    };
    const Frame frames[] = {
        {1, -496789312, 0.46267110109329224f, 0x3EECE33Au},
        {2, 363050698, -0.3381173014640808f, 0xBEAD1DB6u},
        {3, 350725724, -0.326638787984848f, 0xBEA73D33u},
        {4, -61188953, 0.05698665231466293f, 0x3D696AD6u},
    };
    PinkNoiseState state;
    pinkReset(&state);
    for (const Frame& f : frames) {
        const float value = pinkNext(&state);
        EXPECT_EQ(state.pinkIndex, f.index);
        EXPECT_EQ(floatBits(value), f.bits) << "frame " << f.index;
        EXPECT_EQ(value, f.value);
        EXPECT_EQ(value, static_cast<float>(f.sum) * -0x1p-30f);
    }
}

TEST(LaunchState, SeedAfterOneResetAnd512Frames) {
    PinkNoiseState state;
    pinkReset(&state);
    for (int i = 0; i < 512; ++i) pinkNext(&state);
    // The seed itself is private; the next number drawn is its successor.
    EXPECT_EQ(GenerateRandomNumber(), nextSeed(2217080702u));
}

TEST(LaunchState, SecondRunStartsWithEmptyRows) {
    PinkNoiseState state;
    pinkReset(&state);
    for (int i = 0; i < 512; ++i) pinkNext(&state);
    pinkReset(&state);
    const float first = pinkNext(&state);
    EXPECT_EQ(first, static_cast<float>(-610941784) * -0x1p-30f);
    for (int i = 1; i < 512; ++i) pinkNext(&state);
    EXPECT_EQ(GenerateRandomNumber(), nextSeed(758740014u));
    EXPECT_EQ(seedAfter(2217080702u, 1008), 758740014u);
}

// Chosen before main: the vector path where the build holds it and the CPU
// has AVX2 and FMA (SLEEF's kernel needs both), the reference anywhere else.
// The "scalar:" test runs switch to the reference before any test
// (ScalarPathSwitch.cpp); the launch choice stays on record through a switch.
TEST(LaunchState, SinePathFollowsTheCpu) {
    const bool vector = BINAURAL_TEST_AVX2_SINES_BUILT && cpuInfoLists({"avx2", "fma"});
    const SinePath expected = vector ? SinePath::avx2 : SinePath::scalar;
    EXPECT_EQ(launchSinePath(), expected);
    EXPECT_EQ(sinePathAvailable(SinePath::avx2), vector);
    EXPECT_EQ(frameSines(SinePath::avx2) != frameSines(SinePath::scalar), vector);
    EXPECT_EQ(sinePath(), scalarPathForced() ? SinePath::scalar : expected);

    const SinePath before = sinePath();
    setSinePath(before == SinePath::scalar ? SinePath::avx2 : SinePath::scalar);
    EXPECT_EQ(launchSinePath(), expected);
    setSinePath(before);
}

class LaunchRender : public EngineOnTestDevice {};

TEST_F(LaunchRender, FirstNoiseOnlyFramesAtFullNoise) {
    setupWith(200, 10, 0, 300, 4, 0, 1.0);
    ASSERT_TRUE(engine.start());
    const TestAudioDevice::Rendered r = device.pump();
    ASSERT_TRUE(r.called);
    const std::uint32_t bits[] = {0x3D3D8295u, 0xBD0A7E2Bu, 0xBD05CA8Fu, 0x3BBABBDEu};
    const double values[] = {0.04626711085438728, -0.03381172940135002, -0.03266387805342674,
                             0.005698665045201778};
    for (int frame = 0; frame < 4; ++frame) {
        const float left = r.samples[kStereoChannels * frame];
        const float right = r.samples[kStereoChannels * frame + 1];
        EXPECT_EQ(floatBits(left), bits[frame]) << "frame " << frame;
        EXPECT_EQ(static_cast<double>(left), values[frame]);
        EXPECT_EQ(floatBits(right), floatBits(left));
    }
}

TEST_F(LaunchRender, FirstNoiseOnlyFrameAtHalfNoise) {
    setupWith(200, 10, 0, 300, 4, 0, 0.5);
    ASSERT_TRUE(engine.start());
    const TestAudioDevice::Rendered r = device.pump();
    EXPECT_EQ(static_cast<double>(r.samples[0]), 0.02313355542719364);
    EXPECT_EQ(r.samples[1], r.samples[0]);
}
