// The output level meter in the real window, fed by fake driver levels: it
// polls only while the driver's stream runs, shows each ear's peak in dBFS
// with a hold and a clip mark, and falls to silence when the sound stops,
// however it was stopped. The meter's own ballistics are driven directly.

#include "app/window/LevelMeter.h"
#include "app/window/OutputMeter.h"
#include "tests/app/WindowFixture.h"

#include <QLabel>

#include <cmath>
#include <set>

namespace {

constexpr double kMinusSix = -6.020599913279624;     // 20·log10(0.5)
constexpr double kMinusTwelve = -12.041199826559248;  // 20·log10(0.25)

class MeterTest : public WindowTest {
protected:
    LevelMeter* meter(const char* ear) { return find<LevelMeter>(std::string("levelMeter") + ear); }

    // A few polls' worth of the event loop, with real timers.
    void waitForPolls(int polls = 3) { QTest::qWait(polls * OutputMeter::kPollMilliseconds + 10); }

    bool bothSilent() {
        return std::isinf(meter("Left")->levelDb()) && std::isinf(meter("Right")->levelDb()) &&
               meter("Left")->reading() == "silent" && meter("Right")->reading() == "silent";
    }
};

}  // namespace

TEST_F(MeterTest, ShowsEachEarsPeakWhilePlayingAndFallsToSilenceAtStop) {
    levels.peaks = {0.5f, 0.25f};
    wake();
    waitForPolls();
    EXPECT_EQ(levels.takes, 0);  // nothing plays, nothing is polled
    EXPECT_TRUE(bothSilent());

    click("playButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isinf(meter("Right")->levelDb()); }, 1000));
    EXPECT_NEAR(meter("Left")->levelDb(), kMinusSix, 1e-6);
    EXPECT_NEAR(meter("Right")->levelDb(), kMinusTwelve, 1e-6);
    EXPECT_EQ(meter("Left")->reading(), "-6.0 dBFS");
    EXPECT_EQ(meter("Right")->accessibleDescription(), "-12.0 dBFS");
    EXPECT_FALSE(meter("Left")->clipped());

    click("stopButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bothSilent(); }, 1000));
    const int takesAtSilence = levels.takes;
    waitForPolls();
    EXPECT_EQ(levels.takes, takesAtSilence);  // the poll ended with the sound
}

// While nobody can see the window no peak is taken, and no timer runs for
// it; once it is seen again, the meter shows what was delivered meanwhile.
TEST_F(MeterTest, PollsNothingWhileTheWindowIsNotSeenAndGoesOnOnceItIs) {
    wakeActiveAndPlaying();
    levels.peaks = {0.5f, 0.25f};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isinf(meter("Right")->levelDb()); }, 1000));
    window().hide();
    waitForPolls();  // the first poll finds it hidden
    const int takesWhileHidden = levels.takes;
    waitForPolls();
    EXPECT_EQ(levels.takes, takesWhileHidden);

    levels.peaks = {1.0f, 0.5f};
    window().show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter("Left")->clipped(); }, 1000));
}

TEST_F(MeterTest, AFullScalePeakLightsTheClipMark) {
    wakeActiveAndPlaying();
    levels.peaks = {1.0f, 0.99f};
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter("Left")->clipped(); }, 1000));
    EXPECT_NEAR(meter("Left")->levelDb(), 0.0, 1e-9);
    EXPECT_EQ(meter("Left")->reading(), "0.0 dBFS, clipping");
    EXPECT_FALSE(meter("Right")->clipped());
}

// The sleep timer stops the engine without the stop button: the poll sees
// the driver's stream end all the same.
TEST_F(MeterTest, FallsToSilenceWhenTheSleepTimerStopsTheSound) {
    minutesField()->setValue(1);
    wakeActiveAndPlaying();
    levels.peaks = {0.5f, 0.5f};
    click("startTrigger");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isinf(meter("Left")->levelDb()); }, 1000));
    timers.advance(60s);
    ASSERT_FALSE(device.running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bothSilent(); }, 1000));
}

// Play refused by the device: the stream does not run, so nothing is polled.
TEST_F(MeterTest, PlayThatStartsNothingPollsNothing) {
    device.setStatus(TestAudioDevice::Call::Start, kAudioStatusUnspecified);
    levels.peaks = {0.5f, 0.5f};
    wake();
    click("playButton");
    ASSERT_FALSE(device.running());
    waitForPolls();
    EXPECT_EQ(levels.takes, 0);
    EXPECT_TRUE(bothSilent());
}

