// The sink under a playing stream changes (SinkChangeTests.h). With no sink
// left, PipeWire keeps the stream waiting for one; the driver ends it.

#include "PipeWireFixture.h"
#include "SinkChangeTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, SinkChange, OnPipeWire);
