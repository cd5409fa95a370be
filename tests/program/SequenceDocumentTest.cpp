// The editor's document: each edit changes only its own lines, in the
// format's syntax, keeping comments and columns; a refused edit changes
// nothing; every voice kind writes and reads back as the same fields.

#include "program/ProgramParser.h"
#include "program/SequenceDocument.h"
#include "tests/program/SameSound.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using program::EditResult;
using program::SequenceDocument;
using program::StepFields;
using program::VoiceFields;
using voices::Kind;
using voices::Wave;

constexpr const char* kBase =
    "## A test program\n"
    "-SE\n"
    "# the sets\n"
    "alpha:  pink/14   200+10/25  # soft\n"
    "theta:  pink/14   180+6/25\n"
    "spare: 300/10\n"
    "off: -\n"
    "\n"
    "blk: {\n"
    "  +00:00 alpha\n"
    "  +00:01 theta\n"
    "}\n"
    "\n"
    "NOW alpha\n"
    "+00:02 == alpha ->   # settle\n"
    "+00:10 blk\n"
    "+00:20 off\n";

// A negative beat is a legal value and is written with a minus in place of the plus: tone(210.5,
// -3, 22) becomes 210.5-3/22.
VoiceFields tone(double carrier, double beat, double amplitude) {
    return {Kind::tone, std::nullopt, voices::kNoTable, carrier, beat, amplitude};
}
// For kinds whose word carries only an amplitude, such as pink/14. Carrier and beat must be zero
// here, because fields read from the text are compared whole with these.
VoiceFields level(Kind kind, double amplitude) { return {kind, std::nullopt, voices::kNoTable, 0, 0, amplitude}; }

// Swaps the first occurrence only, so `from` must be long enough to be found first at the intended
// place. When it is absent, the returned message cannot equal any document text, and the
// comparison fails with the reason printed instead of passing unnoticed.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return "'" + std::string(from) + "' is not in the text";
    return text.replace(at, from.size(), to);
}

// One accepted edit of kBase. The two strings hold just the part that differs; the test builds the
// rest of the expected text from kBase itself.
struct EditCase {
    const char* name;
    std::function<EditResult(SequenceDocument&)> edit;
    const char* from;  // the text the edit changes in kBase ...
    const char* to;    // ... and what it becomes
    // Left out, it is null and the edited program must pass check() with no message. Given, it is
    // a fragment of the one message expected.
    const char* fault = nullptr;  // what check() then says of the result, if anything
};

class Edit : public ::testing::TestWithParam<EditCase> {};

// Comparing the whole text is what proves that no other line moved. The edit and the check are
// separate matters: an edit can succeed and still leave a program that check() complains of, as
// the two moves out of time order do.
TEST_P(Edit, ChangesOnlyItsLines) {
    SequenceDocument document = SequenceDocument::fromText(kBase);
    const EditResult result = GetParam().edit(document);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(document.text(), replaced(kBase, GetParam().from, GetParam().to));
    const std::vector<program::LineMessage> faults = document.check();
    if (!GetParam().fault) {
        // The streamed part is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(faults.empty()) << faults.front().line << ": " << faults.front().message;
    } else {
        // Has to be fatal, since the next line reads the first element.
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].message.find(GetParam().fault), std::string::npos) << faults[0].message;
    }
}

