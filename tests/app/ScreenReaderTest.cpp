// The window as a screen reader finds it on a real accessibility bus: a
// private one (scripts/accessibility-bus.sh: a virtual X display, a session
// bus, at-spi2-core's bus and registry), started for the test process and
// ended by its process id; the window on Qt's X11 platform with its
// accessibility bridge on; pyatspi in a child process (screen_reader.py)
// reading values and performing actions while the window's event loop
// answers.

#include "tests/support/ChildProcess.h"
#include "app/editor/ProgramEditor.h"
#include "app/window/LevelMeter.h"
#include "app/window/MainWindow.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"
#include "tests/app/OpenedFile.h"
#include "program/BuiltInPrograms.h"
#include "tests/app/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <optional>

using testing_support::ChildOptions;
using testing_support::ChildProcess;

namespace {

// The bus for the whole test process, up before the first application
// object is made (so before any fixture).
class AccessibilityBus final : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ChildOptions options;
        options.stdoutTo = ChildOptions::kInherited;
        options.stderrTo = ChildOptions::kInherited;
        bus_.emplace(std::vector<std::string>{BINAURAL_ACCESSIBILITY_BUS, folder_.path().toStdString()}, options);
        ASSERT_TRUE(bus_->started());
        QFile env(folder_.path() + "/env");
        // Up to a minute: the bus's parts start slowly on a fully loaded machine.
        for (int waited = 0; !env.exists() && bus_->running() && waited < 1200; ++waited) usleep(50'000);
        ASSERT_TRUE(env.open(QIODevice::ReadOnly)) << "the accessibility bus did not start";
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0) qputenv(line.left(equals).constData(), line.mid(equals + 1));
        }
        qunsetenv("AT_SPI_BUS_ADDRESS");
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_ACCESSIBILITY", "1");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void TearDown() override {
        if (bus_ && bus_->running()) bus_->end(SIGTERM);
        bus_.reset();
    }

private:
    QTemporaryDir folder_;
    std::optional<ChildProcess> bus_;
};

[[maybe_unused]] const auto* const kBus = ::testing::AddGlobalTestEnvironment(new AccessibilityBus);

// How long a wait for the display, the bus or the reader may take: generous,
// for a fully loaded machine; a passing run is far quicker.
constexpr int kPatienceMs = 120'000;

// One line of the reader's answer, split at its tabs after the command.
using Answers = std::map<std::string, std::vector<std::string>>;

class ScreenReaderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), kPatienceMs));
    }

    // Runs the reader while the window's event loop answers it.
    Answers ask(const std::vector<std::string>& commands) {
        std::vector<std::string> argv = {BINAURAL_DEBIAN_PYTHON, BINAURAL_SCREEN_READER, "app_tests"};
        argv.insert(argv.end(), commands.begin(), commands.end());
        ChildProcess reader(argv);
        EXPECT_TRUE(reader.started());
        // An event loop that wakes for each of the reader's calls, not one
        // that sleeps between passes.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!reader.running()) loop.quit();
        });
        check.start(20);
        QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (reader.running()) {
            ADD_FAILURE() << "the screen reader did not finish within " << kPatienceMs / 1000 << " s";
            reader.end(SIGKILL);
        }
        const testing_support::ChildResult result = reader.wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        Answers answers;
        for (const QString& line : QString::fromStdString(result.out).split('\n', Qt::SkipEmptyParts)) {
            QStringList fields = line.split('\t');
            const std::string command = fields.takeFirst().toStdString();
            for (const QString& field : fields) answers[command].push_back(field.toStdString());
        }
        return answers;
    }

    // A slider's description: its value in its unit, then its tooltip.
    std::string said(const std::string& value, const std::string& name) {
        return value + ". " + slider(name)->toolTip().toStdString();
    }
};

// role, description, value, minimum, maximum, step, checked
std::vector<std::string> account(const std::string& role, const std::string& description, const std::string& value,
                                 const std::string& minimum, const std::string& maximum, const std::string& step,
                                 const std::string& checked = "0") {
    return {role, description, value, minimum, maximum, step, checked};
}

}  // namespace

