/*
 * Renders a set of up to sixteen voices into interleaved stereo floats. A render call first
 * matches the set against what each position played before, then fixes each position's start and
 * target gain, then works through the frames in chunks of at most 512: noise is drawn, the
 * soundscape read, the voices added to two sums, and the sums scaled by the volume and clamped.
 * Phases, reached gains, noise generators and the tails of the pink and soundscape buffers live in
 * State and carry over between chunks and calls, so calls must come one after another in playing
 * order.
 */
#include "voices/VoiceBank.h"

#include "voices/Isochronic.h"
#include "voices/MixInput.h"
#include "voices/Noise.h"
#include "voices/WaveTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace voices {

namespace {

constexpr std::uint32_t kChunk = 512;        // frames mixed at a time; every buffer holds one chunk
constexpr std::uint32_t kSpinDelay = 127;    // spin: pink delayed by this many samples
constexpr int kHilbertTaps = 31;
constexpr std::uint32_t kHilbertHistory = kHilbertTaps - 1;
constexpr int kHilbertCentre = kHilbertTaps / 2;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kEffectShare = 0.7;         // mixspin/mixpulse/mixbeat copies, of the first mix voice's gain
constexpr int kBellFullScale = 4096;         // a bell's level counts in 1/4096 of full scale

// A buffer holding `history` samples before the chunk: the last `history` of
// the `filled` samples the previous chunk wrote move to its front.
void keepHistory(std::vector<double>& buffer, std::uint32_t history, std::uint32_t& filled, std::uint32_t next) noexcept {
    // The buffer ends at history + filled, so its last `history` samples begin at index `filled`.
    // With a history of 30 and 10 samples written, entries 10 to 39 move down and 20 older samples
    // survive, so short chunks lose no history.
    std::copy(buffer.begin() + filled, buffer.begin() + filled + history, buffer.begin());
    filled = next;
}

// Rounding down also folds negative phases: -0.25 becomes 0.75, which negative frequencies depend
// on.
double wrapped(double phase) noexcept { return phase - std::floor(phase); }

double shapeAt(Wave wave, double phase) noexcept {
    switch (wave) {
    case Wave::square: return phase <= 0.5 ? 1.0 : -1.0;
    case Wave::triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::sawtooth: return 2 * phase - 1;
    case Wave::sine: break;
    }
    return std::sin(kTwoPi * phase);
}

// One step of a phase in cycles, |increment| < 1, kept in [0, 1).
double stepped(double phase, double increment) noexcept {
    phase += increment;
    if (phase >= 1) return phase - 1;
    if (phase < 0) return phase + 1;
    return phase;
}

// Fills out[0..n) with the wave at `hz`, the phase advanced before each sample
// (the first sample sits at hz/rate). Sines by rotation from an exact start,
// four rotations a sample apart so that none waits on the one before; the
// phase itself is carried exactly.
void oscillate(double& phase, double hz, double rate, Wave wave, double* out, std::uint32_t n) noexcept {
    // A negative frequency gives a negative increment and runs the phase backwards.
    const double increment = hz / rate;
    if (wave == Wave::sine) {
        constexpr int kLanes = 4;
        double c[kLanes], s[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            // Lane 0 starts one increment on, lane 3 four, so the lanes hold the first four
            // samples before any rotation.
            const double angle = kTwoPi * wrapped(phase + double(lane + 1) * increment);
            c[lane] = std::cos(angle);
            s[lane] = std::sin(angle);
        }
        const double stepCos = std::cos(kTwoPi * kLanes * increment), stepSin = std::sin(kTwoPi * kLanes * increment);
        std::uint32_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            for (int lane = 0; lane < kLanes; ++lane) {
                out[i + lane] = s[lane];
                const double nextCos = c[lane] * stepCos - s[lane] * stepSin;
                s[lane] = s[lane] * stepCos + c[lane] * stepSin;
                c[lane] = nextCos;
            }
        }
        // The up to three samples left over are already in the lanes, because each lane was
        // rotated on to its next sample after its last write.
        for (int lane = 0; i < n; ++i, ++lane) out[i] = s[lane];
    } else {
        double p = phase;
        for (std::uint32_t i = 0; i < n; ++i) {
            p = stepped(p, increment);
            out[i] = shapeAt(wave, p);
        }
    }
    // Taken from the starting phase in one multiplication, not from the rotated values, so the
    // rotations' rounding error ends with this call.
    phase = wrapped(phase + double(n) * increment);
}

