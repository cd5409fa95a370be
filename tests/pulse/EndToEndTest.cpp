// What reaches the ear through the PulseAudio driver, and the delivered
// levels (DriverTests.h).

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, EndToEnd, OnPulseServer);