TEST_F(ScreenReaderTest, ReadsValuesInTheirUnitsAndActionsDoWhatTheySay) {
    levels.peaks = {0.5f, 0.25f};
    click("playButton");
    const auto meterReads = [&] { return find<LevelMeter>("levelMeterLeft")->reading() == "-6.0 dBFS"; };
    ASSERT_TRUE(QTest::qWaitFor(meterReads, kPatienceMs));

    const Answers answers = ask({
        "read:Voice one carrier frequency",
        "read:Voice two beat offset",
        "read:Pink noise level",
        "read:Output level, left ear",
        "read:Voice one ear frequencies",
        "set:Voice one carrier frequency=432.1",
        "do:Voice one theta preset=Toggle",
        "read:Voice one theta preset",
        "read:Voice one alpha preset",
        "read:Voice one beat offset",
        "read:Voice one beat",
        "do:Stop=Press",
    });

    EXPECT_EQ(answers.at("read:Voice one carrier frequency"),
              account("slider", said("200 Hz", "freqControl"), "200.0", "20.0", "1500.0", "1.0"));
    EXPECT_EQ(answers.at("read:Voice two beat offset"),
              account("slider", said("6 Hz", "panControlTwo"), "6.0", "-40.0", "40.0", "0.1"));
    EXPECT_EQ(answers.at("read:Pink noise level"),
              account("slider", said("3", "noiseControl"), "3.0", "0.0", "10.0", "0.1"));
    const std::vector<std::string>& meter = answers.at("read:Output level, left ear");
    ASSERT_EQ(meter.size(), 7u);
    EXPECT_EQ(meter[1], "-6.0 dBFS");
    EXPECT_NEAR(std::stod(meter[2]), -6.02, 0.005);
    EXPECT_EQ(meter[3], "-60.0");
    EXPECT_EQ(meter[4], "0.0");
    EXPECT_EQ(answers.at("read:Voice one ear frequencies").at(1), "left ear 205.00 Hz \u00b7 right ear 195.00 Hz");

    // What the reader set and did reached the engine.
    EXPECT_EQ(engine().carry.load(), 432.1);
    EXPECT_EQ(answers.at("do:Voice one theta preset=Toggle"), std::vector<std::string>{"done"});
    EXPECT_EQ(engine().pan.load(), 6.0);
    EXPECT_EQ(answers.at("read:Voice one theta preset").back(), "1");
    EXPECT_EQ(answers.at("read:Voice one alpha preset").back(), "0");
    EXPECT_EQ(answers.at("read:Voice one beat offset").at(2), "6.0");
    EXPECT_EQ(answers.at("read:Voice one beat").at(1), "beat 6.0 Hz \u00b7 theta");
    EXPECT_EQ(answers.at("do:Stop=Press"), std::vector<std::string>{"done"});
    EXPECT_FALSE(device.running());
}

// The program plot is a slider over the program's time: read with its
// length and set, and set to move the program there; Play then plays it
// from there, and Pause is a button the reader finds by its name.
TEST_F(ScreenReaderTest, ReadsTheProgramPositionAndSetsIt) {
    find<QComboBox>("programChoice")->setCurrentIndex(1);  // the first built-in program: wind-down
    auto* plot = find<ProgramPlot>("programPlot");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot->isVisible(); }));
    QSignalSpy asked(plot, &ProgramPlot::seekRequested);

    const Answers answers = ask({"read:Program position", "set:Program position=600", "read:Program position",
                                 "do:Play=Press", "read:Pause the program"});

    // Both reads, in turn: at the start, then where it was set.
    std::vector<std::string> reads = account("slider", "0:00:00 of 0:30:00, set alpha", "0.0", "0.0", "1800.0", "10.0");
    for (const std::string& field : account("slider", "0:10:00 of 0:30:00, set theta", "600.0", "0.0", "1800.0", "10.0"))
        reads.push_back(field);
    EXPECT_EQ(answers.at("read:Program position"), reads);
    EXPECT_EQ(answers.at("set:Program position=600"), std::vector<std::string>{"done"});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toDouble(), 600.0);
    EXPECT_EQ(answers.at("do:Play=Press"), std::vector<std::string>{"done"});
    EXPECT_TRUE(device.running());
    EXPECT_EQ(panel->programs().player().state(), ProgramPlayer::State::Driving);
    EXPECT_EQ(panel->programs().player().elapsedSeconds(), 600.0) << "the test device renders only when pumped";
    EXPECT_EQ(answers.at("read:Pause the program").at(0), "push button");
}

// A file the section refuses is read out as an error, with what is wrong.
TEST_F(ScreenReaderTest, ARefusedFileIsReadAsAnError) {
    QTemporaryDir folder;
    const QString bad = folder.filePath("bad.sbg");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("nonsense\n");
    file.close();
    EXPECT_FALSE(openAndWait(panel->programs(), QFile::encodeName(bad).toStdString()));

    const Answers answers = ask({"read:Program error"});

    const std::vector<std::string>& error = answers.at("read:Program error");
    ASSERT_EQ(error.size(), 7u);
    EXPECT_EQ(error[0], "label");
    EXPECT_EQ(error[1], "Error: Not opened: " + panel->programs().errorText());
}

