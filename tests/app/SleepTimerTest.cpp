// The sleep timer in the real window, on a clock the test moves by hand (an
// hour of countdown in milliseconds), and once on the real QTimer.

#include "app/window/SleepTimerClock.h"
#include "platform/toolkit/QtTimerService.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>

using toolkit::QtTimerService;

namespace {

// The timer as it is with its fade-out off (SleepFadeTest has it on): the
// controller's two timers and the read-out's tick, nothing else.
class SleepTimerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        find<QCheckBox>("fadeOutCheck")->setChecked(false);
        wakeActiveAndPlaying();
    }

    void startWith(int minutes) {
        type(minutesField(), QString::number(minutes));
        click("startTrigger");
    }

    int shown() { return minutesField()->value(); }
    bool startEnabled() { return button("startTrigger")->isEnabled(); }
    bool pauseEnabled() { return button("pauseTrigger")->isEnabled(); }
    bool playing() { return device.running(); }
    QString timeLeft() { return find<QLabel>("sleepTimeLeft")->text(); }
    QString stopsAt() { return find<QLabel>("sleepStopsAt")->text(); }

    void expectRunning() {
        EXPECT_FALSE(startEnabled());
        EXPECT_TRUE(pauseEnabled());
        EXPECT_EQ(timers.scheduledCount(), 3u);
    }
    void expectIdle() {
        EXPECT_TRUE(startEnabled());
        EXPECT_FALSE(pauseEnabled());
        EXPECT_EQ(timers.scheduledCount(), 0u);
    }
};

constexpr auto kNanosecond = std::chrono::nanoseconds(1);

}  // namespace

class CountdownTest : public SleepTimerTest, public ::testing::WithParamInterface<int> {};

