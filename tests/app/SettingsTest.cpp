// The settings the window remembers, in a configuration folder of the test's
// own (XDG_CONFIG_HOME in a temporary folder, so nothing of the user's is
// read or written): what one run leaves the next finds in its controls and
// hands the engine at the wake-up; a file with bad values, or no file worth
// the name, falls back key by key to the window's own values.

#include "app/window/ProgramSection.h"
#include "platform/toolkit/QtControls.h"
#include "tests/support/SetupLines.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/SineWav.h"
#include "tests/app/WindowFixture.h"
#include "app/window/WindowLaunch.h"
#include "app/window/WindowSettings.h"
#include "program/UserPrograms.h"
#include "tests/desktop/HangGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using toolkit::QtValueControl;

namespace {

// One configuration folder for the process, before Qt first looks for it.
const QTemporaryDir& configFolder() {
    static const QTemporaryDir folder;
    static const bool pointed = qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    EXPECT_TRUE(pointed && folder.isValid());
    return folder;
}

QString settingsPath() {
    return configFolder().path() + "/" + WindowSettings::kOrganisation + "/" + WindowSettings::kApplication + ".conf";
}

void writeSettingsFile(const QByteArray& contents) {
    QDir().mkpath(configFolder().path() + "/" + WindowSettings::kOrganisation);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

class SettingsTest : public WindowTest {
protected:
    SettingsTest() { QFile::remove(settingsPath()); }

    double valueOf(const std::string& name) {
        QSlider* s = slider(name);
        return QtValueControl::valueAt(*s, s->value());
    }

    // What the window description gives each control, before any restore.
    struct Described {
        double carrier = 200.0, offset = 10.0, loudness = 1.5;
        double carrierTwo = 150.0, offsetTwo = 6.0, loudnessTwo = 1.0;
        double noise = 3.0;
        int minutes = 30;
    };

    // A new panel, as the next launch makes it from the settings saved.
    bool relaunch() {
        panel.reset();
        std::vector<std::string> problems;
        panel = ControlPanel::load(problems, meterLevels);
        return panel != nullptr;
    }
};

}  // namespace

TEST_F(SettingsTest, TheFileIsTheTestsOwn) {
    WindowSettings settings;
    EXPECT_EQ(settings.fileName(), settingsPath());
}

// Without a file the window is as described, and the wake-up prints and
// sends what it always does.
TEST_F(SettingsTest, WithoutAFileTheWindowIsAsDescribed) {
    WindowSettings settings;
    const std::string printed = stderrOf([&] { wakeRemembering(*panel, settings); });
    EXPECT_EQ(printed, testing_support::setupLines(4096, 44100));
    const Described d;
    EXPECT_EQ(valueOf("freqControl"), d.carrier);
    EXPECT_EQ(engine().carry.load(), d.carrier);
    EXPECT_EQ(minutesField()->value(), d.minutes);
}

// What a person set in one run is in the next run's controls, the engine
// gets it at the wake-up, and the window opens where it was.
TEST_F(SettingsTest, WhatOneRunSetsTheNextFindsAndHandsTheEngine) {
    const QSize placed = window().minimumSizeHint().expandedTo(window().minimumSize()) + QSize(40, 30);
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        slider("freqControl")->setValue(4321);
        slider("panControlTwo")->setValue(-125);
        slider("ampControlTwo")->setValue(275);
        slider("noiseControl")->setValue(0);
        type(minutesField(), "45");
        window().setGeometry(QRect(QPoint(40, 50), placed));
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    const std::string printed = stderrOf([&] { wakeRemembering(*panel, settings); });
    EXPECT_EQ(printed, testing_support::setupLines(4096, 44100));
    EXPECT_EQ(valueOf("freqControl"), 432.1);
    EXPECT_EQ(field("freqField")->value(), 432.1);
    EXPECT_EQ(engine().carry.load(), 432.1);
    EXPECT_EQ(engine().panTwo.load(), -12.5);
    EXPECT_EQ(engine().ampTwo.load(), 0.275);
    EXPECT_EQ(engine().volume.load(), 0.0);
    EXPECT_EQ(engine().amp.load(), 0.15);  // untouched ones as described
    EXPECT_EQ(minutesField()->value(), 45);
    EXPECT_EQ(window().geometry().size(), placed);
    EXPECT_EQ(find<QLabel>("earsReadout")->text(),
              "left ear 437.10 Hz \u00b7 right ear 427.10 Hz");  // the read-outs follow
}

// Each key on its own: the good ones are restored, each bad one leaves its
// control as described.
TEST_F(SettingsTest, ABadValueFallsBackForItsKeyAlone) {
    writeSettingsFile("[voiceOne]\n"
                      "carrier=abc\n"      // not a number
                      "offset=99\n"        // beyond the offset's range
                      "loudness=2.5\n"     // fine
                      "[voiceTwo]\n"
                      "carrier=nan\n"
                      "offset=-12.5\n"     // fine
                      "loudness=true\n"    // wrong kind
                      "[noise]\n"
                      "level=1e308\n"
                      "[sleepTimer]\n"
                      "minutes=1.5\n"      // not whole
                      "fadeOut=maybe\n"
                      "[program]\n"
                      "last=a, b, c\n"     // read back as a list, not a text
                      "[window]\n"
                      "geometry=@ByteArray(garbage)\n");
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    const Described d;
    EXPECT_EQ(valueOf("freqControl"), d.carrier);
    EXPECT_EQ(valueOf("panControl"), d.offset);
    EXPECT_EQ(valueOf("ampControl"), 2.5);
    EXPECT_EQ(valueOf("freqControlTwo"), d.carrierTwo);
    EXPECT_EQ(valueOf("panControlTwo"), -12.5);
    EXPECT_EQ(valueOf("ampControlTwo"), d.loudnessTwo);
    EXPECT_EQ(valueOf("noiseControl"), d.noise);
    EXPECT_EQ(minutesField()->value(), d.minutes);
    EXPECT_TRUE(find<QCheckBox>("fadeOutCheck")->isChecked());
    EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "None");
    EXPECT_EQ(engine().amp.load(), 0.25);
    EXPECT_EQ(engine().carry.load(), d.carrier);
    EXPECT_TRUE(window().isVisible());
}

