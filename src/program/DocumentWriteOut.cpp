// A -p program written out as tone sets and time lines: the keyframes of its
// course, held in steps (instant changes: "==" with -F 0) or slid between
// ("->"), then its end fade as a last "->" to silence under -E.

#include "program/SequenceDocument.h"

#include "program/DocumentWords.h"
#include "program/Generated.h"

#include <algorithm>
#include <cmath>

namespace program {

namespace {

using voices::Kind;

// A sliding drop's beat curves; ten seconds of straight line follow it within a fraction of a percent.
constexpr double kSlidingSegmentSeconds = 10.0;
// Beyond this many lines a program is better kept as its formula.
constexpr double kMostKeyframes = 1000;

// One moment of the program as the document will write it: its time from the start and its voices
// in the file's units. Two keyframes with equal voices end up sharing one tone set.
struct Keyframe {
    double seconds = 0.0;
    std::vector<VoiceFields> voices;
    bool slides = false;  // "->" to the next keyframe
};

// Noises and the soundscape ignore waveforms.
bool takesWave(Kind kind) {
    return kind == Kind::tone || kind == Kind::isochronic || kind == Kind::bell || kind == Kind::spin ||
           kind == Kind::brownSpin || kind == Kind::whiteSpin || kind == Kind::mixSpin;
}

// Time lines are written in whole seconds, so a keyframe that falls between two seconds is moved
// by the rounding and the result is no longer exact.
bool wholeSeconds(double seconds) { return seconds == std::floor(seconds) && seconds < 1e9; }

// Samples a program into keyframes. It keeps references to the program and the fields, so both
// must outlive it, and keyframes() has to run before exact() means anything.
class Course {
public:
    Course(const GeneratedProgram& program, const GeneratedFields& fields, std::optional<voices::Wave> defaultWave)
        : program_(program), fields_(fields), defaultWave_(defaultWave) {}

    std::vector<Keyframe> keyframes() {
        std::vector<Keyframe> frames;
        const double span = program_.spanSeconds(), wake = program_.wakeSeconds();
        // A slide's beat is constant and its carrier moves in a straight line, so the two ends
        // describe it completely.
        const bool linear = fields_.shape == GeneratedFields::Shape::slide && !program_.modulated();
        if (!program_.sliding() && !program_.modulated()) {
            const double step = program_.stepSeconds();
            // The same count as in GeneratedProgram::steppedAt, and the two must agree. A 31
            // minute span with 180 second steps gives floor(1860 / 180) = 10 keyframes, 0 to 1620
            // seconds, and the last step simply lasts until the span ends.
            const int steps = std::max(1, static_cast<int>(std::floor(span / step)));
            for (int j = 0; j < steps; ++j) frames.push_back(at(j * step, false));
        } else {
            const double segment = linear ? span : kSlidingSegmentSeconds;
            // The end of the span is left out here because it is added below for both branches;
            // including it would write the same moment twice.
            for (double t = 0.0; t < span; t += segment) frames.push_back(at(t, true));
            exact_ = linear;
        }
        // This keyframe slides in either case: over the wake, which is a straight line even for a
        // stepped program, or into the end fade when there is no wake.
        frames.push_back(at(span, true));
        if (wake > 0.0) frames.push_back(at(span + wake, true));
        // Only known once all keyframes exist: one fractional time anywhere, or a fractional fade,
        // is enough to lose exactness.
        for (const Keyframe& frame : frames) exact_ = exact_ && wholeSeconds(frame.seconds);
        exact_ = exact_ && wholeSeconds(program_.fadeSeconds());
        return frames;
    }

    // Whether the written lines make the same voices (but for rounding in straight lines).
    bool exact() const { return exact_; }

private:
    // The kind, table, carrier and beat come from the program at that moment, but the amplitudes
    // are taken from the fields in percent, because voicesAt gives fractions with the end fade
    // already multiplied in.
    Keyframe at(double seconds, bool slides) const {
        voices::VoiceSet set{};
        program_.voicesAt(seconds, set);
        Keyframe frame{seconds, {}, slides};
        const std::size_t tones = program_.monaural() ? 2 : 1;
        const double amplitude = fields_.muted ? 0.0 : fields_.amplitude;
        // voicesAt drops extras that do not fit into the set, so the loop stops at the set's size
        // as well.
        for (std::size_t p = 0; p < tones + program_.extras().size() && p < set.size(); ++p) {
            const voices::Voice& v = set[p];
            VoiceFields voice{v.kind, std::nullopt, v.table, v.carrierHz, v.beatHz, 0.0};
            if (p < tones) {
                // As the program's own tones: its amplitude, halved for each of a monaural pair.
                voice.amplitude = program_.monaural() ? amplitude / 2 : amplitude;
                // The program's own tones are sine whatever the file's default wave is. With
                // another default in force the wave has to be spelled out, or the written tone
                // would pick up that default.
                voice.wave = defaultWave_ ? std::optional(v.wave) : std::nullopt;
                if (v.kind == Kind::isochronic) voice.beatHz = std::fabs(v.beatHz);
            } else {
                const detail::SetVoice& extra = program_.extras()[p - tones];
                // Under modulation the soundscape's level changes with time, so it is read from
                // the sampled voice and turned back into percent: 0.6 becomes 60. Other extras
                // keep the amplitude they were given.
                voice.amplitude = program_.modulated() && v.kind == Kind::mix ? v.amplitude * 100.0 : extra.amplitude;
                if (defaultWave_ && takesWave(v.kind)) voice.wave = v.wave;
            }
            // Resetting an empty voice to the default fields keeps leftover values out of the
            // comparison that finds equal sets.
            if (voice.kind == Kind::none) voice = {};
            frame.voices.push_back(voice);
        }
        return frame;
    }

