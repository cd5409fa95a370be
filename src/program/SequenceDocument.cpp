// The editor's document: lines kept as read, items indexed from them after
// every change, edits that rewrite only the lines they change. A rewritten
// line keeps its indent, its end-of-line comment and, where the words were
// lined up in columns, their columns.

#include "program/SequenceDocument.h"

#include "program/DocumentWords.h"
#include "program/ProgramParser.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace program {

namespace {

using detail::quoted;

// '\n' is left out because lines are split at it before they get here. '\r' is in, so the end of a
// CR LF line does not stick to its last word.
constexpr std::string_view kSpaces = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxVoices = voices::kPositions;
// How many blocks deep addUses follows one block used inside another.
constexpr int kDeepestNesting = 64;

// A result that holds a message is a refusal and tests false. Edits return {} for success, which
// is why their callers can write if (!result).
EditResult failed(std::string message) { return {std::move(message)}; }

// The result is a view into `text`, so it lives only as long as that does. Text of nothing but
// spaces gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A line's words with where each starts, its indent and its comment.
struct LineLayout {
    // `starts` and `words` run in parallel. The views point into the text given to layoutOf, so a
    // layout must not be used once that line has been changed. Columns are byte offsets, and a tab
    // counts as one.
    std::string indent;
    std::vector<std::size_t> starts;
    std::vector<std::string_view> words;
    std::size_t commentColumn = 0;
    std::string_view comment;  // from '#' on
};

// The first '#' starts the comment even in the middle of a word. For "  a: x  # c" the indent is
// two spaces, the words start at 2 and 5, and the comment column is 8.
LineLayout layoutOf(std::string_view text) {
    LineLayout layout;
    const std::size_t hash = text.find('#');
    const std::string_view content = text.substr(0, hash);
    if (hash != std::string_view::npos) {
        layout.comment = text.substr(hash);
        layout.commentColumn = hash;
    }
    const std::size_t first = content.find_first_not_of(kSpaces);
    // On a line without words `first` is npos, and the min then makes the whole content the
    // indent.
    layout.indent = content.substr(0, std::min(first, content.size()));
    for (std::size_t pos = first; pos != std::string_view::npos && pos < content.size();) {
        const std::size_t end = std::min(content.find_first_of(kSpaces, pos), content.size());
        layout.starts.push_back(pos);
        layout.words.push_back(content.substr(pos, end - pos));
        pos = content.find_first_not_of(kSpaces, end);
    }
    return layout;
}

// `words` laid out as `old` was: its indent, a word that was lined up in a
// column stays in it while it fits, and the comment stays at its column.
std::string laidOut(std::string_view old, const std::vector<std::string>& words) {
    // A byte-order mark before the first line stays before it.
    const bool marked = old.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    // The columns are counted without the mark, so that the first line is measured like the
    // others.
    if (marked) old.remove_prefix(kByteOrderMark.size());
    const LineLayout layout = layoutOf(old);
    std::string text = layout.indent;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // A gap of more than one space before the old word counts as lined up. In "a:   x" the
            // second word starts at 5, past 0 + 2 + 1 = 3, so 5 is its column. With "ab:" as the
            // new first word two spaces are added and the column holds. With "abcde:" the text is
            // past it and a single space follows.
            const bool aligned = i < layout.words.size() &&
                                 layout.starts[i] > layout.starts[i - 1] + layout.words[i - 1].size() + 1;
            const std::size_t column = aligned ? layout.starts[i] : 0;
            // At least one space goes in whatever the column, or two words would be read back as
            // one.
            text.append(text.size() + 1 < column ? column - text.size() : 1, ' ');
        }
        text += words[i];
    }
    // On a CR LF line the comment runs to the end of the line and brings the '\r' with it. Without
    // a comment the '\r' was dropped as a space, and the test below puts it back. When no words
    // are left, the comment directly follows the indent.
    if (!layout.comment.empty()) {
        if (!words.empty()) text.append(text.size() < layout.commentColumn ? layout.commentColumn - text.size() : 1, ' ');
        text += layout.comment;
    }
    // A file written with CR LF keeps them on the lines rewritten.
    if (!old.empty() && old.back() == '\r' && (text.empty() || text.back() != '\r')) text += '\r';
    return marked ? std::string(kByteOrderMark) + text : text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Copies the words, so they stay good when the line they were read from is rewritten.
std::vector<std::string> strings(const std::vector<std::string_view>& words) { return {words.begin(), words.end()}; }

// True for anything that would not come back as one word when the line is read again. An empty
// word would vanish, and a '#' would turn the rest of the line into a comment.
bool hasSpace(std::string_view word) { return word.empty() || word.find_first_of(" \t\r\n\v\f#") != std::string_view::npos; }

// "waveNN", which names a table rather than a set.
bool isTableName(std::string_view name) {
    // Exactly two digits are needed: "wave07" is a table, "wave7" and "wave100" can be sets.
    return name.size() == 6 && name.substr(0, 4) == "wave" && name[4] >= '0' && name[4] <= '9' && name[5] >= '0' &&
           name[5] <= '9';
}

// What a set's words are read against: the -w default and the tables defined.
detail::SequenceFile setContext(voices::Wave defaultWave, const std::vector<int>& tableLines) {
    detail::SequenceFile context;
    context.options.defaultWave = defaultWave;
    // A line of 0 means the table is not defined. The loop stops at the shorter of the two lists.
    for (std::size_t t = 0; t < tableLines.size() && t < context.tableLine.size(); ++t) context.tableLine[t] = tableLines[t];
    return context;
}

}  // namespace

