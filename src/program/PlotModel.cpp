/*
 * Turns a program into the numbers and texts a plot needs. plotModel() spreads sample times over
 * the span, asks the program for its voices at each one, and sorts those that sound into traces,
 * which have a beat, and lanes, which have none. That pass also gathers what the later steps need:
 * the lowest and highest beat fix the scale and its bands, the loudest level scales traces and
 * lanes alike, and the carrier ranges go into the names. The clock and minute-mark functions at
 * the end hold no state and work on their own.
 */
#include "program/PlotModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace program {

namespace {

using voices::Kind;
using voices::Voice;

// Above this, with a wide enough range, the scale turns logarithmic.
constexpr double kLinearUpToHz = 16.0;
constexpr double kWideRatio = 8.0;
// Room above the highest beat (and below the lowest, on a log scale).
constexpr double kHeadroom = 1.1;
// An empty scale still shows the lower bands.
constexpr double kEmptyTopHz = 16.0;

constexpr std::array<int, 6> kMinuteSteps = {1, 5, 10, 15, 30, 60};

// Splits the voices with laneKindOf(): a tone, isochronic tone, mix pulse or mix beat with a zero
// beat is turned away here and becomes a lane there. sample() asks this one first.
std::optional<BeatKind> beatKindOf(const Voice& voice) {
    if (voice.beatHz == 0.0) return std::nullopt;
    switch (voice.kind) {
    case Kind::tone: return BeatKind::binaural;
    case Kind::isochronic: return BeatKind::isochronic;
    case Kind::mixPulse: return BeatKind::soundscapePulse;
    case Kind::mixBeat: return BeatKind::soundscapeBeat;
    default: return std::nullopt;
    }
}

std::optional<LaneKind> laneKindOf(const Voice& voice) {
    switch (voice.kind) {
    case Kind::none: return std::nullopt;
    case Kind::white: return LaneKind::whiteNoise;
    case Kind::pink: return LaneKind::pinkNoise;
    case Kind::brown: return LaneKind::brownNoise;
    case Kind::spin: return LaneKind::spinningPink;
    case Kind::brownSpin: return LaneKind::spinningBrown;
    case Kind::whiteSpin: return LaneKind::spinningWhite;
    case Kind::bell: return LaneKind::bell;
    case Kind::mix:
    case Kind::mixSpin: return LaneKind::soundscape;
    case Kind::tone:
    case Kind::isochronic: return voice.beatHz == 0.0 ? std::optional(LaneKind::plainTone) : std::nullopt;
    case Kind::mixPulse:
    case Kind::mixBeat: return voice.beatHz == 0.0 ? std::optional(LaneKind::soundscape) : std::nullopt;
    }
    return std::nullopt;
}

const char* beatKindName(BeatKind kind) {
    switch (kind) {
    case BeatKind::binaural: return "binaural";
    case BeatKind::isochronic: return "isochronic";
    case BeatKind::soundscapePulse: return "soundscape pulse";
    case BeatKind::soundscapeBeat: return "soundscape beat";
    }
    return "";
}

const char* laneName(LaneKind kind) {
    switch (kind) {
    case LaneKind::whiteNoise: return "white noise";
    case LaneKind::pinkNoise: return "pink noise";
    case LaneKind::brownNoise: return "brown noise";
    case LaneKind::spinningPink: return "spinning pink noise";
    case LaneKind::spinningBrown: return "spinning brown noise";
    case LaneKind::spinningWhite: return "spinning white noise";
    case LaneKind::bell: return "bell";
    case LaneKind::soundscape: return "soundscape";
    case LaneKind::plainTone: return "plain tone";
    }
    return "";
}

std::string hertzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", hz);
    return text;
}

// "200 Hz", or "150–200 Hz" for a carrier that moves.
std::string carrierText(double low, double high) {
    // The rounded texts are compared, not the numbers, so 200 and 200.04 both read "200" and give
    // one value instead of a range between equal ends.
    const std::string from = hertzText(low), to = hertzText(high);
    return (from == to ? to : from + "\u2013" + to) + " Hz";
}

// The lowest and highest carrier a voice sounds at, to name it by.
struct CarrierRange {
    double low = INFINITY;
    double high = -INFINITY;
    void note(double hz) {
        low = std::min(low, hz);
        high = std::max(high, hz);
    }
};

