// Words both ways for the editor's document. Reading leans on the player's
// own reader wherever it can, so the document never accepts a word the
// player would refuse; writing spells each word the way the format page does.

#include "program/DocumentWords.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace program::detail {

namespace {

using voices::Kind;
using voices::Wave;

// Plain ASCII ranges, so the answer does not depend on the locale and a negative char is simply no
// match.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lowered(std::string_view word) {
    std::string text(word);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Read in both directions, by waveNamed and by waveName, so a waveform added here can be read and
// written alike. Names must be lower case, because waveNamed lowers the word before it compares.
constexpr std::pair<std::string_view, Wave> kWaves[] = {
    {"sine", Wave::sine}, {"square", Wave::square}, {"triangle", Wave::triangle}, {"sawtooth", Wave::sawtooth}};

std::optional<Wave> waveNamed(std::string_view name) {
    const std::string low = lowered(name);
    for (const auto& [text, wave] : kWaves)
        if (low == text) return wave;
    return std::nullopt;
}

std::string_view waveName(Wave wave) {
    for (const auto& [text, w] : kWaves)
        if (w == wave) return text;
    // Reached only for a wave that kWaves does not list.
    return "sine";
}

// The waveform prefix a word has written, if any.
std::optional<Wave> writtenWave(std::string_view word) {
    // Tries each part that ends in a colon, from the left: in "wave01:square:200" the part
    // "wave01" names no waveform and is dropped, then "square" matches. A prefix such as "spin:"
    // is passed over the same way.
    for (std::size_t colon; (colon = word.find(':')) != std::string_view::npos; word.remove_prefix(colon + 1))
        if (const auto wave = waveNamed(word.substr(0, colon))) return wave;
    return std::nullopt;
}

// Two digits at least, not at most: 7 gives "07" and 123 gives "123". The buffer has room for any
// 64-bit value with its sign.
std::string twoDigits(std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

// Hours are not wrapped at a day, and seconds appear only when there are some: 5400 gives "01:30",
// 5415 gives "01:30:15" and 90000 gives "25:00".
std::string durationWord(std::int64_t seconds) {
    std::string text = twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
    if (seconds % 60) text += ":" + twoDigits(seconds % 60);
    return text;
}

// The sign comes from a comparison, so negative zero is written "0" and not "-0".
std::string signedDecimal(double value) { return (value < 0 ? "-" : "") + decimal(std::fabs(value)); }
// "+B" or "-B": the sign always written.
std::string withSign(double value) { return (std::signbit(value) && value != 0.0 ? "-" : "+") + decimal(std::fabs(value)); }

std::string_view kindPrefix(Kind kind) {
    switch (kind) {
    case Kind::spin: return "spin:";
    case Kind::brownSpin: return "bspin:";
    case Kind::whiteSpin: return "wspin:";
    case Kind::mixSpin: return "mixspin:";
    case Kind::mixPulse: return "mixpulse:";
    case Kind::mixBeat: return "mixbeat:";
    default: return "";
    }
}

std::string_view levelName(Kind kind) {
    switch (kind) {
    case Kind::white: return "white";
    case Kind::pink: return "pink";
    case Kind::brown: return "brown";
    case Kind::mix: return "mix";
    default: return "";
    }
}

// Option letters that take the next word (or the rest of their own) as a value.
bool takesValue(char letter) { return std::string_view("LqFVwcmTrRbodBKJ").find(letter) != std::string_view::npos; }
// Letters whose value is ignored, and taken only when it does not look like an option.
bool takesLooseValue(char letter) { return std::string_view("OWXUZMH").find(letter) != std::string_view::npos; }

// Walks the words once, with i_ as the cursor its methods share: whichever uses up a following
// word advances i_, so run goes on after that word. What can be read lands in the fields of the
// options, and the rest is kept as text in options.other, so it can be written back. The words and
// both outputs are held by reference and must outlive the reader.
class OptionWordReader {
public:
    OptionWordReader(const std::vector<std::string_view>& words, DocumentOptions& options,
                     std::vector<std::string>& generator)
        : words_(words), options_(options), generator_(generator) {}

    void run() {
        for (i_ = 0; i_ < words_.size() && !restTaken_; ++i_) readWord(words_[i_]);
    }

private:
    // Only looks ahead; a caller that wants the word must advance i_ itself. False at the last
    // word.
    bool nextIs(bool (*test)(std::string_view)) const { return i_ + 1 < words_.size() && test(words_[i_ + 1]); }
    // Needs a word with at least one character.
    static bool notAnOption(std::string_view w) { return w.front() != '-'; }
    static bool hasEquals(std::string_view w) { return w.find('=') != std::string_view::npos; }

    void readWord(std::string_view word) {
        // A word that is not a dash and a letter, such as "-5" or "--looper", is kept whole and
        // never split into letters.
        if (word.size() < 2 || word[0] != '-' || !isLetter(word[1])) {
            options_.other.emplace_back(word);
            if (word == "--looper" && nextIs(notAnOption)) options_.other.emplace_back(words_[++i_]);
            return;
        }
        // Letters may share a word: "-SEV 80" sets both flags, then V takes the next word as its
        // value and ends this one.
        for (std::size_t j = 1; j < word.size() && !restTaken_; ++j)
            if (readLetter(word, j)) return;
    }

    // True when the letter took the rest of its word.
    bool readLetter(std::string_view word, std::size_t j) {
        const char letter = word[j];
        const bool last = j + 1 == word.size();
        // The comma sets the flag and still returns false, so the loop goes on to the next letter
        // of the same word.
        if (letter == 'S') return options_.fromFirstLine = true, false;
        if (letter == 'E') return options_.endAtLastLine = true, false;
        if (letter == 'N') return options_.noNormalise = true, false;
        if (letter == 'p' || letter == 'i') return takeRest(word, j);
        const std::string name = std::string("-") + letter;
        // The value is the rest of the word if there is any, else the next word, even one that
        // starts with a dash. With no next word it stays empty, and readValue then keeps the bare
        // option.
        if (takesValue(letter)) {
            std::string_view value;
            if (!last) value = word.substr(j + 1);
            else if (i_ + 1 < words_.size()) value = words_[++i_];
            readValue(letter, name, value, last);
            return true;
        }
        // For these two the next word is a value only if it holds an '='; otherwise it is left to
        // be read as a word of its own.
        if (letter == 'I' || letter == 'A') {
            if (!last) return options_.other.push_back(name + std::string(word.substr(j + 1))), true;
            options_.other.push_back(name);
            if (nextIs(hasEquals)) options_.other.emplace_back(words_[++i_]);
            return true;
        }
        // A letter without a field is kept as an option word of its own, so letters that shared a
        // word come out separately.
        options_.other.push_back(name);
        if (takesLooseValue(letter) && last && nextIs(notAnOption)) options_.other.emplace_back(words_[++i_]);
        return false;
    }

    // Each branch returns once it has stored a value. One that cannot be read, or whose letter has
    // no field, falls through to the end and is kept as text. The first readable -L holds and
    // later ones are kept as text, while a later -F, -V, -w or -m replaces the earlier value.
    void readValue(char letter, const std::string& name, std::string_view value, bool separate) {
        if (letter == 'L' && !options_.lengthSeconds) {
            if (const auto seconds = readDuration(value)) return void(options_.lengthSeconds = *seconds);
        } else if (letter == 'F') {
            const auto ms = readNumber(value);
            // Only whole milliseconds go into the field: 250.5 would lose its half, so it stays as
            // text. The upper bound keeps the cast within 64 bits.
            if (ms && *ms == std::floor(*ms) && *ms < 1e15) return void(options_.fadeMilliseconds = static_cast<std::int64_t>(*ms));
        } else if (letter == 'V') {
            const auto volume = readNumber(value);
            // Rounded before the check, so 100.4 is taken as 100 while 100.5 becomes 101 and stays
            // as text.
            if (volume && std::round(*volume) <= 100.0) return void(options_.volume = static_cast<int>(std::round(*volume)));
        } else if (letter == 'w') {
            // Spelled out because waveNamed ignores case: "Sine" is kept as text here, not taken
            // as a waveform.
            if (value == "sine" || value == "square" || value == "triangle" || value == "sawtooth")
                return void(options_.wave = waveNamed(value));
        } else if (letter == 'm' && !value.empty()) {
            return void(options_.soundscape = value);
        }
        // Kept in the form it was written, "-q 5" as two words and "-q5" as one.
        if (separate) {
            options_.other.push_back(name);
            if (!value.empty()) options_.other.emplace_back(value);
        } else {
            options_.other.push_back(name + std::string(value));
        }
    }

    // Everything left on the line belongs to this letter, so "-pdrop 00a" and "-p drop 00a" both
    // give the generator "drop" and "00a". The "-i" is stored as a separate word because
    // optionWords looks for exactly that word. Setting restTaken_ then stops both the loop over
    // words and the loop over letters.
    bool takeRest(std::string_view word, std::size_t j) {
        std::vector<std::string> rest;
        if (j + 1 < word.size()) rest.emplace_back(word.substr(j + 1));
        for (std::size_t k = i_ + 1; k < words_.size(); ++k) rest.emplace_back(words_[k]);
        if (word[j] == 'p') {
            generator_ = std::move(rest);
        } else {
            options_.other.emplace_back("-i");
            options_.other.insert(options_.other.end(), rest.begin(), rest.end());
        }
        restTaken_ = true;
        return true;
    }

    const std::vector<std::string_view>& words_;
    DocumentOptions& options_;
    std::vector<std::string>& generator_;
    std::size_t i_ = 0;
    bool restTaken_ = false;
};

// <L|N><target>[s|k][+][^][@|M][/A][:S=b0][:l=][:h=]
bool readDropWord(std::string_view word, GeneratedFields& f, std::string& message) {
    // Copied first, since word is eaten from the front as it is read and the messages should quote
    // all of it.
    const std::string whole = quoted(word);
    auto bad = [&](const char* why) {
        message = "malformed -p word " + whole + ": " + why;
        return false;
    };
    // With N no level is read, so f.level keeps the value it came with.
    if (!word.empty() && word.front() == 'N') {
        f.muted = true;
        word.remove_prefix(1);
    } else {
        const auto level = takeSigned(word);
        if (!level) return bad("expected a level such as 00 or N");
        f.level = *level;
    }
    // The sign of the level itself has already been taken, so this one stands between level and
    // target: "00-a" is mirrored, while in "00+a" the plus is accepted and changes nothing.
    f.mirrored = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    if (word.empty() || word.front() < 'a' || word.front() > 'l') return bad("expected a target letter a to l");
    f.target = word.front();
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '.') {
        std::size_t end = 1;
        while (end < word.size() && isDigit(word[end])) ++end;
        // The text starts at the dot, so a zero is put in front: for "a.5" this reads "0.5". An
        // end of 1 means that no digit followed the dot.
        const auto fraction = readNumber("0" + std::string(word.substr(0, end)));
        if (!fraction || end == 1) return bad("expected digits after the target's '.'");
        f.targetFraction = *fraction;
        word.remove_prefix(end);
    }
    // These letters may come in any order and repeat without harm; of '@' and 'M' the last one
    // counts. A '+' here means hold, unlike the one before the target.
    for (; !word.empty() && std::string_view("sk+^@M").find(word.front()) != std::string_view::npos; word.remove_prefix(1)) {
        switch (word.front()) {
        case 's': f.sliding = true; break;
        case 'k': f.shortSteps = true; break;
        case '+': f.hold = true; break;
        case '^': f.wake = true; break;
        default: f.form = word.front();
        }
    }
    // Amplitude and keys may come in any order, and a later one replaces an earlier one of its
    // kind. Each pass removes what it read, so the loop ends with the word or at the first text
    // that does not fit.
    while (!word.empty()) {
        if (word.front() == '/') {
            word.remove_prefix(1);
            const auto amplitude = takeNumber(word);
            if (!amplitude) return bad("expected an amplitude after '/'");
            f.amplitude = *amplitude;
            continue;
        }
        if (word.size() < 3 || word[0] != ':' || word[2] != '=') return bad("unexpected text");
        const char key = word[1];
        word.remove_prefix(3);
        const auto value = takeSigned(word);
        if (!value) return bad("expected a number after :key=");
        if (key == 'S') f.startBeatHz = *value;
        else if (key == 'l') f.sigmoidL = *value;
        else if (key == 'h') f.sigmoidH = *value;
        else return bad("unexpected :key=");
    }
    return true;
}

// Reads "200+10/50" as carrier 200, sign '+', beat 10 and amplitude 50. Problems are gathered in
// ok and reported once at the end. After a failure the amplitude may already be set, so f is of
// use only when this returns true.
bool readSlideWord(std::string_view word, GeneratedFields& f, std::string& message) {
    const std::string whole = quoted(word);
    const auto carrier = takeNumber(word);
    // A blank stands for a missing sign; it is not among the allowed ones, so the check below
    // refuses it.
    const char sign = word.empty() ? ' ' : word.front();
    if (!word.empty()) word.remove_prefix(1);
    const auto beat = takeNumber(word);
    bool ok = carrier && beat && std::string_view("+-@M").find(sign) != std::string_view::npos;
    if (ok && !word.empty()) {
        ok = word.front() == '/';
        word.remove_prefix(1);
        const auto amplitude = takeNumber(word);
        ok = ok && amplitude && word.empty();
        if (amplitude) f.amplitude = *amplitude;
    }
    if (!ok) {
        message = "malformed -p slide word " + whole + ": expected C+B/A, C-B/A, C@B/A or CMB/A";
        return false;
    }
    f.carrierHz = *carrier;
    f.slideSign = sign;
    f.beatHz = *beat;
    return true;
}

bool readTimes(std::string_view word, GeneratedFields& f, std::string& message) {
    // Skips the leading 't', which the caller has already checked.
    std::string_view rest = word.substr(1);
    // Set before anything is read, so every early return already has its text. It stays set after
    // a success as well, so only the return value tells the two apart.
    message = "malformed -p times " + quoted(word);
    if (f.shape == GeneratedFields::Shape::slide) {
        const auto minutes = readNumber(rest);
        if (!minutes) return false;
        f.slideMinutes = *minutes;
        return true;
    }
    int* fields[] = {&f.dropMinutes, &f.holdMinutes, &f.wakeMinutes};
    for (int k = 0; k < 3; ++k) {
        const auto value = takeNumber(rest);
        // The first two numbers must be followed by a comma and the third must end the word, as in
        // "t30,20,10". The 1e9 limit keeps the cast within an int; a fraction is cut off, so 1.9
        // becomes 1.
        if (!value || *value > 1e9 || (k < 2 ? rest.empty() || rest.front() != ',' : !rest.empty())) return false;
        *fields[k] = static_cast<int>(std::trunc(*value));
        if (k < 2) rest.remove_prefix(1);
    }
    f.timesWritten = true;
    return true;
}

std::string levelWord(double level) {
    // Whole levels under 100 get two digits, 0 as "00" and -5 as "-05"; others, such as 2.5 or
    // 100, are written as plain decimals.
    if (level == std::floor(level) && std::fabs(level) < 100) {
        const auto whole = static_cast<std::int64_t>(std::fabs(level));
        return (level < 0 ? "-" : "") + twoDigits(whole);
    }
    return signedDecimal(level);
}

}  // namespace

