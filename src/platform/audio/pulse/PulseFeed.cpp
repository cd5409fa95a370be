// The PulseAudio driver's audio thread, without libpulse: whole engine blocks
// rendered into the ring, copied out in the amounts the server asks for.

#include "platform/audio/pulse/PulseFeed.h"

#include "platform/audio/AudioThreadMode.h"

namespace pulse_driver {

namespace {

// Refills an empty ring as the phase says; false when nothing more comes.
bool refill(Feed& feed) {
    switch (feed.phase.load(std::memory_order_acquire)) {
    case kPlaying:
        feed.blocks.renderBlock();
        return true;
    case kFadeRequested:
        feed.blocks.renderBlock();
        // Once the ramp is whole, this block is the last one.
        if (feed.blocks.fadeBlock()) feed.phase.store(kFadeRendered, std::memory_order_release);
        return true;
    case kFadeRendered:
        feed.phase.store(kFadeDelivered, std::memory_order_release);
        return false;
    default:
        return false;
    }
}

}  // namespace

void prepareFeed(Feed& feed, UInt32 blockFrames, Float64 sampleRate) {
    feed.blocks.prepare(blockFrames, sampleRate);
}

void startFeed(Feed& feed) {
    feed.blocks.restart();
    feed.phase.store(kPlaying, std::memory_order_release);
}

UInt32 feedFrames(Feed& feed, float* out, UInt32 frames) noexcept {
    if (!feed.blocks.prepared()) return 0;
    const UInt32 written = feed.blocks.copyOut(out, frames, [&feed] { return refill(feed); });
    feed.delivered.note(out, written);
    // The ramp's last block fully copied out: nothing more after it.
    if (feed.blocks.drained() && feed.phase.load(std::memory_order_acquire) == kFadeRendered)
        feed.phase.store(kFadeDelivered, std::memory_order_release);
    return written;
}

void prepareAudioThread() noexcept { audio_thread::prepareOnce(); }

}  // namespace pulse_driver
