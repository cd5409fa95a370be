// Option lines: what a player rendering from the first line honours,
// accepts and ignores, or refuses.

#include "program/OptionWords.h"

#include <algorithm>
#include <cmath>

namespace program::detail {

namespace {

// ASCII letters alone count, whatever the locale, so a word such as "-5" is refused as an option.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// key=value pairs joined by `separator`; an empty word has none.
template <typename Take>
bool forEachPair(std::string_view word, char separator, Take&& take) {
    // With "s=0.2:d=0.5" and ':' the first pass ends at 5 and hands over "s" and "0.2"; the next
    // starts at 6 and runs to the word's end, 11. There pos becomes 12, past the size, and the
    // loop stops.
    for (std::size_t pos = 0; pos < word.size();) {
        const std::size_t end = std::min(word.find(separator, pos), word.size());
        const std::string_view pair = word.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || !take(pair.substr(0, equals), pair.substr(equals + 1))) return false;
        if (end + 1 == word.size()) return false;  // a separator with nothing after it
        pos = end + 1;
    }
    return true;
}

// Walks one line with i_ as a cursor shared by run() and the helpers that take values: whoever
// consumes the next word advances i_, so run() does not read it as an option. Settings go into the
// caller's file as they are read, so those before a failing option stay set. The reader keeps
// references, so words, file and message must outlive it.
class OptionReader {
public:
    OptionReader(const std::vector<std::string_view>& words, int line, SequenceFile& file, std::string& message)
        : words_(words), line_(line), file_(file), options_(file.options), message_(message) {}

    bool run() {
        // The limit covers the whole line, words handed to -i or -p included: 32 pass, 33 are
        // refused before an option is read.
        if (words_.size() > kMaxOptionWords)
            return fail("more than " + std::to_string(kMaxOptionWords) + " words on one option line");
        for (i_ = 0; i_ < words_.size() && !restTaken_; ++i_)
            if (!readWord(words_[i_])) return false;
        return true;
    }

private:
    bool fail(std::string message) {
        message_ = std::move(message);
        return false;
    }

    bool readWord(std::string_view word) {
        if (word == "--looper") return ignoreValue(true), true;
        if (word.size() < 2 || word[0] != '-' || !isLetter(word[1]))
            return fail("option " + quoted(word) + " is not supported");
        // Letters may share a word: "-SE" sets both flags in two passes. A letter that takes a
        // value sets tookWord, which ends the word, since what was left of it was the value.
        for (std::size_t j = 1; j < word.size() && !restTaken_; ++j) {
            bool tookWord = false;
            if (!readLetter(word, j, tookWord)) return false;
            if (tookWord) break;
        }
        return true;
    }

    // The value of the letter at `j`: the rest of its word, or the next word.
    std::string_view valueAfter(std::string_view word, std::size_t j) {
        // In "-L1:00" the value is "1:00"; after a bare "-L" it is the next word, even one
        // starting with '-'. At the end of the line the result is empty, and the caller decides
        // what that means.
        if (j + 1 < word.size()) return word.substr(j + 1);
        return i_ + 1 < words_.size() ? words_[++i_] : std::string_view{};
    }
    // A value that may be left out: taken only where `looksLikeOne` says so.
    std::string_view optionalValue(std::string_view word, std::size_t j, bool (*looksLikeOne)(std::string_view)) {
        // Text joined to the letter is taken without the test, so "-Ixyz" reaches the pair reader
        // and fails there. The test applies to the next word alone, which is left for run() when
        // it does not match.
        if (j + 1 < word.size()) return word.substr(j + 1);
        if (i_ + 1 < words_.size() && looksLikeOne(words_[i_ + 1])) return words_[++i_];
        return {};
    }
    static bool hasEquals(std::string_view w) { return w.find('=') != std::string_view::npos; }
    static bool notAnOption(std::string_view w) { return w.front() != '-'; }

    // Output and device settings mean nothing here; whatever value follows goes with them.
    void ignoreValue(bool lastLetter) {
        if (lastLetter && i_ + 1 < words_.size() && notAnOption(words_[i_ + 1])) ++i_;
    }

