#pragma once
// The audio thread's side of the PipeWire driver, with no PipeWire in it: the
// graph asks for whatever number of frames its quantum is, the engine's
// procedure is always handed the fixed block its setup was told of, so whole
// blocks are rendered into a one-block ring allocated beforehand and the
// graph is served from it. Here too are the stop ramp and the delivered
// peaks.
//
// The audio thread owns the ring and the stream position; the main thread
// (and the loop's thread, to silence an ended stream) only moves the phase,
// and the audio thread takes each of its own steps by compare-and-swap, so a
// step the main thread took meanwhile stands. The procedure changes only
// while no buffer is being filled and the phase is idle, so a buffer never
// sees half of a change. fill() allocates, locks and prints nothing.

#include "hal/AudioHardware.h"
#include "platform/audio/BlockRing.h"
#include "platform/audio/StreamReport.h"

#include <atomic>

namespace pipewire_driver {

enum Phase : int {
    kIdle,            // silence; the procedure is not called
    kStartRequested,  // the next buffer starts the stream from frame 0
    kPlaying,
    kFadeRequested,   // the next blocks ramp down to silence
    kFadeRendered,    // the ramp's last block is rendered; silence follows it
    kFadeDelivered,   // a later buffer was asked for: the graph took the whole ramp
};

class BlockRenderer {
public:
    // Main thread, before any stream exists: the engine's block and the rate
    // (for the ramp's length). Allocates the ring.
    void prepare(UInt32 blockFrames, Float64 sampleRate);
    // Main thread, while the stream is stopped: the procedure later starts
    // render, or none. Idles the renderer and waits for a buffer being filled
    // to be done (a few microseconds of the audio thread's).
    void attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device);
    void detach() { attach(nullptr, nullptr, 0); }

    // Main thread: frame 0 from the next buffer on.
    void start() { phase_.store(kStartRequested, std::memory_order_release); }
    // Main thread: asks for the stop ramp; false unless the stream played.
    bool requestFade();
    // Any thread: silence from the next buffer on.
    void idle() { phase_.store(kIdle, std::memory_order_release); }
    Phase phase() const { return Phase(phase_.load(std::memory_order_acquire)); }

    // Audio thread: fills frames interleaved stereo frames of out.
    void fill(float* out, UInt32 frames) noexcept;

    DeliveredPeaks& delivered() { return delivered_; }

private:
    // The audio thread's step from one phase to the next, unless another
    // thread moved the phase meanwhile.
    bool advance(int from, int to) noexcept;
    bool refill() noexcept;

    // Prepared and attached on the main thread while no buffer is filled; the
    // audio thread's own otherwise, restarted when a start is asked for.
    BlockRing blocks_;

    std::atomic<int> phase_{kIdle};
    std::atomic<bool> filling_{false};  // the audio thread is inside fill()
    DeliveredPeaks delivered_;
};

}  // namespace pipewire_driver
