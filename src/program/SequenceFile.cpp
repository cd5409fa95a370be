// The lines of a sequence file: comments and descriptions, options, set and
// block definitions, time-sequence lines.

#include "program/SequenceFile.h"

#include "program/OptionWords.h"

#include <algorithm>
#include <map>

namespace program::detail {

namespace {

// Cuts the text at newlines and sorts each line by its first word into an option, a definition, a
// time line or a block's content, filling a SequenceFile until the first failure. Reader carries
// what one line means for the next: whether options are over, whether a block is open, and which
// names are taken. The split words are views into the caller's text, which must stay alive during
// the read, while names are copied as they are stored. finish() has to follow the last line, since
// an unclosed block or a lack of time lines shows only there.
constexpr std::string_view kSpaces = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Bytes past ASCII fail this test and isLetter whether char is signed or not, so a name cannot
// hold accented letters.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isName(std::string_view word) {
    if (word.empty() || !isLetter(word.front())) return false;
    for (char c : word)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '-') return false;
    return true;
}

// "waveNN" and its like: a two-digit number after a word.
std::optional<int> numberedName(std::string_view name, std::string_view word) {
    // The length is compared first, so the two digit lookups stay in range. "wave07" gives 7,
    // while "wave7" and "wave100" are no numbered names and pass as ordinary ones.
    if (name.size() != word.size() + 2 || name.substr(0, word.size()) != word) return std::nullopt;
    if (!isDigit(name[word.size()]) || !isDigit(name[word.size() + 1])) return std::nullopt;
    return (name[word.size()] - '0') * 10 + (name[word.size() + 1] - '0');
}

constexpr std::size_t kMaxTableSamples = 8192;

