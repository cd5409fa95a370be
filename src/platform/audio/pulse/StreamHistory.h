#pragma once
// The last stretch of sound a stream was given, frame by frame from its
// start, so that a stop can ramp down exactly what the server still holds
// queued. The ring is allocated before any stream plays; keep() and copy()
// allocate, lock and print nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pulse_driver {

class StreamHistory {
public:
    // While no stream plays: room for the last `frames` interleaved stereo frames.
    void prepare(std::size_t frames);
    // A new stream: nothing kept, its frame 0 comes next.
    void restart() noexcept { kept_ = 0; }

    // Frames the stream was given since the restart, those overwritten since among them.
    std::uint64_t kept() const noexcept { return kept_; }
    void keep(const float* interleaved, std::size_t frames) noexcept;
    // Frames [first, first + frames) of the stream into out; false, and out
    // untouched, when any of them is not held (not given yet, or overwritten).
    bool copy(std::uint64_t first, float* out, std::size_t frames) const noexcept;

private:
    std::vector<float> ring_;  // interleaved stereo; frame n of the stream at n % capacity
    std::size_t capacity_ = 0;  // frames
    std::uint64_t kept_ = 0;
};

}  // namespace pulse_driver