SequenceDocument SequenceDocument::fromText(std::string_view text) {
    SequenceDocument document;
    for (std::size_t pos = 0; pos < text.size();) {
        // For a last line without '\n' the min gives the end of the text, and `pos` then goes past
        // it and ends the loop. A '\r' stays in the line.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        // An empty `original` marks a line that has not been edited since it was read.
        document.lines_.push_back({std::string(text.substr(pos, end - pos)), std::nullopt});
        pos = end + 1;
    }
    // "a\n" and "a" both give one line, and this flag is what tells them apart in text(). An empty
    // text counts as ending in a newline, so a first line added later gets one.
    document.endsWithNewline_ = text.empty() || text.back() == '\n';
    document.reindex();
    return document;
}

SequenceDocument SequenceDocument::fromGenerated(const GeneratedFields& fields, const DocumentOptions& options) {
    SequenceDocument document;
    // The options go in first and the -p line is then placed after them. Either call adds nothing
    // when it refuses its fields, and the document then lacks that part.
    document.setOptions(options);
    document.setGenerated(fields);
    return document;
}

// Joins the lines with what fromText took out, so a document without edits comes back byte for
// byte, with its '\r' and its last newline or lack of one.
std::string SequenceDocument::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        if (i + 1 < lines_.size() || endsWithNewline_) text += '\n';
    }
    return text;
}

std::string_view SequenceDocument::lineText(int line) const {
    // Lines count from 1, and 0 is used elsewhere for "no line", so it gives an empty text here.
    // The view holds until the lines are next changed.
    if (line < 1 || line > lineCount()) return {};
    return lines_[static_cast<std::size_t>(line - 1)].text;
}

// The first set of a name wins when there are several. The index holds until the next reindex.
std::optional<std::size_t> SequenceDocument::findSet(std::string_view name) const {
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].name == name) return i;
    return std::nullopt;
}

