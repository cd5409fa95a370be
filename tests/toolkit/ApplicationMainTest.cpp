// The generic application main: what it gives the program it runs, in which
// order, the command line it hands over, and what it does when the program
// cannot start.

#include "platform/toolkit/ApplicationMain.h"
#include "platform/toolkit/Timer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

char programName[] = "toolkit_tests";
char* arguments[] = {programName, nullptr};

// Ends the event loop from a timer of the installed service, so the loop only
// ends if the service was installed before the program was made.
class ExitingApplication final : public toolkit::Application {
public:
    ExitingApplication(bool& destroyedWhileQtLived, int& statusSeen)
        : destroyedWhileQtLived_(destroyedWhileQtLived), statusSeen_(statusSeen) {
        timer_ = toolkit::Timer::scheduledTimerWithTimeInterval(0.0, this, &ExitingApplication::exitLoop, nullptr,
                                                                false);
    }
    ~ExitingApplication() override { destroyedWhileQtLived_ = QApplication::instance() != nullptr; }

    int finish(int status) override {
        statusSeen_ = status;
        return status + 1;
    }

private:
    void exitLoop(toolkit::Object*) { QApplication::exit(41); }

    bool& destroyedWhileQtLived_;
    int& statusSeen_;
    toolkit::Timer timer_;
};

}  // namespace

TEST(ApplicationMain, RunsTheProgramOnTheLoopWithTimersAndReturnsWhatItFinishesWith) {
    bool destroyedWhileQtLived = false;
    int statusSeen = -1;
    const int status = toolkit::ApplicationMain(1, arguments, programName, [&](const toolkit::Arguments&) {
        return std::make_unique<ExitingApplication>(destroyedWhileQtLived, statusSeen);
    });
    EXPECT_EQ(statusSeen, 41) << "finish gets the loop's status";
    EXPECT_EQ(status, 42) << "the process gets what finish returns";
    EXPECT_TRUE(destroyedWhileQtLived) << "the program's widgets must go before the application";
}

TEST(ApplicationMain, AProgramThatCannotStartEndsWithStatusOneWithoutRunningTheLoop) {
    bool asked = false;
    const int status = toolkit::ApplicationMain(1, arguments, programName, [&](const toolkit::Arguments&) {
        asked = true;
        return std::unique_ptr<toolkit::Application>();
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(status, 1);
}

// Qt's own options are Qt's; the program gets the rest, in order, without its name.
TEST(ApplicationMain, HandsTheProgramItsArgumentsWithoutTheToolkitsOwn) {
    char platform[] = "-platform", offscreen[] = "offscreen", first[] = "first.sbg", second[] = "-x";
    char* line[] = {programName, platform, offscreen, first, second, nullptr};
    toolkit::Arguments seen;
    const int status = toolkit::ApplicationMain(5, line, programName, [&](const toolkit::Arguments& given) {
        seen = given;
        return std::unique_ptr<toolkit::Application>();
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(seen, (toolkit::Arguments{"first.sbg", "-x"}));
}
