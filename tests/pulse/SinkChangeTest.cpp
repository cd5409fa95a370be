// The sink under a playing stream changes: the user picks another default,
// or the device goes and another takes its place. The stream, pinned to no
// sink, follows the default or ends cleanly, and the next start plays on
// the default of the moment.

#include "PulseFixture.h"

#include <ostream>

namespace {

struct SinkChange {
    const char* name;
    bool newSinkFirst;     // the new sink is there before the old one goes
    bool oldSinkGoes;      // the old sink's module is unloaded
    bool streamSurvives;   // else it ends, with the device gone
};

void PrintTo(const SinkChange& row, std::ostream* os) { *os << row.name; }

const SinkChange kChanges[] = {
    {"DefaultChangedWhilePlaying", true, false, true},
    {"DeviceReplacedWhilePlaying", true, true, true},
    {"LastDeviceGoneThenANewOne", false, true, false},
};

}  // namespace

class PulseSinkChange : public OnPulseServer, public ::testing::WithParamInterface<SinkChange> {
protected:
    void loadReplacement() {
        pactl({"load-module", "module-null-sink", "sink_name=replacement", "format=float32le", "rate=48000",
               "channels=2", "norewinds=1", "sink_properties=device.description=Replacement-Output"});
        pactl({"set-default-sink", "replacement"});
    }

    // By its module's index: the replacement is a null sink too.
    void unloadOriginal() {
        const std::string modules = pactl({"list", "short", "modules"});
        const std::size_t line = modules.find("sink_name=test_output");
        ASSERT_NE(line, std::string::npos) << modules;
        const std::size_t begin = modules.rfind('\n', line) + 1;
        pactl({"unload-module", modules.substr(begin, modules.find('\t', begin) - begin)});
    }

    // What plays at the default sink's monitor over half a second.
    bool heardAtTheDefault() {
        MonitorRecorder heard(1.0);
        recordMonitor(heard);
        sleepFor(0.5);
        heard.stop();
        return soundIn(heard.samples(), 0.3);
    }
};

TEST_P(PulseSinkChange, StreamFollowsOrEndsAndTheNextStartPlaysOnTheNewDefault) {
    const SinkChange& change = GetParam();
    startPlaying();
    CapturedStderr printed;
    if (change.oldSinkGoes && !change.newSinkFirst) unloadOriginal();
    loadReplacement();
    if (change.oldSinkGoes && change.newSinkFirst) unloadOriginal();
    if (change.streamSurvives) {
        sleepFor(0.1);
        EXPECT_TRUE(driver.streamRunning());
        EXPECT_TRUE(heardAtTheDefault()) << "the stream did not follow the default";
        EXPECT_EQ(driver.streamEndCount(), 0u);
    } else {
        EXPECT_TRUE(streamEndsWithin(1.0)) << "the window would still show sound playing";
        EXPECT_EQ(driver.streamEndCount(), 1u);
        EXPECT_EQ(driver.lastStreamEnd(), StreamEnd::kDeviceWentAway);
    }
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped);
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, PulseSinkChange, ::testing::ValuesIn(kChanges), RowName());
