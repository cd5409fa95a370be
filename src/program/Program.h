#pragma once
// A parsed sequence file, ready to play: what each of the two voices and the
// noise bed sound at any moment of the program, in the window's own units.
// Built by parseProgram (ProgramParser.h); evaluating it never allocates, so
// the window may call it every tick and the renderer once a buffer.

#include <array>
#include <cstddef>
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

// A stretch of the program that belongs to one time-sequence line.
struct Period {
    double startSeconds = 0.0;
    std::string setName;
    int line = 0;  // where the line is written (inside its block, for a block's line)
};

// Every setting moves linearly between keyframes; two frames at one time make
// a jump, which the builder only puts where the voice is silent.
struct VoiceFrame {
    double seconds = 0.0;
    VoiceSetting setting;
};
struct NoiseFrame {
    double seconds = 0.0;
    double noise = 0.0;
};
struct Tracks {
    std::array<std::vector<VoiceFrame>, kVoiceCount> voices;
    std::vector<NoiseFrame> noise;
};

class Program {
public:
    // Frames and periods in time order; an empty length is a program without
    // an end, which holds its last set for ever.
    Program(Tracks tracks, std::vector<Period> periods, std::vector<std::string> descriptions,
            std::optional<double> lengthSeconds);

    // Seconds from the program's start; before it counts as the start, from
    // the end on everything is silent.
    Sound soundAt(double seconds) const;
    std::string_view setNameAt(double seconds) const;

    std::optional<double> lengthSeconds() const { return length_; }
    std::span<const Period> periods() const { return periods_; }
    // The file's "##" lines, in order, for the listener.
    std::span<const std::string> descriptions() const { return descriptions_; }

private:
    std::size_t periodAt(double seconds) const;

    Tracks tracks_;
    std::vector<Period> periods_;
    std::vector<std::string> descriptions_;
    std::optional<double> length_;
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