TEST_F(MeterTest, EachEarsMeterHasItsOwnAccessibleName) {
    EXPECT_EQ(meter("Left")->accessibleName(), "Output level, left ear");
    EXPECT_EQ(meter("Right")->accessibleName(), "Output level, right ear");
    EXPECT_EQ(meter("Left")->accessibleDescription(), "silent");
}

// The bar follows a drop at 20 dB a second, the hold mark keeps the peak for
// 1.5 s, the clip mark stays lit 3 s after the last full-scale peak, and a
// level below -60 dBFS reads as silence.
TEST_F(MeterTest, BarFallsHoldKeepsThePeakAndClipFades) {
    LevelMeter& m = *meter("Left");
    m.showPeak(1.0f, 0.0);
    EXPECT_EQ(m.levelDb(), 0.0);
    EXPECT_TRUE(m.clipped());

    m.showPeak(0.1f, 0.25);  // -20 dB, but the bar has only fallen 5 dB
    EXPECT_NEAR(m.levelDb(), -5.0, 1e-9);
    EXPECT_EQ(m.holdDb(), 0.0);
    m.showPeak(0.1f, 0.75);  // 1 s after the peak: the bar reaches the level
    EXPECT_NEAR(m.levelDb(), -20.0, 1e-5);
    EXPECT_EQ(m.holdDb(), 0.0);
    m.showPeak(0.1f, 0.5);   // 1.5 s: the hold lets go of the old peak
    EXPECT_NEAR(m.holdDb(), -20.0, 1e-5);
    EXPECT_EQ(m.reading(), "-20.0 dBFS, clipping");
    m.showPeak(0.1f, 1.5);   // 3 s after full scale
    EXPECT_FALSE(m.clipped());
    EXPECT_EQ(m.reading(), "-20.0 dBFS");

    m.showPeak(0.0005f, 0.0);  // -66 dB: below the bar's floor
    m.showPeak(0.0005f, 2.1);
    EXPECT_TRUE(std::isinf(m.levelDb()));
    m.showPeak(0.0f, 1.5);
    EXPECT_TRUE(std::isinf(m.holdDb()));
    EXPECT_EQ(m.reading(), "silent");
}

namespace {

// The areas the meter's parts were asked to repaint, as their paint events come.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget& meter) {
        meter.installEventFilter(this);
        for (QWidget* part : meter.findChildren<QWidget*>()) part->installEventFilter(this);
    }
    std::vector<std::pair<QObject*, QRect>> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.emplace_back(watched, static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

}  // namespace

// A fade raises the hold at every poll; the number beside the bar, read by
// eye and by screen readers, changes at most twice a second, and comes to
// the last reading once the level holds.
TEST_F(MeterTest, TheNumberFollowsARisingLevelAtMostTwiceASecond) {
    wake();
    LevelMeter& m = *meter("Left");
    const QLabel& number = *m.findChild<QLabel*>();
    std::set<QString> shown;
    float peak = 0.1f;
    for (int poll = 0; poll < 10; ++poll) {
        peak *= 1.1f;
        m.showPeak(peak, 0.1);
        shown.insert(number.text());
    }
    EXPECT_LE(shown.size(), 3u) << "one number at the start, one for each half second after it";
    for (int poll = 0; poll < 5; ++poll) m.showPeak(peak, 0.1);
    EXPECT_EQ(number.text(), m.reading());
    EXPECT_EQ(m.accessibleDescription(), m.reading());
}

// Repainting costs the window's thread its time while sound plays for hours:
// a level that shows no change on screen repaints nothing, and a change
// repaints the few columns of the bar that show it, nothing else.
TEST_F(MeterTest, RepaintsOnlyWhatChangesOnScreen) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    LevelMeter& m = *meter("Left");
    m.showPeak(0.5f, 0.04);
    QApplication::processEvents();
    PaintRecorder recorder(m);

    for (int poll = 0; poll < 10; ++poll) {
        m.showPeak(0.5f, 0.04);  // the same peak: bar, hold, clip and number stand still
        QApplication::processEvents();
    }
    EXPECT_TRUE(recorder.painted.empty());

    m.showPeak(0.25f, 0.04);  // the bar falls a little; the hold and the number stay
    QApplication::processEvents();
    ASSERT_EQ(recorder.painted.size(), 1u);
    EXPECT_NE(recorder.painted.front().first, &m) << "the bar repaints on its own";
    EXPECT_LT(recorder.painted.front().second.width(), m.width() / 10) << "only where the bar's end moved";
}
