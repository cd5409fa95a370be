// Evaluating a program must not allocate: the audio thread reads it before
// every engine block. Every operator new is counted while it runs.

#include "tests/support/CountedAllocations.h"
#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "program/ProgramPlayback.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::allocations;
using testing_support::counting;

TEST(Allocation, VoicesAtAllocatesNothing) {
    const auto file = program::parseProgram(
        "-SE\na: pink/20 200@4/20 bell+400/20 spin:300+1/10\nb: mix/20 300+4/20 - wspin:200+2/10\n"
        "NOW a\n+00:01 == b ->\n+00:02 a\n+00:03 b\n", "kinds");
    const auto drop = program::generate("drop t2,1,1 00ds+^/20 pink/20");
    ASSERT_TRUE(file.program && drop.program);
    const long before = allocations.load();
    double sum = 0;
    counting = true;
    for (int i = 0; i <= 20000; ++i) {
        sum += file.program->voicesAt(i * 0.01)[1].amplitude;
        sum += drop.program->voicesAt(i * 0.0125)[0].beatHz;
    }
    counting = false;
    EXPECT_EQ(allocations.load(), before);
    EXPECT_GT(sum, 0);
}

TEST(Allocation, SoundAtAllocatesNothing) {
    const auto result = program::parseProgram(program::builtInPrograms().front().text, "wind-down");
    ASSERT_TRUE(result.program);
    const long before = allocations.load();
    double sum = 0;
    counting = true;
    for (int i = 0; i <= 20000; ++i) sum += result.program->soundAt(i * 0.1).voices[0].loudness;
    counting = false;
    EXPECT_EQ(allocations.load(), before);
    EXPECT_GT(sum, 0);
    // As the audio thread reads it, a block at a time, through the end.
    program::ProgramPlayback playback;
    playback.play(std::make_shared<const program::Program>(*result.program));
    program::Sound sound;
    counting = true;
    for (int i = 0; i <= 20000; ++i) playback.soundForBlock(4800, 48000.0, sound);  // 0.1 s each
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(playback.ended());
    EXPECT_EQ(testing_support::allocationsAfterAProbe(), before + 1);
}