// The shortest digits that read back as the same double, never with an exponent: 0.1 gives "0.1".
// Negative zero equals zero and is written "0". The buffer is sized for the extremes, as a number
// near 1e-308 takes over 300 characters.
std::string decimal(double value) {
    if (value == 0.0) return "0";
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc{}) return number(value);
    return std::string(text, end);
}

// "wind-down" passes; "2nd" and an empty word do not. "NOW" passes both this and isTimeWord, so a
// caller that asks both must mind the order.
bool isName(std::string_view word) {
    if (word.empty() || !isLetter(word.front())) return false;
    for (char c : word)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '-') return false;
    return true;
}

bool isTimeWord(std::string_view word) {
    // Looks only at how the word starts, so a true answer does not mean that the time can be read.
    // "NOW" must stand alone or be followed by '+'.
    return !word.empty() && (isDigit(word.front()) || word.front() == '+' || word == "NOW" || word.substr(0, 4) == "NOW+");
}

bool isFadesWord(std::string_view word) {
    return word.size() == 2 && std::string_view("<-=").find(word[0]) != std::string_view::npos &&
           std::string_view(">-=").find(word[1]) != std::string_view::npos;
}

bool readVoiceWords(const std::vector<std::string_view>& words, const SequenceFile& context,
                    std::vector<VoiceFields>& voices, std::string& message) {
    // A scratch file lets readToneSet do the parsing without touching the context. It gets only
    // the default waveform and the table lines, and normalising is switched off.
    SequenceFile raw;
    raw.options.defaultWave = context.options.defaultWave;
    raw.options.normalise = false;
    raw.tableLine = context.tableLine;
    ToneSet set;
    set.name = "set";
    if (!readToneSet(words, raw, false, set, message)) return false;
    // Cleared only once the words have been accepted, so a refused line leaves the caller's voices
    // as they were.
    voices.clear();
    for (std::size_t i = 0; i < set.voices.size(); ++i) {
        const SetVoice& v = set.voices[i];
        VoiceFields fields{v.kind, std::nullopt, v.table, v.carrierHz, v.beatHz, v.amplitude};
        // Taken from the word itself, so a voice that spells out no waveform stays without one and
        // voiceWord adds no prefix. This relies on voice i having come from word i.
        if (v.kind != Kind::none) fields.wave = writtenWave(words[i]);
        voices.push_back(fields);
    }
    return true;
}

