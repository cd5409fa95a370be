// The long buffer through the PulseAudio driver (LongBufferTests.h): granted,
// heard whole, and stopped at once; its stop ramps down exactly the sound the
// listener hears, as the usual buffer's does (EndToEnd). And a server lost or
// hung while it plays with it (ServerLossTests.h).

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/LongBufferTests.h"
#include "tests/soundcheck/ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, LongBuffer, OnPulseServer);
INSTANTIATE_TYPED_TEST_SUITE_P(PulseLong, EndToEnd, WithLongBuffer<OnPulseServer>);
INSTANTIATE_TYPED_TEST_SUITE_P(PulseLong, ServerLoss, WithLongBuffer<OnPulseServer>);
