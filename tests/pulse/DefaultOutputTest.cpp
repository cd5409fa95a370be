// The PulseAudio driver through changes of the default output (the shared
// table, DefaultOutputChanges.h).

#include "tests/soundcheck/DefaultOutputChanges.h"
#include "platform/audio/pulse/PulseAudioDriver.h"

using PulseDefaultOutput = DefaultOutputChangeOnServer<PulseAudioDriver>;

TEST_P(PulseDefaultOutput, TheNextStartPlaysOnTheDefaultOfTheMoment) {
    playsOnTheDefaultOfTheMomentThroughEveryChange();
}

INSTANTIATE_TEST_SUITE_P(Changes, PulseDefaultOutput, ::testing::ValuesIn(kDefaultOutputChanges), RowName());
