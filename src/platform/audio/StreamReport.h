#pragma once
// The level of what the driver delivered to the device, for a meter on the
// main thread. The audio thread notes each buffer's peaks once the buffer is
// final (after the stop ramp); the main thread takes them a few dozen times a
// second. No lock and no allocation on either side.

#include "hal/AudioHardware.h"
#include "hal/StreamFormat.h"

#include <array>
#include <atomic>
#include <cstdint>

// Why a stream last ended without a stop.
enum class StreamEnd : int {
    kNone,            // none has
    kServerWentAway,  // the sound server went away (killed, crashed, restarted)
    kDeviceWentAway,  // the sound device went away and nothing took the stream over
};

// What a driver that plays to a real device tells the window about it.
// Main thread only, except where a member says otherwise.
class StreamReport {
public:
    static constexpr unsigned kChannels = kStereoChannels;  // 0 left, 1 right

    virtual ~StreamReport() = default;

    // The largest |sample| of the channel over every buffer delivered since
    // the last take of that channel, or 0 when none was (a take between two
    // buffers reads 0); the next take starts afresh. 0 for a channel beyond
    // kChannels.
    virtual float takePeak(unsigned channel) = 0;
    // True from a successful start of the stream to its stop or to its end
    // on its own, whatever the engine believes: while it holds, buffers are
    // delivered.
    virtual bool streamRunning() const = 0;
    // Streams that ended on their own while they played, since construction,
    // and why the last one did. Any thread: a window polls them. A driver
    // whose streams cannot end on their own keeps the defaults.
    virtual std::uint64_t streamEndCount() const { return 0; }
    virtual StreamEnd lastStreamEnd() const { return StreamEnd::kNone; }
};

// Per-channel peaks shared between the audio thread and the main thread.
class DeliveredPeaks {
public:
    // Audio thread, once per buffer of interleaved stereo frames: raises each
    // channel's stored peak to this buffer's. NaN samples are passed over.
    void note(const float* interleaved, UInt32 frames) noexcept;
    // Any thread: the stored peak of the channel, left at 0.
    float take(unsigned channel) noexcept;

private:
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread may not wait for a lock");
    std::array<std::atomic<float>, StreamReport::kChannels> peaks_{};
};
