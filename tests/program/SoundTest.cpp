// The two-voice view at chosen moments: fades, carried tones, slides,
// transitions, the ends, and the scaling of loud sets. Values are in the
// window's units: loudness = amplitude / 10, noise = pink / 10.

#include "tests/program/Parsed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Voice {
    double carrier;
    double offset;
    double loudness;
};
constexpr Voice kIdle{200, 0, 0};  // a voice no set ever uses

struct Moment {
    double seconds;
    Voice one;
    Voice two;
    double noise;
};

struct SoundCase {
    std::string name;
    std::string text;
    std::vector<Moment> moments;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

const SoundCase kSounds[] = {
    {"FadesInFromSilenceOverTheFirst30s", "a: pink/40 200+10/20 300-4/30\nNOW a\n",
     {{0, {200, 10, 0}, {300, -4, 0}, 0},
      {15, {200, 10, 1}, {300, -4, 1.5}, 2},
      {30, {200, 10, 2}, {300, -4, 3}, 4},
      {86400, {200, 10, 2}, {300, -4, 3}, 4}}},
    {"PlainToneHasNoBeat", "a: 432/25\nNOW a\n", {{60, {432, 0, 2.5}, kIdle, 0}}},
    // The old tone keeps its pitch while it falls; the new one takes its
    // pitch while still silent.
    {"DefaultChangeFadesOutThenIn", "a: 200+10/20\nb: 300+4/30\nNOW a\n+00:10 b\n",
     {{570, {200, 10, 2}, kIdle, 0},
      {585, {200, 10, 1}, kIdle, 0},
      {600, {300, 4, 0}, kIdle, 0},
      {615, {300, 4, 1.5}, kIdle, 0},
      {630, {300, 4, 3}, kIdle, 0}}},
    // The same frequencies in both sets: only the amplitude moves, across the
    // whole minute around the change; noise that only the new set has fades in.
    {"SameToneCarriesOn", "a: 200+10/20\nb: 200+10/40 pink/20\nNOW a\n+00:10 b\n",
     {{570, {200, 10, 2}, kIdle, 0},
      {600, {200, 10, 3}, kIdle, 0},
      {615, {200, 10, 3.5}, kIdle, 1},
      {630, {200, 10, 4}, kIdle, 2}}},
    // Voices pair by position, not by pitch: 300+4 moves from the second
    // position to the first, so both positions change through silence.
    {"TonesPairByPositionNotByPitch", "a: 200+10/20 300+4/20\nb: 300+4/20 400+6/20\nNOW a\n+00:10 b\n",
     {{585, {200, 10, 1}, {300, 4, 1}, 0},
      {600, {300, 4, 0}, {400, 6, 0}, 0},
      {615, {300, 4, 1}, {400, 6, 1}, 0}}},
    {"PinkInBothSetsOnlyChangesLevel", "a: pink/20\nb: pink/40\nNOW a\n+00:10 b\n",
     {{570, kIdle, kIdle, 2}, {600, kIdle, kIdle, 3}, {630, kIdle, kIdle, 4}}},
    {"FadeInFromSilenceRefusesToCarry", "a: pink/20 200+10/20\nNOW a\n+00:10 <- a\n",
     {{585, {200, 10, 1}, kIdle, 1}, {600, {200, 10, 0}, kIdle, 0}, {615, {200, 10, 1}, kIdle, 1}}},
    {"FadeOutToSilenceRefusesToCarry", "a: pink/20 200+10/20\nNOW -> a\n+00:10 a\n",
     {{585, {200, 10, 1}, kIdle, 1}, {600, {200, 10, 0}, kIdle, 0}, {615, {200, 10, 1}, kIdle, 1}}},
    // Both sides ask for a slide: everything moves linearly over the 60 s
    // centred on the change.
    {"SlideWhereBothAsk", "a: pink/20 200+10/20\nb: pink/40 300+4/40\nNOW == a\n+00:10 == b\n",
     {{570, {200, 10, 2}, kIdle, 2},
      {600, {250, 7, 3}, kIdle, 3},
      {615, {275, 5.5, 3.5}, kIdle, 3.5},
      {630, {300, 4, 4}, kIdle, 4}}},
    {"SlideAskedOnOneSideOnlyFades", "a: 200+10/20\nb: 300+4/40\nNOW a\n+00:10 == b\n",
     {{600, {300, 4, 0}, kIdle, 0}, {615, {300, 4, 2}, kIdle, 0}}},
    // A tone with no partner fades in after the line's time, at its own pitch.
    {"SlideIntoMoreTones", "a: 200+10/20\nb: 300+4/40 400-6/20\nNOW == a\n+00:10 == b\n",
     {{570, {200, 10, 2}, kIdle, 0}, {600, {250, 7, 3}, {400, -6, 0}, 0}, {615, {275, 5.5, 3.5}, {400, -6, 1}, 0},
      {630, {300, 4, 4}, {400, -6, 2}, 0}}},
    {"SlideMovesEachPositionToItsPartner", "a: 200+10/20 300+4/20\nb: 300+4/20 250+6/40\nNOW == a\n+00:10 == b\n",
     {{600, {250, 7, 2}, {275, 5, 3}, 0}, {630, {300, 4, 2}, {250, 6, 4}, 0}}},
    // Where nothing carries over, the set's order decides the voices again.
    {"CutPlacesTonesInSetOrder", "a: 200+10/20 300+4/20\nb: 300+4/20 200+10/20\nNOW a\n+00:10 <- b\n",
     {{585, {200, 10, 1}, {300, 4, 1}, 0}, {615, {300, 4, 1}, {200, 10, 1}, 0}}},
    {"SlideIntoSilence", "a: 200+10/20\noff: -\nNOW == a\n+00:10 == off\n",
     {{570, {200, 10, 2}, kIdle, 0}, {585, {200, 10, 1}, kIdle, 0}, {600, {200, 10, 0}, kIdle, 0}}},
    // The format's own example: full at once, silent two minutes later.
    {"TransitionFadesOutAcrossItsPeriod", "a: pink/20 200+10/20\noff: -\nNOW a ->\n+00:02 off\n",
     {{0, {200, 10, 2}, kIdle, 2}, {60, {200, 10, 1}, kIdle, 1}, {120, {200, 10, 0}, kIdle, 0},
      {200, {200, 10, 0}, kIdle, 0}}},
    {"TransitionSlidesAcrossItsPeriod", "a: 200+10/20\nb: 300+4/40\nNOW == a ->\n+00:10 == b\n",
     {{0, {200, 10, 2}, kIdle, 0}, {300, {250, 7, 3}, kIdle, 0}, {600, {300, 4, 4}, kIdle, 0},
      {900, {300, 4, 4}, kIdle, 0}}},
    // Into a "->" line there is no fade-in: a slide arrives at its time.
    {"SlideIntoATransitionArrivesOnTime", "a: 200+10/20\nb: 300+4/40\nc: 300+4/20\nNOW == a\n+00:10 == b ->\n+00:20 c\n",
     {{570, {200, 10, 2}, kIdle, 0}, {585, {250, 7, 3}, kIdle, 0}, {600, {300, 4, 4}, kIdle, 0},
      {900, {300, 4, 3}, kIdle, 0}, {1200, {300, 4, 2}, kIdle, 0}}},
    {"EFadesOutBeforeTheEnd", "-SE\na: pink/30 200+10/20\noff: -\nNOW a\n+00:10 off\n",
     {{570, {200, 10, 2}, kIdle, 3}, {585, {200, 10, 1}, kIdle, 1.5}, {600, {200, 10, 0}, kIdle, 0},
      {700, {200, 10, 0}, kIdle, 0}}},
    {"EAfterATransitionFadesAcrossIt", "-SE\na: 200+10/20\nb: 300/20\nNOW a ->\n+00:10 b\n",
     {{0, {200, 10, 2}, kIdle, 0}, {300, {200, 10, 1}, kIdle, 0}, {600, {200, 10, 0}, kIdle, 0}}},
    {"LStopsTheSound", "-L 00:10\na: pink/30 200+10/20\nNOW a\n",
     {{599, {200, 10, 2}, kIdle, 3}, {600, {200, 10, 0}, kIdle, 0}, {1e6, {200, 10, 0}, kIdle, 0}}},
    // Periods shorter than a minute give each change half of themselves.
    {"ShortPeriodsShortenTheFades", "a: 200+10/20\nb: 300+4/20\nNOW a\n+00:00:20 b\n+00:01 a\n",
     {{5, {200, 10, 1}, kIdle, 0}, {10, {200, 10, 2}, kIdle, 0}, {15, {200, 10, 1}, kIdle, 0},
      {20, {300, 4, 0}, kIdle, 0}, {30, {300, 4, 1}, kIdle, 0}, {40, {300, 4, 2}, kIdle, 0}}},
    // Silent between two sets, a voice keeps the old pitch until the new set comes.
    {"SilentSetBetween", "a: 200+10/20\nb: 300+4/20\noff: -\nNOW a\n+00:10 off\n+00:20 b\n",
     {{900, {200, 10, 0}, kIdle, 0}, {1199, {200, 10, 0}, kIdle, 0}, {1215, {300, 4, 1}, kIdle, 0}}},
    // 50 + 50 + 100 is twice full scale: all halve together.
    {"LoudSetScaledDownTogether", "a: 200+10/50 300+5/50 pink/100\nNOW a\n",
     {{60, {200, 10, 2.5}, {300, 5, 2.5}, 5}}},
    {"BeforeTheStartIsTheStart", "a: 200+10/20\nb: 300/20\nNOW a ->\n+00:10 b\n",
     {{-30, {200, 10, 2}, kIdle, 0}, {std::numeric_limits<double>::quiet_NaN(), {200, 10, 2}, kIdle, 0}}},
};

class SoundAt : public ::testing::TestWithParam<SoundCase> {};

void expectVoice(const program::VoiceSetting& actual, const Voice& expected, const char* which) {
    EXPECT_NEAR(actual.carrierHz, expected.carrier, 1e-9) << which;
    EXPECT_NEAR(actual.offsetHz, expected.offset, 1e-9) << which;
    EXPECT_NEAR(actual.loudness, expected.loudness, 1e-9) << which;
}

}  // namespace

