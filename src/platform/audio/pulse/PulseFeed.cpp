// The PulseAudio driver's audio thread, without libpulse: whole engine blocks
// rendered into the ring, copied out in the amounts the server asks for.

#include "PulseFeed.h"

#include "AudioThreadMode.h"
#include "StopFade.h"
#include "StreamFormat.h"

#include <algorithm>
#include <cstring>

namespace pulse_driver {

namespace {

void renderBlock(Feed& feed) {
    float* samples = feed.ring.data();
    const UInt32 bytes = feed.blockFrames * kStereoFloatBytesPerFrame;
    if (!feed.proc) {
        std::memset(samples, 0, bytes);
    } else {
        AudioBufferList list{1, {{kStereoChannels, bytes, samples}}};
        const AudioTimeStamp now{feed.sampleTime, 0};
        feed.proc(feed.device, &now, nullptr, nullptr, &list, &now, feed.clientData);
    }
    feed.sampleTime += feed.blockFrames;
    feed.ringFrom = 0;
    feed.ringTo = feed.blockFrames;
}

// Ramps the block just rendered down; once the ramp is whole, the block is
// the last one.
void fadeBlock(Feed& feed) {
    applyStopFade(feed.ring.data(), feed.blockFrames, kStereoChannels, feed.fadeFrames, feed.fadedFrames);
    feed.fadedFrames += std::min(feed.blockFrames, feed.fadeFrames - feed.fadedFrames);
    if (feed.fadedFrames >= feed.fadeFrames) feed.phase.store(kFadeRendered, std::memory_order_release);
}

// Refills an empty ring as the phase says; false when nothing more comes.
bool refill(Feed& feed) {
    switch (feed.phase.load(std::memory_order_acquire)) {
    case kPlaying:
        renderBlock(feed);
        return true;
    case kFadeRequested:
        renderBlock(feed);
        fadeBlock(feed);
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
    feed.blockFrames = blockFrames;
    feed.fadeFrames = stopFadeFrames(sampleRate);
    feed.ring.assign(std::size_t(blockFrames) * kStereoChannels, 0.0f);
    feed.ringFrom = feed.ringTo = 0;
}

void startFeed(Feed& feed) {
    feed.ringFrom = feed.ringTo = 0;
    feed.fadedFrames = 0;
    feed.sampleTime = 0;
    feed.phase.store(kPlaying, std::memory_order_release);
}

UInt32 feedFrames(Feed& feed, float* out, UInt32 frames) noexcept {
    if (feed.ring.empty()) return 0;
    UInt32 written = 0;
    while (written < frames) {
        if (feed.ringFrom == feed.ringTo && !refill(feed)) break;
        const UInt32 count = std::min(frames - written, feed.ringTo - feed.ringFrom);
        const float* from = feed.ring.data() + std::size_t(feed.ringFrom) * kStereoChannels;
        float* to = out + std::size_t(written) * kStereoChannels;
        std::memcpy(to, from, std::size_t(count) * kStereoFloatBytesPerFrame);
        feed.delivered.note(to, count);
        feed.ringFrom += count;
        written += count;
    }
    // The ramp's last block fully copied out: nothing more after it.
    if (feed.ringFrom == feed.ringTo && feed.phase.load(std::memory_order_acquire) == kFadeRendered)
        feed.phase.store(kFadeDelivered, std::memory_order_release);
    return written;
}

void prepareAudioThread() noexcept { audio_thread::prepareOnce(); }

}  // namespace pulse_driver
