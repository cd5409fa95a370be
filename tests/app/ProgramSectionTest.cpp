// The Program section in the real window, on the hand-moved clock with the
// test device pumped a block per tenth of a second: what it shows of each
// program, a file it refuses, and a program playing in the session, shown by
// the controls, until Stop, Pause, a take-over, its end or the sleep timer
// ends it; moved by the plot; untouched by a touch of a control; painted
// once a tick.

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "program/VoiceWords.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"
#include "platform/toolkit/QtControls.h"
#include "app/window/ValueControlTable.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QWheelEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using program::Sound;
using State = ProgramPlayer::State;
using toolkit::QtValueControl;

namespace {

// The engine parameter each row of kValueControls sets, in its order.
const std::array<std::function<double(const sinewavedef&)>, kValueControls.size()> kEngineValues = {
    [](const sinewavedef& e) { return e.carry.load(); },    [](const sinewavedef& e) { return e.pan.load(); },
    [](const sinewavedef& e) { return e.amp.load(); },      [](const sinewavedef& e) { return e.carryTwo.load(); },
    [](const sinewavedef& e) { return e.panTwo.load(); },   [](const sinewavedef& e) { return e.ampTwo.load(); },
    [](const sinewavedef& e) { return e.volume.load(); },
};

// Two voices a fifth apart sliding from 8 to 6 Hz, and one voice sliding
// down through three bands and fading out: between them every control moves.
const char* const kDrivenPrograms[] = {"meditation", "wind-down"};

const char* const kTwoMinutes = "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n";
// Both carriers slide over most of their range in a minute: their sliders
// move at almost every tick.
const char* const kSlidingCarriers = "a: pink/40 100+2/10 150+4/10\nb: pink/10 1000+30/30 900+20/30\n"
                                     "NOW a ->\n+00:01 b\n";
const char* const kWithoutAnEnd = "a: pink/20 200+10/20\nb: pink/10 300-4/20 150+3/10\nNOW a\n+00:01 b\n";

// Counts the events of one type that reach the object it filters.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type counted) : counted_(counted) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == counted_;
        return false;
    }

private:
    QEvent::Type counted_;
};

// A tenth of a second of sound in each of the test device's buffers.
constexpr UInt32 kBlockFrames = 4410;
constexpr auto kBlock = std::chrono::milliseconds(100);

class ProgramTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        device.setBufferSize(kBlockFrames * kStereoFloatBytesPerFrame);
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // The sound plays on for `span`: a block, then its time on the clock.
    void playFor(std::chrono::milliseconds span) {
        for (; span >= kBlock; span -= kBlock) {
            if (device.running()) device.pump();
            timers.advance(kBlock);
        }
        timers.advance(span);
    }

    ProgramSection& section() { return panel->programs(); }
    State state() { return section().player().state(); }
    QComboBox* choice() { return find<QComboBox>("programChoice"); }
    QString label(const std::string& name) { return find<QLabel>(name)->text(); }
    ProgramPlot* plot() { return find<ProgramPlot>("programPlot"); }

    static int builtInIndex(std::string_view name) {
        const auto programs = program::builtInPrograms();
        for (std::size_t i = 0; i < programs.size(); ++i)
            if (programs[i].name == name) return static_cast<int>(i) + 1;  // after None
        ADD_FAILURE() << "no built-in program " << name;
        return 0;
    }
    static program::Program builtIn(std::string_view name) {
        const auto& entry = program::builtInPrograms()[static_cast<std::size_t>(builtInIndex(name) - 1)];
        return *program::parseProgram(entry.text, "x.sbg").program;
    }
    void choose(std::string_view name) { choice()->setCurrentIndex(builtInIndex(name)); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = files_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }

    std::array<int, kValueControls.size()> positions() {
        std::array<int, kValueControls.size()> at{};
        for (std::size_t i = 0; i < kValueControls.size(); ++i) at[i] = slider(kValueControls[i].sliderName)->value();
        return at;
    }

    // The program sounds through its voice bank, the engine at no level
    // beside it; the sliders' handles stand where what it sounds now puts
    // them, to the pixel, wherever it fits their ranges.
    void expectSounding(const program::Program& program) {
        EXPECT_EQ(engine().amp.load(), 0.0);
        EXPECT_EQ(engine().ampTwo.load(), 0.0);
        EXPECT_EQ(engine().volume.load(), 0.0);
        const auto shown = controlValues(program.soundAt(section().player().elapsedSeconds()));
        for (std::size_t i = 0; i < kValueControls.size(); ++i) {
            const ValueControlRow& row = kValueControls[i];
            SCOPED_TRACE(row.sliderName);
            QSlider& control = *slider(row.sliderName);
            if (row.tableRow().range.contains(shown[i])) {
                EXPECT_EQ(handlePixel(control, control.value()),
                          handlePixel(control, QtValueControl::positionFor(control, shown[i])));
            }
        }
    }
    // A block of tones and pink noise at the page's levels (a sine's RMS is
    // its peak over root two, pink/100's 0.1533), times `gain`, within 10 %.
    static void expectBlockLevel(const std::vector<float>& block, const voices::VoiceSet& set, double gain) {
        double expected = 0;
        for (const voices::Voice& voice : set) {
            if (voice.kind == voices::Kind::tone) expected += voice.amplitude * voice.amplitude / 2;
            if (voice.kind == voices::Kind::pink) expected += std::pow(voice.amplitude * 0.1533, 2);
        }
        double power = 0;
        for (std::size_t i = 0; i < block.size(); i += 2) power += double(block[i]) * block[i];
        ASSERT_FALSE(block.empty());
        EXPECT_NEAR(std::sqrt(power / double(block.size() / 2)), gain * std::sqrt(expected),
                    0.1 * gain * std::sqrt(expected));
    }
    // Every control's value, as it stands, is what the engine plays.
    void expectEngineHoldsTheControls() {
        for (std::size_t i = 0; i < kValueControls.size(); ++i) {
            const ValueControlRow& row = kValueControls[i];
            SCOPED_TRACE(row.sliderName);
            EXPECT_EQ(kEngineValues[i](engine()), row.tableRow().toEngine(valueOf(*slider(row.sliderName))));
        }
    }
    static double valueOf(const QSlider& control) { return QtValueControl::valueAt(control, control.value()); }
    static int handlePixel(const QSlider& control, int position) {
        return QStyle::sliderPositionFromValue(control.minimum(), control.maximum(), position, control.width());
    }

private:
    QTemporaryDir files_;
};

}  // namespace

// Each built-in program, chosen, shows its description, its plot, its time
// from the start and its first set; None shows the choice alone.
TEST_F(ProgramTest, ShowsEachBuiltInProgramAndNoneShowsNothingOfOne) {
    const std::map<std::string_view, QString> lengths = {
        {"wind-down", "30:00"}, {"focus", "25:00"}, {"power-nap", "20:00"}, {"meditation", "20:00"}};
    ASSERT_EQ(program::builtInPrograms().size(), lengths.size());
    for (const program::BuiltInProgram& entry : program::builtInPrograms()) {
        SCOPED_TRACE(entry.name);
        choose(entry.name);
        const program::Program expected = builtIn(entry.name);
        EXPECT_EQ(section().errorText(), "");
        EXPECT_EQ(label("programDescription").toStdString(), expected.descriptions()[0] + " " + expected.descriptions()[1]);
        EXPECT_EQ(label("programTime"), "0:00 / " + lengths.at(entry.name));
        EXPECT_EQ(label("programSetName").toStdString(), "Set: " + expected.periods()[0].setName);
        EXPECT_EQ(label("programStatus"), "Play starts the program.");
        EXPECT_TRUE(plot()->isVisible());
        EXPECT_EQ(plot()->positionColumn(), 0);
        EXPECT_EQ(plot()->positionDescription().toStdString(),
                  "0:00:00 of 0:" + lengths.at(entry.name).toStdString() + ", set " + expected.periods()[0].setName);
    }
    choice()->setCurrentIndex(0);
    EXPECT_FALSE(plot()->isVisible());
    EXPECT_FALSE(find<QLabel>("programTime")->isVisible());
    EXPECT_FALSE(find<QLabel>("programDescription")->isVisible());
    click("playButton");
    EXPECT_EQ(state(), State::Idle);
}

