#pragma once
// A sequence file as written, line by line, before any name is looked up or
// any block spelt out. Internal to the program library.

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
inline constexpr std::size_t kMaxTones = 2;  // one a voice

// Format amplitude (0-100) to the window's tenths: amplitude 20 is loudness 2.
inline constexpr double kAmplitudePerTenth = 10.0;

// A format amplitude (0-100, already scaled so a set sums to at most 100).
struct Tone {
    double carrierHz = 0.0;
    double offsetHz = 0.0;  // signed: C+B is +B, C-B is -B
    double amplitude = 0.0;
};

struct ToneSet {
    std::string name;
    int line = 0;
    std::vector<Tone> tones;  // at most two
    double pinkAmplitude = 0.0;
    bool hasPink = false;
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

struct Options {
    // -S. Every program plays from its first line, with or without it: a
    // player that starts when asked has no wall clock to wait for.
    bool fromFirstLine = false;
    bool endAtLastLine = false;  // -E
    std::optional<std::int64_t> lengthSeconds;  // -L
};

struct SequenceFile {
    Options options;
    std::vector<ToneSet> sets;
    std::vector<Block> blocks;
    std::vector<SequenceLine> sequence;
    std::vector<std::string> descriptions;
};

// Syntax, ranges and duplicate names; what a name refers to is checked later.
bool readSequenceFile(std::string_view text, SequenceFile& file, Failure& failure);

// One tone-set definition's words (those after "name:"), scaled and checked.
bool readToneSet(const std::vector<std::string_view>& words, ToneSet& set, std::string& message);

// "hh:mm", "hh:mm:ss", "NOW", each followed by any "+hh:mm[:ss]" pieces, or
// the "+" pieces alone.
bool readTime(std::string_view word, LineTime& time, std::string& message);
// "hh:mm" or "hh:mm:ss" as a duration, hours 0-99.
std::optional<std::int64_t> readDuration(std::string_view word);

// A word as it may appear in a message: bounded, printable.
std::string quoted(std::string_view word);
// h:mm:ss
std::string clockText(std::int64_t seconds);

}  // namespace program::detail