// Needs a non-empty word, which wordsOf guarantees. NOW counts only alone or before "+", so
// "NOWHERE:" still reads as a definition.
bool isTimeWord(std::string_view word) {
    return isDigit(word.front()) || word.front() == '+' || word == "NOW" || word.substr(0, 4) == "NOW+";
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool isFades(std::string_view word) {
    return word.size() == 2 && std::string_view("<-=").find(word[0]) != std::string_view::npos &&
           std::string_view(">-=").find(word[1]) != std::string_view::npos;
}

class Reader {
public:
    Reader(SequenceFile& file, Failure& failure) : file_(file), failure_(failure) {}

    bool readLine(std::string_view text, int line) {
        // Set before anything can fail, because fail() stamps its message with this number.
        line_ = line;
        const std::vector<std::string_view> words = wordsOf(withoutComment(text));
        if (words.empty()) return true;
        // Tested before options and definitions: inside a block a line starting with "-" or
        // another "name: {" is refused as block content, so blocks do not nest.
        if (openBlock_) return readInsideBlock(words);
        if (words.front().front() == '-') return readOptions(words);
        // Set for whatever is neither blank nor an option. From here on readOptions refuses option
        // lines, so sets and tables are read with all options known.
        started_ = true;
        if (isTimeWord(words.front())) return readSequenceLine(words, file_.sequence);
        if (words.front() == "}") return fail("'}' without a block to close");
        if (isLetter(words.front().front())) return readDefinition(words);
        return fail("expected an option, a definition 'name: ...' or a time line, not " + quoted(words.front()));
    }

    bool finish() {
        if (openBlock_) {
            const Block& block = file_.blocks.back();
            // Blames the line that opened the block rather than the end of the file.
            line_ = block.line;
            return fail("block " + quoted(block.name) + " is not closed with '}'");
        }
        line_ = 0;
        // An -i or -p line stands in for the time lines, so only a file with neither must have
        // some.
        const bool replaced = !file_.options.immediate.empty() || !file_.options.generator.empty();
        if (file_.sequence.empty() && !replaced) return fail("no time-sequence lines: nothing to play");
        return true;
    }

private:
    // Returns false so that a caller can record the failure and stop in one statement.
    bool fail(std::string message) {
        failure_ = {line_, std::move(message)};
        return false;
    }

    // Keeps a "##" description for the listener, within a bound (a line
    // counting one more for its break); any other comment goes.
    std::string_view withoutComment(std::string_view text) {
        // The first "#" ends the line wherever it stands, even within a word. A description must
        // start at that first one: "a # b ## c" holds a plain comment only.
        const std::size_t hash = text.find('#');
        if (hash == std::string_view::npos) return text;
        if (text.substr(hash, 2) == "##") keepDescription(trimmed(text.substr(hash + 2)));
        return text.substr(0, hash);
    }

    void keepDescription(std::string_view description) {
        if (descriptionBytes_ >= kMaxDescriptionBytes) return;
        // The test above keeps this subtraction from wrapping below zero. With 65530 of the 65536
        // bytes used, 5 more are kept, and with one for the break the count lands on 65536
        // exactly.
        description = description.substr(0, kMaxDescriptionBytes - descriptionBytes_ - 1);
        descriptionBytes_ += description.size() + 1;
        file_.descriptions.emplace_back(description);
    }

    bool readOptions(const std::vector<std::string_view>& words) {
        if (started_)
            return fail("option " + quoted(words.front()) + " after the first definition or time line; options come first");
        std::string message;
        return readOptionLine(words, line_, file_, message) || fail(std::move(message));
    }

    bool readDefinition(const std::vector<std::string_view>& words) {
        const std::size_t colon = words.front().find(':');
        if (colon == std::string_view::npos)
            return fail("expected 'name:' to define a set or block, or a time, not " + quoted(words.front()));
        const std::string_view name = words.front().substr(0, colon);
        std::vector<std::string_view> tones;
        // A tone may touch the colon: "a:200+10/20 pink/30" gives the tones "200+10/20" and
        // "pink/30". In the same way "a:{" opens a block.
        if (colon + 1 < words.front().size()) tones.push_back(words.front().substr(colon + 1));
        tones.insert(tones.end(), words.begin() + 1, words.end());
        // Taken before checkNewName, so tables stay out of definedOn_ and readTable finds
        // duplicates through tableLine instead.
        if (const auto table = numberedName(name, "wave")) return readTable(*table, tones);
        for (std::string_view newer : {"custom", "spin", "noise"})
            if (numberedName(name, newer))
                return fail(quoted(std::string(name) + ":") + " definitions are newer syntax that is not supported");
        if (!checkNewName(name)) return false;
        if (tones.size() == 1 && tones.front() == "{") return openBlock(name);
        for (std::string_view tone : tones)
            if (tone.find('{') != std::string_view::npos) return fail("a block opens with 'name: {' alone on its line");
        return readSet(name, tones);
    }

    bool checkNewName(std::string_view name) {
        if (!isName(name)) return fail("malformed name " + quoted(name) + "; names start with a letter, then letters, digits, _ or -");
        // Sets and blocks share this map, so a block cannot take a set's name. emplace leaves an
        // existing entry alone, which gives the earlier line for the message.
        const auto [earlier, added] = definedOn_.emplace(std::string(name), line_);
        if (!added) return fail(quoted(name) + " is already defined on line " + std::to_string(earlier->second));
        return true;
    }

    // waveNN: v1 v2 ... : the samples of an amplitude envelope, as written.
    bool readTable(int table, const std::vector<std::string_view>& words) {
        const std::string name = "wave" + std::string(1, char('0' + table / 10)) + char('0' + table % 10);
        // Lines count from 1, so 0 can mean that the table is not defined yet.
        if (const int earlier = file_.tableLine[static_cast<std::size_t>(table)])
            return fail(name + " is already defined on line " + std::to_string(earlier));
        if (words.size() < 2 || words.size() > kMaxTableSamples)
            return fail(name + " takes 2 to " + std::to_string(kMaxTableSamples) + " numbers");
        std::vector<double> samples;
        for (std::string_view word : words) {
            const bool negative = word.front() == '-';
            // readNumber takes no sign, so one is removed here and applied below. A second sign,
            // as in "+-3", stays in the word and is refused.
            const auto value = readNumber(negative || word.front() == '+' ? word.substr(1) : word);
            if (!value) return fail("malformed number " + quoted(word) + " in " + name);
            samples.push_back(negative ? -*value : *value);
        }
        // The size check above ensures that there is a first sample to compare with.
        if (std::all_of(samples.begin(), samples.end(), [&](double v) { return v == samples.front(); }))
            return fail(name + "'s numbers are all equal, which makes no shape");
        file_.bank.waveTables[static_cast<std::size_t>(table)] = std::move(samples);
        file_.tableLine[static_cast<std::size_t>(table)] = line_;
        return true;
    }

    bool openBlock(std::string_view name) {
        file_.blocks.push_back({std::string(name), line_, {}});
        openBlock_ = true;
        return true;
    }

    bool readSet(std::string_view name, const std::vector<std::string_view>& tones) {
        ToneSet set;
        set.name = name;
        set.line = line_;
        std::string message;
        // The set is checked against the file as read so far, so a waveNN line further down does
        // not count for it. The false keeps monaural tones out of named sets.
        if (!readToneSet(tones, file_, false, set, message)) return fail(std::move(message));
        file_.sets.push_back(std::move(set));
        return true;
    }

    bool readInsideBlock(const std::vector<std::string_view>& words) {
        if (words.front() == "}") {
            openBlock_ = false;
            return words.size() == 1 || fail("'}' stands alone on its line");
        }
        if (!isTimeWord(words.front()))
            return fail("only time lines and '}' belong in block " + quoted(file_.blocks.back().name));
        if (!readSequenceLine(words, file_.blocks.back().lines)) return false;
        // The anchor is known only once the line is read, so the entry is already in the block
        // when a clock time or NOW is refused. The failure ends the whole read.
        if (file_.blocks.back().lines.back().time.anchor == LineTime::Anchor::none) return true;
        return fail("a block's times are relative (+hh:mm), not " + quoted(words.front()));
    }

    // time [fades] name [->]
    bool readSequenceLine(const std::vector<std::string_view>& words, std::vector<SequenceLine>& into) {
        SequenceLine entry;
        entry.line = line_;
        std::string message;
        if (!readTime(words.front(), entry.time, message)) return fail(std::move(message));
        std::size_t next = 1;
        if (next < words.size() && isDigit(words[next].front()))
            return fail("tones written in a time line (" + quoted(words[next]) + ") are newer syntax that is not supported");
        // A name starts with a letter, so any other character here must begin the fades. Position
        // decides what "->" means: before the name it is a fade pair, in "-" and out ">", and
        // after the name it is the transition.
        if (next < words.size() && !isLetter(words[next].front())) {
            if (!isFades(words[next]))
                return fail("malformed fades " + quoted(words[next]) + "; two characters, in (< - =) then out (> - =)");
            entry.hasFades = true;
            entry.fadeIn = words[next][0];
            entry.fadeOut = words[next][1];
            ++next;
        }
        if (next == words.size()) return fail("time line without a set or block name");
        if (!isName(words[next])) return fail("malformed set or block name " + quoted(words[next]));
        entry.name = words[next++];
        if (next < words.size() && words[next] == "->") {
            entry.transition = true;
            ++next;
        }
        if (next < words.size())
            return fail("a word after the set name (" + quoted(words[next]) + ") is newer syntax that is not supported");
        // Added only when the whole line has read, so a malformed line leaves no partial entry.
        into.push_back(std::move(entry));
        return true;
    }

    SequenceFile& file_;
    Failure& failure_;
    int line_ = 0;
    bool started_ = false;  // past the options
    bool openBlock_ = false;  // the last block is still taking lines
    std::size_t descriptionBytes_ = 0;
    std::map<std::string, int, std::less<>> definedOn_;
};

}  // namespace

