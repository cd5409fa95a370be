// What setup prints on a PipeWire graph at its own clock rate, and who the
// stream says it is.

#include "tests/pipewire/PipeWireFixture.h"
#include "tests/soundcheck/DriverTests.h"

INSTANTIATE_TYPED_TEST_SUITE_P(PipeWire, DriverSetup, AtDeviceRates<OnPipeWire>);

// The server's list of playing streams, as a desktop's mixer shows it: who
// plays, the latency asked for, and no sink pinned. PipeWire's role Music
// reads as PulseAudio's music there.
TEST_F(OnPipeWire, TheStreamNamesTheApplicationItsIconAndItsRoleAndPinsNoSink) {
    setupAndCapture();
    ASSERT_EQ(engine.initialized, 1);
    setTheVoices();
    ASSERT_TRUE(engine.start());
    const std::string listed = pactl({"list", "sink-inputs"});
    EXPECT_TRUE(engine.stop());
    for (const char* property : {"application.name = \"Binaural Beats\"", "application.id = \"binaural-beats\"",
                                 "application.icon_name = \"binaural-beats\"", "media.role = \"music\"",
                                 "node.latency = \"512/48000\""})
        EXPECT_NE(listed.find(property), std::string::npos) << property << " missing from\n" << listed;
    for (const char* pin : {"target.object", "node.target", "node.dont-reconnect"})
        EXPECT_EQ(listed.find(pin), std::string::npos) << "a sink is pinned:\n" << listed;
    EXPECT_EQ(listed.find("Sink Input #", listed.find("Sink Input #") + 1), std::string::npos)
        << "one stream only";
}
