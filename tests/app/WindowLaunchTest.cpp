// The application's launch end to end on the test device, through the
// toolkit's application main: it opens the window, wakes the controller, runs
// the event loop until the window is closed, saves the settings and stops the
// sound before anything is destroyed, and returns the loop's status.

#include "ApplicationMain.h"
#include "CapturedStderr.h"
#include "TestAudioDevice.h"
#include "WindowLaunch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TestAudioDevice device;
bool playedInTheWindow = false;

// Once the event loop runs: play, then close the window as a person would.
void pressPlayThenClose() {
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* play = window->findChild<QAbstractButton*>("playButton");
            if (!play) continue;
            play->click();
            playedInTheWindow = device.running();
            window->close();
        }
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(pressPlayThenClose)

TEST(WindowLaunch, RunsUntilTheWindowClosesAndStopsTheSoundOnTheWayOut) {
    const QTemporaryDir config;  // the settings remembered are the test's own
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    AudioHardwareInstallDriver(&device);
    char name[] = "binaural-beats";
    char* argv[] = {name, nullptr};
    int status = -1;
    testing_support::stderrOf([&] {
        status = toolkit::ApplicationMain(1, argv, kProgramName, [] { return launchWindow(nullptr); });
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(playedInTheWindow);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::RemoveIOProc), 1u);
    AudioHardwareInstallDriver(nullptr);
    // On the way out the settings were saved, the window's geometry with them.
    const QSettings saved(config.path() + "/binaural-beats/binaural-beats.conf", QSettings::IniFormat);
    EXPECT_FALSE(saved.value("window/geometry").toByteArray().isEmpty());
}
