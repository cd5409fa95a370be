// The driver's delivered levels on a real server: the peaks of the buffers it
// hands over match the setting, and once the stream has stopped nothing more
// is delivered.

#include "tests/rtaudio/SoundFixture.h"

TEST_F(OnPrivateServer, DeliveredPeaksMatchTheSettingAndEndWithTheStream) {
    expectPeaksOfTheSettingUntilTheStop();
}
