// The timeline as keyframes. In each set the first tone goes to voice one and
// the second to voice two, except that a tone carried over from the set
// before (the same frequencies, or its slide partner) stays on its voice, so
// nothing that keeps sounding ever jumps from one voice to the other.
//
// Each change takes at most half of the periods on either side of it: the old
// set goes out during up to 30 s before, the new one comes in during up to
// 30 s after, and a carried tone or a slide moves across both.

#include "program/VoiceTracks.h"

#include <algorithm>
#include <limits>

namespace program::detail {

namespace {

constexpr double kFadeSeconds = 30.0;

// cut: all out, then all in; blend: tones in both sets carry on; slide: every
// tone moves to its partner.
enum class Change { cut, blend, slide };

// The tone each voice plays in one period (an index into its set, -1 none),
// and whether it carries on from the period before.
struct Placement {
    std::array<int, kVoiceCount> tone{-1, -1};
    std::array<bool, kVoiceCount> carried{false, false};
};

bool sameFrequencies(const Tone& a, const Tone& b) { return a.carrierHz == b.carrierHz && a.offsetHz == b.offsetHz; }

VoiceSetting full(const Tone& tone) { return {tone.carrierHz, tone.offsetHz, tone.amplitude / kAmplitudePerTenth}; }
VoiceSetting silent(const Tone& tone) { return {tone.carrierHz, tone.offsetHz, 0.0}; }
double noiseOf(const ToneSet& set) { return set.hasPink ? set.pinkAmplitude / kAmplitudePerTenth : 0.0; }

// Linear from the track's last frame to this one.
template <typename Frame, typename Value>
void reach(std::vector<Frame>& track, double seconds, const Value& value) {
    if (!track.empty()) seconds = std::max(seconds, track.back().seconds);
    track.push_back({seconds, value});
}

// Holds the last frame's values until `seconds`, then starts from `value`:
// the only way a frequency changes without moving there.
template <typename Frame, typename Value>
void jump(std::vector<Frame>& track, double seconds, const Value& value) {
    if (!track.empty()) {
        Frame hold = track.back();
        hold.seconds = std::max(seconds, hold.seconds);
        track.push_back(hold);
    }
    reach(track, seconds, value);
}

const Tone* toneOn(const ToneSet& set, const Placement& placement, int voice) {
    const int index = placement.tone[voice];
    return index < 0 ? nullptr : &set.tones[index];
}

void carrySameTones(const ToneSet& before, const Placement& was, const ToneSet& now, Placement& next,
                    std::array<bool, kMaxTones>& taken) {
    for (int v = 0; v < kVoiceCount; ++v) {
        const Tone* old = toneOn(before, was, v);
        if (!old) continue;
        for (std::size_t j = 0; j < now.tones.size(); ++j) {
            if (taken[j] || !sameFrequencies(*old, now.tones[j])) continue;
            next.tone[v] = static_cast<int>(j);
            next.carried[v] = taken[j] = true;
            break;
        }
    }
}

// What is left slides in the sets' order: the earlier old tone to the
// earlier new one.
void pairInOrder(const Placement& was, const ToneSet& now, Placement& next, std::array<bool, kMaxTones>& taken) {
    std::array<int, kVoiceCount> voices{0, 1};
    if (was.tone[1] >= 0 && was.tone[1] < was.tone[0]) std::swap(voices[0], voices[1]);
    std::size_t j = 0;
    for (int v : voices) {
        if (was.tone[v] < 0 || next.carried[v]) continue;
        while (j < now.tones.size() && taken[j]) ++j;
        if (j == now.tones.size()) return;
        next.tone[v] = static_cast<int>(j);
        next.carried[v] = taken[j] = true;
    }
}

// New tones take the free voices in order. In a slide a voice whose old tone
// glides out is never needed here: pairing stops only when one side runs out.
void placeRest(const ToneSet& now, Placement& next, const std::array<bool, kMaxTones>& taken) {
    for (std::size_t j = 0; j < now.tones.size(); ++j) {
        if (taken[j]) continue;
        for (int v = 0; v < kVoiceCount; ++v) {
            if (next.tone[v] >= 0) continue;
            next.tone[v] = static_cast<int>(j);
            break;
        }
    }
}

Placement place(const ToneSet& before, const Placement& was, const ToneSet& now, Change change) {
    Placement next;
    std::array<bool, kMaxTones> taken{};
    if (change != Change::cut) carrySameTones(before, was, now, next, taken);
    if (change == Change::slide) pairInOrder(was, now, next, taken);
    placeRest(now, next, taken);
    return next;
}

class Assembler {
public:
    Assembler(const SequenceFile& file, const Timeline& timeline)
        : sets_(file.sets), entries_(timeline.entries),
          periodCount_(entries_.size() - (timeline.endsAtLastEntry ? 1 : 0)) {}

