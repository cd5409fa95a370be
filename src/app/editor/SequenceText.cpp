/*
 * Reads a sequence text line by line into sets, time lines and blocks, and writes changed voices,
 * times and lines back as text. The lines stay the single source: sets(), timeLines() and blocks()
 * split them anew at each call, so their results are copies that an edit leaves behind. Line
 * numbers in these results count from 0 and go stale below an inserted line. Words the voice
 * reader does not understand are carried along as written, so that an edit elsewhere does not
 * alter them.
 */
#include "app/editor/SequenceText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace editor {

namespace {

// A line's words before its comment, and what follows them kept as written.
struct Split {
    std::string indent;
    std::vector<std::string> words;
    std::string comment;  // from the white space before '#', or empty
};

// Cuts at the first '#', then moves the cut back over the white space before it. "  a: 200+10/5
// # x" gives the indent "  ", the words "a:" and "200+10/5", and the comment "   # x". A line with
// nothing before its '#' has no words and no indent. The casts to unsigned char are needed because
// isspace is undefined for negative values, which bytes outside ASCII can be.
Split splitLine(std::string_view line) {
    Split split;
    const std::size_t hash = line.find('#');
    std::string_view code = line.substr(0, hash);
    if (hash != std::string_view::npos) {
        std::size_t from = hash;
        while (from > 0 && std::isspace(static_cast<unsigned char>(line[from - 1]))) --from;
        split.comment = std::string(line.substr(from));
        code = line.substr(0, from);
    }
    std::size_t at = 0;
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    split.indent = std::string(code.substr(0, at));
    while (at < code.size()) {
        std::size_t end = at;
        while (end < code.size() && !std::isspace(static_cast<unsigned char>(code[end]))) ++end;
        split.words.emplace_back(code.substr(at, end - at));
        at = end;
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    }
    return split;
}

// Undoes splitLine except for the spacing between words, which becomes one space each; white space
// at the end of a line without a comment is dropped.
std::string joinLine(const Split& split) {
    std::string line = split.indent;
    for (std::size_t i = 0; i < split.words.size(); ++i) line += (i ? " " : "") + split.words[i];
    return line + split.comment;
}

bool isName(std::string_view word) {
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word.front()))) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

// "alpha:" names a set or a block; "wave03:" a wave table, not for the editor.
std::optional<std::string> definedName(const Split& split) {
    if (split.words.empty() || split.words.front().size() < 2 || split.words.front().back() != ':') return {};
    std::string name = split.words.front().substr(0, split.words.front().size() - 1);
    if (!isName(name)) return {};
    // Indexing at 4 and 5 relies on the size test that runs first in waveTable; "wave3" and
    // "wave003" fail it and stay ordinary names.
    const auto digit = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(name[at])) != 0; };
    const bool waveTable = name.size() == 6 && name.starts_with("wave") && digit(4) && digit(5);
    if (waveTable) return {};
    return name;
}

// Tests the shape only, so callers pair it with definedName. The brace must be a word of its own:
// "alpha: {" opens a block, "alpha:{" does not.
bool isBlockStart(const Split& split) { return split.words.size() == 2 && split.words[1] == "{"; }

bool isTimeWord(std::string_view word) {
    if (word.empty()) return false;
    return std::isdigit(static_cast<unsigned char>(word.front())) || word.front() == '+' || word.starts_with("NOW");
}

// "->" passes too, so only its position tells it from the slide arrow: before the name it is read
// as fades, after the name as a slide.
bool isFades(std::string_view word) {
    return word.size() == 2 && std::string_view("<-=").find(word[0]) != std::string_view::npos &&
           std::string_view(">-=").find(word[1]) != std::string_view::npos;
}

std::optional<double> number(std::string_view text) {
    if (text.empty()) return {};
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be used up, so "10x" is no number. from_chars accepts "inf", "nan" and a
    // minus sign, hence the two tests on the value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0) return {};
    return value;
}

bool isNoise(std::string_view name) { return name == "pink" || name == "white" || name == "brown"; }

}  // namespace

// Rounds to three decimals and trims: 0.5 goes from "0.500" to "0.5", and 100 from "100.000" to
// "100". The decimal point stops the trimming before it reaches the zeros of 100. A tiny negative
// such as -0.0001 would end as "-0" and is written "0".
std::string numberWord(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string word = text;
    while (word.back() == '0') word.pop_back();
    if (word.back() == '.') word.pop_back();
    return word == "-0" ? "0" : word;
}