// A comment after a line keeps its column while there is room. 200+10/25 and two spaces take 11
// characters, and so do 210.5-3/22 and one space. The longer square:210.25+4/22 runs past the
// column, so the comment follows after a single space. Removing pink/14 pads with 12 spaces to
// hold the same column. Renaming theta to calm also pads the name and changes its use inside blk.
// Options set back to their defaults take the whole -SE line away.
const EditCase kEdits[] = {
    {"set_voice_keeps_columns_and_comment",
     [](auto& d) { return d.setVoice(0, 1, tone(210.5, -3, 22)); },
     "alpha:  pink/14   200+10/25  # soft", "alpha:  pink/14   210.5-3/22 # soft"},
    {"set_voice_too_long_for_its_column",
     [](auto& d) { return d.setVoice(0, 1, {Kind::tone, Wave::square, voices::kNoTable, 210.25, 4, 22}); },
     "alpha:  pink/14   200+10/25  # soft", "alpha:  pink/14   square:210.25+4/22 # soft"},
    {"add_voice_at_the_end", [](auto& d) { return d.addVoice(1, 2, level(Kind::white, 5)); },
     "theta:  pink/14   180+6/25\n", "theta:  pink/14   180+6/25 white/5\n"},
    {"add_voice_first", [](auto& d) { return d.addVoice(2, 0, level(Kind::brown, 7.5)); },
     "spare: 300/10\n", "spare: brown/7.5 300/10\n"},
    {"remove_voice", [](auto& d) { return d.removeVoice(0, 0); },
     "alpha:  pink/14   200+10/25  # soft", "alpha:  200+10/25            # soft"},
    {"add_set_after_the_last", [](auto& d) { return d.addSet("delta", {level(Kind::pink, 12), tone(150, 2, 20)}); },
     "off: -\n", "off: -\ndelta: pink/12 150+2/20\n"},
    {"remove_unused_set", [](auto& d) { return d.removeSet(2); }, "spare: 300/10\n", ""},
    {"rename_set_and_its_uses", [](auto& d) { return d.renameSet(1, "calm"); },
     "theta:  pink/14   180+6/25\nspare: 300/10\noff: -\n\nblk: {\n  +00:00 alpha\n  +00:01 theta\n",
     "calm:   pink/14   180+6/25\nspare: 300/10\noff: -\n\nblk: {\n  +00:00 alpha\n  +00:01 calm\n"},
    {"set_step_keeps_comment_column",
     [](auto& d) { return d.setStep({-1, 1}, StepFields{"+00:03", "theta", '=', '-', true, false}); },
     "+00:02 == alpha ->   # settle", "+00:03 =- theta      # settle"},
    {"set_step_drops_fades_and_transition", [](auto& d) { return d.setStep({-1, 1}, StepFields{"+00:02", "alpha"}); },
     "+00:02 == alpha ->   # settle", "+00:02 alpha         # settle"},
    {"add_step_in_a_block_with_its_indent",
     [](auto& d) { return d.addStep({0, 2}, StepFields{"+00:02", "off"}); },
     "  +00:01 theta\n}", "  +00:01 theta\n  +00:02 off\n}"},
    {"add_step_between", [](auto& d) { return d.addStep({-1, 3}, StepFields{"+00:15", "spare", '<', '>', true, false}); },
     "+00:10 blk\n", "+00:10 blk\n+00:15 <> spare\n"},
    {"remove_step", [](auto& d) { return d.removeStep({-1, 3}); }, "+00:20 off\n", ""},
    {"move_step_in_a_block", [](auto& d) { return d.moveStep({0, 1}, 0); },
     "  +00:00 alpha\n  +00:01 theta\n", "  +00:01 theta\n  +00:00 alpha\n", "out of time order"},
    {"move_step_to_the_end", [](auto& d) { return d.moveStep({-1, 1}, 3); },
     "+00:02 == alpha ->   # settle\n+00:10 blk\n+00:20 off\n", "+00:10 blk\n+00:20 off\n+00:02 == alpha ->   # settle\n",
     "out of time order"},
    {"set_options", [](auto& d) {
         // Starts from the options already read, so -SE survives the edit. A default-constructed
         // value would drop it, as the next case shows.
         program::DocumentOptions options = d.options();
         options.fadeMilliseconds = 10000;
         options.volume = 80;
         // Each word is an element of its own, and they are written in this order after the
         // options that have fields.
         options.other = {"-I", "s=0:d=0.3"};
         return d.setOptions(options);
     },
     "-SE\n", "-SE -F 10000 -V 80 -I s=0:d=0.3\n"},
    {"clear_options", [](auto& d) { return d.setOptions({}); }, "-SE\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Document, Edit, ::testing::ValuesIn(kEdits), testing_support::RowName{});

// One edit of kBase that must be turned down, with a fragment of the message that must say why.
struct RefusalCase {
    const char* name;
    std::function<EditResult(SequenceDocument&)> edit;
    const char* says;
};

class RefusedEdit : public ::testing::TestWithParam<RefusalCase> {};

// The final comparison matters as much as the message: a refused edit must leave the text byte for
// byte as it was, with nothing half applied.
TEST_P(RefusedEdit, SaysWhyAndChangesNothing) {
    SequenceDocument document = SequenceDocument::fromText(kBase);
    const EditResult result = GetParam().edit(document);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error.find(GetParam().says), std::string::npos) << result.error;
    EXPECT_EQ(document.text(), kBase);
}

const RefusalCase kRefusals[] = {
    {"amplitude_past_100", [](auto& d) { return d.setVoice(0, 0, level(Kind::pink, 120)); }, "beyond 0-100"},
    {"ear_below_zero", [](auto& d) { return d.setVoice(0, 1, tone(2, 10, 20)); }, "below 0 Hz"},
    {"seventeen_voices", [](auto& d) { return d.setVoices(0, std::vector<VoiceFields>(17, level(Kind::pink, 1))); }, "16"},
    {"no_voices", [](auto& d) { return d.setVoices(0, {}); }, "one voice"},
    {"mix_effect_without_mix",
     [](auto& d) { return d.setVoice(2, 0, {Kind::mixPulse, std::nullopt, voices::kNoTable, 0, 4, 30}); }, "mix/"},
    {"undefined_table",
     [](auto& d) { return d.setVoice(2, 0, {Kind::tone, std::nullopt, 7, 200, 4, 30}); }, "not defined"},
    {"malformed_name", [](auto& d) { return d.addSet("2nd", {{}}); }, "starts with a letter"},
    {"taken_name", [](auto& d) { return d.addSet("blk", {{}}); }, "already defined"},
    {"table_name", [](auto& d) { return d.renameSet(0, "wave01"); }, "wave table"},
    {"remove_used_set", [](auto& d) { return d.removeSet(3); }, "used on line 17"},
    {"unknown_name", [](auto& d) { return d.setStep({-1, 0}, StepFields{"NOW", "gamma"}); }, "no set or block"},
    {"clock_time_in_a_block", [](auto& d) { return d.setStep({0, 0}, StepFields{"00:10", "alpha"}); }, "relative"},
    {"malformed_time", [](auto& d) { return d.setStep({-1, 0}, StepFields{"25:00", "alpha"}); }, "malformed time"},
    {"fades_on_a_block", [](auto& d) { return d.setStep({-1, 2}, StepFields{"+00:10", "blk", '=', '=', true}); }, "belong to sets"},
    {"bad_fade_character", [](auto& d) { return d.setStep({-1, 0}, StepFields{"NOW", "alpha", '>', '<', true}); }, "fades"},
    {"block_using_itself", [](auto& d) { return d.addStep({0, 0}, StepFields{"+00:00", "blk"}); }, "itself"},
    {"no_such_step", [](auto& d) { return d.removeStep({-1, 4}); }, "no such"},
    {"generator_among_options", [](auto& d) {
         program::DocumentOptions options;
         // A -p line is changed through setGenerated, so it may not slip in among the free words.
         options.other = {"-p", "drop"};
         return d.setOptions(options);
     }, "own fields"},
    {"soundscape_with_a_space", [](auto& d) {
         program::DocumentOptions options;
         // Options on a line are parted by spaces, so this name would read back as two words.
         options.soundscape = "my river.ogg";
         return d.setOptions(options);
     }, "space"},
};

INSTANTIATE_TEST_SUITE_P(Document, RefusedEdit, ::testing::ValuesIn(kRefusals), testing_support::RowName{});

// Each voice kind: the word the writer gives it, and the same fields read back
// from it in a set the player accepts.
struct VoiceCase {
    const char* name;
    VoiceFields voice;
    // Expected both from voiceWord() alone and at the end of the set's line after an edit.
    const char* word;
};

class VoiceKind : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceKind, WritesItsWordAndReadsBackTheSameFields) {
    const VoiceCase& c = GetParam();
    EXPECT_EQ(SequenceDocument::voiceWord(c.voice), c.word);
    SequenceDocument document = SequenceDocument::fromText("wave03: 0 0.2 1 0.2 0\na: mix/10 -\nNOW a\n");
    ASSERT_TRUE(document.setVoice(0, 1, c.voice));
    EXPECT_EQ(document.lineText(2), std::string("a: mix/10 ") + c.word);
    // Compared as fields, not as text, so a number that lost digits on the way out would show up
    // here.
    EXPECT_EQ(document.sets()[0].voices[1], c.voice);
    EXPECT_TRUE(document.check().empty()) << document.check().front().message;
}

