#pragma once
// The audio thread's side of a driver whose server asks for any number of
// frames (PipeWire's graph, a PulseAudio write request): whole engine blocks
// from the ring (BlockRing.h) as the stream's phase says, the stop ramp over
// the last of them, and the peaks of what was fed.
//
// The audio thread owns the ring; the main thread (and a library's event
// thread, to silence an ended stream) only moves the phase. The procedure
// changes only while no buffer is fed and the phase is idle, so a buffer
// never sees half of a change. feed() allocates, locks and prints nothing.

#include "hal/AudioHardware.h"
#include "platform/audio/BlockRing.h"
#include "platform/audio/StreamPhase.h"
#include "platform/audio/StreamReport.h"

#include <atomic>

class BlockFeed {
public:
    // While no stream exists: the engine's block and the rate (for the
    // ramp's length). Allocates the ring.
    void prepare(UInt32 blockFrames, Float64 sampleRate) { blocks_.prepare(blockFrames, sampleRate); }
    UInt32 blockFrames() const noexcept { return blocks_.blockFrames(); }

    // Main thread, while the stream is stopped: the procedure later starts
    // render, or none. Idles the feed and waits for a buffer being fed to be
    // done (a few microseconds of the audio thread's).
    void attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device);
    void detach() { attach(nullptr, nullptr, 0); }

    StreamPhase& phase() noexcept { return phase_; }
    DeliveredPeaks& delivered() noexcept { return delivered_; }

    // Audio thread: writes up to `frames` interleaved stereo frames to out
    // and answers how many: none while idle, fewer than asked once the whole
    // ramp is out.
    UInt32 feed(float* out, UInt32 frames) noexcept;
    // Audio thread: the server holds everything fed so far. A ramp fed out
    // whole is delivered from here on.
    void handedOver() noexcept;

private:
    bool refill() noexcept;

    // Prepared and attached on the main thread while no buffer is fed; the
    // audio thread's own otherwise, restarted when a start is asked for.
    BlockRing blocks_;
    StreamPhase phase_;
    std::atomic<bool> feeding_{false};  // the audio thread is inside feed()
    DeliveredPeaks delivered_;
};