// Nice numbers for a scale's ends: 1, 1.5, 2, 3, 4, 5, 6, 8 times a power of ten.
constexpr std::array<double, 8> kNiceSteps = {1, 1.5, 2, 3, 4, 5, 6, 8};

// Needs hz above zero, as it takes a logarithm. 44 has decade 10, and the first step that reaches
// it is 5, giving 50; 85 is past 8 times 10, so 100 is used.
double niceAbove(double hz) {
    const double decade = std::pow(10.0, std::floor(std::log10(hz)));
    for (double step : kNiceSteps)
        if (step * decade >= hz) return step * decade;
    return 10 * decade;
}

double niceBelow(double hz) {
    const double decade = std::pow(10.0, std::floor(std::log10(hz)));
    for (auto step = kNiceSteps.rbegin(); step != kNiceSteps.rend(); ++step)
        if (*step * decade <= hz) return *step * decade;
    return decade;
}

BeatAxis axisFor(double lowestHz, double highestHz) {
    BeatAxis axis;
    // No beat was seen: highestHz is still 0 and lowestHz infinite, so neither may enter the
    // arithmetic below.
    if (!(highestHz > 0.0)) {
        axis.highHz = kEmptyTopHz;
    } else if (highestHz > kLinearUpToHz && highestHz > kWideRatio * lowestHz) {
        axis.scale = BeatScale::logarithmic;
        // Beats of 2 and 40 Hz come here, 40 being above 16 and above 8 times 2: 2 / 1.1 goes down
        // to 1.5 and 40 * 1.1 up to 50. lowestHz is above zero because voices without a beat are
        // not traced, so the logarithms are finite.
        axis.lowHz = niceBelow(lowestHz / kHeadroom);
        axis.highHz = niceAbove(highestHz * kHeadroom);
    } else {
        // An even number of hertz over the highest beat (a multiple of five
        // past 20), and at least the delta band.
        const double room = highestHz * kHeadroom;
        // A highest beat of 10 Hz needs room to 11, so the scale ends at 12; 30 Hz, here if the
        // lowest beat is at least 3.75, needs 33 and ends at 35.
        axis.highHz = std::max(beats::kThetaFromHz, room > 20.0 ? 5.0 * std::ceil(room / 5.0) : 2.0 * std::ceil(room / 2.0));
    }
    axis.marksHz.push_back(axis.lowHz);
    for (double edge : {beats::kThetaFromHz, beats::kAlphaFromHz, beats::kBetaFromHz, beats::kGammaFromHz})
        if (edge > axis.lowHz && edge < axis.highHz) axis.marksHz.push_back(edge);
    axis.marksHz.push_back(axis.highHz);
    return axis;
}

std::vector<BandStripe> bandsWithin(const BeatAxis& axis) {
    const std::array<BandStripe, 5> all = {{{beats::Band::delta, 0.0, beats::kThetaFromHz},
                                            {beats::Band::theta, beats::kThetaFromHz, beats::kAlphaFromHz},
                                            {beats::Band::alpha, beats::kAlphaFromHz, beats::kBetaFromHz},
                                            {beats::Band::beta, beats::kBetaFromHz, beats::kGammaFromHz},
                                            {beats::Band::gamma, beats::kGammaFromHz, INFINITY}}};
    std::vector<BandStripe> within;
    for (BandStripe stripe : all) {
        stripe.fromHz = std::max(stripe.fromHz, axis.lowHz);
        stripe.toHz = std::min(stripe.toHz, axis.highHz);
        // A band wholly outside the axis now has its ends crossed or equal and is dropped.
        if (stripe.fromHz < stripe.toHz) within.push_back(stripe);
    }
    return within;
}

// Consecutive periods of one set make one span; the last runs to the span's end.
std::vector<SetSpan> setsOf(const Program& program, double spanSeconds) {
    std::vector<SetSpan> sets;
    for (const Period& period : program.periods()) {
        // Periods of A at 0 and 60 s and of B at 120 s, over 300 s, give A 0-120 and B 120-300:
        // the repeat is skipped, and B's start closes A. A set that returns after another gets a
        // new span.
        if (!sets.empty() && sets.back().name == period.setName) continue;
        if (!sets.empty()) sets.back().toSeconds = period.startSeconds;
        sets.push_back({period.startSeconds, spanSeconds, period.setName});
    }
    // A set that starts past the plot's span shrinks to zero length rather than ending before it
    // starts.
    for (SetSpan& set : sets) set.toSeconds = std::max(set.fromSeconds, std::min(set.toSeconds, spanSeconds));
    return sets;
}

