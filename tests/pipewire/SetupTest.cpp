// What setup prints on a PipeWire graph: the block the driver hands the
// engine and the stream format, at the graph's own clock rate; and the one
// line when no server answers.

#include "PipeWireFixture.h"
#include "RowName.h"

#include <cstdlib>
#include <ostream>

namespace {

struct GraphRate {
    const char* name;
    unsigned sampleRate;
    std::string printed;
};

void PrintTo(const GraphRate& row, std::ostream* os) { *os << row.name; }

// Blocks of about 10.7 ms: 512 frames at 48 kHz, 480 at 44.1, 1024 at 96.
const GraphRate kRates[] = {
    {"Rate48000", 48000, setupLines(4096, 48000)},
    {"Rate44100", 44100, setupLines(3840, 44100)},
    {"Rate96000", 96000, setupLines(8192, 96000)},
};

}  // namespace

class SetupOnPipeWire : public OnPrivatePipeWire, public ::testing::WithParamInterface<GraphRate> {
protected:
    void SetUp() override {
        sampleRate = GetParam().sampleRate;
        OnPrivatePipeWire::SetUp();
    }
};

TEST_P(SetupOnPipeWire, PrintsTheEightLinesOfTheStream) {
    EXPECT_EQ(setupAndCapture(), GetParam().printed);
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_NE(engine.device, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SetupOnPipeWire, ::testing::ValuesIn(kRates), testing_support::RowName());

// Nowhere to connect: the engine's one line, nothing from the library, and
// no wait worth the name.
TEST(PipeWireWithoutServer, SetupPrintsTheOneNoServerLine) {
    setenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent-binaural-runtime", 1);
    setenv("PIPEWIRE_DEBUG", "5", 1);  // the library would talk; the driver keeps it quiet
    PipeWireDriver driver;
    AudioHardwareInstallDriver(&driver);
    Sinewave engine;
    CapturedStderr printed;
    engine.setup();
    EXPECT_EQ(printed.text(), "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n");
    EXPECT_NE(engine.initialized, 1);
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(driver.streamRunning());
    AudioHardwareInstallDriver(nullptr);
}