std::string voiceWord(const VoiceFields& v) {
    // An empty slot is the bare dash, without prefix or amplitude.
    if (v.kind == Kind::none) return "-";
    std::string word;
    if (v.table != voices::kNoTable) word += "wave" + twoDigits(v.table) + ":";
    if (v.wave) word += std::string(waveName(*v.wave)) + ":";
    const std::string amplitude = "/" + decimal(v.amplitude);
    switch (v.kind) {
    case Kind::tone:
        word += decimal(v.carrierHz);
        // A zero beat is left out: carrier 200 at amplitude 50 gives "200/50", with a beat of -4
        // it gives "200-4/50".
        if (v.beatHz != 0.0) word += withSign(v.beatHz);
        break;
    // The '@' takes the place of the sign, so only the size of the beat is written.
    case Kind::isochronic: word += decimal(v.carrierHz) + "@" + decimal(std::fabs(v.beatHz)); break;
    case Kind::bell: word += "bell+" + decimal(v.carrierHz); break;
    case Kind::spin:
    case Kind::brownSpin:
    case Kind::whiteSpin:
    case Kind::mixSpin: word += std::string(kindPrefix(v.kind)) + signedDecimal(v.carrierHz) + withSign(v.beatHz); break;
    case Kind::mixPulse:
    // These have no carrier in their word; the single number is the beat.
    case Kind::mixBeat: word += std::string(kindPrefix(v.kind)) + signedDecimal(v.beatHz); break;
    default: word += levelName(v.kind);
    }
    return word + amplitude;
}