// The raw samples, before the levels are scaled to the loudest.
struct Sampled {
    // The key order, position then kind, is the order the model promises for its traces, since
    // plotModel() walks this map. A position that changes kind gets a trace for each.
    std::map<std::pair<std::size_t, BeatKind>, BeatTrace> traces;
    std::map<std::pair<std::size_t, BeatKind>, CarrierRange> carriers;
    std::map<LaneKind, Lane> lanes;
    CarrierRange plainCarriers;
    double lowestBeat = INFINITY;
    double highestBeat = 0.0;
    double loudest = 0.0;
};

void noteTrace(Sampled& s, std::size_t count, std::size_t i, std::size_t position, BeatKind kind, const Voice& voice) {
    BeatTrace& trace = s.traces[{position, kind}];
    // All samples get a point at first sight, so those where the voice is silent or of another
    // kind stay at level 0.
    if (trace.points.empty()) {
        trace.position = position;
        trace.kind = kind;
        trace.points.resize(count);
    }
    const double beat = std::fabs(voice.beatHz);
    trace.points[i] = {beat, voice.amplitude};
    s.carriers[{position, kind}].note(voice.carrierHz);
    s.lowestBeat = std::min(s.lowestBeat, beat);
    s.highestBeat = std::max(s.highestBeat, beat);
    s.loudest = std::max(s.loudest, voice.amplitude);
}

void noteLane(Sampled& s, std::size_t count, std::size_t i, LaneKind kind, double amplitude) {
    Lane& lane = s.lanes[kind];
    if (lane.levels.empty()) {
        lane.kind = kind;
        lane.levels.resize(count);
    }
    // Voices of one kind at several positions add up: pink noise at 0.2 and 0.3 gives 0.5. The
    // loudest is taken from the sum, so a lane does not outgrow 1 when scaled.
    lane.levels[i] += amplitude;
    s.loudest = std::max(s.loudest, lane.levels[i]);
}

// A bell sounds in the plot where it starts to ring: where its position
// turns into a bell, or a bell of another serial.
bool startsToRing(const Voice& now, const Voice& before) {
    return before.kind != Kind::bell || before.serial != now.serial;
}

Sampled sample(const Program& program, const std::vector<double>& times) {
    Sampled s;
    voices::VoiceSet before{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const voices::VoiceSet set = program.voicesAt(times[i]);
        for (std::size_t p = 0; p < set.size(); ++p) {
            const Voice& voice = set[p];
            if (!(voice.amplitude > 0.0)) continue;
            if (const auto kind = beatKindOf(voice)) {
                noteTrace(s, times.size(), i, p, *kind, voice);
            } else if (const auto lane = laneKindOf(voice)) {
                // Without this a long bell would fill the lane for as long as it rings.
                if (*lane == LaneKind::bell && !startsToRing(voice, before[p])) continue;
                if (*lane == LaneKind::plainTone) s.plainCarriers.note(voice.carrierHz);
                noteLane(s, times.size(), i, *lane, voice.amplitude);
            }
        }
        // Copied after the whole set is read, since startsToRing() needs the previous sample,
        // silent voices included.
        before = set;
    }
    return s;
}

std::string traceName(const BeatTrace& trace, const CarrierRange& carriers) {
    std::string name = std::to_string(trace.position + 1) + " " + beatKindName(trace.kind);
    if (trace.kind == BeatKind::binaural || trace.kind == BeatKind::isochronic)
        name += " " + carrierText(carriers.low, carriers.high);
    return name;
}

}  // namespace

double BeatAxis::fraction(double hz) const {
    // On a logarithmic scale equal ratios take equal heights: from 1.5 to 50, 8.66 Hz stands at
    // about one half. Zero or less has no logarithm and stays at the bottom.
    double f = 0.0;
    if (scale == BeatScale::linear)
        f = (hz - lowHz) / (highHz - lowHz);
    else if (hz > 0.0)
        f = std::log(hz / lowHz) / std::log(highHz / lowHz);
    return std::clamp(f, 0.0, 1.0);
}

