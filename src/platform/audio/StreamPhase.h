#pragma once
// Where a stream stands between a start and the end of its stop ramp, shared
// by the main thread and the audio thread of every driver that plays to a
// server. The main thread asks (start, fade, idle); the audio thread answers
// each request with a step of its own, taken by compare-and-swap so that a
// request made meanwhile stands. Lock-free on both sides.

#include <atomic>

enum class Phase : int {
    kIdle,            // silence; the engine's procedure is not called
    kStartRequested,  // the next buffer starts the stream from frame 0
    kPlaying,
    kFadeRequested,   // the next buffers ramp down to silence
    kFadeRendered,    // the ramp's last frame is rendered; silence follows it
    kFadeDelivered,   // the server has taken the whole ramp
};

class StreamPhase {
public:
    Phase now() const noexcept { return Phase(phase_.load()); }

    // Main thread: frame 0 from the next buffer on.
    void requestStart() noexcept { phase_.store(int(Phase::kStartRequested)); }
    // Main thread: asks for the stop ramp; false when there is no sound to
    // ramp (the stream never began, or a ramp was asked for already).
    bool requestFade() noexcept;
    // Any thread: silence from the next buffer on.
    void idle() noexcept { phase_.store(int(Phase::kIdle)); }

    // Audio thread: one step, unless another thread moved the phase meanwhile.
    bool advance(Phase from, Phase to) noexcept {
        int expected = int(from);
        return phase_.compare_exchange_strong(expected, int(to));
    }

private:
    // Sequentially consistent throughout: BlockFeed::attach orders the idle
    // store against the audio thread's own flag by it. The stores are rare,
    // and on the audio thread a load costs what a relaxed one does.
    std::atomic<int> phase_{int(Phase::kIdle)};
};

inline bool StreamPhase::requestFade() noexcept {
    int playing = int(Phase::kPlaying);
    if (phase_.compare_exchange_strong(playing, int(Phase::kFadeRequested))) return true;
    // Asked for but not yet begun: nothing to ramp, and nothing should begin.
    int starting = int(Phase::kStartRequested);
    phase_.compare_exchange_strong(starting, int(Phase::kIdle));
    return false;
}
