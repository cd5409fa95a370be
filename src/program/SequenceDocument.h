#pragma once
// A sequence file as the program editor holds it: its text line by line, so
// comments, blank lines and "##" descriptions stay where they are and every
// line no edit touches is saved byte for byte. What an editor shows (options,
// tone sets, blocks, time lines) is read from the lines, each item with its
// line number (1-based); an edit rewrites only the lines it changes, in the
// file format's own syntax, so other players still read the file.
//
// Edits return an EditResult: empty error when done, otherwise why not, with
// the document unchanged. Nothing here throws.

#include "voices/Voice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program {

struct EditResult {
    std::string error;  // empty: done
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

struct LineMessage {
    int line = 0;  // 0: the whole file
    std::string message;
    bool operator==(const LineMessage&) const = default;
};

// One position of a set in the file's own units.
struct VoiceFields {
    voices::Kind kind = voices::Kind::none;  // none: "-", an empty position
    std::optional<voices::Wave> wave;        // a written sine:/square:/triangle:/sawtooth: prefix; empty: the -w default
    int table = voices::kNoTable;            // waveNN: on a binaural or plain tone
    // tone, isochronic: the carrier; bell: its pitch; spin, bspin, wspin, mixspin: the width in microseconds (signed)
    double carrierHz = 0.0;
    // tone: the beat (negative for C-B/A, 0 for a plain C/A); isochronic, mixpulse: the pulse rate;
    // spins: the spin rate (signed); mixbeat: the beat
    double beatHz = 0.0;
    double amplitude = 0.0;  // 0-100 as written, before the set's normalisation
    bool operator==(const VoiceFields&) const = default;
};

struct DocumentSet {
    std::string name;
    int line = 0;
    std::vector<VoiceFields> voices;  // by position, the first at 0
};

// A time line as written: "time [fades] name [->]".
struct StepFields {
    std::string time;          // "NOW", "+00:20", "23:30+00:00:10"; in a block "+hh:mm[:ss]"
    std::string name;          // a set, or at the top level a block
    char fadeIn = '-';         // < - =
    char fadeOut = '-';        // > - =
    bool hasFades = false;     // the two characters are written
    bool transition = false;   // "->": the whole period slides to the next line's set
    bool operator==(const StepFields&) const = default;
};

struct DocumentStep {
    StepFields fields;
    int line = 0;
    // Top level: seconds from the first time line; in a block: from the
    // block's start. Empty where the time does not read.
    std::optional<std::int64_t> seconds;
    // Seconds from the first time line of every place this line plays: the
    // line's own for a top-level line, each use for a line in a block.
    std::vector<std::int64_t> uses;
};

struct DocumentBlock {
    std::string name;
    int line = 0;       // "name: {"
    int closeLine = 0;  // "}"; 0 when it is not closed
    std::vector<DocumentStep> steps;
};

// Where a time line is: among the top-level lines (block -1) or in a block.
struct StepPlace {
    int block = -1;
    std::size_t index = 0;
};

struct DocumentOptions {
    bool fromFirstLine = false;                    // -S
    bool endAtLastLine = false;                    // -E
    std::optional<std::int64_t> lengthSeconds;     // -L hh:mm[:ss]
    std::optional<std::int64_t> fadeMilliseconds;  // -F
    std::optional<int> volume;                     // -V 0-100
    std::optional<voices::Wave> wave;              // -w
    bool noNormalise = false;                      // -N
    std::string soundscape;                        // -m, as written
    // Every other option word as written, in order (-I s=0:d=0.3, -c 80=1,40=2, -A, -T 0:00, -q 1, ...).
    std::vector<std::string> other;
    bool operator==(const DocumentOptions&) const = default;
};

// -p drop, -p sigmoid, -p slide and their parameters as the format gives them.
struct GeneratedFields {
    enum class Shape { drop, sigmoid, slide };
    Shape shape = Shape::drop;
    // drop and sigmoid: <L|N><target>[s|k][+][^][@|M][/A][:S=b0][:l=][:h=]
    double level = 0.0;          // L: the base carrier is 200 - 2L
    bool muted = false;          // N
    char target = 'd';           // a-l: 4.4 ... 0.3 Hz
    double targetFraction = 0.0; // .f: that far towards the next letter
    bool mirrored = false;       // a leading '-': 8.8 - the target
    bool sliding = false;        // s: continuous rather than in steps
    bool shortSteps = false;     // k: one-minute steps rather than three
    bool hold = false;           // +: hold the target for H minutes
    bool wake = false;           // ^: rise back over W minutes
    char form = '+';             // + binaural, @ isochronic, M monaural
    double startBeatHz = 10.0;   // :S=
    double sigmoidL = 0.125;     // :l=
    double sigmoidH = 0.0;       // :h=
    // tD,H,W in whole minutes; written only when timesWritten.
    bool timesWritten = false;
    int dropMinutes = 30, holdMinutes = 30, wakeMinutes = 3;
    // slide: [tM] C<s>B/A
    double slideMinutes = 30.0;  // written when not 30
    double carrierHz = 200.0;
    char slideSign = '+';        // + - @ M
    double beatHz = 10.0;
    double amplitude = 1.0;      // /A (drop's default is 1)
    std::vector<std::string> extras;  // tone words after the program: pink/20, mix/100
    bool operator==(const GeneratedFields&) const = default;
};

class SequenceDocument {
public:
    // An empty document: a new program.
    SequenceDocument() = default;
    // Any text: lines that do not read are kept as they are, and check() names them.
    static SequenceDocument fromText(std::string_view text);
    // A generated program: its options and its -p line (none when the
    // fields cannot be written; setGenerated says why).
    static SequenceDocument fromGenerated(const GeneratedFields& fields, const DocumentOptions& options = {});