struct Ruin {
    std::string name;
    QByteArray contents;
};

class RuinedFileTest : public SettingsTest, public ::testing::WithParamInterface<Ruin> {};

// No file worth the name: the window is as described, and exit writes a
// good one in its place.
TEST_P(RuinedFileTest, LeavesTheWindowAsDescribedAndExitWritesAGoodFile) {
    writeSettingsFile(GetParam().contents);
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        const Described d;
        EXPECT_EQ(valueOf("freqControl"), d.carrier);
        EXPECT_EQ(valueOf("noiseControl"), d.noise);
        EXPECT_EQ(minutesField()->value(), d.minutes);
        slider("ampControl")->setValue(320);
        settings.saveAtExit(window());
    }
    WindowSettings again;
    EXPECT_EQ(again.value("voiceOne/loudness", window()).toDouble(), 3.2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RuinedFileTest,
    ::testing::Values(Ruin{"Empty", ""}, Ruin{"BinaryNoise", QByteArray("\x00\xff\xfe[\x01=\x02\n\x7f", 10)},
                      Ruin{"OnlySections", "[voiceOne]\n[voiceTwo\n]]]\n"},
                      Ruin{"KeysWithoutValues", "[voiceOne]\ncarrier\noffset=\nloudness==\n"},
                      Ruin{"AVeryLongLine", "[voiceOne]\ncarrier=" + QByteArray((1 << 20) - 64, '9') + "\n"}),
    RowName());

