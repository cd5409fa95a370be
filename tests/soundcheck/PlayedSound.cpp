// The checks of what a played recording holds, moved out of the RtAudio
// driver's end-to-end test so that every real driver is held to the same.

#include "tests/soundcheck/PlayedSound.h"

#include "tests/soundcheck/MonitorRecorder.h"
#include "tests/soundcheck/Spectrum.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kRate = MonitorRecorder::kSampleRate;  // the private sink's rate too
constexpr std::size_t kBufferFrames = 512;              // the driver's buffer at 48 kHz
// The noise is added to each ear in float: left minus right keeps the sines
// to within that rounding.
constexpr double kTolerance = 1e-6;

struct Voice {
    double carrier, offset, amplitude;
};
constexpr Voice kVoices[2] = {{200, 10, 0.3}, {300, 4, 0.2}};

// Left minus right of both voices from a start: each ear's phase increment
// glides from 0 toward (carrier ± offset/2)·2·3.14159265359/rate, 0.1 % of the
// remaining way a frame; the amplitude starts at its setting; each sine is
// rounded to float and the two voices of an ear are added in float.
std::vector<double> expectedDifference(std::size_t frames) {
    struct Ear {
        double target, increment = 0, phase = 0;
    };
    struct VoiceState {
        Ear left, right;
        double amplitude, ampz;
    };
    std::vector<VoiceState> voices;
    for (const Voice& v : kVoices)
        voices.push_back({{((v.offset / 2.0 + v.carrier) * 2 * 3.14159265359) / kRate},
                          {((v.carrier - v.offset / 2.0) * 2 * 3.14159265359) / kRate},
                          v.amplitude,
                          v.amplitude});
    std::vector<double> difference(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        for (VoiceState& v : voices) {
            left += static_cast<float>(std::sin(v.left.phase) * v.ampz);
            right += static_cast<float>(std::sin(v.right.phase) * v.ampz);
            for (Ear* ear : {&v.left, &v.right}) {
                ear->phase += ear->increment;
                ear->increment = ear->target * 0.001 + ear->increment * 0.999;
            }
            v.ampz = v.amplitude * 0.001 + v.ampz * 0.999;
        }
        difference[i] = double(left) - double(right);
    }
    return difference;
}

class Recording {
public:
    explicit Recording(const std::vector<float>& interleaved) : samples_(interleaved) {}

    std::size_t frames() const { return samples_.size() / kStereoChannels; }
    double left(std::size_t frame) const { return samples_[kStereoChannels * frame]; }
    double right(std::size_t frame) const { return samples_[kStereoChannels * frame + 1]; }
    double difference(std::size_t frame) const { return left(frame) - right(frame); }
    bool silent(std::size_t frame) const { return left(frame) == 0 && right(frame) == 0; }

    std::optional<std::size_t> firstSound(std::size_t from) const {
        for (std::size_t f = from; f < frames(); ++f)
            if (!silent(f)) return f;
        return std::nullopt;
    }