constexpr int kNone = voices::kNoTable;
// The fields run kind, wave, table, carrier, beat, amplitude. A zero beat is left out (432/12.5),
// and mixpulse and mixbeat write the beat as their only number before the amplitude. No wave given
// means no prefix, whereas an explicit sine is written as sine:, so the two stay distinct. In the
// last row 0.1 + 0.2 needs all 17 digits to read back as the same double, while 0.1 stays short.
const VoiceCase kVoices[] = {
    {"binaural", {Kind::tone, std::nullopt, kNone, 200, 10, 20}, "200+10/20"},
    {"binaural_reversed", {Kind::tone, std::nullopt, kNone, 200.5, -4.25, 20}, "200.5-4.25/20"},
    {"plain", {Kind::tone, std::nullopt, kNone, 432, 0, 12.5}, "432/12.5"},
    {"isochronic", {Kind::isochronic, std::nullopt, kNone, 300, 8, 10}, "300@8/10"},
    {"white", {Kind::white, std::nullopt, kNone, 0, 0, 5}, "white/5"},
    {"pink", {Kind::pink, std::nullopt, kNone, 0, 0, 30}, "pink/30"},
    {"brown", {Kind::brown, std::nullopt, kNone, 0, 0, 10}, "brown/10"},
    {"bell", {Kind::bell, std::nullopt, kNone, 500, 0, 20}, "bell+500/20"},
    {"spin", {Kind::spin, std::nullopt, kNone, 300, 0.5, 20}, "spin:300+0.5/20"},
    {"brown_spin", {Kind::brownSpin, std::nullopt, kNone, -200, 1, 10}, "bspin:-200+1/10"},
    {"white_spin", {Kind::whiteSpin, std::nullopt, kNone, 100, -2, 10}, "wspin:100-2/10"},
    {"square", {Kind::tone, Wave::square, kNone, 200, 10, 20}, "square:200+10/20"},
    {"triangle_isochronic", {Kind::isochronic, Wave::triangle, kNone, 300, 8, 10}, "triangle:300@8/10"},
    {"sawtooth_bell", {Kind::bell, Wave::sawtooth, kNone, 500, 0, 20}, "sawtooth:bell+500/20"},
    {"sine_spin", {Kind::spin, Wave::sine, kNone, 300, 0.5, 20}, "sine:spin:300+0.5/20"},
    {"wave_table", {Kind::tone, std::nullopt, 3, 150, -4, 10}, "wave03:150-4/10"},
    {"wave_table_square", {Kind::tone, Wave::square, 3, 150, 4, 10}, "wave03:square:150+4/10"},
    {"mix", {Kind::mix, std::nullopt, kNone, 0, 0, 50}, "mix/50"},
    {"mix_spin", {Kind::mixSpin, std::nullopt, kNone, 500, 0.2, 20}, "mixspin:500+0.2/20"},
    {"mix_pulse", {Kind::mixPulse, std::nullopt, kNone, 0, 4, 30}, "mixpulse:4/30"},
    {"mix_beat", {Kind::mixBeat, std::nullopt, kNone, 0, 3, 40}, "mixbeat:3/40"},
    {"empty", {}, "-"},
    {"tenths_without_noise", {Kind::tone, std::nullopt, kNone, 0.1 + 0.2, 0, 0.1}, "0.30000000000000004/0.1"},
};