// Adds to what options already holds, so calls for several lines build up one result. The
// generator is replaced only when a -p turns up.
void readOptionWords(const std::vector<std::string_view>& words, DocumentOptions& options,
                     std::vector<std::string>& generator) {
    OptionWordReader(words, options, generator).run();
}

// Writes the known options in a fixed order, whatever order they were read in, and then the words
// kept as text. The words after -p are not included, since they are held apart from the options.
std::vector<std::string> optionWords(const DocumentOptions& o) {
    std::vector<std::string> words;
    if (o.fromFirstLine || o.endAtLastLine) words.push_back(std::string("-") + (o.fromFirstLine ? "S" : "") + (o.endAtLastLine ? "E" : ""));
    if (o.noNormalise) words.emplace_back("-N");
    if (o.lengthSeconds) words.insert(words.end(), {"-L", durationWord(*o.lengthSeconds)});
    if (o.fadeMilliseconds) words.insert(words.end(), {"-F", std::to_string(*o.fadeMilliseconds)});
    if (o.volume) words.insert(words.end(), {"-V", std::to_string(*o.volume)});
    if (o.wave) words.insert(words.end(), {"-w", std::string(waveName(*o.wave))});
    if (!o.soundscape.empty()) words.insert(words.end(), {"-m", o.soundscape});
    // -i takes the rest of its line, so it goes last.
    std::size_t immediate = o.other.size();
    // Finds the first "-i"; without one, immediate stays at the size and the last loop adds
    // nothing.
    for (std::size_t i = 0; i < o.other.size(); ++i)
        if (o.other[i] == "-i") immediate = std::min(immediate, i);
    for (std::size_t i = 0; i < o.other.size(); ++i)
        if (i < immediate) words.push_back(o.other[i]);
    for (std::size_t i = immediate; i < o.other.size(); ++i) words.push_back(o.other[i]);
    return words;
}

