#include "platform/audio/BlockFeed.h"

#include <thread>

// The idle phase stored, then the audio thread seen outside feed(), both
// sequentially consistent: either a feed that began sees the idle phase, or
// it is seen feeding and waited for. No later feed calls the procedure until
// a start, whose store hands the new one over.
void BlockFeed::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) {
    phase_.idle();
    while (feeding_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    blocks_.attach(proc, clientData, device);
}

// Refills the empty ring as the phase says; false when nothing more comes.
bool BlockFeed::refill() noexcept {
    switch (phase_.now()) {
    case Phase::kPlaying:
        blocks_.renderBlock();
        return true;
    case Phase::kFadeRequested:
        blocks_.renderBlock();
        // Once the ramp is whole, this block is the last one.
        if (blocks_.fadeBlock()) phase_.advance(Phase::kFadeRequested, Phase::kFadeRendered);
        return true;
    default:
        return false;
    }
}

UInt32 BlockFeed::feed(float* out, UInt32 frames) noexcept {
    feeding_.store(true, std::memory_order_seq_cst);
    UInt32 written = 0;
    if (blocks_.prepared()) {
        if (phase_.now() == Phase::kStartRequested) {
            blocks_.restart();
            phase_.advance(Phase::kStartRequested, Phase::kPlaying);
        }
        written = blocks_.copyOut(out, frames, [this] { return refill(); });
        delivered_.note(out, written);
    }
    feeding_.store(false, std::memory_order_release);
    return written;
}

void BlockFeed::handedOver() noexcept {
    if (blocks_.drained()) phase_.advance(Phase::kFadeRendered, Phase::kFadeDelivered);
}
