// -p drop, sigmoid and slide against the figures measured on the format's
// own player (beats within what its 93 ms parameter steps blur), and the
// shape of each program: steps, extras, the soundscape's share, the end fade.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using voices::Kind;

struct Point {
    double seconds;
    double carrier;  // NAN: not checked
    double beat;
    double tolerance;
};

struct GeneratedCase {
    std::string name;
    std::string text;  // what follows -p
    double length;
    std::vector<Point> points;
};

void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.name; }

constexpr double kAny = NAN;

const GeneratedCase kCases[] = {
    // Beat 8.88, 7.00, 5.00, 3.50 Hz measured; carrier 205 down to 197.5 by 180 s, back at 240 s.
    {"DropSlidingWithHoldAndWake", "drop t2,1,1 00ds+^/20", 250,
     {{10.5, kAny, 8.88, 0.05}, {30.5, kAny, 7.00, 0.05}, {60.5, kAny, 5.00, 0.05}, {90.5, kAny, 3.50, 0.05},
      {0, 205, 10, 1e-9}, {150, 198.75, 2.5, 1e-9}, {180, 197.5, 2.5, 1e-9}, {210, 201.25, 6.25, 1e-9},
      {240, 205, 10, 1e-9}}},
    // Beats 10/5/2.5 Hz; carriers at each 3-minute step's end.
    {"DropSteppedWithHold", "drop t9,3,0 00d+/20", 730,
     {{90, 205 - 5.0 / 3, 10, 1e-9}, {270, 205 - 10.0 / 3, 5, 1e-9}, {450, 200, 2.5, 1e-9},
      {630, 200 - 5.0 / 3, 2.5, 1e-9}, {725, 200 - 5.0 / 3, 2.5, 1e-9}}},
    {"DropInMinuteSteps", "drop t9,0,0 00dk/20", 550,
     {{30, 205 - 5.0 / 9, 10, 1e-9}, {90, kAny, 8.409, 1e-3}, {150, kAny, 7.071, 1e-3}, {510, 200, 2.5, 1e-9}}},
    // Predicted 9.64, 8.59, 6.16, 3.77, 2.77 (measured 9.62, 8.50, 6.25, 3.75, 2.75).
    {"SigmoidSliding", "sigmoid t4,0,0 00ds:l=1.5:h=0.5/20", 250,
     {{90.5, kAny, 9.64, 0.01}, {120.5, kAny, 8.59, 0.01}, {150.5, kAny, 6.16, 0.01}, {180.5, kAny, 3.77, 0.01},
      {210.5, kAny, 2.77, 0.01}}},
    {"DropLevelTargetFractionAndStart", "drop t2,0,0 -01-b.5s:S=8", 130,
     {{0, 207, 8, 1e-9}, {120, 202, 8.8 - 3.4, 1e-9}}},
    // Carrier from C to B/2, measured 150.5, 101.75, 53.0 Hz at 30, 60, 90 s and 5.0 Hz at the end.
    {"SlideToHalfTheBeat", "slide t2 200+10/20", 130,
     {{30, 151.25, 10, 1e-9}, {60, 102.5, 10, 1e-9}, {90, 53.75, 10, 1e-9}, {125, 5, 10, 1e-9}}},
    {"SlideRightEarHigher", "slide t1.5 300-8/20", 100, {{45, 152, -8, 1e-9}}},
};

class Generated : public ::testing::TestWithParam<GeneratedCase> {};

}  // namespace