std::string SequenceDocument::relativeTime(std::int64_t seconds) {
    // A negative time is written as zero. Seconds appear only when there are some: 3600 gives
    // "+01:00", 3661 gives "+01:01:01". Hours may pass two digits, so 360000 gives "+100:00".
    if (seconds < 0) seconds = 0;
    char text[32];
    if (seconds % 60)
        std::snprintf(text, sizeof text, "+%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "+%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

std::string SequenceDocument::voiceWord(const VoiceFields& voice) { return detail::voiceWord(voice); }

// ---- Reading the lines ----

void SequenceDocument::reindex() {
    // Everything below is derived from lines_ and built again from nothing, so no edit has to
    // patch it. Any index, pointer or reference into the sets, steps or blocks taken before this
    // call is stale after it.
    options_ = {};
    optionsLine_ = 0;
    optionLines_.clear();
    sets_.clear();
    steps_.clear();
    blocks_.clear();
    descriptions_.clear();
    unread_.clear();
    generated_.reset();
    generatorWords_.clear();
    generatedLine_ = 0;
    firstBodyLine_ = 0;
    lastDefinitionLine_ = 0;
    // The open block, the default wave and the table lines are what readLine carries from one line
    // to the next. Index 0 is a real block, so -1 stands for none.
    openBlock_ = -1;
    defaultWave_ = voices::Wave::sine;
    tableLines_.assign(voices::kWaveTables, 0);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view text = lines_[i].text;
        // Only the view loses the mark; the stored line keeps it for text().
        if (i == 0 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
        readLine(static_cast<int>(i + 1), text);
    }
    // Such a block keeps closeLine 0, which addWrittenStep tests before it puts a line inside.
    if (openBlock_ >= 0) {
        const DocumentBlock& block = blocks_[static_cast<std::size_t>(openBlock_)];
        unread_.push_back({block.line, "block " + quoted(block.name) + " is not closed with '}'"});
    }
    // The words are read only now, after the loop. If they make no sense generated_ stays empty,
    // while generatorWords_ and generatedLine_ still tell where the -p line is and what it says.
    if (!generatorWords_.empty()) {
        GeneratedFields fields;
        std::string message;
        if (detail::readGeneratedWords(generatorWords_, fields, message)) generated_ = fields;
        else unread_.push_back({generatedLine_, message});
    }
    // Comes last because a time line may name a block or set that is defined further down.
    resolveSeconds();
}

void SequenceDocument::readLine(int number, std::string_view text) {
    // Only the first '#' is looked at: "x ## text" holds a description, "x # ## text" does not.
    // The words before the description are still read.
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos && text.substr(hash, 2) == "##")
        descriptions_.push_back({number, std::string(trimmed(text.substr(hash + 2)))});
    const std::vector<std::string_view> words = detail::wordsOf(text.substr(0, hash));
    if (words.empty()) return;
    const std::string_view first = words.front();
    // While a block is open each line with words ends up in here, so an option or a definition
    // inside a block is reported and not indexed.
    if (openBlock_ >= 0) {
        DocumentBlock& block = blocks_[static_cast<std::size_t>(openBlock_)];
        if (first == "}") {
            block.closeLine = number;
            openBlock_ = -1;
        } else if (detail::isTimeWord(first)) {
            readStep(number, words, block.steps);
        } else {
            unread_.push_back({number, "only time lines and '}' belong in block " + quoted(block.name)});
        }
        return;
    }
    // Options count only until firstBodyLine_ is set. After that, the test further down reports
    // them.
    if (first.front() == '-' && !firstBodyLine_) {
        std::vector<std::string> generator;
        // options_ is handed to one option line after another, so it gathers what all of them say.
        detail::readOptionWords(words, options_, generator);
        if (!optionsLine_) optionsLine_ = number;
        // The first line with a generator becomes the -p line and is kept out of optionLines_.
        // setOptions rewrites or erases the lines in that list and would otherwise take the -p
        // line with them.
        if (!generator.empty() && generatorWords_.empty()) {
            generatorWords_ = std::move(generator);
            generatedLine_ = number;
        } else {
            optionLines_.push_back(number);
        }
        // No option is accepted after the first definition, so the default is settled before any
        // set is read against it.
        defaultWave_ = options_.wave.value_or(voices::Wave::sine);
        return;
    }
    // A line that cannot be read further down sets this too, so options below it are no longer
    // accepted.
    if (!firstBodyLine_) firstBodyLine_ = number;
    if (first.front() == '-') return unread_.push_back({number, "an option after the first definition or time line"});
    if (detail::isTimeWord(first)) return readStep(number, words, steps_);
    const std::size_t colon = first.find(':');
    if (colon == std::string_view::npos || !detail::isName(first.substr(0, colon)))
        return unread_.push_back({number, "not an option, a definition or a time line: " + quoted(first)});
    const std::string name(first.substr(0, colon));
    std::vector<std::string_view> rest;
    // "a:x y" and "a: x y" both give the rest {x, y}.
    if (colon + 1 < first.size()) rest.push_back(first.substr(colon + 1));
    rest.insert(rest.end(), words.begin() + 1, words.end());
    if (isTableName(name)) {
        // The two digits are the index: "wave12" gives 1 * 10 + 2 = 12. Only the line number is
        // kept; the table's contents are not read here.
        tableLines_[static_cast<std::size_t>((name[4] - '0') * 10 + (name[5] - '0'))] = number;
        lastDefinitionLine_ = number;
        return;
    }
    if (rest.size() == 1 && rest.front() == "{") {
        // closeLine stays 0 until the '}' is met. lastDefinitionLine_ is not moved to this line,
        // because a set that addSet put after it would land inside the block.
        blocks_.push_back({name, number, 0, {}});
        openBlock_ = static_cast<int>(blocks_.size() - 1);
        return;
    }
    // The context holds the tables defined above this line, as those below have not been read yet.
    const detail::SequenceFile context = setContext(defaultWave_, tableLines_);
    DocumentSet set{name, number, {}};
    std::string message;
    // A set that cannot be read is reported but gets no entry in sets_, so findSet does not know
    // its name.
    if (!detail::readVoiceWords(rest, context, set.voices, message)) return unread_.push_back({number, message});
    sets_.push_back(std::move(set));
    lastDefinitionLine_ = number;
}

// `into` is either the document's own list or that of the open block. A line with the wrong shape
// is reported and left out, while one with only a bad time is kept without seconds, so it can
// still be edited.
void SequenceDocument::readStep(int number, const std::vector<std::string_view>& words, std::vector<DocumentStep>& into) {
    DocumentStep step;
    step.line = number;
    StepFields& f = step.fields;
    f.time = words.front();
    std::size_t next = 1;
    if (next < words.size() && detail::isFadesWord(words[next])) {
        f.hasFades = true;
        // A fades word is two characters, the fade in first and the fade out second.
        f.fadeIn = words[next][0];
        f.fadeOut = words[next][1];
        ++next;
    }
    if (next == words.size() || !detail::isName(words[next]))
        return unread_.push_back({number, "a time line is 'time [fades] name [->]'"});
    f.name = words[next++];
    if (next < words.size() && words[next] == "->") {
        f.transition = true;
        ++next;
    }
    if (next < words.size()) return unread_.push_back({number, "a word after the set name: " + quoted(words[next])});
    detail::LineTime time;
    std::string message;
    // This sum is only provisional. resolveSeconds replaces it once all the lines are known.
    if (detail::readTime(f.time, time, message)) step.seconds = time.offsetSeconds + time.clockSeconds;
    else unread_.push_back({number, message});
    into.push_back(std::move(step));
}

// As the player counts them: "+" pieces from the last absolute time, a
// clock time before the last one on the next day; then from the first line.
void SequenceDocument::resolveSeconds() {
    // lastClock starts below any clock time, so the first one does not count as the next day. With
    // lines at 23:00, 01:00 and +00:30 the second is earlier than the first, so `day` becomes 1
    // and it falls 7200 s after the start. The third is counted from the second and falls at 9000
    // s.
    std::int64_t base = 0, lastClock = -1, day = 0;
    std::optional<std::int64_t> start;
    for (DocumentStep& step : steps_) {
        detail::LineTime time;
        std::string message;
        if (!detail::readTime(step.fields.time, time, message)) continue;
        if (time.anchor == detail::LineTime::Anchor::now) base = 0;
        if (time.anchor == detail::LineTime::Anchor::clock) {
            // The same clock time twice stays on the same day.
            if (time.clockSeconds < lastClock) ++day;
            lastClock = time.clockSeconds;
            base = day * detail::kSecondsPerDay + time.clockSeconds;
        }
        // The offset is not added to `base`, so "+00:05" and "+00:10" in a row both count from the
        // same absolute time and not from each other.
        const std::int64_t seconds = base + time.offsetSeconds;
        // The first line with a readable time becomes second 0.
        if (!start) start = seconds;
        step.seconds = seconds - *start;
    }
    for (DocumentBlock& block : blocks_)
        for (DocumentStep& step : block.steps) {
            detail::LineTime time;
            std::string message;
            // Drops the provisional sum. A block's times count from wherever the block is used, so
            // a line with an absolute time is left without seconds.
            step.seconds.reset();
            if (detail::readTime(step.fields.time, time, message) && time.anchor == detail::LineTime::Anchor::none)
                step.seconds = time.offsetSeconds;
        }
    std::map<std::string, std::size_t, std::less<>> blockNamed;
    // emplace keeps the first block of a name and ignores later ones.
    for (std::size_t b = 0; b < blocks_.size(); ++b) blockNamed.emplace(blocks_[b].name, b);
    int visits = 0;
    std::vector<bool> active(blocks_.size(), false);
    for (DocumentStep& step : steps_) {
        if (!step.seconds) continue;
        // A time line outside the blocks is used once, at its own time. Where a set and a block
        // share a name, the set wins and the block is not followed.
        step.uses = {*step.seconds};
        const auto block = blockNamed.find(step.fields.name);
        if (block != blockNamed.end() && !findSet(step.fields.name)) addUses(block->second, *step.seconds, 0, visits, active);
    }
}

void SequenceDocument::addUses(std::size_t b, std::int64_t start, int depth, int& visits, std::vector<bool>& active) {
    // `active` marks the blocks now being followed, so blocks that use each other end here instead
    // of recursing forever.
    if (active[b] || depth == kDeepestNesting) return;
    active[b] = true;
    for (DocumentStep& step : blocks_[b].steps) {
        // `visits` is shared by all the calls of one resolveSeconds. It bounds the total work,
        // which the depth alone does not when blocks use others many times over.
        if (!step.seconds || ++visits > kMaxExpandedLines) continue;
        // A block used at 600 s with a line at +00:05 gives that line a use at 900 s. One line
        // collects a use for each time its block comes up.
        const std::int64_t at = start + *step.seconds;
        step.uses.push_back(at);
        if (findSet(step.fields.name)) continue;
        for (std::size_t inner = 0; inner < blocks_.size(); ++inner)
            if (blocks_[inner].name == step.fields.name) addUses(inner, at, depth + 1, visits, active);
    }
    // Cleared on the way out, so another line can use the same block again. Only a block inside
    // itself is barred.
    active[b] = false;
}

// ---- What saving keeps ----

std::vector<LineMessage> SequenceDocument::check() const {
    // Starts from what reindex could not read and adds what the full parser says about the same
    // text.
    std::vector<LineMessage> messages = unread_;
    const ParseResult result = parseProgram(text(), "program");
    if (!result.program) {
        const int line = result.error.line;
        // The parser's message takes the place of those already held for its line, so one mistake
        // is not listed twice.
        messages.erase(std::remove_if(messages.begin(), messages.end(), [&](auto& m) { return m.line == line; }),
                       messages.end());
        messages.push_back({line, result.error.message});
    }
    // Stable, so several messages on one line keep their order.
    std::stable_sort(messages.begin(), messages.end(), [](auto& a, auto& b) { return a.line < b.line; });
    return messages;
}

namespace {

// A set line's words after the name.
std::vector<std::string_view> voiceWordsOf(std::string_view text) {
    const std::vector<std::string_view> words = detail::wordsOf(text.substr(0, text.find('#')));
    std::vector<std::string_view> rest;
    if (words.empty()) return rest;
    const std::size_t colon = words.front().find(':');
    // In "a:x" the first voice is part of the first word, in "a: x" it is not. The views returned
    // point into `text`.
    if (colon + 1 < words.front().size()) rest.push_back(words.front().substr(colon + 1));
    rest.insert(rest.end(), words.begin() + 1, words.end());
    return rest;
}

}  // namespace

// An edited line's words as first read, against the line now: where a word
// means what it meant but is spelt otherwise, the writer has normalised it.
bool SequenceDocument::writtenWithoutLoss(int number, std::vector<LineMessage>& notes) const {
    // `number` must be a line of the document; it is not checked.
    const Line& line = lines_[static_cast<std::size_t>(number - 1)];
    // Lines that were not edited, or that ended up as they began, have lost nothing.
    if (!line.original || *line.original == line.text) return true;
    const std::string_view original = *line.original;
    const std::vector<std::string_view> words = detail::wordsOf(original.substr(0, original.find('#')));
    if (words.empty()) return true;
    // `notes` may hold those of earlier lines, so the result depends on whether it grows here.
    const std::size_t before = notes.size();
    auto note = [&](std::string_view was, const std::string& now) {
        notes.push_back({number, quoted(was) + " is now written " + quoted(now)});
    };
    if (words.front().front() == '-') {
        DocumentOptions options;
        std::vector<std::string> generator;
        detail::readOptionWords(words, options, generator);
        // An option line is tested by reading its original words and writing them out again,
        // without looking at the line now. This way a changed value gives no note, only a changed
        // spelling does.
        std::vector<std::string> rewritten = detail::optionWords(options);
        if (!generator.empty()) {
            rewritten.emplace_back("-p");
            GeneratedFields fields;
            std::string message;
            // Words that cannot be read as a generator stay as they were and so cause no note.
            if (detail::readGeneratedWords(generator, fields, message)) generator = detail::generatedWords(fields);
            rewritten.insert(rewritten.end(), generator.begin(), generator.end());
        }
        // Both sides are joined with single spaces, so a change of spacing alone is not noted.
        if (joined(rewritten) != joined(strings(words))) note(joined(strings(words)), joined(rewritten));
    } else if (words.front().find(':') != std::string_view::npos && !detail::isTimeWord(words.front())) {
        // Voices are compared place by place. One that now means something else was changed by an
        // edit and is not noted; one with the same meaning and other letters is. Time lines reach
        // neither branch.
        const std::vector<std::string_view> was = voiceWordsOf(original), now = voiceWordsOf(line.text);
        const detail::SequenceFile context = setContext(defaultWave_, tableLines_);
        std::vector<VoiceFields> wasVoices, nowVoices;
        std::string message;
        if (detail::readVoiceWords(was, context, wasVoices, message) && detail::readVoiceWords(now, context, nowVoices, message))
            for (std::size_t i = 0; i < std::min(wasVoices.size(), nowVoices.size()); ++i)
                if (wasVoices[i] == nowVoices[i] && was[i] != now[i]) note(was[i], std::string(now[i]));
    }
    return notes.size() == before;
}

std::vector<LineMessage> SequenceDocument::writeBackNotes() const {
    std::vector<LineMessage> notes;
    // Only the notes matter here, so the result of each call is dropped.
    for (int number = 1; number <= lineCount(); ++number) writtenWithoutLoss(number, notes);
    return notes;
}

// ---- Changing lines ----

void SequenceDocument::replaceLine(int number, const std::vector<std::string>& words) {
    Line& line = lines_[static_cast<std::size_t>(number - 1)];
    // Kept from the first edit only. After several edits the line is still compared with what was
    // read and not with a step in between.
    if (!line.original) line.original = line.text;
    // Line numbers stay valid, but what was indexed from this line does not, so callers must
    // reindex when they are done.
    line.text = laidOut(line.text, words);
}

void SequenceDocument::insertLine(std::size_t index, std::string text) {
    // The first line decides whether the new one ends in CR LF.
    if (!lines_.empty() && !lines_.front().text.empty() && lines_.front().text.back() == '\r') text += '\r';
    // `index` counts from 0 and is the line to go before; one past the end appends.
    // endsWithNewline_ is not touched, so a document without a last newline still has none after a
    // line is appended.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines_.size())), {std::move(text), std::nullopt});
}

// `number` counts from 1. Each line below moves up by one, so the numbers held for them are wrong
// until reindex.
void SequenceDocument::eraseLine(int number) { lines_.erase(lines_.begin() + (number - 1)); }

// Where a line goes that belongs with the options: after the last of them,
// or before the first line past the descriptions at the top.
int SequenceDocument::lineAfterOptions() const {
    if (!optionLines_.empty() || generatedLine_) return std::max(optionLines_.empty() ? 0 : optionLines_.back(), generatedLine_);
    for (int number = 1; number <= lineCount(); ++number) {
        // Blank lines and comments at the top are passed over, so the new line goes below them.
        const std::string_view text = trimmed(lineText(number));
        if (!text.empty() && text.front() != '#') return number - 1;
    }
    return lineCount();
}

// ---- Options and -p ----

EditResult SequenceDocument::setOptions(const DocumentOptions& options) {
    // All the checks come before the first change, so a refusal leaves the document as it was. The
    // upper limit is 359999 seconds.
    if (options.lengthSeconds && (*options.lengthSeconds <= 0 || *options.lengthSeconds > 99 * 3600 + 59 * 60 + 59))
        return failed("-L is a length above zero and within 99:59:59");
    if (options.fadeMilliseconds && *options.fadeMilliseconds < 0) return failed("-F is a fade of 0 ms or more");
    if (options.volume && (*options.volume < 0 || *options.volume > 100)) return failed("-V is a volume 0-100");
    if (!options.soundscape.empty() && hasSpace(options.soundscape))
        return failed("-m " + quoted(options.soundscape) + ": a sound file's name with a space or '#' cannot be written");
    for (const std::string& word : options.other) {
        if (hasSpace(word)) return failed("option word " + quoted(word) + " is empty or holds a space or '#'");
        if (word.substr(0, 2) == "-p") return failed("-p is the generated program's line: set it with its own fields");
    }
    // Setting what is already set changes no line, so the spelling in the file stays.
    if (options == options_) return {};
    const std::vector<std::string> words = detail::optionWords(options);
    const std::vector<int> old = optionLines_;
    // The first option line is reused. Without one, a new line goes directly before the -p line,
    // or where lineAfterOptions says.
    if (!words.empty() && !old.empty()) replaceLine(old.front(), words);
    else if (!words.empty()) insertLine(static_cast<std::size_t>(generatedLine_ ? generatedLine_ - 1 : lineAfterOptions()), joined(words));
    // All options go on the first line; the others go, but not their comments.
    for (std::size_t k = old.size(); k-- > (words.empty() ? 0 : 1);) {
        const LineLayout layout = layoutOf(lineText(old[k]));
        if (layout.comment.empty()) {
            eraseLine(old[k]);
        } else {
            Line& line = lines_[static_cast<std::size_t>(old[k] - 1)];
            if (!line.original) line.original = line.text;
            // The new text is put together before it is assigned, as the comment is a view into
            // the old one.
            line.text = layout.indent + std::string(layout.comment);
        }
    }
    reindex();
    // The -p line may hold options of its own before -p: they give way to these.
    if (generatedLine_ && !(options_ == options)) {
        // The line is written again with only "-p" and its generator words, and a second reindex
        // then reads the options from their own line alone.
        std::vector<std::string> line{"-p"};
        line.insert(line.end(), generatorWords_.begin(), generatorWords_.end());
        replaceLine(generatedLine_, line);
        reindex();
    }
    return {};
}

EditResult SequenceDocument::setGenerated(const GeneratedFields& fields) {
    std::vector<std::string> words = detail::generatedWords(fields);
    for (const std::string& word : fields.extras)
        if (hasSpace(word)) return failed("-p word " + quoted(word) + " is empty or holds a space or '#'");
    // The words are read back and written once more before any line changes. If the second writing
    // differs from the first, the file would not hold what was asked for, so the edit is refused.
    GeneratedFields reread;
    std::string message;
    if (!detail::readGeneratedWords(words, reread, message)) return failed(message);
    if (detail::generatedWords(reread) != words) return failed("these -p settings cannot be written as they are");
    // Kept for undoing the edit, because the full parser may still refuse a line that passed the
    // checks above.
    const std::vector<Line> before = lines_;
    // Added only after the round trip, since the generator's words are read without their "-p".
    words.insert(words.begin(), "-p");
    if (generatedLine_) {
        // Options before -p on its line stay.
        const LineLayout layout = layoutOf(lineText(generatedLine_));
        std::vector<std::string> line;
        for (std::string_view word : layout.words) {
            if (word.substr(0, 2) == "-p") break;
            line.emplace_back(word);
        }
        line.insert(line.end(), words.begin(), words.end());
        replaceLine(generatedLine_, line);
    } else {
        insertLine(static_cast<std::size_t>(lineAfterOptions()), joined(words));
    }
    reindex();
    const ParseResult result = parseProgram(text(), "program");
    // Only an error on the -p line itself undoes the edit. One on another line does not stand in
    // the way of changing these settings.
    if (!result.program && result.error.line == generatedLine_) {
        lines_ = before;
        reindex();
        return failed(result.error.message);
    }
    return {};
}

// ---- Sets ----

EditResult SequenceDocument::setVoices(std::size_t set, const std::vector<VoiceFields>& voices) {
    if (set >= sets_.size()) return failed("no such set");
    if (voices.empty()) return failed("a set holds one voice at least; '-' is an empty one");
    if (voices.size() > kMaxVoices) return failed("a set holds 16 voices at most");
    // Each voice is one word after the name, so words[i + 1] belongs to voices[i].
    std::vector<std::string> words{sets_[set].name + ":"};
    for (const VoiceFields& voice : voices) words.push_back(detail::voiceWord(voice));
    const detail::SequenceFile context = setContext(defaultWave_, tableLines_);
    std::vector<VoiceFields> reread;
    std::string message;
    // These views point into `words`, which must stay unchanged while they are in use.
    std::vector<std::string_view> views(words.begin() + 1, words.end());
    if (!detail::readVoiceWords(views, context, reread, message)) return failed(message);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        // An empty voice is written as '-', which has no room for other fields. Whatever the
        // caller left in them is ignored by comparing with a default voice.
        const VoiceFields wanted = voices[i].kind == voices::Kind::none ? VoiceFields{} : voices[i];
        // A voice that does not read back equal is refused, so no value is changed silently by
        // being written.
        if (!(reread[i] == wanted)) return failed("voice " + std::to_string(i + 1) + " cannot be written as " + quoted(words[i + 1]));
    }
    replaceLine(sets_[set].line, words);
    reindex();
    return {};
}

