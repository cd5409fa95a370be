// What setup prints against a real device: the buffer size and the stream
// format the driver really opens, at the sink's own rate.

#include "SoundFixture.h"

#include <ostream>

namespace {

struct DeviceRate {
    const char* name;
    unsigned sampleRate;
    std::string printed;
};

void PrintTo(const DeviceRate& row, std::ostream* os) { *os << row.name; }

// Buffers of about 10.7 ms: 512 frames at 48 kHz, 480 at 44.1, 1024 at 96.
const DeviceRate kRates[] = {
    {"Rate48000", 48000, kSetupLinesAt48k},
    {"Rate44100", 44100, setupLines(3840, 44100)},
    {"Rate96000", 96000, setupLines(8192, 96000)},
};

}  // namespace

class SetupOnRealDevice : public OnPrivateServer, public ::testing::WithParamInterface<DeviceRate> {
protected:
    void SetUp() override {
        sampleRate = GetParam().sampleRate;
        OnPrivateServer::SetUp();
    }
};

TEST_P(SetupOnRealDevice, PrintsTheEightLinesOfTheStream) {
    EXPECT_EQ(setupAndCapture(), GetParam().printed);
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_NE(engine.device, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SetupOnRealDevice, ::testing::ValuesIn(kRates),
                         RowName());
