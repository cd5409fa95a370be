// The three noises: their levels, the same in both ears, and their spectra
// (pink's -3 dB an octave, brown's one-pole corner), on the rendered sound.

#include "tests/support/RowName.h"
#include "tests/soundcheck/Spectrum.h"
#include "tests/voices/BankFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace voices_test;

namespace {

// The rms is the absolute level at that amplitude, not a ratio to it: pink at 0.5 expects 0.0767,
// half of 0.1533.
struct NoiseRow {
    const char* name;
    Kind kind;
    double amplitude;
    double rms;
    double peakLimit;
};

class NoiseLevels : public ::testing::TestWithParam<NoiseRow> {};

TEST_P(NoiseLevels, RmsAsMeasuredTheSameInBothEars) {
    const NoiseRow row = GetParam();
    const Sound sound = renderFresh(setOf({voiceOf(row.kind, 0, 0, row.amplitude)}), 10.0);
    EXPECT_EQ(sound.left, sound.right);
    // Compared in decibels, so 0.3 allows about 3.5 percent either way.
    EXPECT_NEAR(db(rms(sound.left, 0.1, 10.0) / row.rms), 0.0, 0.3);
    EXPECT_LE(peak(sound.left, 0.1, 10.0), row.peakLimit);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoiseLevels,
                         ::testing::Values(NoiseRow{"white", Kind::white, 1.0, 0.5772, 1.0001},
                                           NoiseRow{"pink", Kind::pink, 1.0, 0.1533, 1.0},
                                           NoiseRow{"pink_at_half", Kind::pink, 0.5, 0.0767, 0.5},
                                           NoiseRow{"brown", Kind::brown, 1.0, 0.0744, 0.5625}),
                         testing_support::RowName());

// Each centre is twice the one before, so the octave bands meet without overlap. The last reaches
// 22627 Hz, still under half the sample rate, 24000 Hz.
constexpr std::array<double, 10> kOctaves = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// Power per hertz over the octave centred on `centre`, in dB (arbitrary reference).
double octaveDensityDb(const Spectrum& spectrum, double centre) {
    const double low = centre / std::sqrt(2.0), high = centre * std::sqrt(2.0);
    // Without dividing by the width, a flat spectrum would seem to rise 3 dB an octave, as each
    // band is twice as wide as the one below.
    return 10 * std::log10(spectrum.energy(low, high) / (high - low));
}

TEST(PinkNoise, FallsThreeDecibelsAnOctave) {
    const Sound sound = renderFresh(setOf({voiceOf(Kind::pink, 0, 0, 1.0)}), 30.0);
    const Spectrum spectrum(sound.left, kRate);
    for (std::size_t i = 1; i < kOctaves.size(); ++i) {
        const double slope = octaveDensityDb(spectrum, kOctaves[i]) - octaveDensityDb(spectrum, kOctaves[i - 1]);
        EXPECT_GE(slope, -3.6) << kOctaves[i];
        EXPECT_LE(slope, -2.2) << kOctaves[i];
    }
    // The steps between neighbours add up to last minus first, so this is the mean of the nine
    // slopes. It is held tighter than a single step, since small errors of one sign could pass the
    // loop and still add up.
    const double overall = (octaveDensityDb(spectrum, kOctaves.back()) - octaveDensityDb(spectrum, kOctaves.front())) /
                           double(kOctaves.size() - 1);
    EXPECT_NEAR(overall, -3.0, 0.2);
}

TEST(BrownNoise, OctaveLevelsAsMeasured) {
    // One figure for each entry of kOctaves, in dB against the 1000 Hz band, whose own figure is
    // therefore 0. Subtracting the reference cancels the spectrum's arbitrary scale.
    constexpr std::array<double, 10> kRelativeTo1k = {4.2, 4.3, 4.1, 3.5, 2.5, 0, -4.5, -9.9, -15.4, -20.1};
    const Sound sound = renderFresh(setOf({voiceOf(Kind::brown, 0, 0, 1.0)}), 30.0);
    const Spectrum spectrum(sound.left, kRate);
    const double reference = octaveDensityDb(spectrum, 1000);
    for (std::size_t i = 0; i < kOctaves.size(); ++i)
        EXPECT_NEAR(octaveDensityDb(spectrum, kOctaves[i]) - reference, kRelativeTo1k[i], 1.0) << kOctaves[i];
}

}  // namespace
