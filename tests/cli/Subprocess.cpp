/*
 * Starts a program as a child process and collects what it prints and how it ended. The Child
 * constructor sets up the pipes and forks; wait() empties them through drain() and only then reaps
 * the child, turning its status into an exit code or a signal. Descriptors and pid go back to -1
 * once used up, which tells the destructor that nothing is left to close or kill.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads both pipes to their ends together, so neither can fill up and stall the child.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* texts[2] = {&out, &err};
    int open = 0;
    for (const pollfd& p : fds) open += p.fd >= 0;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has fd -1, which poll skips with revents 0. A hang-up without data
            // passes this test too, and the read of 0 bytes then closes that pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

Child::Child(const std::string& path, const std::vector<std::string>& args, const ChildOptions& options) {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> storage{path};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (options.stderrFd < 0 && pipe2(err, O_CLOEXEC) != 0) return;
    const int childErr = options.stderrFd >= 0 ? options.stderrFd : err[1];

    pid_ = fork();
    if (pid_ == 0) {
        // The copies dup2 makes lack close-on-exec, so 0, 1 and 2 survive execv while the pipes'
        // own descriptors close there.
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(childErr, STDERR_FILENO);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) signal(s, SIG_DFL);
        if (options.fileSizeLimit >= 0) {
            const rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across execv; a handler would be reset to the
            // default.
            signal(SIGXFSZ, SIG_IGN);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails; wait() then reports exit code 127.
        _exit(127);
    }
    close(in);
    // While the parent held a write end, read would never report the end of that pipe.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

Child::~Child() {
    // The test also keeps kill from getting -1, which addresses every process it may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

ChildResult Child::wait() {
    ChildResult result;
    // Emptying comes before waitpid, since a child blocked on a full pipe would never exit.
    drain(outFd_, errFd_, result.out, result.err);
    outFd_ = errFd_ = -1;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    pid_ = -1;
    return result;
}

ChildResult runChild(const std::string& path, const std::vector<std::string>& args, const ChildOptions& options) {
    Child child(path, args, options);
    return child.wait();
}