EditResult SequenceDocument::setVoice(std::size_t set, std::size_t position, const VoiceFields& voice) {
    if (set >= sets_.size() || position >= sets_[set].voices.size()) return failed("no such voice");
    // Works on a copy and hands the whole set to setVoices, so a single voice goes through the
    // same checks and a refusal changes nothing.
    std::vector<VoiceFields> voices = sets_[set].voices;
    voices[position] = voice;
    return setVoices(set, voices);
}

EditResult SequenceDocument::addVoice(std::size_t set, std::size_t position, const VoiceFields& voice) {
    // A position equal to the number of voices is allowed and appends.
    if (set >= sets_.size() || position > sets_[set].voices.size()) return failed("no such position");
    std::vector<VoiceFields> voices = sets_[set].voices;
    voices.insert(voices.begin() + static_cast<std::ptrdiff_t>(position), voice);
    return setVoices(set, voices);
}

EditResult SequenceDocument::removeVoice(std::size_t set, std::size_t position) {
    if (set >= sets_.size() || position >= sets_[set].voices.size()) return failed("no such voice");
    std::vector<VoiceFields> voices = sets_[set].voices;
    // Taking out the only voice leaves an empty list, which setVoices refuses.
    voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(position));
    return setVoices(set, voices);
}

namespace {

// An empty result means the name can be used.
std::string nameFault(std::string_view name) {
    if (!detail::isName(name)) return "a name starts with a letter, then letters, digits, _ or -";
    // readLine takes such a name for a table, so a set with it would not be found again.
    if (isTableName(name)) return quoted(name) + " names a wave table";
    return {};
}

}  // namespace