// Phases only, for envelopes read from the phase itself.
void advancePhases(double& phase, double hz, double rate, double* out, std::uint32_t n) noexcept {
    const double increment = hz / rate;
    double p = phase;
    for (std::uint32_t i = 0; i < n; ++i) out[i] = p = stepped(p, increment);
    phase = wrapped(phase + double(n) * increment);
}

// A gain moving linearly across a render call: sample i of the chunk gets
// first + step·(i+1).
struct Ramp {
    // The gain just before the chunk's first sample; the step is added before use, so the last
    // sample of a call lands on the target.
    double first = 0;
    double step = 0;
    double at(std::uint32_t i) const noexcept { return first + step * double(i + 1); }
};

void addRamped(double* out, const double* in, std::uint32_t n, Ramp gain) noexcept {
    for (std::uint32_t i = 0; i < n; ++i) out[i] += in[i] * gain.at(i);
}

// The pan of spin and mixspin: p in 0..127 and which ear it favours, from the
// width in samples (16.8 fixed point, as k) times the wave.
struct Pan {
    int p = 0;
    bool towardRight = true;
};

Pan panAt(std::int64_t widthK, double waveValue, double index) noexcept {
    // With 300 microseconds at 48000 Hz, widthK gives 460; at the wave's peak the product shifted
    // by 24 is 14, and an index of 1.5 makes p 21. The shift rounds down, so the opposite peak
    // gives -15 and p 22. The cap of 127 keeps the quieter ear at 1/128 or more.
    const auto table = static_cast<std::int64_t>(waveValue * kNoiseFullScale);
    const std::int64_t x = (widthK * table) >> 24;
    const double scaled = index * double(x);
    return {static_cast<int>(std::min<double>(127, std::fabs(std::trunc(scaled)))), scaled >= 0};
}

// Tells takeVoices whether a change of wave makes a new voice; for the other kinds the wave is not
// read, so a change must not restart them.
bool usesWave(Kind kind) noexcept {
    switch (kind) {
    case Kind::tone:
    case Kind::isochronic:
    case Kind::bell:
    case Kind::spin:
    case Kind::brownSpin:
    case Kind::whiteSpin:
    case Kind::mixSpin: return true;
    default: return false;
    }
}

// These take their gain from the first mix voice; their own amplitude sets only how deep the
// effect goes.
bool isMixEffect(Kind kind) noexcept { return kind == Kind::mixSpin || kind == Kind::mixPulse || kind == Kind::mixBeat; }

// What one position carries from call to call. takeVoices replaces it whole when the voice changes
// identity; otherwise frequency and amplitude may change while the phases run on.
struct Position {
    Kind kind = Kind::none;
    Wave wave = Wave::sine;
    int table = kNoTable;
    std::uint32_t serial = 0;
    double left = 0, right = 0, aux = 0;  // phases in cycles: carriers, and the pulse, envelope, spin or shift
    double gainLeft = 0, gainRight = 0;   // the gains the last call ended at
    // -1 until setTargets fixes the onset level, then counting down to 0, where the bell has rung
    // out.
    int bellLevel = 0;
    std::uint32_t bellCount = 0;
};

}  // namespace

// Everything the bank keeps between calls, plus scratch space. The buffers take their size at
// construction and are not resized while rendering, since render runs on the audio path.
struct VoiceBank::State {
    double rate;
    IsochronicEnvelope isochronic;
    std::vector<BoostPoint> boost;
    double volume;
    bool normalised;
    bool soundscapeAtUnity;
    MixInput* mix;
    std::array<std::vector<double>, kWaveTables> tables;
    // Samples between two steps of a bell's decay: 2401 at 48000 Hz, about 50 ms.
    std::uint32_t bellPeriod;
    // The width that equals 127 samples at this rate, about 2646 microseconds at 48000 Hz.
    double widthCapMicroseconds;
    std::array<double, kHilbertTaps> hilbert{};