TEST_P(Generated, FollowsItsTimeCourse) {
    const GeneratedCase& c = GetParam();
    const program::ParseResult result = program::generate(c.text);
    ASSERT_TRUE(result.program) << result.error.text();
    EXPECT_DOUBLE_EQ(result.program->lengthSeconds().value_or(0), c.length);
    for (const Point& p : c.points) {
        SCOPED_TRACE("at " + std::to_string(p.seconds) + " s");
        const voices::Voice v = result.program->voicesAt(p.seconds)[0];
        EXPECT_EQ(v.kind, Kind::tone);
        if (!std::isnan(p.carrier)) {
            EXPECT_NEAR(v.carrierHz, p.carrier, p.tolerance);
        }
        EXPECT_NEAR(v.beatHz, p.beat, p.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Generated, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

// Full level from the start, no fade-in; extras at their own level; all fall
// to silence over the last F seconds.
TEST(GeneratedLevels, ExtrasPlayAlongAndFadeWithTheProgram) {
    const program::ParseResult result = program::generate("drop t2,0,0 00ds/20 pink/30");
    ASSERT_TRUE(result.program) << result.error.text();
    const auto at = [&](double t) { return result.program->voicesAt(t); };
    EXPECT_DOUBLE_EQ(at(0)[0].amplitude, 0.2);
    EXPECT_EQ(at(0)[1].kind, Kind::pink);
    EXPECT_DOUBLE_EQ(at(60)[1].amplitude, 0.3);
    EXPECT_NEAR(at(125)[0].amplitude, 0.1, 1e-9);
    EXPECT_NEAR(at(125)[1].amplitude, 0.15, 1e-9);
    EXPECT_DOUBLE_EQ(at(130)[0].amplitude, 0.0);
}

TEST(GeneratedLevels, ToneFormsAndTheMutedLevel) {
    const auto iso = program::generate("drop t2,0,0 00ds@/20");
    const auto mono = program::generate("drop t2,0,0 00dsM/20");
    const auto muted = program::generate("drop t2,0,0 Nds/20");
    ASSERT_TRUE(iso.program && mono.program && muted.program);
    const voices::Voice pulsed = iso.program->voicesAt(0)[0];
    EXPECT_EQ(pulsed.kind, Kind::isochronic);
    EXPECT_DOUBLE_EQ(pulsed.carrierHz, 205);
    EXPECT_DOUBLE_EQ(pulsed.beatHz, 10);
    const voices::VoiceSet pair = mono.program->voicesAt(0);
    EXPECT_DOUBLE_EQ(pair[0].carrierHz, 200);
    EXPECT_DOUBLE_EQ(pair[1].carrierHz, 210);
    EXPECT_DOUBLE_EQ(pair[0].amplitude + pair[1].amplitude, 0.2);
    EXPECT_DOUBLE_EQ(muted.program->voicesAt(0)[0].amplitude, 0.0);
}

// In a file: -F sets the end fade, -m leaves the soundscape 100 - A, and -A
// moves that share, down to E by the drop's end.
TEST(GeneratedInAFile, OptionsShapeTheProgram) {
    const program::ParseResult result =
        program::parseProgram("## dropping\n-F 5000 -m river.ogg\n-A d=0.3:e=0.3:k=10:E=0.7\n-p drop t2,0,0 00ds/20\n",
                              "drop.sbg");
    ASSERT_TRUE(result.program) << result.error.text();
    const program::Program& p = *result.program;
    EXPECT_DOUBLE_EQ(p.lengthSeconds().value_or(0), 125);
    EXPECT_TRUE(p.hasMixLevels());
    EXPECT_EQ(p.soundscapePath(), "river.ogg");
    EXPECT_EQ(p.descriptions().size(), 1u);
    const voices::Voice mix0 = p.voicesAt(0)[1], mix2 = p.voicesAt(120)[1];
    EXPECT_EQ(mix0.kind, Kind::mix);
    EXPECT_NEAR(mix0.amplitude, 0.8, 1e-6);
    EXPECT_NEAR(mix2.amplitude, 0.8 * 0.7, 1e-6);
    EXPECT_EQ(p.setNameAt(60), "-p drop");
}

TEST(GeneratedInAFile, DefaultDropRunsAnHourAndTenSeconds) {
    const program::ParseResult result = program::generate("drop 00ds+");
    ASSERT_TRUE(result.program) << result.error.text();
    EXPECT_DOUBLE_EQ(result.program->lengthSeconds().value_or(0), 3610);
    EXPECT_DOUBLE_EQ(result.program->voicesAt(0)[0].amplitude, 0.01);
    const program::ParseResult bad = program::generate("drop");
    ASSERT_FALSE(bad.program);
    EXPECT_EQ(bad.error.text(), "--generate:1: -p drop needs a tone word");
}
