// The control panel in its real window: wake-up, value handlers, play and
// stop, the failed-device path and play's second setup, typing into fields,
// keyboard operation, and the ranges that keep the output within full scale.

#include "platform/toolkit/QtControls.h"
#include "tests/support/SetupLines.h"
#include "app/window/ValueControlTable.h"
#include "tests/app/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using toolkit::Object;
using toolkit::QtValueControl;
using toolkit::Window;

namespace {

using EngineValue = std::function<double(const sinewavedef&)>;

// The engine parameter each row of the window's table drives, in its order.
const std::array<EngineValue, kValueControls.size()> kEngineValues = {
    [](const sinewavedef& e) { return e.carry.load(); },    [](const sinewavedef& e) { return e.pan.load(); },
    [](const sinewavedef& e) { return e.amp.load(); },      [](const sinewavedef& e) { return e.carryTwo.load(); },
    [](const sinewavedef& e) { return e.panTwo.load(); },   [](const sinewavedef& e) { return e.ampTwo.load(); },
    [](const sinewavedef& e) { return e.volume.load(); },
};

// Each value control, its field, and the engine parameter it drives.
struct Voice {
    std::string control;
    std::string field;
    EngineValue engineValue;
    const ValueControlRow* row;
    void (SinewaveController::*handler)(Object*);
};

const std::vector<Voice>& handlerRows() {
    static const std::vector<Voice> table = [] {
        std::vector<Voice> rows;
        for (std::size_t i = 0; i < kValueControls.size(); ++i)
            rows.push_back({kValueControls[i].sliderName, kValueControls[i].fieldName, kEngineValues[i],
                            &kValueControls[i], kValueControls[i].action});
        return rows;
    }();
    return table;
}

double valueOf(const QSlider* control) { return QtValueControl::valueAt(*control, control->value()); }

// What the controller passes on, as the table says.
double toEngine(const Voice& voice, double value) { return voice.row->tableRow().toEngine(value); }

// Everything a person can see of the window's controls.
std::vector<std::string> snapshot(QWidget& window) {
    std::vector<std::string> seen;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QString line = w->objectName() + (w->isEnabled() ? " on" : " off");
        if (auto* s = qobject_cast<QSlider*>(w)) line += QString(" %1").arg(s->value());
        if (auto* f = qobject_cast<QAbstractSpinBox*>(w)) line += " " + f->text();
        seen.push_back(line.toStdString());
    }
    return seen;
}

}  // namespace

TEST_F(WindowTest, WakeUpShowsEveryValuePushesItToTheEngineAndPlaysNothing) {
    const std::string printed = wake();

    EXPECT_EQ(printed, testing_support::setupLines(4096, 44100));  // the test device's defaults
    for (const Voice& voice : handlerRows()) {
        SCOPED_TRACE(voice.control);
        const double value = valueOf(slider(voice.control));
        EXPECT_EQ(field(voice.field)->value(), value);
        EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, value));
    }
    EXPECT_EQ(engine().sampleRate.load(), 44100.0);
    EXPECT_EQ(engine().sampleRateTwo.load(), 44100.0);
    EXPECT_FALSE(engine().soundPlaying);
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::AddIOProc), 0u);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
}

// Moving a control as a person does: the field echoes the control's own
// value, the engine gets it in its own units.
TEST_F(WindowTest, MovingAControlShowsItsValueAndDrivesTheEngine) {
    wake();
    struct Move {
        std::string control;
        int position;
        double shown;
        double engineGets;
    };
    const std::vector<Move> moves = {
        {"ampControl", 50, 0.5, 0.05},        {"ampControlTwo", 325, 3.25, 0.325},
        {"freqControl", 2500, 250.0, 250.0},  {"freqControlTwo", 4321, 432.1, 432.1},
        {"panControl", -55, -5.5, -5.5},      {"panControlTwo", 5, 0.5, 0.5},
        {"noiseControl", 0, 0.0, 0.0},        {"noiseControl", 1000, 10.0, 1.0},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.control + " to " + std::to_string(move.position));
        const Voice& voice = *std::find_if(handlerRows().begin(), handlerRows().end(),
                                           [&](const Voice& v) { return v.control == move.control; });
        slider(move.control)->setValue(move.position);
        EXPECT_EQ(field(voice.field)->value(), move.shown);
        EXPECT_DOUBLE_EQ(voice.engineValue(engine()), move.engineGets);
    }
}

