#pragma once
// The PipeWire driver's every library call: a thread loop, a context and a
// core connection to the server, and one playback stream on it. Main thread
// only; each call waits for the server at most its deadline, and a server
// that dies or hangs costs a failed call, never a hung caller. The library
// speaks through events on the loop's thread and the stream's process
// callback on the audio thread; neither prints. No PipeWire header here.

#include "AudioHardware.h"
#include "BlockRenderer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace pipewire_driver {

// Why a stream ended on its own, for the window.
enum class StreamEnd : int {
    kNone = 0,
    kServerWentAway,
    kDeviceWentAway,
};

class PipeWireConnection {
public:
    explicit PipeWireConnection(BlockRenderer& renderer);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Connects (afresh, after a loss) and learns the graph's clock rate.
    // kAudioStatusNotRunning when no server takes the connection.
    OSStatus connect(std::chrono::milliseconds deadline);
    // The core is connected and has reported no loss since.
    bool connected() const;
    Float64 clockRate() const { return clockRate_; }

    // A stream of blockFrames-frame latency to the default sink, connected
    // but inactive: it plays once activated.
    OSStatus openStream(UInt32 blockFrames, Float64 sampleRate, std::chrono::milliseconds deadline);
    OSStatus setActive(bool active, std::chrono::milliseconds deadline);
    // Disconnects and destroys the stream; never waits for the server.
    void closeStream();
    // Everything goes, the connection too; the next connect() starts afresh.
    void disconnect();

    // Set by the loop's thread when the stream ends without being asked.
    bool streamEnded() const { return ended_.load(std::memory_order_acquire) != StreamEnd::kNone; }
    // Any thread: why the last stream to end on its own did, and how many have.
    StreamEnd lastEnd() const { return lastEnd_.load(std::memory_order_acquire); }
    std::uint64_t endings() const { return endings_.load(std::memory_order_acquire); }

    struct Library;  // the PipeWire objects and their listeners

private:
    std::unique_ptr<Library> pw_;
    BlockRenderer& renderer_;
    Float64 clockRate_ = 48000;
    std::atomic<StreamEnd> ended_{StreamEnd::kNone};  // this stream's, cleared at each open
    std::atomic<StreamEnd> lastEnd_{StreamEnd::kNone};
    std::atomic<std::uint64_t> endings_{0};
};

}  // namespace pipewire_driver