    RandomStream random;
    PinkGenerator pinkGenerator;
    // One integrator serves every brown voice, so two brown voices take alternate outputs of it.
    BrownIntegrator brown;
    std::array<Position, kPositions> positions{};

    std::vector<double> sumLeft = std::vector<double>(kChunk), sumRight = std::vector<double>(kChunk);  // the chunk's mix
    // Scratch for whichever voice is being rendered; each voice overwrites it, so nothing here
    // outlasts a renderVoice call.
    std::vector<double> first = std::vector<double>(kChunk), second = std::vector<double>(kChunk);
    std::vector<double> pink = std::vector<double>(kSpinDelay + kChunk);  // kSpinDelay of history, then this chunk
    std::array<std::vector<double>, kPositions> noise;  // each white or brown voice's draws this chunk
    std::vector<float> mixFrames = std::vector<float>(2 * kChunk);
    // The soundscape's last kHilbertHistory frames, then this chunk's (mixbeat's filter reaches back).
    std::vector<double> mixLeft = std::vector<double>(kHilbertHistory + kChunk);
    std::vector<double> mixRight = std::vector<double>(kHilbertHistory + kChunk);
    std::uint32_t pinkFilled = 0, mixFilled = 0;  // samples after the history that the last chunk wrote

    // This call's per-position gains, start and target.
    std::array<double, kPositions> startLeft{}, startRight{}, targetLeft{}, targetRight{};
    // Set by setTargets for the whole call and read by mixChunk.
    bool anyMix = false;

    State(double sampleRate, const BankSetup& setup, MixInput* input)
        : rate(sampleRate), isochronic(setup.isochronic), boost(setup.boost), volume(setup.volume),
          normalised(setup.normalised), soundscapeAtUnity(setup.soundscapeAtUnity), mix(input),
          bellPeriod(static_cast<std::uint32_t>(std::floor(sampleRate / 20)) + 1),
          widthCapMicroseconds(127e6 / sampleRate) {
        for (int t = 0; t < kWaveTables; ++t) tables[t] = buildWaveTable(setup.waveTables[t]);
        for (auto& draws : noise) draws.resize(kChunk);
        // A Hamming-windowed Hilbert filter. Its even offsets n are zero, and as the centre is tap
        // 15, the odd offsets fall on even tap indices; renderMixBeat relies on that when it steps
        // by two. For n = 1, tap 16, the value is about 0.630.
        for (int n = -kHilbertCentre; n <= kHilbertCentre; ++n) {
            if (n % 2 == 0) continue;
            const double hamming = 0.54 - 0.46 * std::cos(kTwoPi * double(n + kHilbertCentre) / (kHilbertTaps - 1));
            hilbert[n + kHilbertCentre] = 2 / (std::numbers::pi * n) * hamming;
        }
    }

    double boostAt(double hz) const noexcept {
        if (boost.empty()) return 1.0;
        // Outside the curve the nearest end point's factor holds, so a negative frequency takes
        // the first point's.
        if (hz <= boost.front().hertz) return boost.front().factor;
        if (hz >= boost.back().hertz) return boost.back().factor;
        // The two returns above guarantee a point on each side of hz, provided the curve is in
        // rising order. Between 100 Hz at 1 and 200 Hz at 2, a tone of 150 Hz gets 1.5.
        const auto above = std::upper_bound(boost.begin(), boost.end(), hz,
                                            [](double f, const BoostPoint& point) { return f < point.hertz; });
        const BoostPoint& low = *(above - 1);
        const BoostPoint& high = *above;
        const double span = high.hertz - low.hertz;
        return span > 0 ? low.factor + (high.factor - low.factor) * (hz - low.hertz) / span : high.factor;
    }

