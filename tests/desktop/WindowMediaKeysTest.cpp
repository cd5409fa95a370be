// The window as the desktop's media player, on a private session bus: media
// keys sent by dbus-send press the window's own buttons, and the status a
// sound menu hears follows the sound however it starts and stops. Raise
// brings the window up; Quit closes it as its close button does. The title
// is the program the Program section has chosen; a program pauses, and its
// place is the position, which a client moves.

#include "tests/desktop/BusClient.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"
#include "app/window/WindowMediaPlayer.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <ostream>

namespace {

const std::string kPlayer = "org.mpris.MediaPlayer2.Player";

// One bus for the whole process, there before any application: Qt keeps its
// session connection until the process ends.
testing_support::PrivateSessionBus* bus = nullptr;

class PrivateBus final : public ::testing::Environment {
public:
    void SetUp() override { bus = new testing_support::PrivateSessionBus; }
    void TearDown() override { delete bus; }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// The window woken as the application wakes it, then offered to the bus.
class MediaKeysTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus->ready()) << bus->problem();
        WindowTest::SetUp();
        wake();
        player = std::make_unique<WindowMediaPlayer>(*panel);
        ASSERT_TRUE(player->onBus());
    }

    std::string status() { return propertyText(kPlayer, "PlaybackStatus"); }

    std::unique_ptr<WindowMediaPlayer> player;  // goes before the panel
};

struct Request {
    const char* name;
    const char* method;
    bool playingBefore;
    const char* pressed;  // the window's button the request presses
    bool playingAfter;
};

const Request requests[] = {
    {"Play", "Play", false, "playButton", true},
    {"PauseStops", "Pause", true, "stopButton", false},
    {"Stop", "Stop", true, "stopButton", false},
    {"PlayPauseWhileStoppedPlays", "PlayPause", false, "playButton", true},
    {"PlayPauseWhilePlayingStops", "PlayPause", true, "stopButton", false},
};

void PrintTo(const Request& row, std::ostream* out) { *out << row.name; }

class MediaKeyRequest : public MediaKeysTest, public ::testing::WithParamInterface<Request> {};

}  // namespace

TEST_P(MediaKeyRequest, PressesTheWindowsButtonAndTheSoundFollows) {
    const Request& row = GetParam();
    if (row.playingBefore) click("playButton");
    ASSERT_EQ(device.running(), row.playingBefore);
    QSignalSpy pressed(button(row.pressed), &QAbstractButton::clicked);

    const testing_support::ChildResult reply = sendToPlayer({kPlayer + "." + row.method});
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(device.running(), row.playingAfter);
    EXPECT_EQ(bool(engine().soundPlaying), row.playingAfter);
    EXPECT_EQ(status(), row.playingAfter ? R"(variant string "Playing")" : R"(variant string "Stopped")");
}

INSTANTIATE_TEST_SUITE_P(Methods, MediaKeyRequest, ::testing::ValuesIn(requests), RowName());

namespace {

struct Stopper;

class StatusFollows : public MediaKeysTest, public ::testing::WithParamInterface<Stopper> {
public:
    void clickStop() { click("stopButton"); }
    // The sleep timer set to a minute, and the minute gone by.
    void runOutTheSleepTimer() {
        minutesField()->setValue(1);
        click("startTrigger");
        timers.advance(60s);
    }
    // The sound server ends the stream, and the driver counts it as ended;
    // the engine is not told.
    void loseTheStream() {
        device.stop(engine().device, SoundSession::renderProcedure());
        levels.endStream();
    }
};

struct Stopper {
    const char* name;
    void (StatusFollows::*stop)();  // how the sound ends while it plays
};

const Stopper stoppers[] = {
    {"StopButton", &StatusFollows::clickStop},
    {"SleepTimer", &StatusFollows::runOutTheSleepTimer},
    {"LostStream", &StatusFollows::loseTheStream},
};

void PrintTo(const Stopper& row, std::ostream* out) { *out << row.name; }

}  // namespace

// What a sound menu hears when the window's play button starts the sound
// and something other than a media key ends it.
TEST_P(StatusFollows, ThePlayButtonAndWhateverStopsTheSound) {
    PropertiesListener listener;
    ASSERT_TRUE(listener.listen());
    click("playButton");
    ASSERT_EQ(listener.hearUntil(1), std::vector<Heard>{statusHeard("Playing")});
    (this->*GetParam().stop)();
    EXPECT_EQ(listener.hearUntil(2), (std::vector<Heard>{statusHeard("Playing"), statusHeard("Stopped")}));
    EXPECT_EQ(status(), R"(variant string "Stopped")");
}

INSTANTIATE_TEST_SUITE_P(Stops, StatusFollows, ::testing::ValuesIn(stoppers), RowName());

