// The bank across calls: voices continue or start afresh by their identity,
// moving parameters leave no step at a call's edge, and the sum is scaled
// by the volume and clipped at full scale.

#include "tests/support/RowName.h"
#include "tests/voices/BankFixture.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace voices_test;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A voice moved call by call from `from` to `to`: no sample steps further
// than the fastest ear's sine can move, plus the amplitude's own share.
struct MoveRow {
    const char* name;
    Voice from, to;
    int calls;           // over which the move happens; 1: a jump between two calls
    std::uint32_t block;
    double slopeAllowance;  // the envelope's own steepest step, per sample
};

Voice lerp(const Voice& a, const Voice& b, double t) {
    Voice v = a;
    v.carrierHz = a.carrierHz + (b.carrierHz - a.carrierHz) * t;
    v.beatHz = a.beatHz + (b.beatHz - a.beatHz) * t;
    v.amplitude = a.amplitude + (b.amplitude - a.amplitude) * t;
    return v;
}

class Continuity : public ::testing::TestWithParam<MoveRow> {};

TEST_P(Continuity, NoStepWhereFrequencyOrAmplitudeMoves) {
    const MoveRow row = GetParam();
    voices::BankSetup setup;
    setup.waveTables[2] = {0, 1, 0.5, 0.8};
    voices::VoiceBank bank(kRate, setup);
    Sound sound;
    renderInto(bank, setOf({row.from}), 8 * row.block, sound, row.block);
    for (int call = 1; call <= row.calls; ++call)
        renderInto(bank, setOf({lerp(row.from, row.to, double(call) / row.calls)}), row.block, sound, row.block);
    renderInto(bank, setOf({row.to}), 8 * row.block, sound, row.block);

    const double fastest = std::max({row.from.carrierHz + std::fabs(row.from.beatHz) / 2, row.to.carrierHz + std::fabs(row.to.beatHz) / 2});
    const double loudest = std::max(row.from.amplitude, row.to.amplitude);
    const double amplitudeStep = std::fabs(row.to.amplitude - row.from.amplitude) / (row.calls * row.block);
    const double allowed = 1.05 * (kTwoPi * fastest / kRate + row.slopeAllowance) * loudest + amplitudeStep;
    for (const std::vector<double>* ear : {&sound.left, &sound.right})
        for (std::size_t i = row.block; i + 1 < ear->size(); ++i)
            ASSERT_LE(std::fabs((*ear)[i + 1] - (*ear)[i]), allowed) << "sample " << i << " (call edge: " << (i + 1) % row.block << ")";
}

Voice withTable(Voice v, int table) {
    v.table = table;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Continuity,
    ::testing::Values(
        MoveRow{"tone_gliding", tone(200, 10, 0.3), tone(800, 4, 0.6), 200, 256, 0},
        MoveRow{"tone_amplitude_jump", tone(300, 10, 0.1), tone(300, 10, 0.9), 1, 512, 0},
        MoveRow{"tone_small_blocks", tone(150, 6, 0.5), tone(450, 12, 0.2), 500, 64, 0},
        MoveRow{"isochronic_gliding", voiceOf(Kind::isochronic, 300, 4, 0.4), voiceOf(Kind::isochronic, 600, 10, 0.8),
                150, 256, 10 * 1.5 / (0.5 * 0.403014) / kRate},
        MoveRow{"wave_table_tone_gliding", withTable(tone(200, 4, 0.4), 2), withTable(tone(400, 8, 0.7), 2), 150, 256,
                0.02}),
    testing_support::RowName());

// A voice continues while its identity stays; a new serial, kind or wave
// starts it from phase 0, so a one-frame call then sounds the first sample
// of a fresh sine, A·sin(2π f/fs).
struct IdentityRow {
    const char* name;
    Voice next;
    bool fresh;
};

class Identity : public ::testing::TestWithParam<IdentityRow> {};

TEST_P(Identity, NewVoicesStartAfresh) {
    const IdentityRow row = GetParam();
    voices::BankSetup setup;
    setup.isochronic.duty = 1;  // the pulse always on: isochronic shows its carrier
    voices::VoiceBank bank(kRate, setup);
    const Voice first = tone(200, 0, 0.5);
    Sound sound;
    renderInto(bank, setOf({first}), 1001, sound);
    float frame[2];
    bank.render(setOf({row.next}), frame, 1);
    const double freshSample = 0.5 * std::sin(kTwoPi * row.next.carrierHz / kRate);
    const double continued = 0.5 * std::sin(kTwoPi * 200 * 1002 / kRate);
    EXPECT_NEAR(frame[0], row.fresh ? freshSample : continued, 1e-6);
}

Voice withSerial(Voice v, std::uint32_t serial) {
    v.serial = serial;
    return v;
}

