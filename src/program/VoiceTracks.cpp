// The timeline as keyframes, one track a position: a voice pairs only with
// the voice at its own position in the next set.
//
// A change takes at most half of the periods on either side of it (and half
// the fade interval): the old voice goes out before the line's time, the new
// one comes in after it, and a voice that carries on or slides moves across
// both. A "->" period is the change itself, from its line to the next.

#include "program/VoiceTracks.h"

#include <algorithm>
#include <limits>

namespace program::detail {

namespace {

using voices::Kind;

// These move to the next set's values under the default fades too.
bool slidesByDefault(Kind kind) {
    return kind == Kind::isochronic || kind == Kind::spin || kind == Kind::brownSpin || kind == Kind::whiteSpin ||
           kind == Kind::mixSpin || kind == Kind::mixPulse || kind == Kind::mixBeat;
}

bool samePair(const SetVoice& a, const SetVoice& b) { return a.kind == b.kind && a.wave == b.wave && a.table == b.table; }
bool sameFrequencies(const SetVoice& a, const SetVoice& b) { return a.carrierHz == b.carrierHz && a.beatHz == b.beatHz; }

voices::Voice voiceOf(const SetVoice& v, double level) {
    return {v.kind, v.wave, v.table, v.carrierHz, v.beatHz, v.amplitude / kFullScaleAmplitude * level, 0};
}

class Assembler {
public:
    Assembler(const SequenceFile& file, const Timeline& timeline)
        : sets_(file.sets), entries_(timeline.entries),
          periodCount_(entries_.size() - (timeline.endsAtLastEntry ? 1 : 0)),
          half_(file.options.fadeSeconds.value_or(kDefaultFadeSeconds) / 2) {}

    PositionTracks run() {
        enterFirst();
        for (std::size_t i = 1; i < periodCount_; ++i) {
            if (isTransition(i - 1)) transitInto(i);
            else changeInto(i);
        }
        if (periodCount_ < entries_.size()) leaveLast();
        return std::move(tracks_);
    }

private:
    const ToneSet& setOf(std::size_t i) const { return sets_[entries_[i].set]; }
    const SetVoice* voiceAt(std::size_t i, std::size_t p) const {
        const ToneSet& set = setOf(i);
        if (p >= set.voices.size() || set.voices[p].kind == Kind::none) return nullptr;
        return &set.voices[p];
    }
    std::size_t positionsOf(std::size_t i) const { return setOf(i).voices.size(); }
    double startOf(std::size_t i) const { return static_cast<double>(entries_[i].seconds); }
    double lengthOf(std::size_t i) const {
        return i + 1 < entries_.size() ? startOf(i + 1) - startOf(i) : std::numeric_limits<double>::infinity();
    }
    bool isTransition(std::size_t i) const { return entries_[i].transition && i + 1 < entries_.size(); }
    double ramp(std::size_t i) const { return std::min(half_, lengthOf(i) / 2); }
    // A "->" line comes in at once and spends its whole period going out.
    double inRamp(std::size_t i) const { return isTransition(i) ? 0.0 : ramp(i); }

    // Track operations. Every frame lands at or after the track's last one.
    double after(std::size_t p, double t) const { return tracks_[p].empty() ? t : std::max(t, tracks_[p].back().seconds); }
    void hold(std::size_t p, double t) {
        if (tracks_[p].empty()) return;
        PositionFrame frame = tracks_[p].back();
        frame.seconds = after(p, t);
        tracks_[p].push_back(frame);
    }
    // Linear from the last frame: the same voice, moving.
    void reach(std::size_t p, double t, voices::Voice voice) {
        voice.serial = tracks_[p].back().voice.serial;
        tracks_[p].push_back({after(p, t), voice});
    }
    // A new voice from `t` on; the old one holds until then.
    void begin(std::size_t p, double t, voices::Voice voice) {
        hold(p, t);
        voice.serial = ++serial_;
        tracks_[p].push_back({after(p, t), voice});
    }
    void fadeOut(std::size_t p, double from, double to) {
        if (tracks_[p].empty()) return;
        voices::Voice silent = tracks_[p].back().voice;
        if (silent.kind == Kind::bell) return;  // a bell rings out by itself
        silent.amplitude = 0.0;
        hold(p, from);
        reach(p, to, silent);
    }
    void fadeIn(std::size_t p, double from, double to, const SetVoice& voice) {
        begin(p, from, voiceOf(voice, 0.0));
        reach(p, to, voiceOf(voice, 1.0));
    }
    void move(std::size_t p, double from, double to, const SetVoice& voice) {
        if (tracks_[p].empty()) return fadeIn(p, from, to, voice);
        hold(p, from);
        reach(p, to, voiceOf(voice, 1.0));
    }

