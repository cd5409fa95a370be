// The built application kept awake while it plays, on a sound server and a
// session bus of the test's own, with a stand-in session manager: Play asks
// for the inhibition, and quitting while the sound plays releases it before
// the process has gone.

#include "tests/desktop/BusClient.h"
#include "tests/desktop/InhibitStandIns.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "tests/soundcheck/SoundServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ChildOptions;
using testing_support::ChildProcess;

namespace {

int argc = 1;
char name[] = "desktop_app_awake_sound_tests";
char* argv[] = {name, nullptr};

}  // namespace

TEST(AppKeptAwake, QuittingWhileItPlaysReleasesTheInhibition) {
    if (!soundServerReachable()) GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
    PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.why();
    testing_support::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    QCoreApplication application(argc, argv);
    InhibitStandIns standIns({StandIn::absent, StandIn::grants, StandIn::absent});
    ASSERT_TRUE(standIns.ready());

    ChildOptions options;
    options.environmentRemoved = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.environmentAdded = {"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false"};
    ChildProcess app({BINAURAL_APP_PATH}, options);
    ASSERT_TRUE(runEventsUntil(
        [&] { return sendToPlayer({"org.freedesktop.DBus.Peer.Ping"}).exitCode == 0 || !app.running(); }));

    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Play"}).exitCode, 0);
    ASSERT_TRUE(runEventsUntil([&] { return !standIns.heard().empty(); }));
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Quit"}).exitCode, 0);
    ASSERT_TRUE(runEventsUntil([&] { return app.endsWithin(1ms); }));
    EXPECT_EQ(app.wait().exitCode, 0);
    ASSERT_TRUE(runEventsUntil([&] { return standIns.heard().size() == 2; }));
    EXPECT_EQ(standIns.heard(),
              (std::vector<std::string>{"session manager Inhibit('binaural-beats', 0, 'Playing a sound session', 4)",
                                        "session manager Uninhibit(7)"}));
}
