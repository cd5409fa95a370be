#pragma once
// The noise sources every noise voice shares: one random stream of odd
// integers, the interpolated Voss-McCartney pink generator and the leaky
// brown integrator, each in units where 524287 is full scale.

#include <array>
#include <cstdint>

namespace voices {

inline constexpr double kNoiseFullScale = 524287.0;

// s <- 75 s mod 131074 from s = 2; each draw is s - 65535, odd, in [-65533, 65537].
class RandomStream {
public:
    std::int32_t next() noexcept {
        state_ = (75 * state_) % 131074;
        return static_cast<std::int32_t>(state_) - 65535;
    }

private:
    std::uint32_t state_ = 2;
};

// A white component and nine bands, band k ramping to a new random target
// every 2^(k+1) samples. Each sample every band adds its step; the sum of
// the bands moves by the sum of the steps, so a band's own value is brought
// up to date only when it takes a new target.
class PinkGenerator {
public:
    std::int64_t next(RandomStream& random) noexcept;

private:
    static constexpr int kBands = 9;
    std::array<std::int64_t, kBands> value_{};  // as of the band's last new target
    std::array<std::int64_t, kBands> step_{};
    std::array<std::uint64_t, kBands> since_{};  // the sample of that target
    std::int64_t valueSum_ = 0, stepSum_ = 0;
    std::uint64_t sample_ = 0;
};

// y <- trunc(0.9 (y + trunc(r/16))), a one-pole low-pass with its pole at 0.9.
class BrownIntegrator {
public:
    std::int64_t next(RandomStream& random) noexcept;

private:
    std::int32_t y_ = 0;
};

inline std::int64_t whiteNext(RandomStream& random) noexcept { return 8 * std::int64_t{random.next()}; }

}  // namespace voices
