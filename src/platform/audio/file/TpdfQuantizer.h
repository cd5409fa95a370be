#pragma once
// Float samples to integer samples with triangular (TPDF) dither: the sum of
// two independent uniform values of one step each is added before rounding,
// so the rounding error becomes a steady, signal-independent hiss instead of
// distortion that follows the tones, and quiet detail below one step survives
// on average. The random source is private: the engine's noise seed is never
// touched, and the same input always gives the same file.

#include <cstdint>

class TpdfQuantizer {
public:
    // bits: 16 or 24.
    explicit TpdfQuantizer(int bits, std::uint64_t seed = 0x9E3779B97F4A7C15ull);

    // The integer sample in [-2^(bits-1), 2^(bits-1) - 1]; full scale 1.0 is 2^(bits-1).
    std::int32_t quantize(float sample);
    // The same value shifted into the top bits of 32, as libsndfile's int calls take it.
    std::int32_t quantizeLeftJustified(float sample) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(quantize(sample)) << shift_);
    }

private:
    double uniform();  // in [0, 1)

    double scale_;
    double lowest_;
    double highest_;
    int shift_;
    std::uint64_t state_;
};