    Tracks run() {
        Placement placed = place(setOf(0), {}, setOf(0), Change::cut);
        enterFirst(placed);
        for (std::size_t i = 1; i < periodCount_; ++i) {
            const Change change = changeInto(i);
            const Placement next = place(setOf(i - 1), placed, setOf(i), change);
            changeVoices(i, placed, next, change);
            changeNoise(i, change);
            placed = next;
        }
        if (periodCount_ < entries_.size()) leaveLast(placed);
        return std::move(tracks_);
    }

private:
    const ToneSet& setOf(std::size_t i) const { return sets_[entries_[i].set]; }
    double startOf(std::size_t i) const { return static_cast<double>(entries_[i].seconds); }
    double lengthOf(std::size_t i) const {
        return i + 1 < entries_.size() ? startOf(i + 1) - startOf(i) : std::numeric_limits<double>::infinity();
    }
    bool isTransition(std::size_t i) const { return entries_[i].transition; }
    // A "->" line comes in at once and spends its whole period going out.
    double inRamp(std::size_t i) const { return isTransition(i) ? 0.0 : std::min(kFadeSeconds, lengthOf(i) / 2); }
    double outRamp(std::size_t i) const { return isTransition(i) ? lengthOf(i) : std::min(kFadeSeconds, lengthOf(i) / 2); }

    Change changeInto(std::size_t i) const {
        const char out = entries_[i - 1].fadeOut, in = entries_[i].fadeIn;
        if (out == '=' && in == '=') return Change::slide;
        if (out == '>' || in == '<') return Change::cut;
        return Change::blend;
    }

    void enterFirst(const Placement& placed) {
        const double to = inRamp(0);
        for (int v = 0; v < kVoiceCount; ++v) {
            if (const Tone* tone = toneOn(setOf(0), placed, v)) {
                jump(tracks_.voices[v], 0.0, silent(*tone));
                reach(tracks_.voices[v], to, full(*tone));
            }
        }
        if (!setOf(0).hasPink) return;
        reach(tracks_.noise, 0.0, 0.0);
        reach(tracks_.noise, to, noiseOf(setOf(0)));
    }

    struct Window {
        double outFrom;  // the old set starts going
        double at;       // the line's time: faded out, about to fade in
        double inTo;     // the new set is all in
        double moveTo;   // a carried or sliding tone has arrived
    };

    Window windowInto(std::size_t i) const {
        const double at = startOf(i);
        const double inTo = at + inRamp(i);
        return {at - outRamp(i - 1), at, inTo, isTransition(i - 1) ? at : inTo};
    }

    void changeVoices(std::size_t i, const Placement& was, const Placement& next, Change change) {
        const Window w = windowInto(i);
        for (int v = 0; v < kVoiceCount; ++v) {
            const Tone* old = toneOn(setOf(i - 1), was, v);
            const Tone* now = toneOn(setOf(i), next, v);
            std::vector<VoiceFrame>& track = tracks_.voices[v];
            if (next.carried[v]) {
                reach(track, w.outFrom, full(*old));
                reach(track, w.moveTo, full(*now));
                continue;
            }
            const bool slide = change == Change::slide;
            if (old) {
                reach(track, w.outFrom, full(*old));
                reach(track, slide ? w.moveTo : w.at, silent(*old));
            }
            if (now) {
                jump(track, slide ? w.outFrom : w.at, silent(*now));
                reach(track, slide ? w.moveTo : w.inTo, full(*now));
            }
        }
    }

    // The bed has no frequency: in both sets it only changes level, unless
    // the change is a cut.
    void changeNoise(std::size_t i, Change change) {
        const Window w = windowInto(i);
        const ToneSet &before = setOf(i - 1), &after = setOf(i);
        if (change == Change::slide || (change == Change::blend && before.hasPink && after.hasPink)) {
            reach(tracks_.noise, w.outFrom, noiseOf(before));
            reach(tracks_.noise, w.moveTo, noiseOf(after));
            return;
        }
        if (before.hasPink) {
            reach(tracks_.noise, w.outFrom, noiseOf(before));
            reach(tracks_.noise, w.at, 0.0);
        }
        if (after.hasPink) {
            reach(tracks_.noise, w.at, 0.0);
            reach(tracks_.noise, w.inTo, noiseOf(after));
        }
    }

    // -E: the last period goes to silence by the end.
    void leaveLast(const Placement& placed) {
        const std::size_t last = periodCount_ - 1;
        const double end = startOf(last + 1), from = end - outRamp(last);
        for (int v = 0; v < kVoiceCount; ++v) {
            if (const Tone* tone = toneOn(setOf(last), placed, v)) {
                reach(tracks_.voices[v], from, full(*tone));
                reach(tracks_.voices[v], end, silent(*tone));
            }
        }
        if (!setOf(last).hasPink) return;
        reach(tracks_.noise, from, noiseOf(setOf(last)));
        reach(tracks_.noise, end, 0.0);
    }

    const std::vector<ToneSet>& sets_;
    const std::vector<Entry>& entries_;
    const std::size_t periodCount_;  // entries that sound: all but an -E end
    Tracks tracks_;
};

// The periods that play: none starts at or after the end.
std::vector<Period> periodsOf(const SequenceFile& file, const Timeline& timeline) {
    std::vector<Period> periods;
    for (const Entry& entry : timeline.entries) {
        if (timeline.lengthSeconds && entry.seconds >= *timeline.lengthSeconds && !periods.empty()) break;
        periods.push_back({static_cast<double>(entry.seconds), file.sets[entry.set].name, entry.line});
    }
    return periods;
}

}  // namespace

Program assembleProgram(const SequenceFile& file, const Timeline& timeline) {
    std::optional<double> length;
    if (timeline.lengthSeconds) length = static_cast<double>(*timeline.lengthSeconds);
    return Program(Assembler(file, timeline).run(), periodsOf(file, timeline), file.descriptions, length);
}

}  // namespace program::detail