INSTANTIATE_TEST_SUITE_P(Document, VoiceKind, ::testing::ValuesIn(kVoices), testing_support::RowName{});

TEST(Document, ReadsItemsWithTheirLines) {
    const SequenceDocument document = SequenceDocument::fromText(kBase);
    ASSERT_EQ(document.sets().size(), 4u);
    EXPECT_EQ(document.sets()[0].name, "alpha");
    EXPECT_EQ(document.sets()[0].line, 4);
    EXPECT_EQ(document.sets()[0].voices, (std::vector<VoiceFields>{level(Kind::pink, 14), tone(200, 10, 25)}));
    // A lone dash is read as one default voice, not as an empty list.
    EXPECT_EQ(document.sets()[3].voices, std::vector<VoiceFields>{VoiceFields{}});
    EXPECT_TRUE(document.options().fromFirstLine && document.options().endAtLastLine);
    EXPECT_EQ(document.optionsLine(), 2);
    ASSERT_EQ(document.descriptions().size(), 1u);
    EXPECT_EQ(document.descriptions()[0], (program::LineMessage{1, "A test program"}));
    ASSERT_EQ(document.steps().size(), 4u);
    const program::DocumentStep& settle = document.steps()[1];
    EXPECT_EQ(settle.fields, (StepFields{"+00:02", "alpha", '=', '=', true, true}));
    EXPECT_EQ(settle.line, 15);
    EXPECT_EQ(settle.seconds, 120);
    ASSERT_EQ(document.blocks().size(), 1u);
    EXPECT_EQ(document.blocks()[0].line, 9);
    EXPECT_EQ(document.blocks()[0].closeLine, 12);
    // blk starts at +00:10, which is 600 s, and its second line comes 60 s later.
    EXPECT_EQ(document.blocks()[0].steps[1].uses, (std::vector<std::int64_t>{660}));
}

