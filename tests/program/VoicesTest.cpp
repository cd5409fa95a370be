// The tone set of chosen moments, position by position: every kind of voice,
// pairing, the corrected "->", normalisation, -N, -c, -F, -w, -i, and what
// holds for the whole program (the bank's setup, the soundscape, the rate).

#include "tests/program/Parsed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using voices::Kind;
using voices::Wave;

// Parses small whole programs and checks the voices they give at chosen seconds, one position of
// the set at a time. The table rows flow through VoicesAt, which asks voicesAt for each moment and
// compares kind, waveform, carrier, beat and amplitude. The separate tests below cover what a
// single moment cannot show: when a voice counts as a new one, what the options hand to the bank,
// and which output rates are refused.
struct Expected {
    double seconds;
    // Counts from 0 in the order the set is written; a "-" takes up a position too.
    std::size_t position;
    Kind kind;
    // Holds the signed width for the spin kinds, so spin:-300+4.2 gives -300, and 0 for noise and
    // plain mix.
    double carrier;
    // Also carries the pulse rate of isochronic tones and the rate of spins, mixpulse and mixbeat.
    double beat;
    // A fraction of full scale, after any scaling of a loud set: /40 is 0.4 unless the sum passes
    // 100.
    double amplitude;
    Wave wave = Wave::sine;
};

