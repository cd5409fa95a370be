// What the window shows of each voice: ear frequencies, the beat and its band,
// and the offsets the band presets set.

#include "common/BeatBands.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace beats;

namespace {

struct Reading {
    std::string name;
    double carrier;
    double offset;
    double left;
    double right;
    double beat;
    Band band;
};

// Offsets as the offset control gives them: tenths of a hertz, position / 10.
const Reading kReadings[] = {
    {"PositiveOffsetHigherOnTheLeft", 200.0, 10.0, 205.0, 195.0, 10.0, Band::alpha},
    {"NegativeOffsetHigherOnTheRight", 200.0, -10.0, 195.0, 205.0, 10.0, Band::alpha},
    {"HalfTenthSplits", 432.1, 0.1, 432.15, 432.05, 0.1, Band::delta},
    {"NoOffsetNoBeat", 150.0, 0.0, 150.0, 150.0, 0.0, Band::none},
    {"NegativeZeroNoBeat", 150.0, -0.0, 150.0, 150.0, 0.0, Band::none},
    {"LowestCarrierWidestOffset", 20.0, -40.0, 0.0, 40.0, 40.0, Band::gamma},
    // The edges: each belongs to the band above it.
    {"JustBelowTheta", 200.0, 39 / 10.0, 201.95, 198.05, 3.9, Band::delta},
    {"ThetaFrom4", 200.0, 40 / 10.0, 202.0, 198.0, 4.0, Band::theta},
    {"JustBelowAlpha", 200.0, -79 / 10.0, 196.05, 203.95, 7.9, Band::theta},
    {"AlphaFrom8", 200.0, 80 / 10.0, 204.0, 196.0, 8.0, Band::alpha},
    {"JustBelowBeta", 200.0, 129 / 10.0, 206.45, 193.55, 12.9, Band::alpha},
    {"BetaFrom13", 200.0, -130 / 10.0, 193.5, 206.5, 13.0, Band::beta},
    {"JustBelowGamma", 200.0, 299 / 10.0, 214.95, 185.05, 29.9, Band::beta},
    {"GammaFrom30", 200.0, 300 / 10.0, 215.0, 185.0, 30.0, Band::gamma},
};

class ReadingTest : public ::testing::TestWithParam<Reading> {};

}  // namespace

TEST_P(ReadingTest, EarsBeatAndBand) {
    const Reading& r = GetParam();
    const EarFrequencies ears = earFrequencies(r.carrier, r.offset);
    EXPECT_NEAR(ears.left, r.left, 1e-9);
    EXPECT_NEAR(ears.right, r.right, 1e-9);
    EXPECT_EQ(beatHz(r.offset), r.beat);
    EXPECT_EQ(bandOf(beatHz(r.offset)), r.band);
}

INSTANTIATE_TEST_SUITE_P(Voices, ReadingTest, ::testing::ValuesIn(kReadings),
                         testing_support::RowName());

TEST(BeatBands, NamesTheFiveBandsAndNothingForNoBeat) {
    EXPECT_STREQ(bandName(Band::delta), "delta");
    EXPECT_STREQ(bandName(Band::theta), "theta");
    EXPECT_STREQ(bandName(Band::alpha), "alpha");
    EXPECT_STREQ(bandName(Band::beta), "beta");
    EXPECT_STREQ(bandName(Band::gamma), "gamma");
    EXPECT_STREQ(bandName(Band::none), "");
    EXPECT_EQ(bandOf(std::nan("")), Band::none);
    EXPECT_EQ(bandOf(1e300), Band::gamma);
}

// One preset for every band, in the bands' order; whichever side of the
// offset it lands on, the beat it sets is in its band, within the offset
// control, and on the control's tenth-of-a-hertz steps.
TEST(BeatBands, EachBandsPresetSetsABeatInThatBandFromEitherSide) {
    ASSERT_EQ(kPresets.size(), static_cast<std::size_t>(Band::gamma) - static_cast<std::size_t>(Band::none));
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        const Preset& preset = kPresets[i];
        SCOPED_TRACE(bandName(preset.band));
        EXPECT_EQ(preset.band, static_cast<Band>(static_cast<std::size_t>(Band::delta) + i));
        EXPECT_EQ(std::round(preset.beatHz * 10), preset.beatHz * 10);
        for (double current : {5.0, -5.0}) {
            const double offset = presetOffset(preset, current);
            EXPECT_TRUE(controls::kOffsetHz.contains(offset)) << offset;
            EXPECT_EQ(bandOf(beatHz(offset)), preset.band) << offset;
        }
    }
}

// The ear order a person chose survives a preset; from no offset at all, the
// higher tone goes to the left as the control's positive side has it.
TEST(BeatBands, APresetKeepsTheSideOfTheOffsetItReplaces) {
    const Preset& theta = kPresets[1];
    EXPECT_EQ(presetOffset(theta, 10.0), 6.0);
    EXPECT_EQ(presetOffset(theta, -0.1), -6.0);
    EXPECT_EQ(presetOffset(theta, -40.0), -6.0);
    EXPECT_EQ(presetOffset(theta, 0.0), 6.0);
    EXPECT_EQ(presetOffset(theta, -0.0), 6.0);
}
