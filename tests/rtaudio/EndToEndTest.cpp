// What reaches the ear through the RtAudio driver on a server of the test's
// own, and the delivered levels (DriverTests.h).

#include "tests/rtaudio/SoundFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(RtAudio, EndToEnd, OnPrivateServer);
