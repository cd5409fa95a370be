// The sink under a playing stream changes: the user picks another default,
// or the device goes once another has taken its place. The stream, pinned
// to no sink, follows the default and plays on (the changes that end it, and
// those between plays, are every driver's: DefaultOutputChanges.h).

#include "PulseFixture.h"

#include <ostream>

namespace {

struct SinkChange {
    const char* name;
    bool oldSinkGoes;  // the old sink's module is unloaded once the new one is the default
};

void PrintTo(const SinkChange& row, std::ostream* os) { *os << row.name; }

const SinkChange kChanges[] = {
    {"DefaultChangedWhilePlaying", false},
    {"DeviceReplacedWhilePlaying", true},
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

TEST_P(PulseSinkChange, StreamFollowsTheDefaultAndTheNextStartPlaysThere) {
    startPlaying();
    CapturedStderr printed;
    loadReplacement();
    if (GetParam().oldSinkGoes) unloadOriginal();
    sleepFor(0.1);
    EXPECT_TRUE(driver.streamRunning());
    EXPECT_TRUE(heardAtTheDefault()) << "the stream did not follow the default";
    EXPECT_EQ(driver.streamEndCount(), 0u);
    bool stopped = false;
    EXPECT_LT(secondsTaken([&] { stopped = engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped);
    playsAgain();
    EXPECT_EQ(printed.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, PulseSinkChange, ::testing::ValuesIn(kChanges), RowName());