// The limits come from the shared ranges, whatever the window description
// says: a description whose slider reaches further still gets the shared
// range, and the field echoing it takes the same limits.
TEST_F(WindowTest, EveryValueControlTakesItsRangeFromTheSharedTable) {
    auto described = ControlPanel::createWindow();
    described->findChild<QSlider*>("freqControl")->setMaximum(99999);
    described->findChild<QSlider*>("ampControlTwo")->setMinimum(-400);
    std::vector<std::string> problems;
    const auto wired = ControlPanel::connect(std::move(described), problems);
    ASSERT_TRUE(wired);
    for (const ValueControlRow& row : kValueControls) {
        SCOPED_TRACE(row.sliderName);
        const auto* control = wired->window().findChild<QSlider*>(row.sliderName);
        const auto* echo = wired->window().findChild<QDoubleSpinBox*>(row.fieldName);
        EXPECT_EQ(QtValueControl::valueAt(*control, control->minimum()), row.tableRow().range.min);
        EXPECT_EQ(QtValueControl::valueAt(*control, control->maximum()), row.tableRow().range.max);
        EXPECT_EQ(echo->minimum(), row.tableRow().range.min);
        EXPECT_EQ(echo->maximum(), row.tableRow().range.max);
    }
}

class ValueHandlerTest : public WindowTest, public ::testing::WithParamInterface<Voice> {};

// Whoever sends it, a value handler reads its own control.
TEST_P(ValueHandlerTest, ReadsItsOwnControlWhateverTheSender) {
    wake();
    const Voice& voice = GetParam();
    QSlider* own = slider(voice.control);
    SinewaveController& c = controller();
    std::vector<Object*> senders = {nullptr, c.panControl, c.freqControlTwo, c.timerDelay, &c};
    int position = own->minimum();
    for (Object* sender : senders) {
        position += 7;
        {
            const QSignalBlocker silently(own);
            own->setValue(position);
        }
        (c.*voice.handler)(sender);
        EXPECT_EQ(field(voice.field)->value(), valueOf(own));
        EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, valueOf(own)));
    }
}

INSTANTIATE_TEST_SUITE_P(EachHandler, ValueHandlerTest, ::testing::ValuesIn(handlerRows()),
                         [](const auto& row) { return row.param.control; });

// Play while playing and stop while silent change nothing, whether clicked
// (the greyed button sends nothing) or sent by the shortcut, which still
// reaches the controller.
TEST_F(WindowTest, PlayWhilePlayingAndStopWhileSilentChangeNothing) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    pressAlt(Qt::Key_S);
    click("stopButton");
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::Stop), 0u);

    click("playButton");
    ASSERT_TRUE(device.running());
    const auto seen = snapshot(window());
    const auto callsBefore = device.calls().size();
    const double phaseBefore = (device.pump(), engine().phase_left);
    CapturedStderr printed;
    click("playButton");
    pressAlt(Qt::Key_P);
    EXPECT_EQ(printed.text(), "");
    EXPECT_EQ(device.calls().size(), callsBefore);
    EXPECT_EQ(engine().phase_left, phaseBefore);  // nothing was reset
    EXPECT_EQ(snapshot(window()), seen);

    click("stopButton");
    EXPECT_FALSE(device.running());
    const auto afterStop = device.calls().size();
    const auto stopped = snapshot(window());
    click("stopButton");
    pressAlt(Qt::Key_S);
    EXPECT_EQ(device.calls().size(), afterStop);
    EXPECT_EQ(snapshot(window()), stopped);
}

struct FailedSetup {
    std::string name;
    std::function<void(TestAudioDevice&)> breakDevice;
    std::function<void(TestAudioDevice&)> repairDevice;
    std::string printed;
    unsigned repairedRate;  // the sample rate the device has once repaired
};

class FailedSetupTest : public WindowTest, public ::testing::WithParamInterface<FailedSetup> {};

// The diagnostic line is the only report; the window still opens with every
// value in place. Play opens the device again before it plays: while that
// fails, the line comes again and nothing plays; once the device works, one
// press plays, the carriers at the device's rate.
TEST_P(FailedSetupTest, OpensTheWindowPrintsTheLineAndPlayTriesTheSetupAgain) {
    GetParam().breakDevice(device);
    EXPECT_EQ(wake(), GetParam().printed);
    EXPECT_TRUE(window().isVisible());
    for (const Voice& voice : handlerRows())
        EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, valueOf(slider(voice.control))));

    device.clearCalls();
    EXPECT_EQ(stderrOf([&] { click("playButton"); }), GetParam().printed);
    click("stopButton");
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::AddIOProc), 0u);
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::Stop), 0u);
    EXPECT_FALSE(device.running());

    GetParam().repairDevice(device);
    EXPECT_EQ(stderrOf([&] { click("playButton"); }), testing_support::setupLines(4096, GetParam().repairedRate));
    EXPECT_TRUE(device.running());
    EXPECT_EQ(engine().sampleRate.load(), GetParam().repairedRate);
    EXPECT_EQ(engine().sampleRateTwo.load(), GetParam().repairedRate);
    for (const Voice& voice : handlerRows())
        EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, valueOf(slider(voice.control))));
    EXPECT_EQ(stderrOf([&] { click("playButton"); }), "") << "open already: no second setup";
}

