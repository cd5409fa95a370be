#pragma once
// Whole engine blocks for a server that asks for any number of frames: the
// engine's procedure is always handed the block its setup was told of,
// rendered into a one-block ring allocated beforehand, and the server is
// served from the ring. The stop ramp is laid over the last blocks. When a
// block is rendered or ramped is BlockFeed's (the stream's phase); the ring
// is the audio thread's while a stream plays. Nothing here allocates,
// locks or prints on the audio thread.

#include "hal/AudioHardware.h"
#include "hal/StreamFormat.h"
#include "platform/audio/StopFade.h"

#include <cstddef>
#include <vector>

class BlockRing {
public:
    // While no buffer is served: the engine's block and the rate (for the
    // ramp's length). Allocates the ring.
    void prepare(UInt32 blockFrames, Float64 sampleRate);
    // While no buffer is served: the procedure later blocks render, or none
    // (silent blocks).
    void attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) noexcept;
    // Before a stream's first buffer: an empty ring at frame 0, no ramp begun.
    void restart() noexcept;

    bool prepared() const noexcept { return !ring_.empty(); }
    bool drained() const noexcept { return from_ == to_; }
    UInt32 blockFrames() const noexcept { return blockFrames_; }

    // Audio thread: the next block into the drained ring.
    void renderBlock() noexcept;
    // Audio thread: ramps the block just rendered down; true once the whole
    // ramp is rendered.
    bool fadeBlock() noexcept;

    // Audio thread: copies up to `frames` interleaved stereo frames to out,
    // calling refill() whenever the ring is drained (it renders a block, or
    // answers false when nothing more comes); answers how many it copied.
    template <class Refill>
    UInt32 copyOut(float* out, UInt32 frames, Refill&& refill) noexcept {
        UInt32 written = 0;
        while (written < frames) {
            if (drained() && !refill()) break;
            written += copyChunk(out + std::size_t(written) * kStereoChannels, frames - written);
        }
        return written;
    }

private:
    UInt32 copyChunk(float* out, UInt32 frames) noexcept;

    AudioDeviceIOProc proc_ = nullptr;
    void* clientData_ = nullptr;
    AudioDeviceID device_ = 0;
    UInt32 blockFrames_ = 0;
    StopRamp ramp_;

    std::vector<float> ring_;  // one block, interleaved stereo
    UInt32 from_ = 0;          // first frame not yet copied out
    UInt32 to_ = 0;            // frames rendered into the ring
    Float64 sampleTime_ = 0;
};
