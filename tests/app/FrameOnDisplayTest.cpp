// The framed window on a real X server (Xvfb) at the sizes and scalings of
// small laptop screens: it opens, and may shrink, within the screen less
// 70 px for a title bar and a desktop panel, and at its smallest nothing it
// shows is cut short. And the application, launched on such a display, ends
// when Ctrl+Q is typed into its window, playing or not.

#include "tests/support/ChildProcess.h"
#include "tests/support/RowName.h"
#include "tests/soundcheck/SoundServer.h"
#include "tests/support/VirtualDisplay.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::VirtualDisplay;

namespace {

constexpr int kTitleBarAndPanel = 70;

struct Size {
    int width = 0;
    int height = 0;
};

// A sanitizer's options as the test has them, with a suppression file after.
std::string suppressing(const char* variable, const char* file) {
    const char* given = std::getenv(variable);
    return std::string(variable) + "=" + (given && *given ? std::string(given) + ":" : "") + "suppressions=" + file;
}

// The options of a child on `display`, with the test's own scaling variables
// replaced by `scaling`, in the locale `locale` whatever the test was given.
// Under the sanitizers, what the X11 libraries do that is not ours is passed
// over.
ChildOptions onDisplay(const std::string& display, const std::string& scaling, const std::string& locale) {
    ChildOptions options;
    options.environmentRemoved = {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS",
                                  "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI",
                                  "LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC"};
    options.environmentAdded = {"DISPLAY=" + display,
                                "QT_QPA_PLATFORM=xcb",
                                "QT_LOGGING_RULES=default.warning=false",
                                "LC_ALL=" + locale,
                                scaling,
                                suppressing("ASAN_OPTIONS", BINAURAL_XCB_ASAN_SUPPRESSIONS),
                                suppressing("LSAN_OPTIONS", BINAURAL_XCB_LSAN_SUPPRESSIONS)};
    return options;
}

// The application and its probe run in the C locale, as a fresh login with no
// LANG runs them; the X tools in a UTF-8 one, so they pass titles on whole.
constexpr const char* kApplicationLocale = "C";
constexpr const char* kToolLocale = "C.UTF-8";

struct ProbeSays {
    Size screen;
    std::map<std::string, Size> frames;  // opened, minimum, then one a program
    std::string trouble;                 // a line a widget cut short or a panel cut off
};

ProbeSays parse(const std::string& printed) {
    ProbeSays says;
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what, state;
        words >> what;
        if (what == "screen") words >> says.screen.width >> says.screen.height;
        else if (what == "frame" && words >> state) words >> says.frames[state].width >> says.frames[state].height;
        else says.trouble += line + "\n";
    }
    return says;
}

struct Screen {
    std::string name;
    std::string xvfbScreen;
    std::string scaling;
};

class FrameOnScreen : public ::testing::TestWithParam<Screen> {};

}  // namespace

// As it opens, at its smallest, and with each built-in program's details
// shown; where the panel is cut off, it scrolls.
TEST_P(FrameOnScreen, FitsWithRoomForATitleBarAndAPanelAndCutsNothingShort) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb; scripts/install-deps.sh test installs it";
    VirtualDisplay display(GetParam().xvfbScreen);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

    ChildProcess probe({BINAURAL_FRAME_PROBE_PATH}, onDisplay(display.name(), GetParam().scaling, kApplicationLocale));
    ASSERT_TRUE(probe.endsWithin(120s)) << "the probe hung";
    const testing_support::ChildResult run = probe.wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProbeSays says = parse(run.out);
    ASSERT_GT(says.screen.height, 0) << run.out;
    ASSERT_GE(says.frames.size(), 3u) << run.out;

    for (const auto& [state, frame] : says.frames) {
        SCOPED_TRACE(state);
        EXPECT_LE(frame.width, says.screen.width);
        EXPECT_LE(frame.height + kTitleBarAndPanel, says.screen.height);
    }
    EXPECT_EQ(says.trouble, "");
}

INSTANTIATE_TEST_SUITE_P(
    Laptops, FrameOnScreen,
    ::testing::Values(Screen{"At1366x768Scaled125", "1366x768x24", "QT_SCALE_FACTOR=1.25"},
                      Screen{"At1280x800Fonts144Dpi", "1280x800x24", "QT_FONT_DPI=144"},
                      Screen{"At1024x768", "1024x768x24", "QT_SCALE_FACTOR=1"}),
    testing_support::RowName());

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Generous: under a full machine and a sanitizer a start can take many
// seconds; a test that passes never waits this long.
constexpr auto kPatience = 60s;

// xdotool on the display; what it printed, empty when it failed or hung.
std::string xdotool(const std::string& display, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kXdotool);
    ChildProcess tool(arguments, onDisplay(display, "QT_SCALE_FACTOR=1", kToolLocale));
    if (!tool.endsWithin(kPatience)) return "";
    const testing_support::ChildResult run = tool.wait();
    return run.exitCode == 0 ? run.out : "";
}

// The first visible window titled exactly `title`, once there is one. The
// search reads the ICCCM name, which Qt writes in the application's locale,
// so only an ASCII title is looked for this way.
std::string windowTitled(const std::string& display, const std::string& title) {
    const std::string found = xdotool(display, {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    return found.substr(0, found.find('\n'));
}

// The window's title as a desktop shows it (_NET_WM_NAME, always UTF-8),
// once it reads `title`; what it last read when the deadline passed.
std::string titleOnceItReads(const std::string& display, const std::string& window, const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string read;
    for (;;) {
        read = xdotool(display, {"getwindowname", window});
        if (!read.empty() && read.back() == '\n') read.pop_back();
        if (read == title || std::chrono::steady_clock::now() > deadline) return read;
        usleep(50'000);
    }
}

struct Quitting {
    std::string name;
    std::vector<std::string> keysFirst;  // typed before Ctrl+Q
    std::string titleThen;               // what the title says once they were
};

class QuitOnDisplay : public ::testing::TestWithParam<Quitting> {};

}  // namespace

TEST_P(QuitOnDisplay, CtrlQTypedInTheWindowEndsTheApplication) {
    if (!VirtualDisplay::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb or xdotool; scripts/install-deps.sh test installs them";
    if (!GetParam().keysFirst.empty() && !soundServerReachable())
        GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
    VirtualDisplay display("1280x800x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

    ChildProcess app({BINAURAL_APP_PATH}, onDisplay(display.name(), "QT_SCALE_FACTOR=1", kApplicationLocale));
    const std::string window = windowTitled(display.name(), "Binaural Beats");
    ASSERT_FALSE(window.empty()) << "no window";
    for (const std::string& keys : GetParam().keysFirst) xdotool(display.name(), {"key", "--window", window, keys});
    ASSERT_EQ(titleOnceItReads(display.name(), window, GetParam().titleThen), GetParam().titleThen);

    xdotool(display.name(), {"key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(app.endsWithin(kPatience)) << "still running";
    EXPECT_EQ(app.wait().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Application, QuitOnDisplay,
    ::testing::Values(Quitting{"Idle", {}, "Binaural Beats"},
                      Quitting{"Playing", {"alt+p"}, "Playing \u2014 Binaural Beats"}),
    testing_support::RowName());
