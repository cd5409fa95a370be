// The PipeWire driver through changes of the default output (the shared
// table, DefaultOutputChanges.h). With no sink left PipeWire keeps a stream
// waiting for one; the driver ends it.

#include "DefaultOutputChanges.h"
#include "PipeWireDriver.h"
#include "PipeWireSession.h"

using PipeWireDefaultOutput = DefaultOutputChangeOnServer<PipeWireDriver, PrivatePipeWire>;

TEST_P(PipeWireDefaultOutput, TheNextStartPlaysOnTheDefaultOfTheMoment) {
    playsOnTheDefaultOfTheMomentThroughEveryChange();
}

INSTANTIATE_TEST_SUITE_P(Changes, PipeWireDefaultOutput, ::testing::ValuesIn(kDefaultOutputChanges), RowName());
