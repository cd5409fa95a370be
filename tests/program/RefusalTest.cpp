// Every file the player refuses, with the line it names and what it says.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the table: a text that must be refused, and what the refusal must report.
struct Refusal {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string text;
    // Counted from 1; 0 stands for a fault that belongs to no single line, such as a file that is
    // too large or has no time lines.
    int line;
    // Needs to be only a part of the message, so a row can quote just the words that tell its
    // fault from others.
    std::string says;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Builds a short text that unfolds into a huge program: each block uses the one below it twice, so
// b1 gives 2 time lines, b2 gives 4 and bN gives 2 to the power N. Level 14 already makes 16384,
// past the limit of 10000, and level 20 would make 1048576. A parser that unfolded everything
// before counting would spend its time and memory first.
std::string blocksDoublingEachLevel(int levels) {
    std::string text = "a: -\nb0: {\n+00:00 a\n}\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string inner = "b" + std::to_string(i - 1);
        // Both uses are at +00:00, so times neither go backwards nor add up, and the number of
        // lines is what the case puts to the test.
        text += "b" + std::to_string(i) + ": {\n+00:00 " + inner + "\n+00:00 " + inner + "\n}\n";
    }
    return text + "NOW b" + std::to_string(levels) + "\n";
}

// Builds a chain in which each block uses the one below it once. However deep it goes, it unfolds
// to a single time line, so the limit on time lines cannot trip and only the limit on nesting can.
std::string blocksNested(int depth) {
    std::string text = "a: -\nb0: {\n+00:00 a\n}\n";
    for (int i = 1; i <= depth; ++i) text += "b" + std::to_string(i) + ": {\n+00:00 b" + std::to_string(i - 1) + "\n}\n";
    return text + "NOW b" + std::to_string(depth) + "\n";
}

