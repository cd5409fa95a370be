#include "tests/support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace testing_support {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
// Generous, for a machine under full load; Xvfb usually answers within a second.
constexpr int kStartMilliseconds = 60000;

// What Xvfb writes to the descriptor once it takes connections: the display
// number and a newline.
std::string readDisplayNumber(int fd) {
    std::string number;
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, kStartMilliseconds) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    return c == '\n' ? number : "";
}

}  // namespace

bool VirtualDisplay::available() { return access(kXvfb, X_OK) == 0; }

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return;
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildOptions options;
    options.stdoutTo = told[1];
    options.stderrTo = quiet;
    // -noreset: by default the server resets as its last client leaves, and a
    // reset drops every connection still in its handshake. A test that polls
    // the display (xdotool, one connection per look) while the application
    // starts would now and then have the application's connection cut off.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kXvfb, "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"},
        options);
    close(told[1]);
    close(quiet);
    const std::string number = server_->started() ? readDisplayNumber(told[0]) : "";
    close(told[0]);
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (server_) server_->end(SIGTERM);
}

}  // namespace testing_support
