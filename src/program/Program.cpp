// Evaluation: a binary search in each position's track and a straight line
// between two frames of one voice. Nothing here allocates; the window, the
// renderer and the audio thread call it often.

#include "program/Program.h"

#include "common/ControlRanges.h"
#include "program/Generated.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace program {

namespace {

constexpr double kPlotTailSeconds = 60.0;
// Amplitude (1.0 full scale) to the window's tenths: 0.2 is loudness 2.
constexpr double kTenthsPerAmplitude = 10.0;

double along(double from, double to, double fraction) { return from + (to - from) * fraction; }

// Outside its frames a track still answers: an empty track, or a time before the first frame,
// gives a default Voice, and from the last frame on that frame's voice holds without end. The
// search needs the frames in time order.
voices::Voice voiceAt(const std::vector<PositionFrame>& track, double seconds) {
    if (track.empty()) return {};
    // The frame after `seconds`; a frame at exactly `seconds` is behind.
    const auto next = std::upper_bound(track.begin(), track.end(), seconds,
                                       [](double t, const PositionFrame& frame) { return t < frame.seconds; });
    if (next == track.begin()) return {};  // not begun yet
    if (next == track.end()) return track.back().voice;
    const PositionFrame &a = *(next - 1), &b = *next;
    // Different serials are different voices, so nothing is blended between them; the earlier one
    // stays as it is until the next frame's time.
    if (a.voice.serial != b.voice.serial) return a.voice;
    // The search leaves a.seconds <= seconds < b.seconds, so the divisor is above zero even where
    // frames share a time, and f stays below 1. With frames at 10 s and 20 s, 15 s gives f = 0.5,
    // and carriers of 200 and 210 Hz give 205.
    const double f = (seconds - a.seconds) / (b.seconds - a.seconds);
    // Starting from a copy of the earlier voice keeps its kind and serial; only the three values
    // below move.
    voices::Voice voice = a.voice;
    voice.carrierHz = along(a.voice.carrierHz, b.voice.carrierHz, f);
    voice.beatHz = along(a.voice.beatHz, b.voice.beatHz, f);
    voice.amplitude = along(a.voice.amplitude, b.voice.amplitude, f);
    return voice;
}

double within(const controls::Range& range, double value) { return std::clamp(value, range.min, range.max); }

VoiceSetting settingOf(const voices::Voice& voice) {
    return {within(controls::kCarrierHz, voice.carrierHz), within(controls::kOffsetHz, voice.beatHz),
            within(controls::kLoudnessTenths, voice.amplitude * kTenthsPerAmplitude)};
}

}  // namespace

Program::Program(ProgramParts parts) : parts_(std::move(parts)) {}

voices::VoiceSet Program::voicesAt(double seconds) const {
    if (!(seconds > 0.0)) seconds = 0.0;  // NaN too
    const bool over = parts_.lengthSeconds && seconds >= *parts_.lengthSeconds;
    // Past the end the tracks or the formula are read at the end itself, and the amplitudes are
    // cleared afterwards. The set thus keeps its kinds and frequencies while being silent.
    if (over) seconds = *parts_.lengthSeconds;
    voices::VoiceSet set{};
    if (parts_.generated) {
        parts_.generated->voicesAt(seconds, set);
    } else {
        for (std::size_t p = 0; p < voices::kPositions; ++p) set[p] = voiceAt(parts_.tracks[p], seconds);
    }
    if (over)
        for (voices::Voice& voice : set) voice.amplitude = 0.0;
    return set;
}

std::optional<std::string> Program::refusalAt(double sampleRate) const {
    const HighestEar& ear = parts_.highestEar;
    // Exactly half the rate is refused as well: at 48000 Hz an ear at 24000 Hz fails and one at
    // 23999 Hz passes.
    if (ear.hertz < sampleRate / 2) return std::nullopt;
    std::string place = parts_.fileName;
    if (ear.line > 0) place += ":" + std::to_string(ear.line);
    char rate[128];
    std::snprintf(rate, sizeof rate, "%g Hz, at or above half the output rate of %g Hz", ear.hertz, sampleRate);
    return place + ": '" + ear.word + "' puts an ear at " + rate;
}

Sound Program::soundAt(double seconds) const {
    const voices::VoiceSet set = voicesAt(seconds);
    Sound sound;
    int tones = 0;
    double pink = 0.0;
    for (const voices::Voice& voice : set) {
        if (voice.kind == voices::Kind::pink) pink += voice.amplitude;
        // Tones fill the slots in position order, silent ones included, and a third tone is left
        // out. A slot no tone fills keeps the VoiceSetting defaults, whose loudness is 0.
        if (voice.kind == voices::Kind::tone && tones < kVoiceCount) sound.voices[tones++] = settingOf(voice);
    }
    // Pink amplitudes are added up before the range is applied: 0.1 and 0.2 make about 3 tenths.
    sound.noise = within(controls::kNoiseTenths, pink * kTenthsPerAmplitude);
    sound.setName = setNameAt(seconds);
    return sound;
}

std::size_t Program::periodAt(double seconds) const {
    const auto& periods = parts_.periods;
    const auto next = std::upper_bound(periods.begin(), periods.end(), seconds,
                                       [](double t, const Period& period) { return t < period.startSeconds; });
    // The last period that has begun, or index 0 both before the first one and when there are
    // none. An empty list therefore has to be ruled out before the index is used, as setNameAt
    // does.
    return next == periods.begin() ? 0 : static_cast<std::size_t>(next - periods.begin()) - 1;
}

std::string_view Program::setNameAt(double seconds) const {
    return parts_.periods.empty() ? std::string_view{} : std::string_view(parts_.periods[periodAt(seconds)].setName);
}

double plotSpanSeconds(const Program& program) {
    if (const auto length = program.lengthSeconds()) return *length;
    return (program.periods().empty() ? 0.0 : program.periods().back().startSeconds) + kPlotTailSeconds;
}

std::vector<BeatPoint> beatPlot(const Program& program, std::size_t points) {
    std::vector<BeatPoint> plot(points);
    const double span = plotSpanSeconds(program);
    for (std::size_t i = 0; i < points; ++i) {
        // A single point is taken at 0, since points - 1 would divide by zero. Five points over
        // 120 s fall at 0, 30, 60, 90 and 120.
        const double seconds = points == 1 ? 0.0 : span * static_cast<double>(i) / static_cast<double>(points - 1);
        const Sound sound = program.soundAt(seconds);
        plot[i].seconds = seconds;
        for (int v = 0; v < kVoiceCount; ++v)
            if (sound.voices[v].loudness > 0.0) plot[i].beatHz[v] = std::fabs(sound.voices[v].offsetHz);
    }
    return plot;
}

controls::Values controlValues(const Sound& sound) {
    const VoiceSetting& one = sound.voices[0];
    const VoiceSetting& two = sound.voices[1];
    // The values are matched by position, so their order has to follow that of controls::Values.
    return {one.carrierHz, one.offsetHz, one.loudness, two.carrierHz, two.offsetHz, two.loudness, sound.noise};
}

}  // namespace program