// Each text should hold one fault, or have its expected one come first, since a single error is
// reported. Line numbers count the \n's in the text, so adding a line to a row means changing its
// number. Some rows rest on sums: eight times 99 hours is 792, above the 720 hours in 30 days; 400
// nines overflow a double; 10+40 puts the ears 20 Hz either side of 10, one at -10 Hz. In
// BlockOverrunsTheNextLine the block runs to minute 20, so the next line, at minute 10, is the one
// refused.
const Refusal kRefusals[] = {
    // Names and order
    {"UnknownSet", "NOW a\n", 1, "unknown set or block 'a'"},
    {"UnknownNameInAnUnusedBlock", "a: -\nb: {\n+00:00 x\n}\nNOW a\n", 3, "unknown set or block 'x'"},
    {"DuplicateSet", "a: -\na: 200/10\nNOW a\n", 2, "'a' is already defined on line 1"},
    {"BlockNamedLikeASet", "a: -\na: {\n}\nNOW a\n", 2, "'a' is already defined on line 1"},
    {"TimesOutOfOrder", "a: -\nNOW a\n+00:10 a\n+00:05 a\n", 4,
     "goes back 0:05:00 from line 3; a +hh:mm time counts from the last NOW or clock time"},
    {"BeforeTheFirstLine", "a: -\nNOW+00:10 a\nNOW a\n", 3, "this line goes back 0:10:00 from line 2"},
    {"BlockOverrunsTheNextLine", "a: -\nblk: {\n+00:00 a\n+00:20 a\n}\nNOW blk\n+00:10 a\n", 7, "out of time order"},
    {"BlockLinesOutOfOrder", "a: -\nblk: {\n+00:10 a\n+00:05 a\n}\nNOW blk\n", 4, "(in the block used on line 6)"},
    {"ClockAfterNow", "a: -\nNOW a\n22:00 a\n", 3, "a clock time in a program timed from NOW"},
    {"ClockAfterLeadingPlus", "a: -\n+00:10 a\n22:00 a\n", 3, "a clock time in a program timed from NOW"},
    {"NowAfterClock", "a: -\n22:00 a\nNOW a\n", 3, "NOW in a program timed by the clock"},
    {"MoreThan30Days", "a: -\nNOW a\nNOW+99:00+99:00+99:00+99:00+99:00+99:00+99:00+99:00 a\n", 3, "more than 30 days"},
    {"NoTimeLines", "a: 200/10\n", 0, "no time-sequence lines"},
    {"OnlyEmptyBlocks", "b: {\n}\nNOW b\n", 3, "the blocks used are empty"},
    {"EWithOneLine", "-E\na: -\nNOW a\n", 3, "-E ends the program at its last line"},
    // Blocks
    {"BlockUsesItself", "a: -\nb: {\n+00:00 a\n+00:01 b\n}\nNOW b\n", 4, "block 'b' is used inside itself"},
    {"BlocksUseEachOther", "x: {\n+00:00 y\n}\ny: {\n+00:00 x\n}\nNOW x\n", 5, "block 'x' is used inside itself"},
    {"BlocksDoublingRunAway", blocksDoublingEachLevel(20), 85, "more than 10000 time lines"},
    {"BlocksNestedTooDeep", blocksNested(70), 215, "nested more than 64 deep"},
    {"BlockNotClosed", "a: -\nb: {\n+00:00 a\n", 2, "block 'b' is not closed"},
    {"StrayBrace", "}\n", 1, "'}' without a block"},
    {"BraceWithMore", "a: -\nb: {\n+00:00 a\n} x\n", 4, "'}' stands alone"},
    {"BraceBeforeMore", "b: { +00:00 a\n", 1, "a block opens with 'name: {' alone"},
    {"AbsoluteTimeInBlock", "a: -\nb: {\nNOW a\n}\n", 3, "a block's times are relative"},
    {"DefinitionInBlock", "b: {\na: -\n}\n", 2, "only time lines and '}' belong in block 'b'"},
    {"FadesOnABlock", "a: -\nb: {\n+00:00 a\n}\nNOW == b\n", 5, "fades and '->' belong to sets"},
    {"TransitionOnABlock", "a: -\nb: {\n+00:00 a\n}\nNOW b ->\n", 5, "fades and '->' belong to sets"},
    // Time lines
    {"MinuteOneDigit", "a: -\n+00:1 a\n", 2, "malformed time '+00:1'"},
    {"ClockHour24", "a: -\n24:00 a\n", 2, "malformed time '24:00'"},
    {"Minute60", "a: -\n12:60 a\n", 2, "malformed time '12:60'"},
    {"SecondsOneDigit", "a: -\n12:00:5 a\n", 2, "malformed time"},
    {"ThreeDigitHours", "a: -\nNOW+100:00 a\n", 2, "malformed time"},
    {"PlusAlone", "a: -\nNOW+ a\n", 2, "malformed time 'NOW+'"},
    {"HoursOnly", "a: -\n12 a\n", 2, "malformed time '12'"},
    {"FractionalSeconds", "a: -\n12:00:00.5 a\n", 2, "malformed time"},
    {"FadesOneCharacter", "a: -\nNOW = a\n", 2, "malformed fades '='"},
    {"FadesBackwards", "a: -\nNOW >< a\n", 2, "malformed fades '><'"},
    {"NoName", "NOW\n", 1, "time line without a set or block name"},
    {"BadName", "a: -\nNOW a.b\n", 2, "malformed set or block name 'a.b'"},
    {"JunkAfterName", "a: -\nNOW a b\n", 2, "a word after the set name ('b') is newer syntax that is not supported"},
    {"TransitionGlued", "a: -\nNOW a->\n", 2, "malformed set or block name 'a->'"},
    // Definitions
    {"NoColon", "alpha 200/10\n", 1, "expected 'name:'"},
    {"MalformedDefinitionName", "a.b: -\n", 1, "malformed name 'a.b'"},
    {"NotALine", "*: -\n", 1, "expected an option, a definition"},
    {"EmptySet", "a:\n", 1, "set 'a' has nothing in it"},
    {"NoAmplitude", "a: 200+10\n", 1, "malformed '200+10': expected C+B/A, C-B/A, C/A or C@P/A"},
    {"EmptyAmplitude", "a: 200+10/\n", 1, "malformed '200+10/'"},
    {"DoubleSign", "a: 200+-10/20\n", 1, "malformed '200+-10/20'"},
    {"TwoSlashes", "a: 200+10/20/5\n", 1, "malformed"},
    {"Exponent", "a: 1e3/20\n", 1, "malformed '1e3/20'"},
    {"NotANumber", "a: nan/20\n", 1, "unknown tone 'nan/20'"},
    {"UnknownPrefix", "a: organ:200/20\n", 1, "unknown tone 'organ:200/20'"},
    {"HugeNumber", "a: " + std::string(400, '9') + "/20\n", 1, "malformed"},
    {"PinkWithoutAmplitude", "a: pink\n", 1, "malformed 'pink'"},
    {"SpinWithoutRate", "a: spin:300/20\n", 1, "malformed 'spin:300/20': expected W+F/A"},
    {"SeventeenVoices", "a: - - - - - - - - - - - - - - - - 200/1\n", 1,
     "more than 16 voices in one set ('200/1' is the 17th)"},
    {"TwoWaveforms", "a: square:sine:200/20\n", 1, "two waveform prefixes"},
    // What no player can play
    {"EarBelowZero", "a: 10+40/20\n", 1, "tone '10+40/20' puts an ear below 0 Hz"},
    {"IsochronicWithoutCarrier", "a: 0@10/20\n", 1, "needs a carrier above 0 Hz"},
    {"AmplitudeOver100", "a: pink/101\n", 1, "amplitude 101 in 'pink/101' is beyond 0-100"},
    {"MixEffectOver100", "a: mix/50 mixbeat:4/101\n", 1, "amplitude 101 in 'mixbeat:4/101'"},
    {"MixEffectWithoutMix", "a: mixpulse:4/50\n", 1, "this set has none"},
    {"UndefinedWaveTable", "a: wave03:200+4/20\nwave03: 0 1\n", 1, "wave03 in 'wave03:200+4/20' is not defined before"},
    {"WaveTableTwice", "wave03: 0 1\nwave03: 1 0\n", 2, "wave03 is already defined on line 1"},
    {"WaveTableFlat", "wave03: 0.5 0.5 0.5\n", 1, "all equal"},
    {"WaveTableOneNumber", "wave03: 1\n", 1, "takes 2 to 8192 numbers"},
    {"WaveTableOnIsochronic", "wave03: 0 1\na: wave03:200@4/20\n", 2, "shapes binaural and plain tones only"},
    // Newer syntax
    {"CustomEnvelope", "custom01: e=2 0 1 0\n", 1, "'custom01:' definitions are newer syntax that is not supported"},
    {"CustomPrefix", "a: custom01:200+4/20\n", 1, "is newer syntax that is not supported"},
    {"NamedSpin", "spin02: 1 2\n", 1, "newer syntax that is not supported"},
    {"NamedNoise", "a: noise01/20\n", 1, "'noise01/20' is newer syntax that is not supported"},
    {"NoisePulse", "a: noisepulse:4/20\n", 1, "newer syntax that is not supported"},
    {"OrbitBeat", "a: orbitbeat:200+4/20\n", 1, "newer syntax that is not supported"},
    {"MixAm", "a: mix/50 mixam:beat/20\n", 1, "newer syntax that is not supported"},
    {"MonauralInASet", "a: 200M10/20\n", 1, "monaural tone '200M10/20' is not supported in a set"},
    {"TransitionWordAfterName", "off: -\nNOW off ==\n", 2, "newer syntax that is not supported"},
    {"TonesInATimeLine", "NOW 200+10/20 step\n", 1, "tones written in a time line ('200+10/20') are newer syntax"},
    {"CurveProgram", "-p curve x.sbgf\n", 1, "-p curve is newer syntax that is not supported"},
    // Options
    {"FasterThanTheSound", "-q 2\n", 1, "-q 2 runs time faster than the sound"},
    {"Display", "-SD\n", 1, "option -D shows, plots or explains instead of playing"},
    {"Help", "-h\n", 1, "the file does not play"},
    {"VolumeOver100", "-V 150\n", 1, "-V takes a volume 0-100, not '150'"},
    {"UnknownWaveform", "-w organ\n", 1, "-w takes sine, square, triangle or sawtooth, not 'organ'"},
    {"IsochronicOutOfRange", "-I a=0.7:r=0.5\n", 1, "a+r at most 1"},
    {"IsochronicZeroDuty", "-Id=0\n", 1, "d above 0 to 1"},
    {"IsochronicUnknownKey", "-I q=1\n", 1, "-I takes s=, d=, a=, r= and e="},
    {"BoostMalformed", "-c 80=1,40\n", 1, "-c takes f=a pairs"},
    {"ModulationBelowSilence", "-A d=1.3\n", 1, "d and E are 0 to 1"},
    {"FadeFraction", "-F 1.5\n", 1, "-F takes a fade in whole milliseconds"},
    {"TooManyOptionWords", "-S" + std::string(32, ' ') + " -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S -S\n", 1,
     "more than 32 words on one option line"},
    {"UnknownGenerator", "-p wobble 00ds\n", 1, "-p takes drop, sigmoid or slide, not 'wobble'"},
    {"DropBelowZero", "-p drop 101ds\n", 1, "puts the carrier below 0 Hz"},
    {"DropSpecMalformed", "-p drop 00zs\n", 1, "expected a target letter a to l"},
    {"DropTimesIncomplete", "-p drop t5,5 00ds\n", 1, "expected tD,H,W in minutes"},
    {"GeneratorTwice", "-p drop 00ds\n-i 200/10\n", 2, "-i after -i or -p"},
    {"ImmediateEmpty", "-i\n", 1, "-i needs what to play"},
    {"UnknownInACombination", "-SxE\n", 1, "option -x is not supported"},
    {"LongOption", "--help\n", 1, "option '--help' is not supported"},
    {"BareDash", "-\n", 1, "option '-' is not supported"},
    {"OptionAfterDefinition", "a: -\n-S\nNOW a\n", 2, "option '-S' after the first definition or time line"},
    {"OptionAfterTimeLine", "a: -\nNOW a\n-E\n", 3, "options come first"},
    {"LengthMissing", "-L\n", 1, "-L takes a length hh:mm[:ss], not ''"},
    {"LengthInSeconds", "-L 90\n", 1, "-L takes a length hh:mm[:ss], not '90'"},
    {"LengthZero", "-L 00:00\n", 1, "the length must be above zero"},
    {"LengthTwice", "-L 00:10 -L 00:20\n", 1, "-L given twice"},
    // The whole file
    {"TooLarge", std::string(program::kMaxFileBytes + 1, '#'), 0, "larger than 1 MiB"},
};

