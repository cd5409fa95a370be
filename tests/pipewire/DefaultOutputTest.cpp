// The PipeWire driver through changes of the default output (the shared
// table, DefaultOutputChanges.h). With no sink left PipeWire keeps a stream
// waiting for one; the driver ends it.

#include "tests/soundcheck/DefaultOutputChanges.h"
#include "platform/audio/pipewire/PipeWireDriver.h"
#include "tests/soundcheck/PipeWireSession.h"

using PipeWireDefaultOutput = DefaultOutputChangeOnServer<PipeWireDriver, PrivatePipeWire>;

TEST_P(PipeWireDefaultOutput, TheNextStartPlaysOnTheDefaultOfTheMoment) {
    playsOnTheDefaultOfTheMomentThroughEveryChange();
}

INSTANTIATE_TEST_SUITE_P(Changes, PipeWireDefaultOutput, ::testing::ValuesIn(kDefaultOutputChanges), RowName());
