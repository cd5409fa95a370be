#pragma once
// A program a test starts as a child process: fork and exec, no shell, so the
// arguments reach it byte for byte. Its standard input is /dev/null; its
// standard output and error each come back through a pipe, go where the
// test's own go, or into a descriptor the test gives (a terminal, say). It is
// ended by its own process id, never by name, and it dies with the thread
// that started it (start it from the test's own), so a test that crashes or
// times out leaves nothing running.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
    // Where an output stream goes: kCaptured, kInherited, or a descriptor.
    static constexpr int kCaptured = -1;
    static constexpr int kInherited = -2;

    std::vector<std::string> environmentRemoved;  // names taken out of the test's environment
    std::vector<std::string> environmentAdded;    // NAME=value, in place of any value the test has
    int stdoutTo = kCaptured;
    int stderrTo = kCaptured;
    // Bytes any file the child writes may reach (RLIMIT_FSIZE); -1 for no limit.
    // SIGXFSZ is then ignored, so a write past it fails with EFBIG as on a full
    // disk. The pipes of the captured streams are not cut short by it.
    long long fileSizeLimit = -1;
};

struct ChildResult {
    int exitCode = -1;  // -1 if it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    std::string out;    // what the captured streams delivered
    std::string err;
};

// SIGINT, SIGTERM, SIGHUP, SIGXFSZ and SIGPIPE start at their defaults in the
// child, and no signal is blocked.
class ChildProcess {
public:
    // argv[0] is the program's path, taken as it is (no PATH search). An
    // exec that fails ends the child with status 127.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();  // kills it (SIGKILL) if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads the captured streams until both have closed and the child has
    // ended, or until `limit` has passed; true if it ended within it.
    bool endsWithin(std::chrono::milliseconds limit);
    // False once it has ended (and is reaped); it may have been stopped.
    bool running();
    // Sends a signal and goes on; false if it has already ended.
    bool signal(int number);
    // Ends it with a signal and reaps it; false if it had already ended.
    bool end(int number);

    // Reads the captured streams to their ends and waits for the child to
    // end. A stream still held open by a process the child started is read
    // only as far as it was written when the child ended.
    ChildResult wait();

private:
    bool readOutput(int timeoutMs);
    bool reap(bool block);
    void closeStreams();

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // the pipes from the child's standard output and error
    std::string texts_[2];
    bool reaped_ = false;
    int status_ = 0;
};

// Starts the program and waits for it.
ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace testing_support
