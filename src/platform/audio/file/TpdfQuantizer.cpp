/*
 * Scales, dithers and floors a float sample into a clamped integer, each call stepping the private
 * generator state twice.
 */
#include "platform/audio/file/TpdfQuantizer.h"

#include <cmath>

// Xorshift cannot leave an all-zero state, so seed 0 becomes 1.
TpdfQuantizer::TpdfQuantizer(int bits, std::uint64_t seed)
    : scale_(std::ldexp(1.0, bits - 1)),
      lowest_(-scale_),
      highest_(scale_ - 1.0),
      shift_(32 - bits),
      state_(seed ? seed : 1) {}

// xorshift64*: fast, and good enough that the dither has no audible pattern.
double TpdfQuantizer::uniform() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t bits = state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(bits >> 11) * 0x1p-53;
}

std::int32_t TpdfQuantizer::quantize(float sample) {
    const double dither = uniform() - uniform();  // triangular in (-1, 1) steps
    double level = std::floor(static_cast<double>(sample) * scale_ + dither + 0.5);
    // NaN would pass both clamps below, and casting it to an integer is undefined.
    if (std::isnan(level)) return 0;
    if (level < lowest_) level = lowest_;
    if (level > highest_) level = highest_;
    return static_cast<std::int32_t>(level);
}
