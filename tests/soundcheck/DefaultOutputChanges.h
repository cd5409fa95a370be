#pragma once
// What the default output goes through while the application runs, and what
// every real driver must make of it: the next start plays on the default of
// that moment, whatever came before, and a stream the change broke ends
// where the window sees it, with a stop that answers at once. One table for
// every real driver's suite; each instantiates it on its own driver and the
// kind of server it plays on.

#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/StreamReport.h"

#include <ostream>
#include <string>

enum class OutputChange {
    kAnotherMadeDefault,  // another sink comes and the user makes it the default
    kOnlySinkReplaced,    // the only sink goes, another comes under another name
    kServerRestarted,     // the server is killed and started again
};

enum class ChangeComes { kBeforeSetup, kBetweenPlays, kWhilePlaying };

struct DefaultOutputChange {
    const char* name;
    OutputChange change;
    ChangeComes comes;
    int times;      // the change and a play after it, over and over
    StreamEnd end;  // why a playing stream it breaks ends
};

inline void PrintTo(const DefaultOutputChange& row, std::ostream* os) { *os << row.name; }

inline const DefaultOutputChange kDefaultOutputChanges[] = {
    {"AnotherSinkIsTheDefaultAtSetup", OutputChange::kAnotherMadeDefault, ChangeComes::kBeforeSetup, 1,
     StreamEnd::kNone},
    {"AnotherSinkMadeTheDefaultBetweenPlays", OutputChange::kAnotherMadeDefault, ChangeComes::kBetweenPlays, 1,
     StreamEnd::kNone},
    {"OnlySinkReplacedBetweenPlays", OutputChange::kOnlySinkReplaced, ChangeComes::kBetweenPlays, 2,
     StreamEnd::kNone},
    {"OnlySinkReplacedWhilePlaying", OutputChange::kOnlySinkReplaced, ChangeComes::kWhilePlaying, 2,
     StreamEnd::kDeviceWentAway},
    {"ServerRestartedBetweenPlays", OutputChange::kServerRestarted, ChangeComes::kBetweenPlays, 3,
     StreamEnd::kNone},
    {"ServerRestartedWhilePlaying", OutputChange::kServerRestarted, ChangeComes::kWhilePlaying, 3,
     StreamEnd::kServerWentAway},
};

// Whether a driver tells a device gone from a server gone; one that cannot
// says the server went away for both.
template <class Driver>
inline constexpr bool kTellsWhyStreamsEnd = true;

template <class Driver, class Server = PrivateSoundServer>
class DefaultOutputChangeOnServer : public EngineOnPrivateServer<Driver, Server>,
                                    public ::testing::WithParamInterface<DefaultOutputChange> {
protected:
    using Base = EngineOnPrivateServer<Driver, Server>;

    // Setup, then for each time: the change, between plays or under one,
    // and a play heard at the default sink's monitor.
    void playsOnTheDefaultOfTheMomentThroughEveryChange() {
        const DefaultOutputChange& row = this->GetParam();
        if (row.comes == ChangeComes::kBeforeSetup) change(0);
        EXPECT_EQ(this->setupAndCapture(), kSetupLinesAt48k);
        ASSERT_EQ(this->engine.initialized, 1);
        this->setTheVoices();
        CapturedStderr printed;
        for (int time = 1; time <= row.times; ++time) {
            SCOPED_TRACE("change " + std::to_string(time));
            if (row.comes == ChangeComes::kBetweenPlays) {
                this->playsAgain();
                change(time);
            }
            if (row.comes == ChangeComes::kWhilePlaying) changeUnderAPlay(time);
            if (this->HasFatalFailure()) return;
            this->playsAgain();
        }
        EXPECT_EQ(printed.text(), "");
    }

private:
    // The stream breaks: the window learns it and why, and the stop it then
    // asks for answers in time and says the sound is off.
    void changeUnderAPlay(int time) {
        const DefaultOutputChange& row = this->GetParam();
        ASSERT_TRUE(this->engine.start());
        Base::sleepFor(0.3);
        change(time);
        EXPECT_TRUE(this->streamEndsWithin(1.0)) << "the window would still show sound playing";
        EXPECT_EQ(this->driver.streamEndCount(), std::uint64_t(time));
        EXPECT_EQ(this->driver.lastStreamEnd(),
                  kTellsWhyStreamsEnd<Driver> ? row.end : StreamEnd::kServerWentAway);
        bool stopped = false;
        EXPECT_LT(Base::secondsTaken([&] { stopped = this->engine.stop(); }), 1.0);
        EXPECT_TRUE(stopped) << "the stream ended, and the stop should say so";
    }

    void change(int time) {
        switch (this->GetParam().change) {
        case OutputChange::kAnotherMadeDefault:
            addSinkAsDefault("another" + std::to_string(time));
            break;
        case OutputChange::kOnlySinkReplaced:
            unloadTheDefault();
            addSinkAsDefault("replacement" + std::to_string(time));
            break;
        case OutputChange::kServerRestarted:
            this->server.kill();
            ASSERT_TRUE(this->server.start()) << this->server.why();
            break;
        }
    }

    // A null sink like the server's own, but for its name and description.
    static void addSinkAsDefault(const std::string& name) {
        Base::pactl({"load-module", "module-null-sink", "sink_name=" + name, "format=float32le", "rate=48000",
                     "channels=2", "norewinds=1", "sink_properties=device.description=" + name + "-Output"});
        Base::pactl({"set-default-sink", name});
    }

    // The default sink's module, found by the sink's name.
    static void unloadTheDefault() {
        std::string sink = Base::pactl({"get-default-sink"});
        sink.erase(sink.find_last_not_of('\n') + 1);
        const std::string modules = Base::pactl({"list", "short", "modules"});
        const std::size_t line = modules.find("sink_name=" + sink + " ");
        ASSERT_NE(line, std::string::npos) << sink << " not in\n" << modules;
        const std::size_t begin = modules.rfind('\n', line) + 1;
        Base::pactl({"unload-module", modules.substr(begin, modules.find('\t', begin) - begin)});
    }
};
