// The noise generator's structure, independent of where the seed stands.

#include "tests/engine/EngineFixture.h"
#include "engine/PinkNoise.h"

#include <climits>

namespace {

// Observes the seed by drawing once; the next draw is then predictable.
std::uint32_t observeSeed() { return GenerateRandomNumber(); }

// The white value drawn when the generator stands at seed: the next seed read as signed and
// shifted right by two with its sign kept, so it lies in [-2^29, 2^29 - 1].
std::int32_t drawFrom(std::uint32_t seed) { return static_cast<std::int32_t>(nextSeed(seed)) >> 2; }

// Returns the lowest row that differs, or -1 if none does; a row redrawn with its old value counts
// as unchanged.
int changedRow(const PinkNoiseState& before, const PinkNoiseState& after) {
    for (int row = 0; row < 5; ++row)
        if (before.pinkRows[row] != after.pinkRows[row]) return row;
    return -1;
}

}  // namespace

TEST(PinkNoise, ResetState) {
    PinkNoiseState state;
    // Starts from nonzero bytes, so a field that pinkReset skipped could not pass as zero.
    std::memset(&state, 0x5A, sizeof state);
    pinkReset(&state);
    EXPECT_EQ(state.pinkIndex, 0);
    EXPECT_EQ(state.pinkIndexMask, 31);
    EXPECT_EQ(state.pmax, -1073741824);
    EXPECT_EQ(floatBits(state.pinkScalar), 0xB0800000u);
    EXPECT_EQ(state.pinkScalar, -0x1p-30f);
    for (int row = 0; row < 5; ++row) EXPECT_EQ(state.pinkRows[row], 0);
    EXPECT_EQ(state.pinkRunningSum, 0);
}

TEST(PinkNoise, RowScheduleOfTheFirst34Frames) {
    // The row is the number of trailing zero bits in the frame's index: frame 12 (binary 1100)
    // replaces row 2, frame 16 row 4. Frame 32 wraps the index to 0, which has no set bit, hence
    // -1.
    const int expected[34] = {0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0,
                              1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, -1, 0, 1};
    PinkNoiseState state;
    pinkReset(&state);
    for (int frame = 0; frame < 34; ++frame) {
        const PinkNoiseState before = state;
        pinkNext(&state);
        EXPECT_EQ(changedRow(before, state), expected[frame]) << "frame " << frame + 1;
        EXPECT_EQ(state.pinkRunningSum,
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(state.pinkRows[0]) +
                                            static_cast<std::uint32_t>(state.pinkRows[1]) +
                                            static_cast<std::uint32_t>(state.pinkRows[2]) +
                                            static_cast<std::uint32_t>(state.pinkRows[3]) +
                                            static_cast<std::uint32_t>(state.pinkRows[4])));
    }
}

TEST(PinkNoise, FiveHundredTwelveFramesTake1008Draws) {
    const std::uint32_t seed = observeSeed();
    PinkNoiseState state;
    pinkReset(&state);
    for (int i = 0; i < 512; ++i) pinkNext(&state);
    // Each frame takes one white draw, and each frame but the wrapping one takes another for its
    // row: 512 + 512 - 512/32 = 1008. The extra one is the draw made here.
    EXPECT_EQ(GenerateRandomNumber(), seedAfter(seed, 1008 + 1));
}

TEST(PinkNoise, ValuesStayWithinTwo) {
    PinkNoiseState state;
    pinkReset(&state);
    for (int i = 0; i < 200000; ++i) {
        const float v = pinkNext(&state);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 2.0f);
    }
}

// A frame at pinkIndex 31 -> 0 replaces no row, so its sum is the running sum
// plus one predictable white draw: the sums at the ends of the range can be set.
struct WrapCase {
    const char* name;
    std::int64_t sum;  // the true sum before 32-bit wrapping
    float value;
};

class PinkNoiseSums : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PinkNoiseSums, SumMapsToValue) {
    const WrapCase& c = GetParam();
    const std::uint32_t seed = observeSeed();
    const std::int32_t white = drawFrom(seed);
    PinkNoiseState state;
    pinkReset(&state);
    state.pinkIndex = 31;
    // The subtraction is cut to 32 bits, so adding white back gives c.sum modulo 2^32 even when
    // the difference itself does not fit.
    state.pinkRunningSum = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.sum - white));
    EXPECT_EQ(pinkNext(&state), c.value);
    EXPECT_EQ(state.pinkIndex, 0);
}

// The value is the wrapped sum times -2^-30, which is why Max gives the negative end. MaxLess64 is
// 2^31 - 64, halfway between the floats 2^31 - 128 and 2^31; the tie rounds to even, 2^31, and so
// still gives -2.0.
INSTANTIATE_TEST_SUITE_P(
    Ends, PinkNoiseSums,
    ::testing::Values(WrapCase{"Max", INT32_MAX, -2.0f}, WrapCase{"Min", INT32_MIN, 2.0f},
                      WrapCase{"MaxLess64", std::int64_t{INT32_MAX} - 63, -2.0f},
                      // 2^31 + 2^29 wraps to -2^31 + 2^29: 2.0 - 0.5.
                      WrapCase{"WrapsPastMax", std::int64_t{1} << 31 | std::int64_t{1} << 29, 1.5f},
                      WrapCase{"Zero", 0, 0.0f}),
    RowName());
