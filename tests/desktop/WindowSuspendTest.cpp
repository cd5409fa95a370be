// The real window kept awake while its sound plays, on a private session bus
// with a stand-in session manager: the play button asks for the inhibition,
// and however the sound ends it is released, once.

#include "tests/desktop/BusClient.h"
#include "tests/desktop/InhibitStandIns.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "app/window/ProgramSection.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"
#include "app/window/WindowSuspendInhibitor.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <fstream>
#include <ostream>

namespace {

// One bus for the whole process, there before any application: Qt keeps its
// session connection until the process ends.
testing_support::PrivateSessionBus* bus = nullptr;

class PrivateBus final : public ::testing::Environment {
public:
    void SetUp() override { bus = new testing_support::PrivateSessionBus; }
    void TearDown() override { delete bus; }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateBus);

const std::vector<std::string> kInhibited = {
    "session manager Inhibit('binaural-beats', 0, 'Playing a sound session', 4)"};
const std::vector<std::string> kInhibitedAndReleased = {
    "session manager Inhibit('binaural-beats', 0, 'Playing a sound session', 4)", "session manager Uninhibit(7)"};

class KeptAwake;

// A tenth of a second of sound in each of the test device's buffers.
constexpr UInt32 kBufferFrames = 4410;
constexpr auto kBuffer = std::chrono::milliseconds(100);

struct Ending {
    const char* name;
    void (KeptAwake::*end)();  // how the sound ends while it plays
};

void PrintTo(const Ending& row, std::ostream* out) { *out << row.name; }

class KeptAwake : public WindowTest, public ::testing::WithParamInterface<Ending> {
public:
    void clickStop() { click("stopButton"); }
    // The sleep timer set to a minute, and the minute gone by.
    void runOutTheSleepTimer() {
        minutesField()->setValue(1);
        click("startTrigger");
        timers.advance(60s);
    }
    // The sound server ends the stream; the engine is not told.
    void loseTheStream() {
        device.stop(engine().device, appIOProc);
        levels.endStream();
    }
    // The program's clock counts the frames played: a tenth of a second of
    // sound a buffer, then its time on the clock, until the program stops it.
    void runTheProgramToItsEnd() {
        for (auto played = 0ms; played <= 2min + 1s && device.running(); played += kBuffer) {
            device.pump();
            timers.advance(kBuffer);
        }
    }
    void closeTheApplication() { awake.reset(); }

protected:
    void SetUp() override {
        ASSERT_TRUE(bus->ready()) << bus->problem();
        ASSERT_TRUE(standIns.ready());
        WindowTest::SetUp();
        device.setBufferSize(kBufferFrames * kStereoFloatBytesPerFrame);
        wake();
        ASSERT_TRUE(folder.isValid());
        const std::string program = folder.filePath(QStringLiteral("two-minutes.sbg")).toStdString();
        std::ofstream(program) << "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n";
        ASSERT_TRUE(openAndWait(panel->programs(), program));
        awake = std::make_unique<WindowSuspendInhibitor>(*panel);
    }
    void TearDown() override { awake.reset(); }

    void sync() { ASSERT_TRUE(standIns.syncWith(QDBusConnection::sessionBus())); }

    InhibitStandIns standIns{{StandIn::absent, StandIn::grants, StandIn::absent}};
    QTemporaryDir folder;
    std::unique_ptr<WindowSuspendInhibitor> awake;  // goes before the panel
};

const Ending endings[] = {
    {"StopButton", &KeptAwake::clickStop},
    {"SleepTimer", &KeptAwake::runOutTheSleepTimer},
    {"LostStream", &KeptAwake::loseTheStream},
    {"ProgramEnd", &KeptAwake::runTheProgramToItsEnd},
    {"Quit", &KeptAwake::closeTheApplication},
};

}  // namespace

TEST_P(KeptAwake, ThePlayButtonInhibitsAndWhateverEndsTheSoundReleases) {
    sync();
    EXPECT_EQ(standIns.heard(), std::vector<std::string>{}) << "nothing asked before the sound plays";
    click("playButton");
    ASSERT_TRUE(device.running());
    ASSERT_TRUE(runEventsUntil([&] { return !standIns.heard().empty(); }));
    sync();
    EXPECT_EQ(standIns.heard(), kInhibited);

    // Some endings reach the panel on the event loop, at its poll of the sound.
    (this->*GetParam().end)();
    ASSERT_TRUE(runEventsUntil([&] { return standIns.heard().size() == kInhibitedAndReleased.size(); }));
    sync();
    EXPECT_EQ(standIns.heard(), kInhibitedAndReleased);
}

INSTANTIATE_TEST_SUITE_P(Endings, KeptAwake, ::testing::ValuesIn(endings), RowName());