namespace {

struct OddFile {
    std::string name;
    bool fifo;
    int bytes;  // a regular file's, its first key loudness=2.5
    bool used;  // read at the start and written at exit
};

const OddFile kOddFiles[] = {
    {"Fifo", true, 0, false},
    {"OverAMebibyte", false, (1 << 20) + 1, false},
    {"AtAMebibyte", false, 1 << 20, true},
};

// The settings of `bytes`: one key, then comment lines.
QByteArray paddedSettings(int bytes) {
    QByteArray contents = "[voiceOne]\nloudness=2.5\n";
    while (contents.size() < bytes) contents += QByteArray(std::min<qsizetype>(80, bytes - contents.size()), ';') + "\n";
    contents.truncate(bytes);
    return contents;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OddFileTest : public SettingsTest, public ::testing::WithParamInterface<OddFile> {};

}  // namespace

// Only a regular file of at most 1 MiB is the window's: a FIFO would hold the
// start until someone wrote to it, a huge file the exit. Anything else is left
// exactly as it was, and the window starts as described.
TEST_P(OddFileTest, IsReadOnlyWhenARegularFileOfAtMostAMebibyte) {
    const OddFile& c = GetParam();
    const testing_support::HangGuard guard(std::chrono::seconds(60), "the settings of " + c.name);
    if (c.fifo) {
        QDir().mkpath(configFolder().path() + "/" + WindowSettings::kOrganisation);
        ASSERT_EQ(mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
    } else {
        writeSettingsFile(paddedSettings(c.bytes));
    }
    const QByteArray before = c.fifo ? QByteArray() : contentsOf(settingsPath());
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        EXPECT_EQ(valueOf("ampControl"), c.used ? 2.5 : Described().loudness);
        slider("ampControl")->setValue(320);
        EXPECT_EQ(settings.value("voiceOne/loudness", window()).toDouble(), 3.2);  // within the run, all the same
        settings.saveAtExit(window());
    }
    if (c.used) {
        EXPECT_EQ(WindowSettings().value("voiceOne/loudness", window()).toDouble(), 3.2);
    } else if (c.fifo) {
        struct stat entry {};
        EXPECT_TRUE(lstat(QFile::encodeName(settingsPath()).constData(), &entry) == 0 && S_ISFIFO(entry.st_mode));
    } else {
        EXPECT_EQ(contentsOf(settingsPath()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OddFileTest, ::testing::ValuesIn(kOddFiles), RowName());

// The minutes are remembered as a person enters them, not as the sleep
// timer counts them down.
TEST_F(SettingsTest, TheMinutesAreThoseEnteredNotTheCountdown) {
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        type(minutesField(), "10");
        click("startTrigger");
        timers.advance(3min);
        ASSERT_EQ(minutesField()->value(), 7);
        settings.saveAtExit(window());
    }
    WindowSettings again;
    EXPECT_EQ(again.value("sleepTimer/minutes", window()), QVariant(10));
}

// Started by its shortcut, the field keeps the focus while it counts down
// to the end; leaving it then still leaves the minutes entered, and the
// next run offers them rather than 0.
TEST_F(SettingsTest, AFinishedTimerStillOffersTheMinutesEntered) {
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        type(minutesField(), "2");
        pressAlt(Qt::Key_T);
        timers.advance(2min);
        ASSERT_EQ(minutesField()->value(), 0);
        ASSERT_TRUE(minutesField()->hasFocus());
        button("playButton")->setFocus();
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_EQ(minutesField()->value(), 2);
}

// What a program sets while it plays is not the person's: the value
// controls remembered are those from before Play.
TEST_F(SettingsTest, WhatAProgramSetsIsNotRemembered) {
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        slider("freqControl")->setValue(3000);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));  // the controls show a program only when seen
        find<QComboBox>("programChoice")->setCurrentIndex(1);
        click("playButton");
        timers.advance(3min);
        ASSERT_TRUE(panel->programs().player().driving());
        ASSERT_NE(valueOf("freqControl"), 300.0) << "the carrier shows the program's";
        settings.saveAtExit(window());
    }
    WindowSettings again;
    EXPECT_EQ(again.value("voiceOne/carrier", window()).toDouble(), 300.0);
}

// The fade-out option and the program chosen come back with the window; a
// key the table does not have is neither kept nor read.
TEST_F(SettingsTest, TheFadeOutOptionAndTheProgramChosenComeBack) {
    QString chosen;
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        ASSERT_TRUE(find<QCheckBox>("fadeOutCheck")->isChecked());
        find<QCheckBox>("fadeOutCheck")->click();
        auto* programs = find<QComboBox>("programChoice");
        programs->setCurrentIndex(2);
        chosen = programs->currentText();
        settings.setValue("no/such/key", 1);
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_FALSE(find<QCheckBox>("fadeOutCheck")->isChecked());
    EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), chosen);
    EXPECT_EQ(settings.value("sleepTimer/fadeOut", window()), QVariant(false));
    EXPECT_FALSE(settings.value("no/such/key", window()).isValid());
}

// The last eight files opened, most recent first and each once, the folder
// last used and the file then chosen come back with the window; a built-in
// chosen since takes the file's place at the next launch.
TEST_F(SettingsTest, TheFilesOpenedLastComeBackAndTheChosenOneIsOpenedAgain) {
    QTemporaryDir folder;
    const auto file = [&](int n) { return folder.filePath(QString("p%1.sbg").arg(n)); };
    QStringList expected;
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 3}) {
            std::ofstream(file(n).toStdString()) << "a: pink/20 " << 200 + n << "+10/20\nNOW a\n";
            ASSERT_TRUE(openAndWait(panel->programs(), file(n).toStdString()));
        }
        expected = {file(3), file(8), file(7), file(6), file(5), file(4), file(2), file(1)};
        EXPECT_EQ(panel->programs().recentFiles(), expected);
        EXPECT_EQ(panel->programs().files().lastFolder(), QFileInfo(file(0)).absolutePath());
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->programs().loadingFile(); }, 60'000));
        EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "p3.sbg");
        EXPECT_EQ(panel->programs().player().program()->soundAt(0).voices[0].carrierHz, 203.0);
        EXPECT_EQ(panel->programs().recentFiles(), expected);
        EXPECT_EQ(panel->programs().files().lastFolder(), QFileInfo(file(0)).absolutePath());
        find<QComboBox>("programChoice")->setCurrentIndex(2);
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_FALSE(panel->programs().loadingFile());
    EXPECT_EQ(find<QComboBox>("programChoice")->currentIndex(), 2);
}

