#pragma once
// What every driver's audio thread sets once, before its first render: tiny
// numbers flushed to zero (a loudness smoothed to 0 would otherwise decay into
// subnormals and stay there, each sample then costing many times a normal
// one), and a realtime priority just above every ordinary thread. Normal
// numbers are untouched, so the engine's exact figures stay exact. Without
// the right to realtime scheduling the priority silently stays as it was; a
// thread already realtime at a higher priority (a library's own audio thread)
// keeps it.

namespace audio_thread {

// Flush-to-zero and denormals-are-zero for the calling thread.
void flushDenormals() noexcept;

// Both of the above plus the priority, once per thread: later calls return at once.
void prepareOnce() noexcept;

}  // namespace audio_thread
