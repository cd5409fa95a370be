#pragma once
// How much the streams of a test on a private server queue, unless the test
// is about the queue itself. These tests hear whether the sound arrives
// whole, not how soon: on a machine with every core busy and no realtime
// scheduling, a client or a server left waiting a few tens of milliseconds
// for a core runs a queue of 21 ms dry, and the recording has a gap that no
// fault of ours made. What the sound holds is checked as strictly at any
// queue length (PlayedSound.h).

namespace test_latency {

// For every PulseAudio client of the process, read by libpulse itself as
// each stream connects (PULSE_LATENCY_MSEC): the drivers' streams, RtAudio's
// and the monitor's recording. Short enough that a stop's drain of the whole
// queue still ends within each driver's deadline for it.
inline constexpr const char* kPulseMilliseconds = "150";

// The smallest quantum of a private PipeWire graph: its default largest one,
// 43 ms at 48 kHz.
inline constexpr unsigned kPipeWireMinQuantum = 2048;

}  // namespace test_latency
