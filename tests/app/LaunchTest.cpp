// The application as a person launches it: without a display, with a
// display that cannot be reached, and on a display without a sound server.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    bool stillRunning = false;  // after the wait, when it was then ended
    bool exited = false;
    int status = -1;
    std::string printed;  // standard error
};

// The current environment without the display variables, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool display = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "QT_LOGGING_RULES="})
            display = display || entry.rfind(name, 0) == 0;
        if (!display) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts the application, gives it `wait` to finish, ends it (by its process
// id) if it has not, and reports what it printed on standard error.
Outcome launch(const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds wait) {
    std::vector<std::string> env = environmentWith(extraEnvironment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char path[] = BINAURAL_APP_PATH;
    char* argv[] = {path, nullptr};

    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    Outcome outcome;
    if (spawned != 0) {
        close(err[0]);
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    bool closed = false;  // standard error closes as the process ends
    while (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{err[0], POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        closed = n <= 0;
        if (n > 0) outcome.printed.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (closed) {
        waitpid(pid, &status, 0);
    } else if (waitpid(pid, &status, WNOHANG) == 0) {
        outcome.stillRunning = true;
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    close(err[0]);
    outcome.exited = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace

TEST(Launch, WithoutADisplayPrintsOneLineAndFails) {
    const Outcome run = launch({}, std::chrono::seconds(20));
    EXPECT_FALSE(run.stillRunning);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed,
              "binaural-beats: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}

TEST(Launch, WithAnUnreachableDisplayPrintsOneLineAndFailsWithoutACrash) {
    const Outcome run = launch({"DISPLAY=:977"}, std::chrono::seconds(20));
    EXPECT_FALSE(run.stillRunning);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed, "binaural-beats: cannot open the window on the display \":977\"\n");
}

// No sound server: the window opens all the same, and setup's one diagnostic
// line is all that is printed.
TEST(Launch, WithoutASoundServerOpensTheWindowAndPrintsTheDiagnosticLine) {
    const Outcome run = launch({"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=default.warning=false",
                                "PULSE_SERVER=unix:/nonexistent/binaural-test-socket"},
                               std::chrono::milliseconds(1500));
    EXPECT_TRUE(run.stillRunning);
    EXPECT_TRUE(std::regex_match(run.printed, std::regex("get kAudio[A-Za-z]+ error -?[0-9]+\n"))) << run.printed;
}