// Times as the player counts them: "+" from the last absolute time, clock
// times over midnight on the next day; a block's lines at every use.
TEST(Document, TimesInSecondsFromTheStartAndEveryUseOfABlock) {
    // 23:00 is the start, so 23:30 plus ten seconds is 1810. The following +00:10 counts from
    // 23:30 itself, not from the ten seconds added to it: 1800 + 600 = 2400. 01:00 is earlier than
    // 23:00 on the clock, so it falls on the next day, two hours in.
    const SequenceDocument clock = SequenceDocument::fromText(
        "day: pink/40\nnight: 100-2/20\n23:00 day\n23:30+00:00:10 =- night ->\n+00:10 day\n01:00 day\n");
    std::vector<std::optional<std::int64_t>> seconds;
    for (const auto& step : clock.steps()) seconds.push_back(step.seconds);
    EXPECT_EQ(seconds, (std::vector<std::optional<std::int64_t>>{0, 1810, 2400, 7200}));

    // Uses multiply through nesting. `two` plays at 0 and 120 and holds blk at 0 and 60, so the
    // first line of blk sounds at 0, 60, 120 and 180, and its second 30 s after each.
    const SequenceDocument nested = SequenceDocument::fromText(
        "x: 200+4/30\ny: -\nblk: {\n+00:00 x\n+00:00:30 y\n}\ntwo: {\n+00:00 blk\n+00:01 blk\n}\nNOW two\n+00:02 two\n");
    ASSERT_EQ(nested.blocks().size(), 2u);
    EXPECT_EQ(nested.blocks()[0].steps[0].uses, (std::vector<std::int64_t>{0, 60, 120, 180}));
    EXPECT_EQ(nested.blocks()[0].steps[1].uses, (std::vector<std::int64_t>{30, 90, 150, 210}));
    EXPECT_EQ(nested.blocks()[1].steps[1].uses, (std::vector<std::int64_t>{60, 180}));
}

TEST(Document, CheckNamesEveryLineItCannotRead) {
    const SequenceDocument document =
        SequenceDocument::fromText("a: 200+10/20\nb: 200+10/200\nNOW a\n+00:01 gamma\n+00:02 a b c\n");
    std::vector<int> lines;
    for (const auto& fault : document.check()) lines.push_back(fault.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 5}));
    EXPECT_TRUE(SequenceDocument::fromText(kBase).check().empty());
    EXPECT_FALSE(SequenceDocument().check().empty()) << "an empty program has nothing to play";
}

// What an edited line read but does not write back is said before saving;
// the comment at its end is kept, and lines not edited say nothing.
TEST(Document, WriteBackNotesNameSpellingsAnEditedLineLoses) {
    SequenceDocument document = SequenceDocument::fromText(
        "-S -E\na: SINE:200+0/10 0/0 pink/10   # keep\nb: SINE:300/10\nNOW a\n+00:01 b\n");
    EXPECT_TRUE(document.writeBackNotes().empty());
    ASSERT_TRUE(document.setVoice(0, 2, level(Kind::pink, 20)));
    EXPECT_EQ(document.lineText(2), "a: sine:200/10 - pink/20       # keep");
    const std::vector<program::LineMessage> notes = document.writeBackNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (program::LineMessage{2, "'SINE:200+0/10' is now written 'sine:200/10'"}));
    EXPECT_EQ(notes[1], (program::LineMessage{2, "'0/0' is now written '-'"}));
    ASSERT_TRUE(document.setOptions(document.options()));
    EXPECT_EQ(document.lineText(1), "-S -E") << "the same options change nothing";
    program::DocumentOptions length = document.options();
    // 90 seconds are written as 00:01:30. This real change rewrites the line, so -S -E becomes -SE
    // and adds the third note.
    length.lengthSeconds = 90;
    ASSERT_TRUE(document.setOptions(length));
    EXPECT_EQ(document.lineText(1), "-SE -L 00:01:30");
    EXPECT_EQ(document.writeBackNotes().size(), 3u);
    // A rename keeps every voice as it was spelt.
    ASSERT_TRUE(document.renameSet(1, "c"));
    EXPECT_EQ(document.lineText(3), "c: SINE:300/10");
    EXPECT_EQ(document.writeBackNotes().size(), 3u);
}

