// The built application as the desktop's media player, launched as a process
// on a session bus of the test's own: the sound menu finds it by its name and
// desktop entry, and Quit ends it as closing its window does. Without a bus
// that answers, the window comes up all the same and says nothing of it, on
// Qt's offscreen platform and on an X display (Xvfb), where Qt's own
// accessibility bridge would otherwise wait on a stopped bus.

#include "tests/support/ChildProcess.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "tests/support/RowName.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::ChildResult;
using testing_support::PrivateSessionBus;
using testing_support::RowName;
using testing_support::VirtualDisplay;

namespace {

// What setup prints when no sound system answers ('stop': no output
// device); the window goes on without sound.
constexpr char kNoSoundLine[] = "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n";

// The window offscreen, Qt's own warnings off, and no sound system, so that
// what the application prints is its own and the same on every machine.
ChildOptions appOptions(std::vector<std::string> extra = {}) {
    ChildOptions options;
    options.environmentRemoved = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.environmentAdded = {"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false",
                                "PULSE_SERVER=unix:/nonexistent/binaural/native", "ALSA_CONFIG_PATH=/dev/null",
                                "JACK_DEFAULT_SERVER=binaural-no-such-server", "JACK_NO_START_SERVER=1"};
    options.environmentAdded.insert(options.environmentAdded.end(), extra.begin(), extra.end());
    return options;
}

ChildResult busSend(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DBUS_SEND_PATH, "--session", "--print-reply"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::runChild(argv);
}

ChildResult toPlayer(const std::vector<std::string>& arguments) {
    std::vector<std::string> call = {"--dest=org.mpris.MediaPlayer2.binaural_beats", "/org/mpris/MediaPlayer2"};
    call.insert(call.end(), arguments.begin(), arguments.end());
    return busSend(call);
}

std::string rootProperty(const std::string& property) {
    const ChildResult reply = toPlayer({"org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2",
                                        "string:" + property});
    return reply.exitCode == 0 ? reply.out : "failed: " + reply.err;
}

bool nameHasOwner() {
    const ChildResult reply = busSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.NameHasOwner",
                                       "string:org.mpris.MediaPlayer2.binaural_beats"});
    return reply.out.find("boolean true") != std::string::npos;
}

// Whether any connection on the bus belongs to the process: its unique names
// are asked of the bus one by one. Unanswered questions count as none.
bool busHasConnectionOf(int pid) {
    const ChildResult names = busSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.ListNames"});
    for (std::size_t at = names.out.find("string \":"); at != std::string::npos;
         at = names.out.find("string \":", at + 1)) {
        const std::size_t begin = at + 8, end = names.out.find('"', begin);
        const ChildResult owner = busSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                           "string:" + names.out.substr(begin, end - begin)});
        if (owner.out.find("uint32 " + std::to_string(pid) + "\n") != std::string::npos) return true;
    }
    return false;
}

// Until the bus answers a call, or the limit; a failure says what the last
// call was told.
::testing::AssertionResult busAnswersWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const ChildResult reply =
            busSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
        if (reply.exitCode == 0) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the last call, status " << reply.exitCode << ": " << reply.err;
        std::this_thread::sleep_for(20ms);
    }
}

bool nameAppearsWithin(std::chrono::milliseconds limit, ChildProcess& app) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!nameHasOwner()) {
        if (std::chrono::steady_clock::now() > deadline || !app.running()) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

TEST(AppOnTheBus, IsFoundByNameAndDesktopEntryAndQuitEndsIt) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    ChildProcess app({BINAURAL_APP_PATH}, appOptions());
    ASSERT_TRUE(nameAppearsWithin(10s, app));
    EXPECT_NE(rootProperty("Identity").find(R"(string "Binaural Beats")"), std::string::npos);
    EXPECT_NE(rootProperty("DesktopEntry").find(R"(string "binaural-beats")"), std::string::npos);

    const ChildResult quit = toPlayer({"org.mpris.MediaPlayer2.Quit"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    ASSERT_TRUE(app.endsWithin(10s));
    const ChildResult run = app.wait();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, kNoSoundLine);
}

namespace {

struct NoBus {
    const char* name;
    bool stopped;                    // a private bus, stopped before the launch
    std::vector<std::string> extra;  // the environment that leads to no bus
};

// XDG_RUNTIME_DIR is where the bus is looked for without an address.
const NoBus noBuses[] = {
    {"NoAddress", false, {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=/nonexistent/binaural/runtime"}},
    {"MissingSocket", false, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/binaural/bus"}},
    {"StoppedBus", true, {}},
};

void PrintTo(const NoBus& row, std::ostream* out) { *out << row.name; }

class AppWithoutABus : public ::testing::TestWithParam<NoBus> {};

}  // namespace

// A second and a half on: still running and nothing printed beyond setup's
// line. A stopped bus is let go on again then: once it answers, it has taken
// in what waited for it, and an application that had waited for it would
// hold a connection there, on its way to the name; one that gave up on it
// holds none.
TEST_P(AppWithoutABus, RunsAndSaysNothingOfIt) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    if (GetParam().stopped) {
        ASSERT_TRUE(bus.signalDaemon(SIGSTOP));
    }
    ChildProcess app({BINAURAL_APP_PATH}, appOptions(GetParam().extra));
    EXPECT_FALSE(app.endsWithin(1500ms));
    if (GetParam().stopped) {
        bus.signalDaemon(SIGCONT);
        ASSERT_TRUE(busAnswersWithin(30s));
        EXPECT_FALSE(busHasConnectionOf(app.pid()));
        EXPECT_FALSE(nameHasOwner());
    }
    app.end(SIGTERM);
    EXPECT_EQ(app.wait().err, kNoSoundLine);
}

INSTANTIATE_TEST_SUITE_P(Buses, AppWithoutABus, ::testing::ValuesIn(noBuses), RowName());

namespace {

// Until the window is shown, the application has ended (what it printed
// then says why), or the limit.
bool windowShownWithin(std::chrono::milliseconds limit, const std::string& display, ChildProcess& app) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ChildOptions options;
    options.environmentAdded = {"DISPLAY=" + display};
    for (;;) {
        const ChildResult found = testing_support::runChild(
            {XDOTOOL_PATH, "search", "--onlyvisible", "--name", "^Binaural Beats$"}, options);
        if (found.exitCode == 0 && !found.out.empty()) return true;
        if (std::chrono::steady_clock::now() > deadline || !app.running()) return false;
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace

TEST(AppOnADisplay, AStoppedBusDoesNotHoldTheWindow) {
    VirtualDisplay display("800x600x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    ASSERT_TRUE(bus.signalDaemon(SIGSTOP));
    ChildOptions options = appOptions({"DISPLAY=" + display.name()});
    std::erase(options.environmentAdded, std::string("QT_QPA_PLATFORM=offscreen"));
    options.environmentRemoved.push_back("QT_QPA_PLATFORM");
    ChildProcess app({BINAURAL_APP_PATH}, options);
    EXPECT_TRUE(windowShownWithin(30s, display.name(), app));  // generous: a busy machine starts it slowly
    bus.signalDaemon(SIGCONT);
    app.end(SIGTERM);
    EXPECT_EQ(app.wait().err, kNoSoundLine);
}