// Fills the fields from left to right of the checks and sets the form only once the word is fully
// understood. A word given up halfway, such as "200+x/10", may already hold a level and a carrier,
// so look at the form before using them.
VoiceWord readVoiceWord(std::string_view word) {
    VoiceWord voice;
    voice.written = std::string(word);
    if (word == "-") {
        voice.form = VoiceWord::Form::silent;
        return voice;
    }
    const std::size_t slash = word.rfind('/');
    if (slash == std::string_view::npos) return voice;
    const std::optional<double> level = number(word.substr(slash + 1));
    if (!level) return voice;
    voice.level = *level;
    std::string_view body = word.substr(0, slash);
    if (isNoise(body)) {
        voice.form = VoiceWord::Form::noise;
        voice.prefix = std::string(body);
        return voice;
    }
    static constexpr std::string_view kWaves[] = {"sine:", "square:", "triangle:", "sawtooth:"};
    for (std::string_view wave : kWaves)
        if (body.starts_with(wave)) {
            voice.prefix = std::string(wave);
            body.remove_prefix(wave.size());
        }
    // Splits "200-4/10" into carrier 200 and beat 4. number() refuses negatives, so the sign of
    // the beat comes from the mark, giving -4.
    const std::size_t mark = body.find_first_of("+-@");
    const std::optional<double> carrier = number(body.substr(0, mark));
    if (!carrier) return voice;
    voice.carrierHz = *carrier;
    if (mark == std::string_view::npos) {
        voice.form = VoiceWord::Form::tone;
        return voice;
    }
    const std::optional<double> beat = number(body.substr(mark + 1));
    if (!beat) return voice;
    if (body[mark] == '@') {
        // An isochronic word is written back without a prefix, so accepting one here would lose it
        // on the next write.
        if (!voice.prefix.empty()) return voice;
        voice.form = VoiceWord::Form::isochronic;
        voice.beatHz = *beat;
    } else {
        voice.form = VoiceWord::Form::tone;
        voice.beatHz = body[mark] == '-' ? -*beat : *beat;
    }
    return voice;
}

// Builds the word from the fields, except for the other form, which returns the text it was read
// from. A tone with beat 0 drops the beat, so "200+0/10" comes back as "200/10".
std::string writeVoiceWord(const VoiceWord& voice) {
    const std::string level = "/" + numberWord(voice.level);
    switch (voice.form) {
    case VoiceWord::Form::silent: return "-";
    case VoiceWord::Form::noise: return voice.prefix + level;
    case VoiceWord::Form::isochronic: return numberWord(voice.carrierHz) + "@" + numberWord(voice.beatHz) + level;
    case VoiceWord::Form::tone: {
        std::string tone = voice.prefix + numberWord(voice.carrierHz);
        if (voice.beatHz != 0.0) tone += (voice.beatHz < 0.0 ? "-" : "+") + numberWord(std::fabs(voice.beatHz));
        return tone + level;
    }
    case VoiceWord::Form::other: break;
    }
    return voice.written;
}

SequenceText::SequenceText(std::string_view text) {
    // Remembered so that text() neither adds nor loses a final newline. Empty text counts as
    // ending with one, so a first line inserted later gets its newline.
    endsWithNewline_ = text.empty() || text.back() == '\n';
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Carriage returns are dropped here and not restored: text() ends lines with '\n' alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        at = end + 1;
    }
}

std::string SequenceText::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        if (i + 1 < lines_.size() || endsWithNewline_) text += '\n';
    }
    return text;
}

// Skips block contents up to the line that starts with "}", so a block left open hides the sets
// below it. A name with no words after it still counts as a set.
std::vector<SetLine> SequenceText::sets() const {
    std::vector<SetLine> sets;
    bool inBlock = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Split split = splitLine(lines_[i]);
        if (split.words.empty()) continue;
        if (inBlock) {
            inBlock = split.words.front() != "}";
            continue;
        }
        const std::optional<std::string> name = definedName(split);
        if (!name) continue;
        if (isBlockStart(split)) {
            inBlock = true;
            continue;
        }
        sets.push_back({static_cast<int>(i), *name, {split.words.begin() + 1, split.words.end()}});
    }
    return sets;
}