EditResult SequenceDocument::addSet(std::string_view name, const std::vector<VoiceFields>& voices) {
    if (std::string fault = nameFault(name); !fault.empty()) return failed(std::move(fault));
    if (findSet(name) || std::any_of(blocks_.begin(), blocks_.end(), [&](auto& b) { return b.name == name; }))
        return failed(quoted(name) + " is already defined");
    std::size_t at = static_cast<std::size_t>(lineCount());
    if (lastDefinitionLine_) at = static_cast<std::size_t>(lastDefinitionLine_);
    else if (firstBodyLine_) at = static_cast<std::size_t>(firstBodyLine_ - 1);
    const std::vector<Line> before = lines_;
    // Written first with one empty voice, so that reindex gives it an entry and setVoices can fill
    // it in like any other set.
    insertLine(at, std::string(name) + ": -");
    reindex();
    const auto set = findSet(name);
    const EditResult result = set ? setVoices(*set, voices) : failed("the set cannot be written here");
    if (!result) {
        // A refusal from setVoices leaves the line with the empty voice behind, so the lines from
        // before are put back.
        lines_ = before;
        reindex();
        return result;
    }
    // A new line has nothing to keep from before.
    lines_[static_cast<std::size_t>(sets_[*findSet(name)].line - 1)].original.reset();
    return {};
}

