// With no session bus to join (the address names a socket that is not
// there), the service refuses to start without a word, the suspend
// inhibitor asks nothing, and the window's calls into them stay harmless.

#include "tests/support/CapturedStderr.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"
#include "app/desktop/SuspendInhibitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class IdleControls final : public MediaPlayerControls {
public:
    void play() override { playing_ = true; }
    void stop() override { playing_ = false; }
    bool playing() const override { return playing_; }
    void quit() override {}
    void raise() override {}

private:
    bool playing_ = false;
};

int argc = 1;
char name[] = "desktop_no_bus_tests";
char* argv[] = {name, nullptr};

}  // namespace

TEST(WithoutASessionBus, StartAnswersFalseAndPrintsNothing) {
    ASSERT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent/binaural/bus");
    QCoreApplication application(argc, argv);
    IdleControls controls;
    const std::string printed = testing_support::stderrOf([&] {
        MediaPlayerService service(controls);
        EXPECT_FALSE(service.start());
        controls.play();
        service.playbackChanged();
        service.setTitle("Alpha focus");
        EXPECT_FALSE(service.start()) << "a second try finds no bus either";
        SuspendInhibitor inhibitor;
        inhibitor.setPlaying(true);
        EXPECT_FALSE(inhibitor.asking());
        inhibitor.setPlaying(false);
    });
    EXPECT_EQ(printed, "");
}