    bool readLetter(std::string_view word, std::size_t j, bool& tookWord) {
        const char letter = word[j];
        const std::string name = std::string("-") + letter;
        const bool last = j + 1 == word.size();
        tookWord = true;  // most letters with a value end their word
        switch (letter) {
        case 'S': options_.fromFirstLine = true; tookWord = false; return true;
        case 'E': options_.endAtLastLine = true; tookWord = false; return true;
        case 'Q': tookWord = false; return true;
        case 'N':
            options_.normalise = false;
            file_.bank.normalised = false;  // the bank then leaves boosted tones unlimited too
            tookWord = false;
            return true;
        case 'L': return readLength(valueAfter(word, j));
        case 'q': return readSpeed(valueAfter(word, j));
        case 'F': return readFade(valueAfter(word, j));
        case 'V': return readVolume(valueAfter(word, j));
        case 'w': return readWave(valueAfter(word, j));
        case 'I': return readIsochronic(optionalValue(word, j, hasEquals));
        case 'c': return readBoost(valueAfter(word, j));
        case 'm': return readSoundscape(valueAfter(word, j));
        case 'A': return readModulation(optionalValue(word, j, hasEquals));
        case 'i': return takeRest(word, j, options_.immediate, options_.immediateLine, "-i");
        case 'p': return takeRest(word, j, options_.generator, options_.generatorLine, "-p");
        // These need a value, so the next word goes with them whatever it looks like; otherwise it
        // would be read as an option.
        case 'T': case 'r': case 'R': case 'b': case 'o': case 'd': case 'B': case 'K': case 'J':
            valueAfter(word, j);
            return true;
        case 'O': case 'W': case 'X': case 'U': case 'Z': case 'M': case 'H':
            ignoreValue(last);
            tookWord = false;
            return true;
        case 'D': case 'P': case 'G': case 'h':
            return fail("option " + name + " shows, plots or explains instead of playing: the file does not play");
        default: return fail("option " + name + " is not supported");
        }
    }

    bool readLength(std::string_view value) {
        const auto seconds = readDuration(value);
        if (!seconds) return fail("-L takes a length hh:mm[:ss], not " + quoted(value));
        if (*seconds == 0) return fail("-L " + std::string(value) + ": the length must be above zero");
        // The length lives in the file's options, so a second -L is refused on a later line of the
        // same file too.
        if (options_.lengthSeconds) return fail("-L given twice");
        options_.lengthSeconds = seconds;
        return true;
    }

    bool readSpeed(std::string_view value) {
        const auto speed = readNumber(value);
        if (!speed || *speed <= 0.0) return fail("-q takes a speed, not " + quoted(value));
        if (*speed != 1.0)
            return fail("-q " + std::string(value) + " runs time faster than the sound, which is not supported");
        return true;
    }

    bool readFade(std::string_view value) {
        const auto ms = readNumber(value);
        if (!ms || *ms != std::floor(*ms)) return fail("-F takes a fade in whole milliseconds, not " + quoted(value));
        options_.fadeSeconds = *ms / 1000.0;
        return true;
    }

    bool readVolume(std::string_view value) {
        const auto volume = readNumber(value);
        // The range is tested after rounding, so 100.4 counts as 100 and is stored as 1.0, while
        // 100.5 rounds to 101 and is refused.
        if (!volume || std::round(*volume) > 100.0) return fail("-V takes a volume 0-100, not " + quoted(value));
        file_.bank.volume = std::round(*volume) / 100.0;
        return true;
    }

    bool readWave(std::string_view value) {
        static constexpr std::pair<std::string_view, voices::Wave> kWaves[] = {
            {"sine", voices::Wave::sine}, {"square", voices::Wave::square},
            {"triangle", voices::Wave::triangle}, {"sawtooth", voices::Wave::sawtooth}};
        for (const auto& [name, wave] : kWaves)
            if (value == name) return options_.defaultWave = wave, true;
        return fail("-w takes sine, square, triangle or sawtooth, not " + quoted(value));
    }

    bool readIsochronic(std::string_view word) {
        // A reference into the bank, so keys left out keep what it already held, and a second -I
        // changes just the keys it names. A bare -I has no pairs and leaves the envelope as it
        // was.
        voices::IsochronicEnvelope& e = file_.bank.isochronic;
        const bool read = forEachPair(word, ':', [&](std::string_view key, std::string_view text) {
            const auto value = readNumber(text);
            if (!value) return false;
            if (key == "s") e.start = *value;
            else if (key == "d") e.duty = *value;
            else if (key == "a") e.attack = *value;
            else if (key == "r") e.release = *value;
            else if (key == "e" && *value == std::floor(*value) && *value <= 3) e.edge = static_cast<int>(*value);
            else return false;
            return true;
        });
        if (!read) return fail("-I takes s=, d=, a=, r= and e= joined by ':', not " + quoted(word));
        // Ranges are checked once all pairs are in, because a and r limit each other and may come
        // in either order: a=0.6:r=0.5 fails on the sum 1.1, though both are within 0 to 1.
        if (e.start >= 1.0 || e.duty <= 0.0 || e.duty > 1.0 || e.attack > 1.0 || e.release > 1.0 ||
            e.attack + e.release > 1.0)
            return fail("-I " + quoted(word) + ": s is 0 to below 1, d above 0 to 1, a and r 0 to 1 with a+r at most 1");
        return true;
    }