EditResult SequenceDocument::removeSet(std::size_t set) {
    if (set >= sets_.size()) return failed("no such set");
    // A reference into sets_, good only until the reindex at the end.
    const std::string& name = sets_[set].name;
    auto usedOn = [&](const std::vector<DocumentStep>& steps) {
        for (const DocumentStep& step : steps)
            if (step.fields.name == name) return step.line;
        // Lines count from 1, so 0 can stand for "not used".
        return 0;
    };
    int line = usedOn(steps_);
    // The first line found is kept. The time lines outside the blocks are searched before those
    // inside.
    for (const DocumentBlock& block : blocks_) line = line ? line : usedOn(block.steps);
    if (line) return failed("set " + quoted(name) + " is used on line " + std::to_string(line));
    eraseLine(sets_[set].line);
    reindex();
    return {};
}

EditResult SequenceDocument::renameSet(std::size_t set, std::string_view name) {
    if (set >= sets_.size()) return failed("no such set");
    if (std::string fault = nameFault(name); !fault.empty()) return failed(std::move(fault));
    if (sets_[set].name == name) return {};
    if (findSet(name) || std::any_of(blocks_.begin(), blocks_.end(), [&](auto& b) { return b.name == name; }))
        return failed(quoted(name) + " is already defined");
    // Copied before the lines change, as the time lines are compared with it afterwards.
    const std::string old = sets_[set].name;
    // The voices keep their spelling: only the name changes.
    auto renamed = [&](int number, std::size_t word, std::string replacement) {
        const LineLayout layout = layoutOf(lineText(number));
        // The words are copied out because the layout's views point into the line that replaceLine
        // overwrites.
        std::vector<std::string> words = strings(layout.words);
        words[word] = std::move(replacement);
        replaceLine(number, words);
    };
    const std::string first(layoutOf(lineText(sets_[set].line)).words.front());
    // Whatever follows the name from the colon on is kept, so "a:x" renamed to b becomes "b:x".
    renamed(sets_[set].line, 0, std::string(name) + first.substr(first.find(':')));
    auto renameSteps = [&](const std::vector<DocumentStep>& steps) {
        for (const DocumentStep& step : steps)
            if (step.fields.name == old) renamed(step.line, step.fields.hasFades ? 2 : 1, std::string(name));
    };
    renameSteps(steps_);
    for (const DocumentBlock& block : blocks_) renameSteps(block.steps);
    // One reindex at the end is enough: lines are rewritten in place, so the numbers in the step
    // lists hold throughout.
    reindex();
    return {};
}

