#pragma once
// The bounds of the window's controls, in the units the window shows: hertz
// for frequencies and offsets, tenths for loudness and noise (the engine gets
// a tenth of the control value). The window and the file renderer both take
// their limits from here, so a setting one accepts the other accepts too.

namespace controls {

struct Range {
    double min;
    double max;
    constexpr bool contains(double value) const { return value >= min && value <= max; }  // false for NaN
};

inline constexpr Range kCarrierHz{20.0, 1500.0};    // each voice's carrier
inline constexpr Range kOffsetHz{-40.0, 40.0};      // each voice's beat offset
inline constexpr Range kLoudnessTenths{0.0, 4.0};   // each voice: engine amplitude 0 to 0.4
inline constexpr Range kNoiseTenths{0.0, 10.0};     // engine noise level 0 to 1.0

// Control value to engine value, as the controller passes each: frequencies
// and offsets as they are, loudness and noise as a tenth.
constexpr double engineHertz(double hertz) { return hertz; }
constexpr double engineLevel(double tenths) { return tenths / 10.0; }

// The pink noise at engine level 1.0 peaks at 0.2 of full scale.
inline constexpr double kNoisePeakAtFullLevel = 0.2;

// The peak each setting reaches, as a fraction of full scale: a voice's
// engine amplitude is its sines' peak; the noise peaks at a fifth of its level.
constexpr double loudnessPeak(double loudnessTenths) { return engineLevel(loudnessTenths); }
constexpr double noisePeak(double noiseTenths) { return kNoisePeakAtFullLevel * engineLevel(noiseTenths); }

// The largest sample a setting can produce, as a fraction of full scale: both
// voices' peaks plus the noise's.
constexpr double peakLevel(double loudnessTenths, double loudnessTwoTenths, double noiseTenths) {
    return loudnessPeak(loudnessTenths) + loudnessPeak(loudnessTwoTenths) + noisePeak(noiseTenths);
}

// Nothing in the signal path limits the samples, so the ranges themselves
// keep every setting within full scale: both voices and the noise at their
// loudest just reach it. The tolerance only absorbs the rounding of tenths.
inline constexpr double kFullScale = 1.0;
constexpr bool staysWithinFullScale(double loudnessTenths, double loudnessTwoTenths, double noiseTenths) {
    return peakLevel(loudnessTenths, loudnessTwoTenths, noiseTenths) <= kFullScale + 1e-9;
}
static_assert(staysWithinFullScale(kLoudnessTenths.max, kLoudnessTenths.max, kNoiseTenths.max),
              "the loudest setting of every control must not pass full scale");

}  // namespace controls