INSTANTIATE_TEST_SUITE_P(
    Device, FailedSetupTest,
    ::testing::Values(
        FailedSetup{"NoDefaultDevice",
                    [](TestAudioDevice& d) {
                        d.setStatus(TestAudioDevice::Call::GetHardwareProperty, kAudioStatusNotRunning);
                    },
                    [](TestAudioDevice& d) { d.setStatus(TestAudioDevice::Call::GetHardwareProperty, 0); },
                    "get kAudioHardwarePropertyDefaultOutputDevice error " +
                        std::to_string(kAudioStatusNotRunning) + "\n",
                    44100},
        FailedSetup{"IntegerSamples",
                    [](TestAudioDevice& d) {
                        auto format = TestAudioDevice::floatStereoFormat(48000);
                        format.mFormatFlags = kAudioFormatFlagIsPacked;
                        d.setStreamFormat(format);
                    },
                    [](TestAudioDevice& d) { d.setStreamFormat(TestAudioDevice::floatStereoFormat(48000)); },
                    "deviceBufferSize = 4096\nSorry, currently only works with float format....\n", 48000}),
    RowName());

struct Typed {
    std::string name;
    std::string field;
    QString text;
    double shown;  // the field and its control agree on this
};

class TypingTest : public WindowTest, public ::testing::WithParamInterface<Typed> {};

// A number typed into a field and entered moves the field's control, whose
// action then reaches the engine (what a field does with anything else is in
// FieldEntryTest.cpp).
TEST_P(TypingTest, EnteredNumberMovesTheControl) {
    wake();
    const Typed& typed = GetParam();
    const Voice& voice = *std::find_if(handlerRows().begin(), handlerRows().end(),
                                       [&](const Voice& v) { return v.field == typed.field; });
    type(field(typed.field), typed.text);
    EXPECT_EQ(valueOf(slider(voice.control)), typed.shown);
    EXPECT_EQ(field(typed.field)->value(), typed.shown);
    EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, typed.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TypingTest,
    ::testing::Values(Typed{"Carrier", "freqField", "432.1", 432.1},
                      Typed{"NegativeOffset", "panField", "-2.5", -2.5},
                      Typed{"LowestBeat", "panFieldTwo", "0.5", 0.5},
                      Typed{"Loudness", "ampField", "3.25", 3.25},
                      Typed{"Noise", "noiseField", "7.5", 7.5}),
    RowName());

TEST_F(WindowTest, TabVisitsTheControlsInVisualOrder) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    const std::vector<std::string> order = {
        "freqControl",    "freqField",      "panControl",       "panField",
        "deltaPreset",    "thetaPreset",    "alphaPreset",      "betaPreset",
        "gammaPreset",    "ampControl",     "ampField",         "freqControlTwo",
        "freqFieldTwo",   "panControlTwo",  "panFieldTwo",      "deltaPresetTwo",
        "thetaPresetTwo", "alphaPresetTwo", "betaPresetTwo",    "gammaPresetTwo",
        "ampControlTwo",  "ampFieldTwo",    "noiseControl",     "noiseField",
        "playButton",     "timerDelay",     "startTrigger",     "fadeOutCheck",
        "fadeLength",     "programChoice",  "openProgramButton", "soundscapeButton",
        "freqControl"};
    slider("freqControl")->setFocus();
    std::vector<std::string> visited = {QApplication::focusWidget()->objectName().toStdString()};
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // Stop is greyed while nothing plays, Pause while the sleep timer is idle
    // and the soundscape's None and level while there is none, so Tab skips
    // them; from the last control Tab comes round to the top.
    EXPECT_EQ(visited, order);
}

TEST_F(WindowTest, ArrowKeysMoveTheFocusedSlider) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    struct Press {
        std::string control;
        Qt::Key key;
        double change;
    };
    const std::vector<Press> presses = {
        {"freqControl", Qt::Key_Right, 1.0},  {"freqControl", Qt::Key_PageUp, 10.0},
        {"panControl", Qt::Key_Left, -0.1},   {"ampControlTwo", Qt::Key_Up, 0.1},
        {"noiseControl", Qt::Key_Down, -0.1},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.control);
        const Voice& voice = *std::find_if(handlerRows().begin(), handlerRows().end(),
                                           [&](const Voice& v) { return v.control == press.control; });
        QSlider* control = slider(press.control);
        const double before = valueOf(control);
        control->setFocus();
        QTest::keyClick(control, press.key);
        EXPECT_NEAR(valueOf(control) - before, press.change, 1e-9);
        EXPECT_EQ(voice.engineValue(engine()), toEngine(voice, valueOf(control)));
    }
}

