// The controller against plain fakes of the window's controls: the exact
// order of the wake-up, and minute counts the real minutes field cannot hold.

#include "tests/support/CapturedStderr.h"
#include "platform/toolkit/ManualTimerService.h"
#include "tests/support/RowName.h"
#include "session/SoundSession.h"
#include "session/SinewaveController.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using toolkit::Button;
using toolkit::DisplayField;
using toolkit::IntegerField;
using toolkit::ManualTimerService;
using toolkit::Object;
using toolkit::TimerServiceInstall;
using toolkit::ValueControl;
using toolkit::Window;

using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

// Notes in the shared log who brought the window forward and how many device calls had been made
// by then. That count ties the order of device calls to the order of control calls, which the log
// alone would not show.
class FakeWindow final : public Window {
public:
    FakeWindow(Log& log, const TestAudioDevice& device, const Object& controller)
        : log_(log), device_(device), controller_(controller) {}
    // The sender is recognised by its address, so only the fixture's own controller counts as the
    // controller.
    void makeKeyAndOrderFront(Object* sender) override {
        log_.push_back(std::string("front, sent by ") + (sender == &controller_ ? "the controller" : "another") +
                       ", after " + std::to_string(device_.calls().size()) + " device calls");
    }

private:
    Log& log_;
    const TestAudioDevice& device_;
    const Object& controller_;
};

// A control with a fixed value that logs each question put to it. The log is held by reference,
// which lets these const methods append to it.
class FakeValueControl final : public ValueControl {
public:
    FakeValueControl(Log& log, std::string name, double value, Window& window)
        : log_(log), name_(std::move(name)), value_(value), window_(window) {}
    double doubleValue() const override {
        log_.push_back("read " + name_);
        return value_;
    }
    Window* window() const override {
        log_.push_back("window of " + name_);
        return &window_;
    }

private:
    Log& log_;
    std::string name_;
    double value_;
    Window& window_;
};

class FakeField final : public DisplayField {
public:
    FakeField(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void setDoubleValue(double value) override {
        // A stream prints 200 as "200" and 1.5 as "1.5", the short forms the expected log uses;
        // std::to_string would pad them to six decimals.
        std::ostringstream line;
        line << "show " << name_ << " " << value;
        log_.push_back(line.str());
    }

private:
    Log& log_;
    std::string name_;
};

// Holds any int without a range check, so a test can set counts as extreme as the limits of int.
// It writes nothing to the log, so the minutes never appear in the expected order.
class FakeMinutes final : public IntegerField {
public:
    int intValue() const override { return value; }
    void setIntValue(int v) override { value = v; }
    int value = 0;
};

class FakeButton final : public Button {
public:
    void setEnabled(bool on) override { enabled = on; }
    bool enabled = true;
};

// Joins a controller, a session, a test device and hand-driven timers to the fakes. The
// declaration order matters: log, device and c come before the window that refers to them, and the
// window before the controls that return it.
class ControllerOnFakes : public ::testing::Test {
protected:
    // The body runs after every member is built, so each address stored in c belongs to a finished
    // object.
    ControllerOnFakes() {
        AudioHardwareInstallDriver(&device);
        TimerServiceInstall(&timers);
        c.ampControl = &ampControl;
        c.ampControlTwo = &ampControlTwo;
        c.ampField = &ampField;
        c.ampFieldTwo = &ampFieldTwo;
        c.freqControl = &freqControl;
        c.freqControlTwo = &freqControlTwo;
        c.freqField = &freqField;
        c.freqFieldTwo = &freqFieldTwo;
        c.noiseControl = &noiseControl;
        c.noiseField = &noiseField;
        c.oscillator = &session;
        c.panControl = &panControl;
        c.panControlTwo = &panControlTwo;
        c.panField = &panField;
        c.panFieldTwo = &panFieldTwo;
        c.timerDelay = &minutes;
        c.startTrigger = &start;
        c.pauseTrigger = &pause;
    }
    // Runs before the members are destroyed, so the installed driver is withdrawn while device
    // still exists.
    ~ControllerOnFakes() override { AudioHardwareInstallDriver(nullptr); }

    Log log;
    TestAudioDevice device;
    ManualTimerService timers;
    SoundSession session;
    SinewaveController c;
    FakeWindow window{log, device, c};
    // The seven control values all differ, so a handler that reads the wrong control or fills the
    // wrong field changes a log line or an engine value.
    FakeValueControl ampControl{log, "ampControl", 1.5, window};
    FakeValueControl ampControlTwo{log, "ampControlTwo", 2.5, window};
    FakeField ampField{log, "ampField"};
    FakeField ampFieldTwo{log, "ampFieldTwo"};
    FakeValueControl freqControl{log, "freqControl", 200, window};
    FakeValueControl freqControlTwo{log, "freqControlTwo", 300, window};
    FakeField freqField{log, "freqField"};
    FakeField freqFieldTwo{log, "freqFieldTwo"};
    FakeValueControl noiseControl{log, "noiseControl", 5, window};
    FakeField noiseField{log, "noiseField"};
    FakeValueControl panControl{log, "panControl", 10, window};
    FakeValueControl panControlTwo{log, "panControlTwo", -4, window};
    FakeField panField{log, "panField"};
    FakeField panFieldTwo{log, "panFieldTwo"};
    FakeMinutes minutes;
    FakeButton start;
    FakeButton pause;
};

}  // namespace