    std::vector<double> channel(std::size_t from, std::size_t count, bool leftEar) const {
        std::vector<double> out(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = leftEar ? left(from + i) : right(from + i);
        return out;
    }

    std::vector<double> differences(std::size_t from, std::size_t count) const {
        std::vector<double> out(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = difference(from + i);
        return out;
    }

    double largestStep(std::size_t from, std::size_t to) const {
        double step = 0;
        for (std::size_t f = from + 1; f < to; ++f)
            step = std::max({step, std::fabs(left(f) - left(f - 1)), std::fabs(right(f) - right(f - 1))});
        return step;
    }

private:
    const std::vector<float>& samples_;
};

// One stretch of sound between a start and a stop.
struct Stretch {
    std::size_t start = 0;          // the stream's first frame in the recording
    std::size_t faithfulFrames = 0; // whole buffers, from the start, that match the tones
    std::size_t silentFrom = 0;     // the first frame of the silence after the stop
};

// From its first sounding frame, whole buffers hold the tones exactly, up to
// the buffer in which the stop ramps the sound down (at most 15 ms, never
// rising again), after which all is silence.
Stretch checkStretch(const Recording& rec, std::size_t from) {
    Stretch s;
    const std::optional<std::size_t> start = rec.firstSound(from);
    if (!start) {
        ADD_FAILURE() << "no sound after frame " << from;
        return s;
    }
    s.start = *start;
    const std::vector<double> model = expectedDifference(rec.frames() - s.start);
    auto matches = [&](std::size_t i) { return std::fabs(rec.difference(s.start + i) - model[i]) <= kTolerance; };
    while (s.faithfulFrames + kBufferFrames <= model.size()) {
        bool whole = true;
        for (std::size_t i = s.faithfulFrames; i < s.faithfulFrames + kBufferFrames && whole; ++i) whole = matches(i);
        if (!whole) break;
        s.faithfulFrames += kBufferFrames;
    }

    // The stop's ramp: the tones under a gain that only falls, to 0 within 15 ms.
    const std::size_t rampLimit = static_cast<std::size_t>(0.015 * kRate);
    double gain = 1.0;
    std::size_t i = s.faithfulFrames;
    for (; i < s.faithfulFrames + rampLimit && i < model.size() && !rec.silent(s.start + i); ++i) {
        if (std::fabs(model[i]) < 0.05) continue;  // near a zero crossing the gain reads poorly
        const double g = rec.difference(s.start + i) / model[i];
        EXPECT_LE(g, gain + 1e-4) << "the sound rises again during the stop, frame " << i;
        EXPECT_GE(g, -1e-4) << "frame " << i;
        gain = std::min(gain, g);
    }
    s.silentFrom = s.start + i;
    return s;
}

// Silence from a frame up to the next sound (or the end); how many frames.
std::size_t silenceAfter(const Recording& rec, std::size_t from) {
    const std::size_t to = rec.firstSound(from).value_or(rec.frames());
    return to - from;
}

}  // namespace

void expectTwoCleanPlays(const std::vector<float>& interleaved) {
    const Recording rec(interleaved);
    ASSERT_GE(rec.frames(), std::size_t(3.0 * kRate)) << "the recording stopped early";

    // Every buffer, from the stream's first frame on, holds exactly the
    // gliding tones in left minus right: no gap, no dropout, the glide from
    // 0 Hz as set, and nothing of the noise (which is the same in both ears).
    const Stretch first = checkStretch(rec, 0);
    EXPECT_GE(double(first.faithfulFrames) / kRate, 2.4) << "the sound broke off: a gap or a dropout";
    EXPECT_GE(silenceAfter(rec, first.silentFrom), std::size_t(0.1 * kRate));
    const Stretch again = checkStretch(rec, first.silentFrom);
    EXPECT_GE(double(again.faithfulFrames) / kRate, 0.5) << "the sound broke off: a gap or a dropout";
    EXPECT_EQ(rec.firstSound(again.silentFrom), std::nullopt) << "sound after the last stop";

    // No step at either stop: nothing moves faster than the sound did while it played.
    const double playing = rec.largestStep(first.start, first.start + first.faithfulFrames);
    EXPECT_LE(rec.largestStep(first.start + first.faithfulFrames, first.silentFrom + 1), playing);
    EXPECT_LE(rec.largestStep(again.start + again.faithfulFrames, again.silentFrom + 1), playing);

    // The spectrum of 2 s of steady sound, after the glide.
    const std::size_t from = first.start + std::size_t(0.3 * kRate), count = std::size_t(2.0 * kRate);
    ASSERT_LE(from + count, first.start + first.faithfulFrames);
    const Spectrum left(rec.channel(from, count, true), kRate);
    const Spectrum right(rec.channel(from, count, false), kRate);
    struct Expected {
        const char* what;
        const Spectrum& ear;
        double lo, hi, hz, amplitude;
    };
    const Expected tones[] = {
        {"voice one, left", left, 150, 250, 205, 0.3},  {"voice one, right", right, 150, 250, 195, 0.3},
        {"voice two, left", left, 250, 350, 302, 0.2},  {"voice two, right", right, 250, 350, 298, 0.2},
    };
    for (const Expected& t : tones) {
        const Tone found = t.ear.strongest(t.lo, t.hi);
        EXPECT_NEAR(found.hz, t.hz, 0.5) << t.what;
        EXPECT_NEAR(found.amplitude, t.amplitude, 0.05 * t.amplitude) << t.what;
    }
    EXPECT_GT(left.strongest(150, 250).hz, right.strongest(150, 250).hz) << "left is the higher ear";

    // The noise is there in each ear, and gone from left minus right.
    const Spectrum difference(rec.differences(from, count), kRate);
    auto outsideTones = [](const Spectrum& s) {
        return s.totalEnergy() - s.energy(185, 215) - s.energy(288, 312);
    };
    const double noise = outsideTones(left);
    EXPECT_GT(noise, 0.0);
    EXPECT_NEAR(outsideTones(right) / noise, 1.0, 0.01);
    EXPECT_LT(outsideTones(difference), 1e-6 * noise);
}

bool soundIn(const std::vector<float>& interleaved, double seconds) {
    const auto sounding = std::count_if(interleaved.begin(), interleaved.end(), [](float s) { return s != 0; });
    return double(sounding) / kStereoChannels >= seconds * MonitorRecorder::kSampleRate;
}
