#pragma once
// The audio hardware calls on a PulseAudio server (or PipeWire's PulseAudio
// service), through libpulse's asynchronous API on a threaded mainloop whose
// thread is the audio thread.
//
// One device: the server's default output. Its sample rate is the default
// sink's own, asked at the first query; the stream is not pinned to that
// sink, so it follows the default when the user changes it, and is moved by
// the server when its sink goes away. The stream is two interleaved 32-bit
// float channels; the engine renders blocks of about 10.7 ms (512 frames at
// 48 kHz), whatever amounts the server asks for, with about 24 ms queued at
// the server. A corked stream is kept ready from the first query on, so a
// start only uncorks it; a stop fades the sound to silence, lets the server
// play the ramp, then corks and empties the stream. With the long buffer
// (preferLongBuffer) about 400 ms are queued, asked for 100 ms at a time;
// a stop then lays the ramp over the queued sound itself, just past what
// the sink has taken of it, and silence after it, so that the sound the
// listener hears goes on exactly and ends within the sink's own latency.
//
// Every call that waits for the server has a deadline: a server that hangs
// costs a failed call (kAudioStatusTimedOut), never a hung caller. When the
// stream ends on its own (the server or its device went away), streamRunning()
// turns false and lastStreamEnd() says why; the next start connects afresh.
//
// Usage: `PulseAudioDriver driver; AudioHardwareInstallDriver(&driver);` on
// the main thread before the engine's setup. Construction never touches the
// server and cannot fail; without a server the first query answers
// kAudioStatusNotRunning. The driver prints nothing.

#include "platform/audio/ServerDriver.h"

#include <cstdint>

class PulseAudioDriver : public ServerDriver {
public:
    using StreamEnd = ::StreamEnd;

    PulseAudioDriver();

    // Times the server ran out of sound while a stream played (the listener
    // heard a gap) since construction.
    std::uint64_t underflowCount() const;
};