TEST_P(SoundAt, ChosenMoments) {
    const SoundCase& c = GetParam();
    const auto program = parsed(c.text);
    ASSERT_TRUE(program);
    for (const Moment& m : c.moments) {
        SCOPED_TRACE("at " + std::to_string(m.seconds) + " s");
        const program::Sound sound = program->soundAt(m.seconds);
        expectVoice(sound.voices[0], m.one, "voice one");
        expectVoice(sound.voices[1], m.two, "voice two");
        EXPECT_NEAR(sound.noise, m.noise, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SoundAt, ::testing::ValuesIn(kSounds),
                         [](const auto& row) { return row.param.name; });

// Sampled finely across a program with every kind of change, no setting
// ever jumps while it can be heard: a voice changes pitch only in silence,
// here below a thousandth of a voice's range.
TEST(SoundContinuity, NothingJumpsWhileAudible) {
    const double audible = 0.004;
    const auto program = parsed(
        "-SE\na: pink/30 200+10/20 300+4/10\nb: pink/20 300+4/30\nc: - 250-6/25\noff: -\n"
        "NOW a\n+00:02 b\n+00:03 == b\n+00:04 == c ->\n+00:06 <> a\n+00:07 off\n+00:08 c\n+00:09 off\n");
    ASSERT_TRUE(program);
    const double step = 0.01;
    program::Sound before = program->soundAt(0);
    for (double t = step; t <= 540; t += step) {
        const program::Sound now = program->soundAt(t);
        for (int v = 0; v < program::kVoiceCount; ++v) {
            const auto &a = before.voices[v], &b = now.voices[v];
            ASSERT_LE(std::fabs(b.loudness - a.loudness), 0.01) << "voice " << v << " at " << t;
            if (a.loudness > audible && b.loudness > audible) {
                ASSERT_LE(std::fabs(b.carrierHz - a.carrierHz), 0.1) << "voice " << v << " at " << t;
                ASSERT_LE(std::fabs(b.offsetHz - a.offsetHz), 0.1) << "voice " << v << " at " << t;
            }
        }
        ASSERT_LE(std::fabs(now.noise - before.noise), 0.01) << t;
        before = now;
    }
}

TEST(BeatPlot, SamplesEachVoicesBeatWhereItSounds) {
    const auto program = parsed("-SE\na: 200+10/20\nb: 200-4/20\noff: -\nNOW == a ->\n+00:10 == b\n+00:20 off\n");
    ASSERT_TRUE(program);
    const std::vector<program::BeatPoint> plot = program::beatPlot(*program, 5);
    ASSERT_EQ(plot.size(), 5u);
    const double seconds[] = {0, 300, 600, 900, 1200};
    const std::optional<double> beats[] = {10.0, 3.0, 4.0, 4.0, std::nullopt};  // +10 to -4 passes 3 Hz
    for (std::size_t i = 0; i < plot.size(); ++i) {
        EXPECT_DOUBLE_EQ(plot[i].seconds, seconds[i]);
        ASSERT_EQ(plot[i].beatHz[0].has_value(), beats[i].has_value()) << i;
        if (beats[i]) {
            EXPECT_NEAR(*plot[i].beatHz[0], *beats[i], 1e-9) << i;
        }
        EXPECT_FALSE(plot[i].beatHz[1]) << i;
    }
}

TEST(BeatPlot, EndlessProgramSpansItsLastChangeAndAMinute) {
    const auto program = parsed("a: 200+10/20\nb: 300/20\nNOW a\n+00:10 b\n");
    ASSERT_TRUE(program);
    EXPECT_DOUBLE_EQ(program::plotSpanSeconds(*program), 660.0);
    EXPECT_EQ(program::beatPlot(*program, 0).size(), 0u);
    EXPECT_EQ(program::beatPlot(*program, 1).front().seconds, 0.0);
}
