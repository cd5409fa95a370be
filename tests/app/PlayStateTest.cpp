// The sound's state as the window shows it, and the shortcuts: Play greyed
// while the sound plays and Stop while it does not, whoever started or
// stopped it; Alt and a button's letter act at once and in the order pressed,
// so the last key decides.

#include "app/window/PlayState.h"
#include "app/window/ProgramSection.h"
#include "tests/app/WindowFixture.h"

#include <QComboBox>

class PlayStateTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

public:
    bool showsPlaying() { return !button("playButton")->isEnabled() && button("stopButton")->isEnabled(); }
    bool showsStopped() { return button("playButton")->isEnabled() && !button("stopButton")->isEnabled(); }
    bool playing() { return device.running(); }
    bool silent() { return !device.running(); }
    bool timerRunning() { return timers.scheduledCount() == 3 && button("pauseTrigger")->isEnabled(); }
    bool timerIdle() { return timers.scheduledCount() == 0 && button("startTrigger")->isEnabled(); }

protected:
    // Long enough for the window to have polled the engine.
    bool shownWithinAPoll(const std::function<bool()>& shown) {
        return QTest::qWaitFor(shown, 3 * PlayState::kPollMilliseconds);
    }
};

TEST_F(PlayStateTest, TheButtonsShowTheStateAtOnceAfterTheirOwnActions) {
    EXPECT_TRUE(showsStopped());
    click("playButton");
    EXPECT_TRUE(showsPlaying());
    EXPECT_TRUE(button("stopButton")->hasFocus()) << "the focus moves from the greyed button to the other";
    click("stopButton");
    EXPECT_TRUE(showsStopped());
    pressAlt(Qt::Key_P);
    EXPECT_TRUE(showsPlaying());
}

// A shortcut does what a click does: the chosen program plays with it.
TEST_F(PlayStateTest, AltPPlaysTheChosenProgram) {
    find<QComboBox>("programChoice")->setCurrentIndex(1);
    pressAlt(Qt::Key_P);
    EXPECT_TRUE(panel->programs().player().driving());
    EXPECT_TRUE(device.running());
    pressAlt(Qt::Key_S);
    EXPECT_FALSE(panel->programs().player().driving());
}

// Whatever calls the controller (a media key, say) shows within a poll.
TEST_F(PlayStateTest, FollowsTheControllerWhoeverCallsIt) {
    controller().run(nullptr);
    ASSERT_TRUE(device.running());
    EXPECT_TRUE(shownWithinAPoll([&] { return showsPlaying(); }));
    controller().stop(nullptr);
    EXPECT_TRUE(shownWithinAPoll([&] { return showsStopped(); }));
}

// A playing program's ticks poll the state along with the program's view
// and hold the poll's own timer back; a stop from elsewhere between ticks
// still shows within a poll.
TEST_F(PlayStateTest, BesideAProgramsTicksAStopFromElsewhereStillShows) {
    find<QComboBox>("programChoice")->setCurrentIndex(1);
    click("playButton");
    ASSERT_TRUE(panel->programs().player().driving());
    timers.advance(1s);
    controller().stop(nullptr);
    EXPECT_TRUE(shownWithinAPoll([&] { return showsStopped(); }));
}

// Before the window has seen a start from elsewhere, Stop is still greyed;
// its shortcut reaches the controller all the same.
TEST_F(PlayStateTest, AShortcutActsWhileItsButtonIsGreyed) {
    controller().run(nullptr);
    ASSERT_FALSE(button("stopButton")->isEnabled());
    pressAlt(Qt::Key_S);
    EXPECT_FALSE(device.running());
    EXPECT_TRUE(showsStopped());
}

TEST_F(PlayStateTest, TheSleepTimerRunningOutShowsStopped) {
    minutesField()->setValue(1);
    click("playButton");
    click("startTrigger");
    timers.advance(60s);
    ASSERT_FALSE(device.running());
    EXPECT_TRUE(shownWithinAPoll([&] { return showsStopped(); }));
}

// A stream that ends on its own stops the engine, so Play is offered and
// plays again.
TEST_F(PlayStateTest, AStreamThatEndsOnItsOwnShowsStoppedAndPlayPlaysAgain) {
    click("playButton");
    levels.endStream();
    EXPECT_TRUE(shownWithinAPoll([&] { return showsStopped(); }));
    EXPECT_FALSE(engine().soundPlaying);
    EXPECT_FALSE(device.running());

    levels.ended = false;
    click("playButton");
    EXPECT_TRUE(device.running());
    EXPECT_TRUE(showsPlaying());
}

struct Presses {
    std::string name;
    Qt::Key first, second;  // pressed in turn, 100 in all, ending on `second`
    bool (PlayStateTest::*endState)();
};

// Without the fade-out, whose timers would join the controller's two and
// the time left's tick.
class ShortcutOrderTest : public PlayStateTest, public ::testing::WithParamInterface<Presses> {
protected:
    void SetUp() override {
        PlayStateTest::SetUp();
        find<QAbstractButton>("fadeOutCheck")->setChecked(false);
    }
};

// 2 ms apart: the last key pressed decides, at once and for good.
TEST_P(ShortcutOrderTest, TheLastKeyPressedDecides) {
    const Presses& p = GetParam();
    for (int i = 0; i < 100; ++i) pressAlt(i % 2 == 0 ? p.first : p.second, 2);
    EXPECT_TRUE((this->*p.endState)());
    QTest::qWait(300);  // a mnemonic's click would have come by now
    EXPECT_TRUE((this->*p.endState)());
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutOrderTest,
                         ::testing::Values(Presses{"PlayThenStop", Qt::Key_P, Qt::Key_S, &PlayStateTest::silent},
                                           Presses{"StopThenPlay", Qt::Key_S, Qt::Key_P, &PlayStateTest::playing},
                                           Presses{"StartThenPause", Qt::Key_T, Qt::Key_U, &PlayStateTest::timerIdle},
                                           Presses{"PauseThenStart", Qt::Key_U, Qt::Key_T,
                                                   &PlayStateTest::timerRunning}),
                         RowName());
