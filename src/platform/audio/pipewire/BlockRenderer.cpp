// The PipeWire driver's audio thread, without PipeWire: whole engine blocks
// rendered into the ring, copied out in the amounts the graph asks for.

#include "platform/audio/pipewire/BlockRenderer.h"

#include "platform/audio/AudioThreadMode.h"
#include "hal/StreamFormat.h"

#include <cstring>
#include <thread>

namespace pipewire_driver {

namespace {

void silence(float* samples, UInt32 frames) {
    std::memset(samples, 0, std::size_t(frames) * kStereoFloatBytesPerFrame);
}

}  // namespace

void BlockRenderer::prepare(UInt32 blockFrames, Float64 sampleRate) { blocks_.prepare(blockFrames, sampleRate); }

// The idle phase stored, then the audio thread seen outside fill(), both
// sequentially consistent: either a fill that began sees the idle phase, or
// it is seen filling and waited for. No later fill calls the procedure until
// a start, whose store hands the new one over.
void BlockRenderer::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) {
    phase_.store(kIdle, std::memory_order_seq_cst);
    while (filling_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    blocks_.attach(proc, clientData, device);
}

bool BlockRenderer::requestFade() {
    int playing = kPlaying;
    if (phase_.compare_exchange_strong(playing, kFadeRequested, std::memory_order_acq_rel)) return true;
    // Asked for but not yet begun: there is no sound to ramp.
    int starting = kStartRequested;
    phase_.compare_exchange_strong(starting, kIdle, std::memory_order_acq_rel);
    return false;
}

bool BlockRenderer::advance(int from, int to) noexcept {
    return phase_.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// Refills the empty ring as the phase says; false when nothing more comes.
bool BlockRenderer::refill() noexcept {
    switch (phase_.load(std::memory_order_acquire)) {
    case kPlaying:
        blocks_.renderBlock();
        return true;
    case kFadeRequested:
        blocks_.renderBlock();
        // Once the ramp is whole, this block is the last one.
        if (blocks_.fadeBlock()) advance(kFadeRequested, kFadeRendered);
        return true;
    default:
        return false;
    }
}

void BlockRenderer::fill(float* out, UInt32 frames) noexcept {
    audio_thread::prepareOnce();
    filling_.store(true, std::memory_order_seq_cst);
    UInt32 written = 0;
    const int phase = phase_.load(std::memory_order_seq_cst);
    if (phase == kStartRequested) {
        blocks_.restart();
        advance(kStartRequested, kPlaying);
    }
    // The ramp went out whole in an earlier buffer: this one proves the
    // graph has moved past it.
    if (phase == kFadeRendered && blocks_.drained()) advance(kFadeRendered, kFadeDelivered);
    if (blocks_.prepared()) written = blocks_.copyOut(out, frames, [this] { return refill(); });
    silence(out + std::size_t(written) * kStereoChannels, frames - written);
    delivered_.note(out, frames);
    filling_.store(false, std::memory_order_release);
}

}  // namespace pipewire_driver
