#include "tests/desktop/PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testing_support {

namespace {

// Generous, for a machine under full load; the daemon usually answers at once.
constexpr auto kStartLimit = std::chrono::seconds(60);

// One line from `fd`, waiting at most `limit` in all; empty if none came.
std::string lineFrom(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return {};
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return {};
        text.append(chunk, std::size_t(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    if (makeDirectory()) startDaemon();
    if (ready()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_) daemon_->end(SIGTERM);
    daemon_.reset();
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

bool PrivateSessionBus::makeDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binaural-bus.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        problem_ = "cannot make a directory from " + pattern;
        return false;
    }
    directory_ = pattern;
    return true;
}

// The daemon prints its address once it listens: that line is the sign it is up.
void PrivateSessionBus::startDaemon() {
    int address[2];
    if (pipe2(address, O_CLOEXEC) != 0) {
        problem_ = "cannot make a pipe";
        return;
    }
    ChildOptions options;
    options.stdoutTo = address[1];
    options.stderrTo = ChildOptions::kCaptured;  // its complaints (an fd limit it may not raise) stay out of the test's
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{DBUS_DAEMON_PATH, "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + directory_ + "/bus", "--print-address=1"},
        options);
    close(address[1]);
    const std::string line = lineFrom(address[0], kStartLimit);
    close(address[0]);
    if (line.empty())
        problem_ = std::string(DBUS_DAEMON_PATH) + " printed no address within the limit";
    else
        address_ = line;
}

}  // namespace testing_support
