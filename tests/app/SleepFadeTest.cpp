// The sleep timer's fade-out in the real window, on the hand-moved clock:
// what reaches the engine at chosen times before the timer stops the sound,
// with the option on and off and over each length, and what a pause, a
// moved control and the option turned on late do to it.

#include "platform/toolkit/QtControls.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

using toolkit::QtValueControl;

namespace {

using Duration = std::chrono::nanoseconds;

// Levels to fade, in the controls' units, and the engine's values for them.
constexpr double kLoudness = 2.0, kLoudnessTwo = 1.0, kNoise = 5.0;

class SleepFadeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        set("ampControl", kLoudness);
        set("ampControlTwo", kLoudnessTwo);
        set("noiseControl", kNoise);
        wakeActiveAndPlaying();
        carrier_ = engine().carry;
    }

    void set(const std::string& name, double value) {
        slider(name)->setValue(QtValueControl::positionFor(*slider(name), value));
    }
    void startWith(int minutes) {
        type(minutesField(), QString::number(minutes));
        click("startTrigger");
    }
    QCheckBox* option() { return find<QCheckBox>("fadeOutCheck"); }
    QComboBox* length() { return find<QComboBox>("fadeLength"); }
    void chooseLength(int minutes) { length()->setCurrentIndex(length()->findData(minutes)); }
    QString title() { return find<QGroupBox>("sleepTimerBox")->title(); }

    // Both voices' loudness and the noise reach the engine scaled by `gain`
    // (with the next block, while the sound plays); nothing else moves.
    void expectLevels(double gain, double loudness = kLoudness) {
        if (device.running()) device.pump();
        EXPECT_NEAR(engine().amp, loudness / 10 * gain, 1e-12);
        EXPECT_NEAR(engine().ampTwo, kLoudnessTwo / 10 * gain, 1e-12);
        EXPECT_NEAR(engine().volume, kNoise / 10 * gain, 1e-12);
        EXPECT_EQ(engine().carry, carrier_);
    }

    // Moves the clock to `at` after the start.
    void advanceTo(Duration at) {
        timers.advance(at - (timers.elapsed() - started_));
    }
    void markStart() { started_ = timers.elapsed(); }

private:
    double carrier_ = 0.0;
    Duration started_{};
};

struct FadeCase {
    std::string name;
    bool on;
    std::vector<std::pair<Duration, double>> gainAt;  // after a 3-minute start
};

class FadeTest : public SleepFadeTest, public ::testing::WithParamInterface<FadeCase> {};

constexpr double kLastTick = 0.02 / 60.0;  // what is left 20 ms before the stop

}  // namespace

