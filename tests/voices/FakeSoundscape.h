#pragma once
// A soundscape for the mix voices: a sine (or a constant) per channel.

#include "voices/MixInput.h"

#include <cmath>
#include <numbers>

namespace voices_test {

class FakeSoundscape : public voices::MixInput {
public:
    // hz 0: the constant `level`.
    FakeSoundscape(double rate, double leftHz, double rightHz, double level)
        : rate_(rate), leftHz_(leftHz), rightHz_(rightHz), level_(level) {}

    std::uint32_t read(float* interleaved, std::uint32_t frames) noexcept override {
        for (std::uint32_t i = 0; i < frames; ++i, ++frame_) {
            interleaved[2 * i] = channel(leftHz_);
            interleaved[2 * i + 1] = channel(rightHz_);
        }
        return frames;
    }

private:
    float channel(double hz) const {
        if (hz == 0) return static_cast<float>(level_);
        return static_cast<float>(level_ * std::sin(2 * std::numbers::pi * hz * double(frame_) / rate_));
    }

    double rate_, leftHz_, rightHz_, level_;
    long frame_ = 0;
};

}  // namespace voices_test
