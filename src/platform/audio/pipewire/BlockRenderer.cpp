#include "BlockRenderer.h"

#include "StopFade.h"
#include "StreamFormat.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace pipewire_driver {

namespace {

void silence(float* samples, UInt32 frames) {
    std::memset(samples, 0, std::size_t(frames) * kStereoFloatBytesPerFrame);
}

}  // namespace

void useFastFloatingPointOnThisThread() noexcept {
    thread_local bool done = false;
    if (done) return;
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
    done = true;
}

void BlockRenderer::prepare(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device,
                            UInt32 blockFrames, Float64 sampleRate) {
    proc_ = proc;
    clientData_ = clientData;
    device_ = device;
    blockFrames_ = std::max<UInt32>(blockFrames, 1);
    fadeFrames_ = stopFadeFrames(sampleRate);
    // A whole request can be short of a block's worth already rendered.
    ringCapacity_ = kMaxRequestFrames + blockFrames_;
    ring_.assign(std::size_t(ringCapacity_) * kStereoChannels, 0.0f);
    restart();
    ending_.store(kFadeDelivered, std::memory_order_release);
}

void BlockRenderer::restart() {
    sampleTime_ = 0;
    fadedFrames_ = 0;
    ringStart_ = ringFrames_ = 0;
    ending_.store(kPlaying, std::memory_order_release);
}

bool BlockRenderer::requestFade() {
    int playing = kPlaying;
    return ending_.compare_exchange_strong(playing, kFadeRequested);
}

// Renders one block behind the frames waiting in the ring, which lie in one
// piece from ringStart_. Fewer than a request's worth wait when a block is
// rendered, so a block always has room once they move to the front.
void BlockRenderer::renderBlock() noexcept {
    float* at = ring_.data() + std::size_t(ringStart_ + ringFrames_) * kStereoChannels;
    if (ringStart_ + ringFrames_ + blockFrames_ > ringCapacity_) {
        std::memmove(ring_.data(), ring_.data() + std::size_t(ringStart_) * kStereoChannels,
                     std::size_t(ringFrames_) * kStereoFloatBytesPerFrame);
        ringStart_ = 0;
        at = ring_.data() + std::size_t(ringFrames_) * kStereoChannels;
    }
    if (proc_) {
        AudioBufferList list{1, {{kStereoChannels, blockFrames_ * kStereoFloatBytesPerFrame, at}}};
        const AudioTimeStamp now{sampleTime_, 0};
        proc_(device_, &now, nullptr, nullptr, &list, &now, clientData_);
    } else {
        silence(at, blockFrames_);
    }
    sampleTime_ += blockFrames_;
    ringFrames_ += blockFrames_;
}

void BlockRenderer::take(float* out, UInt32 frames) noexcept {
    while (ringFrames_ < frames) renderBlock();
    std::memcpy(out, ring_.data() + std::size_t(ringStart_) * kStereoChannels,
                std::size_t(frames) * kStereoFloatBytesPerFrame);
    ringStart_ += frames;
    ringFrames_ -= frames;
    if (ringFrames_ == 0) ringStart_ = 0;
}

void BlockRenderer::fade(float* out, UInt32 frames) noexcept {
    applyStopFade(out, frames, kStereoChannels, fadeFrames_, fadedFrames_);
    fadedFrames_ += std::min<UInt32>(frames, fadeFrames_ - fadedFrames_);
    if (fadedFrames_ >= fadeFrames_) ending_.store(kFadeRendered, std::memory_order_release);
}

void BlockRenderer::fill(float* out, UInt32 frames) noexcept {
    useFastFloatingPointOnThisThread();
    frames = std::min(frames, kMaxRequestFrames);
    switch (ending_.load(std::memory_order_acquire)) {
    case kPlaying:
        take(out, frames);
        break;
    case kFadeRequested:
        take(out, frames);
        fade(out, frames);
        break;
    case kFadeRendered:
        silence(out, frames);
        ending_.store(kFadeDelivered, std::memory_order_release);
        break;
    default:
        silence(out, frames);
    }
    delivered_.note(out, frames);
}

}  // namespace pipewire_driver
