// The timer layer: on the hand-moved clock for exact times, and on the real
// QTimer for what the event loop itself must do.

#include "platform/toolkit/ManualTimerService.h"
#include "platform/toolkit/QtTimerService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using toolkit::FiringTimer;
using toolkit::ManualTimerService;
using toolkit::Object;
using toolkit::QtTimerService;
using toolkit::Timer;
using toolkit::TimerService;
using toolkit::TimerServiceInstall;

using namespace std::chrono_literals;
using Duration = TimerService::Duration;

namespace {

// Records when each of its handlers runs.
class Recorder : public Object {
public:
    explicit Recorder(std::function<Duration()> clock) : clock_(std::move(clock)) {}
    explicit Recorder(const ManualTimerService& clock) : clock_([&clock] { return clock.elapsed(); }) {}

    void fired(Object* aTimer) {
        times.push_back(clock_());
        lastFiring = dynamic_cast<FiringTimer*>(aTimer) ? dynamic_cast<FiringTimer*>(aTimer)->timer() : Timer();
        if (invalidateOnFire) lastFiring.invalidate();
        if (scheduleZeroOnFire) {
            scheduleZeroOnFire = false;
            Timer::scheduledTimerWithTimeInterval(0, this, &Recorder::fired, nullptr, false);
        }
    }
    void invalidateOther(Object*) {
        times.push_back(clock_());
        other.invalidate();
    }

    std::vector<Duration> times;
    Timer lastFiring;
    Timer other;
    bool invalidateOnFire = false;
    bool scheduleZeroOnFire = false;

private:
    std::function<Duration()> clock_;
};

class ManualTimerTest : public ::testing::Test {
protected:
    ManualTimerTest() { TimerServiceInstall(&clock); }

    Timer schedule(double seconds, bool repeats) {
        return Timer::scheduledTimerWithTimeInterval(seconds, &recorder, &Recorder::fired, nullptr, repeats);
    }

    ManualTimerService clock;
    Recorder recorder{clock};
};

}  // namespace

class DueAtOnceTest : public ManualTimerTest, public ::testing::WithParamInterface<double> {};

// Zero, negative (and NaN) intervals are due at the next pass, never inside
// the scheduling call.
TEST_P(DueAtOnceTest, RunsAtTheNextPassNotInsideTheSchedulingCall) {
    const Timer t = schedule(GetParam(), false);
    EXPECT_TRUE(recorder.times.empty());
    EXPECT_TRUE(t.isValid());
    clock.runOnePass();
    EXPECT_EQ(recorder.times, std::vector<Duration>{0s});
    EXPECT_FALSE(t.isValid());
}

INSTANTIATE_TEST_SUITE_P(Intervals, DueAtOnceTest,
                         ::testing::Values(0.0, -0.0, -60.0, -1e300, std::nan("")));

TEST_F(ManualTimerTest, AOneShotRunsOnceWhenItsIntervalHasElapsedAndThenEnds) {
    const Timer t = schedule(1.5, false);
    clock.advance(1500ms - 1ns);
    EXPECT_TRUE(recorder.times.empty());
    clock.advance(1h);
    EXPECT_EQ(recorder.times, std::vector<Duration>{1500ms});
    EXPECT_FALSE(t.isValid());
    EXPECT_EQ(recorder.lastFiring, t);
    t.invalidate();  // after it fired: nothing to do, nothing goes wrong
    EXPECT_EQ(clock.scheduledCount(), 0u);
}

TEST_F(ManualTimerTest, ARepeatingTimerRunsAtEveryWholeIntervalUntilInvalidated) {
    const Timer t = schedule(60.0, true);
    clock.advance(200s);
    EXPECT_EQ(recorder.times, (std::vector<Duration>{60s, 120s, 180s}));
    t.invalidate();
    clock.advance(1h);
    EXPECT_EQ(recorder.times.size(), 3u);
    EXPECT_FALSE(t.isValid());
}

TEST_F(ManualTimerTest, InvalidateFromInsideItsOwnHandler) {
    recorder.invalidateOnFire = true;
    const Timer once = schedule(1.0, false);
    const Timer repeating = schedule(2.0, true);
    clock.advance(10s);
    EXPECT_EQ(recorder.times, (std::vector<Duration>{1s, 2s}));
    EXPECT_FALSE(once.isValid());
    EXPECT_FALSE(repeating.isValid());
}

TEST_F(ManualTimerTest, TheNullHandleIsInert) {
    const Timer null;
    null.invalidate();
    EXPECT_FALSE(null.isValid());
    schedule(1.0, false);
    null.invalidate();
    EXPECT_EQ(clock.scheduledCount(), 1u);
}

