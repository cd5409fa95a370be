#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment without the removed names, with the added entries.
std::vector<std::string> environmentFor(const ChildOptions& options) {
    std::vector<std::string> replaced = options.environmentRemoved;
    for (const std::string& entry : options.environmentAdded) replaced.push_back(nameOf(entry));
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e)
        if (std::find(replaced.begin(), replaced.end(), nameOf(*e)) == replaced.end()) kept.push_back(*e);
    kept.insert(kept.end(), options.environmentAdded.begin(), options.environmentAdded.end());
    return kept;
}

// A pipe for a captured stream; nothing to make for the others.
bool pipeIfCaptured(int to, int ends[2]) {
    return to != ChildOptions::kCaptured || pipe2(ends, O_CLOEXEC) == 0;
}

// The descriptor the child's stream becomes; -1 to keep the test's own.
int childEnd(int to, const int ends[2]) {
    if (to == ChildOptions::kCaptured) return ends[1];
    return to == ChildOptions::kInherited ? -1 : to;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int millisecondsUntil(Clock::time_point deadline, int atMost) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, atMost));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> args = argv, env = environmentFor(options);
    const std::vector<char*> argp = pointersTo(args), envp = pointersTo(env);
    const pid_t parent = getpid();
    const rlimit fileSize{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (in >= 0 && !args.empty() && pipeIfCaptured(options.stdoutTo, out) && pipeIfCaptured(options.stderrTo, err)) {
        const int childOut = childEnd(options.stdoutTo, out), childErr = childEnd(options.stderrTo, err);
        pid_ = fork();
        if (pid_ == 0) {
            // Dies with the test; and if the test is already gone, runs not at all.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            dup2(in, STDIN_FILENO);
            if (childOut >= 0) dup2(childOut, STDOUT_FILENO);
            if (childErr >= 0) dup2(childErr, STDERR_FILENO);
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) ::signal(s, SIG_DFL);
            if (options.fileSizeLimit >= 0) {
                setrlimit(RLIMIT_FSIZE, &fileSize);
                ::signal(SIGXFSZ, SIG_IGN);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
    }
    closeIfOpen(in);
    closeIfOpen(out[1]);
    closeIfOpen(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
    if (pid_ <= 0) {
        reaped_ = true;  // nothing runs
        closeStreams();
    }
}

ChildProcess::~ChildProcess() {
    end(SIGKILL);
    closeStreams();
}

bool ChildProcess::endsWithin(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (reap(false)) {
            while (readOutput(0)) {
            }
            return true;
        }
        const int left = millisecondsUntil(deadline, 50);
        if (left == 0) return false;
        if (!readOutput(left) && fds_[0] < 0 && fds_[1] < 0) poll(nullptr, 0, std::min(left, 5));
    }
}

bool ChildProcess::running() { return !reap(false); }

bool ChildProcess::signal(int number) {
    if (reap(false)) return false;
    return ::kill(pid_, number) == 0;
}

bool ChildProcess::end(int number) {
    if (!signal(number)) return false;
    reap(true);
    return true;
}

ChildResult ChildProcess::wait() {
    // Both pipes are read together, so neither can fill up and stall the child.
    while ((fds_[0] >= 0 || fds_[1] >= 0) && !reap(false)) readOutput(50);
    reap(true);
    while (readOutput(0)) {
    }
    ChildResult result;
    if (pid_ > 0 && WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
    if (pid_ > 0 && WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = std::move(texts_[0]);
    result.err = std::move(texts_[1]);
    closeStreams();
    return result;
}

// One read from each stream that has something within the timeout; true if
// one had. A stream is closed at its end.
bool ChildProcess::readOutput(int timeoutMs) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    if (poll(fds, 2, timeoutMs) <= 0) return false;  // an interruption counts as nothing yet
    for (int i = 0; i < 2; ++i) {
        if (fds_[i] < 0 || fds[i].revents == 0) continue;
        char chunk[8192];
        const ssize_t n = read(fds_[i], chunk, sizeof chunk);
        if (n > 0)
            texts_[i].append(chunk, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            closeIfOpen(fds_[i]);
    }
    return true;
}

// True once the child has ended and been reaped.
bool ChildProcess::reap(bool block) {
    while (!reaped_) {
        const pid_t got = waitpid(pid_, &status_, block ? 0 : WNOHANG);
        if (got == pid_) reaped_ = true;
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    return reaped_;
}

void ChildProcess::closeStreams() {
    closeIfOpen(fds_[0]);
    closeIfOpen(fds_[1]);
}

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildProcess child(argv, options);
    return child.wait();
}

}  // namespace testing_support
