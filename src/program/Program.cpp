// Evaluation: a binary search in each track and a straight line between two
// frames. Nothing here allocates; the window and the renderer call it often.

#include "program/Program.h"

#include <algorithm>
#include <cmath>

namespace program {

namespace {

constexpr double kPlotTailSeconds = 60.0;

double along(double from, double to, double fraction) { return from + (to - from) * fraction; }

// The frame after `seconds`, or the end; a frame at exactly `seconds` is behind.
template <typename Frame>
std::size_t nextFrame(const std::vector<Frame>& track, double seconds) {
    const auto next = std::upper_bound(track.begin(), track.end(), seconds,
                                       [](double t, const Frame& frame) { return t < frame.seconds; });
    return static_cast<std::size_t>(next - track.begin());
}

// Where `seconds` lies between frames `next - 1` and `next`, 0 to 1.
template <typename Frame>
double fractionBetween(const Frame& before, const Frame& after, double seconds) {
    return (seconds - before.seconds) / (after.seconds - before.seconds);
}

VoiceSetting voiceAt(const std::vector<VoiceFrame>& track, double seconds) {
    if (track.empty()) return {};
    const std::size_t next = nextFrame(track, seconds);
    if (next == 0) return track.front().setting;
    if (next == track.size()) return track.back().setting;
    const VoiceFrame &a = track[next - 1], &b = track[next];
    const double f = fractionBetween(a, b, seconds);
    return {along(a.setting.carrierHz, b.setting.carrierHz, f), along(a.setting.offsetHz, b.setting.offsetHz, f),
            along(a.setting.loudness, b.setting.loudness, f)};
}

double noiseAt(const std::vector<NoiseFrame>& track, double seconds) {
    if (track.empty()) return 0.0;
    const std::size_t next = nextFrame(track, seconds);
    if (next == 0) return track.front().noise;
    if (next == track.size()) return track.back().noise;
    const NoiseFrame &a = track[next - 1], &b = track[next];
    return along(a.noise, b.noise, fractionBetween(a, b, seconds));
}

}  // namespace

Program::Program(Tracks tracks, std::vector<Period> periods, std::vector<std::string> descriptions,
                 std::optional<double> lengthSeconds)
    : tracks_(std::move(tracks)), periods_(std::move(periods)), descriptions_(std::move(descriptions)),
      length_(lengthSeconds) {}

Sound Program::soundAt(double seconds) const {
    if (!(seconds > 0.0)) seconds = 0.0;  // NaN too
    const bool over = length_ && seconds >= *length_;
    if (over) seconds = *length_;
    Sound sound;
    for (int v = 0; v < kVoiceCount; ++v) sound.voices[v] = voiceAt(tracks_.voices[v], seconds);
    sound.noise = noiseAt(tracks_.noise, seconds);
    sound.setName = setNameAt(seconds);
    if (over) {
        for (VoiceSetting& voice : sound.voices) voice.loudness = 0.0;
        sound.noise = 0.0;
    }
    return sound;
}

std::size_t Program::periodAt(double seconds) const {
    const auto next = std::upper_bound(periods_.begin(), periods_.end(), seconds,
                                       [](double t, const Period& period) { return t < period.startSeconds; });
    return next == periods_.begin() ? 0 : static_cast<std::size_t>(next - periods_.begin()) - 1;
}

std::string_view Program::setNameAt(double seconds) const {
    return periods_.empty() ? std::string_view{} : std::string_view(periods_[periodAt(seconds)].setName);
}

double plotSpanSeconds(const Program& program) {
    if (const auto length = program.lengthSeconds()) return *length;
    return (program.periods().empty() ? 0.0 : program.periods().back().startSeconds) + kPlotTailSeconds;
}

std::vector<BeatPoint> beatPlot(const Program& program, std::size_t points) {
    std::vector<BeatPoint> plot(points);
    const double span = plotSpanSeconds(program);
    for (std::size_t i = 0; i < points; ++i) {
        const double seconds = points == 1 ? 0.0 : span * static_cast<double>(i) / static_cast<double>(points - 1);
        const Sound sound = program.soundAt(seconds);
        plot[i].seconds = seconds;
        for (int v = 0; v < kVoiceCount; ++v)
            if (sound.voices[v].loudness > 0.0) plot[i].beatHz[v] = std::fabs(sound.voices[v].offsetHz);
    }
    return plot;
}

}  // namespace program
