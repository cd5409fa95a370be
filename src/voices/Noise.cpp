/*
 * Computes one pink or brown sample per call from the caller's random stream, so the order of
 * calls on that stream decides which draws each generator gets.
 */
#include "voices/Noise.h"

#include <algorithm>

namespace voices {

namespace {
constexpr std::int64_t kComponentScale = 3276;
}

std::int64_t PinkGenerator::next(RandomStream& random) noexcept {
    const std::int64_t white = kComponentScale * random.next();
    for (int k = 0; k < kBands && ((sample_ >> k) & 1u) != 0; ++k) {
        const std::int64_t target = kComponentScale * random.next();
        // The band's value before this sample's step.
        const std::int64_t value = value_[k] + step_[k] * static_cast<std::int64_t>(sample_ - since_[k] - 1);
        const std::int64_t step = (target - value) / (std::int64_t{2} << k);  // truncates toward zero
        stepSum_ += step - step_[k];
        step_[k] = step;
        value_[k] = value + step;
        since_[k] = sample_;
    }
    valueSum_ += stepSum_;
    ++sample_;
    // Ten components at the largest draw, 65537 times 3276 each, add up to 2,146,992,120, which
    // the shift brings to 524,167, just inside full scale.
    return (white + valueSum_) >> 12;
}

std::int64_t BrownIntegrator::next(RandomStream& random) noexcept {
    const std::int32_t input = y_ + random.next() / 16;
    y_ = std::clamp(static_cast<std::int32_t>(0.9 * input), -65535, 65535);
    return 8 * std::int64_t{y_};
}

}  // namespace voices
