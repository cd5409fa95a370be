// Losing the server while sound plays, or having it hang (ServerLossTests.h).
// A hung server costs RtAudio's start and setup their whole deadlines, a
// second and three, so the cases that hold those to less are not its own.

#include "tests/rtaudio/SoundFixture.h"
#include "tests/soundcheck/ServerLossTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(RtAudio, ServerLoss, OnPrivateServer);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HungServer);
