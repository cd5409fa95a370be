// The long buffer through the PipeWire driver (LongBufferTests.h).

#include "tests/pipewire/PipeWireFixture.h"
#include "tests/soundcheck/LongBufferTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWireLong, EndToEnd, WithLongBuffer<OnPipeWire>);
INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, LongBuffer, OnPipeWire);
