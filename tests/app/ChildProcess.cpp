/*
 * Starts a child with one output stream redirected into a pipe, collects what it writes in timed
 * slices, and reaps it exactly once. The constructor leaves the pipe's read end in fd_, which
 * read() drains. waitForExit() and terminate() share pid_, reaped_ and status_, so whichever
 * collects the child first settles its status for the other.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers reach into the given strings, so these must outlive the array and stay unchanged.
// The closing null is the end mark exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, int capturedFd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = argv, env = environment;
    auto argp = pointersTo(args);
    auto envp = pointersTo(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], capturedFd);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, the pipe would never report end of file and read()
    // could not return false.
    close(ends[1]);
    fd_ = ends[0];
}

ChildProcess::~ChildProcess() {
    terminate();
    if (fd_ >= 0) close(fd_);
}

bool ChildProcess::read(std::string& into, std::chrono::milliseconds wait, std::size_t atMost) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[8192];
    while (into.size() < atMost) {
        // Rounded up, so a remaining 0.4 ms polls for 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return true;
        const std::size_t room = atMost == std::string::npos ? sizeof buffer : std::min(sizeof buffer, atMost - into.size());
        const ssize_t n = ::read(fd_, buffer, room);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int ChildProcess::waitForExit() {
    if (!reaped_ && pid_ > 0) reaped_ = waitpid(pid_, &status_, 0) == pid_;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool ChildProcess::terminate() {
    if (reaped_ || pid_ <= 0) return false;
    // A child that has already ended is only collected here, its status kept for waitForExit().
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    kill(pid_, SIGTERM);
    reaped_ = waitpid(pid_, &status_, 0) == pid_;
    return true;
}

std::vector<std::string> ChildProcess::environmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool named = false;
        // Matching with the equals sign at position 0 drops LANG=C for LANG but keeps LANGUAGE=de.
        for (const std::string& name : names) named = named || entry.rfind(name + "=", 0) == 0;
        if (!named) kept.push_back(entry);
    }
    return kept;
}
