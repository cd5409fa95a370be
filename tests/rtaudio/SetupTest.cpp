// What setup prints against a real device: the buffer size and the stream
// format the driver really opens, at the sink's own rate (DriverTests.h).

#include "tests/rtaudio/SoundFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(RtAudio, DriverSetup, AtDeviceRates<OnPrivateServer>);