struct VoicesCase {
    std::string name;
    std::string text;
    std::vector<Expected> moments;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// VoicesCase.
void PrintTo(const VoicesCase& c, std::ostream* os) { *os << c.name; }

// By default a change takes the 30 s either side of its line, so at 600 s a slide from 200@10 to
// 300@4 is halfway, at 250 and 7. With "->" it takes the whole period: over 20 s, a lone voice of
// 0.4 has fallen to 0.2 at 10 s. Where the kinds differ, each half of that period is one fade, and
// the new kind is already reported at the silent midpoint. In the scaled rows, mix/100 and 200/10
// add up to 110, so each is divided by 1.1.
const VoicesCase kCases[] = {
    // "->" pairs by position and always slides; measured on the format's own player.
    {"TransitionFadesUnpairedVoicesAcrossThePeriod", "a: 200+10/40 -\nb: - 300+10/40\nNOW a ->\n+00:00:20 b\n",
     {{0, 0, Kind::tone, 200, 10, 0.4}, {10, 0, Kind::tone, 200, 10, 0.2}, {10, 1, Kind::tone, 300, 10, 0.2},
      {20, 0, Kind::tone, 200, 10, 0.0}, {20, 1, Kind::tone, 300, 10, 0.4}}},
    {"TransitionSlidesWithoutEqualSigns", "a: 200+10/40\nb: 300+10/40\nNOW a ->\n+00:00:20 b\n",
     {{5, 0, Kind::tone, 225, 10, 0.4}, {10, 0, Kind::tone, 250, 10, 0.4}, {20, 0, Kind::tone, 300, 10, 0.4}}},
    {"TransitionBetweenKindsGoesThroughSilence", "a: 200+10/40\nb: pink/40\nNOW a ->\n+00:00:20 b\n",
     {{5, 0, Kind::tone, 200, 10, 0.2}, {10, 0, Kind::pink, 0, 0, 0.0}, {15, 0, Kind::pink, 0, 0, 0.2},
      {20, 0, Kind::pink, 0, 0, 0.4}}},
    // Under default fades isochronic tones and spins slide; tones of other pitches do not.
    {"IsochronicSlidesUnderDefaultFades", "a: 200@10/20\nb: 300@4/20\nNOW a\n+00:10 b\n",
     {{570, 0, Kind::isochronic, 200, 10, 0.2}, {600, 0, Kind::isochronic, 250, 7, 0.2},
      {630, 0, Kind::isochronic, 300, 4, 0.2}}},
    {"SpinSlidesUnderDefaultFades", "a: spin:-300+4.2/80\nb: spin:300+2.2/40\nNOW a\n+00:10 b\n",
     {{60, 0, Kind::spin, -300, 4.2, 0.8}, {600, 0, Kind::spin, 0, 3.2, 0.6}, {630, 0, Kind::spin, 300, 2.2, 0.4}}},
    {"CutStopsTheSlide", "a: 200@10/20\nb: 300@4/20\nNOW a\n+00:10 <- b\n",
     {{585, 0, Kind::isochronic, 200, 10, 0.1}, {615, 0, Kind::isochronic, 300, 4, 0.1}}},
    {"EveryKindAtItsPosition",
     "a: pink/10 white/10 brown/10 bspin:100+1/10 wspin:200-2/10 mix/10 mixspin:300+3/10 mixpulse:4/10 "
     "mixbeat:5/10 bell+500/5 - 150-4/5\nNOW a\n",
     {{60, 0, Kind::pink, 0, 0, 0.1}, {60, 1, Kind::white, 0, 0, 0.1}, {60, 2, Kind::brown, 0, 0, 0.1},
      {60, 3, Kind::brownSpin, 100, 1, 0.1}, {60, 4, Kind::whiteSpin, 200, -2, 0.1}, {60, 5, Kind::mix, 0, 0, 0.1},
      {60, 6, Kind::mixSpin, 300, 3, 0.1}, {60, 7, Kind::mixPulse, 0, 4, 0.1}, {60, 8, Kind::mixBeat, 0, 5, 0.1},
      {60, 9, Kind::none, 0, 0, 0}, {60, 10, Kind::none, 0, 0, 0}, {60, 11, Kind::tone, 150, -4, 0.05}}},
    // Sums over 100 are scaled together, mix/ in and its effects out.
    {"LoudSetNormalised", "a: 200+10/60 300+10/60\nNOW a\n",
     {{60, 0, Kind::tone, 200, 10, 0.5}, {60, 1, Kind::tone, 300, 10, 0.5}}},
    {"MixCountsInTheSum", "a: mix/100 200/10\nNOW a\n",
     {{60, 0, Kind::mix, 0, 0, 100.0 / 110}, {60, 1, Kind::tone, 200, 0, 10.0 / 110}}},
    {"MixEffectsStayOutOfTheSum", "a: mix/50 mixpulse:4/80 200/60\nNOW a\n",
     {{60, 0, Kind::mix, 0, 0, 0.5 / 1.1}, {60, 1, Kind::mixPulse, 0, 4, 0.8}, {60, 2, Kind::tone, 200, 0, 0.6 / 1.1}}},
    {"NoNormalisationWithN", "-N\na: 200+10/60 300+10/60\nNOW a\n",
     {{60, 0, Kind::tone, 200, 10, 0.6}, {60, 1, Kind::tone, 300, 10, 0.6}}},
    // The boosted tone takes full scale (x4 on 0.25); nothing is left for the pink.
    {"BoostLimitedToFullScale", "-c 40=4,80=1\na: 40/50 pink/50\nNOW a\n",
     {{60, 0, Kind::tone, 40, 0, 0.25}, {60, 1, Kind::pink, 0, 0, 0.0}}},
    {"BoostWithinFullScaleLeftAlone", "-c 80=1,40=2\na: 60+10/20 pink/20\nNOW a\n",
     {{60, 0, Kind::tone, 60, 10, 0.2}, {60, 1, Kind::pink, 0, 0, 0.2}}},
    // -F 10000: out over 55-60 s, in over 60-65 s.
    {"FadeIntervalFromF", "-F 10000\na: 200/20\nb: 300/20\nNOW a\n+00:01 b\n",
     {{55, 0, Kind::tone, 200, 0, 0.2}, {57.5, 0, Kind::tone, 200, 0, 0.1}, {60, 0, Kind::tone, 300, 0, 0.0},
      {62.5, 0, Kind::tone, 300, 0, 0.1}, {65, 0, Kind::tone, 300, 0, 0.2}}},
    {"DefaultWaveformFromW", "-w square\na: 200+10/50 sine:300/10 TRIANGLE:bell+500/10 pink/10\nb: -\nNOW b\n+00:01 a\n",
     {{120, 0, Kind::tone, 200, 10, 0.5, Wave::square}, {120, 1, Kind::tone, 300, 0, 0.1, Wave::sine},
      {120, 2, Kind::bell, 500, 0, 0.1, Wave::triangle}, {120, 3, Kind::pink, 0, 0, 0.1}}},
    {"PlaceholderPlaysNothing", "a: 0/0 200+10/20 0+0/0\nNOW a\n",
     {{60, 0, Kind::none, 0, 0, 0}, {60, 1, Kind::tone, 200, 10, 0.2}, {60, 2, Kind::none, 0, 0, 0}}},
    // A bell never rings for the first line; it rings at its line's time after.
    {"BellRingsAtItsLineNotAtTheStart", "a: 300+4/20\nb: bell+500/40\nNOW b\n+00:01 a\n+00:02 b\n",
     {{30, 0, Kind::none, 0, 0, 0}, {75, 0, Kind::tone, 300, 4, 0.1}, {119.9, 0, Kind::tone, 300, 4, 0.2 / 300},
      {120, 0, Kind::bell, 500, 0, 0.4}, {150, 0, Kind::bell, 500, 0, 0.4}}},
    {"BellAfterTransitionRingsAtTheSilence", "a: 300+4/20\nb: bell+500/40\nNOW a ->\n+00:01 b\n",
     {{29.9, 0, Kind::tone, 300, 4, 0.2 / 300}, {30, 0, Kind::bell, 500, 0, 0.4}, {90, 0, Kind::bell, 500, 0, 0.4}}},
    {"ImmediateSetPlaysFromTheStart", "-i 200+10/20 pink/10\n",
     {{0, 0, Kind::tone, 200, 10, 0}, {60, 0, Kind::tone, 200, 10, 0.2}, {86400, 1, Kind::pink, 0, 0, 0.1}}},
    {"MonauralAfterI", "-i 200M10/20\n",
     {{60, 0, Kind::tone, 195, 0, 0.1}, {60, 1, Kind::tone, 205, 0, 0.1}}},
    {"SilentAfterTheEnd", "-L 00:01\na: 200+10/20\nNOW a\n",
     {{59, 0, Kind::tone, 200, 10, 0.2}, {60, 0, Kind::tone, 200, 10, 0}, {1e9, 0, Kind::tone, 200, 10, 0}}},
};

class VoicesAt : public ::testing::TestWithParam<VoicesCase> {};

}  // namespace

