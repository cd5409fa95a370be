// The application's launch end to end on the test device, through the
// toolkit's application main: it names the application for the desktop,
// opens the framed window, wakes the controller, opens the program file the
// command line names, offers the unsaved work the last run left, opens the
// program editor on it from the File menu, runs the event loop until the
// window is closed (the editor left open), saves the settings and stops the
// sound before anything is destroyed, and returns the loop's status.

#include "platform/toolkit/ApplicationMain.h"
#include "tests/support/CapturedStderr.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "app/window/WindowLaunch.h"
#include "program/Drafts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TestAudioDevice device;
bool playedInTheWindow = false;
QString programShown;
QString titleWhilePlaying;
QString desktopName;
QString applicationName;
QString editorText;
bool editorShown = false;
bool draftOffered = false;

// File › Edit program… as a person chooses it.
void editProgram(QWidget& frame) {
    for (QAction* action : frame.findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_E)) action->trigger();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "programEditor") {
            editorShown = window->isVisible();
            editorText = window->findChild<QPlainTextEdit*>("sequenceText")->toPlainText();
        }
}

// Once the window shows and no program file is still being read (the
// section reads it off the window's thread), press Play, then close it.
void pressPlayThenClose() {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* play = window->findChild<QAbstractButton*>("playButton");
            if (!play || !window->isVisible() || window->findChild<QLabel*>("programLoading")->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            desktopName = QGuiApplication::desktopFileName();
            applicationName = QGuiApplication::applicationDisplayName();
            draftOffered = false;
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown->objectName() == "draftOffer" && shown->isVisible()) draftOffered = true;
            programShown = window->findChild<QComboBox*>("programChoice")->currentText();
            play->click();
            playedInTheWindow = device.running();
            titleWhilePlaying = window->windowTitle();
            editProgram(*window);
            window->close();  // as a person would
            return;
        }
    });
    poll->start(10);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(pressPlayThenClose)

namespace {

// Runs the application with `arguments` after its name; returns its status.
// No session bus: the desktop's sound menu never shows the test's window.
int launch(std::vector<std::string> arguments, std::string& printed) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/binaural/bus", 1);
    arguments.insert(arguments.begin(), "binaural-beats");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = -1;
    printed = testing_support::stderrOf([&] {
        status = toolkit::ApplicationMain(static_cast<int>(arguments.size()), argv.data(), kProgramName,
                                          [](const toolkit::Arguments& given) { return launchWindow(nullptr, given); });
    });
    return status;
}

}  // namespace

// Every launch here remembers its settings in a folder of the test's own.
class OwnConfigFolder : public ::testing::Test {
protected:
    OwnConfigFolder() {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_DATA_HOME", config.path().toUtf8());  // and its drafts
    }
    const QTemporaryDir config;
};

using WindowLaunch = OwnConfigFolder;

TEST_F(WindowLaunch, RunsUntilTheWindowClosesAndStopsTheSoundOnTheWayOut) {
    AudioHardwareInstallDriver(&device);
    std::string printed;
    EXPECT_EQ(launch({}, printed), 0);
    EXPECT_EQ(desktopName, "binaural-beats");
    EXPECT_EQ(applicationName, "Binaural Beats");
    EXPECT_TRUE(playedInTheWindow);
    EXPECT_EQ(titleWhilePlaying, "Playing \u2014 Binaural Beats");
    EXPECT_EQ(programShown, "None");
    EXPECT_FALSE(draftOffered);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::RemoveIOProc), 1u);
    AudioHardwareInstallDriver(nullptr);
    // On the way out the settings were saved, the window's geometry with them.
    const QSettings saved(config.path() + "/binaural-beats/binaural-beats.conf", QSettings::IniFormat);
    EXPECT_FALSE(saved.value("window/geometry").toByteArray().isEmpty());
}

// `binaural-beats FILE.sbg` opens the file in the Program section; a second
// file is named on standard error and left alone.
TEST_F(WindowLaunch, OpensTheProgramFileTheCommandLineNames) {
    AudioHardwareInstallDriver(&device);
    QTemporaryDir folder;
    const std::string path = folder.filePath("evening.sbg").toStdString();
    std::ofstream(path) << "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n";
    std::string printed;
    EXPECT_EQ(launch({path, "second.sbg"}, printed), 0);
    EXPECT_EQ(programShown, "evening.sbg");
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(editorText, "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n");
    EXPECT_NE(printed.find("binaural-beats: one program file at a time; not opened: second.sbg\n"), std::string::npos)
        << printed;
    AudioHardwareInstallDriver(nullptr);
}

// Unsaved work a run left behind is offered at the next launch.
TEST_F(WindowLaunch, OffersTheDraftTheLastRunLeft) {
    AudioHardwareInstallDriver(&device);
    ASSERT_EQ(program::DraftStore().save({program::DraftStore::newId(), "new", "a: pink/10\nNOW a\n", 1}), "");
    std::string printed;
    EXPECT_EQ(launch({}, printed), 0);
    EXPECT_TRUE(draftOffered);
    AudioHardwareInstallDriver(nullptr);
}
