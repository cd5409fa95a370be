/*
 * Renders the engine's fixed-size blocks into a ring and copies them out in whatever pieces are
 * asked for. The ring is empty when from_ equals to_, which makes copyOut ask for a refill.
 */
#include "platform/audio/BlockRing.h"

#include <algorithm>
#include <cstring>

void BlockRing::prepare(UInt32 blockFrames, Float64 sampleRate) {
    // At least one frame: with an empty block copyOut would refill forever without progress.
    blockFrames_ = std::max<UInt32>(blockFrames, 1);
    ramp_.prepare(sampleRate);
    ring_.assign(std::size_t(blockFrames_) * kStereoChannels, 0.0f);
    from_ = to_ = 0;
}

void BlockRing::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) noexcept {
    proc_ = proc;
    clientData_ = clientData;
    device_ = device;
}

void BlockRing::restart() noexcept {
    from_ = to_ = 0;
    ramp_.restart();
    sampleTime_ = 0;
}

void BlockRing::renderBlock() noexcept {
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
    from_ = 0;
    to_ = blockFrames_;
}

bool BlockRing::fadeBlock() noexcept {
    return ramp_.apply(ring_.data(), blockFrames_);
}

UInt32 BlockRing::copyChunk(float* out, UInt32 frames) noexcept {
    // With 200 frames left and 300 wanted this copies 200; copyOut then refills and comes back for
    // the other 100.
    const UInt32 count = std::min(frames, to_ - from_);
    std::memcpy(out, ring_.data() + std::size_t(from_) * kStereoChannels,
                std::size_t(count) * kStereoFloatBytesPerFrame);
    from_ += count;
    return count;
}