TEST_P(VoicesAt, ChosenMoments) {
    const VoicesCase& c = GetParam();
    const auto program = parsed(c.text);
    // Stops the case here, since the loop below dereferences the program.
    ASSERT_TRUE(program);
    for (const Expected& e : c.moments) {
        SCOPED_TRACE("position " + std::to_string(e.position) + " at " + std::to_string(e.seconds) + " s");
        const voices::Voice v = program->voicesAt(e.seconds)[e.position];
        EXPECT_EQ(v.kind, e.kind);
        // Checked for every kind. Rows that leave the waveform out expect sine, which includes the
        // pink voice under "-w square": the option reaches only voices that have a waveform.
        EXPECT_EQ(v.wave, e.wave);
        EXPECT_NEAR(v.carrierHz, e.carrier, 1e-9);
        EXPECT_NEAR(v.beatHz, e.beat, 1e-9);
        // The tolerance is needed because fades and scaling give fractions such as 0.2 / 300,
        // which need not come out bit for bit the same.
        EXPECT_NEAR(v.amplitude, e.amplitude, 1e-9);
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, VoicesAt, ::testing::ValuesIn(kCases), [](const auto& row) { return row.param.name; });

// A slide or a carried voice keeps its serial; a change through silence and
// each ring of a bell start a new voice.
TEST(VoiceSerials, NewOnlyWhereTheVoiceStartsAfresh) {
    // The sets start at 0, 60, 120, 180 and 300 s. Position 0 goes from isochronic to binaural
    // only at the last change; position 1 has a bell in a and c and nothing in b.
    const auto program = parsed(
        "a: 200@10/20 bell+500/40\nb: 300@4/20 -\nc: 300+4/20 bell+500/40\n"
        "NOW b\n+00:01 a\n+00:02 b\n+00:03 a\n+00:05 c\n");
    ASSERT_TRUE(program);
    auto serial = [&](double t, std::size_t p) { return program->voicesAt(t)[p].serial; };
    // 30 s and 90 s are the two ends of the slide centred on 60 s, so one serial has to last right
    // through it.
    EXPECT_EQ(serial(30, 0), serial(90, 0));     // isochronic slid
    // 290 s lies in the fade-out before the change at 300 s and 310 s in the fade-in after it.
    EXPECT_NE(serial(290, 0), serial(310, 0));   // isochronic to binaural: through silence
    // Set b, with "-" in this position, has been playing since 120 s, yet the bell struck at 60 s
    // is still the voice reported.
    EXPECT_EQ(serial(60, 1), serial(150, 1));    // the bell rings out past its set
    EXPECT_NE(serial(150, 1), serial(180, 1));   // and rings again
    // Sets a and c hold the same bell, and it still counts as a new voice, because each line that
    // has a bell strikes it.
    EXPECT_NE(serial(180, 1), serial(300, 1));
    // A bell is not replaced by silence ahead of the next strike, even one second before it.
    EXPECT_EQ(program->voicesAt(299)[1].kind, Kind::bell);
}

TEST(ProgramSetup, OptionsAndTablesReachTheBank) {
    const auto program = parsed(
        "-V 50 -I s=0:d=0.35:a=0.12:r=0.65:e=3\n-c 80=1,40=2\n"
        "wave07: 0 0.2 1.0 0.2 0\na: wave07:square:200+4/20\nNOW a\n");
    ASSERT_TRUE(program);
    const voices::BankSetup& bank = program->bankSetup();
    EXPECT_DOUBLE_EQ(bank.volume, 0.5);
    // Normalising is on unless -N is given.
    EXPECT_TRUE(bank.normalised);
    EXPECT_DOUBLE_EQ(bank.isochronic.start, 0.0);
    EXPECT_DOUBLE_EQ(bank.isochronic.duty, 0.35);
    EXPECT_DOUBLE_EQ(bank.isochronic.attack, 0.12);
    EXPECT_DOUBLE_EQ(bank.isochronic.release, 0.65);
    EXPECT_EQ(bank.isochronic.edge, 3);
    ASSERT_EQ(bank.boost.size(), 2u);
    // The option lists 80 before 40, but the bank receives the points in rising order of
    // frequency.
    EXPECT_DOUBLE_EQ(bank.boost[0].hertz, 40.0);
    EXPECT_DOUBLE_EQ(bank.boost[0].factor, 2.0);
    EXPECT_EQ(bank.waveTables[7], (std::vector<double>{0, 0.2, 1.0, 0.2, 0}));
    // The number in wave07 picks the slot, so its neighbour stays empty.
    EXPECT_TRUE(bank.waveTables[6].empty());
    const voices::Voice v = program->voicesAt(60)[0];
    // The prefix wave07:square: sets both fields; naming a waveform does not displace the table.
    EXPECT_EQ(v.table, 7);
    EXPECT_EQ(v.wave, Wave::square);
    EXPECT_FALSE(program->hasMixLevels());
    EXPECT_TRUE(program->soundscapePath().empty());
}

TEST(ProgramSetup, DefaultsWhereNoOptionIsGiven) {
    const auto program = parsed("a: 200/20\nNOW a\n");
    ASSERT_TRUE(program);
    const voices::BankSetup& bank = program->bankSetup();
    EXPECT_DOUBLE_EQ(bank.volume, 1.0);
    // Compared with a default-made envelope rather than a number, so this holds if the default
    // duty changes.
    EXPECT_DOUBLE_EQ(bank.isochronic.duty, voices::IsochronicEnvelope{}.duty);
    EXPECT_TRUE(bank.boost.empty());
}

// -N leaves the sets as written and tells the bank not to limit boosted tones.
TEST(ProgramSetup, WithoutNormalisingTheBankIsTold) {
    const auto program = parsed("-N\n-c 80=1,40=2\na: 40/60 300/60\nNOW a\n");
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->bankSetup().normalised);
    // The levels add up to 120, and the second tone still keeps its written 0.6.
    EXPECT_DOUBLE_EQ(program->voicesAt(60)[1].amplitude, 0.6);
}