bool readGeneratedWords(const std::vector<std::string>& words, GeneratedFields& f, std::string& message) {
    // Starts from the defaults, so a part the words leave out does not keep an earlier value. A
    // failure later on leaves f partly filled.
    f = {};
    if (words.empty()) return message = "-p needs what to play after it", false;
    if (words[0] == "drop") f.shape = GeneratedFields::Shape::drop;
    else if (words[0] == "sigmoid") f.shape = GeneratedFields::Shape::sigmoid;
    else if (words[0] == "slide") f.shape = GeneratedFields::Shape::slide;
    else return message = "-p takes drop, sigmoid or slide, not " + quoted(words[0]), false;
    std::size_t next = 1;
    // The times word is optional. No tone word can be mistaken for it, since those start with a
    // number, a sign or N. The index moves on only when the word is handed to readTimes.
    if (next < words.size() && words[next].size() > 1 && words[next].front() == 't' &&
        !readTimes(words[next++], f, message))
        return false;
    if (next == words.size()) return message = "-p " + words[0] + " needs a tone word", false;
    const bool read = f.shape == GeneratedFields::Shape::slide ? readSlideWord(words[next], f, message)
                                                                : readDropWord(words[next], f, message);
    if (!read) return false;
    // Words after the tone word are not checked, only carried along for generatedWords to put back
    // at the end.
    f.extras.assign(words.begin() + static_cast<std::ptrdiff_t>(next + 1), words.end());
    return true;
}

