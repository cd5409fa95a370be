// The spins' pan and the soundscape's voices: mix, mixspin, mixpulse, mixbeat.

#include "tests/support/RowName.h"
#include "tests/soundcheck/Spectrum.h"
#include "tests/voices/BankFixture.h"
#include "tests/voices/FakeSoundscape.h"

#include <gtest/gtest.h>

using namespace voices_test;

namespace {

// At 0.5 Hz the pan is widest a quarter cycle in (0.5 s, right ear loudest)
// and three quarters in (1.5 s, left ear loudest). The R/L RMS ratios at
// 48 kHz as measured: 1.10, 1.72, 3.41 and 255 for 100 to 2000 µs. The width
// in samples is rounded toward -inf, so a negative swing reaches a sample
// further: there the figure holds within 1 dB.
struct SpinRow {
    const char* name;
    Kind kind;
    double widthMicroseconds;
    double rightOverLeft;  // at the quarter cycle
};

class Spin : public ::testing::TestWithParam<SpinRow> {};

TEST_P(Spin, PansByTheWidthToAndFro) {
    const SpinRow row = GetParam();
    const Sound sound = renderFresh(setOf({voiceOf(row.kind, row.widthMicroseconds, 0.5, 0.4)}), 2.0);
    const auto ratioAround = [&](double t) { return rms(sound.right, t - 0.01, t + 0.01) / rms(sound.left, t - 0.01, t + 0.01); };
    EXPECT_NEAR(db(ratioAround(0.5)), db(row.rightOverLeft), row.widthMicroseconds > 0 ? 0.2 : 1.0);
    EXPECT_NEAR(db(ratioAround(1.5)), -db(row.rightOverLeft), 1.0);
    // Between the two the pan passes the centre: both ears alike at 1.0 s.
    EXPECT_NEAR(db(ratioAround(1.0)), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Widths, Spin,
                         ::testing::Values(SpinRow{"pink_100us", Kind::spin, 100, 1.10},
                                           SpinRow{"pink_500us", Kind::spin, 500, 1.72},
                                           SpinRow{"pink_1000us", Kind::spin, 1000, 3.41},
                                           SpinRow{"pink_2000us_saturated", Kind::spin, 2000, 255},
                                           SpinRow{"pink_negative_width_other_way", Kind::spin, -1000, 1 / 3.41},
                                           SpinRow{"brown_500us", Kind::brownSpin, 500, 1.72},
                                           SpinRow{"white_500us", Kind::whiteSpin, 500, 1.72}),
                         testing_support::RowName());

// The spin plays pink 127 samples late, at pink's level: the same stream as
// a pink voice, in the centre of the pan.
TEST(Spin, IsThePinkStreamDelayed) {
    const Sound pink = renderFresh(setOf({voiceOf(Kind::pink, 0, 0, 0.5)}), 1.0);
    const Sound spin = renderFresh(setOf({voiceOf(Kind::spin, 0, 0.5, 0.5)}), 1.0);
    for (std::size_t i = 512 + 127; i < pink.left.size(); ++i) ASSERT_FLOAT_EQ(float(spin.left[i]), float(pink.left[i - 127])) << i;
}

constexpr double kInput = 0.5;

Sound renderWithSoundscape(const VoiceSet& set, double seconds, double leftHz, double rightHz) {
    FakeSoundscape soundscape(kRate, leftHz, rightHz, kInput);
    voices::VoiceBank bank(kRate, {}, &soundscape);
    return render(bank, set, seconds);
}

TEST(Mix, PlaysEachChannelToItsEarAtTheAmplitude) {
    const Sound sound = renderWithSoundscape(setOf({voiceOf(Kind::mix, 0, 0, 0.5)}), 2.0, 300, 700);
    const Spectrum left(slice(sound.left, 0.1, 2.0), kRate), right(slice(sound.right, 0.1, 2.0), kRate);
    EXPECT_NEAR(left.strongest(100, 1000).hz, 300, 0.1);
    EXPECT_NEAR(left.strongest(100, 1000).amplitude, 0.25, 0.005);
    EXPECT_NEAR(right.strongest(100, 1000).hz, 700, 0.1);
    EXPECT_NEAR(right.strongest(100, 1000).amplitude, 0.25, 0.005);
    // Without a mix voice the soundscape is not heard.
    const Sound silent = renderWithSoundscape(setOf({voiceOf(Kind::mixPulse, 0, 2, 0.5)}), 0.5, 300, 700);
    EXPECT_EQ(peak(silent.left, 0, 0.5), 0.0);
}

// A program none of whose sets has mix/ hears its soundscape at unity, beside its voices.
TEST(Mix, PlaysAtUnityWhereNoSetHasAMixVoice) {
    FakeSoundscape soundscape(kRate, 300, 700, kInput);
    voices::BankSetup setup;
    setup.soundscapeAtUnity = true;
    voices::VoiceBank bank(kRate, setup, &soundscape);
    const Sound sound = render(bank, setOf({voiceOf(Kind::tone, 1000, 0, 0.1)}), 2.0);
    const Spectrum left(slice(sound.left, 0.1, 2.0), kRate);
    EXPECT_NEAR(left.strongest(100, 500).amplitude, kInput, 0.01);
    EXPECT_NEAR(left.strongest(900, 1100).amplitude, 0.1, 0.005);
}

// mixpulse adds a copy at 0.7 of the mix gain times (1-k) + k·m, k = 1.5·A:
// on a constant input the sum swings between the copy's two factors.
TEST(MixPulse, SwingsTheCopyBetweenItsDepths) {
    const double depth = 1.5 * 0.5;
    const Sound sound = renderWithSoundscape(
        setOf({voiceOf(Kind::mix, 0, 0, 1.0), voiceOf(Kind::mixPulse, 0, 2, 0.5)}), 3.0, 0, 0);
    const auto [low, high] = std::minmax_element(sound.left.begin() + 4800, sound.left.end());
    EXPECT_NEAR(*high, kInput + 0.7 * kInput, 1e-4);
    EXPECT_NEAR(*low, kInput + 0.7 * kInput * (1 - depth), 1e-4);
    // m is 0 wherever the 2 Hz sine is below 0.3: most of each cycle, from 0.25 s on.
    EXPECT_NEAR(peak(sound.left, 0.26, 0.45), kInput + 0.7 * kInput * (1 - depth), 1e-4);
}

// mixspin pans the copy as spin pans noise, ears swapped, the index
// 0.5 + 3.5·A: at A = 2/7 it is spin's 1.5, so 1000 µs gives p = 70.
TEST(MixSpin, PansTheCopyTheOtherWay) {
    const Sound sound = renderWithSoundscape(
        setOf({voiceOf(Kind::mix, 0, 0, 0.5), voiceOf(Kind::mixSpin, 1000, 0.5, 1.0 / 3.5)}), 1.0, 0, 0);
    const std::size_t quarter = std::size_t(0.5 * kRate);
    const double plain = 0.5 * kInput, copy = 0.7 * 0.5 * kInput;
    EXPECT_NEAR(sound.left[quarter], plain + copy * (128 + 70) / 128.0, 1e-4);
    EXPECT_NEAR(sound.right[quarter], plain + copy * (128 - 70) / 128.0, 1e-4);
}

// mixbeat moves the mono soundscape down B/2 on the left and up B/2 on the
// right; the other sideband stays well below.
TEST(MixBeat, ShiftsEachEarByHalfTheBeat) {
    const Sound sound = renderWithSoundscape(
        setOf({voiceOf(Kind::mix, 0, 0, 1.0), voiceOf(Kind::mixBeat, 0, 20, 1.0)}), 4.0, 6000, 6000);
    const Spectrum left(slice(sound.left, 0.1, 4.0), kRate), right(slice(sound.right, 0.1, 4.0), kRate);
    const Tone down = left.strongest(5985, 5995, 1), up = right.strongest(6005, 6015, 1);
    EXPECT_NEAR(down.hz, 5990, 0.1);
    EXPECT_NEAR(up.hz, 6010, 0.1);
    EXPECT_NEAR(down.amplitude, 0.7 * kInput, 0.02);
    EXPECT_NEAR(up.amplitude, 0.7 * kInput, 0.02);
    EXPECT_LT(db(left.strongest(6005, 6015, 1).amplitude / down.amplitude), -30);
    EXPECT_LT(db(right.strongest(5985, 5995, 1).amplitude / up.amplitude), -30);
    // The plain mix voice is still there, unshifted.
    EXPECT_NEAR(left.strongest(5998, 6002, 1).amplitude, kInput, 0.02);
}

}  // namespace
