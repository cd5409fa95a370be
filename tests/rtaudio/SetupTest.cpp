// What setup prints against a real device: the buffer size and the stream
// format the driver really opens, at the sink's own rate.

#include "tests/soundcheck/DeviceRates.h"
#include "tests/rtaudio/SoundFixture.h"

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

INSTANTIATE_TEST_SUITE_P(Rates, SetupOnRealDevice, ::testing::ValuesIn(kDeviceRates),
                         RowName());
