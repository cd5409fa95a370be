#pragma once
// The sink under a playing stream changes: the user picks another default,
// or the device goes once another has taken its place. The stream, pinned
// to no sink, follows the default and plays on (the changes that end it, and
// those between plays, are in DefaultOutputChanges.h). One table for every
// real driver whose stream follows the default; each suite instantiates it
// on its own fixture, an EngineOnPrivateServer whose first sink is the null
// sink test_output.

#include "tests/soundcheck/EngineOnServer.h"

#include <ostream>
#include <string>

struct SinkChange {
    const char* name;
    bool oldSinkGoes;  // the old sink's module is unloaded once the new one is the default
};

inline void PrintTo(const SinkChange& row, std::ostream* os) { *os << row.name; }

inline const SinkChange kSinkChanges[] = {
    {"DefaultChangedWhilePlaying", false},
    {"DeviceReplacedWhilePlaying", true},
};

template <class OnServer>
class SinkChangeUnder : public OnServer, public ::testing::WithParamInterface<SinkChange> {
protected:
    void streamFollowsTheDefaultAndTheNextStartPlaysThere() {
        this->startPlaying();
        CapturedStderr printed;
        loadReplacement();
        if (this->GetParam().oldSinkGoes) unloadOriginal();
        OnServer::sleepFor(0.1);
        EXPECT_TRUE(this->driver.streamRunning());
        EXPECT_TRUE(heardAtTheDefault()) << "the stream did not follow the default";
        EXPECT_EQ(this->driver.streamEndCount(), 0u);
        bool stopped = false;
        EXPECT_LT(OnServer::secondsTaken([&] { stopped = this->engine.stop(); }), 1.0);
        EXPECT_TRUE(stopped);
        this->playsAgain();
        EXPECT_EQ(printed.text(), "");
    }

private:
    static void loadReplacement() {
        OnServer::pactl({"load-module", "module-null-sink", "sink_name=replacement", "format=float32le",
                         "rate=48000", "channels=2", "norewinds=1",
                         "sink_properties=device.description=Replacement-Output"});
        OnServer::pactl({"set-default-sink", "replacement"});
    }

    // By its module's index: the replacement is a null sink too.
    static void unloadOriginal() {
        const std::string modules = OnServer::pactl({"list", "short", "modules"});
        const std::size_t line = modules.find("sink_name=test_output");
        ASSERT_NE(line, std::string::npos) << modules;
        const std::size_t begin = modules.rfind('\n', line) + 1;
        OnServer::pactl({"unload-module", modules.substr(begin, modules.find('\t', begin) - begin)});
    }

    // Whether 0.3 s of sound is heard at the default sink's monitor.
    bool heardAtTheDefault() {
        MonitorRecorder heard(OnServer::kHearingDeadline);
        this->recordMonitor(heard);
        heard.waitForSound(OnServer::frames(0.3), OnServer::kHearingDeadline);
        heard.stop();
        return soundIn(heard.samples(), 0.3);
    }
};
