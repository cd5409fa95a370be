#pragma once
// Private to the PulseAudio driver: what its audio thread does with a write
// request, apart from libpulse. The server asks for whatever amount it likes;
// the engine renders exactly the block size its setup was told. The feed
// renders whole blocks into a small ring allocated beforehand and copies out
// what was asked, so neither side sees the other's sizes.

#include "hal/AudioHardware.h"
#include "platform/audio/BlockRing.h"
#include "platform/audio/StreamReport.h"

#include <atomic>
#include <cstdint>

namespace pulse_driver {

// Where a stream stands, written by the main thread (idle -> playing ->
// fade requested, and back to idle once stopped) and by the audio thread
// (fade requested -> rendered -> delivered).
enum Phase : int {
    kIdle,           // nothing is written: the stream is corked or about to be
    kPlaying,
    kFadeRequested,  // the next blocks ramp down to silence
    kFadeRendered,   // the ramp's last block is in the ring, still being copied out
    kFadeDelivered,  // the whole ramp is with the server; nothing more is written
};

struct Feed {
    // Prepared and attached on the main thread while no write runs (under the
    // mainloop's lock); the audio thread's own while a stream plays.
    BlockRing blocks;

    std::atomic<int> phase{kIdle};
    std::atomic<std::uint64_t> underflows{0};
    DeliveredPeaks delivered;
};

// Main thread: sizes the ring for blocks of blockFrames; allocates.
void prepareFeed(Feed& feed, UInt32 blockFrames, Float64 sampleRate);
// Main thread, before a stream is uncorked: an empty ring, frame 0, playing.
void startFeed(Feed& feed);

// Audio thread: writes up to frames interleaved stereo frames to out and
// answers how many it wrote; fewer once the stop ramp has been written out
// in full, and 0 while idle. Allocates, locks and prints nothing.
UInt32 feedFrames(Feed& feed, float* out, UInt32 frames) noexcept;

// Audio thread, once at the top of every callback: flush-to-zero and
// denormals-are-zero for this thread, and its realtime priority, set the
// first time only.
void prepareAudioThread() noexcept;

}  // namespace pulse_driver
