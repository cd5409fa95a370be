#pragma once
// The PipeWire driver's backend, its every library call: a thread loop, a
// context and a core connection to the server, the registry's view of sinks
// and links, and one playback stream. Main thread only; each call that waits
// for the server waits at most its deadline, so a server that dies or hangs
// costs a failed call, never a hung caller. The library speaks through
// events on the loop's thread and the stream's process callback on the
// audio thread, which serves the graph from the block feed; neither prints.
// No PipeWire header here.

#include "hal/AudioHardware.h"
#include "platform/audio/BlockFeed.h"
#include "platform/audio/ServerDriver.h"
#include "platform/audio/StreamReport.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pipewire_driver {

class PipeWireConnection : public ServerBackend {
public:
    PipeWireConnection();
    ~PipeWireConnection() override;
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Connects, asks the graph's rate and keeps an inactive stream ready:
    // kAudioStatusNotRunning when no server takes the connection,
    // kAudioStatusTimedOut when one takes it and does not answer.
    OSStatus open(ServerStream& stream) override;
    // The inactive stream, afresh on the default if it went with its server or sink.
    OSStatus attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) override;
    // The inactive stream stays for the next start.
    OSStatus detach() override;
    // Activates the stream and waits until the graph runs it.
    OSStatus activate() override;
    // Deactivates the stream; never waits for the server.
    OSStatus deactivate() override;

    // Any thread: whether the stream ended on its own since it was last
    // activated, why the last such end happened, and how many there were.
    bool ended() const override { return endedWhilePlaying_.load(std::memory_order_acquire); }
    StreamEnd lastEnd() const override { return lastEnd_.load(std::memory_order_acquire); }
    std::uint64_t endCount() const override { return endings_.load(std::memory_order_acquire); }
    StreamPhase& phase() override { return feed_.phase(); }
    DeliveredPeaks& delivered() override { return feed_.delivered(); }

    // Any thread: what the server last told the playing stream, in seconds:
    // the delay from the stream to the sink, and the graph's cycle.
    double reportedDelay() const { return reportedDelay_.load(std::memory_order_relaxed); }
    double reportedCycle() const { return reportedCycle_.load(std::memory_order_relaxed); }

    struct Library;  // the PipeWire objects, their listeners and the registry's view

private:
    // Connects (afresh, after a loss) and learns the graph's clock rate.
    OSStatus connect();
    // A stream of the engine's block's latency to the default sink, connected
    // inactive, so that it plays once activated: the one there is, or a new
    // one (connecting first) when there is none or the last one ended.
    OSStatus ensureStream();
    // Everything goes; the next connect() starts afresh. Never waits.
    void disconnect();
    bool connected() const;
    OSStatus openStream();
    void closeStream();

    BlockFeed feed_;  // before the library, whose stream feeds from it
    std::unique_ptr<Library> pw_;
    Float64 clockRate_ = 48000;
    Float64 sampleRate_ = 0;  // the rate setup was told, kept for every later stream
    UInt32 blockFrames_ = 0;
    std::atomic<bool> endedWhilePlaying_{false};
    std::atomic<StreamEnd> lastEnd_{StreamEnd::kNone};
    std::atomic<std::uint64_t> endings_{0};
    std::atomic<double> reportedDelay_{0};
    std::atomic<double> reportedCycle_{0};
};

}  // namespace pipewire_driver
