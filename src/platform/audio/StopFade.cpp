/*
 * Computes the stop ramp's length and gains, and carries the ramp's position from one buffer to
 * the next.
 */
#include "platform/audio/StopFade.h"

#include "hal/StreamFormat.h"

#include <algorithm>
#include <cmath>

UInt32 stopFadeFrames(Float64 sampleRate) {
    const double frames = std::floor(sampleRate * 0.010);
    // Negated so that a NaN rate also gives 1; 22050 Hz gives 220.
    if (!(frames >= 1.0)) return 1;
    if (frames > 1e6) return 1000000;
    return static_cast<UInt32>(frames);
}

void applyStopFade(float* interleaved, UInt32 frames, UInt32 channels, UInt32 fadeFrames,
                   UInt32 firstFrame) {
    if (!interleaved || fadeFrames == 0) return;
    const double step = 3.14159265358979323846 / fadeFrames;
    for (UInt32 i = 0; i < frames; ++i) {
        const UInt64 rampFrame = UInt64(firstFrame) + i;
        const float gain =
            rampFrame < fadeFrames ? static_cast<float>(0.5 + 0.5 * std::cos(step * double(rampFrame))) : 0.0f;
        for (UInt32 c = 0; c < channels; ++c) interleaved[std::size_t(i) * channels + c] *= gain;
    }
}

bool StopRamp::apply(float* interleaved, UInt32 frames) noexcept {
    applyStopFade(interleaved, frames, kStereoChannels, fadeFrames_, fadedFrames_);
    // Capped at the ramp's length, so the subtraction cannot wrap: with 441 ramp frames, buffers
    // of 256 advance it to 256, then 441.
    fadedFrames_ += std::min(frames, fadeFrames_ - fadedFrames_);
    return fadedFrames_ >= fadeFrames_;
}
