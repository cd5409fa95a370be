#pragma once
// A sequence file's lines as the editor lists them: the tone sets, time
// lines and blocks read off them, for the fields and the plot. Edits go
// through program::SequenceDocument; what the lines mean when played is the
// program reader's business (parseProgram).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// A voice word the editor has fields for: a tone "C+B/A", "C-B/A", "C/A"
// (with any "sine:"-style prefix), an isochronic "C@P/A", a noise "pink/A".
// Others are kept as written and only their level is read.
struct VoiceWord {
    enum class Form { tone, isochronic, noise, silent, other };
    Form form = Form::other;
    std::string prefix;      // "square:", or the noise's name
    double carrierHz = 0.0;
    double beatHz = 0.0;     // signed for a tone: + left ear higher; pulses a second for isochronic
    double level = 0.0;      // 0-100
    std::string written;     // the word as read

    bool hasCarrier() const { return form == Form::tone || form == Form::isochronic; }
};

VoiceWord readVoiceWord(std::string_view word);
// The word for `voice`; for Form::other its written word, for silent "-".
std::string writeVoiceWord(const VoiceWord& voice);
// "200", "10.5": the shortest of at most three decimals.
std::string numberWord(double value);

struct SetLine {
    int line = 0;  // 0-based index into the lines
    std::string name;
    std::vector<std::string> words;
};

struct TimeLine {
    int line = 0;
    std::string time;    // "NOW", "+00:05", "12:00+00:00:20"
    std::string fades;   // "==", or empty
    std::string name;    // a set or a block
    bool slide = false;  // "->"
    std::string block;   // the block it is written in, empty at the top
};

struct BlockUse {
    std::string name;
    int line = 0;  // its "name: {"
    int uses = 0;  // time lines (anywhere) that name it
};

class SequenceText {
public:
    SequenceText() = default;
    explicit SequenceText(std::string_view text);

    std::string text() const;
    const std::vector<std::string>& lines() const { return lines_; }

    std::vector<SetLine> sets() const;
    std::vector<TimeLine> timeLines() const;
    std::vector<BlockUse> blocks() const;
    std::optional<SetLine> set(std::string_view name) const;
    std::optional<TimeLine> timeLineAt(int line) const;

    // A copy of `setName` under a new unused name, written after it; the new name.
    std::string copySet(std::string_view setName);
    void insertLine(int before, std::string line);

private:
    std::vector<std::string> lines_;
    bool endsWithNewline_ = true;
};

// Seconds a "+hh:mm[:ss]" sum adds in a time word ("NOW+00:10" adds 600).
long long plusSeconds(std::string_view timeWord);
// "+00:05" for 300 seconds, "+00:05:30" when seconds remain.
std::string plusWord(long long seconds);

}  // namespace editor