// In a field the arrow keys step as the field's slider does.
TEST_F(WindowTest, ArrowKeysInAFieldStepItsControl) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QDoubleSpinBox* loudness = field("ampField");
    const double before = loudness->value();
    loudness->setFocus();
    QTest::keyClick(loudness, Qt::Key_Up);
    EXPECT_NEAR(valueOf(slider("ampControl")), before + 0.1, 1e-9);
    EXPECT_NEAR(engine().amp, (before + 0.1) / 10.0, 1e-9);
}

TEST_F(WindowTest, AltPPlaysAndAltSStopsAtOnce) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    slider("noiseControl")->setFocus();
    pressAlt(Qt::Key_P);
    EXPECT_TRUE(device.running());
    pressAlt(Qt::Key_S);
    EXPECT_FALSE(device.running());
}

TEST_F(WindowTest, EveryControlHasItsOwnAccessibleName) {
    std::set<QString> names;
    int controls = 0;
    for (QWidget* w : window().findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QLineEdit*>(w)) continue;  // a spin box's editor is part of it
        ++controls;
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->accessibleName().isEmpty());
        names.insert(w->accessibleName());
    }
    EXPECT_EQ(controls, 41);  // with the Program section's Pause, Take over and Back
    EXPECT_EQ(names.size(), 41u);
}

// The voices, the noise and play take one column, the meter, the sleep
// timer and the Program section the other: widening the window widens the
// sliders of the first column, every one by as much, and the meter by the
// rest.
TEST_F(WindowTest, TitledWithAMinimumSizeAndSlidersTakeTheWidth) {
    wake();
    EXPECT_EQ(window().windowTitle(), "Binaural Beats");
    const QSize smallest = window().minimumSizeHint().expandedTo(window().minimumSize());
    EXPECT_GE(smallest.width(), 480);

    window().resize(smallest);
    QApplication::processEvents();
    std::map<std::string, int> narrow;
    for (const Voice& voice : handlerRows()) narrow[voice.control] = slider(voice.control)->width();
    const int narrowSlider = slider("freqControl")->width();
    const int narrowMeter = find<QWidget>("levelMeterLeft")->width();
    const int narrowField = field("freqField")->width();
    EXPECT_GE(narrowSlider, 100);
    window().resize(smallest.width() + 400, smallest.height() + 300);
    QApplication::processEvents();
    const int sliderGrowth = slider("freqControl")->width() - narrowSlider;
    const int meterGrowth = find<QWidget>("levelMeterLeft")->width() - narrowMeter;
    EXPECT_GT(sliderGrowth, 0);
    EXPECT_GT(meterGrowth, 0);
    EXPECT_EQ(sliderGrowth + meterGrowth, 400);
    EXPECT_EQ(field("freqField")->width(), narrowField);
    for (const Voice& voice : handlerRows())
        EXPECT_EQ(slider(voice.control)->width(), narrow[voice.control] + sliderGrowth) << voice.control;
}

// With a title bar and a desktop panel taking some 70 pixels of a 1024 × 768
// screen, the window opens, and may shrink, within what is left.
TEST_F(WindowTest, FitsA1024By768Screen) {
    wake();
    QApplication::processEvents();
    const QSize usable(1024, 768 - 70);
    EXPECT_TRUE(usable.expandedTo(window().size()) == usable) << window().width() << "x" << window().height();
    EXPECT_TRUE(usable.expandedTo(window().minimumSizeHint()) == usable);
}