// ---- Time lines ----

std::vector<DocumentStep>* SequenceDocument::stepList(int block) {
    // A negative block means the time lines outside the blocks. A block that does not exist gives
    // null, which callers test for.
    if (block < 0) return &steps_;
    return static_cast<std::size_t>(block) < blocks_.size() ? &blocks_[static_cast<std::size_t>(block)].steps : nullptr;
}

const std::vector<DocumentStep>* SequenceDocument::stepList(int block) const {
    // The cast does no harm because the other overload only looks up the list and changes nothing.
    return const_cast<SequenceDocument*>(this)->stepList(block);
}

std::vector<std::string> SequenceDocument::stepWords(const StepFields& step) const {
    // The order is the one readStep expects: time, fades, name, arrow.
    std::vector<std::string> words{step.time};
    // A fades word of "--" that was in the file is kept through hasFades. Fades set without that
    // flag are written too, so they are not lost.
    if (step.hasFades || step.fadeIn != '-' || step.fadeOut != '-') words.push_back(std::string{step.fadeIn, step.fadeOut});
    words.push_back(step.name);
    if (step.transition) words.emplace_back("->");
    return words;
}

EditResult SequenceDocument::checkStep(StepPlace place, const StepFields& step) const {
    if (!stepList(place.block)) return failed("no such block");
    detail::LineTime time;
    std::string message;
    // If the time holds a space readTime is not called and `message` is still empty, which is when
    // the general text is used.
    if (hasSpace(step.time) || !detail::readTime(step.time, time, message)) return failed(message.empty() ? "malformed time" : message);
    if (place.block >= 0 && time.anchor != detail::LineTime::Anchor::none)
        return failed("a block's times are relative (+hh:mm), not " + quoted(step.time));
    if (std::string_view("<-=").find(step.fadeIn) == std::string_view::npos ||
        std::string_view(">-=").find(step.fadeOut) == std::string_view::npos)
        return failed("fades are two characters, in (< - =) then out (> - =)");
    // A name that is both a set and a block counts as a set, as it does in resolveSeconds.
    const bool isSet = findSet(step.name).has_value();
    const auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](auto& b) { return b.name == step.name; });
    if (!isSet && block == blocks_.end()) return failed("no set or block named " + quoted(step.name));
    if (!isSet && (step.hasFades || step.transition || step.fadeIn != '-' || step.fadeOut != '-'))
        return failed("fades and '->' belong to sets; " + quoted(step.name) + " is a block");
    if (!isSet && place.block >= 0 && block - blocks_.begin() == place.block)
        return failed("block " + quoted(step.name) + " cannot use itself");
    return {};
}

