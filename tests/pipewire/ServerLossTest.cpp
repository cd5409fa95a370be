// Losing the server while sound plays, or having it hang (ServerLossTests.h).

#include "tests/pipewire/PipeWireFixture.h"
#include "tests/soundcheck/ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, ServerLoss, OnPipeWire);
INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, HungServer, OnPipeWire);
