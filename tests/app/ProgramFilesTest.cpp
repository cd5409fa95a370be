// The Program section's files in the real window: a file read off the
// window's thread while the window answers, the newest request winning and
// Play waiting for it; the open file changed on disk playing on from the
// same place; the person's soundscape under what sounds; a refusal shown as
// an error; Open… in the folder last used.

#include "app/window/ProgramFiles.h"
#include "app/window/ProgramSection.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "program/ProgramParser.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/SineWav.h"
#include "tests/app/WindowFixture.h"
#include "voices/MixInput.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>

namespace {

using State = ProgramPlayer::State;

constexpr UInt32 kBlockFrames = 4410;  // a tenth of a second a buffer
constexpr auto kBlock = std::chrono::milliseconds(100);
constexpr int kPatienceMs = 60'000;  // for a fully loaded machine; a passing run is far quicker

const char* const kLow = "a: pink/20 200+10/20\nNOW a\n";
const char* const kHigh = "a: pink/20 300+4/20\nNOW a\n";

// A read held at a gate the test opens; the read's result says when it is
// gone, so a test can tell a dropped answer was delivered.
class HeldReads {
public:
    ProgramFiles::Reader reader(const std::string& heldPath) {
        return [this, heldPath](const std::string& path, double rate) {
            ReadProgram read = ProgramFiles::read(path, rate);
            if (path != heldPath) return read;
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [&] { return open_; });
            read.soundscape = std::make_shared<Sentinel>(gone_);
            return read;
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    bool heldReadGone() const { return gone_->load(); }

private:
    // It may outlive the test's gate, kept by the section that took it.
    struct Sentinel final : voices::MixInput {
        explicit Sentinel(std::shared_ptr<std::atomic<bool>> gone) : gone_(std::move(gone)) {}
        ~Sentinel() override { gone_->store(true); }
        std::uint32_t read(float*, std::uint32_t) noexcept override { return 0; }
        std::shared_ptr<std::atomic<bool>> gone_;
    };
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

double rms(const std::vector<float>& block) {
    double power = 0;
    for (float sample : block) power += double(sample) * sample;
    return block.empty() ? 0.0 : std::sqrt(power / double(block.size()));
}

class ProgramFilesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        device.setBufferSize(kBlockFrames * kStereoFloatBytesPerFrame);
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    void playFor(std::chrono::milliseconds span) {
        for (; span >= kBlock; span -= kBlock) {
            if (device.running()) device.pump();
            timers.advance(kBlock);
        }
    }

    ProgramSection& section() { return panel->programs(); }
    QComboBox* choice() { return find<QComboBox>("programChoice"); }
    QLabel* label(const std::string& name) { return find<QLabel>(name); }
    double carrierPlayed() {
        const program::Program* playing = section().player().program();
        return playing ? playing->soundAt(section().player().elapsedSeconds()).voices[0].carrierHz : 0.0;
    }

    std::string path(const std::string& name) { return files_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    // As an editor saves: a new file renamed over the old one.
    void replace(const std::string& name, const std::string& text) {
        write(name + ".new", text);
        std::filesystem::rename(path(name + ".new"), path(name));
    }
    void silenceTheControls() {
        for (const char* level : {"ampControl", "ampControlTwo", "noiseControl"}) slider(level)->setValue(0);
    }

    QTemporaryDir files_;
};

}  // namespace

// While a file is on its way the window goes on answering; a file opened
// after it arrives first and stays chosen when the first one's read ends.
TEST_F(ProgramFilesTest, TheWindowAnswersWhileAFileIsReadAndTheNewestOpenWins) {
    HeldReads held;
    const std::string slow = write("slow.sbg", kLow);
    section().files().setReader(held.reader(slow));
    section().openFile(slow);
    EXPECT_TRUE(section().loadingFile());
    EXPECT_TRUE(label("programLoading")->isVisible());
    EXPECT_EQ(label("programLoading")->text(), "Reading slow.sbg\u2026");

    slider("freqControl")->setFocus();
    QTest::keyClick(slider("freqControl"), Qt::Key_Up);
    EXPECT_EQ(engine().carry.load(), 201.0) << "the window answers a key meanwhile";

    ASSERT_TRUE(openAndWait(section(), write("fast.sbg", kHigh)));
    EXPECT_EQ(choice()->currentText(), "fast.sbg");
    EXPECT_FALSE(label("programLoading")->isVisible());
    held.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.heldReadGone(); }, kPatienceMs));
    EXPECT_EQ(choice()->currentText(), "fast.sbg") << "the older read, answered later, was dropped";
    EXPECT_EQ(section().player().program()->soundAt(0).voices[0].carrierHz, 300.0);
}

// Play pressed while the file is read: the sound starts at once, the
// section says the file plays once read, and it does.
TEST_F(ProgramFilesTest, PlayPressedWhileAFileIsReadPlaysItOnceItArrives) {
    HeldReads held;
    const std::string slow = write("slow.sbg", kHigh);
    section().files().setReader(held.reader(slow));
    section().openFile(slow);
    click("playButton");
    EXPECT_TRUE(device.running());
    EXPECT_EQ(label("programLoading")->text(), "Reading slow.sbg\u2026 It plays once read.");
    EXPECT_FALSE(section().player().driving());
    held.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section().player().driving(); }, kPatienceMs));
    EXPECT_EQ(choice()->currentText(), "slow.sbg");
    EXPECT_EQ(carrierPlayed(), 300.0);
}