// A file the player refuses: its place and reason shown, and while a program
// plays, the choice, the player and the controls go on as they were.
TEST_F(ProgramTest, AFileItCannotPlayShowsWhyAndChangesNothingElse) {
    choose("focus");
    click("playButton");
    playFor(1min);
    const auto before = positions();
    const int chosen = choice()->currentIndex();

    const std::pair<std::string, std::string> refused[] = {
        {write("bad.sbg", "-SE\na: 200+10/20\nNOW a\n+00:10 b\n"), "bad.sbg:4: unknown set or block 'b'"},
        {write("gone.sbg", "") + ".missing", "gone.sbg.missing: cannot be opened"}};
    for (const auto& [path, says] : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(openAndWait(section(), path));
        const std::string why = program::loadProgramFile(path).error.text();
        EXPECT_EQ(section().errorText(), why);
        EXPECT_NE(why.find(says), std::string::npos) << why;
        EXPECT_EQ(label("programError").toStdString(), "Not opened: " + why);
        EXPECT_TRUE(find<QLabel>("programError")->isVisible());
        EXPECT_EQ(choice()->currentIndex(), chosen);
        EXPECT_EQ(choice()->count(), 1 + static_cast<int>(program::builtInPrograms().size()));
        EXPECT_EQ(state(), State::Driving);
        EXPECT_EQ(positions(), before);
        EXPECT_TRUE(device.running());
    }
}

// An opened file is chosen under its name; the next one takes its place.
TEST_F(ProgramTest, AnOpenedFileIsChosenAndTheNextOneTakesItsPlace) {
    openAndWait(section(), write("bad.sbg", "nonsense\n"));
    ASSERT_TRUE(openAndWait(section(), write("two-minutes.sbg", kTwoMinutes)));
    EXPECT_EQ(section().errorText(), "");
    EXPECT_FALSE(find<QLabel>("programError")->isVisible());
    EXPECT_EQ(choice()->currentText(), "two-minutes.sbg");
    EXPECT_EQ(label("programTime"), "0:00 / 2:00");

    ASSERT_TRUE(openAndWait(section(), write("no-end.sbg", kWithoutAnEnd)));
    EXPECT_EQ(choice()->currentText(), "no-end.sbg");
    EXPECT_EQ(choice()->count(), 2 + static_cast<int>(program::builtInPrograms().size()));
    EXPECT_EQ(label("programTime"), "0:00 / no end");
}

// A file's path is its entry's tooltip, shown as it is even when it looks
// like markup: the tooltip is rich text whose words are the path.
TEST_F(ProgramTest, AFilesTooltipShowsItsPathAsItIs) {
    // ".../<b>x</b>.sbg": a folder "<b>x<" holding "b>.sbg".
    const std::filesystem::path folder = std::filesystem::path(write("plain.sbg", "")).parent_path() / "<b>x<";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::ofstream(folder / "b>.sbg") << kTwoMinutes;
    const QString path = QString::fromStdString((folder / "b>.sbg").string());
    ASSERT_TRUE(path.endsWith("/<b>x</b>.sbg"));
    ASSERT_TRUE(openAndWait(section(), path.toStdString()));
    EXPECT_EQ(choice()->currentText(), "b>.sbg");
    const QString tip = choice()->itemData(choice()->currentIndex(), Qt::ToolTipRole).toString();
    ASSERT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), path);
}

class DrivenProgramTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

// From the first block on, the voice bank sounds the program and the
// controls show it: the session holds the
// program's start before the sound starts.
TEST_P(DrivenProgramTest, TheBankSoundsTheProgramAndTheControlsShowIt) {
    choose(GetParam());
    const program::Program expected = builtIn(GetParam());
    click("playButton");
    ASSERT_TRUE(device.running());
    expectSounding(expected);

    const std::chrono::milliseconds moments[] = {10s, 45s, 2min + 10s, 9min + 59s + 900ms, 15min};
    std::chrono::milliseconds since{0};
    for (const std::chrono::milliseconds at : moments) {
        playFor(at - since);
        since = at;
        const double seconds = std::chrono::duration<double>(at).count();
        SCOPED_TRACE(seconds);
        EXPECT_DOUBLE_EQ(section().player().elapsedSeconds(), seconds);
        expectSounding(expected);
        EXPECT_EQ(label("programSetName").toStdString(), "Set: " + std::string(expected.setNameAt(seconds)));
        EXPECT_EQ(state(), State::Driving);
    }
    EXPECT_EQ(label("programTime").left(6), "15:00 ");
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, DrivenProgramTest, ::testing::ValuesIn(kDrivenPrograms),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             std::string name = row.param;
                             std::erase(name, '-');
                             return name;
                         });