// The sleep timer's field says what is wrong with an entry; its read-outs
// give their text as their description; the fade's length is read as chosen.
TEST_F(ScreenReaderTest, ReadsTheSleepTimersComplaintAndWhatItHasLeft) {
    type(minutesField(), "-5");
    const Answers refused = ask({"read:Sleep timer minutes"});
    EXPECT_EQ(refused.at("read:Sleep timer minutes").at(1).rfind("Out of range: 0\u2013720 min", 0), 0u)
        << refused.at("read:Sleep timer minutes").at(1);

    QTest::keyClick(minutesField(), Qt::Key_Escape);
    type(minutesField(), "10");
    auto* lengths = find<QComboBox>("fadeLength");
    lengths->setCurrentIndex(lengths->findData(10));
    click("startTrigger");
    timers.advance(1s);
    const Answers answers = ask({"read:Sleep timer minutes", "read:Sleep timer time left",
                                 "read:Sleep timer stop time", "read:10 minutes"});
    EXPECT_EQ(answers.at("read:Sleep timer minutes").at(1).find("Out of range"), std::string::npos);
    EXPECT_EQ(answers.at("read:Sleep timer time left").at(1), "09:59");
    const QString stopsAt = find<QLabel>("sleepStopsAt")->text();
    EXPECT_TRUE(stopsAt.startsWith("stops at ")) << stopsAt.toStdString();
    EXPECT_EQ(answers.at("read:Sleep timer stop time").at(1), stopsAt.toStdString());
    // On Linux Qt names a combo box by its entry, the label before it by relation.
    EXPECT_EQ(answers.at("read:10 minutes").at(0), "combo box");
}

// The status line in the frame: its words are its description, and follow it.
class StatusLineReaderTest : public ScreenReaderTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        frame = std::make_unique<MainWindow>(*panel);
        stderrOf([&] { frame->wake(); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), kPatienceMs));
    }
    void TearDown() override { frame.reset(); }

    std::unique_ptr<MainWindow> frame;
};

TEST_F(StatusLineReaderTest, ReadsTheStatusLinesWords) {
    device.setStatus(TestAudioDevice::Call::Start, kAudioStatusUnspecified);
    stderrOf([&] { click("playButton"); });
    ASSERT_EQ(frame->soundStatus(), "Sound did not start: press Play to try again");
    const Answers troubled = ask({"read:Sound status"});
    EXPECT_EQ(troubled.at("read:Sound status").at(1), "Sound did not start: press Play to try again");

    device.setStatus(TestAudioDevice::Call::Start, 0);
    click("playButton");
    ASSERT_EQ(frame->soundStatus(), "");
    const Answers calm = ask({"read:Sound status"});
    EXPECT_EQ(calm.at("read:Sound status").at(1), "");
}

// The editor's voice set by a screen reader through its field, and the
// plot's chosen point read with its time and its new value.
TEST_F(ScreenReaderTest, SetsAnEditorsVoiceAndReadsThePointItMoved) {
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ProgramEditor editor(panel->programs());
    editor.start(std::string(program::builtInPrograms()[0].text), {}, "wind-down");  // the first built-in
    auto* sets = editor.findChild<QComboBox*>("toneSetChoice");
    sets->setCurrentIndex(sets->findText("alpha"));
    editor.findChild<QTableWidget*>("toneSetVoices")->setCurrentCell(1, 0);  // 200+10/25
    editor.plot().choosePoint(1);  // alpha's tone at the second step, 0:02:00
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, kPatienceMs));

    const Answers answers = ask({"set:Voice beat (negative: right ear higher)=12", "read:Program journey"});

    EXPECT_EQ(answers.at("set:Voice beat (negative: right ear higher)=12"), std::vector<std::string>{"done"});
    EXPECT_NE(editor.text().find("alpha: pink/14 200+12/25\n"), std::string::npos) << editor.text();
    const std::vector<std::string>& journey = answers.at("read:Program journey");
    ASSERT_GE(journey.size(), 2u);
    EXPECT_EQ(journey[1].rfind("Step at 0:02:00, set alpha, voice 2: beat 12 Hz", 0), 0u) << journey[1];
    qunsetenv("XDG_DATA_HOME");
}
