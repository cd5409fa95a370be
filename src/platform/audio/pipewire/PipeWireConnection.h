#pragma once
// The PipeWire driver's every library call: a thread loop, a context and a
// core connection to the server, the registry's view of sinks and links, and
// one playback stream. Main thread only; each call that waits for the server
// waits at most its deadline, so a server that dies or hangs costs a failed
// call, never a hung caller. The library speaks through events on the loop's
// thread and the stream's process callback on the audio thread; neither
// prints. No PipeWire header here.

#include "hal/AudioHardware.h"
#include "platform/audio/pipewire/BlockRenderer.h"
#include "platform/audio/StreamReport.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pipewire_driver {

class PipeWireConnection {
public:
    explicit PipeWireConnection(BlockRenderer& renderer);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Connects (afresh, after a loss) and learns the graph's clock rate:
    // kAudioStatusNotRunning when no server takes the connection,
    // kAudioStatusTimedOut when one takes it and does not answer.
    OSStatus connect();
    Float64 clockRate() const { return clockRate_; }

    // A stream of blockFrames-frame latency to the default sink, connected
    // inactive, so that it plays once activated: the one there is, or a new
    // one (connecting first) when there is none or the last one ended.
    OSStatus ensureStream(UInt32 blockFrames, Float64 sampleRate);
    // Activates the stream and waits until the graph runs it.
    OSStatus activate();
    // Deactivates the stream; never waits for the server.
    OSStatus deactivate();
    // Everything goes; the next connect() starts afresh. Never waits.
    void disconnect();

    // Any thread: whether the stream ended on its own since it was last
    // activated, why the last such end happened, and how many there were.
    bool endedWhilePlaying() const { return endedWhilePlaying_.load(std::memory_order_acquire); }
    StreamEnd lastEnd() const { return lastEnd_.load(std::memory_order_acquire); }
    std::uint64_t endings() const { return endings_.load(std::memory_order_acquire); }

    // Any thread: what the server last told the playing stream, in seconds:
    // the delay from the stream to the sink, and the graph's cycle.
    double reportedDelay() const { return reportedDelay_.load(std::memory_order_relaxed); }
    double reportedCycle() const { return reportedCycle_.load(std::memory_order_relaxed); }

    struct Library;  // the PipeWire objects, their listeners and the registry's view

private:
    bool connected() const;
    OSStatus openStream(UInt32 blockFrames, Float64 sampleRate);
    void closeStream();

    std::unique_ptr<Library> pw_;
    BlockRenderer& renderer_;
    Float64 clockRate_ = 48000;
    std::atomic<bool> endedWhilePlaying_{false};
    std::atomic<StreamEnd> lastEnd_{StreamEnd::kNone};
    std::atomic<std::uint64_t> endings_{0};
    std::atomic<double> reportedDelay_{0};
    std::atomic<double> reportedCycle_{0};
};

}  // namespace pipewire_driver