    const GeneratedProgram& program_;
    const GeneratedFields& fields_;
    std::optional<voices::Wave> defaultWave_;  // set: every tone is written with its wave
    bool exact_ = true;
};

// Adds up percentages for the full scale test. The three mix effects are left out, while a plain
// mix voice does count.
double amplitudeSum(const std::vector<VoiceFields>& voices) {
    double sum = 0.0;
    for (const VoiceFields& v : voices)
        if (v.kind != Kind::mixSpin && v.kind != Kind::mixPulse && v.kind != Kind::mixBeat) sum += v.amplitude;
    return sum;
}

}  // namespace

// Works in two halves: first it rereads the document's text and samples the program, where a
// failure can return directly since nothing has changed, then it edits the lines, where every
// failure must go through undo.
EditResult SequenceDocument::writeOutGenerated() {
    if (!generated_) return {"the document is not a -p program"};
    if (!steps_.empty()) return {"this -p file has time lines of its own, which would play instead; remove them first"};
    detail::SequenceFile file;
    detail::Failure failure;
    GeneratedProgram program;
    std::string message;
    if (!detail::readSequenceFile(text(), file, failure)) return {failure.message};
    if (!readGenerated(file.options.generator, file, program, message)) return {message};

    // Estimates the line count before any sampling. At 180 second steps the limit is reached after
    // 180000 seconds, or 50 hours; at ten second segments after 10000 seconds, under three hours.
    const double segment = program.sliding() || program.modulated() ? kSlidingSegmentSeconds : program.stepSeconds();
    if ((program.spanSeconds() + program.wakeSeconds()) / segment > kMostKeyframes)
        return {"this -p program is too long to write out as time lines (more than " +
                std::to_string(static_cast<int>(kMostKeyframes)) + ")"};
    const GeneratedFields fields = *generated_;
    // Sine needs no mention, as the program's own tones are sine already; an empty value tells
    // Course to leave waves out.
    const std::optional<voices::Wave> wave =
        options_.wave && *options_.wave != voices::Wave::sine ? options_.wave : std::nullopt;
    Course course(program, fields, wave);
    const std::vector<Keyframe> frames = course.keyframes();

    const std::vector<Line> before = lines_;
    const std::vector<std::string> notesBefore = notes_;
    // Puts the lines and notes back as they were and reindexes, then passes the error through, so
    // a caller sees either the whole conversion or none of it.
    auto undo = [&](EditResult result) {
        lines_ = before;
        notes_ = notesBefore;
        reindex();
        return result;
    };

    DocumentOptions options = options_;
    options.fadeMilliseconds = 0;  // the steps change at once; the end fade is written out
    options.endAtLastLine = true;
    // A single keyframe above full scale is enough, since the option holds for the whole file and
    // not for one set.
    for (const Keyframe& frame : frames)
        if (amplitudeSum(frame.voices) > detail::kFullScaleAmplitude) options.noNormalise = true;
    // Copied before the -p line is erased and the document reindexed, because it is needed for the
    // set names and the closing note.
    const std::string shape = generatorWords_.front();
    eraseLine(generatedLine_);
    reindex();
    if (EditResult result = setOptions(options); !result) return undo(result);

    // Tries the base itself, then the base with 1, 2 and so on, against both sets and blocks. If
    // "off" is taken the result is "off1"; if "drop1" is taken it is "drop11".
    auto freeName = [&](const std::string& base) {
        std::string name = base;
        for (int n = 1; findSet(name) || std::any_of(blocks_.begin(), blocks_.end(), [&](auto& b) { return b.name == name; }); ++n)
            name = base + std::to_string(n);
        return name;
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::optional<std::size_t> same;
        // Reuses the first earlier set with the same voices. names gets an entry for each frame
        // either way, so that it stays parallel to frames for the time lines below.
        for (std::size_t k = 0; k < i && !same; ++k)
            if (frames[k].voices == frames[i].voices) same = k;
        if (same) {
            names.push_back(names[*same]);
            continue;
        }
        // Numbered by keyframe and not by set, so reuse leaves gaps: if the third keyframe repeats
        // the second, the sets are drop1, drop2 and drop4.
        names.push_back(freeName(shape + std::to_string(i + 1)));
        if (EditResult result = addSet(names.back(), frames[i].voices); !result) return undo(result);
    }
    const std::string off = freeName("off");
    if (EditResult result = addSet(off, {VoiceFields{}}); !result) return undo(result);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto seconds = static_cast<std::int64_t>(std::llround(frames[i].seconds));
        // "==" on every line: the tone slides through each change (at once, under -F 0) unbroken.
        const StepFields step{i == 0 ? "NOW" : relativeTime(seconds), names[i], '=', '=', true, frames[i].slides};
        // The position is the current number of steps, which grows with each call, so the lines
        // are appended in time order.
        if (EditResult result = addStep({-1, steps_.size()}, step); !result) return undo(result);
    }
    // The last keyframe slides, so placing the silent set one fade length after it makes that
    // slide the end fade.
    const double end = frames.back().seconds + program.fadeSeconds();
    if (EditResult result = addStep({-1, steps_.size()}, {relativeTime(std::llround(end)), off}); !result) return undo(result);

    notes_.push_back("The -p " + shape + " program is now written out as " + std::to_string(sets_.size()) +
                     " sets and " + std::to_string(steps_.size()) + " time lines, which " +
                     (course.exact() ? "play it as it was" : "follow its curves in straight lines ten seconds long"));
    return {};
}

}  // namespace program
