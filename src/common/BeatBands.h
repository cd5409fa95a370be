#pragma once
// What a voice's carrier and offset controls mean to the ears: the tone each
// ear hears, the beat between the two, the band that beat falls in, and the
// preset beats a person picks a band with. Worked out from the controls'
// values alone, in hertz, as the engine splits them.

#include "common/ControlRanges.h"

#include <array>

namespace beats {

// The engine's split: the left ear hears carrier + offset/2, the right ear
// carrier - offset/2, so a negative offset puts the higher tone on the right.
struct EarFrequencies {
    double left;
    double right;
};

constexpr EarFrequencies earFrequencies(double carrierHz, double offsetHz) {
    return {carrierHz + offsetHz / 2.0, carrierHz - offsetHz / 2.0};
}

// Below this an ear's tone is too low to hear as a tone: the carrier's least
// setting with any offset, or a low carrier with a wide one, takes an ear there.
inline constexpr double kLowestHeardHz = 20.0;
constexpr bool belowHearing(double earHz) { return earHz < kLowestHeardHz; }

// The same split in words, for the window's read-outs and the renderer's help.
inline constexpr const char* kEarSplitInWords = "carrier + offset/2 in the left ear and carrier - offset/2 in the right";

// The beat a listener hears is the difference of the two tones, whichever
// ear has the higher one.
constexpr double beatHz(double offsetHz) { return offsetHz < 0.0 ? -offsetHz : offsetHz; }

// Each edge belongs to the band above it: delta is above 0 and below 4 Hz,
// theta [4, 8), alpha [8, 13), beta [13, 30), gamma from 30 Hz up. Equal tones
// (and anything that is not a number) make no beat.
enum class Band { none, delta, theta, alpha, beta, gamma };

inline constexpr double kThetaFromHz = 4.0;
inline constexpr double kAlphaFromHz = 8.0;
inline constexpr double kBetaFromHz = 13.0;
inline constexpr double kGammaFromHz = 30.0;

constexpr Band bandOf(double beat) {
    if (!(beat > 0.0)) return Band::none;
    if (beat < kThetaFromHz) return Band::delta;
    if (beat < kAlphaFromHz) return Band::theta;
    if (beat < kBetaFromHz) return Band::alpha;
    if (beat < kGammaFromHz) return Band::beta;
    return Band::gamma;
}

// Lower case, as it reads within a sentence; empty for no beat.
constexpr const char* bandName(Band band) {
    switch (band) {
    case Band::delta: return "delta";
    case Band::theta: return "theta";
    case Band::alpha: return "alpha";
    case Band::beta: return "beta";
    case Band::gamma: return "gamma";
    case Band::none: break;
    }
    return "";
}

// One typical beat inside each band.
struct Preset {
    Band band;
    double beatHz;
};

inline constexpr std::array<Preset, 5> kPresets{{
    {Band::delta, 2.0},
    {Band::theta, 6.0},
    {Band::alpha, 10.0},
    {Band::beta, 20.0},
    {Band::gamma, 40.0},
}};

// The offset a preset sets: its beat, on the side of the offset it replaces,
// so a person who put the higher tone in the right ear keeps it there. A zero
// offset counts as positive.
constexpr double presetOffset(const Preset& preset, double currentOffsetHz) {
    return currentOffsetHz < 0.0 ? -preset.beatHz : preset.beatHz;
}

// Every preset is in its own band, and the offset control reaches it either way.
constexpr bool presetsFit() {
    for (const Preset& p : kPresets)
        if (bandOf(p.beatHz) != p.band || !controls::kOffsetHz.contains(p.beatHz) ||
            !controls::kOffsetHz.contains(-p.beatHz))
            return false;
    return true;
}
static_assert(presetsFit(), "a preset lies outside its band or beyond the offset control");

}  // namespace beats
