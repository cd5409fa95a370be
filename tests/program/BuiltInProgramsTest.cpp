// The programs that ship: each parses, lasts as long as it says, and has the
// shape it promises at a few moments (voice one's beat and loudness, noise).

#include "program/BuiltInPrograms.h"
#include "tests/program/Parsed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Shape {
    double seconds;
    double beatHz;
    double loudness;
    double noise;
};

struct Shipped {
    std::string name;
    double lengthSeconds;
    std::vector<Shape> shape;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Shipped& c, std::ostream* os) { *os << c.name; }

const Shipped kShipped[] = {
    // Alpha, a slide through theta to delta, then five minutes falling silent.
    {"wind-down", 1800,
     {{0, 10, 0, 0}, {60, 10, 2.5, 1.4}, {360, 8, 2.5, 1.4}, {600, 6, 2.5, 1.4}, {900, 4, 2.25, 1.3}, {1200, 2, 2, 1.2},
      {1350, 2, 2, 1.2}, {1650, 2, 1, 0.6}, {1800, 2, 0, 0}}},
    {"focus", 1500, {{0, 14, 0, 0}, {30, 14, 2, 1.6}, {750, 14, 2, 1.6}, {1485, 14, 1, 0.8}, {1500, 14, 0, 0}}},
    // Rest in theta, then a rise to alpha before the end.
    {"power-nap", 1200,
     {{0, 10, 0, 0}, {30, 10, 2.5, 1.4}, {150, 7.5, 2.5, 1.4}, {240, 5, 2.5, 1.4}, {600, 5, 2.5, 1.4},
      {990, 8.5, 2.5, 1.3}, {1140, 12, 2.5, 1.2}, {1185, 12, 1.25, 0.6}, {1200, 12, 0, 0}}},
    {"meditation", 1200,
     {{0, 8, 0, 0}, {30, 8, 2, 1.2}, {150, 7, 2, 1.2}, {240, 6, 2, 1.2}, {720, 6, 2, 1.2}, {1185, 6, 1, 0.6},
      {1200, 6, 0, 0}}},
};

class BuiltIn : public ::testing::TestWithParam<Shipped> {};

const program::BuiltInProgram* builtIn(const std::string& name) {
    for (const program::BuiltInProgram& p : program::builtInPrograms())
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace

TEST_P(BuiltIn, LengthAndShape) {
    const Shipped& s = GetParam();
    const program::BuiltInProgram* shipped = builtIn(s.name);
    ASSERT_NE(shipped, nullptr);
    const auto program = parsed(shipped->text);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->lengthSeconds(), s.lengthSeconds);
    EXPECT_FALSE(program->descriptions().empty());
    for (const Shape& shape : s.shape) {
        const program::Sound sound = program->soundAt(shape.seconds);
        EXPECT_NEAR(std::abs(sound.voices[0].offsetHz), shape.beatHz, 1e-9) << shape.seconds;
        EXPECT_NEAR(sound.voices[0].loudness, shape.loudness, 1e-9) << shape.seconds;
        EXPECT_NEAR(sound.noise, shape.noise, 1e-9) << shape.seconds;
    }
}

// Comfortable throughout: each voice at most 3 of 4, the bed at most 4 of 10.
TEST_P(BuiltIn, StaysComfortablyQuiet) {
    const auto program = parsed(builtIn(GetParam().name)->text);
    ASSERT_TRUE(program);
    for (double t = 0; t <= GetParam().lengthSeconds; t += 1) {
        const program::Sound sound = program->soundAt(t);
        for (const program::VoiceSetting& voice : sound.voices) ASSERT_LE(voice.loudness, 3.0) << t;
        ASSERT_LE(sound.noise, 4.0) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BuiltIn, ::testing::ValuesIn(kShipped),
                         [](const auto& row) {
                             std::string name = row.param.name;
                             for (char& c : name) if (c == '-') c = '_';
                             return name;
                         });

TEST(BuiltInList, MenuOrder) {
    std::vector<std::string> names;
    for (const program::BuiltInProgram& p : program::builtInPrograms()) names.emplace_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"wind-down", "focus", "power-nap", "meditation"}));
}
