#pragma once
// The audio thread's side of the PipeWire driver, with no PipeWire in it: the
// graph asks for whatever number of frames its quantum is, the engine's
// procedure is always handed the fixed block its setup was told of, so
// blocks are rendered into a small preallocated ring and the graph is served
// from it. Here too are the stop ramp, the delivered peaks and the
// floating-point mode of the audio thread.
//
// prepare() runs on the main thread while no buffer is being filled; fill()
// on the audio thread only, allocating, locking and printing nothing. The
// two meet through the atomic ending state alone.

#include "AudioHardware.h"
#include "OutputLevels.h"

#include <atomic>
#include <vector>

namespace pipewire_driver {

enum Ending : int {
    kPlaying,        // rendering the procedure's sound
    kFadeRequested,  // the main thread asked for the stop ramp
    kFadeRendered,   // the ramp's last frame is in a delivered buffer
    kFadeDelivered,  // a later buffer was asked for: the ramp has gone out
};

class BlockRenderer {
public:
    // The most frames the graph may ask for in one call (its quantum limit).
    static constexpr UInt32 kMaxRequestFrames = 8192;

    // Main thread, before the stream runs: the procedure, the block the
    // engine renders and the rate (for the ramp's length). Allocates the ring.
    void prepare(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device, UInt32 blockFrames,
                 Float64 sampleRate);
    // Main thread, before each start: a fresh stream position, no frames
    // left over from the last run, and playing.
    void restart();
    // Main thread: asks for the stop ramp; false if one was asked already.
    bool requestFade();
    Ending ending() const { return Ending(ending_.load(std::memory_order_acquire)); }

    // Audio thread: fills frames interleaved stereo frames of out.
    void fill(float* out, UInt32 frames) noexcept;

    DeliveredPeaks& delivered() { return delivered_; }
    UInt32 blockFrames() const { return blockFrames_; }

private:
    void renderBlock() noexcept;
    void take(float* out, UInt32 frames) noexcept;
    void fade(float* out, UInt32 frames) noexcept;

    AudioDeviceIOProc proc_ = nullptr;
    void* clientData_ = nullptr;
    AudioDeviceID device_ = 0;
    UInt32 blockFrames_ = 0;
    UInt32 fadeFrames_ = 0;
    UInt32 fadedFrames_ = 0;
    Float64 sampleTime_ = 0;

    // Rendered frames not yet delivered: ringFrames_ of them from ringStart_.
    std::vector<float> ring_;
    UInt32 ringCapacity_ = 0;  // in frames
    UInt32 ringStart_ = 0;
    UInt32 ringFrames_ = 0;

    std::atomic<int> ending_{kFadeDelivered};
    DeliveredPeaks delivered_;
};

// Sets flush-to-zero and denormals-are-zero on the calling thread, once per
// thread: a voice faded to a subnormal then costs no more than silence.
void useFastFloatingPointOnThisThread() noexcept;

}  // namespace pipewire_driver