// Never returns an empty word, and callers rely on that when they call front() unchecked. The
// words point into `text`.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t pos = text.find_first_not_of(kSpaces); pos != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(kSpaces, pos), text.size());
        words.push_back(text.substr(pos, end - pos));
        pos = text.find_first_not_of(kSpaces, end);
    }
    return words;
}

std::optional<double> takeNumber(std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && isDigit(text[end])) ++end;
    // A point is taken only when a digit follows, so "10.x" gives 10 and leaves ".x". On
    // "200+10/20" the result is 200 with "+10/20" left over.
    if (end < text.size() && text[end] == '.' && end + 1 < text.size() && isDigit(text[end + 1])) {
        ++end;
        while (end < text.size() && isDigit(text[end])) ++end;
    }
    const auto value = readNumber(text.substr(0, end));
    if (value) text.remove_prefix(end);
    return value;
}

std::optional<double> takeSigned(std::string_view& text) {
    const bool negative = !text.empty() && text.front() == '-';
    // Works on a copy, so a sign without a number after it leaves `text` untouched. "-4.2/10"
    // gives -4.2 and leaves "/10".
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
    const auto value = takeNumber(rest);
    if (!value) return std::nullopt;
    text = rest;
    return negative ? -*value : *value;
}


bool readSequenceFile(std::string_view text, SequenceFile& file, Failure& failure) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    Reader reader(file, failure);
    int line = 0;
    // With <= the empty piece after a final newline, or an empty text, is still read as a line,
    // which holds no words and changes nothing. Without a newline `end` is the size, so the next
    // `pos` passes it and the loop ends.
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        // A "\r" before the newline stays in the line and is dropped as a space by wordsOf.
        if (!reader.readLine(text.substr(pos, end - pos), ++line)) return false;
        pos = end + 1;
    }
    return reader.finish();
}

}  // namespace program::detail