// Wherever the value controls stand, the window keeps its size and every
// read-out its room: the ends of the ranges, an ear just below hearing with
// the other at its highest then, the least loudness above silence.
TEST_F(WindowTest, HoldsItsSizeAndFitsEveryReadoutWhereverTheControlsStand) {
    using controls::Control;
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::processEvents();
    const QSize opened = window().size();
    const char* readouts[] = {"earsReadout", "beatReadout", "earsReadoutTwo", "beatReadoutTwo",
                              "ampUnit",     "ampUnitTwo",  "noiseUnit"};
    for (double carrier : {20.0, 39.9, 1500.0})
        for (double offset : {-40.0, 40.0})
            for (double level : {0.0, 0.1, 4.0}) {
                for (const ValueControlRow& row : kValueControls) {
                    const Control c = row.control;
                    const double value = c == Control::carrier || c == Control::carrierTwo ? carrier
                                         : c == Control::offset || c == Control::offsetTwo ? offset
                                                                                           : level;
                    QSlider& control = *slider(row.sliderName);
                    control.setValue(QtValueControl::positionFor(control, value));
                }
                QApplication::processEvents();
                const std::string at = "at carrier " + std::to_string(carrier) + ", offset " +
                                       std::to_string(offset) + ", level " + std::to_string(level);
                EXPECT_EQ(window().width(), opened.width()) << at;
                EXPECT_EQ(window().height(), opened.height()) << at;
                for (const char* name : readouts) {
                    const QLabel& readout = *find<QLabel>(name);
                    EXPECT_LE(readout.fontMetrics().horizontalAdvance(readout.text()), readout.contentsRect().width())
                        << name << " " << readout.text().toStdString() << " " << at;
                }
            }
}

// The control ranges are the only bounds: carriers from tens of hertz to
// 1.5 kHz, beat offsets of 0.5 to 40 Hz either way, and no setting at all that
// can drive the output beyond full scale.
TEST_F(WindowTest, RangesCoverTheUsefulBandsAndKeepTheOutputWithinFullScale) {
    wake();
    for (const char* carrier : {"freqControl", "freqControlTwo"}) {
        QSlider* s = slider(carrier);
        EXPECT_LE(QtValueControl::valueAt(*s, s->minimum()), 40.0);
        EXPECT_GE(QtValueControl::valueAt(*s, s->maximum()), 1500.0);
    }
    for (const char* offset : {"panControl", "panControlTwo"}) {
        QSlider* s = slider(offset);
        EXPECT_EQ(QtValueControl::valueAt(*s, s->minimum()), -40.0);
        EXPECT_EQ(QtValueControl::valueAt(*s, s->maximum()), 40.0);
        EXPECT_LE(QtValueControl::valueAt(*s, 1), 0.5);  // 0.5 Hz is a step away from zero
    }

    // Both voices at the same top settings, so their peaks coincide.
    for (const Voice& voice : handlerRows()) slider(voice.control)->setValue(slider(voice.control)->maximum());
    const double loudest = engine().amp + engine().ampTwo + 0.2 * engine().volume;
    EXPECT_LE(loudest, 1.0);

    click("playButton");
    float peak = 0.0f;
    for (int buffer = 0; buffer < 400; ++buffer)
        for (float sample : device.pump().samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.5f);
}

struct Breakage {
    std::string name;
    std::function<void(QWidget&)> spoil;
    std::vector<std::string> problems;
};

class BrokenDescriptionTest : public WindowTest, public ::testing::WithParamInterface<Breakage> {};

// A control missing from the description, or of the wrong kind, is named at
// start-up; nothing is connected.
TEST_P(BrokenDescriptionTest, NamesEveryBrokenControl) {
    auto spoilt = ControlPanel::createWindow();
    GetParam().spoil(*spoilt);
    std::vector<std::string> problems;
    EXPECT_EQ(ControlPanel::connect(std::move(spoilt), problems), nullptr);
    EXPECT_EQ(problems, GetParam().problems);
}

namespace {
void remove(QWidget& window, const char* name) { delete window.findChild<QWidget*>(name); }
void rename(QWidget& window, const char* name, const char* to) {
    window.findChild<QWidget*>(name)->setObjectName(to);
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Window, BrokenDescriptionTest,
    ::testing::Values(
        Breakage{"MissingSlider", [](QWidget& w) { remove(w, "freqControl"); },
                 {"the window has no control named \"freqControl\""}},
        Breakage{"MisspelledOutlet", [](QWidget& w) { rename(w, "timerDelay", "timerDelays"); },
                 {"the window has no control named \"timerDelay\""}},
        Breakage{"FieldOfTheWrongKind",
                 [](QWidget& w) {
                     remove(w, "noiseField");
                     (new QLineEdit(&w))->setObjectName("noiseField");
                 },
                 {"the control \"noiseField\" is a QLineEdit, not a QDoubleSpinBox"}},
        Breakage{"SliderAndButtonSwapped",
                 [](QWidget& w) {
                     rename(w, "panControlTwo", "swap");
                     rename(w, "playButton", "panControlTwo");
                     rename(w, "swap", "playButton");
                 },
                 {"the control \"panControlTwo\" is a QPushButton, not a QSlider",
                  "the control \"playButton\" is a QSlider, not a QAbstractButton"}}),
    RowName());
