// The plot's model: which voice sounds where and how loud, what the legend
// names, the beat scale and its bands, the minute marks for a span and width,
// and the words a screen reader hears for a position.

#include "program/BuiltInPrograms.h"
#include "program/PlotModel.h"
#include "tests/program/Parsed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using program::BeatKind;
using program::BeatScale;
using program::PlotModel;

std::string builtIn(std::string_view name) {
    for (const program::BuiltInProgram& entry : program::builtInPrograms())
        if (entry.name == name) return std::string(entry.text);
    ADD_FAILURE() << "no built-in program " << name;
    return {};
}

PlotModel modelOf(const std::string& text, std::size_t samples = 64) {
    const auto program = parsed(text);
    return program ? program::plotModel(*program, samples) : PlotModel{};
}

// Position 0 is pink noise in a, then a 3 Hz voice in b; the span is 21
// minutes (no end: the last change and a minute), sampled once a minute.
const char* const kChanging =
    "a: pink/20 200+10/20 300+10/10\nb: 150+3/20\noff: -\nNOW a\n+00:10 b\n+00:20 off\n";

const program::BeatTrace* traceAt(const PlotModel& model, std::size_t position) {
    for (const program::BeatTrace& trace : model.traces)
        if (trace.position == position) return &trace;
    return nullptr;
}

}  // namespace

// Each voice sounds only in its own set, at its beat and at its level
// against the loudest; the noise sounds in its lane and not as a beat.
TEST(PlotModelTest, EachVoiceSoundsOnlyWhereItsSetPlays) {
    const PlotModel model = modelOf(kChanging, 22);
    ASSERT_EQ(model.sampleSeconds.size(), 22u);
    EXPECT_DOUBLE_EQ(model.spanSeconds, 21 * 60.0);
    EXPECT_DOUBLE_EQ(model.sampleSeconds[5], 300.0);
    EXPECT_FALSE(model.lengthSeconds);

    struct Moment {
        std::size_t minute;
        std::size_t position;
        double beatHz;
        double level;  // 0: silent
    };
    const Moment moments[] = {
        {5, 0, 0, 0},    {5, 1, 10, 1.0}, {5, 2, 10, 0.5},  // in a: the beats, the noise at position 0
        {15, 0, 3, 1.0}, {15, 1, 0, 0},   {15, 2, 0, 0},    // in b: only the 3 Hz voice
        {21, 0, 0, 0},   {21, 1, 0, 0},   {21, 2, 0, 0},    // off
    };
    ASSERT_EQ(model.traces.size(), 3u);
    for (const Moment& m : moments) {
        SCOPED_TRACE(testing::Message() << "minute " << m.minute << ", position " << m.position);
        const program::BeatTrace* trace = traceAt(model, m.position);
        ASSERT_NE(trace, nullptr);
        const program::TracePoint point = trace->points[m.minute];
        EXPECT_NEAR(point.level, m.level, 1e-9);
        if (m.level > 0) {
            EXPECT_DOUBLE_EQ(point.beatHz, m.beatHz);
        }
    }
    ASSERT_EQ(model.lanes.size(), 1u);
    EXPECT_NEAR(model.lanes[0].levels[5], 1.0, 1e-9);
    EXPECT_EQ(model.lanes[0].levels[15], 0.0);

    ASSERT_EQ(model.sets.size(), 3u);
    EXPECT_EQ(model.sets[1].name, "b");
    EXPECT_DOUBLE_EQ(model.sets[1].fromSeconds, 600.0);
    EXPECT_DOUBLE_EQ(model.sets[1].toSeconds, 1200.0);
    EXPECT_DOUBLE_EQ(model.sets[2].toSeconds, model.spanSeconds);
}

struct LegendCase {
    std::string name;
    std::string text;
    std::vector<std::string> legend;
};
void PrintTo(const LegendCase& c, std::ostream* os) { *os << c.name; }

class PlotLegendTest : public testing::TestWithParam<LegendCase> {};

// Only what sounds, by position and kind; a carrier that moves as its range;
// beatless sounds by kind, a bell only where it rings (never in the first set).
TEST_P(PlotLegendTest, NamesWhatSounds) { EXPECT_EQ(modelOf(GetParam().text).legend(), GetParam().legend); }

INSTANTIATE_TEST_SUITE_P(
    Programs, PlotLegendTest,
    testing::Values(
        LegendCase{"ChangingSets", kChanging, {"1 binaural 150 Hz", "2 binaural 200 Hz", "3 binaural 300 Hz", "pink noise"}},
        LegendCase{"SlidingCarrier", builtIn("wind-down"), {"2 binaural 150\u2013200 Hz", "pink noise"}},
        LegendCase{"PulsesAndSoundscapeBeats", "a: 200@10/20 mix/10 mixpulse:4/10 mixbeat:5/10\nNOW a\n",
                   {"1 isochronic 200 Hz", "3 soundscape pulse", "4 soundscape beat", "soundscape"}},
        LegendCase{"BeatlessKinds",
                   "a: white/10 brown/10 spin:300+4/10 mix/10 220/10 bell+500/10\n"
                   "b: white/10 brown/10 spin:300+4/10 mix/10 220/10 bell+600/10\nNOW a\n+00:05 b\n",
                   {"white noise", "brown noise", "spinning pink noise", "bell", "soundscape", "plain tone 220 Hz"}},
        LegendCase{"SilentVoicesAreLeftOut", "a: 200+4/0 pink/0 300+6/10\nNOW a\n", {"3 binaural 300 Hz"}},
        LegendCase{"BellInTheFirstSetOnly", "a: bell+500/10 300+6/10\nNOW a\n", {"2 binaural 300 Hz"}}),
    testing::PrintToStringParamName());

