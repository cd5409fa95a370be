// The PulseAudio driver where no server answers (NoServerTests.h).

#include "tests/soundcheck/NoServerTests.h"
#include "platform/audio/pulse/PulseAudioDriver.h"

#include <cstdlib>

template <>
struct Nowhere<PulseAudioDriver> {
    bool point() { return setenv("PULSE_SERVER", "unix:/nonexistent/binaural/native", 1) == 0; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, NoServer, PulseAudioDriver);
