// The PipeWire driver's audio thread, without PipeWire: whole engine blocks
// rendered into the ring, copied out in the amounts the graph asks for.

#include "BlockRenderer.h"

#include "AudioThreadMode.h"
#include "StopFade.h"
#include "StreamFormat.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace pipewire_driver {

namespace {

void silence(float* samples, UInt32 frames) {
    std::memset(samples, 0, std::size_t(frames) * kStereoFloatBytesPerFrame);
}

}  // namespace

void BlockRenderer::prepare(UInt32 blockFrames, Float64 sampleRate) {
    blockFrames_ = std::max<UInt32>(blockFrames, 1);
    fadeFrames_ = stopFadeFrames(sampleRate);
    ring_.assign(std::size_t(blockFrames_) * kStereoChannels, 0.0f);
    ringFrom_ = ringTo_ = 0;
}

// The idle phase stored, then the audio thread seen outside fill(), both
// sequentially consistent: either a fill that began sees the idle phase, or
// it is seen filling and waited for. No later fill calls the procedure until
// a start, whose store hands the new one over.
void BlockRenderer::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) {
    phase_.store(kIdle, std::memory_order_seq_cst);
    while (filling_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    proc_ = proc;
    clientData_ = clientData;
    device_ = device;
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

void BlockRenderer::renderBlock() noexcept {
    float* samples = ring_.data();
    const UInt32 bytes = blockFrames_ * kStereoFloatBytesPerFrame;
    if (!proc_) {
        std::memset(samples, 0, bytes);
    } else {
        AudioBufferList list{1, {{kStereoChannels, bytes, samples}}};
        const AudioTimeStamp now{sampleTime_, 0};
        proc_(device_, &now, nullptr, nullptr, &list, &now, clientData_);
    }
    sampleTime_ += blockFrames_;
    ringFrom_ = 0;
    ringTo_ = blockFrames_;
}

// Ramps the block just rendered down; once the ramp is whole, the block is
// the last one.
void BlockRenderer::fadeBlock() noexcept {
    applyStopFade(ring_.data(), blockFrames_, kStereoChannels, fadeFrames_, fadedFrames_);
    fadedFrames_ += std::min(blockFrames_, fadeFrames_ - fadedFrames_);
    if (fadedFrames_ >= fadeFrames_) advance(kFadeRequested, kFadeRendered);
}

// Refills the empty ring as the phase says; false when nothing more comes.
bool BlockRenderer::refill() noexcept {
    switch (phase_.load(std::memory_order_acquire)) {
    case kPlaying:
        renderBlock();
        return true;
    case kFadeRequested:
        renderBlock();
        fadeBlock();
        return true;
    default:
        return false;
    }
}

// Copies rendered frames out, rendering blocks as the ring empties; answers
// how many frames came before the sound ended.
UInt32 BlockRenderer::copyOut(float* out, UInt32 frames) noexcept {
    UInt32 written = 0;
    while (written < frames) {
        if (ringFrom_ == ringTo_ && !refill()) break;
        const UInt32 count = std::min(frames - written, ringTo_ - ringFrom_);
        std::memcpy(out + std::size_t(written) * kStereoChannels,
                    ring_.data() + std::size_t(ringFrom_) * kStereoChannels,
                    std::size_t(count) * kStereoFloatBytesPerFrame);
        ringFrom_ += count;
        written += count;
    }
    return written;
}

void BlockRenderer::fill(float* out, UInt32 frames) noexcept {
    audio_thread::prepareOnce();
    filling_.store(true, std::memory_order_seq_cst);
    UInt32 written = 0;
    const int phase = phase_.load(std::memory_order_seq_cst);
    if (phase == kStartRequested) {
        ringFrom_ = ringTo_ = 0;
        fadedFrames_ = 0;
        sampleTime_ = 0;
        advance(kStartRequested, kPlaying);
    }
    // The ramp went out whole in an earlier buffer: this one proves the
    // graph has moved past it.
    if (phase == kFadeRendered && ringFrom_ == ringTo_) advance(kFadeRendered, kFadeDelivered);
    if (!ring_.empty()) written = copyOut(out, frames);
    silence(out + std::size_t(written) * kStereoChannels, frames - written);
    delivered_.note(out, frames);
    filling_.store(false, std::memory_order_release);
}

}  // namespace pipewire_driver
