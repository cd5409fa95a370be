// The long buffer through the PulseAudio driver (LongBufferTests.h), and a
// server lost or hung while it plays with it (ServerLossTests.h). Its stop
// lets go of the queued sound for the ramp to play at once, so the sound
// jumps ahead by what was queued before it ramps down; the exact end-to-end
// check of the usual buffer does not hold for it.

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/LongBufferTests.h"
#include "tests/soundcheck/ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, LongBuffer, OnPulseServer);
INSTANTIATE_TYPED_TEST_SUITE_P(PulseLong, ServerLoss, WithLongBuffer<OnPulseServer>);
