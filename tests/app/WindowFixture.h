#pragma once
// The real window, built from its description on Qt's offscreen platform,
// with the session on the scriptable test device, the timers on a clock the
// test moves by hand, and the level meter on levels the test sets.

#include "tests/support/CapturedStderr.h"
#include "app/window/ControlPanel.h"
#include "platform/toolkit/ManualTimerService.h"
#include "platform/audio/StreamReport.h"
#include "tests/support/RowName.h"
#include "session/SoundSession.h"
#include "session/SinewaveController.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using toolkit::ManualTimerService;
using toolkit::TimerServiceInstall;

using namespace std::chrono_literals;
using testing_support::CapturedStderr;
using testing_support::RowName;
using testing_support::stderrOf;

// The levels a driver would report: the stream runs while the test device
// does, and every take reads the peak the test set for the channel. A test
// can end the stream as a server (or a device) that goes away would.
class FakeOutputLevels final : public StreamReport {
public:
    explicit FakeOutputLevels(const TestAudioDevice& device) : device_(device) {}
    float takePeak(unsigned channel) override {
        ++takes;
        return channel < peaks.size() ? peaks[channel] : 0.0f;
    }
    bool streamRunning() const override { return device_.running() && !ended; }
    std::uint64_t streamEndCount() const override { return ends; }
    StreamEnd lastStreamEnd() const override { return lastEnd; }

    void endStream(StreamEnd why = StreamEnd::kServerWentAway) {
        ended = true;
        lastEnd = why;
        ++ends;
    }

    std::array<float, kChannels> peaks{};
    int takes = 0;
    bool ended = false;  // until the next start
    std::uint64_t ends = 0;
    StreamEnd lastEnd = StreamEnd::kNone;

private:
    const TestAudioDevice& device_;
};

// Qt's own warnings (the offscreen platform reports what it cannot do) are
// kept out of standard error, which the tests read for the engine's lines.
inline void quietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

class QtApplicationTest : public ::testing::Test {
protected:
    QtApplicationTest() : application_(argc_, argv_) { qInstallMessageHandler(quietQtMessages); }

private:
    inline static int argc_ = 1;
    inline static char name_[] = "app_tests";
    inline static char* argv_[] = {name_, nullptr};
    QApplication application_;
};

class WindowTest : public QtApplicationTest {
protected:
    WindowTest() {
        AudioHardwareInstallDriver(&device);
        TimerServiceInstall(&timers);
        // The person's own programs stay out of the choice under test.
        qputenv("XDG_DATA_HOME", noPrograms_.path().toUtf8());
    }
    ~WindowTest() override {
        panel.reset();
        AudioHardwareInstallDriver(nullptr);
    }

    void SetUp() override {
        std::vector<std::string> problems;
        panel = ControlPanel::load(problems, meterLevels);
        ASSERT_TRUE(panel) << problems.front();
    }

    // Wakes the controller; returns what the wake-up printed.
    std::string wake() {
        return stderrOf([&] { controller().awakeFromNib(); });
    }

    // Wakes, waits for the window to be the active one, presses play.
    void wakeActiveAndPlaying() {
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        click("playButton");
        ASSERT_TRUE(device.running());
    }

    QWidget& window() { return panel->window(); }
    SoundSession& session() { return panel->session(); }
    // What the session last gave the engine.
    const sinewavedef& engine() { return panel->session().engine(); }
    SinewaveController& controller() { return panel->controller(); }

    template <class Widget>
    Widget* find(const std::string& name) {
        auto* widget = window().findChild<Widget*>(QString::fromStdString(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QSlider* slider(const std::string& name) { return find<QSlider>(name); }
    QDoubleSpinBox* field(const std::string& name) { return find<QDoubleSpinBox>(name); }
    QAbstractButton* button(const std::string& name) { return find<QAbstractButton>(name); }
    QSpinBox* minutesField() { return find<QSpinBox>("timerDelay"); }

    void click(const std::string& name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Alt and a letter through the window system, where shortcuts are looked up.
    void pressAlt(Qt::Key key, int delayMs = -1) {
        QTest::keyClick(window().windowHandle(), key, Qt::AltModifier, delayMs);
    }

    // Replaces a field's text as a person would, ending with Enter.
    void type(QAbstractSpinBox* into, const QString& text) {
        into->setFocus();
        QTest::keyClick(into, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(into, text);
        QTest::keyClick(into, Qt::Key_Return);
    }

    TestAudioDevice device;
    FakeOutputLevels levels{device};
    StreamReport* meterLevels = &levels;  // what the window's meter shows
    ManualTimerService timers;
    std::unique_ptr<ControlPanel> panel;

private:
    QTemporaryDir noPrograms_;
};
