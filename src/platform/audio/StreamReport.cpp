#include "platform/audio/StreamReport.h"

#include <cmath>

namespace {

// Eight running maxima, four frames' worth, with no dependence between them,
// so the compiler keeps them in vector registers: one pass over the buffer
// at a few instructions per eight samples.
constexpr UInt32 kLanes = 8;

// x > m ? x : m, written so that a NaN sample leaves the maximum alone.
inline float larger(float m, float x) { return x > m ? x : m; }

void bufferPeaks(const float* interleaved, UInt32 frames, float& left, float& right) {
    const UInt32 samples = kStereoChannels * frames;
    const UInt32 whole = samples - samples % kLanes;
    float lane[kLanes] = {};
    for (UInt32 i = 0; i < whole; i += kLanes)
        for (UInt32 k = 0; k < kLanes; ++k) lane[k] = larger(lane[k], std::fabs(interleaved[i + k]));
    for (UInt32 i = whole; i < samples; ++i)  // even lanes are left samples, odd ones right
        lane[i % kStereoChannels] = larger(lane[i % kStereoChannels], std::fabs(interleaved[i]));
    left = larger(larger(lane[0], lane[2]), larger(lane[4], lane[6]));
    right = larger(larger(lane[1], lane[3]), larger(lane[5], lane[7]));
}

// Raises the stored value to `peak` unless it is already as high. The only
// other writer is take()'s exchange, a few dozen times a second, so the loop
// runs again at most once in practice.
void raise(std::atomic<float>& stored, float peak) {
    float seen = stored.load(std::memory_order_relaxed);
    while (peak > seen && !stored.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
}

}  // namespace

void DeliveredPeaks::note(const float* interleaved, UInt32 frames) noexcept {
    float left = 0.0f, right = 0.0f;
    bufferPeaks(interleaved, frames, left, right);
    raise(peaks_[0], left);
    raise(peaks_[1], right);
}

float DeliveredPeaks::take(unsigned channel) noexcept {
    if (channel >= peaks_.size()) return 0.0f;
    return peaks_[channel].exchange(0.0f, std::memory_order_relaxed);
}
