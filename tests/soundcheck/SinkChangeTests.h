#pragma once
// The sink under a playing stream changes: the user picks another default,
// or the device goes and another takes its place. The stream, pinned to no
// sink, follows the default or ends cleanly, and the next start plays on
// the default of the moment. The same cases for every real driver whose
// server takes pactl's module commands: a suite includes this in one file
// and instantiates SinkChange over its fixture, an EngineOnPrivateServer
// whose server's first sink is the null sink test_output.

#include "EngineOnServer.h"
#include "OutputLevels.h"

#include <ostream>
#include <string>

namespace sink_change {

struct Change {
    bool newSinkFirst;    // the new sink is there before the old one goes
    bool oldSinkGoes;     // the old sink's module is unloaded
    bool streamSurvives;  // else it ends, with the device gone
};

inline constexpr Change kDefaultChangedWhilePlaying{true, false, true};
inline constexpr Change kDeviceReplacedWhilePlaying{true, true, true};
inline constexpr Change kLastDeviceGoneThenANewOne{false, true, false};

}  // namespace sink_change

template <class OnServer>
class SinkChange : public OnServer {
protected:
    void loadReplacement() {
        this->pactl({"load-module", "module-null-sink", "sink_name=replacement", "format=float32le", "rate=48000",
                     "channels=2", "norewinds=1", "sink_properties=device.description=Replacement-Output"});
        this->pactl({"set-default-sink", "replacement"});
    }

    // By its module's index: the replacement is a null sink too.
    void unloadOriginal() {
        const std::string modules = this->pactl({"list", "short", "modules"});
        const std::size_t line = modules.find("sink_name=test_output");
        ASSERT_NE(line, std::string::npos) << modules;
        const std::size_t begin = modules.rfind('\n', line) + 1;
        this->pactl({"unload-module", modules.substr(begin, modules.find('\t', begin) - begin)});
    }

    // What plays at the default sink's monitor over half a second.
    bool heardAtTheDefault() {
        MonitorRecorder heard(1.0);
        this->recordMonitor(heard);
        this->sleepFor(0.5);
        heard.stop();
        return soundIn(heard.samples(), 0.3);
    }

    void expectFollowsOrEndsAndTheNextStartPlaysOnTheNewDefault(const sink_change::Change& change) {
        this->startPlaying();
        CapturedStderr printed;
        if (change.oldSinkGoes && !change.newSinkFirst) unloadOriginal();
        loadReplacement();
        if (change.oldSinkGoes && change.newSinkFirst) unloadOriginal();
        if (change.streamSurvives) {
            this->sleepFor(0.1);
            EXPECT_TRUE(this->driver.streamRunning());
            EXPECT_TRUE(heardAtTheDefault()) << "the stream did not follow the default";
            EXPECT_EQ(this->driver.streamEndCount(), 0u);
        } else {
            EXPECT_TRUE(this->streamEndsWithin(1.0)) << "the window would still show sound playing";
            EXPECT_EQ(this->driver.streamEndCount(), 1u);
            EXPECT_EQ(this->driver.lastStreamEnd(), StreamEnd::kDeviceWentAway);
        }
        bool stopped = false;
        EXPECT_LT(this->secondsTaken([&] { stopped = this->engine.stop(); }), 1.0);
        EXPECT_TRUE(stopped);
        this->playsAgain();
        EXPECT_EQ(printed.text(), "");
    }
};

TYPED_TEST_SUITE_P(SinkChange);

TYPED_TEST_P(SinkChange, DefaultChangedWhilePlaying) {
    this->expectFollowsOrEndsAndTheNextStartPlaysOnTheNewDefault(sink_change::kDefaultChangedWhilePlaying);
}

TYPED_TEST_P(SinkChange, DeviceReplacedWhilePlaying) {
    this->expectFollowsOrEndsAndTheNextStartPlaysOnTheNewDefault(sink_change::kDeviceReplacedWhilePlaying);
}

TYPED_TEST_P(SinkChange, LastDeviceGoneThenANewOne) {
    this->expectFollowsOrEndsAndTheNextStartPlaysOnTheNewDefault(sink_change::kLastDeviceGoneThenANewOne);
}

REGISTER_TYPED_TEST_SUITE_P(SinkChange, DefaultChangedWhilePlaying, DeviceReplacedWhilePlaying,
                            LastDeviceGoneThenANewOne);