// On: full until the last minute, half-way 30 s before the stop, all but
// silent at the last tick, and the stop itself as without the fade. Off: the
// levels never move. Either way the next play sounds as set.
TEST_P(FadeTest, TheLevelsThatReachTheEngineUntilTheTimerStopsTheSound) {
    option()->setChecked(GetParam().on);
    markStart();
    startWith(3);
    for (const auto& [at, gain] : GetParam().gainAt) {
        advanceTo(at);
        SCOPED_TRACE(std::chrono::duration<double>(at).count());
        expectLevels(gain);
        EXPECT_TRUE(device.running());
        EXPECT_EQ(title(), gain < 1.0 ? "Sleep timer: fading out" : "Sleep timer");
    }
    advanceTo(3min);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(minutesField()->value(), 0);
    expectLevels(1.0);
    EXPECT_EQ(title(), "Sleep timer");
    EXPECT_EQ(timers.scheduledCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Option, FadeTest,
    ::testing::Values(FadeCase{"On",
                               true,
                               {{2min - 1ns, 1.0}, {2min + 15s, 0.75}, {2min + 30s, 0.5}, {3min - 20ms, kLastTick}}},
                      FadeCase{"Off", false, {{2min + 30s, 1.0}, {3min - 1ns, 1.0}}}),
    RowName());

// A control moved during the fade reaches the engine faded too.
TEST_F(SleepFadeTest, AControlMovedDuringTheFadeIsFadedToo) {
    markStart();
    startWith(1);
    advanceTo(30s);
    set("ampControl", 4.0);
    expectLevels(0.5, 4.0);
}

// A pause, or the option turned off, brings the levels straight back and
// nothing fades after it.
TEST_F(SleepFadeTest, APauseOrTheOptionTurnedOffBringsTheLevelsBack) {
    markStart();
    startWith(1);
    advanceTo(45s);
    expectLevels(0.25);
    click("pauseTrigger");
    expectLevels(1.0);
    EXPECT_EQ(title(), "Sleep timer");
    timers.advance(5min);
    expectLevels(1.0);
    EXPECT_TRUE(device.running());

    markStart();
    startWith(1);
    advanceTo(30s);
    option()->setChecked(false);
    expectLevels(1.0);
    advanceTo(60s - 1ns);
    expectLevels(1.0);
}

// Turned on with less than a minute left, the fade runs over what is left
// rather than starting part-way down.
TEST_F(SleepFadeTest, TurnedOnLateItFadesOverTheTimeLeft) {
    option()->setChecked(false);
    markStart();
    startWith(2);
    advanceTo(90s);
    option()->setChecked(true);
    expectLevels(1.0);
    advanceTo(105s);
    expectLevels(0.5);
    advanceTo(120s);
    EXPECT_FALSE(device.running());
}

struct LengthCase {
    std::string name;
    int fadeMinutes;
    int timerMinutes;
    std::vector<std::pair<Duration, double>> gainAt;
};

class FadeLengthTest : public SleepFadeTest, public ::testing::WithParamInterface<LengthCase> {};

// Each length fades evenly over its last minutes; a timer shorter than its
// fade falls evenly from its start to its stop.
TEST_P(FadeLengthTest, TheGainFallsEvenlyOverTheChosenTime) {
    const LengthCase& c = GetParam();
    chooseLength(c.fadeMinutes);
    ASSERT_EQ(length()->currentData().toInt(), c.fadeMinutes);
    markStart();
    startWith(c.timerMinutes);
    for (const auto& [at, gain] : c.gainAt) {
        advanceTo(at);
        SCOPED_TRACE(std::chrono::duration<double>(at).count());
        expectLevels(gain);
        EXPECT_EQ(title(), gain < 1.0 ? "Sleep timer: fading out" : "Sleep timer");
    }
    advanceTo(std::chrono::minutes(c.timerMinutes));
    EXPECT_FALSE(device.running());
    expectLevels(1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FadeLengthTest,
    ::testing::Values(LengthCase{"Five", 5, 20, {{15min - 1ns, 1.0}, {17min + 30s, 0.5}, {19min, 0.2}}},
                      LengthCase{"Ten", 10, 20, {{10min - 1ns, 1.0}, {12min + 30s, 0.75}, {15min, 0.5}}},
                      LengthCase{"Fifteen", 15, 60, {{45min - 1ns, 1.0}, {52min + 30s, 0.5}}},
                      LengthCase{"ThirtyOverASixtyMinuteTimer", 30, 60, {{30min - 1ns, 1.0}, {45min, 0.5}}},
                      LengthCase{"ThirtyOverAThreeMinuteTimer", 30, 3, {{45s, 0.75}, {90s, 0.5}, {135s, 0.25}}},
                      LengthCase{"FiveOverAOneMinuteTimer", 5, 1, {{15s, 0.75}, {45s, 0.25}}}),
    RowName());

// Alt+L turns the fade off (the levels come straight back) and on again at
// the length last chosen, which fades on from where the line now stands.
TEST_F(SleepFadeTest, AltLTurnsTheFadeOffAndBackToItsLastLength) {
    chooseLength(10);
    markStart();
    startWith(20);
    advanceTo(15min);
    expectLevels(0.5);

    pressAlt(Qt::Key_L);  // a check box's mnemonic clicks a moment later
    ASSERT_TRUE(QTest::qWaitFor([&] { return !option()->isChecked(); }, 10'000));
    EXPECT_FALSE(length()->isEnabled());
    expectLevels(1.0);
    EXPECT_EQ(title(), "Sleep timer");

    pressAlt(Qt::Key_L);
    ASSERT_TRUE(QTest::qWaitFor([&] { return option()->isChecked(); }, 10'000));
    EXPECT_EQ(length()->currentData().toInt(), 10);
    advanceTo(17min + 30s);  // turned on with 5 minutes left: fades over those
    expectLevels(0.5);
    EXPECT_EQ(title(), "Sleep timer: fading out");
}
