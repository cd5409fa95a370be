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
        step_[k] = (target - value_[k]) / (std::int64_t{2} << k);  // truncates toward zero
    }
    std::int64_t sum = white;
    for (int k = 0; k < kBands; ++k) {
        value_[k] += step_[k];
        sum += value_[k];
    }
    ++sample_;
    return sum >> 12;
}

std::int64_t BrownIntegrator::next(RandomStream& random) noexcept {
    const std::int32_t input = y_ + random.next() / 16;
    y_ = std::clamp(static_cast<std::int32_t>(0.9 * input), -65535, 65535);
    return 8 * std::int64_t{y_};
}

}  // namespace voices