// The line index a new line of the list goes before.
std::size_t SequenceDocument::insertionIndex(StepPlace place) const {
    // The block must exist, since the list is used without a test.
    const std::vector<DocumentStep>& steps = *stepList(place.block);
    // A line number less one is the index of that line, so the new line goes before it. After the
    // last step its number is used as it stands.
    if (place.index < steps.size()) return static_cast<std::size_t>(steps[place.index].line - 1);
    if (!steps.empty()) return static_cast<std::size_t>(steps.back().line);
    // An empty block has no step to go by, so the line goes before its '}'. This needs a
    // closeLine, which addWrittenStep checks first.
    if (place.block >= 0) return static_cast<std::size_t>(blocks_[static_cast<std::size_t>(place.block)].closeLine - 1);
    return lines_.size();
}

// A -p program has no time lines until it is written out; a refused edit takes that back too.
EditResult SequenceDocument::onTimeLines(const std::function<EditResult()>& edit) {
    // `edit` must look up its steps when it is called and not before, because writing out the
    // program builds the lists anew.
    if (!generated_ || !steps_.empty()) return edit();
    const std::vector<Line> lines = lines_;
    const std::vector<std::string> notes = notes_;
    if (EditResult written = writeOutGenerated(); !written) return written;
    EditResult result = edit();
    // Restoring both the lines and the notes also undoes the writing out, so a refused edit leaves
    // the document a -p program.
    if (!result) {
        lines_ = lines;
        notes_ = notes;
        reindex();
    }
    return result;
}

EditResult SequenceDocument::setStep(StepPlace place, const StepFields& step) {
    return onTimeLines([&] { return setWrittenStep(place, step); });
}

EditResult SequenceDocument::setWrittenStep(StepPlace place, const StepFields& step) {
    const std::vector<DocumentStep>* steps = stepList(place.block);
    if (!steps || place.index >= steps->size()) return failed("no such time line");
    if (EditResult fault = checkStep(place, step); !fault) return fault;
    // `steps` points into the index and is not used again after the reindex that follows.
    replaceLine((*steps)[place.index].line, stepWords(step));
    reindex();
    return {};
}

EditResult SequenceDocument::addStep(StepPlace place, const StepFields& step) {
    // After the last line stays after the last, once a -p program is written out too.
    const std::vector<DocumentStep>* steps = stepList(place.block);
    // Has to be settled before the program is written out. With no lines yet both index and size
    // are 0; if 12 lines are then written, index 0 would mean before the first, so it is set to
    // 12.
    const bool appends = steps && place.index == steps->size();
    return onTimeLines([&] {
        if (appends) place.index = stepList(place.block)->size();
        return addWrittenStep(place, step);
    });
}

EditResult SequenceDocument::addWrittenStep(StepPlace place, const StepFields& step) {
    const std::vector<DocumentStep>* steps = stepList(place.block);
    // Unlike the other step edits this one accepts an index equal to the size, which means after
    // the last line.
    if (!steps || place.index > steps->size()) return failed("no such place for a time line");
    if (place.block >= 0 && !blocks_[static_cast<std::size_t>(place.block)].closeLine) return failed("the block is not closed");
    if (EditResult fault = checkStep(place, step); !fault) return fault;
    // Written in the indent of the lines beside it.
    std::string indent = place.block >= 0 ? "  " : "";
    // The neighbour is the line now at that index or, when appending, the last one.
    if (!steps->empty()) indent = layoutOf(lineText((*steps)[std::min(place.index, steps->size() - 1)].line)).indent;
    insertLine(insertionIndex(place), indent + joined(stepWords(step)));
    reindex();
    return {};
}

EditResult SequenceDocument::removeStep(StepPlace place) {
    return onTimeLines([&] { return removeWrittenStep(place); });
}

EditResult SequenceDocument::removeWrittenStep(StepPlace place) {
    const std::vector<DocumentStep>* steps = stepList(place.block);
    if (!steps || place.index >= steps->size()) return failed("no such time line");
    // The whole line goes, with its comment.
    eraseLine((*steps)[place.index].line);
    reindex();
    return {};
}

EditResult SequenceDocument::moveStep(StepPlace from, std::size_t to) {
    return onTimeLines([&] { return moveWrittenStep(from, to); });
}

EditResult SequenceDocument::moveWrittenStep(StepPlace from, std::size_t to) {
    const std::vector<DocumentStep>* steps = stepList(from.block);
    // `to` is the place the line has once the move is done, so it must be an existing index.
    if (!steps || from.index >= steps->size() || to >= steps->size()) return failed("no such time line");
    if (from.index == to) return {};
    const int number = (*steps)[from.index].line;
    Line moved = lines_[static_cast<std::size_t>(number - 1)];
    // Carries the text as first read along with the line, so later edits are still compared with
    // it.
    if (!moved.original) moved.original = moved.text;
    eraseLine(number);
    // Needed so that insertionIndex sees the list without the moved line. Moving a in a, b, c to 2
    // leaves b, c, where index 2 is after the last, and gives b, c, a. Moving c to 0 goes before a
    // and gives c, a, b.
    reindex();
    const std::size_t at = insertionIndex({from.block, to});
    // Inserted directly and not through insertLine, as the line already has its own ending,
    // spacing and comment.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    reindex();
    return {};
}


}  // namespace program
