#pragma once
// A sequence file as written, line by line, before any name is looked up or
// any block spelt out. Internal to the program library.

#include "voices/BankSetup.h"
#include "voices/Voice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program::detail {

struct Failure {
    int line = 0;
    std::string message;
};

inline constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
inline constexpr double kFullScaleAmplitude = 100.0;
// What the listener may read of a file's "##" lines, all together.
inline constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;

// One position of a set as written: amplitude in the format's 0-100, after
// the set's normalisation (and -c limiting). carrierHz and beatHz hold what
// voices::Kind says they hold.
struct SetVoice {
    voices::Kind kind = voices::Kind::none;
    voices::Wave wave = voices::Wave::sine;
    int table = voices::kNoTable;
    double carrierHz = 0.0;
    double beatHz = 0.0;
    double amplitude = 0.0;
    std::string word;  // as written, for messages
};

struct ToneSet {
    std::string name;
    int line = 0;
    std::vector<SetVoice> voices;  // one a position, at most voices::kPositions
    bool hasMix = false;
};

// One time word: an optional absolute piece and the sum of the "+" pieces.
struct LineTime {
    enum class Anchor { none, now, clock };
    Anchor anchor = Anchor::none;
    std::int64_t clockSeconds = 0;   // time of day, for a clock anchor
    std::int64_t offsetSeconds = 0;
};

struct SequenceLine {
    int line = 0;
    LineTime time;
    std::string name;  // a set or a block
    char fadeIn = '-';
    char fadeOut = '-';
    bool hasFades = false;
    bool transition = false;  // "->"
};

struct Block {
    std::string name;
    int line = 0;
    std::vector<SequenceLine> lines;
};

// -A: how a generated program moves the soundscape's level.
struct MixModulation {
    double depth = 0.3;     // d
    double sharpness = 0.3; // e
    double period = 10.0;   // k, minutes
    double endLevel = 0.7;  // E
};

struct Options {
    // -S. Every program plays from its first line, with or without it: a
    // player that starts when asked has no wall clock to wait for.
    bool fromFirstLine = false;
    bool endAtLastLine = false;  // -E
    std::optional<std::int64_t> lengthSeconds;  // -L
    std::optional<double> fadeSeconds;          // -F, in seconds
    bool normalise = true;                      // off with -N
    voices::Wave defaultWave = voices::Wave::sine;  // -w
    std::string soundscape;                     // -m, as written, without a "#N" looper suffix
    std::optional<MixModulation> mixModulation; // -A
    // -i and -p: the rest of their line, which replaces the time lines.
    std::vector<std::string> immediate;
    int immediateLine = 0;
    std::vector<std::string> generator;
    int generatorLine = 0;
};

struct SequenceFile {
    Options options;
    voices::BankSetup bank;  // -I, -c, -V and the waveNN tables
    std::array<int, voices::kWaveTables> tableLine{};  // where each waveNN is defined, 0: nowhere
    std::vector<ToneSet> sets;
    std::vector<Block> blocks;
    std::vector<SequenceLine> sequence;
    std::vector<std::string> descriptions;
};

// Syntax, ranges and duplicate names; what a name refers to is checked later.
bool readSequenceFile(std::string_view text, SequenceFile& file, Failure& failure);

// One tone-set definition's words (those after "name:"), normalised and
// checked against the options and tables read so far. `monaural` lets CMB/A
// through (in -i and -p only), as two plain tones.
bool readToneSet(const std::vector<std::string_view>& words, const SequenceFile& file, bool monaural, ToneSet& set,
                 std::string& message);

// The ear frequencies a voice sounds (both ears of a tone), for the rate check.
double highestEarHz(const SetVoice& voice);

// "hh:mm", "hh:mm:ss", "NOW", each followed by any "+hh:mm[:ss]" pieces, or
// the "+" pieces alone.
bool readTime(std::string_view word, LineTime& time, std::string& message);
// "hh:mm" or "hh:mm:ss" as a duration, hours 0-99.
std::optional<std::int64_t> readDuration(std::string_view word);

// Digits with an optional fraction: no sign, exponent, "inf" or "nan".
std::optional<double> readNumber(std::string_view text);
// Such a number at the front of `text`, taken off; takeSigned also takes a
// leading "+" or "-".
std::optional<double> takeNumber(std::string_view& text);
std::optional<double> takeSigned(std::string_view& text);
// The words of a line between spaces and tabs.
std::vector<std::string_view> wordsOf(std::string_view text);
// A number as a message shows it.
std::string number(double value);

// A word as it may appear in a message: bounded, printable.
std::string quoted(std::string_view word);
// h:mm:ss
std::string clockText(std::int64_t seconds);

}  // namespace program::detail
