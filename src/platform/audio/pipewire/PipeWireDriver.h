#pragma once
// The audio hardware calls on a PipeWire server, natively (libpipewire's
// pw_stream on a thread loop; the stream's process callback runs on the
// graph's realtime data thread, the audio thread).
//
// One device: the server's default output, whichever sink that is at the
// time. Its sample rate is the graph's clock rate, asked at the first query.
// The stream is pinned to no sink: it follows the default when the user
// changes it, and the session manager moves it when its sink goes away. The
// stream is two interleaved 32-bit float channels; the engine renders blocks
// of about 10.7 ms (512 frames at 48 kHz), whatever quantum the graph runs
// at, and the stream asks the graph for that latency. A stream connected
// inactive is kept ready from the first query on, so a start only activates
// it and sound begins at the sink's next cycle; a stop fades the sound to
// silence, lets the graph take the ramp, then deactivates the stream.
//
// Every call that waits for the server has a deadline: a server that hangs
// costs a failed call (kAudioStatusTimedOut), never a hung caller. When the
// stream ends on its own (the server or its device went away), streamRunning()
// turns false and lastStreamEnd() says why; the next start connects afresh,
// to the default of that moment.
//
// Usage: `PipeWireDriver driver; AudioHardwareInstallDriver(&driver);` on the
// main thread before the engine's setup. Construction never touches the
// server and cannot fail; without a server the first query answers
// kAudioStatusNotRunning. The driver and its library print nothing.

#include "platform/audio/ServerDriver.h"

class PipeWireDriver : public ServerDriver {
public:
    using StreamEnd = ::StreamEnd;

    PipeWireDriver();

    // What the server last told the playing stream, in seconds: the delay
    // from the stream to the sink, and the graph's cycle (a buffer handed
    // over plays after both). Zeros before any stream played. Any thread.
    struct ReportedLatency {
        double delay = 0;
        double cycle = 0;
    };
    ReportedLatency reportedLatency() const;
};