    bool readBoost(std::string_view word) {
        std::vector<voices::BoostPoint> points;
        const bool read = forEachPair(word, ',', [&](std::string_view key, std::string_view text) {
            const auto hertz = readNumber(key), factor = readNumber(text);
            if (!hertz || !factor) return false;
            points.push_back({*hertz, *factor});
            return true;
        });
        if (!read || points.empty()) return fail("-c takes f=a pairs joined by ',', not " + quoted(word));
        // Sorting puts equal frequencies side by side, so the next loop finds a repeat by
        // comparing neighbours: 400=1,100=2,400=3 becomes 100, 400, 400 and is refused.
        std::stable_sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.hertz < b.hertz; });
        for (std::size_t k = 1; k < points.size(); ++k)
            if (points[k].hertz == points[k - 1].hertz) return fail("-c gives " + number(points[k].hertz) + " Hz twice");
        file_.bank.boost = std::move(points);
        return true;
    }

    // A "#N" looper section is for players that cut the file in segments; this one loops it whole.
    bool readSoundscape(std::string_view path) {
        if (path.empty()) return fail("-m takes a sound file");
        // The last '#' counts, and just when digits alone follow it: "rain.ogg#2" loses the
        // suffix, while "take#2b.ogg" and "rain#" stay whole.
        const std::size_t hash = path.rfind('#');
        if (hash != std::string_view::npos && hash + 1 < path.size() &&
            path.find_first_not_of("0123456789", hash + 1) == std::string_view::npos)
            path = path.substr(0, hash);
        options_.soundscape = path;
        return true;
    }

    bool readModulation(std::string_view word) {
        // Starts from the defaults, so unlike -I a second -A replaces the first whole, and a bare
        // -A sets a modulation with default values.
        MixModulation m;
        const bool read = forEachPair(word, ':', [&](std::string_view key, std::string_view text) {
            const auto value = readNumber(text);
            if (!value) return false;
            if (key == "d") m.depth = *value;
            else if (key == "e") m.sharpness = *value;
            else if (key == "k" && *value > 0.0) m.period = *value;
            else if (key == "E") m.endLevel = *value;
            else return false;
            return true;
        });
        if (!read) return fail("-A takes d=, e=, k= and E= joined by ':', not " + quoted(word));
        // Beyond these the soundscape's level would go below silence.
        if (m.depth > 1.0 || m.endLevel > 1.0) return fail("-A " + quoted(word) + ": d and E are 0 to 1");
        options_.mixModulation = m;
        return true;
    }

    bool takeRest(std::string_view word, std::size_t j, std::vector<std::string>& into, int& line, const char* name) {
        // One guard serves both lists: a file that already holds -i or -p words refuses either, on
        // this line or a later one. So `into` is empty here, and the emptiness test below speaks
        // for this option alone.
        if (!options_.immediate.empty() || !options_.generator.empty())
            return fail(std::string(name) + " after -i or -p; a file plays one of them");
        // "-pdrop 00ds" gives the words "drop" and "00ds"; words that look like options are taken
        // as they are.
        if (j + 1 < word.size()) into.emplace_back(word.substr(j + 1));
        for (std::size_t k = i_ + 1; k < words_.size(); ++k) into.emplace_back(words_[k]);
        if (into.empty()) return fail(std::string(name) + " needs what to play after it");
        line = line_;
        // Stops run(), which would otherwise read the same words again as options.
        restTaken_ = true;
        return true;
    }

    const std::vector<std::string_view>& words_;
    const int line_;
    SequenceFile& file_;
    Options& options_;
    std::string& message_;
    std::size_t i_ = 0;
    bool restTaken_ = false;
};

}  // namespace

bool readOptionLine(const std::vector<std::string_view>& words, int line, SequenceFile& file, std::string& message) {
    return OptionReader(words, line, file, message).run();
}

}  // namespace program::detail
