/*
 * Keeps the latest written frames in a ring and reads them back by distance from the newest one.
 * end_ counts on past the capacity and gives the slots by modulo, while held_ stops at the
 * capacity and bounds what may be read.
 */
#include "platform/audio/pulse/WrittenSound.h"

#include "hal/StreamFormat.h"

#include <algorithm>
#include <cstring>

void WrittenSound::prepare(UInt32 frames) {
    capacity_ = std::max<UInt32>(frames, 1);
    ring_.assign(std::size_t(capacity_) * kStereoChannels, 0.0f);
    end_ = held_ = 0;
}

void WrittenSound::keep(const float* interleaved, UInt32 frames) noexcept {
    if (capacity_ == 0) return;
    // Only the last capacity_ frames can matter.
    const UInt64 skip = frames > capacity_ ? frames - capacity_ : 0;
    UInt64 done = skip;
    while (done < frames) {
        const UInt64 at = (end_ + done) % capacity_;
        const UInt64 count = std::min<UInt64>(frames - done, capacity_ - at);
        std::memcpy(ring_.data() + at * kStereoChannels, interleaved + done * kStereoChannels,
                    std::size_t(count) * kStereoFloatBytesPerFrame);
        done += count;
    }
    end_ += frames;
    held_ = std::min<UInt64>(held_ + frames, capacity_);
}

bool WrittenSound::copyFrom(UInt64 back, float* out, UInt32 frames) const noexcept {
    // held_ never exceeds end_, so passing this test also keeps end_ - back from wrapping below
    // zero.
    if (back > held_ || frames > back) return false;
    UInt64 from = end_ - back;
    UInt32 done = 0;
    // With capacity 8, end_ 10 and 5 frames from back 5, slots 5-7 are copied, then 0-1.
    while (done < frames) {
        const UInt64 at = (from + done) % capacity_;
        const UInt64 count = std::min<UInt64>(frames - done, capacity_ - at);
        std::memcpy(out + std::size_t(done) * kStereoChannels, ring_.data() + at * kStereoChannels,
                    std::size_t(count) * kStereoFloatBytesPerFrame);
        done += UInt32(count);
    }
    return true;
}
