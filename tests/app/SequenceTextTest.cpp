// The editor's reading of a sequence file's lines: voice words read and
// written back unchanged, edits that rewrite only their line (keeping its
// comment), time lines inside blocks with every use counted, and the time
// words a new step is written with.

#include "app/editor/SequenceText.h"

#include <gtest/gtest.h>

using editor::SequenceText;
using editor::VoiceWord;

namespace {

// One voice word with the parts expected from it. A part the form doesn't use is expected as 0, so
// the silent "-" has three zeros.
struct WordCase {
    const char* word;
    VoiceWord::Form form;
    double carrier, beat, level;
};

class VoiceWordTest : public ::testing::TestWithParam<WordCase> {};

// The word is read into its parts, then written from the same VoiceWord. The last check needs the
// exact spelling back, so whatever the numbers don't hold, such as the "square:" prefix, must
// survive the reading too.
TEST_P(VoiceWordTest, ReadsItsPartsAndWritesTheSameWordBack) {
    const WordCase& c = GetParam();
    const VoiceWord voice = editor::readVoiceWord(c.word);
    EXPECT_EQ(voice.form, c.form);
    EXPECT_EQ(voice.carrierHz, c.carrier);
    EXPECT_EQ(voice.beatHz, c.beat);
    EXPECT_EQ(voice.level, c.level);
    EXPECT_EQ(editor::writeVoiceWord(voice), c.word);
}

// "432/5" has no beat and must not come back as "432+0/5". For the words of form other only the
// level is read: "bell+400/30" gives 30, its 400 stays out of the carrier, yet the word is still
// written back whole.
INSTANTIATE_TEST_SUITE_P(Words, VoiceWordTest,
                         ::testing::Values(WordCase{"200+10/25", VoiceWord::Form::tone, 200, 10, 25},
                                           WordCase{"300-4.5/20", VoiceWord::Form::tone, 300, -4.5, 20},
                                           WordCase{"square:150+2/10", VoiceWord::Form::tone, 150, 2, 10},
                                           WordCase{"432/5", VoiceWord::Form::tone, 432, 0, 5},
                                           WordCase{"250@7.5/30", VoiceWord::Form::isochronic, 250, 7.5, 30},
                                           WordCase{"pink/14", VoiceWord::Form::noise, 0, 0, 14},
                                           WordCase{"-", VoiceWord::Form::silent, 0, 0, 0},
                                           WordCase{"bell+400/30", VoiceWord::Form::other, 0, 0, 30},
                                           WordCase{"wave03:200+4/20", VoiceWord::Form::other, 0, 0, 20}));

const char* const kWithBlock =
    "## a description\n"
    "-SE\n"
    "alpha: pink/14   200+10/25   # the start\n"
    "theta: pink/14 180+6/25\n"
    "rise: {\n"
    "  +00:00 alpha\n"
    "  +00:05 == theta ->\n"
    "}\n"
    "NOW rise\n"
    "+00:20 rise\n"
    "+00:40 theta\n";

TEST(SequenceTextTest, FindsSetsOutsideBlocksAndTimeLinesWithTheirBlock) {
    const SequenceText text(kWithBlock);
    const auto sets = text.sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].name, "alpha");
    EXPECT_EQ(sets[0].words, (std::vector<std::string>{"pink/14", "200+10/25"}));
    EXPECT_EQ(sets[1].line, 3);

    // Two time lines inside the block and three after it, in file order, so index 1 is the "=="
    // line and index 3 the second use of rise.
    const auto lines = text.timeLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].block, "rise");
    EXPECT_EQ(lines[1].fades, "==");
    EXPECT_TRUE(lines[1].slide);
    EXPECT_EQ(lines[1].name, "theta");
    EXPECT_EQ(lines[3].time, "+00:20");
    EXPECT_TRUE(lines[3].block.empty());

    // Used at NOW and at +00:20.
    const auto blocks = text.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].uses, 2);
}

TEST(SequenceTextTest, ACopiedSetGetsAFreeName) {
    SequenceText text(kWithBlock);
    // Looked up before copying, as the inserted line moves this one to 11.
    EXPECT_EQ(text.timeLineAt(10)->time, "+00:40");
    EXPECT_EQ(text.copySet("alpha"), "alpha-2");
    // The copy goes right below its original, without the comment and with single spaces.
    EXPECT_EQ(text.lines()[3], "alpha-2: pink/14 200+10/25");
    EXPECT_EQ(text.copySet("alpha"), "alpha-3");
}

TEST(SequenceTextTest, TimeWordsAddTheirPlusPieces) {
    EXPECT_EQ(editor::plusSeconds("NOW"), 0);
    EXPECT_EQ(editor::plusSeconds("+00:20"), 1200);
    EXPECT_EQ(editor::plusSeconds("NOW+00:10+00:00:30"), 630);
    // The clock time adds nothing: only 1 min 5 s counts.
    EXPECT_EQ(editor::plusSeconds("12:00+00:01:05"), 65);
    EXPECT_EQ(editor::plusWord(300), "+00:05");
    // 3600 + 300 + 30; seconds are written only when there are some.
    EXPECT_EQ(editor::plusWord(3930), "+01:05:30");
}

}  // namespace
