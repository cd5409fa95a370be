/*
 * Streams interleaved stereo floats through one soxr converter that keeps its filter state between
 * process calls, so blocks must arrive in order. At equal rates create makes no converter, and
 * process copies instead.
 */
#include "platform/soundscape/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace soundscape {

struct Resampler::Converter {
    soxr_t soxr = nullptr;

    ~Converter() { soxr_delete(soxr); }
};

Resampler::Resampler(std::unique_ptr<Converter> converter) : converter_(std::move(converter)) {}
Resampler::~Resampler() = default;

std::unique_ptr<Resampler> Resampler::create(double inputRate, double outputRate, std::string& error) {
    if (inputRate == outputRate) return std::unique_ptr<Resampler>(new Resampler(nullptr));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the decoding thread is the only one this source takes.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t failure = nullptr;
    auto converter = std::make_unique<Converter>();
    // The 2 is the channel count; soxr then counts in frames, so process hands it frame counts,
    // not float counts.
    converter->soxr = soxr_create(inputRate, outputRate, 2, &failure, &io, &quality, &runtime);
    if (failure || !converter->soxr) {
        error = std::string("resampling: ") + soxr_strerror(failure);
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(std::move(converter)));
}

bool Resampler::process(const float* in, std::size_t inFrames, std::size_t& consumed, float* out,
                        std::size_t outFrames, std::size_t& produced) noexcept {
    if (!converter_) {
        consumed = produced = std::min(inFrames, outFrames);
        // Two floats a frame: 256 frames copy 2048 bytes.
        std::memcpy(out, in, produced * 2 * sizeof(float));
        return true;
    }
    consumed = produced = 0;
    const soxr_error_t failure = soxr_process(converter_->soxr, in, inFrames, &consumed, out, outFrames, &produced);
    // Input taken with no output yet is success, since the filter may need more before it gives
    // frames. No movement at all is false, or a caller's loop could spin forever.
    return !failure && (consumed > 0 || produced > 0);
}

}  // namespace soundscape