PlotModel plotModel(const Program& program, std::size_t samples) {
    PlotModel model;
    model.spanSeconds = plotSpanSeconds(program);
    model.lengthSeconds = program.lengthSeconds();
    // The spacing divides by samples - 1, so one sample would divide by zero. Five over 600 s fall
    // at 0, 150, 300, 450 and 600.
    samples = std::max<std::size_t>(samples, 2);
    model.sampleSeconds.resize(samples);
    for (std::size_t i = 0; i < samples; ++i)
        model.sampleSeconds[i] = model.spanSeconds * static_cast<double>(i) / static_cast<double>(samples - 1);

    Sampled s = sample(program, model.sampleSeconds);
    model.axis = axisFor(s.lowestBeat, s.highestBeat);
    model.bands = bandsWithin(model.axis);
    // One factor serves traces and lanes, so their levels compare: with the loudest at 0.5, a tone
    // of 0.25 gets level 0.5. A silent program gives 0 instead of a division by zero.
    const double scale = s.loudest > 0.0 ? 1.0 / s.loudest : 0.0;
    for (auto& [key, trace] : s.traces) {
        for (TracePoint& point : trace.points) point.level = std::min(1.0, point.level * scale);
        trace.name = traceName(trace, s.carriers[key]);
        model.traces.push_back(std::move(trace));
    }
    for (auto& [kind, lane] : s.lanes) {
        for (double& level : lane.levels) level = std::min(1.0, level * scale);
        lane.name = laneName(kind);
        if (kind == LaneKind::plainTone) lane.name += " " + carrierText(s.plainCarriers.low, s.plainCarriers.high);
        model.lanes.push_back(std::move(lane));
    }
    model.sets = setsOf(program, model.spanSeconds);
    return model;
}

std::vector<std::string> PlotModel::legend() const {
    std::vector<std::string> names;
    for (const BeatTrace& trace : traces) names.push_back(trace.name);
    for (const Lane& lane : lanes) names.push_back(lane.name);
    return names;
}

std::string_view PlotModel::setNameAt(double seconds) const {
    std::string_view name;
    // Sets rise in time, so the last one that has started wins; the empty-name test gives a time
    // before the first start the first set's name. The view points into this model's sets and
    // lasts no longer than they do.
    for (const SetSpan& set : sets)
        if (set.fromSeconds <= seconds || name.empty()) name = set.name;
    return name;
}

std::string PlotModel::describePosition(double seconds) const {
    seconds = std::max(seconds, 0.0);
    if (lengthSeconds) seconds = std::min(seconds, *lengthSeconds);
    std::string text = clockText(seconds);
    text += lengthSeconds ? " of " + clockText(*lengthSeconds) : std::string(", no end");
    const std::string_view set = setNameAt(seconds);
    if (!set.empty()) text += ", set " + std::string(set);
    return text;
}

int minuteStep(double spanSeconds, double widthPx, double labelPx) {
    // An hour over 600 px gives 10 px a minute; with 60 px labels, 5 minutes take 50 px and fail,
    // 10 take 100 and fit. A span of 0 makes this infinite, so the first step, 1, is returned.
    const double pxPerMinute = spanSeconds > 0.0 ? widthPx * 60.0 / spanSeconds : INFINITY;
    if (!(pxPerMinute > 0.0)) return kMinuteSteps.back();
    for (int step : kMinuteSteps)
        if (step * pxPerMinute >= labelPx) return step;
    // An hour is too narrow here, so two is the least. At 0.1 px a minute an hour takes 6 px, and
    // a 50 px label needs ceil(8.33) = 9 hours, or 540 minutes.
    return 60 * static_cast<int>(std::max(2.0, std::ceil(labelPx / (60.0 * pxPerMinute))));
}

std::vector<TimeMark> timeMarks(double spanSeconds, int stepMinutes) {
    std::vector<TimeMark> marks;
    // At least one minute, since a step of 0 would keep the loop from ending.
    const double step = 60.0 * std::max(stepMinutes, 1);
    // The small allowance keeps the mark at the span's end when rounding leaves the span a hair
    // short of it.
    for (int i = 0; i * step <= spanSeconds + 1e-9; ++i) marks.push_back({i * step, clockMark(i * step)});
    return marks;
}

std::string clockText(double seconds) {
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::string clockMark(double seconds) {
    // Rounding comes before the hour test: 3599.6 becomes 3600 and reads "1:00:00", not "60:00".
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

}  // namespace program
