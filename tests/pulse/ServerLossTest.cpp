// Losing the server while sound plays, or having it hang (ServerLossTests.h).

#include "PulseFixture.h"
#include "ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, ServerLoss, OnPulseServer);