// Holds no state: each case parses its own text from memory, so the cases can run in any order.
class Refused : public ::testing::TestWithParam<Refusal> {};

}  // namespace

// Checks the error both as fields and as the finished text, so a right line number with a wrongly
// built message still fails.
TEST_P(Refused, NamesTheLineAndTheFault) {
    const Refusal& r = GetParam();
    const program::ParseResult result = program::parseProgram(r.text, "test.sbg");
    // Stops here if the text was accepted, as there is then no error worth comparing.
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.line, r.line) << result.error.text();
    // A search for a part, not a comparison; the full message is printed on failure to show what
    // was said instead.
    EXPECT_NE(result.error.message.find(r.says), std::string::npos) << result.error.text();
    const std::string place = r.line ? "test.sbg:" + std::to_string(r.line) + ": " : "test.sbg: ";
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the place; a place found further on does not count.
    EXPECT_EQ(result.error.text().rfind(place, 0), 0u) << result.error.text();
}

// Names each test after its row instead of its index, so a failure can be found in the table and
// rows can be moved without renaming tests.
INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& row) { return row.param.name; });

// Only the first fault is reported, and it is the first in the file even
// when a later check finds it.
TEST(RefusedFirstFault, TheEarliestUnknownNameWins) {
    const program::ParseResult result = program::parseProgram("b: {\n+00:00 y\n}\nNOW x\n", "test.sbg");
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.text(), "test.sbg:2: unknown set or block 'y'");
}

TEST(RefusedFirstFault, MessagesQuoteOnlyPrintableBoundedText) {
    // The tone begins with a control character and runs well past what a message quotes.
    const program::ParseResult result =
        program::parseProgram("a: \x01" + std::string(100, 'x') + "/20\n", "test.sbg");
    ASSERT_FALSE(result.program);
    // The control character is shown as '?' and takes up one place, so 1 + 39 = 40 characters are
    // quoted before the dots; the remaining x's and the "/20" are cut. This keeps a damaged or
    // binary file from filling the terminal or sending it control codes.
    EXPECT_EQ(result.error.text(), "test.sbg:1: unknown tone '?" + std::string(39, 'x') + "...'");
}
