#pragma once
// The audio hardware calls on the machine's real sound system, through
// RtAudio: PulseAudio (or PipeWire's PulseAudio service) when a server
// answers, else a running JACK server, else ALSA. The first of these that
// has a default output is the one system used; its default output is the
// one device this driver offers, taken afresh at every open (addIOProc), so
// the next start plays wherever the default is by then, and a stream that
// broke (the server went away, its device did) costs nothing but itself.
//
// The stream is two interleaved 32-bit float channels at the device's own
// sample rate, in buffers of about 10.7 ms (512 frames at 48 kHz), with at
// most two buffers queued at the server. Stopping fades the last buffer to
// silence before the stream ends. Every call into the sound system runs on a
// control thread of the driver's own and is waited for with a deadline, so a
// server that dies or hangs costs a failed call, never a hung caller.
//
// Usage: `RtAudioDriver driver; AudioHardwareInstallDriver(&driver);` on the
// main thread before the engine's setup. Construction never touches the
// sound system and cannot fail; without a reachable server the first query
// answers kAudioStatusNotRunning.
//
// The peaks of every buffer handed to the sound system, as the listener gets
// them, are kept for a level meter (StreamReport).

#include "platform/audio/ServerDriver.h"

#include <cstdint>

class RtAudioDriver : public ServerDriver {
public:
    RtAudioDriver();

    // Buffers the library flagged as late at the device (an underflow: the
    // listener heard a gap) since construction.
    std::uint64_t underflowCount() const;
    // Streams that the library reported broken while they played (the server
    // went away, a write failed); each such stream ends by itself, and
    // counts among the streams ended with the server gone.
    std::uint64_t streamFailureCount() const;
};