TEST_F(MediaKeysTest, RaiseBringsBackAMinimizedOrHiddenWindow) {
    window().showMinimized();
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Raise"}).exitCode, 0);
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(window().isMinimized());
    window().hide();
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Raise"}).exitCode, 0);
    EXPECT_TRUE(window().isVisible());
}

// The window closes as its close button closes it: the last window, so the
// application's event loop ends, with the status a close gives. The client
// has its reply.
TEST_F(MediaKeysTest, QuitClosesTheWindowAndEndsTheEventLoop) {
    click("playButton");
    testing_support::ChildProcess client({DBUS_SEND_PATH, "--session", "--print-reply",
                                          "--dest=org.mpris.MediaPlayer2.binaural_beats", "/org/mpris/MediaPlayer2",
                                          "org.mpris.MediaPlayer2.Quit"});
    QTimer::singleShot(10s, [] { QCoreApplication::exit(2); });  // no quit came
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(client.wait().exitCode, 0);
}

namespace {

const char* const kOneSet = "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n";

}  // namespace

// A built-in by the name the choice shows, a file by its name, another file
// opened in its place, and None: the player's own name again.
TEST_F(MediaKeysTest, TheTitleIsTheProgramTheSectionHasChosen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto file = [&](const char* name) {
        const std::string path = folder.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path) << kOneSet;
        return path;
    };
    auto* choice = find<QComboBox>("programChoice");
    PropertiesListener listener;
    ASSERT_TRUE(listener.listen());

    choice->setCurrentIndex(1);
    const std::string builtIn = choice->currentText().toStdString();
    ASSERT_TRUE(openAndWait(panel->programs(), file("first.sbg")));
    ASSERT_TRUE(openAndWait(panel->programs(), file("second.sbg")));
    choice->setCurrentIndex(0);
    // With a program the metadata gives its length, and it can seek.
    const auto withLength = [](const std::string& title, const char* length) {
        Heard heard = titleHeard(title);
        heard.changed["Metadata"] = "mpris:length:" + std::string(length) + "," + heard.changed["Metadata"];
        return heard;
    };
    Heard first = withLength(builtIn, "1800000000"), none = titleHeard("Binaural Beats");
    first.changed["CanSeek"] = "true";
    none.changed["CanSeek"] = "false";
    EXPECT_EQ(listener.hearUntil(4), (std::vector<Heard>{first, withLength("first.sbg", "120000000"),
                                                          withLength("second.sbg", "120000000"), none}));
}

// A program moved by SetPosition while it plays is there at once (Seeked
// says so); Pause holds it there, silent, read as Paused; PlayPause goes on
// from there. A move on the plot while paused is told by Seeked too.
TEST_F(MediaKeysTest, AProgramPausesAndGoesOnFromItsPlace) {
    PropertiesListener listener;
    ASSERT_TRUE(listener.listen());
    find<QComboBox>("programChoice")->setCurrentIndex(1);  // wind-down, 30 minutes
    click("playButton");
    ASSERT_EQ(sendToPlayer({kPlayer + ".SetPosition", "objpath:/org/mpris/MediaPlayer2/binaural_beats/current",
                            "int64:600000000"})
                  .exitCode,
              0);
    EXPECT_EQ(propertyText(kPlayer, "Position"), "variant int64 600000000");
    ASSERT_TRUE(runEventsUntil([&] { return !listener.seeked.empty(); }));
    EXPECT_EQ(listener.seeked, std::vector<qlonglong>{600000000});
    for (int i = 0; i < 4; ++i) device.pump();
    const double at = panel->programs().player().elapsedSeconds();
    EXPECT_GT(at, 600.0);

    ASSERT_EQ(sendToPlayer({kPlayer + ".Pause"}).exitCode, 0);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(status(), R"(variant string "Paused")");
    EXPECT_EQ(panel->programs().player().elapsedSeconds(), at);

    ASSERT_EQ(sendToPlayer({kPlayer + ".PlayPause"}).exitCode, 0);
    EXPECT_TRUE(device.running());
    EXPECT_EQ(status(), R"(variant string "Playing")");
    EXPECT_EQ(panel->programs().player().elapsedSeconds(), at);

    ASSERT_EQ(sendToPlayer({kPlayer + ".Pause"}).exitCode, 0);
    auto* plot = find<ProgramPlot>("programPlot");
    plot->seekTo(60.0);
    ASSERT_TRUE(runEventsUntil([&] { return listener.seeked.size() == 2; }));
    EXPECT_EQ(listener.seeked.back(), 60000000);
    EXPECT_EQ(status(), R"(variant string "Paused")");
    const std::vector<Heard> heard = listener.hearUntil(5);
    ASSERT_EQ(heard.size(), 5u);  // the choice, then the status at each step, no more
    EXPECT_EQ(std::vector<Heard>(heard.begin() + 1, heard.end()),
              (std::vector<Heard>{statusHeard("Playing"), statusHeard("Paused"), statusHeard("Playing"),
                                  statusHeard("Paused")}));
}