TEST(Document, OptionsOnSeveralLinesGoOnTheFirstKeepingEveryComment) {
    // The #1 right after river.ogg begins a comment even without a space, so the file name read is
    // river.ogg.
    SequenceDocument document =
        SequenceDocument::fromText("-SE   # from the first line\n-m river.ogg#1\n-F 10000\na: mix/50\nNOW a\n");
    EXPECT_EQ(document.options().soundscape, "river.ogg");
    EXPECT_EQ(document.options().fadeMilliseconds, 10000);
    program::DocumentOptions options = document.options();
    options.fadeMilliseconds.reset();
    ASSERT_TRUE(document.setOptions(options));
    // The options gather on the first line. The second line remains only for its comment, and the
    // third, which had none, disappears.
    EXPECT_EQ(document.text(), "-SE -m river.ogg # from the first line\n#1\na: mix/50\nNOW a\n");
}

TEST(Document, LinesRewrittenKeepCarriageReturnsAndAByteOrderMark) {
    SequenceDocument document = SequenceDocument::fromText("a: pink/10\r\nNOW a   # start\r\n");
    ASSERT_TRUE(document.setVoice(0, 0, level(Kind::pink, 20)));
    ASSERT_TRUE(document.setStep({-1, 0}, StepFields{"NOW", "a", '<', '-', true}));
    ASSERT_TRUE(document.addStep({-1, 1}, StepFields{"+00:10", "a"}));
    // The added line takes the carriage return of the lines around it. NOW <- a fills the 8
    // characters before the old comment column, so the comment shifts by one.
    EXPECT_EQ(document.text(), "a: pink/20\r\nNOW <- a # start\r\n+00:10 a\r\n");

    // The literal is split because a hex escape takes in every hex digit that follows, and the `a`
    // of the set's name is one.
    SequenceDocument marked = SequenceDocument::fromText("\xEF\xBB\xBF" "a: pink/10\nNOW a\n");
    ASSERT_TRUE(marked.setVoice(0, 0, level(Kind::pink, 20)));
    EXPECT_EQ(marked.text(), "\xEF\xBB\xBF" "a: pink/20\nNOW a\n");
}

TEST(Document, GeneratedProgramIsItsPLine) {
    program::GeneratedFields drop;
    drop.timesWritten = true;
    drop.dropMinutes = 2;
    drop.holdMinutes = drop.wakeMinutes = 1;
    drop.sliding = drop.hold = drop.wake = true;
    drop.amplitude = 20;
    drop.extras = {"pink/20"};
    program::DocumentOptions options;
    options.fadeMilliseconds = 5000;
    const SequenceDocument document = SequenceDocument::fromGenerated(drop, options);
    // The three lengths give t2,1,1 and the three flags give s+^. The ordinary options go on a
    // line of their own first, which puts the -p line at 2.
    EXPECT_EQ(document.text(), "-F 5000\n-p drop t2,1,1 00ds+^/20 pink/20\n");
    ASSERT_TRUE(document.generated());
    EXPECT_EQ(*document.generated(), drop);
    EXPECT_EQ(document.generatedLine(), 2);

    program::GeneratedFields slide;
    slide.shape = program::GeneratedFields::Shape::slide;
    slide.slideMinutes = 2.5;
    slide.slideSign = '@';
    slide.amplitude = 20;
    SequenceDocument edited = SequenceDocument::fromText("## slide\n-m river.ogg -p drop 00d\n");
    ASSERT_TRUE(edited.setGenerated(slide));
    // Only the -p part is replaced; -m river.ogg before it on the same line stays. Carrier 200 and
    // beat 10 were not set above, so they come from the defaults of GeneratedFields.
    EXPECT_EQ(edited.text(), "## slide\n-m river.ogg -p slide t2.5 200@10/20\n");
    const program::ParseResult generated = program::generate("slide t2.5 200@10/20");
    const program::ParseResult written = program::parseProgram(edited.text(), "test.sbg");
    ASSERT_TRUE(generated.program && written.program);
    // Samples must match exactly. They begin at the block boundary just before 60 s, in the midst
    // of the slide.
    EXPECT_EQ(sound::samples(*generated.program, 60, 1), sound::samples(*written.program, 60, 1));

    // Amplitude is the only field altered since the accepted edit, so the refusal can come from
    // nothing else.
    slide.amplitude = 120;
    EXPECT_FALSE(edited.setGenerated(slide));
}

}  // namespace