// Unlike sets(), this goes into blocks and marks each time line with the name of its block, empty
// at the top level.
std::vector<TimeLine> SequenceText::timeLines() const {
    std::vector<TimeLine> timeLines;
    std::string block;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Split split = splitLine(lines_[i]);
        if (split.words.empty()) continue;
        if (!block.empty() && split.words.front() == "}") {
            block.clear();
            continue;
        }
        if (const std::optional<std::string> name = definedName(split); name && isBlockStart(split)) {
            block = *name;
            continue;
        }
        if (!isTimeWord(split.words.front()) || split.words.size() < 2) continue;
        TimeLine line{static_cast<int>(i), split.words[0], {}, {}, false, block};
        std::size_t next = 1;
        // Fades are taken only if a word is left for the name. "+00:05 <> alpha ->" gives fades
        // "<>", name "alpha" and a slide, while in "+00:05 --" the "--" becomes the name.
        if (isFades(split.words[next]) && split.words.size() > 2) line.fades = split.words[next++];
        line.name = split.words[next++];
        line.slide = next < split.words.size() && split.words[next] == "->";
        timeLines.push_back(line);
    }
    return timeLines;
}

std::vector<BlockUse> SequenceText::blocks() const {
    std::vector<BlockUse> blocks;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Split split = splitLine(lines_[i]);
        if (const std::optional<std::string> name = definedName(split); name && isBlockStart(split))
            blocks.push_back({*name, static_cast<int>(i), 0});
    }
    // Counted after all blocks are collected, so a time line counts whether it stands above or
    // below the block it names, or inside another block.
    for (const TimeLine& line : timeLines())
        for (BlockUse& block : blocks)
            if (block.name == line.name) ++block.uses;
    return blocks;
}

// With duplicate names the first definition in the text is returned.
std::optional<SetLine> SequenceText::set(std::string_view name) const {
    for (SetLine& set : sets())
        if (set.name == name) return set;
    return {};
}

std::optional<TimeLine> SequenceText::timeLineAt(int line) const {
    for (TimeLine& timeLine : timeLines())
        if (timeLine.line == line) return timeLine;
    return {};
}

// Returns the new name, or an empty string when there is no such set. The copy goes right below
// the original and takes its indent and words but not its comment.
std::string SequenceText::copySet(std::string_view setName) {
    const std::optional<SetLine> found = set(setName);
    if (!found) return {};
    const std::vector<SetLine> all = sets();
    // sets() leaves out blocks and what is inside them, so the raw lines are searched as well;
    // otherwise the copy could take the name of a block.
    const auto taken = [&](const std::string& name) {
        return std::any_of(all.begin(), all.end(), [&](const SetLine& s) { return s.name == name; }) ||
               std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) {
                   const Split split = splitLine(l);
                   return definedName(split) == name;
               });
    };
    int serial = 2;
    // Copying "alpha" gives "alpha-2", or "alpha-3" if that is taken; copying "alpha-2" gives
    // "alpha-2-2".
    std::string name = std::string(setName) + "-" + std::to_string(serial);
    while (taken(name)) name = std::string(setName) + "-" + std::to_string(++serial);
    Split copy{splitLine(lines_[static_cast<std::size_t>(found->line)]).indent, {name + ":"}, {}};
    copy.words.insert(copy.words.end(), found->words.begin(), found->words.end());
    insertLine(found->line + 1, joinLine(copy));
    return name;
}

void SequenceText::insertLine(int before, std::string line) {
    // Out of range positions are clamped: a negative one inserts at the top, one past the end
    // appends.
    const auto at = static_cast<std::size_t>(std::clamp(before, 0, static_cast<int>(lines_.size())));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// Adds up the parts that follow a '+' and ignores what stands before the first: "NOW+00:05" is 300
// and "+01:00+00:00:30" is 3630. Without a '+' the result is 0.
long long plusSeconds(std::string_view timeWord) {
    long long total = 0;
    std::size_t at = timeWord.find('+');
    while (at != std::string_view::npos) {
        const std::size_t end = timeWord.find('+', at + 1);
        std::string_view piece = timeWord.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        long long parts[3] = {0, 0, 0};
        int count = 0;
        std::istringstream fields{std::string(piece)};
        for (std::string field; count < 3 && std::getline(fields, field, ':'); ++count)
            parts[count] = std::atoll(field.c_str());
        // Fields count from hours down, so "+5" is five hours and "+00:05" five minutes. Fields
        // that are not numbers count as 0 through atoll.
        total += parts[0] * 3600 + parts[1] * 60 + (count == 3 ? parts[2] : 0);
        at = end;
    }
    return total;
}

// Gives a word plusSeconds reads back to the same value: 300 becomes "+00:05", 3630 "+01:00:30".
// Negative input becomes "+00:00", and hours run past 24 without wrapping.
std::string plusWord(long long seconds) {
    seconds = std::max(seconds, 0LL);
    char text[32];
    if (seconds % 60 == 0)
        std::snprintf(text, sizeof text, "+%02lld:%02lld", seconds / 3600, seconds / 60 % 60);
    else
        std::snprintf(text, sizeof text, "+%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace editor
