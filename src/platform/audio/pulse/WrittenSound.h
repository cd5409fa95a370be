#pragma once
// A copy of the last frames written to a stream, so that a stop can write
// the queued sound again from just ahead of the server's read position,
// ramped down, instead of throwing it away. Allocated before the stream
// plays; the audio thread's keep() copies only.

#include "hal/AudioHardware.h"

#include <cstdint>
#include <vector>

class WrittenSound {
public:
    // Room for `frames` interleaved stereo frames, none held.
    void prepare(UInt32 frames);
    // At a start: the stream's queue is empty.
    void clear() noexcept { end_ = held_ = 0; }

    // Audio thread: the frames just written follow the ones held.
    void keep(const float* interleaved, UInt32 frames) noexcept;

    UInt64 heldFrames() const noexcept { return held_; }
    // Frames kept since the last clear: the stream's frames since its start.
    UInt64 keptFrames() const noexcept { return end_; }
    // Copies `frames` frames starting `back` frames before the end of what is
    // held; false (nothing copied) unless all of them are held.
    bool copyFrom(UInt64 back, float* out, UInt32 frames) const noexcept;

private:
    std::vector<float> ring_;  // interleaved stereo
    UInt64 capacity_ = 0;      // frames
    UInt64 end_ = 0;           // frames kept since the last clear
    UInt64 held_ = 0;          // frames held since the last clear, at most capacity_
};