INSTANTIATE_TEST_SUITE_P(Changes, Identity,
                         ::testing::Values(IdentityRow{"same_voice_continues", tone(200, 0, 0.5), false},
                                           IdentityRow{"new_serial", withSerial(tone(200, 0, 0.5), 2), true},
                                           IdentityRow{"new_serial_new_pitch", withSerial(tone(330, 0, 0.5), 2), true},
                                           IdentityRow{"new_kind", voiceOf(Kind::isochronic, 200, 3, 0.5), true}),
                         testing_support::RowName());

TEST(Identity, ChangedWaveRestartsTheVoice) {
    voices::VoiceBank bank(kRate, {});
    Sound sound;
    renderInto(bank, setOf({tone(200, 0, 0.5)}), 1001, sound);
    float frame[2];
    bank.render(setOf({tone(200, 0, 0.5, Wave::sawtooth)}), frame, 1);
    EXPECT_NEAR(frame[0], 0.5 * (2 * 200 / kRate - 1), 1e-6);  // sawtooth from phase 0
}

TEST(Identity, BellRingsAgainOnANewSerial) {
    voices::VoiceBank bank(kRate, {});
    const Voice bell = voiceOf(Kind::bell, 600, 0, 0.5);
    const Sound rung = render(bank, setOf({bell}), 4.0);
    EXPECT_EQ(peak(rung.left, 3.5, 4.0), 0.0);
    const Sound again = render(bank, setOf({withSerial(bell, 2)}), 0.5);
    EXPECT_NEAR(peak(again.left, 0, 0.01), 0.5, 0.001);
    // The same serial rings only once.
    const Sound same = render(bank, setOf({withSerial(bell, 2)}), 4.0);
    EXPECT_LT(peak(same.left, 3.5, 4.0), 1e-9);
}

TEST(Bank, CallLengthsDoNotChangeASteadySound) {
    const VoiceSet set = setOf({tone(200, 10, 0.2), voiceOf(Kind::isochronic, 300, 7, 0.2), voiceOf(Kind::pink, 0, 0, 0.2),
                                voiceOf(Kind::spin, 500, 0.3, 0.2), voiceOf(Kind::brown, 0, 0, 0.1),
                                voiceOf(Kind::white, 0, 0, 0.1)});
    voices::VoiceBank whole(kRate, {}), pieces(kRate, {});
    Sound a, b;
    renderInto(whole, set, 512, a, 512);  // both ramp in over the same first call
    renderInto(pieces, set, 512, b, 512);
    renderInto(whole, set, 4096, a, 4096);
    for (std::uint32_t piece : {1u, 7u, 100u, 511u, 513u, 1000u, 1964u}) renderInto(pieces, set, piece, b, piece);
    ASSERT_EQ(a.left.size(), b.left.size());
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_NEAR(a.left[i], b.left[i], 1e-6) << i;
        ASSERT_NEAR(a.right[i], b.right[i], 1e-6) << i;
    }
}

// Volume scales the whole mix; past full scale the sum is clipped, never wrapped.
struct FinalRow {
    const char* name;
    VoiceSet set;
    double volume;
    double peak;
    double clippedShare;  // of the samples, at ±1
};

class FinalStage : public ::testing::TestWithParam<FinalRow> {};

TEST_P(FinalStage, VolumeThenClipping) {
    const FinalRow row = GetParam();
    voices::BankSetup setup;
    setup.volume = row.volume;
    const Sound sound = renderFresh(row.set, 2.0, setup);
    EXPECT_NEAR(peak(sound.left, 0.1, 2.0), row.peak, 1e-3);
    std::size_t clipped = 0, from = std::size_t(0.1 * kRate);
    for (std::size_t i = from; i < sound.left.size(); ++i) clipped += std::fabs(sound.left[i]) == 1.0f;
    EXPECT_NEAR(double(clipped) / double(sound.left.size() - from), row.clippedShare, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, FinalStage,
    ::testing::Values(FinalRow{"volume_halves", setOf({tone(200, 0, 0.8)}), 0.5, 0.4, 0},
                      // 1.6·sin is past 1 for 1 - (2/π)·asin(1/1.6) of the time.
                      FinalRow{"tones_past_full_scale", setOf({tone(200, 0, 0.8), tone(200, 0, 0.8)}), 1.0, 1.0,
                               1 - 2 / std::numbers::pi * std::asin(1 / 1.6)},
                      FinalRow{"volume_before_clipping", setOf({tone(200, 0, 0.8), tone(200, 0, 0.8)}), 0.5, 0.8, 0},
                      FinalRow{"square_past_full_scale", setOf({tone(100, 0, 0.7, Wave::square), tone(100, 0, 0.7, Wave::square)}),
                               1.0, 1.0, 1.0}),
    testing_support::RowName());

}  // namespace
