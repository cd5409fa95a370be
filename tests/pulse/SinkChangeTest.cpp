// The sink under a playing stream changes (SinkChangeTests.h).

#include "PulseFixture.h"
#include "SinkChangeTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, SinkChange, OnPulseServer);
