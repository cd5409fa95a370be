// Every file the player refuses, with the line it names and what it says.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Refusal {
    std::string name;
    std::string text;
    int line;
    std::string says;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

std::string blocksDoublingEachLevel(int levels) {
    std::string text = "a: -\nb0: {\n+00:00 a\n}\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string inner = "b" + std::to_string(i - 1);
        text += "b" + std::to_string(i) + ": {\n+00:00 " + inner + "\n+00:00 " + inner + "\n}\n";
    }
    return text + "NOW b" + std::to_string(levels) + "\n";
}

std::string blocksNested(int depth) {
    std::string text = "a: -\nb0: {\n+00:00 a\n}\n";
    for (int i = 1; i <= depth; ++i) text += "b" + std::to_string(i) + ": {\n+00:00 b" + std::to_string(i - 1) + "\n}\n";
    return text + "NOW b" + std::to_string(depth) + "\n";
}

const Refusal kRefusals[] = {
    // Names and order
    {"UnknownSet", "NOW a\n", 1, "unknown set or block 'a'"},
    {"UnknownNameInAnUnusedBlock", "a: -\nb: {\n+00:00 x\n}\nNOW a\n", 3, "unknown set or block 'x'"},
    {"DuplicateSet", "a: -\na: 200/10\nNOW a\n", 2, "'a' is already defined on line 1"},
    {"BlockNamedLikeASet", "a: -\na: {\n}\nNOW a\n", 2, "'a' is already defined on line 1"},
    {"TimesOutOfOrder", "a: -\nNOW a\n+00:10 a\n+00:05 a\n", 4, "out of time order"},
    {"BeforeTheFirstLine", "a: -\nNOW+00:10 a\nNOW a\n", 3, "this line is at -0:10:00 from the start"},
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
    {"JunkAfterName", "a: -\nNOW a b\n", 2, "unexpected 'b' after the name"},
    {"TransitionGlued", "a: -\nNOW a->\n", 2, "malformed set or block name 'a->'"},
    // Definitions
    {"NoColon", "alpha 200/10\n", 1, "expected 'name:'"},
    {"MalformedDefinitionName", "a.b: -\n", 1, "malformed name 'a.b'"},
    {"NotALine", "*: -\n", 1, "expected an option, a definition"},
    {"EmptySet", "a:\n", 1, "set 'a' has nothing in it"},
    {"NoAmplitude", "a: 200+10\n", 1, "malformed tone '200+10'"},
    {"EmptyAmplitude", "a: 200+10/\n", 1, "malformed tone"},
    {"DoubleSign", "a: 200+-10/20\n", 1, "malformed tone '200+-10/20'"},
    {"TwoSlashes", "a: 200+10/20/5\n", 1, "malformed tone"},
    {"Exponent", "a: 1e3/20\n", 1, "malformed tone '1e3/20'"},
    {"NotANumber", "a: nan/20\n", 1, "unknown tone 'nan/20'"},
    {"HugeNumber", "a: " + std::string(400, '9') + "/20\n", 1, "malformed tone"},
    {"PinkWithoutAmplitude", "a: pink\n", 1, "malformed noise 'pink'"},
    {"MoreThanTwoTones", "a: 200/10 300/10 400/10\n", 1, "more than two tones in one set"},
    {"SecondNoise", "a: pink/10 200/10 pink/10\n", 1, "a second pink noise"},
    // Ranges the voices cannot play
    {"CarrierTooLow", "a: 10+4/20\n", 1, "carrier 10 Hz in '10+4/20' is outside the voices' 20-1500 Hz"},
    {"CarrierTooHigh", "a: 1500.5/20\n", 1, "carrier 1500.5 Hz"},
    {"BeatTooWide", "a: 200-40.5/20\n", 1, "beat 40.5 Hz in '200-40.5/20' is beyond the voices' 40 Hz"},
    {"AmplitudeOver100", "a: pink/101\n", 1, "amplitude 101 in 'pink/101' is beyond 0-100"},
    {"ToneLouderThanAVoice", "a: 200/41\n", 1, "tone '200/41' plays at amplitude 41; a voice plays at most 40"},
    {"ToneLouderAfterScaling", "a: pink/100 200/80\n", 1, "plays at amplitude 44.4444"},
    // Not supported
    {"WhiteNoise", "a: white/20\n", 1, "white noise is not supported"},
    {"BrownNoise", "a: brown/20\n", 1, "brown noise is not supported"},
    {"Isochronic", "a: 200@10/20\n", 1, "isochronic tone '200@10/20' is not supported"},
    {"Spin", "a: spin:300+4.2/80\n", 1, "spinning noise"},
    {"Bell", "a: bell+400/20\n", 1, "bell 'bell+400/20' is not supported"},
    {"Mix", "a: mix/50\n", 1, "mixing in a sound file"},
    {"WaveformOfOnesOwn", "a: wave01:200+10/20\n", 1, "custom waveform"},
    {"WaveformDefinition", "wave01: 0 1 2 3\n", 1, "waveform definition 'wave01'"},
    {"WaveformPrefix", "a: square:200+10/20\n", 1, "waveform prefix 'square:' is not supported"},
    // Options
    {"Soundtrack", "-m river.ogg\n", 1, "option -m is not supported"},
    {"Volume", "-V 50\n", 1, "option -V is not supported"},
    {"WaveformOption", "-SE -w square\n", 1, "option -w is not supported"},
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

class Refused : public ::testing::TestWithParam<Refusal> {};

}  // namespace

TEST_P(Refused, NamesTheLineAndTheFault) {
    const Refusal& r = GetParam();
    const program::ParseResult result = program::parseProgram(r.text, "test.sbg");
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.line, r.line) << result.error.text();
    EXPECT_NE(result.error.message.find(r.says), std::string::npos) << result.error.text();
    const std::string place = r.line ? "test.sbg:" + std::to_string(r.line) + ": " : "test.sbg: ";
    EXPECT_EQ(result.error.text().rfind(place, 0), 0u) << result.error.text();
}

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
    const program::ParseResult result =
        program::parseProgram("a: \x01" + std::string(100, 'x') + "/20\n", "test.sbg");
    ASSERT_FALSE(result.program);
    EXPECT_EQ(result.error.text(), "test.sbg:1: unknown tone '?" + std::string(39, 'x') + "...'");
}
