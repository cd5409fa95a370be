// What setup prints against the default sink at its own rate, and who the
// stream says it is.

#include "tests/pulse/PulseFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, DriverSetup, AtDeviceRates<OnPulseServer>);

// The server's list of playing streams, as a desktop's mixer shows it.
TEST_F(OnPulseServer, TheStreamNamesTheApplicationItsIconAndItsRole) {
    setupAndCapture();
    ASSERT_EQ(engine.initialized, 1);
    setTheVoices();
    ASSERT_TRUE(engine.start());
    const std::string listed = pactl({"list", "sink-inputs"});
    EXPECT_TRUE(engine.stop());
    for (const char* property : {"application.name = \"Binaural Beats\"", "application.id = \"binaural-beats\"",
                                 "application.icon_name = \"binaural-beats\"", "media.role = \"music\""})
        EXPECT_NE(listed.find(property), std::string::npos) << property << " missing from\n" << listed;
    EXPECT_EQ(listed.find("Sink Input #", listed.find("Sink Input #") + 1), std::string::npos)
        << "one stream only";
}