struct AxisCase {
    std::string name;
    std::string text;
    BeatScale scale;
    std::vector<double> marksHz;
    std::vector<beats::Band> bands;
};
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class PlotAxisTest : public testing::TestWithParam<AxisCase> {};

// Linear from 0 Hz over the beats, logarithmic for a wide range; marked at
// its ends and the band edges within, the bands it reaches shaded.
TEST_P(PlotAxisTest, ScalesToTheBeats) {
    const PlotModel model = modelOf(GetParam().text);
    EXPECT_EQ(model.axis.scale, GetParam().scale);
    EXPECT_EQ(model.axis.marksHz, GetParam().marksHz);
    std::vector<beats::Band> bands;
    for (const program::BandStripe& stripe : model.bands) bands.push_back(stripe.band);
    EXPECT_EQ(bands, GetParam().bands);
    ASSERT_FALSE(model.bands.empty());
    EXPECT_EQ(model.bands.front().fromHz, model.axis.lowHz);
    EXPECT_EQ(model.bands.back().toHz, model.axis.highHz);
    EXPECT_EQ(model.axis.fraction(model.axis.lowHz), 0.0);
    EXPECT_EQ(model.axis.fraction(model.axis.highHz), 1.0);
    EXPECT_EQ(model.axis.fraction(0.0), 0.0);
    EXPECT_EQ(model.axis.fraction(1e6), 1.0);
    for (std::size_t i = 1; i < model.axis.marksHz.size(); ++i)
        EXPECT_LT(model.axis.fraction(model.axis.marksHz[i - 1]), model.axis.fraction(model.axis.marksHz[i]));
}

using beats::Band;
INSTANTIATE_TEST_SUITE_P(
    Programs, PlotAxisTest,
    testing::Values(AxisCase{"LowBeta", builtIn("focus"), BeatScale::linear, {0, 4, 8, 13, 16},
                             {Band::delta, Band::theta, Band::alpha, Band::beta}},
                    AxisCase{"DeltaOnly", "a: 200+1.5/20\nNOW a\n", BeatScale::linear, {0, 4}, {Band::delta}},
                    AxisCase{"NarrowUpToGamma", "a: 200+6/20 300+40/20\nNOW a\n", BeatScale::linear,
                             {0, 4, 8, 13, 30, 45}, {Band::delta, Band::theta, Band::alpha, Band::beta, Band::gamma}},
                    AxisCase{"WideDeltaToGamma", "a: 200+2/20 300+40/20\nNOW a\n", BeatScale::logarithmic,
                             {1.5, 4, 8, 13, 30, 50}, {Band::delta, Band::theta, Band::alpha, Band::beta, Band::gamma}},
                    AxisCase{"NoBeat", "a: pink/20\nNOW a\n", BeatScale::linear, {0, 4, 8, 13, 16},
                             {Band::delta, Band::theta, Band::alpha, Band::beta}}),
    testing::PrintToStringParamName());

// The least step whose labels fit, and the marks it gives.
TEST(PlotTimeMarksTest, SpacesTheLabelsByTheSpan) {
    struct Case {
        double spanSeconds;
        double widthPx;
        double labelPx;
        int step;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {120, 300, 40, 1, {"0:00", "1:00", "2:00"}},
        {1800, 300, 40, 5, {"0:00", "5:00", "10:00", "15:00", "20:00", "25:00", "30:00"}},
        {3600, 300, 45, 10, {"0:00", "10:00", "20:00", "30:00", "40:00", "50:00", "1:00:00"}},
        {5400, 300, 50, 15, {"0:00", "15:00", "30:00", "45:00", "1:00:00", "1:15:00", "1:30:00"}},
        {7200, 300, 60, 30, {"0:00", "30:00", "1:00:00", "1:30:00", "2:00:00"}},
        {8 * 3600, 300, 40, 120, {"0:00", "2:00:00", "4:00:00", "6:00:00", "8:00:00"}},
        {90, 300, 40, 1, {"0:00", "1:00"}},  // the span's end between two marks
        {7200, 0, 40, 60, {"0:00", "1:00:00", "2:00:00"}},  // no width yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spanSeconds << " s across " << c.widthPx << " px");
        const int step = program::minuteStep(c.spanSeconds, c.widthPx, c.labelPx);
        EXPECT_EQ(step, c.step);
        std::vector<std::string> labels;
        for (const program::TimeMark& mark : program::timeMarks(c.spanSeconds, step)) labels.push_back(mark.label);
        EXPECT_EQ(labels, c.labels);
    }
}

// Position, length and set; held at the start and at the end of a program
// that has one.
TEST(PlotModelTest, DescribesAPositionAsAScreenReaderSaysIt) {
    const PlotModel focus = modelOf(builtIn("focus"));
    EXPECT_EQ(focus.describePosition(190), "0:03:10 of 0:25:00, set focus");
    EXPECT_EQ(focus.describePosition(-5), "0:00:00 of 0:25:00, set focus");
    EXPECT_EQ(focus.describePosition(1e6), "0:25:00 of 0:25:00, set focus");
    const PlotModel changing = modelOf(kChanging);
    EXPECT_EQ(changing.describePosition(3 * 3600 + 0.4), "3:00:00, no end, set off");
    EXPECT_EQ(changing.describePosition(600), "0:10:00, no end, set b");
    EXPECT_EQ(PlotModel{}.describePosition(0), "0:00:00, no end");
}
