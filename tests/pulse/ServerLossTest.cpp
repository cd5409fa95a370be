// Losing the server while sound plays, or having it hang (ServerLossTests.h).

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, ServerLoss, OnPulseServer);
INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, HungServer, OnPulseServer);