// A file near the size limit, nearly all of it description, is read whole.
TEST_F(ProgramFilesTest, ALargeFileOfDescriptionsIsReadWhole) {
    std::string text;
    while (text.size() < program::kMaxFileBytes - 1000) text += "## " + std::string(76, 'x') + "\n";
    ASSERT_TRUE(openAndWait(section(), write("long.sbg", text + kLow)));
    EXPECT_EQ(choice()->currentText(), "long.sbg");
    EXPECT_TRUE(label("programDescription")->text().startsWith("xxxx"));
}

// Saved by an editor (renamed over) while it plays, the file plays on from
// the same second as written now; written broken, the last good one plays
// on and the error says so.
TEST_F(ProgramFilesTest, TheOpenFileChangedOnDiskPlaysOnFromTheSamePlace) {
    ASSERT_TRUE(openAndWait(section(), write("live.sbg", kLow)));
    click("playButton");
    playFor(std::chrono::minutes(1));
    ASSERT_EQ(carrierPlayed(), 200.0);

    replace("live.sbg", kHigh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return carrierPlayed() == 300.0; }, kPatienceMs));
    EXPECT_EQ(section().player().state(), State::Driving);
    EXPECT_NEAR(section().player().elapsedSeconds(), 60.0, 0.2);
    EXPECT_NEAR(session().programSeconds(), 60.0, 0.2) << "the session plays on from there";
    EXPECT_EQ(section().errorText(), "");

    write("live.sbg", "a: nonsense\nNOW a\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section().errorText().empty(); }, kPatienceMs));
    EXPECT_TRUE(label("programError")->text().startsWith("Not read again (the program before plays on): "));
    EXPECT_EQ(section().player().state(), State::Driving);
    EXPECT_EQ(carrierPlayed(), 300.0);
    playFor(kBlock);
    EXPECT_NEAR(section().player().elapsedSeconds(), 60.1, 0.2);
}

// A refusal is an error, not one more line: coloured, with the style's
// error icon, and described as an error to a screen reader.
TEST_F(ProgramFilesTest, ARefusedFileShowsAsAnError) {
    EXPECT_FALSE(openAndWait(section(), write("bad.sbg", "nonsense\n")));
    QLabel* error = label("programError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_NE(error->palette().color(QPalette::WindowText), window().palette().color(QPalette::WindowText));
    QLabel* icon = label("programErrorIcon");
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(error->accessibleName(), "Program error");
    EXPECT_EQ(error->accessibleDescription(), "Error: " + error->text());
    ASSERT_TRUE(openAndWait(section(), write("good.sbg", kLow)));
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(error->accessibleDescription(), "");
}

// The person's soundscape: a file that does not open is refused with its
// name and nothing sounds of it; one that opens sounds under the controls
// at its level, in a mix program's bank in place of its -m file, and goes
// with None.
TEST_F(ProgramFilesTest, AChosenSoundscapePlaysUnderWhatSounds) {
    SoundscapeChoice& soundscape = section().soundscape();
    const std::string missing = path("no-such-rain.wav");
    soundscape.choose(missing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !soundscape.loading(); }, kPatienceMs));
    EXPECT_NE(section().errorText().find("cannot open " + missing), std::string::npos) << section().errorText();
    EXPECT_TRUE(label("programError")->text().startsWith("Soundscape not opened: "));
    EXPECT_FALSE(soundscape.source());

    const std::string rain = path("rain.wav");
    writeSineWav(rain, 220.0, 0.5);
    soundscape.choose(rain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !soundscape.loading(); }, kPatienceMs));
    ASSERT_TRUE(soundscape.source()) << section().errorText();
    EXPECT_EQ(label("soundscapeName")->text(), "rain.wav");
    EXPECT_EQ(section().errorText(), "");

    silenceTheControls();
    find<QSlider>("soundscapeLevel")->setValue(50);
    click("playButton");
    device.pump();  // ramped in over the first block
    const double sineRms = 0.5 / std::numbers::sqrt2;
    EXPECT_NEAR(rms(device.pump().samples), 0.5 * sineRms, 0.05 * sineRms) << "under the controls, at its level";

    ASSERT_TRUE(openAndWait(section(), write("mix.sbg", "a: mix/100\nNOW a\n")));
    click("stopButton");
    click("playButton");
    EXPECT_TRUE(section().player().driving());
    playFor(std::chrono::minutes(1));  // past the set's fade-in, faster than the file decodes
    auto* decoded = dynamic_cast<soundscape::SoundscapeSource*>(soundscape.source().get());
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoded->readyFrames() >= 2 * kBlockFrames; }, kPatienceMs));
    EXPECT_NEAR(rms(device.pump().samples), sineRms, 0.1 * sineRms) << "in the bank, at the program's mix level";

    click("soundscapeNone");
    EXPECT_FALSE(soundscape.source());
    EXPECT_EQ(label("soundscapeName")->text(), "No soundscape");
    device.pump();
    EXPECT_EQ(rms(device.pump().samples), 0.0) << "the mix program has nothing left to mix";
}

// Open… starts in the folder of the file opened last.
TEST_F(ProgramFilesTest, OpenStartsInTheFolderLastUsed) {
    ASSERT_TRUE(openAndWait(section(), write("here.sbg", kLow)));
    QString shownFolder;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    EXPECT_FALSE(section().chooseFile());
    EXPECT_EQ(shownFolder, QFileInfo(QString::fromStdString(path("here.sbg"))).absolutePath());
}