// The file open at the last run's end, gone since: the section says so and
// None is chosen, and the next run does not look for it again.
TEST_F(SettingsTest, AFileGoneSinceTheLastRunIsSaidAndNoneIsChosen) {
    writeSettingsFile("[program]\nlast=gone.sbg\nfile=/nonexistent/binaural/gone.sbg\n");
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->programs().loadingFile(); }, 60'000));
        EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "None");
        const QString said = find<QLabel>("programError")->text();
        EXPECT_TRUE(said.startsWith("The program file open last time is gone, so None is chosen: ")) << said.toStdString();
        EXPECT_TRUE(said.contains("/nonexistent/binaural/gone.sbg"));
        settings.saveAtExit(window());
    }
    WindowSettings again;
    EXPECT_EQ(again.value("program/file", window()).toString(), "");
}

// The soundscape chosen and its level come back, opened again.
TEST_F(SettingsTest, TheSoundscapeAndItsLevelComeBack) {
    QTemporaryDir folder;
    const std::string rain = folder.filePath("rain.wav").toStdString();
    writeSineWav(rain, 220.0, 0.5);
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        panel->programs().soundscape().choose(rain);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->programs().soundscape().source() != nullptr; }, 60'000));
        find<QSlider>("soundscapeLevel")->setValue(30);
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    SoundscapeChoice& soundscape = panel->programs().soundscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !soundscape.loading(); }, 60'000));
    EXPECT_TRUE(soundscape.source());
    EXPECT_EQ(soundscape.path(), rain);
    EXPECT_EQ(soundscape.level(), 0.3);
    EXPECT_EQ(find<QLabel>("soundscapeName")->text(), "rain.wav");
}

struct FadeFile {
    std::string name;
    QByteArray sleepTimer;  // the [sleepTimer] section's lines
    bool on;
    int minutes;
};

class FadeFileTest : public SettingsTest, public ::testing::WithParamInterface<FadeFile> {};

// A file from before the fade had lengths says only on or off: on is the
// 1-minute fade. A length that is not one of the choices leaves 1 minute.
TEST_P(FadeFileTest, TheFadeComesBackAsItsLengthOrOff) {
    writeSettingsFile("[sleepTimer]\n" + GetParam().sleepTimer);
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_EQ(find<QCheckBox>("fadeOutCheck")->isChecked(), GetParam().on);
    EXPECT_EQ(find<QComboBox>("fadeLength")->isEnabled(), GetParam().on);
    EXPECT_EQ(find<QComboBox>("fadeLength")->currentData().toInt(), GetParam().minutes);
}

INSTANTIATE_TEST_SUITE_P(Files, FadeFileTest,
                         ::testing::Values(FadeFile{"OldOn", "fadeOut=true\n", true, 1},
                                           FadeFile{"OldOff", "fadeOut=false\n", false, 1},
                                           FadeFile{"Length", "fadeOut=true\nfadeMinutes=15\n", true, 15},
                                           FadeFile{"OffKeepsItsLength", "fadeOut=false\nfadeMinutes=30\n", false, 30},
                                           FadeFile{"NotAChoice", "fadeOut=true\nfadeMinutes=7\n", true, 1}),
                         RowName());

// The length chosen in one run is the next run's.
TEST_F(SettingsTest, TheFadeLengthChosenComesBack) {
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        auto* lengths = find<QComboBox>("fadeLength");
        lengths->setCurrentIndex(lengths->findData(10));
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_EQ(find<QComboBox>("fadeLength")->currentData().toInt(), 10);
    EXPECT_EQ(settings.value("sleepTimer/fadeMinutes", window()), QVariant(10));
}

// One of the person's own programs comes back by its name, as long as it is
// still theirs to choose; once its file has gone the choice starts at None.
TEST_F(SettingsTest, TheirOwnProgramChosenComesBackWhileItIsThere) {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    std::string error;
    const program::UserPrograms mine(program::userProgramsFolder());
    ASSERT_TRUE(mine.save("calm", "a: 200+4/20\nNOW a\n", error)) << error;
    ASSERT_TRUE(relaunch());
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        auto* programs = find<QComboBox>("programChoice");
        programs->setCurrentIndex(programs->findText("calm"));
        settings.saveAtExit(window());
    }
    ASSERT_TRUE(relaunch());
    {
        WindowSettings settings;
        wakeRemembering(*panel, settings);
        EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "calm");
        ASSERT_NE(panel->programs().player().program(), nullptr);
    }
    ASSERT_TRUE(mine.remove("calm", error)) << error;
    ASSERT_TRUE(relaunch());
    WindowSettings settings;
    wakeRemembering(*panel, settings);
    EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "None");
}