    // The first set fades in from silence, unless its line has "->". Its
    // bells do not ring: playing starts inside their period.
    void enterFirst() {
        const double to = inRamp(0);
        for (std::size_t p = 0; p < positionsOf(0); ++p) {
            const SetVoice* voice = voiceAt(0, p);
            if (voice && voice->kind != Kind::bell) fadeIn(p, 0.0, to, *voice);
        }
    }

    void changeInto(std::size_t i) {
        const char out = entries_[i - 1].fadeOut, in = entries_[i].fadeIn;
        const bool cut = out == '>' || in == '<';
        const bool slideAll = out == '=' && in == '=';
        const double at = startOf(i), from = at - ramp(i - 1), to = at + inRamp(i);
        const std::size_t positions = std::max(positionsOf(i - 1), positionsOf(i));
        for (std::size_t p = 0; p < positions; ++p) {
            const SetVoice* old = voiceAt(i - 1, p);
            const SetVoice* now = voiceAt(i, p);
            if (now && now->kind == Kind::bell) {
                fadeOut(p, from, at);
                begin(p, at, voiceOf(*now, 1.0));
            } else if (!now) {
                fadeOut(p, from, at);
            } else if (!old || old->kind == Kind::bell) {
                fadeIn(p, at, to, *now);
            } else if (!cut && samePair(*old, *now) &&
                       (slideAll || slidesByDefault(now->kind) || sameFrequencies(*old, *now))) {
                move(p, from, to, *now);
            } else {
                fadeOut(p, from, at);
                fadeIn(p, at, to, *now);
            }
        }
    }

    // After a "->" period: every position has moved by the line's time.
    void transitInto(std::size_t i) {
        const double from = startOf(i - 1), to = startOf(i), middle = (from + to) / 2;
        const std::size_t positions = std::max(positionsOf(i - 1), positionsOf(i));
        for (std::size_t p = 0; p < positions; ++p) {
            const SetVoice* old = voiceAt(i - 1, p);
            const SetVoice* now = voiceAt(i, p);
            if (now && now->kind == Kind::bell) {
                // Through silence at the midpoint where another voice goes;
                // otherwise as its set's period begins.
                const bool after = old && old->kind != Kind::bell;
                fadeOut(p, from, middle);
                begin(p, after ? middle : to, voiceOf(*now, 1.0));
            } else if (!now) {
                fadeOut(p, from, to);
            } else if (!old) {
                fadeIn(p, from, to, *now);
            } else if (old->kind == Kind::bell) {
                fadeIn(p, middle, to, *now);
            } else if (samePair(*old, *now)) {
                move(p, from, to, *now);
            } else {
                fadeOut(p, from, middle);
                fadeIn(p, middle, to, *now);
            }
        }
    }

    // -E: the last period goes to silence by the end, across the whole of
    // it after "->".
    void leaveLast() {
        const std::size_t last = periodCount_ - 1;
        const double end = startOf(last + 1);
        const double from = entries_[last].transition ? startOf(last) : end - ramp(last);
        for (std::size_t p = 0; p < positionsOf(last); ++p) fadeOut(p, from, end);
    }

    const std::vector<ToneSet>& sets_;
    const std::vector<Entry>& entries_;
    const std::size_t periodCount_;  // entries that sound: all but an -E end
    const double half_;
    PositionTracks tracks_;
    std::uint32_t serial_ = 0;
};

}  // namespace

PositionTracks assembleTracks(const SequenceFile& file, const Timeline& timeline) {
    return Assembler(file, timeline).run();
}

std::vector<Period> periodsOf(const SequenceFile& file, const Timeline& timeline) {
    std::vector<Period> periods;
    for (const Entry& entry : timeline.entries) {
        if (timeline.lengthSeconds && entry.seconds >= *timeline.lengthSeconds && !periods.empty()) break;
        periods.push_back({static_cast<double>(entry.seconds), file.sets[entry.set].name, entry.line});
    }
    return periods;
}

}  // namespace program::detail
