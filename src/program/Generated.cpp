// -p drop, sigmoid and slide: their words, and their time courses in minutes
// from the start (m), as the format gives them.

#include "program/Generated.h"

#include <algorithm>
#include <cmath>

namespace program {

namespace {

using detail::number;
using detail::quoted;
using detail::readNumber;
using detail::takeNumber;
using detail::takeSigned;

// Beat targets in Hz for the letters a to l. The thirteenth value has no letter: it is the upper
// neighbour that a fraction after 'l' is interpolated towards.
constexpr double kDropTargets[] = {4.4, 3.7, 3.1, 2.5, 2.0, 1.5, 1.2, 0.9, 0.7, 0.5, 0.4, 0.3, 0.2};
// A mirrored target is this minus the plain one, so b (3.7) becomes 5.1, while a (4.4) lies in the
// middle and maps to itself.
constexpr double kMirror = 8.8;
// The carrier for a level is 200 - 2 * level, and the drop begins 5 Hz above it: level 10 gives
// 180 and starts at 185.
constexpr double kBaseCarrier = 200.0;
constexpr double kCarrierPerLevel = 2.0;
constexpr double kCarrierLift = 5.0;
// As for time lines: far beyond any session, and it keeps step counts small.
constexpr double kLongestMinutes = 30.0 * 24 * 60;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a drop or sigmoid word says, before the program is worked out from it.
struct DropWords {
    double level = 0.0;
    bool muted = false;
    double target = 0.0;
    bool sliding = false, shortSteps = false, hold = false, wake = false;
    char form = '+';
    double amplitude = 1.0;
    double beatStart = 10.0;
    double l = 0.125, h = 0.0;
};

// <L|N><target>[s|k][+][^][@|M][/A][:S=b0][:l=..][:h=..]
bool readDropWord(std::string_view word, bool sigmoid, DropWords& w, std::string& message) {
    // Quoted before parsing, because word is consumed from the front and the error should show all
    // of it.
    const std::string whole = quoted(word);
    auto bad = [&](const std::string& why) {
        message = "malformed -p word " + whole + ": " + why;
        return false;
    };
    if (!word.empty() && word.front() == 'N') {
        w.muted = true;
        word.remove_prefix(1);
    } else {
        const auto level = takeSigned(word);
        if (!level) return bad("expected a level such as 00 or N");
        w.level = *level;
    }
    // The sign between level and letter chooses the mirrored target; a '+' there is accepted and
    // changes nothing.
    const bool mirrored = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    if (word.empty() || word.front() < 'a' || word.front() > 'l') return bad("expected a target letter a to l");
    const auto letter = static_cast<std::size_t>(word.front() - 'a');
    word.remove_prefix(1);
    w.target = kDropTargets[letter];
    if (!word.empty() && word.front() == '.') {
        std::string_view digits = word;
        std::size_t end = 1;
        while (end < digits.size() && isDigit(digits[end])) ++end;
        const auto fraction = readNumber("0" + std::string(digits.substr(0, end)));
        if (!fraction || end == 1) return bad("expected digits after the target's '.'");
        // Moves from this letter's value towards the next: b.5 is 3.7 + (3.1 - 3.7) * 0.5 = 3.4.
        // Mirroring comes after this, so it applies to the interpolated value.
        w.target += (kDropTargets[letter + 1] - kDropTargets[letter]) * *fraction;
        word.remove_prefix(end);
    }
    if (mirrored) w.target = kMirror - w.target;
    // The flags may come in any order and be repeated. Of several '@' and 'M' the last one wins.
    for (; !word.empty() && std::string_view("sk+^@M").find(word.front()) != std::string_view::npos; word.remove_prefix(1)) {
        switch (word.front()) {
        case 's': w.sliding = true; break;
        case 'k': w.shortSteps = true; break;
        case '+': w.hold = true; break;
        case '^': w.wake = true; break;
        default: w.form = word.front();
        }
    }
    // The amplitude and the ":key=value" settings, in either order.
    while (!word.empty()) {
        if (word.front() == '/') {
            word.remove_prefix(1);
            const auto amplitude = takeNumber(word);
            if (!amplitude || *amplitude > 100.0) return bad("expected an amplitude 0-100 after '/'");
            w.amplitude = *amplitude;
            continue;
        }
        if (word.size() < 3 || word[0] != ':' || word[2] != '=') return bad("unexpected " + quoted(word));
        const char key = word[1];
        word.remove_prefix(3);
        const auto value = takeSigned(word);
        if (!value) return bad("expected a number after :" + std::string(1, key) + "=");
        // The start beat must be above zero because dropBeat divides by it. A value of zero or
        // less falls through to the error, as do :l and :h on a plain drop.
        if (key == 'S' && *value > 0.0) w.beatStart = *value;
        else if (key == 'l' && sigmoid) w.l = *value;
        else if (key == 'h' && sigmoid) w.h = *value;
        else return bad("unexpected :" + std::string(1, key) + "=" + number(*value));
    }
    return true;
}

// tD,H,W -> whole minutes
bool readDropTimes(std::string_view word, double (&minutes)[3], std::string& message) {
    // Skips the 't', then takes three numbers: the first two must be followed by a comma and the
    // third by the end of the word.
    std::string_view rest = word.substr(1);
    for (int k = 0; k < 3; ++k) {
        const auto value = takeNumber(rest);
        if (!value || (k < 2 ? rest.empty() || rest.front() != ',' : !rest.empty())) {
            message = "malformed -p times " + quoted(word) + ": expected tD,H,W in minutes";
            return false;
        }
        // Fractions of a minute are cut off, so 30.9 counts as 30 and 0.9 as 0, which
        // readGenerated then refuses as a drop time.
        minutes[k] = std::trunc(*value);
        if (k < 2) rest.remove_prefix(1);
        if (minutes[k] > kLongestMinutes) {
            message = "-p times " + quoted(word) + " run past 30 days";
            return false;
        }
    }
    return true;
}

}  // namespace

// A drop falls by equal ratios in equal times: from 10 to 2.5 Hz over 30 minutes it is at 10 *
// 0.25^0.5 = 5 after 15. The sigmoid is a tanh curve that alpha_ and beta_ scale to meet both end
// beats exactly.
double GeneratedProgram::dropBeat(double m) const {
    if (shape_ == Shape::slide) return beatStart_;
    if (shape_ == Shape::sigmoid) return alpha_ * std::tanh(sigmoidL_ * (m - dropMinutes_ / 2 - sigmoidH_)) + beta_;
    return beatStart_ * std::pow(beatEnd_ / beatStart_, m / dropMinutes_);
}

// Four stretches in order: the drop, the hold, a straight line back up during the wake, and
// whatever remains after that. With no wake the third test cannot be true, which also keeps its
// division by zero from being reached.
double GeneratedProgram::beatAtMinute(double m) const {
    if (m < dropMinutes_) return dropBeat(m);
    if (m < spanMinutes_) return beatEnd_;
    if (m < spanMinutes_ + wakeMinutes_) return beatEnd_ + (beatStart_ - beatEnd_) * (m - spanMinutes_) / wakeMinutes_;
    return wakeMinutes_ > 0.0 ? beatStart_ : beatEnd_;
}

// Unlike the beat, the carrier keeps moving through the hold: it is one straight line from the
// start of the drop to the end of the span.
double GeneratedProgram::carrierAtMinute(double m) const {
    if (m < spanMinutes_) return carrierStart_ + (carrierEnd_ - carrierStart_) * m / spanMinutes_;
    if (m < spanMinutes_ + wakeMinutes_)
        return carrierEnd_ + (carrierStart_ - carrierEnd_) * (m - spanMinutes_) / wakeMinutes_;
    return wakeMinutes_ > 0.0 ? carrierStart_ : carrierEnd_;
}

// Each step holds its beat and the carrier of the step's end.
void GeneratedProgram::steppedAt(double seconds, double& carrier, double& beat) const {
    const double span = 60.0 * spanMinutes_;
    // Steps exist only within the span; the wake and the time after it follow the continuous
    // curves.
    if (seconds >= span) {
        carrier = carrierAtMinute(seconds / 60.0);
        beat = beatAtMinute(seconds / 60.0);
        return;
    }
    // A remainder shorter than a step is joined to the last one. For 1860 seconds in steps of 180
    // there are 10 steps, and at 1850 seconds floor gives 10, which the cap turns back into step
    // 9.
    const int steps = std::max(1, static_cast<int>(std::floor(span / stepSeconds_)));
    const int j = std::min(static_cast<int>(std::floor(seconds / stepSeconds_)), steps - 1);
    // For a 30 minute drop at level 0 without hold, the first step has 205 + (200 - 205) * 180 /
    // 1800 = 204.5 Hz.
    carrier = carrierStart_ + (carrierEnd_ - carrierStart_) * std::min(1.0, (j + 1) * stepSeconds_ / span);
    const double stepStart = j * stepSeconds_ / 60.0;
    if (shape_ == Shape::sigmoid) {
        // The sigmoid is sampled at the start of the step, and steps that begin in the hold take
        // the end beat.
        beat = stepStart < dropMinutes_ ? dropBeat(stepStart) : beatEnd_;
        return;
    }
    // Dividing by one less than the number of beat steps makes the last of them reach beatEnd_:
    // with 10 steps the exponents run from 0/9 to 9/9. Later steps, in the hold, stay at that last
    // value.
    const int i = std::min(j, beatSteps_ - 1);
    beat = beatStart_ * std::pow(beatEnd_ / beatStart_, static_cast<double>(i) / (beatSteps_ - 1));
}

// -A: the soundscape's level dips every 2k minutes and sinks to E by the
// drop's end, then rises back during the wake.
double GeneratedProgram::mixFactor(double m) const {
    if (!modulated_) return 1.0;
    const detail::MixModulation& a = modulation_;
    const double k = a.period;
    // Runs from -k to k in each period, so the dip is deepest where it crosses zero, at m = k, 3k
    // and so on, and there the level is 1 - depth.
    const double phase = std::fmod(m, 2 * k) - k;
    const double dip = 1.0 - a.depth * std::exp(-a.sharpness * phase * phase);
    // A straight line from 1 down to the end level at the end of the span: with an end level of
    // 0.5 it is 0.75 halfway. Without a wake it stays at the end level from then on.
    double sink = 1.0 - (1.0 - a.endLevel) * std::min(m, spanMinutes_) / spanMinutes_;
    if (m > spanMinutes_ && wakeMinutes_ > 0.0)
        sink = a.endLevel + (1.0 - a.endLevel) * std::min(1.0, (m - spanMinutes_) / wakeMinutes_);
    return dip * sink;
}

// Fills the first position, or the first two for a monaural pair; voicesAt relies on this when it
// chooses where the extras begin.
void GeneratedProgram::placeTone(double carrier, double beat, double amplitude, voices::VoiceSet& set) const {
    using voices::Kind;
    if (form_ == ToneForm::monaural) {
        // Two plain tones half a beat below and above the carrier, each with half the amplitude:
        // 200 Hz with a beat of 10 becomes 195 and 205.
        set[0] = {Kind::tone, voices::Wave::sine, voices::kNoTable, carrier - std::fabs(beat) / 2, 0.0, amplitude / 2, 1};
        set[1] = {Kind::tone, voices::Wave::sine, voices::kNoTable, carrier + std::fabs(beat) / 2, 0.0, amplitude / 2, 1};
        return;
    }
    if (form_ == ToneForm::isochronic) {
        set[0] = {Kind::isochronic, voices::Wave::sine, voices::kNoTable, carrier, std::fabs(beat), amplitude, 1};
        return;
    }
    // Only the binaural form keeps the beat's sign, which a slide written C-B makes negative.
    set[0] = {Kind::tone, voices::Wave::sine, voices::kNoTable, carrier, beat, amplitude, 1};
}

// Computes the complete set for one moment from nothing but the time, so moments can be asked for
// in any order, as the write-out does.
void GeneratedProgram::voicesAt(double seconds, voices::VoiceSet& set) const {
    set = {};
    const double m = seconds / 60.0;
    const double end = lengthSeconds();
    // Stays at 1 until the last fadeSeconds_ and then falls to 0 at the end: 4 seconds before the
    // end of a 10 second fade it is 0.4. With no fade the sound is cut at the end, and the
    // division by zero is avoided.
    const double fade = fadeSeconds_ > 0.0 ? std::clamp((end - seconds) / fadeSeconds_, 0.0, 1.0) : (seconds < end ? 1.0 : 0.0);
    double carrier = 0.0, beat = 0.0;
    if (sliding_) {
        carrier = carrierAtMinute(m);
        beat = beatAtMinute(m);
    } else {
        steppedAt(seconds, carrier, beat);
    }
    placeTone(carrier, beat, amplitude_ * fade, set);
    std::size_t position = form_ == ToneForm::monaural ? 2 : 1;
    for (const detail::SetVoice& extra : extras_) {
        // Extras beyond the set's capacity are left out.
        if (position == set.size()) break;
        const double level = extra.kind == voices::Kind::mix ? mixFactor(m) : 1.0;
        // Extras hold percentages while a voice takes a fraction, hence the division by 100. The
        // end fade applies to them just as to the tone.
        set[position++] = {extra.kind, extra.wave, extra.table, extra.carrierHz, extra.beatHz,
                           extra.amplitude / 100.0 * level * fade, static_cast<std::uint32_t>(position)};
    }
}

// Looking at the two ends is enough because carrier and beat stay between their start and end
// values. Binaural and monaural forms add half the beat: 205 Hz with a beat of 10 gives 210.
double GeneratedProgram::highestEarHz() const {
    const double carrier = std::max(carrierStart_, carrierEnd_);
    const double beat = std::max(std::fabs(beatStart_), std::fabs(beatEnd_));
    double highest = form_ == ToneForm::isochronic ? carrier : carrier + beat / 2;
    for (const detail::SetVoice& extra : extras_) highest = std::max(highest, detail::highestEarHz(extra));
    return highest;
}

namespace {

// Reads the words after the tone word as an ordinary tone set, named "-p" for messages.
// toneAmplitude is in percent and only matters for the soundscape's share.
bool readExtras(const std::vector<std::string>& words, std::size_t from, const detail::SequenceFile& file,
                double toneAmplitude, std::vector<detail::SetVoice>& extras, std::string& message) {
    std::vector<std::string_view> views(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
    detail::ToneSet set;
    set.name = "-p";
    if (!views.empty() && !detail::readToneSet(views, file, true, set, message)) return false;
    // With a soundscape and no mix/ of its own, the program leaves it what the tone does not take.
    if (!set.hasMix && !file.options.soundscape.empty())
        set.voices.push_back({voices::Kind::mix, voices::Wave::sine, voices::kNoTable, 0.0, 0.0,
                              std::max(0.0, detail::kFullScaleAmplitude - toneAmplitude), "mix"});
    extras = std::move(set.voices);
    return true;
}

}  // namespace

// words must not be empty, since the first one is read without a test. p is reset and then filled
// step by step, so it is usable only when the result is true.
bool readGenerated(const std::vector<std::string>& words, const detail::SequenceFile& file, GeneratedProgram& p,
                   std::string& message) {
    using Shape = GeneratedProgram::Shape;
    const std::string& kind = words.front();
    if (kind == "curve" || kind == "libseq" || kind == "libsbg") {
        message = "-p " + kind + " is newer syntax that is not supported";
        return false;
    }
    if (kind != "drop" && kind != "sigmoid" && kind != "slide") {
        message = "-p takes drop, sigmoid or slide, not " + quoted(kind);
        return false;
    }
    p = {};
    p.shape_ = kind == "drop" ? Shape::drop : kind == "sigmoid" ? Shape::sigmoid : Shape::slide;
    p.fadeSeconds_ = file.options.fadeSeconds.value_or(10.0);
    // Modulation is ignored for a slide, which is why Course can treat every slide as a straight
    // line.
    p.modulated_ = file.options.mixModulation.has_value() && p.shape_ != Shape::slide;
    if (p.modulated_) p.modulation_ = *file.options.mixModulation;
    std::size_t next = 1;
    // The time word is optional and recognised by its leading 't'. A tone word has to follow in
    // either case, which the next test ensures before words[next] is used.
    const bool timed = next < words.size() && words[next].size() > 1 && words[next].front() == 't';
    if (next + (timed ? 1 : 0) >= words.size()) {
        message = "-p " + kind + " needs a tone word";
        return false;
    }
    if (p.shape_ == Shape::slide) {
        double minutes = 30.0;
        if (timed) {
            const auto value = readNumber(std::string_view(words[next]).substr(1));
            if (!value || *value <= 0.0 || *value > kLongestMinutes) {
                message = "malformed -p slide time " + quoted(words[next]) + ": expected tM, M minutes above 0 and within 30 days";
                return false;
            }
            minutes = *value;
            ++next;
        }
        std::string_view word = words[next++];
        const std::string whole = quoted(word);
        const auto carrier = takeNumber(word);
        // The blank stands for a word that ended after the carrier; it matches none of the four
        // forms and so leads to the error below.
        const char form = word.empty() ? ' ' : word.front();
        if (!word.empty()) word.remove_prefix(1);
        const auto beat = takeNumber(word);
        double amplitude = 1.0;
        bool ok = carrier && beat && std::string_view("+-@M").find(form) != std::string_view::npos;
        if (ok && !word.empty()) {
            ok = word.front() == '/';
            word.remove_prefix(1);
            const auto a = takeNumber(word);
            // The amplitude must be the last thing in the word, so anything trailing it makes the
            // whole word malformed.
            ok = ok && a && *a <= 100.0 && word.empty();
            if (a) amplitude = *a;
        }
        if (!ok) {
            message = "malformed -p slide word " + whole + ": expected C+B/A, C-B/A, C@B/A or CMB/A";
            return false;
        }
        p.form_ = form == '@' ? GeneratedProgram::ToneForm::isochronic
                  : form == 'M' ? GeneratedProgram::ToneForm::monaural
                                : GeneratedProgram::ToneForm::binaural;
        p.sliding_ = true;
        p.carrierStart_ = *carrier;
        // The carrier ends at half the beat, the point where the lower tone of a monaural pair
        // reaches 0 Hz: 200M10 runs from 200 down to 5.
        p.carrierEnd_ = *beat / 2;
        p.beatStart_ = p.beatEnd_ = form == '-' ? -*beat : *beat;
        // A slide has no hold or wake, so the span is the drop itself. Its minutes are not cut to
        // whole ones as a drop's are.
        p.dropMinutes_ = p.spanMinutes_ = minutes;
        p.amplitude_ = amplitude / 100.0;
        return readExtras(words, next, file, amplitude, p.extras_, message);
    }
    // Drop, hold and wake in minutes when no time word is given.
    double minutes[3] = {30.0, 30.0, 3.0};
    if (timed && !readDropTimes(words[next++], minutes, message)) return false;
    DropWords w;
    if (!readDropWord(words[next++], p.shape_ == Shape::sigmoid, w, message)) return false;
    // Level 100 gives a base of exactly 0 and is still accepted; anything higher is refused.
    const double base = kBaseCarrier - kCarrierPerLevel * w.level;
    if (base < 0.0) {
        message = "-p " + kind + " level " + number(w.level) + " puts the carrier below 0 Hz";
        return false;
    }
    // The drop time is a divisor below and in dropBeat, so a zero must not get past this point.
    if (minutes[0] < 1.0) {
        message = "-p " + kind + " needs a drop of at least 1 minute";
        return false;
    }
    p.form_ = w.form == '@' ? GeneratedProgram::ToneForm::isochronic
              : w.form == 'M' ? GeneratedProgram::ToneForm::monaural
                              : GeneratedProgram::ToneForm::binaural;
    p.sliding_ = w.sliding;
    p.stepSeconds_ = w.shortSteps ? 60.0 : 180.0;
    p.beatStart_ = w.beatStart;
    p.beatEnd_ = w.target;
    p.dropMinutes_ = minutes[0];
    // The hold time counts only with '+' in the word, and the wake time only with '^', even if the
    // time word gives all three.
    const double hold = w.hold ? minutes[1] : 0.0;
    p.spanMinutes_ = minutes[0] + hold;
    p.wakeMinutes_ = w.wake ? minutes[2] : 0.0;
    p.carrierStart_ = base + kCarrierLift;
    // The hold continues the drop's slope of 5 Hz per drop length. At level 0 with 30 minutes of
    // each, the carrier goes from 205 through 200 after the drop to 195 after the hold.
    p.carrierEnd_ = w.hold ? base - kCarrierLift * hold / minutes[0] : base;
    // Subtracting a second stops an exact multiple from gaining a step: 30 minutes at 180 seconds
    // gives 1 + floor(1799 / 180) = 10. The minimum of 2 protects the division by beatSteps_ - 1
    // in steppedAt.
    p.beatSteps_ = std::max(2, 1 + static_cast<int>(std::floor((60.0 * minutes[0] - 1.0) / p.stepSeconds_)));
    p.sigmoidL_ = w.l;
    p.sigmoidH_ = w.h;
    const double half = minutes[0] / 2;
    const double low = std::tanh(w.l * (-half - w.h)), high = std::tanh(w.l * (half - w.h));
    // Equal values at both ends would make the division for alpha_ one by zero.
    if (p.shape_ == Shape::sigmoid && high == low) {
        message = "-p sigmoid with :l=0 makes no curve";
        return false;
    }
    // Solves for the two ends of the curve. From 10 to 2.5 Hz over 30 minutes with the default l
    // and h, low and high are about -0.954 and 0.954, so alpha_ is about -3.93 and beta_ 6.25, the
    // beat halfway.
    p.alpha_ = p.shape_ == Shape::sigmoid ? (p.beatEnd_ - p.beatStart_) / (high - low) : 0.0;
    p.beta_ = p.beatStart_ - p.alpha_ * low;
    // A muted tone counts as amplitude 0 for the soundscape too, which then gets the whole of full
    // scale unless the words give their own mix.
    const double amplitude = w.muted ? 0.0 : w.amplitude;
    p.amplitude_ = amplitude / 100.0;
    return readExtras(words, next, file, amplitude, p.extras_, message);
}

}  // namespace program
