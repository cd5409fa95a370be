// The PipeWire driver where no server answers (NoServerTests.h), with the
// library asked to talk: the driver keeps it quiet.

#include "tests/soundcheck/NoServerTests.h"
#include "platform/audio/pipewire/PipeWireDriver.h"

#include <cstdlib>

template <>
struct Nowhere<PipeWireDriver> {
    bool point() {
        unsetenv("PIPEWIRE_REMOTE");
        return setenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent/binaural", 1) == 0 &&
               setenv("PIPEWIRE_DEBUG", "5", 1) == 0;
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, NoServer, PipeWireDriver);
