// What reaches the ear: the engine plays through the real driver on a server
// of the test's own, the sink's monitor is recorded, and the recording is
// held against the tones the settings describe (PlayedSound.h).

#include "tests/rtaudio/SoundFixture.h"

class EndToEnd : public OnPrivateServer {};

TEST_F(EndToEnd, TwoVoicesOverNoiseReachTheEarAsSetAndStopCleanly) {
    EXPECT_EQ(playTwiceRecorded(), kSetupLinesAt48k) << "only setup prints";
    expectTwoCleanPlays(recorder.samples());
    EXPECT_EQ(driver.underflowCount(), 0u);
    EXPECT_EQ(driver.streamFailureCount(), 0u);
}
