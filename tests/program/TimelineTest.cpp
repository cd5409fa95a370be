// Accepted files against their timelines: when each set starts, in seconds
// from the program's start, and how long the program is.

#include "tests/program/Parsed.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSets = "a: 200+10/20\nb: 300-4/20\nc: 150/10\noff: -\n";

struct TimelineCase {
    std::string name;
    std::string text;  // kSets go after its option lines
    std::vector<std::pair<double, std::string>> periods;
    std::optional<double> length;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

const TimelineCase kTimelines[] = {
    {"NowThenRelative", "NOW a\n+00:10 b\n", {{0, "a"}, {600, "b"}}, std::nullopt},
    // "+" counts from the last absolute time, not from the line before.
    {"PlusCountsFromLastAbsolute", "NOW a\n+00:10 b\n+00:20 c\n", {{0, "a"}, {600, "b"}, {1200, "c"}}, std::nullopt},
    {"PlusMinutesNotSeconds", "NOW a\n+00:00:20 b\n+00:20 c\n", {{0, "a"}, {20, "b"}, {1200, "c"}}, std::nullopt},
    {"ChainedPieces", "NOW a\nNOW+00:10 b\nNOW+00:10+00:00:30 c\n", {{0, "a"}, {600, "b"}, {630, "c"}},
     std::nullopt},
    // The chained piece does not move the base: +00:01 is from 12:00.
    {"ClockWithChainedPiece", "-S\n12:00 a\n12:00+00:00:20 b\n+00:01 c\n", {{0, "a"}, {20, "b"}, {60, "c"}},
     std::nullopt},
    {"ClockPastMidnight", "-S\n23:50 a\n00:10 b\n00:20:30 c\n", {{0, "a"}, {1200, "b"}, {1830, "c"}}, std::nullopt},
    {"ClockTwiceRoundTheDay", "-S\n22:00 a\n06:00 b\n21:00 c\n", {{0, "a"}, {28800, "b"}, {82800, "c"}},
     std::nullopt},
    {"WithoutSTheFirstLineIsTheStart", "22:00 a\n23:00:05 b\n", {{0, "a"}, {3605, "b"}}, std::nullopt},
    {"FirstLineAfterNowIsTheStart", "NOW+00:05 a\nNOW+00:15 b\n", {{0, "a"}, {600, "b"}}, std::nullopt},
    {"EEndsAtTheLastLine", "-SE\nNOW a\n+00:05 b\n+00:10 off\n", {{0, "a"}, {300, "b"}}, 600.0},
    {"EWrittenSeparately", "-S -E\nNOW a\n+00:05 b\n", {{0, "a"}}, 300.0},
    {"LCutsTheProgram", "-L 00:20\nNOW a\n+00:30 b\n", {{0, "a"}}, 1200.0},
    {"LWithSecondsAndOneHourDigit", "-SQ -L 1:30:15\nNOW a\n", {{0, "a"}}, 5415.0},
    {"LAsTheLastLetter", "-SL 00:01\nNOW a\n", {{0, "a"}}, 60.0},
    {"LOverridesTheEndOfE", "-SE -L 00:30\nNOW a\n+00:10 off\n", {{0, "a"}, {600, "off"}}, 1800.0},
    {"Block", "blk: {\n+00:00 a\n+00:05 b\n}\nNOW blk\n+00:10 blk\n", {{0, "a"}, {300, "b"}, {600, "a"}, {900, "b"}},
     std::nullopt},
    // A block that ends where the next use begins: the later line wins the tie.
    {"BlockSeam", "blk: {\n+00:00 a\n+00:05 off\n}\nNOW blk\n+00:05 blk\n", {{0, "a"}, {300, "a"}, {600, "off"}},
     std::nullopt},
    {"BlocksUsingBlocks",
     "in: {\n+00:00 a\n+00:01 b\n}\nout: {\n+00:00 in\n+00:02 in\n}\nNOW out\n+00:10 c\n",
     {{0, "a"}, {60, "b"}, {120, "a"}, {180, "b"}, {600, "c"}}, std::nullopt},
    {"BlockUsedBeforeItIsDefined", "NOW blk\nblk: {\n+00:01 c\n}\n", {{0, "c"}}, std::nullopt},
    {"LinesAtOneTimeKeepTheLast", "NOW a\nNOW b\n+00:01 c\n", {{0, "b"}, {60, "c"}}, std::nullopt},
};

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

}  // namespace

TEST_P(Timeline, StartsAndLength) {
    const TimelineCase& c = GetParam();
    const std::size_t optionsEnd = c.text.front() == '-' ? c.text.find('\n') + 1 : 0;
    const auto program = parsed(c.text.substr(0, optionsEnd) + kSets + c.text.substr(optionsEnd));
    ASSERT_TRUE(program);
    std::vector<std::pair<double, std::string>> periods;
    for (const program::Period& period : program->periods()) periods.emplace_back(period.startSeconds, period.setName);
    EXPECT_EQ(periods, c.periods);
    EXPECT_EQ(program->lengthSeconds(), c.length);
}

INSTANTIATE_TEST_SUITE_P(Files, Timeline, ::testing::ValuesIn(kTimelines),
                         [](const auto& row) { return row.param.name; });

// The window shows where in the file a period comes from; a block's line is
// where it is written inside the block.
TEST(TimelineLines, PeriodsNameTheLineTheyAreWrittenOn) {
    const auto program = parsed("a: 200/10\nblk: {\n+00:00 a\n}\n\nNOW a\n+00:01 blk\n");
    ASSERT_TRUE(program);
    ASSERT_EQ(program->periods().size(), 2u);
    EXPECT_EQ(program->periods()[0].line, 6);
    EXPECT_EQ(program->periods()[1].line, 3);
}

TEST(TimelineText, DescriptionsInOrderCommentsDropped) {
    const auto program = parsed(
        "\xEF\xBB\xBF## First line\r\n# a comment\r\n\ta:\t200+10/20   # trailing comment\r\n"
        "##   Second, trimmed  \r\nNOW a ## third\r\n##\r\n");
    ASSERT_TRUE(program);
    const std::vector<std::string> expected{"First line", "Second, trimmed", "third", ""};
    EXPECT_EQ(std::vector<std::string>(program->descriptions().begin(), program->descriptions().end()), expected);
    EXPECT_EQ(program->periods().size(), 1u);
}

TEST(TimelineText, SetNameFollowsThePeriodWithTheTimeItStarts) {
    const auto program = parsed(kSets + std::string("NOW a\n+00:10 b\n"));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->soundAt(599.9).setName, "a");
    EXPECT_EQ(program->soundAt(600).setName, "b");
    EXPECT_EQ(program->setNameAt(-5), "a");
    EXPECT_EQ(program->setNameAt(1e9), "b");
}