// The reverse of readGeneratedWords. Parts that equal a default are left out, so the numbers
// compared here must match the defaults of GeneratedFields; otherwise an omitted part would read
// back as a different value.
std::vector<std::string> generatedWords(const GeneratedFields& f) {
    using Shape = GeneratedFields::Shape;
    std::vector<std::string> words{f.shape == Shape::drop ? "drop" : f.shape == Shape::sigmoid ? "sigmoid" : "slide"};
    const std::string amplitude = f.amplitude == 1.0 ? "" : "/" + decimal(f.amplitude);
    if (f.shape == Shape::slide) {
        if (f.slideMinutes != 30.0) words.push_back("t" + decimal(f.slideMinutes));
        words.push_back(decimal(f.carrierHz) + f.slideSign + decimal(f.beatHz) + amplitude);
    } else {
        // Depends on the times having been written, not on their values, so times equal to the
        // defaults are still written back.
        if (f.timesWritten)
            words.push_back("t" + std::to_string(f.dropMinutes) + "," + std::to_string(f.holdMinutes) + "," +
                            std::to_string(f.wakeMinutes));
        // The parts must follow the order readDropWord expects: level 0, target 'd', fraction 0.5,
        // sliding and hold give "00d.5s+".
        std::string tone = f.muted ? "N" : levelWord(f.level);
        if (f.mirrored) tone += "-";
        tone += f.target;
        // Dropping the first character relies on a fraction below 1, which is what reading "0."
        // and digits yields.
        if (f.targetFraction > 0.0) tone += decimal(f.targetFraction).substr(1);  // "0.5" -> ".5"
        if (f.sliding) tone += "s";
        if (f.shortSteps) tone += "k";
        if (f.hold) tone += "+";
        if (f.wake) tone += "^";
        // A '+' form must not be written, because after the target it would be read back as hold.
        if (f.form != '+') tone += f.form;
        tone += amplitude;
        if (f.startBeatHz != 10.0) tone += ":S=" + signedDecimal(f.startBeatHz);
        if (f.sigmoidL != 0.125) tone += ":l=" + signedDecimal(f.sigmoidL);
        if (f.sigmoidH != 0.0) tone += ":h=" + signedDecimal(f.sigmoidH);
        words.push_back(std::move(tone));
    }
    words.insert(words.end(), f.extras.begin(), f.extras.end());
    return words;
}

}  // namespace program::detail
