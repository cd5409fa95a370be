#pragma once
// A parsed sequence file, ready to play: the tone set of every moment of the
// program, what holds for all of it, and the older two-voice view in the
// window's own units. Built by parseProgram (ProgramParser.h); evaluating it
// never allocates, so the window may call it every tick and the audio thread
// once a block.

#include "common/ControlTable.h"
#include "voices/BankSetup.h"
#include "voices/Voice.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace program {

inline constexpr int kVoiceCount = 2;

// One voice as the window's controls set it: the left ear hears
// carrier + offset/2, the right carrier - offset/2; loudness in tenths.
struct VoiceSetting {
    double carrierHz = 200.0;
    double offsetHz = 0.0;
    double loudness = 0.0;
};

struct Sound {
    std::array<VoiceSetting, kVoiceCount> voices;
    double noise = 0.0;         // the noise control's tenths
    std::string_view setName;   // the set whose period this is; lives as long as the Program
};

// The sound as the window's seven controls show it, in their units.
controls::Values controlValues(const Sound& sound);

// A stretch of the program that belongs to one time-sequence line.
struct Period {
    double startSeconds = 0.0;
    std::string setName;
    int line = 0;  // where the line is written (inside its block, for a block's line)
};

// One position's keyframes: between two frames of one voice (the same
// serial) carrier, beat and amplitude move linearly; where the serial
// changes, the earlier frame holds until the later one's time.
struct PositionFrame {
    double seconds = 0.0;
    voices::Voice voice;
};
using PositionTracks = std::array<std::vector<PositionFrame>, voices::kPositions>;

// A program made by a formula (-p drop, sigmoid, slide) rather than by lines.
class GeneratedProgram;

// The ear frequency a program reaches highest, and where it is written.
struct HighestEar {
    double hertz = 0.0;
    int line = 0;
    std::string word;
};

struct ProgramParts {
    PositionTracks tracks;
    std::shared_ptr<const GeneratedProgram> generated;  // when set, it plays instead of the tracks
    std::vector<Period> periods;
    std::vector<std::string> descriptions;
    std::optional<double> lengthSeconds;
    voices::BankSetup bank;
    std::string soundscapePath;  // empty: none
    bool hasMixLevels = false;
    HighestEar highestEar;
    std::string fileName;
};

class Program {
public:
    // Frames and periods in time order; an empty length is a program without
    // an end, which holds its last set for ever.
    explicit Program(ProgramParts parts);

    // Every position of the tone set at `seconds` from the start: amplitudes
    // linear, 1.0 full scale, after normalisation and fades. Before the start
    // counts as the start; from the end on every amplitude is 0.
    voices::VoiceSet voicesAt(double seconds) const;
    const voices::BankSetup& bankSetup() const { return parts_.bank; }
    // The -m file: relative to the sequence file's folder where it is there,
    // otherwise as written. Empty without -m.
    const std::string& soundscapePath() const { return parts_.soundscapePath; }
    // Whether any set has mix/: if none does, the soundscape plays at unity throughout.
    bool hasMixLevels() const { return parts_.hasMixLevels; }
    // Why the program cannot play at `sampleRate` frames a second ("FILE:LINE:
    // ..." for an ear at or above half of it); empty when it can.
    std::optional<std::string> refusalAt(double sampleRate) const;

    // The two-voice view, in the window's units: voice one and two are the
    // first two binaural or plain tones of the moment, noise its pink noise,
    // each held within the controls' ranges.
    Sound soundAt(double seconds) const;
    std::string_view setNameAt(double seconds) const;

    std::optional<double> lengthSeconds() const { return parts_.lengthSeconds; }
    std::span<const Period> periods() const { return parts_.periods; }
    // The file's "##" lines, in order, for the listener.
    std::span<const std::string> descriptions() const { return parts_.descriptions; }

private:
    std::size_t periodAt(double seconds) const;

    ProgramParts parts_;
};

// For a small plot: each voice's beat (|offset|) where it sounds, empty
// where it is silent.
struct BeatPoint {
    double seconds = 0.0;
    std::array<std::optional<double>, kVoiceCount> beatHz;
};

// The time a plot spans: the whole program, or for one without an end its
// last change and a minute after it.
double plotSpanSeconds(const Program& program);
// `points` samples evenly over the plot span, the first at 0 and the last at its end.
std::vector<BeatPoint> beatPlot(const Program& program, std::size_t points);

}  // namespace program