// The device is opened first (its three queries), then the window comes to
// the front, then each handler reads its control and shows the value, in the
// fixed order; the engine ends with every value and nothing plays.
TEST_F(ControllerOnFakes, WakeUpRunsItsStepsInOrder) {
    testing_support::stderrOf([&] { c.awakeFromNib(); });

    const Log expected = {
        "window of ampControl",
        "front, sent by the controller, after 3 device calls",
        "read freqControl",     "show freqField 200",
        "read panControl",      "show panField 10",
        "read ampControl",      "show ampField 1.5",
        "read freqControlTwo",  "show freqFieldTwo 300",
        "read panControlTwo",   "show panFieldTwo -4",
        "read ampControlTwo",   "show ampFieldTwo 2.5",
        "read noiseControl",    "show noiseField 5",
    };
    // Comparing the whole log catches a missing, repeated or extra call as well as a wrong order.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(session.engine().carry, 200.0);
    EXPECT_EQ(session.engine().pan, 10.0);
    // Loudness reaches the engine as a tenth of the control's value: 1.5 becomes 0.15 here, and
    // the noise control's 5 becomes a volume of 0.5 below. The same division on both sides allows
    // an exact comparison.
    EXPECT_EQ(session.engine().amp, 1.5 / 10.0);
    EXPECT_EQ(session.engine().carryTwo, 300.0);
    EXPECT_EQ(session.engine().panTwo, -4.0);
    EXPECT_EQ(session.engine().ampTwo, 2.5 / 10.0);
    EXPECT_EQ(session.engine().volume, 5 / 10.0);
    EXPECT_EQ(session.engine().sampleRate, 44100.0);
    EXPECT_EQ(session.engine().sampleRateTwo, 44100.0);
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::Start), 0u);
}

struct ExtremeCount {
    std::string name;
    int minutes;
    int afterOneTick;  // what the field shows after the countdown's first run
};

// Takes the parameter interface alone, because ControllerOnFakes already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class ExtremeMinuteCountTest : public ControllerOnFakes, public ::testing::WithParamInterface<ExtremeCount> {};

// Counts whose product with 60 does not fit in 32 bits, and the lowest count
// the countdown can meet, run without overflow: the stop time is exact (or a
// century for what lies beyond), the decrement stops at the lowest integer.
TEST_P(ExtremeMinuteCountTest, NeitherTheStopTimeNorTheCountdownOverflows) {
    minutes.value = GetParam().minutes;
    c.timerStart(nullptr);
    // Called directly, so one decrement is checked without moving the clock.
    c.countDown(nullptr);
    EXPECT_EQ(minutes.value, GetParam().afterOneTick);

    // Puts back the minute taken by the direct call, so the year starts from the full count. A
    // year is 525600 minutes, far below even the smaller count of 35791395.
    minutes.value = GetParam().minutes;
    timers.advance(24h * 365);
    EXPECT_FALSE(start.enabled);  // a year on, the stop timer is still to come
    EXPECT_EQ(timers.scheduledCount(), 2u);
}

// 35791394 minutes are 2147483640 seconds, which still fits a signed 32-bit integer; one minute
// more gives 2147483700, past the limit of 2147483647. That count is about 68 years, so it stays
// under the century cap, while the largest int goes far beyond it.
INSTANTIATE_TEST_SUITE_P(
    Counts, ExtremeMinuteCountTest,
    ::testing::Values(ExtremeCount{"Largest", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1},
                      ExtremeCount{"FirstBeyond32BitSeconds", 35791395, 35791394}),
    testing_support::RowName());

TEST_F(ControllerOnFakes, TheLowestCountStaysLowestAndStopsAtOnce) {
    minutes.value = std::numeric_limits<int>::min();
    // One less than the lowest int would be signed overflow, so the countdown has to leave this
    // value as it is.
    c.countDown(nullptr);
    EXPECT_EQ(minutes.value, std::numeric_limits<int>::min());

    c.timerStart(nullptr);
    // No time is advanced: a single pass is enough for a negative count to end the timer, show 0
    // and set the buttons back to start enabled, pause disabled.
    timers.runOnePass();
    EXPECT_EQ(minutes.value, 0);
    EXPECT_TRUE(start.enabled);
    EXPECT_FALSE(pause.enabled);
}
