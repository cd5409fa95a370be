// Losing the server while sound plays, or having it hang (ServerLossTests.h).

#include "PipeWireFixture.h"
#include "ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, ServerLoss, OnPipeWire);
