// The session bus stopped (it takes connections and answers nothing) or gone,
// before the service starts or while it serves: the service and the suspend
// inhibitor print nothing, do not crash, and never hold the window's thread;
// a stopped bus set aside before Qt connects holds no Qt connection either.

#include "tests/support/CapturedStderr.h"
#include "tests/desktop/HangGuard.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "tests/support/RowName.h"
#include "app/desktop/SessionBusProbe.h"
#include "app/desktop/SuspendInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>

using namespace std::chrono_literals;
using testing_support::HangGuard;
using testing_support::RowName;
using testing_support::stderrOf;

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

// Each test has its bus (started before the application, so Qt finds it)
// and a daemon the test can stop or end. One test a process, as CTest runs
// them: Qt keeps the first session connection it made until the process ends.
class BusTrouble : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.ready()) << bus.problem(); }
    void TearDown() override { bus.signalDaemon(SIGCONT); }  // a stopped daemon is ended as any other

    testing_support::PrivateSessionBus bus;
    int argc_ = 1;
    char name_[24] = "desktop_bus_loss_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication application{argc_, argv_};
    IdleControls controls;
};

}  // namespace

TEST_F(BusTrouble, AStoppedBusIsTakenForNoneAtStart) {
    bus.signalDaemon(SIGSTOP);
    HangGuard guard(30s, "start on a stopped bus");
    std::string printed = stderrOf([&] {
        MediaPlayerService service(controls);
        EXPECT_FALSE(service.start());
        SuspendInhibitor inhibitor;
        inhibitor.setPlaying(true);
        EXPECT_FALSE(inhibitor.asking()) << "nothing asked of a bus taken for none";
    });
    EXPECT_EQ(printed, "");
}

// As the application's main does first: Qt's connection, which would wait on
// the stopped bus without end, fails at once and says nothing.
TEST_F(BusTrouble, AStoppedBusForgottenHoldsNoQtConnection) {
    bus.signalDaemon(SIGSTOP);
    HangGuard guard(30s, "Qt's session connection once a stopped bus is forgotten");
    EXPECT_TRUE(session_bus::forgetIfSilent());
    std::string printed = stderrOf([] { EXPECT_FALSE(QDBusConnection::sessionBus().isConnected()); });
    EXPECT_EQ(printed, "");
}

namespace {

struct Trouble {
    const char* name;
    int signal;  // what the daemon gets while the service serves
};

const Trouble troubles[] = {{"Stopped", SIGSTOP}, {"Ended", SIGTERM}};

void PrintTo(const Trouble& row, std::ostream* out) { *out << row.name; }

class BusTroubleWhileServing : public BusTrouble, public ::testing::WithParamInterface<Trouble> {};

// Runs the event loop for a moment, so that Qt sees what became of the bus.
void letQtNotice() {
    QTimer::singleShot(200ms, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace

TEST_P(BusTroubleWhileServing, ChangesAndLeavingPrintNothingAndReturn) {
    HangGuard guard(30s, "the service on a bus in trouble");
    std::string printed = stderrOf([&] {
        auto service = std::make_unique<MediaPlayerService>(controls);
        ASSERT_TRUE(service->start());
        ASSERT_TRUE(bus.signalDaemon(GetParam().signal));
        letQtNotice();
        controls.play();
        service->playbackChanged();
        service->setTitle("Deep sleep");
        letQtNotice();
        service.reset();
    });
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Bus, BusTroubleWhileServing, ::testing::ValuesIn(troubles), RowName());

// Asked while the bus is in trouble, then told the sound stopped and gone
// with its request unanswered.
TEST_P(BusTroubleWhileServing, TheInhibitorAsksAndGoesWithoutWaiting) {
    HangGuard guard(30s, "the suspend inhibitor on a bus in trouble");
    std::string printed = stderrOf([&] {
        auto inhibitor = std::make_unique<SuspendInhibitor>();
        ASSERT_TRUE(bus.signalDaemon(GetParam().signal));
        letQtNotice();
        inhibitor->setPlaying(true);
        letQtNotice();
        EXPECT_EQ(inhibitor->holder(), InhibitService::none);
        inhibitor->setPlaying(false);
        inhibitor.reset();
    });
    EXPECT_EQ(printed, "");
}
