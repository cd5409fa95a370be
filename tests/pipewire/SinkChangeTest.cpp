// The sink under a playing stream changes (the shared table, SinkChanges.h):
// the session manager moves the stream, and the driver lets it.

#include "tests/pipewire/PipeWireFixture.h"
#include "tests/soundcheck/SinkChanges.h"

using PipeWireSinkChange = SinkChangeUnder<OnPipeWire>;

TEST_P(PipeWireSinkChange, StreamFollowsTheDefaultAndTheNextStartPlaysThere) {
    streamFollowsTheDefaultAndTheNextStartPlaysThere();
}

INSTANTIATE_TEST_SUITE_P(Changes, PipeWireSinkChange, ::testing::ValuesIn(kSinkChanges), RowName());
