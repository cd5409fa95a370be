// What the window lists of each sounding voice.

#include "program/VoiceWords.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

namespace {

using testing_support::RowName;
using voices::Kind;
using voices::Voice;
using voices::Wave;

// Builds single voices in memory, with no program file parsed, and compares the text describeVoice
// makes of each with the exact string its row expects. Because the match is on the whole string,
// rounding, units and punctuation are all pinned down.
struct WordsCase {
    std::string name;
    Voice voice;
    std::string words;
};

// Fields not set here keep their defaults. A table of -1 stands for no wave table, while 7 is
// shown as wave07.
Voice voice(Kind kind, double carrier, double beat, double amplitude, Wave wave = Wave::sine, int table = -1) {
    Voice v;
    v.kind = kind;
    v.carrierHz = carrier;
    v.beatHz = beat;
    v.amplitude = amplitude;
    v.wave = wave;
    v.table = table;
    return v;
}

// A positive beat puts the higher tone left: 200 with beat 10 gives 200 + 5 and 200 - 5. For a
// spin the carrier field holds microseconds, so 300 reads as 300 µs.
const WordsCase kCases[] = {
    {"BinauralNamesEachEar", voice(Kind::tone, 200, 10, 0.2), "binaural 200.0 Hz: left 205.0 Hz, right 195.0 Hz, 20 %"},
    {"NegativeBeatPutsTheHigherToneRight", voice(Kind::tone, 200, -4, 0.5),
     "binaural 200.0 Hz: left 198.0 Hz, right 202.0 Hz, 50 %"},
    {"PlainTone", voice(Kind::tone, 440, 0, 0.05, Wave::square), "square tone 440.0 Hz, 5 %"},
    {"WaveTable", voice(Kind::tone, 200, 4, 0.3, Wave::sine, 7),
     "binaural 200.0 Hz (wave07): left 202.0 Hz, right 198.0 Hz, 30 %"},
    {"Isochronic", voice(Kind::isochronic, 300, 10, 0.25), "isochronic 300.0 Hz pulsed 10.00 Hz, 25 %"},
    {"NoiseColour", voice(Kind::brown, 0, 0, 0.4), "brown noise, 40 %"},
    {"QuietLevelsToATenth", voice(Kind::pink, 0, 0, 0.004), "pink noise, 0.4 %"},
    {"Spin", voice(Kind::spin, 300, 0.5, 0.3), "pink noise spinning 0.50 Hz, 300 µs, 30 %"},
    {"Soundscape", voice(Kind::mix, 0, 0, 1.0), "soundscape, 100 %"},
    {"SilentVoiceSaysNothing", voice(Kind::tone, 200, 10, 0.0), ""},
    {"EmptyPosition", voice(Kind::none, 0, 0, 1.0), ""},
};

class VoiceWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(VoiceWords, ReadAsTheListShowsThem) { EXPECT_EQ(program::describeVoice(GetParam().voice), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(Voices, VoiceWords, ::testing::ValuesIn(kCases), RowName{});

}  // namespace
