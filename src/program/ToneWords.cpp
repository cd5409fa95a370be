// The words of a tone-set definition: every kind of voice the format has,
// one a position, then the set's normalisation and the -c limit.

#include "program/SequenceFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace program::detail {

namespace {

using voices::Kind;
using voices::Wave;

// ASCII digits whatever the locale, and well defined for negative chars, which std::isdigit is
// not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsWith(std::string_view word, std::string_view prefix) { return word.substr(0, prefix.size()) == prefix; }

// Folds A-Z only; other bytes, UTF-8 included, pass unchanged.
std::string lowered(std::string_view word) {
    std::string text(word);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<Wave> waveNamed(std::string_view name) {
    const std::string low = lowered(name);
    if (low == "sine") return Wave::sine;
    if (low == "square") return Wave::square;
    if (low == "triangle") return Wave::triangle;
    if (low == "sawtooth") return Wave::sawtooth;
    return std::nullopt;
}

// "waveNN" -> NN
std::optional<int> tableNamed(std::string_view name) {
    // Exactly two digits, so the result is 0 to 99: wave07 gives 7, while wave7 and Wave07 are not
    // table names.
    if (name.size() != 6 || !startsWith(name, "wave") || !isDigit(name[4]) || !isDigit(name[5])) return std::nullopt;
    return (name[4] - '0') * 10 + (name[5] - '0');
}

// A number with an optional sign in front.
std::optional<double> readSigned(std::string_view text) {
    // One sign at most: the remainder goes to readNumber(), which takes none, so --5 and a lone -
    // give nothing.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const auto value = readNumber(text);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

// The forms newer players wrote, which mean something else (or nothing) here.
bool isNewerSyntax(std::string_view word) {
    // Only the start of the word is tested, before any prefix is split off. A digit must follow
    // spin, so spin2 is refused here while spin:300+4/50 goes on.
    const std::string low = lowered(word);
    if (startsWith(low, "custom") || startsWith(low, "noise") || startsWith(low, "orbitbeat") ||
        startsWith(low, "mixam"))
        return true;
    return startsWith(low, "spin") && low.size() > 4 && isDigit(low[4]);
}

// Reads one word, with a fresh reader for each. read() strips the prefixes into voice_, spinKind_
// and mixEffect_, and these choose which reader gets the rest. That reader either returns false
// with the message set or passes finished voices to add(). The word is held as a view, so its text
// must outlive the reader.
class VoiceReader {
public:
    VoiceReader(const SequenceFile& file, std::string_view word, std::string& message)
        : file_(file), word_(word), message_(message) {}

    // Fills `out` with one voice, or two for a monaural tone.
    bool read(bool monaural, std::vector<SetVoice>& out) {
        // A lone - still takes a position in the set, filled by a default SetVoice.
        if (word_ == "-") return add(out, {});
        if (isNewerSyntax(word_)) return fail(quoted(word_) + " is newer syntax that is not supported");
        // Holds until a waveform prefix replaces it in readPrefixes().
        voice_.wave = file_.options.defaultWave;
        std::string_view rest = word_;
        if (!readPrefixes(rest)) return false;
        if (spinKind_) return readSpin(rest, out);
        if (mixEffect_) return readMixEffect(rest, out);
        return readBody(rest, monaural, out);
    }

private:
    bool fail(std::string message) {
        message_ = std::move(message);
        return false;
    }
    bool malformed(std::string_view expected) { return fail("malformed " + quoted(word_) + ": expected " + std::string(expected)); }

    // Stamps the word as written on the voice, for messages made once the whole set is read, as in
    // checkMixEffects(). It returns true so that callers can end with it.
    bool add(std::vector<SetVoice>& out, SetVoice voice) {
        voice.word = word_;
        out.push_back(std::move(voice));
        return true;
    }

    // sine: square: ... waveNN: spin: bspin: wspin: mixspin: mixpulse: mixbeat:
    bool readPrefixes(std::string_view& rest) {
        bool waved = false;
        // Takes prefixes off the front until no colon is left, so a waveform and a table may come
        // in either order, one of each. square:wave03:200+10/50 leaves 200+10/50 in rest.
        for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
            const std::string_view prefix = rest.substr(0, colon);
            rest.remove_prefix(colon + 1);
            if (const auto wave = waveNamed(prefix)) {
                if (waved) return fail("two waveform prefixes in " + quoted(word_) + "; a voice has one");
                waved = true;
                voice_.wave = *wave;
            } else if (const auto table = tableNamed(prefix)) {
                if (voice_.table != voices::kNoTable) return fail("two wave tables in " + quoted(word_));
                // The file must have recorded the table's line before this word is read, or the
                // table counts as undefined.
                if (!file_.tableLine[static_cast<std::size_t>(*table)])
                    return fail(std::string(prefix) + " in " + quoted(word_) + " is not defined before this set");
                voice_.table = *table;
            } else if (!readKindPrefix(lowered(prefix))) {
                return fail("unknown tone " + quoted(word_));
            }
            // A spin or mix prefix ends the prefixes: the rest must be its numbers, and a further
            // colon fails there as malformed.
            if (spinKind_ || mixEffect_) return true;
        }
        return true;
    }

    // mixspin is kept with the spins because it takes the same W+F/A numbers, though isMixEffect()
    // counts it among the mix effects.
    bool readKindPrefix(const std::string& prefix) {
        if (prefix == "spin") spinKind_ = Kind::spin;
        else if (prefix == "bspin") spinKind_ = Kind::brownSpin;
        else if (prefix == "wspin") spinKind_ = Kind::whiteSpin;
        else if (prefix == "mixspin") spinKind_ = Kind::mixSpin;
        else if (prefix == "mixpulse") mixEffect_ = Kind::mixPulse;
        else if (prefix == "mixbeat") mixEffect_ = Kind::mixBeat;
        else return false;
        return true;
    }

    // "X/A" -> X and A.
    bool splitAmplitude(std::string_view text, std::string_view& head, double& amplitude) {
        // Cuts at the first slash; a second one lands in the amplitude and fails there.
        // readNumber() takes no sign, so the amplitude cannot be negative. On false, head and
        // amplitude are left as they were.
        const std::size_t slash = text.find('/');
        if (slash == std::string_view::npos) return false;
        const auto value = readNumber(text.substr(slash + 1));
        if (!value) return false;
        head = text.substr(0, slash);
        amplitude = *value;
        return true;
    }

    // Tests the upper end only, since splitAmplitude() lets no negative value through.
    bool checkAmplitude(double amplitude) {
        if (amplitude <= kFullScaleAmplitude) return true;
        return fail("amplitude " + number(amplitude) + " in " + quoted(word_) + " is beyond 0-100");
    }

    bool noTable(std::string_view what) {
        if (voice_.table == voices::kNoTable) return true;
        return fail("a wave table shapes binaural and plain tones only, not " + std::string(what) + " " + quoted(word_));
    }

    // W+F/A (or W-F/A): width in microseconds, spin rate in Hz.
    bool readSpin(std::string_view rest, std::vector<SetVoice>& out) {
        std::string_view head;
        double amplitude = 0.0;
        // The search starts at index 1 so that a sign on the width is not taken for the separator:
        // -300+4.2/80 splits into -300 and +4.2, the rate keeping its sign.
        const std::size_t sign = splitAmplitude(rest, head, amplitude) ? head.find_first_of("+-", 1) : std::string_view::npos;
        const auto width = sign == std::string_view::npos ? std::nullopt : readSigned(head.substr(0, sign));
        const auto rate = sign == std::string_view::npos ? std::nullopt : readSigned(head.substr(sign));
        if (!width || !rate) return malformed("W+F/A after the spin prefix");
        if (!checkAmplitude(amplitude) || !noTable("spinning noise")) return false;
        // The width goes where a tone has its carrier and the rate where it has its beat, so code
        // that reads those fields must look at the kind first.
        voice_ = {*spinKind_, voice_.wave, voices::kNoTable, *width, *rate, amplitude, {}};
        return add(out, voice_);
    }

    // mixpulse:P/A, mixbeat:B/A
    bool readMixEffect(std::string_view rest, std::vector<SetVoice>& out) {
        std::string_view head;
        double amplitude = 0.0;
        const auto hertz = splitAmplitude(rest, head, amplitude) ? readSigned(head) : std::nullopt;
        if (!hertz) return malformed(*mixEffect_ == Kind::mixPulse ? "mixpulse:P/A" : "mixbeat:B/A");
        if (!checkAmplitude(amplitude) || !noTable("a mix effect")) return false;
        // The rate takes the beat's place with no carrier, and the wave is sine whatever prefix or
        // default was in force.
        voice_ = {*mixEffect_, Wave::sine, voices::kNoTable, 0.0, *hertz, amplitude, {}};
        return add(out, voice_);
    }

    // For voices with nothing but a level, such as pink/40. A waveform prefix is accepted and
    // dropped; a table prefix is refused.
    bool readLevelOnly(Kind kind, std::string_view rest, std::vector<SetVoice>& out) {
        std::string_view head;
        double amplitude = 0.0;
        if (!splitAmplitude(rest, head, amplitude)) return malformed(lowered(rest) + "/A");
        if (!checkAmplitude(amplitude) || !noTable(head)) return false;
        return add(out, {kind, Wave::sine, voices::kNoTable, 0.0, 0.0, amplitude, {}});
    }

    bool readBody(std::string_view rest, bool monaural, std::vector<SetVoice>& out) {
        // Only the part before the slash is compared, in small letters, so Pink/40 is pink. bell
        // is matched by its start because its frequency follows directly.
        const std::string low = lowered(rest.substr(0, rest.find('/')));
        if (low == "pink") return readLevelOnly(Kind::pink, rest, out);
        if (low == "white") return readLevelOnly(Kind::white, rest, out);
        if (low == "brown") return readLevelOnly(Kind::brown, rest, out);
        if (low == "mix") return readLevelOnly(Kind::mix, rest, out);
        if (startsWith(low, "bell")) return readBell(rest.substr(4), out);
        // A tone must begin with a digit, so a signed carrier ends as an unknown tone.
        if (!rest.empty() && isDigit(rest.front())) return readTone(rest, monaural, out);
        return fail("unknown tone " + quoted(word_));
    }

    // A tone at amplitude 0 on a 0 Hz carrier is an author's placeholder: it plays nothing.
    static bool isPlaceholder(double carrier, double amplitude) { return carrier == 0.0 && amplitude == 0.0; }

    bool readBell(std::string_view rest, std::vector<SetVoice>& out) {
        std::string_view head;
        double amplitude = 0.0;
        const auto hertz = splitAmplitude(rest, head, amplitude) ? readSigned(head) : std::nullopt;
        if (!hertz) return malformed("bell+F/A");
        if (!checkAmplitude(amplitude) || !noTable("a bell")) return false;
        // Tested before the 0 Hz refusal, so bell+0/0 becomes a silent voice where bell+0/20 is an
        // error.
        if (isPlaceholder(*hertz, amplitude)) return add(out, {});
        if (*hertz == 0.0) return fail("bell " + quoted(word_) + " rings at 0 Hz");
        // A minus sign only inverts the phase, which nothing hears on its own.
        return add(out, {Kind::bell, voice_.wave, voices::kNoTable, std::fabs(*hertz), 0.0, amplitude, {}});
    }

    // C+B/A, C-B/A, C/A, C@P/A, and CMB/A where monaural tones are allowed.
    bool readTone(std::string_view rest, bool monaural, std::vector<SetVoice>& out) {
        std::string_view head;
        double amplitude = 0.0;
        if (!splitAmplitude(rest, head, amplitude)) return malformed("C+B/A, C-B/A, C/A or C@P/A");
        // Splits the carrier from the second number; with no mark, substr() takes the whole head
        // as carrier and the beat is 0. M must be a capital, as head is not lowered.
        const std::size_t mark = head.find_first_of("+-@M");
        const auto carrier = readNumber(head.substr(0, mark));
        // Only a pulse rate may carry a sign of its own, which means nothing.
        const bool pulse = mark != std::string_view::npos && head[mark] == '@';
        const auto second = mark == std::string_view::npos ? std::optional<double>(0.0)
                            : pulse                        ? readSigned(head.substr(mark + 1))
                                                           : readNumber(head.substr(mark + 1));
        if (!carrier || !second) return malformed("C+B/A, C-B/A, C/A or C@P/A");
        if (!checkAmplitude(amplitude)) return false;
        // Comes before the frequency checks, so 0+10/0 is silence rather than an ear below 0 Hz.
        if (isPlaceholder(*carrier, amplitude)) return add(out, {});
        const char kind = mark == std::string_view::npos ? '+' : head[mark];
        if (kind == '@') return addIsochronic(*carrier, std::fabs(*second), amplitude, out);
        if (kind == 'M') return addMonaural(*carrier, std::fabs(*second), amplitude, monaural, out);
        const double beat = kind == '-' ? -*second : *second;
        // Each ear lies half the beat from the carrier: 4+10/50 would need 4 - 5 = -1 Hz and
        // fails, while 5+10/50 reaches exactly 0 and passes.
        if (*carrier - std::fabs(beat) / 2 < 0.0)
            return fail("tone " + quoted(word_) + " puts an ear below 0 Hz");
        return add(out, {Kind::tone, voice_.wave, voice_.table, *carrier, beat, amplitude, {}});
    }

    // A zero carrier at amplitude 0 does not get this far: readTone() has already turned it into
    // silence.
    bool addIsochronic(double carrier, double pulse, double amplitude, std::vector<SetVoice>& out) {
        if (carrier <= 0.0) return fail("isochronic tone " + quoted(word_) + " needs a carrier above 0 Hz");
        if (!noTable("an isochronic tone")) return false;
        return add(out, {Kind::isochronic, voice_.wave, voices::kNoTable, carrier, pulse, amplitude, {}});
    }

    // Both ears hear both tones; the pair peaks at A, as one tone would.
    bool addMonaural(double carrier, double beat, double amplitude, bool allowed, std::vector<SetVoice>& out) {
        if (!allowed) return fail("monaural tone " + quoted(word_) + " is not supported in a set (only after -i and -p)");
        if (carrier - beat / 2 < 0.0) return fail("tone " + quoted(word_) + " puts a tone below 0 Hz");
        if (!noTable("a monaural tone")) return false;
        // 200M10/50 becomes tones at 195 and 205 Hz with amplitude 25 each and no beat. As two
        // voices it takes two of the set's positions.
        add(out, {Kind::tone, voice_.wave, voices::kNoTable, carrier - beat / 2, 0.0, amplitude / 2, {}});
        return add(out, {Kind::tone, voice_.wave, voices::kNoTable, carrier + beat / 2, 0.0, amplitude / 2, {}});
    }

    const SequenceFile& file_;
    std::string_view word_;
    std::string& message_;
    SetVoice voice_;
    // At most one of spinKind_ and mixEffect_ is set, because readPrefixes() stops at the first.
    std::optional<Kind> spinKind_;
    std::optional<Kind> mixEffect_;
};

// Kind::mix is not among them, so the soundscape's own amplitude counts in the sums below while
// its effects do not.
bool isMixEffect(Kind kind) { return kind == Kind::mixSpin || kind == Kind::mixPulse || kind == Kind::mixBeat; }

// The -c factor at one ear frequency: straight lines between the points, the ends held.
double boostAt(const std::vector<voices::BoostPoint>& boost, double hertz) {
    if (boost.empty()) return 1.0;
    if (hertz <= boost.front().hertz) return boost.front().factor;
    // The points must rise in frequency. Between 100 Hz at 1.0 and 200 Hz at 2.0, 150 Hz gives 1.0
    // + 1.0 * 50 / 100 = 1.5. Two points at one frequency cause no division by zero, as a value
    // above the first is above the second too.
    for (std::size_t i = 1; i < boost.size(); ++i) {
        const voices::BoostPoint &a = boost[i - 1], &b = boost[i];
        if (hertz <= b.hertz) return a.factor + (b.factor - a.factor) * (hertz - a.hertz) / (b.hertz - a.hertz);
    }
    return boost.back().factor;
}

// The ears sit half a beat either side of the carrier and may get different factors; the larger
// one counts, so the limit holds for both.
double boostOf(const std::vector<voices::BoostPoint>& boost, const SetVoice& voice) {
    return std::max(boostAt(boost, voice.carrierHz + voice.beatHz / 2), boostAt(boost, voice.carrierHz - voice.beatHz / 2));
}

// Over 100 in all, every voice but the mix effects is scaled by 100/sum; the
// product first, so a voice that is the whole sum lands on 100 exactly.
void normalise(ToneSet& set) {
    // 80 and 70 sum to 150 and become about 53.3 and 46.7. A sum of 100 or less returns early, so
    // quiet sets are not raised.
    double sum = 0.0;
    for (const SetVoice& voice : set.voices)
        if (!isMixEffect(voice.kind)) sum += voice.amplitude;
    if (sum <= kFullScaleAmplitude) return;
    for (SetVoice& voice : set.voices)
        if (!isMixEffect(voice.kind)) voice.amplitude = voice.amplitude * kFullScaleAmplitude / sum;
}

// Boosted tones that would pass full scale with the rest are limited to 100
// together first; the other voices share what is left.
void limitBoost(ToneSet& set, const std::vector<voices::BoostPoint>& boost) {
    double tones = 0.0, others = 0.0;
    for (const SetVoice& voice : set.voices) {
        if (voice.kind == Kind::tone) tones += voice.amplitude * boostOf(boost, voice);
        else if (!isMixEffect(voice.kind)) others += voice.amplitude;
    }
    if (tones + others <= kFullScaleAmplitude) return;
    // A tone of 60 boosted by 2 counts as 120: it is scaled to 50, which boosts to 100, and
    // nothing is left for the others. A tone of 40 boosted by 2 counts as 80 and stays, so pink at
    // 40 is halved to fit the 20 left. The stored amplitudes remain unboosted.
    const double toneScale = tones > kFullScaleAmplitude ? kFullScaleAmplitude / tones : 1.0;
    const double left = kFullScaleAmplitude - std::min(tones, kFullScaleAmplitude);
    // With no other voices there is nothing to divide by, so the scale stays 1.
    const double otherScale = others > 0.0 ? left / others : 1.0;
    for (SetVoice& voice : set.voices) {
        if (voice.kind == Kind::tone) voice.amplitude *= toneScale;
        else if (!isMixEffect(voice.kind)) voice.amplitude *= otherScale;
    }
}

bool checkMixEffects(const ToneSet& set, std::string& message) {
    for (const SetVoice& voice : set.voices) {
        if (!isMixEffect(voice.kind) || set.hasMix) continue;
        message = quoted(voice.word) + " works on the soundscape's mix/ voice, and this set has none";
        return false;
    }
    return true;
}

}  // namespace

std::optional<double> readNumber(std::string_view text) {
    // The shape is checked by hand first, because from_chars() would also take 1e3, inf and a
    // minus sign. A point needs digits on both sides: 5 and 0.5 pass, 5. and .5 do not.
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == 0) return std::nullopt;
    if (i < text.size()) {
        if (text[i] != '.') return std::nullopt;
        std::size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j == i + 1 || j != text.size()) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for a double to hold in range come back as an error and give nothing.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A tone at 200 Hz with a beat of -10 gives 205. An isochronic tone's beatHz is a pulse rate and
// adds no pitch, and a spin keeps a width in carrierHz, so it falls to 0 with the rest.
double highestEarHz(const SetVoice& voice) {
    switch (voice.kind) {
    case Kind::tone: return voice.carrierHz + std::fabs(voice.beatHz) / 2;
    case Kind::isochronic:
    case Kind::bell: return voice.carrierHz;
    default: return 0.0;
    }
}

// Appends the words' voices to the set in the order written. On false, message is set and the set
// may be partly filled.
bool readToneSet(const std::vector<std::string_view>& words, const SequenceFile& file, bool monaural, ToneSet& set,
                 std::string& message) {
    if (words.empty()) {
        message = "set " + quoted(set.name) + " has nothing in it; write - for silence";
        return false;
    }
    for (std::string_view word : words) {
        if (!VoiceReader(file, word, message).read(monaural, set.voices)) return false;
        if (set.voices.size() <= voices::kPositions) continue;
        message = "more than 16 voices in one set (" + quoted(word) + " is the 17th); a set holds 16";
        return false;
    }
    // Settled only after the last word, so a mix effect may be written before the mix/ voice it
    // works on.
    for (const SetVoice& voice : set.voices) set.hasMix = set.hasMix || voice.kind == Kind::mix;
    if (!checkMixEffects(set, message)) return false;
    // Without normalisation the amplitudes stay as written, and the boost limit is skipped too.
    if (!file.options.normalise) return true;
    normalise(set);
    if (!file.bank.boost.empty()) limitBoost(set, file.bank.boost);
    return true;
}

// Bytes outside printable ASCII, and spaces, become ?, so the cut at 40 bytes cannot leave half a
// UTF-8 character in a message.
std::string quoted(std::string_view word) {
    constexpr std::size_t kLongest = 40;
    std::string text = "'";
    for (char c : word.substr(0, kLongest)) text += (c > ' ' && c < 127) ? c : '?';
    if (word.size() > kLongest) text += "...";
    return text + "'";
}

}  // namespace program::detail
