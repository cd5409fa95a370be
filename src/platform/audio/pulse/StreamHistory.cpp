/*
 * Keeps a stream's newest frames in a ring and hands back a stretch still held. The running count
 * kept_ both places frame n at slot n % capacity_ and tells what has been overwritten. Nothing
 * locks here, so callers must keep writes and reads apart.
 */
#include "platform/audio/pulse/StreamHistory.h"

#include "hal/StreamFormat.h"

#include <algorithm>
#include <cstring>

namespace pulse_driver {

namespace {

// Copies frames between the ring and a flat buffer in at most two pieces, the
// ring's end and its start.
template <class Piece>
void acrossTheWrap(std::size_t at, std::size_t frames, std::size_t capacity, Piece piece) {
    // Needs at below capacity and frames no larger than it. With capacity 8, at 6 and frames 5,
    // slots 6-7 come first, then 0-2.
    const std::size_t first = std::min(frames, capacity - at);
    piece(at, 0, first);
    if (first < frames) piece(0, first, frames - first);
}

}  // namespace

void StreamHistory::prepare(std::size_t frames) {
    capacity_ = std::max<std::size_t>(frames, 1);
    ring_.assign(capacity_ * kStereoChannels, 0.0f);
    kept_ = 0;
}

void StreamHistory::keep(const float* interleaved, std::size_t frames) noexcept {
    if (capacity_ == 0) return;
    // Only the last capacity_ frames can be held.
    const std::size_t skipped = frames > capacity_ ? frames - capacity_ : 0;
    const std::size_t at = std::size_t((kept_ + skipped) % capacity_);
    acrossTheWrap(at, frames - skipped, capacity_, [&](std::size_t ringFrame, std::size_t from, std::size_t count) {
        std::memcpy(ring_.data() + ringFrame * kStereoChannels, interleaved + (skipped + from) * kStereoChannels,
                    count * kStereoFloatBytesPerFrame);
    });
    // Skipped frames count too, so later frames keep their stream numbers.
    kept_ += frames;
}

bool StreamHistory::copy(std::uint64_t first, float* out, std::size_t frames) const noexcept {
    // With capacity 8 and 20 kept, frames 12 to 19 are held; first 11 fails because 9 exceeds 8.
    if (capacity_ == 0 || first + frames > kept_ || kept_ - first > capacity_) return false;
    acrossTheWrap(std::size_t(first % capacity_), frames, capacity_,
                  [&](std::size_t ringFrame, std::size_t to, std::size_t count) {
                      std::memcpy(out + to * kStereoChannels, ring_.data() + ringFrame * kStereoChannels,
                                  count * kStereoFloatBytesPerFrame);
                  });
    return true;
}

}  // namespace pulse_driver
