// The application as a person launches it: without a display, with a
// display that cannot be reached, and on a display without a sound server.

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool stillRunning;  // after the wait, when it was then ended
    int status;         // exit status, -1 after a signal
    std::string printed;  // standard error
};

// A configuration folder of the launch's own, so the settings the
// application remembers are never the user's; gone with the launch.
class ConfigFolder {
public:
    ConfigFolder() {
        const std::filesystem::path base = std::filesystem::temp_directory_path() / "binaural-config.XXXXXX";
        std::string pattern = base.string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ConfigFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts the application in the test's environment without its display
// variables and with `extra` in place of what it names, gives it `wait` to
// finish, and ends it if it has not. It finds no session bus: the desktop's
// sound menu never shows it.
Outcome launch(const std::vector<std::string>& extra, std::chrono::milliseconds wait) {
    const ConfigFolder config;
    testing_support::ChildOptions options;
    options.environmentRemoved = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.environmentAdded = extra;
    options.environmentAdded.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/binaural/bus");
    options.environmentAdded.push_back("XDG_CONFIG_HOME=" + config.path());
    options.stdoutTo = testing_support::ChildOptions::kInherited;
    testing_support::ChildProcess app({BINAURAL_APP_PATH}, options);
    if (!app.started()) return {false, -1, ""};
    const bool stillRunning = !app.endsWithin(wait) && app.end(SIGTERM);
    const testing_support::ChildResult run = app.wait();
    return {stillRunning, run.exitCode, run.err};
}

}  // namespace

TEST(Launch, WithoutADisplayPrintsOneLineAndFails) {
    const Outcome run = launch({}, 20s);
    EXPECT_FALSE(run.stillRunning);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed,
              "binaural-beats: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}

// The line names the display; Qt's own reason follows on a second line.
TEST(Launch, WithAnUnreachableDisplaySaysWhyAndFailsWithoutACrash) {
    const Outcome run = launch({"DISPLAY=:977"}, 20s);
    EXPECT_FALSE(run.stillRunning);
    EXPECT_EQ(run.status, 1);
    const std::string line = "binaural-beats: cannot open the window on the display \":977\"\n";
    EXPECT_EQ(run.printed.substr(0, line.size()), line);
    const std::string reason = run.printed.substr(std::min(line.size(), run.printed.size()));
    EXPECT_EQ(reason.rfind("binaural-beats: Qt said: ", 0), 0u) << run.printed;
    EXPECT_NE(reason.find("could not connect to display :977"), std::string::npos) << run.printed;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << run.printed;
}

// No sound system answers: the window opens all the same, and setup's one
// diagnostic line is all that is printed ('stop': no output device).
TEST(Launch, WithoutASoundServerOpensTheWindowAndPrintsTheDiagnosticLine) {
    const Outcome run = launch({"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false",
                                "PULSE_SERVER=unix:/nonexistent/binaural/native", "ALSA_CONFIG_PATH=/dev/null",
                                "JACK_DEFAULT_SERVER=binaural-no-such-server", "JACK_NO_START_SERVER=1"},
                               1500ms);
    EXPECT_TRUE(run.stillRunning);
    EXPECT_EQ(run.printed, "get kAudioHardwarePropertyDefaultOutputDevice error 1937010544\n");
}
