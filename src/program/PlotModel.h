#pragma once
// What a plot of a program shows, worked out once per program and width with
// no toolkit: the span and its minute marks, a beat scale with the bands
// behind it, each position's beat where it sounds and how loud, a lane per
// sound without a beat (noises, bells, the soundscape, plain tones), the sets
// along the time axis and a legend of what is there. The window draws it.
//
// The beat scale is linear from 0 Hz, unless the beats reach above 16 Hz and
// span more than eight times from the lowest to the highest: then it is
// logarithmic, so a 2 Hz delta line and a 40 Hz gamma line both read.

#include "common/BeatBands.h"
#include "program/Program.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program {

enum class BeatScale { linear, logarithmic };

struct BeatAxis {
    BeatScale scale = BeatScale::linear;
    double lowHz = 0.0;
    double highHz = 16.0;
    std::vector<double> marksHz;  // the two ends and the band edges between them, rising

    // Where `hz` stands from the bottom (0) to the top (1), held within them.
    double fraction(double hz) const;
};

// A band's stretch of the scale, held within its ends.
struct BandStripe {
    beats::Band band = beats::Band::none;
    double fromHz = 0.0;
    double toHz = 0.0;
};

// One sample of a voice: its level 0..1 against the loudest sound of the
// program; 0 where it is silent (beat then means nothing).
struct TracePoint {
    double beatHz = 0.0;
    double level = 0.0;
};

enum class BeatKind { binaural, isochronic, soundscapePulse, soundscapeBeat };

// One position's beat while it is a voice of one kind.
struct BeatTrace {
    std::size_t position = 0;
    BeatKind kind = BeatKind::binaural;
    std::string name;                 // as the legend lists it: "1 binaural 200 Hz"
    std::vector<TracePoint> points;   // one a sample
};

enum class LaneKind { whiteNoise, pinkNoise, brownNoise, spinningPink, spinningBrown, spinningWhite, bell, soundscape, plainTone };

// Every voice of one beatless kind, summed; a bell counts where it starts to ring.
struct Lane {
    LaneKind kind = LaneKind::pinkNoise;
    std::string name;            // "pink noise"
    std::vector<double> levels;  // one a sample, 0..1 as a TracePoint's
};

// A run of periods of one set, up to the next set's start or the span's end.
struct SetSpan {
    double fromSeconds = 0.0;
    double toSeconds = 0.0;
    std::string name;
};

struct PlotModel {
    double spanSeconds = 0.0;             // what the plot spans; see plotSpanSeconds
    std::optional<double> lengthSeconds;  // empty: no end
    std::vector<double> sampleSeconds;    // evenly from 0 to the span's end
    BeatAxis axis;
    std::vector<BandStripe> bands;        // rising
    std::vector<BeatTrace> traces;        // by position, then kind; only those that sound
    std::vector<Lane> lanes;              // by kind; only those that sound
    std::vector<SetSpan> sets;

    bool empty() const { return sampleSeconds.empty(); }
    // The traces' names, then the lanes'.
    std::vector<std::string> legend() const;
    std::string_view setNameAt(double seconds) const;
    // "0:03:10 of 0:25:00, set theta"; "0:03:10, no end, set b" without an end.
    std::string describePosition(double seconds) const;
};

// `samples` (at least two) evenly over the program's plot span.
PlotModel plotModel(const Program& program, std::size_t samples);

// The least of 1, 5, 10, 15, 30 and 60 minutes (then whole hours) whose marks
// stand at least `labelPx` apart across `widthPx`.
int minuteStep(double spanSeconds, double widthPx, double labelPx);
struct TimeMark {
    double seconds = 0.0;
    std::string label;
};
// Every `stepMinutes` from 0 up to the span's end, labelled as clockMark says.
std::vector<TimeMark> timeMarks(double spanSeconds, int stepMinutes);

// "0:03:10".
std::string clockText(double seconds);
// A mark's label: "5:00" below an hour, "1:05:00" from one on.
std::string clockMark(double seconds);

}  // namespace program