    void takeVoices(const VoiceSet& set) noexcept;
    void setTargets(const VoiceSet& set) noexcept;
    void mixChunk(const VoiceSet& set, std::uint32_t offset, std::uint32_t n, std::uint32_t frames) noexcept;
    void readSoundscape(std::uint32_t n) noexcept;
    void drawNoise(const VoiceSet& set, std::uint32_t n) noexcept;
    void renderVoice(const Voice& voice, Position& position, const double* draws, Ramp left, Ramp right,
                     std::uint32_t n) noexcept;
    void renderBell(const Voice& voice, Position& position, std::uint32_t n) noexcept;
    void renderSpin(const Voice& voice, Position& position, const double* draws, Ramp left, Ramp right,
                    std::uint32_t n) noexcept;
    void renderMixSpin(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept;
    void renderMixPulse(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept;
    void renderMixBeat(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept;
    // The pan width in the units panAt shifts back out. It is clamped on both sides because a
    // width may be negative, which swaps the favoured ear.
    std::int64_t widthK(double microseconds) const noexcept {
        const double width = std::clamp(microseconds, -widthCapMicroseconds, widthCapMicroseconds);
        return static_cast<std::int64_t>(width * 1e-6 * rate * double(1 << 24) / kNoiseFullScale);
    }
};

// A position whose voice changed identity starts afresh: phases from 0, its
// gain rising from silence, a bell at its onset level.
void VoiceBank::State::takeVoices(const VoiceSet& set) noexcept {
    for (std::size_t i = 0; i < kPositions; ++i) {
        const Voice& voice = set[i];
        Position& position = positions[i];
        // Carrier, beat and amplitude are left out of the comparison on purpose: a voice that only
        // glides keeps its phases and ramps from its old gain.
        const bool waveMatters = usesWave(voice.kind);
        const bool same = voice.kind == position.kind && voice.serial == position.serial &&
                          (!waveMatters || voice.wave == position.wave) &&
                          (voice.kind != Kind::tone || voice.table == position.table);
        if (same) continue;
        // Clears the reached gains too, so setTargets starts the new voice's ramp at 0.
        position = Position{};
        position.kind = voice.kind;
        position.wave = voice.wave;
        position.table = voice.kind == Kind::tone ? voice.table : kNoTable;
        position.serial = voice.serial;
        position.bellLevel = -1;  // set at the onset from this call's level
    }
}

// Each position's gains for this call: tones boosted per ear; under
// normalisation boosted tones limited to full scale together, the other
// voices sharing what is left; the soundscape's effects at 0.7 of the first
// mix voice.
void VoiceBank::State::setTargets(const VoiceSet& set) noexcept {
    std::array<double, kPositions> boostLeft{}, boostRight{};
    double tones = 0, others = 0;
    for (std::size_t i = 0; i < kPositions; ++i) {
        const Voice& voice = set[i];
        if (voice.kind == Kind::tone) {
            boostLeft[i] = boostAt(voice.carrierHz + voice.beatHz / 2);
            boostRight[i] = boostAt(voice.carrierHz - voice.beatHz / 2);
            // The louder ear counts, so that neither ear can pass the limit below.
            tones += voice.amplitude * std::max(boostLeft[i], boostRight[i]);
        } else if (voice.kind != Kind::none && !isMixEffect(voice.kind)) {
            others += voice.amplitude;
        }
    }
    double toneScale = 1, otherScale = 1;
    // Tones come first. With tones at 0.6 and others at 0.8, tones stay as they are, 0.4 is left
    // and the others are halved. With tones at 1.25 they are scaled by 0.8 and the others fall
    // silent. When others is 0 the inner test fails, so there is no division by zero.
    if (normalised && !boost.empty() && tones + others > 1) {
        if (tones > 1) toneScale = 1 / tones;
        const double rest = std::max(0.0, 1 - tones * toneScale);
        if (others > rest) otherScale = rest / others;
    }
    double mixGain = 0;
    bool mixFound = false;
    anyMix = false;
    for (std::size_t i = 0; i < kPositions; ++i) {
        const Voice& voice = set[i];
        const Position& position = positions[i];
        startLeft[i] = position.gainLeft;
        startRight[i] = position.gainRight;
        double left = 0, right = 0;
        if (voice.kind == Kind::tone) {
            left = voice.amplitude * boostLeft[i] * toneScale;
            right = voice.amplitude * boostRight[i] * toneScale;
        } else if (voice.kind != Kind::none && !isMixEffect(voice.kind)) {
            left = right = voice.amplitude * otherScale;
        }
        // Only the first mix voice sets the level of the effects, after the scaling above; without
        // one the effects stay at 0.
        if (voice.kind == Kind::mix && !mixFound) {
            mixFound = true;
            mixGain = left;
        }
        targetLeft[i] = left;
        targetRight[i] = right;
        // Taken once, straight from the target and not from the ramp, so a bell starts at full
        // strength and later amplitude changes don't touch it. A gain of 0.5 gives 2048.
        if (voice.kind == Kind::bell && position.bellLevel < 0)
            positions[i].bellLevel = static_cast<int>(std::floor(kBellFullScale * std::max(0.0, left)));
        anyMix = anyMix || voice.kind == Kind::mix || isMixEffect(voice.kind);
    }
    // A separate pass, because an effect may sit at a lower position than the mix voice it
    // follows. A mix gain of 0.5 gives 0.35.
    for (std::size_t i = 0; i < kPositions; ++i)
        if (isMixEffect(set[i].kind)) targetLeft[i] = targetRight[i] = kEffectShare * mixGain;
}

void VoiceBank::State::readSoundscape(std::uint32_t n) noexcept {
    // keepHistory overwrites the count it is given, so the right channel needs its own copy of the
    // old value.
    std::uint32_t filledRight = mixFilled;
    keepHistory(mixLeft, kHilbertHistory, mixFilled, n);
    keepHistory(mixRight, kHilbertHistory, filledRight, n);
    // Without a soundscape the zeros stand, and the mix voices add silence.
    std::fill(mixFrames.begin(), mixFrames.begin() + 2 * n, 0.0f);
    if (mix != nullptr) mix->read(mixFrames.data(), n);
    for (std::uint32_t i = 0; i < n; ++i) {
        mixLeft[kHilbertHistory + i] = mixFrames[2 * i];
        mixRight[kHilbertHistory + i] = mixFrames[2 * i + 1];
    }
}

void VoiceBank::State::renderBell(const Voice& voice, Position& position, std::uint32_t n) noexcept {
    // Once rung out, a bell stays silent until takeVoices resets the position.
    if (position.bellLevel == 0) return;
    // A negative pitch is the same bell with its phase inverted.
    const double sign = voice.carrierHz < 0 ? -1.0 : 1.0;
    oscillate(position.left, std::fabs(voice.carrierHz), rate, position.wave, first.data(), n);
    for (std::uint32_t i = 0; i < n && position.bellLevel > 0; ++i) {
        const double sample = sign * first[i] * position.bellLevel / kBellFullScale;
        sumLeft[i] += sample;
        sumRight[i] += sample;
        // The level falls by about a twelfth plus one each period: 4096 goes to 3754. The extra
        // one brings small levels down to 0, where the division alone would stall below 12.
        if (++position.bellCount == bellPeriod) {
            position.bellCount = 0;
            position.bellLevel -= 1 + position.bellLevel / 12;
        }
    }
    position.bellLevel = std::max(position.bellLevel, 0);
}

// Pink kSpinDelay samples back, or the voice's own brown or white draws.
void VoiceBank::State::renderSpin(const Voice& voice, Position& position, const double* draws, Ramp gainLeft,
                                  Ramp gainRight, std::uint32_t n) noexcept {
    // One turn of the wave is one sweep of the pan from ear to ear.
    oscillate(position.aux, voice.beatHz, rate, position.wave, first.data(), n);
    const double* source = voice.kind == Kind::spin ? pink.data() : draws;
    const std::int64_t k = widthK(voice.carrierHz);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Pan pan = panAt(k, first[i], 1.5);
        // The two factors add up to 2, so the pan moves sound between the ears without changing
        // their sum: p = 21 gives 107/128 and 149/128.
        const double quiet = (128 - pan.p) / 128.0, loud = (128 + pan.p) / 128.0;
        sumLeft[i] += source[i] * (pan.towardRight ? quiet : loud) * gainLeft.at(i);
        sumRight[i] += source[i] * (pan.towardRight ? loud : quiet) * gainRight.at(i);
    }
}

// The spin's pan on the soundscape, its ears the other way round, deeper with A.
void VoiceBank::State::renderMixSpin(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept {
    oscillate(position.aux, voice.beatHz, rate, position.wave, first.data(), n);
    const std::int64_t k = widthK(voice.carrierHz);
    // The voice's own amplitude widens the pan: 0.4 gives an index of 1.9, 1.0 gives 4.
    const double index = 0.5 + 3.5 * voice.amplitude;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Pan pan = panAt(k, first[i], index);
        const double quiet = (128 - pan.p) / 128.0, loud = (128 + pan.p) / 128.0;
        const double g = gain.at(i);
        sumLeft[i] += mixLeft[kHilbertHistory + i] * (pan.towardRight ? loud : quiet) * g;
        sumRight[i] += mixRight[kHilbertHistory + i] * (pan.towardRight ? quiet : loud) * g;
    }
}

void VoiceBank::State::renderMixPulse(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept {
    oscillate(position.aux, std::fabs(voice.beatHz), rate, Wave::sine, first.data(), n);
    const double depth = 1.5 * voice.amplitude;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The pulse is the part of the sine above 0.3, about 40 percent of each cycle, with
        // smoothstep edges. At amplitude 0.4 the depth is 0.6: the gain rests at 0.4, is 0.7 where
        // the sine passes 0.65, and reaches 1 at the peak.
        const double above = first[i] > 0.3 ? edgeShape(2, (first[i] - 0.3) / 0.7) : 0.0;
        const double g = ((1 - depth) + depth * above) * gain.at(i);
        sumLeft[i] += mixLeft[kHilbertHistory + i] * g;
        sumRight[i] += mixRight[kHilbertHistory + i] * g;
    }
}

// The mono soundscape as an analytic pair (delayed, and through the Hilbert
// filter), turned by ∓B/2: the left ear down, the right ear up. The plain
// share is delayed alike so the two line up.
void VoiceBank::State::renderMixBeat(const Voice& voice, Position& position, Ramp gain, std::uint32_t n) noexcept {
    const double share = std::min(1.0, std::max(0.0, voice.amplitude));
    // The cosine is the sine a quarter cycle on.
    double cosinePhase = wrapped(position.aux + 0.25);
    // cosinePhase has to be taken before the next call advances aux. Only aux is kept; the cosine
    // is derived from it afresh in each chunk.
    oscillate(cosinePhase, voice.beatHz / 2, rate, Wave::sine, second.data(), n);
    oscillate(position.aux, voice.beatHz / 2, rate, Wave::sine, first.data(), n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Fifteen samples behind the current one, so the filter's taps reach from the current
        // sample back over the 30 of history and never past the chunk.
        const std::uint32_t centre = kHilbertHistory + i - kHilbertCentre;
        const double inPhase = 0.5 * (mixLeft[centre] + mixRight[centre]);
        double quadrature = 0;
        for (int tap = 0; tap < kHilbertTaps; tap += 2)
            quadrature += hilbert[tap] * 0.5 * (mixLeft[centre + kHilbertCentre - tap] + mixRight[centre + kHilbertCentre - tap]);
        // For a cosine input the filter gives the matching sine, so this sum lowers its frequency
        // and the difference below raises it. With a beat of 10, a 200 Hz partial comes out at 195
        // on the left and 205 on the right.
        const double down = inPhase * second[i] + quadrature * first[i];
        const double up = inPhase * second[i] - quadrature * first[i];
        const double g = gain.at(i);
        sumLeft[i] += ((1 - share) * mixLeft[centre] + share * down) * g;
        sumRight[i] += ((1 - share) * mixRight[centre] + share * up) * g;
    }
}

// Adds one voice's chunk to the sums. `draws` holds this position's noise and is filled only for
// the white and brown kinds.
void VoiceBank::State::renderVoice(const Voice& voice, Position& position, const double* draws, Ramp gainLeft,
                                   Ramp gainRight, std::uint32_t n) noexcept {
    double* a = first.data();
    double* b = second.data();
    switch (voice.kind) {
    case Kind::none: return;
    case Kind::tone: {
        // The ears run on separate phases, so a changing beat bends each without a jump. A carrier
        // of 200 with a beat of 10 gives 205 on the left and 195 on the right.
        oscillate(position.left, voice.carrierHz + voice.beatHz / 2, rate, position.wave, a, n);
        oscillate(position.right, voice.carrierHz - voice.beatHz / 2, rate, position.wave, b, n);
        const std::vector<double>* table =
            position.table >= 0 && position.table < kWaveTables && !tables[position.table].empty() ? &tables[position.table] : nullptr;
        // An index out of range or an empty table leaves the tone unshaped.
        if (table != nullptr) {
            const double increment = std::fabs(voice.beatHz) / this->rate;
            for (std::uint32_t i = 0; i < n; ++i) {
                position.aux = stepped(position.aux, increment);
                const double envelope = waveTableAt(*table, position.aux);
                a[i] *= envelope;
                b[i] *= envelope;
            }
        }
        addRamped(sumLeft.data(), a, n, gainLeft);
        addRamped(sumRight.data(), b, n, gainRight);
        return;
    }
    case Kind::isochronic: {
        oscillate(position.left, voice.carrierHz, rate, position.wave, a, n);
        // The pulse phase runs at |beat|, separate from the carrier; with a beat of 0 it stands
        // still and the envelope is constant.
        advancePhases(position.aux, std::fabs(voice.beatHz), rate, b, n);
        for (std::uint32_t i = 0; i < n; ++i) a[i] *= pulseEnvelope(isochronic, b[i]);
        break;
    }
    case Kind::white:
    case Kind::brown:
        addRamped(sumLeft.data(), draws, n, gainLeft);
        addRamped(sumRight.data(), draws, n, gainRight);
        return;
    case Kind::pink:
        // Skips the history to this chunk's own samples. Every pink voice plays the same ones,
        // while spin reads from the buffer's front and so hears them late.
        addRamped(sumLeft.data(), pink.data() + kSpinDelay, n, gainLeft);
        addRamped(sumRight.data(), pink.data() + kSpinDelay, n, gainRight);
        return;
    case Kind::bell: renderBell(voice, position, n); return;
    case Kind::spin:
    case Kind::brownSpin:
    case Kind::whiteSpin: renderSpin(voice, position, draws, gainLeft, gainRight, n); return;
    case Kind::mix:
        addRamped(sumLeft.data(), mixLeft.data() + kHilbertHistory, n, gainLeft);
        addRamped(sumRight.data(), mixRight.data() + kHilbertHistory, n, gainRight);
        return;
    case Kind::mixSpin: renderMixSpin(voice, position, gainLeft, n); return;
    case Kind::mixPulse: renderMixPulse(voice, position, gainLeft, n); return;
    case Kind::mixBeat: renderMixBeat(voice, position, gainLeft, n); return;
    }
    // Reached by the isochronic kind, whose single pulsed carrier goes to both ears.
    addRamped(sumLeft.data(), a, n, gainLeft);
    addRamped(sumRight.data(), a, n, gainRight);
}

// The one random stream in the order of a sample at a time: pink first (it
// runs whether or not a voice plays it), then each white or brown voice in
// position order. So the noise does not depend on how calls cut the sound.
void VoiceBank::State::drawNoise(const VoiceSet& set, std::uint32_t n) noexcept {
    std::array<std::uint8_t, kPositions> drawing{};
    std::array<bool, kPositions> white{};
    std::size_t count = 0;
    // Lists the drawing positions once, so the sample loop visits only those.
    for (std::size_t i = 0; i < kPositions; ++i) {
        const Kind kind = set[i].kind;
        if (kind != Kind::white && kind != Kind::whiteSpin && kind != Kind::brown && kind != Kind::brownSpin) continue;
        drawing[count] = static_cast<std::uint8_t>(i);
        white[count++] = kind == Kind::white || kind == Kind::whiteSpin;
    }
    keepHistory(pink, kSpinDelay, pinkFilled, n);
    // Samples outside, voices inside: pink takes a varying number of draws per sample, so filling
    // one voice's buffer at a time would hand every source different numbers.
    for (std::uint32_t s = 0; s < n; ++s) {
        pink[kSpinDelay + s] = double(pinkGenerator.next(random)) / kNoiseFullScale;
        for (std::size_t c = 0; c < count; ++c)
            noise[drawing[c]][s] = double(white[c] ? whiteNext(random) : brown.next(random)) / kNoiseFullScale;
    }
}

void VoiceBank::State::mixChunk(const VoiceSet& set, std::uint32_t offset, std::uint32_t n,
                                std::uint32_t frames) noexcept {
    drawNoise(set, n);
    // Read once per chunk however many voices use it, and read even when none does, so the
    // soundscape runs on and the filter history stays continuous.
    if (anyMix || mix != nullptr) readSoundscape(n);
    std::fill(sumLeft.begin(), sumLeft.begin() + n, 0.0);
    std::fill(sumRight.begin(), sumRight.begin() + n, 0.0);
    // This copy bypasses the gains and their limits; only the final volume and clamp act on it.
    if (soundscapeAtUnity && mix != nullptr) {
        for (std::uint32_t i = 0; i < n; ++i) {
            sumLeft[i] += mixLeft[kHilbertHistory + i];
            sumRight[i] += mixRight[kHilbertHistory + i];
        }
    }
    for (std::size_t i = 0; i < kPositions; ++i) {
        // The ramp spans the whole call, not the chunk. From 0 to 0.5 over 1024 frames, the second
        // chunk starts at 0.25, where the first one ended.
        const double stepLeft = (targetLeft[i] - startLeft[i]) / double(frames);
        const double stepRight = (targetRight[i] - startRight[i]) / double(frames);
        const Ramp rampLeft{startLeft[i] + stepLeft * double(offset), stepLeft};
        const Ramp rampRight{startRight[i] + stepRight * double(offset), stepRight};
        renderVoice(set[i], positions[i], noise[i].data(), rampLeft, rampRight, n);
    }
}

// The soundscape is held as a plain pointer, so the caller must keep it alive as long as the bank;
// null means none.
VoiceBank::VoiceBank(double sampleRate, const BankSetup& setup, MixInput* mix)
    : state_(std::make_unique<State>(sampleRate, setup, mix)) {}

// Defined here because State is complete only in this file, and destroying it needs the full type.
VoiceBank::~VoiceBank() = default;

void VoiceBank::render(const VoiceSet& set, float* out, std::uint32_t frames) noexcept {
    // Leaves before any state changes and keeps the ramps from dividing by zero.
    if (frames == 0) return;
    State& s = *state_;
    // Must come before setTargets, which reads the start gains and the -1 bell level that a reset
    // leaves behind.
    s.takeVoices(set);
    s.setTargets(set);
    for (std::uint32_t offset = 0; offset < frames; offset += kChunk) {
        const std::uint32_t n = std::min(kChunk, frames - offset);
        s.mixChunk(set, offset, n, frames);
        for (std::uint32_t i = 0; i < n; ++i) {
            out[2 * (offset + i)] = static_cast<float>(std::clamp(s.sumLeft[i] * s.volume, -1.0, 1.0));
            out[2 * (offset + i) + 1] = static_cast<float>(std::clamp(s.sumRight[i] * s.volume, -1.0, 1.0));
        }
    }
    // Stored only after the last chunk; the next call's ramps begin here, which keeps the gain
    // continuous between calls.
    for (std::size_t i = 0; i < kPositions; ++i) {
        s.positions[i].gainLeft = s.targetLeft[i];
        s.positions[i].gainRight = s.targetRight[i];
    }
}

}  // namespace voices
