// What reaches the ear through the PipeWire driver: the recording of the
// sink's monitor held against the tones the settings describe, the stops
// among them (PlayedSound.h), and the delivered levels.

#include "tests/pipewire/PipeWireFixture.h"

TEST_F(OnPipeWire, TwoVoicesOverNoiseReachTheEarAsSetAndStopCleanly) {
    EXPECT_EQ(playTwiceRecorded(), kSetupLinesAt48k) << "only setup prints";
    expectTwoCleanPlays(recorder.samples());
    EXPECT_EQ(driver.streamEndCount(), 0u);
    EXPECT_EQ(driver.lastStreamEnd(), StreamEnd::kNone);
}

TEST_F(OnPipeWire, DeliveredPeaksMatchTheSettingAndEndWithTheStream) {
    expectPeaksOfTheSettingUntilTheStop();
}