// Timers due at the same moment run in the order they were scheduled, and a
// handler that invalidates a later one keeps it from running.
TEST_F(ManualTimerTest, TimersDueTogetherRunInSchedulingOrder) {
    Recorder first(clock), second(clock);
    Timer::scheduledTimerWithTimeInterval(60.0, &first, &Recorder::invalidateOther, nullptr, false);
    first.other = Timer::scheduledTimerWithTimeInterval(60.0, &second, &Recorder::fired, nullptr, true);
    clock.advance(60s);
    EXPECT_EQ(first.times, std::vector<Duration>{60s});
    EXPECT_TRUE(second.times.empty());
    EXPECT_EQ(clock.scheduledCount(), 0u);
}

// A handler that schedules a zero interval does not see it run in its own
// pass: it waits for the next one.
TEST_F(ManualTimerTest, ATimerScheduledByAHandlerWaitsForTheNextPass) {
    recorder.scheduleZeroOnFire = true;
    schedule(0.0, false);
    clock.runOnePass();
    EXPECT_EQ(recorder.times.size(), 1u);
    clock.runOnePass();
    EXPECT_EQ(recorder.times.size(), 2u);
}

// A handle kept past its service names nothing in the next one.
TEST_F(ManualTimerTest, AHandleFromAnEndedServiceNamesNothingInTheNext) {
    Timer kept;
    {
        ManualTimerService earlier;
        TimerServiceInstall(&earlier);
        kept = schedule(1.0, false);
    }
    EXPECT_FALSE(kept.isValid());  // ended with its service, which uninstalled itself
    kept.invalidate();
    TimerServiceInstall(&clock);
    schedule(1.0, false);
    kept.invalidate();
    EXPECT_FALSE(kept.isValid());
    EXPECT_EQ(clock.scheduledCount(), 1u);
}

// No interval, however long, overflows the clock: beyond a century it waits
// a century.
TEST_F(ManualTimerTest, AnyIntervalIsCappedAtACentury) {
    schedule(std::numeric_limits<double>::infinity(), false);
    schedule(1e300, true);
    clock.advance(TimerService::kLongestInterval - 1ns);
    EXPECT_TRUE(recorder.times.empty());
    clock.advance(1ns);
    EXPECT_EQ(recorder.times.size(), 2u);
}

// A repeating timer with no interval cannot spin: it is due at most every
// tenth of a millisecond.
TEST_F(ManualTimerTest, ARepeatingTimerWithNoIntervalRunsAtTheShortestPeriod) {
    schedule(0.0, true);
    clock.advance(1ms);
    EXPECT_EQ(recorder.times.size(), 10u);
}

namespace {

class QtTimerTest : public ::testing::Test {
protected:
    QtTimerTest() : application_(argc_, argv_) {}

    inline static int argc_ = 1;
    inline static char name_[] = "timer_tests";
    inline static char* argv_[] = {name_, nullptr};
    QCoreApplication application_;
};

}  // namespace

TEST_F(QtTimerTest, AZeroIntervalRunsAtTheNextPassOfTheEventLoop) {
    QtTimerService service;
    TimerServiceInstall(&service);
    Recorder recorder([] { return Duration::zero(); });
    Timer::scheduledTimerWithTimeInterval(0.0, &recorder, &Recorder::fired, nullptr, false);
    EXPECT_TRUE(recorder.times.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.times.size(), 1u);
    EXPECT_EQ(service.scheduledCount(), 0u);
}

// A wait longer than one QTimer may take is made of several; nothing runs
// before its time, the one-shot runs once, and the repeating timer keeps to
// the grid of whole intervals from its scheduling.
TEST_F(QtTimerTest, WaitsLongerThanOneQTimerTakesRunOnTimeAndNotEarly) {
    QtTimerService service(10ms);
    TimerServiceInstall(&service);
    const auto start = std::chrono::steady_clock::now();
    const auto sinceStart = [start] { return Duration(std::chrono::steady_clock::now() - start); };
    Recorder oneShot(sinceStart), repeating(sinceStart);
    Timer::scheduledTimerWithTimeInterval(0.045, &oneShot, &Recorder::fired, nullptr, false);
    const Timer every = Timer::scheduledTimerWithTimeInterval(0.025, &repeating, &Recorder::fired, nullptr, true);
    while ((oneShot.times.empty() || repeating.times.size() < 3) && sinceStart() < 5s) QTest::qWait(1);
    every.invalidate();

    ASSERT_EQ(oneShot.times.size(), 1u);
    EXPECT_GE(oneShot.times[0], 45ms);
    ASSERT_GE(repeating.times.size(), 3u);
    for (std::size_t k = 0; k < repeating.times.size(); ++k) EXPECT_GE(repeating.times[k], (k + 1) * 25ms);
}