// N for the first minute, N - k after the k-th tick, and at N minutes to the
// nanosecond the sound stops, the field shows 0 and the buttons are reset.
TEST_P(CountdownTest, CountsDownEachMinuteAndStopsTheSoundAtTheEnd) {
    const int n = GetParam();
    startWith(n);
    expectRunning();
    for (int k = 0; k < n; ++k) {
        timers.advance(60s - kNanosecond);
        ASSERT_EQ(shown(), n - k) << "in minute " << k + 1;
        ASSERT_TRUE(playing());
        timers.advance(kNanosecond);
        if (k + 1 < n) {
            ASSERT_EQ(shown(), n - k - 1);
        }
    }
    EXPECT_EQ(timers.elapsed(), n * 60s);
    EXPECT_FALSE(playing());
    EXPECT_EQ(shown(), 0);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(Minutes, CountdownTest, ::testing::Values(1, 3, 60));

// The example of a pause: 10 minutes, paused at 2:30 showing 8, started
// again: the sound stops 8 minutes later, after 10:30 of running in all.
TEST_F(SleepTimerTest, APauseLengthensTheRunByThePartMinuteThatWasRunning) {
    startWith(10);
    timers.advance(2min + 30s);
    EXPECT_EQ(shown(), 8);
    click("pauseTrigger");
    expectIdle();
    timers.advance(1h);
    EXPECT_EQ(shown(), 8);
    EXPECT_TRUE(playing());

    click("startTrigger");
    expectRunning();
    timers.advance(8min - kNanosecond);
    EXPECT_TRUE(playing());
    EXPECT_EQ(shown(), 1);
    timers.advance(kNanosecond);
    EXPECT_FALSE(playing());
    EXPECT_EQ(timers.elapsed() - 1h, 10min + 30s);
    EXPECT_EQ(shown(), 0);
    expectIdle();
}

// 0 minutes: the start completes, and at the next pass of the event loop
// (not inside the press) the sound stops; the countdown never ticks.
TEST_F(SleepTimerTest, ZeroMinutesStopAtTheNextPassOfTheEventLoop) {
    startWith(0);
    EXPECT_TRUE(playing());
    EXPECT_EQ(shown(), 0);
    expectRunning();

    timers.runOnePass();
    EXPECT_FALSE(playing());
    EXPECT_EQ(shown(), 0);
    expectIdle();
    timers.advance(5min);
    EXPECT_EQ(shown(), 0);
}

// A negative count is not taken: Start runs on the minutes the field held.
TEST_F(SleepTimerTest, ANegativeCountIsNotTakenAndStartUsesTheHeldMinutes) {
    startWith(-5);
    EXPECT_EQ(shown(), 30);
    expectRunning();
    timers.advance(30min - kNanosecond);
    EXPECT_TRUE(playing());
    timers.advance(kNanosecond);
    EXPECT_FALSE(playing());
    expectIdle();
}

struct Edit {
    std::string name;
    int to;                // typed at 3:30 of a 10-minute run
    std::vector<int> shownAfterTick;  // ticks 4 to 9
};

class EditWhileRunningTest : public SleepTimerTest, public ::testing::WithParamInterface<Edit> {};

// An edit changes what the ticks count from, never the stop time; the count
// rests at 0 (the field takes no fewer) until the stop.
TEST_P(EditWhileRunningTest, TicksCountFromTheEditAndTheStopTimeHolds) {
    startWith(10);
    timers.advance(3min + 30s);
    type(minutesField(), QString::number(GetParam().to));
    std::vector<int> seen;
    for (int tick = 4; tick <= 9; ++tick) {
        timers.advance(tick == 4 ? 30s : 60s);
        seen.push_back(shown());
    }
    EXPECT_EQ(seen, GetParam().shownAfterTick);
    EXPECT_TRUE(playing());
    timers.advance(60s);
    EXPECT_EQ(timers.elapsed(), 10min);
    EXPECT_FALSE(playing());
    EXPECT_EQ(shown(), 0);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(Edits, EditWhileRunningTest,
                         ::testing::Values(Edit{"BelowTheRemainingCount", 2, {1, 0, 0, 0, 0, 0}},
                                           Edit{"AboveTheRemainingCount", 50, {49, 48, 47, 46, 45, 44}}),
                         RowName());

// At the end of the last minute both timers are due at once; the stop timer
// runs and no tick comes after it. Sent the other way round, the handlers end
// in the same place.
TEST_F(SleepTimerTest, BothTimersDueTogetherEndTheSameEitherWay) {
    startWith(1);
    timers.advance(60s);
    EXPECT_EQ(shown(), 0);
    expectIdle();
    timers.advance(5min);
    EXPECT_EQ(shown(), 0);

    startWith(1);
    controller().countDown(nullptr);
    controller().doAlerm(nullptr);
    EXPECT_EQ(shown(), 0);
    expectIdle();
}

// Stop while the timer runs: the countdown goes on, and its expiry finds no
// sound to stop but resets the field and the buttons as usual.
TEST_F(SleepTimerTest, StopPressedWhileRunningLeavesTheCountdownGoing) {
    startWith(3);
    timers.advance(60s);
    click("stopButton");
    EXPECT_FALSE(playing());
    const auto calls = device.calls().size();
    timers.advance(60s);
    EXPECT_EQ(shown(), 1);
    expectRunning();
    timers.advance(60s);
    EXPECT_EQ(shown(), 0);
    expectIdle();
    EXPECT_EQ(device.calls().size(), calls);
}

// The timer never starts the sound, and once it has run out, play plays on
// without limit.
TEST_F(SleepTimerTest, NeverStartsTheSoundNorLimitsALaterPlay) {
    click("stopButton");
    device.clearCalls();
    startWith(2);
    timers.advance(2min);
    EXPECT_EQ(shown(), 0);
    expectIdle();
    EXPECT_TRUE(device.calls().empty());

    click("playButton");
    timers.advance(3h);
    EXPECT_TRUE(playing());
}

TEST_F(SleepTimerTest, PauseBeforeAnyStartOnlySetsTheButtons) {
    controller().timerPause(nullptr);
    expectIdle();
    EXPECT_EQ(shown(), 30);
    EXPECT_TRUE(playing());
}

// The longest count the field takes, twelve hours, stops on time to the nanosecond.
TEST_F(SleepTimerTest, TheLongestCountTheFieldTakesStopsOnTime) {
    type(minutesField(), QString::number(minutesField()->maximum()));
    const int longest = shown();
    EXPECT_EQ(longest, 720);
    click("startTrigger");
    timers.advance(std::chrono::minutes(longest) - kNanosecond);
    EXPECT_TRUE(playing());
    EXPECT_EQ(shown(), 1);
    timers.advance(kNanosecond);
    EXPECT_FALSE(playing());
    EXPECT_EQ(shown(), 0);
}

TEST(SleepTimeLeftText, WholeSecondsWithAPartSecondCountedAsOne) {
    const std::vector<std::pair<std::chrono::nanoseconds, QString>> cases = {
        {0ns, "00:00"},     {1ns, "00:01"},     {59s + 1ns, "01:00"},           {59min + 59s, "59:59"},
        {1h, "1:00:00"},    {12h, "12:00:00"},  {1h + 30min + 500ms, "1:30:01"}, {-5s, "00:00"},
    };
    for (const auto& [left, text] : cases)
        EXPECT_EQ(SleepTimerClock::timeLeftText(left), text) << left.count() << " ns";
}

// Stopped, the read-out offers the field's length; running, it ticks each
// second beside the clock time of the stop; paused, both hold; at the stop
// it offers the field's 0 again.
TEST_F(SleepTimerTest, TheTimeLeftTicksHoldsWhilePausedAndTheStopTimeIsShown) {
    type(minutesField(), "2");
    EXPECT_EQ(timeLeft(), "02:00");
    EXPECT_EQ(stopsAt(), "");

    const QDateTime before = QDateTime::currentDateTime();
    click("startTrigger");
    const QDateTime after = QDateTime::currentDateTime();
    const auto stopText = [](const QDateTime& at) { return "stops at " + at.addSecs(120).toString("HH:mm"); };
    EXPECT_TRUE(stopsAt() == stopText(before) || stopsAt() == stopText(after)) << stopsAt().toStdString();
    EXPECT_EQ(timeLeft(), "02:00");
    timers.advance(1s - kNanosecond);
    EXPECT_EQ(timeLeft(), "02:00");
    timers.advance(kNanosecond);
    EXPECT_EQ(timeLeft(), "01:59");
    timers.advance(29s + 500ms);
    EXPECT_EQ(timeLeft(), "01:30");

    click("pauseTrigger");
    EXPECT_EQ(timeLeft(), "01:30");
    EXPECT_EQ(stopsAt(), "paused");
    timers.advance(1h);
    EXPECT_EQ(timeLeft(), "01:30");

    click("startTrigger");  // from the 2 minutes the field still shows
    EXPECT_EQ(timeLeft(), "02:00");
    timers.advance(2min - kNanosecond);
    EXPECT_EQ(timeLeft(), "00:01");
    timers.advance(kNanosecond);
    EXPECT_FALSE(playing());
    EXPECT_EQ(timeLeft(), "00:00");
    EXPECT_EQ(stopsAt(), "");
    expectIdle();
    type(minutesField(), "90");
    EXPECT_EQ(timeLeft(), "1:30:00");
}

// The read-outs of a 0-minute start clear at the same pass as the stop.
TEST_F(SleepTimerTest, AZeroMinuteStartLeavesNoReadOutBehind) {
    startWith(0);
    EXPECT_EQ(timeLeft(), "00:00");
    EXPECT_NE(stopsAt(), "");
    timers.runOnePass();
    EXPECT_FALSE(playing());
    EXPECT_EQ(stopsAt(), "");
    expectIdle();
}

// Hidden, the window's read-outs stand still while the timers run on; shown
// again, they are up to date before the clock moves, and tick on.
TEST_F(SleepTimerTest, UnseenTheReadOutsWaitAndCatchUpWhenShown) {
    startWith(10);
    timers.advance(1s);
    ASSERT_EQ(timeLeft(), "09:59");
    window().hide();
    timers.advance(3min);
    EXPECT_EQ(shown(), 7);
    EXPECT_EQ(timeLeft(), "09:59");
    EXPECT_EQ(timers.scheduledCount(), 2u) << "the read-out's tick rests, the controller's timers run";

    window().show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return timeLeft() == "06:59"; }, 10'000)) << timeLeft().toStdString();
    EXPECT_EQ(timers.elapsed(), 3min + 1s);
    timers.advance(1s);
    EXPECT_EQ(timeLeft(), "06:58");
}

// With the application's real timers: a 0-minute start stops the sound at the
// next pass of the event loop.
TEST_F(WindowTest, OnRealTimersAZeroMinuteStartStopsAtTheNextPass) {
    QtTimerService realTimers;
    TimerServiceInstall(&realTimers);
    wakeActiveAndPlaying();
    type(minutesField(), "0");

    click("startTrigger");
    EXPECT_TRUE(device.running());
    EXPECT_FALSE(button("startTrigger")->isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(device.running());
    EXPECT_EQ(minutesField()->value(), 0);
    EXPECT_TRUE(button("startTrigger")->isEnabled());
    EXPECT_FALSE(button("pauseTrigger")->isEnabled());
}
