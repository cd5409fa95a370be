// The RtAudio driver through changes of the default output (the shared
// table, DefaultOutputChanges.h): every open takes the default of the moment.

#include "tests/soundcheck/DefaultOutputChanges.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"

// The library reports a broken stream, not why it broke.
template <>
inline constexpr bool kTellsWhyStreamsEnd<RtAudioDriver> = false;

using RtAudioDefaultOutput = DefaultOutputChangeOnServer<RtAudioDriver>;

TEST_P(RtAudioDefaultOutput, TheNextStartPlaysOnTheDefaultOfTheMoment) {
    playsOnTheDefaultOfTheMomentThroughEveryChange();
}

INSTANTIATE_TEST_SUITE_P(Changes, RtAudioDefaultOutput, ::testing::ValuesIn(kDefaultOutputChanges), RowName());