// Options a player rendering from the first line accepts and ignores.
TEST(ProgramSetup, IgnoredOptionsTakeTheirValues) {
    // Values come both as separate words and joined to the letter, as in -Id=0.5. Each must be
    // consumed with its option for the rest of the line to parse.
    const auto program = parsed(
        "-SE -T 07:00 -r 44100 -R 10 -q 1 -o out.wav -b 24 -W -d hw:0 -B 4096 -M -H --looper s -Q\n"
        "-A d=0.2:e=0.5 -Id=0.5\na: 200/20\nNOW a\n+00:01 a\n");
    ASSERT_TRUE(program);
    // Shows that the E in -SE still works among the ignored options: the program ends at its last
    // line, +00:01.
    EXPECT_EQ(program->lengthSeconds(), 60.0);
}

TEST(ProgramSetup, SoundscapeLosesItsLooperSuffix) {
    const auto program = parsed("-m river1.ogg#3\na: mix/100 200+4/10\nNOW a\n");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->soundscapePath(), "river1.ogg");
    EXPECT_TRUE(program->hasMixLevels());
}

TEST(ProgramSetup, RateCheckNamesTheLineOfTheHighestEar) {
    // With a beat of 10 the ears get 20005 and 19995 Hz. Half of 44100 is 22050, which leaves
    // room; half of 40000 is 20000, which does not.
    const auto program = parsed("a: 200/20\nb: 20000+10/20\nNOW a\n+00:01 b\n");
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->refusalAt(44100));
    EXPECT_EQ(program->refusalAt(40000).value_or(""),
              "test.sbg:2: '20000+10/20' puts an ear at 20005 Hz, at or above half the output rate of 40000 Hz");
}
