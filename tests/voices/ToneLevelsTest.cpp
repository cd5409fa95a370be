// Tones, isochronic pulses, bells and wave-table tones: their pitches per ear
// and their levels, measured on the rendered sound.

#include "tests/support/RowName.h"
#include "tests/soundcheck/Spectrum.h"
#include "tests/voices/BankFixture.h"

#include "voices/WaveTable.h"

#include <gtest/gtest.h>

using namespace voices_test;

namespace {

struct ToneRow {
    const char* name;
    Wave wave;
    // RMS of the wave at peak 1: 1/√2 for the sine, 1 for the square, 1/√3 for the triangle and
    // the sawtooth.
    double rmsPerPeak;
};

class ToneLevels : public ::testing::TestWithParam<ToneRow> {};

TEST_P(ToneLevels, EachEarAtItsPitchPeakingAtTheAmplitude) {
    const ToneRow row = GetParam();
    const Sound sound = renderFresh(setOf({tone(200, 10, 0.5, row.wave)}), 2.0);
    const std::vector<double>* ears[2] = {&sound.left, &sound.right};
    // The beat is split evenly about the carrier, left ear up and right ear down: 200 ± 10/2.
    const double pitch[2] = {205, 195};
    for (int ear = 0; ear < 2; ++ear) {
        SCOPED_TRACE(ear == 0 ? "left" : "right");
        const std::vector<double>& x = *ears[ear];
        // The search stops at 260 Hz, below the second harmonic of either ear (390 Hz at the
        // lowest), so the richer waves are judged by their fundamental.
        EXPECT_NEAR(Spectrum(slice(x, 0.1, 2.0), kRate).strongest(150, 260).hz, pitch[ear], 0.1);
        EXPECT_NEAR(peak(x, 0.1, 2.0), 0.5, 0.001);
        EXPECT_NEAR(db(rms(x, 0.1, 2.0) / (0.5 * row.rmsPerPeak)), 0.0, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Waves, ToneLevels,
                         ::testing::Values(ToneRow{"sine", Wave::sine, 0.7071}, ToneRow{"square", Wave::square, 1.0},
                                           ToneRow{"triangle", Wave::triangle, 0.5774},
                                           ToneRow{"sawtooth", Wave::sawtooth, 0.5774}),
                         testing_support::RowName());

// The pulse envelope's RMS for every edge, and its shape: silent outside the
// ON window, at the full amplitude between its edges.
struct PulseRow {
    const char* name;
    voices::IsochronicEnvelope envelope;
    // For example 1/3 for a linear edge, the integral of x², and 13/35 for 3x² - 2x³. A hard edge
    // counts as fully on, hence 1.
    double shapeSquareIntegral;  // of the edge shape squared over 0..1
};

class IsochronicPulse : public ::testing::TestWithParam<PulseRow> {};

TEST_P(IsochronicPulse, RmsAndShapeFollowTheEnvelope) {
    const PulseRow row = GetParam();
    voices::BankSetup setup;
    setup.isochronic = row.envelope;
    const double amplitude = 0.6, pulseHz = 4;
    const Sound sound = renderFresh(setOf({voiceOf(Kind::isochronic, 1000, pulseHz, amplitude)}), 3.0, setup);
    EXPECT_EQ(sound.left, sound.right);

    // The carrier sine gives 0.5, the duty the share of time in the window, and attack and release
    // are fractions of that window. The linear row: 0.5 · 0.403014 · 1/3 = 0.0672, whose root
    // times 0.6 is an RMS of 0.1555. At a duty of 1 the edges drop out and only the carrier's 0.5
    // is left.
    const auto& e = row.envelope;
    const double meanSquare =
        e.duty >= 1 ? 0.5 : 0.5 * e.duty * ((e.attack + e.release) * row.shapeSquareIntegral + (1 - e.attack - e.release));
    EXPECT_NEAR(db(rms(sound.left, 0.5, 3.0) / (amplitude * std::sqrt(meanSquare))), 0.0, 0.05);

    // Pulse cycle c spans [c, c+1) / pulseHz seconds; phases in cycles from the voice's start.
    const double margin = 0.005;
    // Starting at cycle 2 skips the first 0.5 s. The latest read is in the wrapping row, whose
    // silence in cycle 10 ends at phase 1.795, or 2.949 s, just inside the 3 s rendered.
    for (int cycle = 2; cycle < 11; ++cycle) {
        const auto at = [&](double phase) { return (cycle + phase) / pulseHz; };
        if (e.duty < 1) {
            // The silence runs from the window's end to the next window's start, so phases above 1
            // are meant: a window from 0.8 to 1.3 is silent until 1.8.
            EXPECT_LT(peak(sound.left, at(e.start + e.duty + margin), at(e.start + 1 - margin)), 1e-9) << cycle;
        }
        const double fullFrom = e.start + e.duty * e.attack + margin, fullTo = e.start + e.duty * (1 - e.release) - margin;
        // Where attack and release fill the window there is no flat top: the span comes out at
        // -0.01 and is skipped. The least span, 0.002 of a cycle, is 0.5 ms at 4 Hz, half a period
        // of the 1000 Hz carrier, so it still holds a crest.
        if (fullTo - fullFrom > 0.002) {
            EXPECT_NEAR(peak(sound.left, at(fullFrom), at(fullTo)), amplitude, 0.002) << cycle;
        }
    }
}

voices::IsochronicEnvelope envelopeOf(double start, double duty, double attack, double release, int edge) {
    return {start, duty, attack, release, edge};
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, IsochronicPulse,
    ::testing::Values(PulseRow{"defaults", {}, 13.0 / 35},
                      PulseRow{"linear", envelopeOf(0.048493, 0.403014, 0.5, 0.5, 1), 1.0 / 3},
                      PulseRow{"smootherstep", envelopeOf(0.048493, 0.6, 0.5, 0.5, 3), 181.0 / 462},
                      PulseRow{"uneven_edges", envelopeOf(0, 0.35, 0.12, 0.65, 2), 13.0 / 35},
                      PulseRow{"hard", envelopeOf(0.2, 0.5, 0.3, 0.3, 0), 1.0},
                      PulseRow{"wrapping_window", envelopeOf(0.8, 0.5, 0.2, 0.2, 2), 13.0 / 35},
                      PulseRow{"always_on", envelopeOf(0, 1, 0.5, 0.5, 2), 13.0 / 35}),
    testing_support::RowName());

// The range from 0.1 to 2.1 s is exactly 20 pulses at 10 Hz, so no partial pulse shifts the RMS.
TEST(IsochronicPulse, DefaultRmsIsTheFigureQuoted) {
    const Sound sound = renderFresh(setOf({voiceOf(Kind::isochronic, 300, 10, 1.0)}), 2.1);
    EXPECT_NEAR(rms(sound.left, 0.1, 2.1), 0.2736, 0.0015);
}

// A bell decays by a - 1 - floor(a/12) every floor(fs/20)+1 samples: about
// -0.76 dB a step, silent after 65 steps from /50.
struct BellRow {
    const char* name;
    // The length of a decay step follows from the rate: 2401 samples at 48000, 2206 at 44100.
    double rate;
};

class Bell : public ::testing::TestWithParam<BellRow> {};

TEST_P(Bell, RingsFromTheAmplitudeAndDecaysInSteps) {
    const double rate = GetParam().rate;
    voices::VoiceBank bank(rate, {});
    const VoiceSet set = setOf({voiceOf(Kind::bell, 500, 0, 0.5)});
    std::vector<float> buffer(2 * 256);
    std::vector<double> left;
    // Rendered by hand, because the fixture's helpers convert seconds at kRate. About 4 s are
    // needed, since the 65 steps end near 3.25 s.
    for (int call = 0; call < int(4 * rate / 256); ++call) {
        bank.render(set, buffer.data(), 256);
        for (int i = 0; i < 256; ++i) left.push_back(buffer[2 * i]);
    }
    const auto peakAt = [&](double from, double to) {
        double most = 0;
        for (auto i = std::size_t(from * rate); i < std::size_t(to * rate); ++i) most = std::max(most, std::fabs(left[i]));
        return most;
    };
    EXPECT_NEAR(peakAt(0, 0.01), 0.5, 0.001);
    // 0.704 per 200 ms, as measured; read at the start of a step (4 steps apart).
    const double step = std::floor(rate / 20) + 1;
    // Four steps of about -0.76 dB make the -3.05 dB of 0.704. The 5 ms windows hold two and a
    // half periods of 500 Hz, enough to catch a crest, and stay well inside one 50 ms step.
    EXPECT_NEAR(db(peakAt(20 * step / rate, 20 * step / rate + 0.005) / peakAt(16 * step / rate, 16 * step / rate + 0.005)),
                db(0.704), 0.1);
    // Finds the last sample that is not exactly zero, so the bell has to end in true silence and
    // not in a faint tail.
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0) last = i;
    EXPECT_NEAR(double(last) / rate, 65 * step / rate, 0.002);
}

TEST(Bell, NegativePitchIsTheSameBellInverted) {
    const Sound up = renderFresh(setOf({voiceOf(Kind::bell, 500, 0, 0.4)}), 1.0);
    const Sound down = renderFresh(setOf({voiceOf(Kind::bell, -500, 0, 0.4)}), 1.0);
    // Two silent sounds would also compare equal below, so the bell must be heard first.
    ASSERT_GT(peak(up.left, 0, 1.0), 0.3);
    for (std::size_t i = 0; i < up.left.size(); ++i) ASSERT_EQ(down.left[i], -up.left[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, Bell, ::testing::Values(BellRow{"at_48000", 48000}, BellRow{"at_44100", 44100}),
                         testing_support::RowName());

// Five samples sit at phases 0, 0.2, 0.4, 0.6 and 0.8. Only the 1.0 at phase 0.4 is kept as given:
// the 0.2s read 0.29 and the zeros 0.11, because the table's own minimum of 0 lies between the
// samples.
TEST(WaveTable, RingsBetweenItsSamplesAsMeasured) {
    const std::vector<double> table = voices::buildWaveTable({0, 0.2, 1.0, 0.2, 0});
    ASSERT_EQ(table.size(), std::size_t(voices::kWaveTableSize));
    EXPECT_NEAR(voices::waveTableAt(table, 0.4), 1.0, 1e-6);
    for (double phase : {0.2, 0.6}) EXPECT_NEAR(voices::waveTableAt(table, phase), 0.29, 0.01) << phase;
    for (double phase : {0.0, 0.1, 0.3, 0.5, 0.7, 0.8, 0.9}) EXPECT_NEAR(voices::waveTableAt(table, phase), 0.11, 0.01) << phase;
    const auto [low, high] = std::minmax_element(table.begin(), table.end());
    EXPECT_DOUBLE_EQ(*low, 0.0);
    EXPECT_DOUBLE_EQ(*high, 1.0);
    // Input that does not vary, or a single sample, gives an empty table.
    EXPECT_TRUE(voices::buildWaveTable({0.5, 0.5, 0.5}).empty());
    EXPECT_TRUE(voices::buildWaveTable({1.0}).empty());
}

// waveNN:200+4 is a binaural pair amplitude-modulated at 4 Hz: sidebands 4 Hz
// either side of each ear's pitch.
TEST(WaveTable, ShapesTheBinauralPairAtTheBeatRate) {
    voices::BankSetup setup;
    setup.waveTables[7] = {0, 0.2, 1.0, 0.2, 0};
    Voice voice = tone(200, 4, 0.5);
    // The number is the index into setup.waveTables; tone() leaves it at kNoTable, so it has to be
    // set afterwards.
    voice.table = 7;
    const Sound sound = renderFresh(setOf({voice}), 8.0, setup);
    const std::vector<double>* ears[2] = {&sound.left, &sound.right};
    const double pitch[2] = {202, 198};
    for (int ear = 0; ear < 2; ++ear) {
        SCOPED_TRACE(ear == 0 ? "left" : "right");
        const Spectrum spectrum(slice(*ears[ear], 0.5, 8.0), kRate);
        const Tone centre = spectrum.strongest(pitch[ear] - 1, pitch[ear] + 1, 0.5);
        EXPECT_NEAR(centre.hz, pitch[ear], 0.1);
        // For the left ear these are 198 and 206 Hz. The lower one equals the right ear's pitch,
        // which is why each ear gets its own spectrum.
        for (double side : {-4.0, 4.0}) {
            const Tone band = spectrum.strongest(pitch[ear] + side - 1, pitch[ear] + side + 1, 0.5);
            EXPECT_NEAR(band.hz, pitch[ear] + side, 0.1);
            EXPECT_GT(band.amplitude, 0.2 * centre.amplitude);
        }
    }
    // The envelope's peak is 1: the tone still peaks at its amplitude.
    EXPECT_NEAR(peak(sound.left, 0.5, 8.0), 0.5, 0.01);
}

// The -c boost: per ear frequency, linear between points, the end values held;
// tones only.
struct BoostRow {
    const char* name;
    Voice voice;
    // Expected boosted level over plain level. With the points 40 Hz at 2 and 80 Hz at 1, the
    // 60+10 tone has 65 Hz on the left, 2 - 25/40 = 1.375, and 55 Hz on the right, 2 - 15/40 =
    // 1.625.
    double leftFactor, rightFactor;
};

class Boost : public ::testing::TestWithParam<BoostRow> {};

TEST_P(Boost, ScalesEachEarByItsFrequency) {
    const BoostRow row = GetParam();
    voices::BankSetup setup;
    setup.boost = {{40, 2}, {80, 1}};
    // The same voice without boost is the reference, so the wave's own RMS cancels out. At
    // amplitude 0.2 even a doubled tone stays far below full scale, and limiting does not blur the
    // ratio.
    const Sound plain = renderFresh(setOf({row.voice}), 2.0);
    const Sound boosted = renderFresh(setOf({row.voice}), 2.0, setup);
    EXPECT_NEAR(rms(boosted.left, 0.5, 2.0) / rms(plain.left, 0.5, 2.0), row.leftFactor, 0.002);
    EXPECT_NEAR(rms(boosted.right, 0.5, 2.0) / rms(plain.right, 0.5, 2.0), row.rightFactor, 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Points, Boost,
    ::testing::Values(BoostRow{"between_points_per_ear", tone(60, 10, 0.2), 1.375, 1.625},
                      BoostRow{"at_a_point", tone(40, 0, 0.2), 2, 2},
                      BoostRow{"below_the_first_point_held", tone(25, 0, 0.2), 2, 2},
                      BoostRow{"above_the_last_point_held", tone(300, 0, 0.2), 1, 1},
                      BoostRow{"isochronic_not_boosted", voiceOf(Kind::isochronic, 40, 4, 0.2), 1, 1},
                      BoostRow{"pink_not_boosted", voiceOf(Kind::pink, 0, 0, 0.2), 1, 1}),
    testing_support::RowName());

// Boosted tones past full scale are limited to it, and the other voices share
// what is left: 40/50 at x4 beside pink/50 is the tone alone at full scale.
TEST(Boost, BoostedTonesAreLimitedAndTheRestShareWhatIsLeft) {
    voices::BankSetup setup;
    setup.boost = {{40, 4}};
    const VoiceSet set = setOf({tone(40, 0, 0.5), voiceOf(Kind::pink, 0, 0, 0.5)});
    const Sound limited = renderFresh(set, 2.0, setup);
    // The tone asks for 0.5 · 4 = 2 and is held at 1, which leaves the pink nothing. An RMS of
    // 0.7071 is that of a pure sine, so any noise or clipping would show here.
    EXPECT_NEAR(peak(limited.left, 0.5, 2.0), 1.0, 1e-3);
    EXPECT_NEAR(rms(limited.left, 0.5, 2.0), 0.7071, 1e-3);

    setup.normalised = false;  // -N: nothing limited, clipped at full scale instead
    const Sound unlimited = renderFresh(set, 2.0, setup);
    // The boost is still set, so the tone reaches 2 and is cut at 1 for two thirds of the time.
    // That alone gives an RMS of about 0.88, well above a sine's 0.7071.
    EXPECT_GT(rms(unlimited.left, 0.5, 2.0), 0.8);
    EXPECT_LE(peak(unlimited.left, 0.5, 2.0), 1.0);
}

}  // namespace