    // The file as it would be saved.
    std::string text() const;
    int lineCount() const { return static_cast<int>(lines_.size()); }
    std::string_view lineText(int line) const;

    // The reader's verdict on text(), with every line this document could not read.
    std::vector<LineMessage> check() const;
    // What saving now would not keep as it was read, line by line: spellings
    // the writer normalises on the lines edited so far.
    std::vector<LineMessage> writeBackNotes() const;
    // What the edits did beyond the lines asked for, for the editor to show
    // (a generated program written out as sets and time lines).
    const std::vector<std::string>& notes() const { return notes_; }

    const DocumentOptions& options() const { return options_; }
    int optionsLine() const { return optionsLine_; }  // the first option line, 0 none
    const std::vector<DocumentSet>& sets() const { return sets_; }
    std::optional<std::size_t> findSet(std::string_view name) const;
    const std::vector<DocumentStep>& steps() const { return steps_; }
    const std::vector<DocumentBlock>& blocks() const { return blocks_; }
    const std::vector<LineMessage>& descriptions() const { return descriptions_; }  // "##" lines' text
    // The -p program, when the document is one.
    const std::optional<GeneratedFields>& generated() const { return generated_; }
    int generatedLine() const { return generatedLine_; }

    EditResult setOptions(const DocumentOptions& options);
    EditResult setGenerated(const GeneratedFields& fields);

    EditResult setVoice(std::size_t set, std::size_t position, const VoiceFields& voice);
    // Inserts at `position` (the set's size appends).
    EditResult addVoice(std::size_t set, std::size_t position, const VoiceFields& voice);
    EditResult removeVoice(std::size_t set, std::size_t position);
    // Rewrites a set's whole line from these voices.
    EditResult setVoices(std::size_t set, const std::vector<VoiceFields>& voices);

    // A new set after the last one (or before the first time line).
    EditResult addSet(std::string_view name, const std::vector<VoiceFields>& voices);
    // Refused while a time line uses it.
    EditResult removeSet(std::size_t set);
    // Renames the set and every time line that uses it.
    EditResult renameSet(std::size_t set, std::string_view name);

    EditResult setStep(StepPlace place, const StepFields& step);
    // Inserts before `place` (an index of the list's size appends).
    EditResult addStep(StepPlace place, const StepFields& step);
    EditResult removeStep(StepPlace place);
    // Within its own list: the line goes to index `to` of it.
    EditResult moveStep(StepPlace from, std::size_t to);

    // A time word for `seconds` after the last absolute time: "+hh:mm" or "+hh:mm:ss".
    static std::string relativeTime(std::int64_t seconds);
    // A voice as the file writes it: "200+10/20", "pink/30", "-".
    static std::string voiceWord(const VoiceFields& voice);

    // Writes a -p program out as tone sets and time lines, in place of its
    // -p line (step edits do this first by themselves); says so in notes().
    EditResult writeOutGenerated();

private:
    struct Line {
        std::string text;
        std::optional<std::string> original;  // set once the line is edited: what was read
    };

    void reindex();
    EditResult onTimeLines(const std::function<EditResult()>& edit);
    EditResult setWrittenStep(StepPlace place, const StepFields& step);
    EditResult addWrittenStep(StepPlace place, const StepFields& step);
    EditResult removeWrittenStep(StepPlace place);
    EditResult moveWrittenStep(StepPlace from, std::size_t to);
    void readLine(int number, std::string_view text);
    void readStep(int number, const std::vector<std::string_view>& words, std::vector<DocumentStep>& into);
    void resolveSeconds();
    void addUses(std::size_t block, std::int64_t start, int depth, int& visits, std::vector<bool>& active);
    std::vector<std::string> stepWords(const StepFields& step) const;
    EditResult checkStep(StepPlace place, const StepFields& step) const;
    std::vector<DocumentStep>* stepList(int block);
    const std::vector<DocumentStep>* stepList(int block) const;
    std::size_t insertionIndex(StepPlace place) const;
    int lineAfterOptions() const;
    void replaceLine(int number, const std::vector<std::string>& words);
    void insertLine(std::size_t index, std::string text);
    void eraseLine(int number);
    bool writtenWithoutLoss(int number, std::vector<LineMessage>& notes) const;

    std::vector<Line> lines_;
    bool endsWithNewline_ = true;
    std::vector<std::string> notes_;
    DocumentOptions options_;
    int optionsLine_ = 0;
    std::vector<int> optionLines_;  // every option line but the -p line
    std::vector<DocumentSet> sets_;
    std::vector<DocumentStep> steps_;
    std::vector<DocumentBlock> blocks_;
    std::vector<LineMessage> descriptions_;
    std::vector<LineMessage> unread_;
    std::optional<GeneratedFields> generated_;
    std::vector<std::string> generatorWords_;
    int generatedLine_ = 0;
    int firstBodyLine_ = 0;  // the first line past the options
    int lastDefinitionLine_ = 0;  // the last set or waveNN line
    int openBlock_ = -1;  // while reading: the block still taking lines
    voices::Wave defaultWave_ = voices::Wave::sine;
    std::vector<int> tableLines_;  // where each waveNN is defined, 0: nowhere
};

}  // namespace program
