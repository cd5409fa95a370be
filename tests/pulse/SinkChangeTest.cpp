// The sink under a playing stream changes (the shared table, SinkChanges.h).

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/SinkChanges.h"

using PulseSinkChange = SinkChangeUnder<OnPulseServer>;

TEST_P(PulseSinkChange, StreamFollowsTheDefaultAndTheNextStartPlaysThere) {
    streamFollowsTheDefaultAndTheNextStartPlaysThere();
}

INSTANTIATE_TEST_SUITE_P(Changes, PulseSinkChange, ::testing::ValuesIn(kSinkChanges), RowName());
