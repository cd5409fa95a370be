#pragma once
// A lock-free ring of interleaved stereo float frames between one producer
// thread and one consumer thread. Its size is fixed when it is made; neither
// side blocks, locks or allocates afterwards.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundscape {

class FrameRing {
public:
    // Room for at least minFrames frames (rounded up to a power of two).
    explicit FrameRing(std::size_t minFrames);

    std::size_t capacity() const noexcept { return mask_ + 1; }

    // Producer: frames that fit now, and a copy of up to `frames` of them in.
    std::size_t writable() const noexcept;
    std::size_t write(const float* interleaved, std::size_t frames) noexcept;

    // Consumer: frames waiting, and a copy of up to `frames` of them out.
    std::size_t readable() const noexcept;
    std::size_t read(float* interleaved, std::size_t frames) noexcept;

private:
    std::vector<float> samples_;
    std::size_t mask_;
    // Each side advances its own count and only reads the other's.
    alignas(64) std::atomic<std::uint64_t> written_{0};
    alignas(64) std::atomic<std::uint64_t> consumed_{0};
};

}  // namespace soundscape
