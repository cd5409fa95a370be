#pragma once
// Interleaved stereo float frames from the file's rate to the output rate, as
// a stream through libsoxr; at equal rates the frames pass through unchanged.

#include <cstddef>
#include <memory>
#include <string>

namespace soundscape {

class Resampler {
public:
    // On failure nullptr and libsoxr's reason in `error`.
    static std::unique_ptr<Resampler> create(double inputRate, double outputRate, std::string& error);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Takes up to inFrames frames of `in` and gives up to outFrames frames to
    // `out`; says how many of each in `consumed` and `produced`. False on a
    // libsoxr error, or when it neither took nor gave a frame.
    bool process(const float* in, std::size_t inFrames, std::size_t& consumed, float* out, std::size_t outFrames,
                 std::size_t& produced) noexcept;

private:
    struct Converter;
    explicit Resampler(std::unique_ptr<Converter> converter);
    std::unique_ptr<Converter> converter_;  // none at equal rates
};

}  // namespace soundscape
