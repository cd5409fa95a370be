// What reaches the ear through the PipeWire driver, and the delivered
// levels (DriverTests.h).

#include "tests/pipewire/PipeWireFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, EndToEnd, OnPipeWire);
