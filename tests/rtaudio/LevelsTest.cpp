// The driver's delivered levels on a real server: the peaks of the buffers it
// hands over match the setting, and once the stream has stopped nothing more
// is delivered.

#include "SoundFixture.h"

#include <cmath>

namespace {

double decibels(float peak) { return 20.0 * std::log10(static_cast<double>(peak)); }

}  // namespace

// One voice at 0.25 and no noise: each ear peaks at 20·log10(0.25) = -12.04 dBFS.
TEST_F(OnPrivateServer, DeliveredPeaksMatchTheSettingAndEndWithTheStream) {
    setupAndCapture();
    ASSERT_EQ(engine.initialized, 1);
    engine.setFreqVal(200);
    engine.setPanVal(10);
    engine.setAmpVal(0.25);
    engine.setAmpValTwo(0);
    engine.setNoiseVal(0);
    EXPECT_FALSE(driver.streamRunning());
    EXPECT_EQ(driver.takePeak(0), 0.0f);

    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(driver.streamRunning());
    sleepFor(0.3);  // past the glide up from 0 Hz
    driver.takePeak(0);
    driver.takePeak(1);
    sleepFor(0.2);
    const float left = driver.takePeak(0), right = driver.takePeak(1);
    EXPECT_NEAR(decibels(left), decibels(0.25f), 0.5);
    EXPECT_NEAR(decibels(right), decibels(0.25f), 0.5);
    EXPECT_LE(left, 0.25f);
    EXPECT_LE(right, 0.25f);

    ASSERT_TRUE(engine.stop());
    EXPECT_FALSE(driver.streamRunning());
    EXPECT_LE(driver.takePeak(0), 0.25f);  // the last buffers, the ramp among them
    EXPECT_LE(driver.takePeak(1), 0.25f);
    sleepFor(0.1);
    EXPECT_EQ(driver.takePeak(0), 0.0f);
    EXPECT_EQ(driver.takePeak(1), 0.0f);
}