// A person's hand on one of the controls.
struct Touch {
    std::string name;
    std::string control;
    bool moves;  // the control moves at once (a wheel over an unfocused one must not)
    std::function<void(QWidget* control)> touch;
};

// A wheel turned over a control that does not have the focus.
void wheelOver(QWidget* control) {
    QWheelEvent wheel(QPointF(control->width() / 2.0, control->height() / 2.0),
                      control->mapToGlobal(QPointF(control->width() / 2.0, control->height() / 2.0)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
}

class TouchTest : public ProgramTest, public ::testing::WithParamInterface<Touch> {};

// A touch of any control while a program plays changes nothing it sounds:
// the program plays on through its bank (no take-over frozen mid-fade), and
// the next tick shows it on the controls again. A wheel over a control
// without the focus moves nothing, the program's choice included.
TEST_P(TouchTest, ChangesNothingAPlayingProgramSounds) {
    choose("wind-down");
    const program::Program expected = builtIn("wind-down");
    click("playButton");
    playFor(3min);
    button("stopButton")->setFocus();
    const auto before = positions();
    const int chosen = choice()->currentIndex();
    GetParam().touch(find<QWidget>(GetParam().control));
    EXPECT_EQ(positions() != before, GetParam().moves);
    EXPECT_EQ(choice()->currentIndex(), chosen);
    EXPECT_EQ(state(), State::Driving);
    playFor(kBlock);
    expectSounding(expected);
    playFor(2min);
    EXPECT_EQ(state(), State::Driving);
    expectSounding(expected);
    EXPECT_EQ(label("programTime").left(5), "5:00 ");
}

INSTANTIATE_TEST_SUITE_P(
    Touches, TouchTest,
    ::testing::Values(Touch{"SliderKey", "noiseControl", true,
                            [](QWidget* control) {
                                control->setFocus();
                                QTest::keyClick(control, Qt::Key_Up);
                            }},
                      Touch{"SliderGrabbed", "ampControlTwo", false,
                            [](QWidget* control) { qobject_cast<QSlider*>(control)->setSliderDown(true); }},
                      Touch{"FieldTyping", "freqFieldTwo", false,
                            [](QWidget* control) {
                                control->setFocus();
                                QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
                                QTest::keyClick(control, Qt::Key_5);
                            }},
                      Touch{"BandPreset", "gammaPreset", true,
                            [](QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }},
                      Touch{"WheelOverSlider", "freqControl", false, wheelOver},
                      Touch{"WheelOverField", "panField", false, wheelOver},
                      Touch{"WheelOverProgramChoice", "programChoice", false, wheelOver}),
    RowName());

// Three tones, pink and brown noise; the first carrier beyond the controls.
const char* const kMoreThanTheControls = "a: pink/20 1600+10/20 300+4/10 400+6/10 brown/10\nNOW a\n";

// Take over hands what sounds to the controls (the first two tones and the
// pink noise, each within its range) and says what they could not take; the
// sound plays on from the controls while the program's place is held. Back
// to the program goes on from there through the bank.
TEST_F(ProgramTest, TakeOverHandsTheSoundToTheControlsAndBackGoesOnFromThere) {
    ASSERT_TRUE(openAndWait(section(), write("more.sbg", kMoreThanTheControls)));
    const program::Program expected = *program::parseProgram(kMoreThanTheControls, "x.sbg").program;
    EXPECT_FALSE(button("backToProgramButton")->isVisible());
    click("playButton");
    playFor(1min);
    click("takeOverButton");
    EXPECT_EQ(state(), State::TookOver);
    EXPECT_EQ(label("programStatus").toStdString(),
              "You took over at 1:00: the controls play as they stand. Not in the controls: binaural 400.0 Hz, "
              "brown noise. 1 value is held at the controls' limits. Back to the program goes on from there.");
    const controls::Values sounded = controlValues(expected.soundAt(60.0));
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        const ValueControlRow& row = kValueControls[i];
        SCOPED_TRACE(row.sliderName);
        QSlider& control = *slider(row.sliderName);
        EXPECT_EQ(control.value(), QtValueControl::positionFor(control, sounded[i]));
    }
    EXPECT_EQ(valueOf(*slider("freqControl")), 1500.0);
    // The bank's last block fades out to nothing; the controls sound from the next.
    const std::vector<float> last = device.pump().samples;
    ASSERT_GE(last.size(), 2u);
    EXPECT_LT(std::fabs(last[last.size() - 2]), 1e-6);
    EXPECT_LT(std::fabs(last.back()), 1e-6);
    device.pump();
    expectEngineHoldsTheControls();
    EXPECT_GT(engine().amp.load(), 0.0);
    const auto held = positions();
    playFor(2min);
    EXPECT_EQ(positions(), held);
    EXPECT_EQ(label("programTime"), "1:00 / no end");
    EXPECT_TRUE(device.running());

    EXPECT_TRUE(button("backToProgramButton")->isVisible());
    EXPECT_FALSE(button("takeOverButton")->isVisible());
    click("backToProgramButton");
    EXPECT_EQ(state(), State::Driving);
    EXPECT_EQ(section().player().elapsedSeconds(), 60.0);
    playFor(10s);
    EXPECT_NEAR(section().player().elapsedSeconds(), 70.0, 1e-9);
    expectSounding(expected);
}

// Pause stops the sound as Stop does and holds the place; Play goes on from
// there, and so does the Space bar on the plot, which pauses too. Stop while
// paused lets the place go.
TEST_F(ProgramTest, PauseHoldsThePlaceAndPlayGoesOnFromIt) {
    choose("wind-down");
    const program::Program expected = builtIn("wind-down");
    EXPECT_FALSE(button("pauseProgramButton")->isEnabled());
    click("playButton");
    playFor(2min);
    click("pauseProgramButton");
    EXPECT_FALSE(device.running());
    EXPECT_EQ(state(), State::Paused);
    EXPECT_EQ(label("programStatus"), "Paused at 2:00. Play goes on from there.");
    playFor(1min);
    EXPECT_EQ(label("programTime"), "2:00 / 30:00");
    EXPECT_EQ(label("programRemaining"), "28:00 left");

    click("playButton");
    EXPECT_TRUE(device.running());
    EXPECT_EQ(state(), State::Driving);
    playFor(10s);
    EXPECT_NEAR(section().player().elapsedSeconds(), 130.0, 1e-9);
    expectSounding(expected);

    plot()->setFocus();
    QTest::keyClick(plot(), Qt::Key_Space);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(state(), State::Paused);
    QTest::keyClick(plot(), Qt::Key_Space);
    EXPECT_TRUE(device.running());
    EXPECT_NEAR(section().player().elapsedSeconds(), 130.0, 1e-9);

    click("pauseProgramButton");
    pressAlt(Qt::Key_S);  // Stop is greyed while nothing sounds; its shortcut acts
    EXPECT_EQ(state(), State::Stopped);
    click("playButton");
    EXPECT_EQ(section().player().elapsedSeconds(), 0.0);
}

// A click on the plot while the program plays moves the sound there: the
// place shown is the new one at once, the clock counts on from it, and the
// bank sounds the program there.
TEST_F(ProgramTest, AClickOnThePlotMovesAPlayingProgramThere) {
    choose("wind-down");
    const program::Program expected = builtIn("wind-down");
    click("playButton");
    playFor(1min);
    QApplication::processEvents();
    const QRect area = plot()->plotArea();
    const int x = area.left() + 1 + static_cast<int>(std::lround(0.5 * (area.width() - 2)));
    QTest::mouseClick(plot(), Qt::LeftButton, Qt::NoModifier, QPoint(x, area.center().y()));
    const double at = section().player().elapsedSeconds();
    EXPECT_NEAR(at, 900.0, 1800.0 / (area.width() - 2));
    EXPECT_EQ(label("programTime").left(6), "15:00 ");
    EXPECT_EQ(label("programRemaining"), "15:00 left");
    EXPECT_EQ(state(), State::Driving);
    playFor(10s);
    // The first block after the click fades the old place out; the clock
    // moves with the next.
    EXPECT_NEAR(section().player().elapsedSeconds(), at + 9.9, 1e-6);
    expectSounding(expected);
    EXPECT_EQ(label("programSetName").toStdString(), "Set: " + std::string(expected.setNameAt(at + 9.9)));
}

// Not playing, the plot's keys move the held place; Play starts there. A
// program that ended, moved back, plays on from where it was put.
TEST_F(ProgramTest, KeysOnThePlotPlaceTheStartOfPlay) {
    ASSERT_TRUE(openAndWait(section(), write("two-minutes.sbg", kTwoMinutes)));
    plot()->setFocus();
    QTest::keyClick(plot(), Qt::Key_End);
    EXPECT_EQ(state(), State::Paused);
    EXPECT_EQ(label("programTime"), "2:00 / 2:00");
    EXPECT_EQ(label("programRemaining"), "0:00 left");
    QTest::keyClick(plot(), Qt::Key_Home);
    QTest::keyClick(plot(), Qt::Key_PageUp);
    EXPECT_EQ(section().player().elapsedSeconds(), 60.0);
    EXPECT_EQ(label("programStatus"), "Paused at 1:00. Play goes on from there.");
    EXPECT_FALSE(device.running());

    click("playButton");
    EXPECT_EQ(section().player().elapsedSeconds(), 60.0);
    playFor(1min + kBlock);
    EXPECT_EQ(state(), State::Ended);
    EXPECT_FALSE(device.running());
    QTest::keyClick(plot(), Qt::Key_Home);
    QTest::keyClick(plot(), Qt::Key_PageUp);
    click("playButton");
    playFor(30s);
    EXPECT_EQ(state(), State::Driving);
    EXPECT_NEAR(section().player().elapsedSeconds(), 90.0, 1e-9);
}

// At its end, once the audio clock has passed it, a program stops the sound
// as Stop does, and shows its length.
TEST_F(ProgramTest, AProgramWithAnEndStopsTheSoundThere) {
    ASSERT_TRUE(openAndWait(section(), write("two-minutes.sbg", kTwoMinutes)));
    click("playButton");
    playFor(2min);
    EXPECT_TRUE(device.running());
    EXPECT_EQ(state(), State::Driving) << "the audio clock has not yet passed the end";
    playFor(kBlock);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(state(), State::Ended);
    EXPECT_EQ(label("programStatus"), "The program has ended.");
    EXPECT_EQ(label("programTime"), "2:00 / 2:00");
    EXPECT_EQ(plot()->positionColumn(), plot()->plotArea().width() - 2) << "the line stands at the right end";
    timers.advance(5min);
    EXPECT_FALSE(device.running());
}

// Without an end the last set holds on; Stop stops, holding the time, and
// the next Play starts again from the beginning.
TEST_F(ProgramTest, AProgramWithoutAnEndHoldsItsLastSetUntilStopped) {
    ASSERT_TRUE(openAndWait(section(), write("no-end.sbg", kWithoutAnEnd)));
    const program::Program expected = *program::parseProgram(kWithoutAnEnd, "x.sbg").program;
    click("playButton");
    playFor(10min);
    EXPECT_TRUE(device.running());
    EXPECT_EQ(state(), State::Driving);
    expectSounding(expected);
    EXPECT_EQ(label("programSetName"), "Set: b");
    EXPECT_EQ(label("programTime"), "10:00 / no end");

    click("stopButton");
    EXPECT_FALSE(device.running());
    EXPECT_EQ(state(), State::Stopped);
    playFor(1min);
    EXPECT_EQ(label("programTime"), "10:00 / no end");
    click("playButton");
    EXPECT_EQ(label("programTime"), "0:00 / no end");
    expectSounding(expected);
}

// The sleep timer works on a playing program: it fades what the program
// sounds over its last minute and its stop ends the program too.
TEST_F(ProgramTest, TheSleepTimerFadesAndStopsAPlayingProgram) {
    choose("focus");
    const program::Program expected = builtIn("focus");
    click("playButton");
    playFor(1min);
    type(minutesField(), "2");
    click("startTrigger");
    playFor(90s);
    const std::vector<float> half = device.pump().samples;  // the block after the fade's tick at half-way
    expectSounding(expected);
    expectBlockLevel(half, expected.voicesAt(150), 0.5);
    playFor(30s);
    EXPECT_FALSE(device.running());
    timers.advance(kBlock);
    EXPECT_EQ(state(), State::SoundStopped);
    EXPECT_TRUE(label("programStatus").startsWith("The sound stopped"));
    EXPECT_EQ(label("programTime").left(5), "3:00 ") << "the time stands where the sound stopped";
    const auto held = positions();
    playFor(5min);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(positions(), held);
}

// None gives back the settings a person had before Play; after a person's
// own move, once no program sounds, it leaves their settings alone.
TEST_F(ProgramTest, NoneGivesBackThePersonsSettingsUnlessTheyMovedOne) {
    const auto own = positions();
    const double ownCarrier = engine().carry;
    choose("power-nap");
    click("playButton");
    playFor(5min);
    choose("focus");  // another program takes over from its own start
    EXPECT_EQ(state(), State::Driving);
    EXPECT_EQ(label("programTime").left(5), "0:00 ");
    playFor(5min);
    ASSERT_NE(positions(), own);
    choice()->setCurrentIndex(0);
    EXPECT_EQ(positions(), own);
    device.pump();
    EXPECT_EQ(engine().carry, ownCarrier);
    EXPECT_TRUE(device.running());

    choose("focus");
    pressAlt(Qt::Key_P);
    ASSERT_EQ(state(), State::Driving);
    playFor(2min);
    slider("freqControl")->setValue(slider("freqControl")->value() + 10);
    choice()->setCurrentIndex(0);
    EXPECT_EQ(positions(), own) << "a touch while the program played is not the person's setting";

    choose("focus");
    pressAlt(Qt::Key_P);
    playFor(2min);
    click("takeOverButton");
    choice()->setCurrentIndex(0);
    EXPECT_EQ(positions(), own) << "a take-over alone leaves the settings from before";

    choose("focus");
    pressAlt(Qt::Key_P);
    playFor(2min);
    click("takeOverButton");
    slider("freqControl")->setValue(slider("freqControl")->value() + 10);
    const auto moved = positions();
    choice()->setCurrentIndex(0);
    EXPECT_EQ(positions(), moved);
}

// For the hours a program plays, the plot repaints only as its line moves
// from column to column, not at every tick.
TEST_F(ProgramTest, ThePlotRepaintsOnlyWhenItsLineMovesAColumn) {
    EventCounter paints(QEvent::Paint);
    choose("wind-down");
    click("playButton");
    QTest::qWait(50);  // the layout settles: wrapped labels take a second pass
    plot()->installEventFilter(&paints);
    const int startColumn = plot()->positionColumn();
    for (int tick = 0; tick < 300; ++tick) {  // 30 s
        playFor(kBlock);
        QApplication::processEvents();
    }
    const int moved = plot()->positionColumn() - startColumn;
    EXPECT_GE(moved, 1);
    EXPECT_GE(paints.count, 1);
    EXPECT_LE(paints.count, moved);
}

// A file whose soundscape does not open, or whose ear the output rate
// cannot carry, is refused as any other file the window cannot play.
TEST_F(ProgramTest, ASoundscapeOrAnEarItCannotPlayIsRefused) {
    const std::pair<std::string, std::string> refused[] = {
        {write("river.sbg", "-m no-such-river.wav\na: mix/50 200+10/20\nNOW a\n"), "no-such-river.wav"},
        {write("high.sbg", "a: 22500+2000/20\nNOW a\n"), "high.sbg:1: '22500+2000/20' puts an ear at 23500 Hz"}};
    for (const auto& [path, says] : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(openAndWait(section(), path));
        EXPECT_NE(section().errorText().find(says), std::string::npos) << section().errorText();
        EXPECT_EQ(label("programError").toStdString(), "Not opened: " + section().errorText());
        EXPECT_EQ(choice()->count(), 1 + static_cast<int>(program::builtInPrograms().size()));
    }
}

// The voices sounding now, a line each, follow the program.
TEST_F(ProgramTest, ListsTheVoicesSoundingNow) {
    ASSERT_TRUE(openAndWait(section(), write("kinds.sbg", "a: pink/10 200+10/20 300@4/15\nb: brown/5 250+6/20\n"
                                                      "NOW a\n+00:01 b\n")));
    click("playButton");
    const auto expectList = [&](std::size_t lines) {
        const program::Program& playing = *section().player().program();
        QStringList expected;
        for (const voices::Voice& voice : playing.voicesAt(section().player().elapsedSeconds()))
            if (const std::string words = program::describeVoice(voice); !words.empty())
                expected << QString::fromStdString(words);
        EXPECT_EQ(expected.size(), static_cast<qsizetype>(lines));
        const auto* list = find<QListWidget>("programVoices");
        QStringList shown;
        for (int row = 0; row < list->count(); ++row) shown << list->item(row)->text();
        EXPECT_EQ(shown, expected);
    };
    playFor(40s);
    expectList(3);
    playFor(90s);
    expectList(2);
}

// While a program plays, the fields take their sliders' values with the
// other texts, as the clock shows a new second; the moment it stops, all of
// them do.
TEST_F(ProgramTest, TheFieldsCatchUpWithTheirSlidersAndAgreeOnceStopped) {
    const auto expectFieldsShowTheSliders = [&] {
        for (const ValueControlRow& row : kValueControls) {
            SCOPED_TRACE(row.sliderName);
            QSlider& control = *slider(row.sliderName);
            QDoubleSpinBox& shown = *field(row.fieldName);
            EXPECT_EQ(shown.text().toStdString(),
                      shown.textFromValue(QtValueControl::valueAt(control, control.value())).toStdString());
        }
    };
    ASSERT_TRUE(openAndWait(section(), write("sliding.sbg", kSlidingCarriers)));
    click("playButton");
    playFor(20s);
    expectFieldsShowTheSliders();
    playFor(2 * kBlock);
    click("stopButton");
    expectFieldsShowTheSliders();
}

// However many controls and texts follow a playing program, the window
// paints them in one pass as the clock shows a new second, and nothing
// between: nothing they change (the voices' lines laying their list out)
// paints in a pass of its own after it.
TEST_F(ProgramTest, APlayingProgramPaintsTheWindowOnceASecond) {
    EventCounter passes(QEvent::UpdateRequest);
    ASSERT_TRUE(openAndWait(section(), write("sliding.sbg", kSlidingCarriers)));
    click("playButton");
    // What the paint passes post for later (a list's layout) comes in the next round of events.
    const auto settle = [] {
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
    };
    settle();
    window().installEventFilter(&passes);
    int painted = 0;
    for (int tick = 0; tick < 30; ++tick) {  // three changes of the clock's second, and its texts
        SCOPED_TRACE(tick);
        passes.count = 0;
        playFor(kBlock);
        settle();
        EXPECT_LE(passes.count, 1);
        painted += passes.count;
    }
    // The sliders move at almost every tick; a pass at each tick would paint about thirty times.
    EXPECT_GE(painted, 3) << "one pass at each of the clock's seconds";
    EXPECT_LE(painted, 5) << "what follows the program is shown once a second";
}

// Hidden, the window follows nothing and its player ticks rarely; shown
// again, the controls show the program at once, and follow it with each
// second on.
TEST_F(ProgramTest, AfterTheWindowWasHiddenTheControlsFollowAgainOnceItShows) {
    ASSERT_TRUE(openAndWait(section(), write("sliding.sbg", kSlidingCarriers)));
    click("playButton");
    playFor(5s);
    window().hide();
    playFor(10s);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::processEvents();
    for (int second = 0; second < 3; ++second) {
        SCOPED_TRACE(second);
        EXPECT_DOUBLE_EQ(section().player().elapsedSeconds(), 15.0 + second);
        expectSounding(*section().player().program());
        playFor(1s);
    }
    EXPECT_EQ(state(), State::Driving);
}
