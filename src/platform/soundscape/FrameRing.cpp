/*
 * Passes stereo frames from one thread to another through two counts that only grow: written_
 * belongs to the producer, consumed_ to the consumer, and their difference is what waits in the
 * ring. Each side copies first and then moves its count with a release store, which the other
 * side's acquire load pairs with.
 */
#include "platform/soundscape/FrameRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace soundscape {
namespace {

constexpr std::size_t kChannels = 2;

}  // namespace

// A power of two lets mask_ replace a modulo: 1000 frames become 1024, with mask_ 1023 and 2048
// floats.
FrameRing::FrameRing(std::size_t minFrames)
    : samples_(std::bit_ceil(std::max<std::size_t>(minFrames, 2)) * kChannels, 0.0f),
      mask_(samples_.size() / kChannels - 1) {}

std::size_t FrameRing::writable() const noexcept {
    const std::uint64_t used = written_.load(std::memory_order_relaxed) - consumed_.load(std::memory_order_acquire);
    return capacity() - static_cast<std::size_t>(used);
}

std::size_t FrameRing::readable() const noexcept {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                    consumed_.load(std::memory_order_relaxed));
}

std::size_t FrameRing::write(const float* interleaved, std::size_t frames) noexcept {
    frames = std::min(frames, writable());
    const std::uint64_t at = written_.load(std::memory_order_relaxed);
    const std::size_t start = static_cast<std::size_t>(at) & mask_;
    // The copy splits where the ring wraps. At count 1000 in a ring of 1024, 100 frames go as 24
    // to the end and 76 to the front.
    const std::size_t first = std::min(frames, capacity() - start);
    std::memcpy(samples_.data() + start * kChannels, interleaved, first * kChannels * sizeof(float));
    std::memcpy(samples_.data(), interleaved + first * kChannels, (frames - first) * kChannels * sizeof(float));
    written_.store(at + frames, std::memory_order_release);
    return frames;
}

std::size_t FrameRing::read(float* interleaved, std::size_t frames) noexcept {
    frames = std::min(frames, readable());
    const std::uint64_t at = consumed_.load(std::memory_order_relaxed);
    const std::size_t start = static_cast<std::size_t>(at) & mask_;
    const std::size_t first = std::min(frames, capacity() - start);
    std::memcpy(interleaved, samples_.data() + start * kChannels, first * kChannels * sizeof(float));
    std::memcpy(interleaved + first * kChannels, samples_.data(), (frames - first) * kChannels * sizeof(float));
    // Stored only after the copy, since the producer may overwrite these frames once it sees the
    // new count.
    consumed_.store(at + frames, std::memory_order_release);
    return frames;
}

}  // namespace soundscape
