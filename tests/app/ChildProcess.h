#pragma once
// A process a test starts, with one of its output streams read back through
// a pipe. It is ended by its own process id, never by name.

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts argv[0] with the given environment (NAME=value entries), its
    // `capturedFd` (1 or 2) sent into a pipe. started() tells whether it ran.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 int capturedFd);
    ~ChildProcess();  // ends it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Appends what the stream delivers within `wait` (or until it closes, or
    // `atMost` bytes are in `into`); false once the stream has closed.
    bool read(std::string& into, std::chrono::milliseconds wait, std::size_t atMost = std::string::npos);
    // Waits for the process to end after its stream closed; its exit status,
    // or -1 when a signal ended it.
    int waitForExit();
    // Ends a running process with SIGTERM; true if it was still running.
    bool terminate();

    // The current environment without the named variables.
    static std::vector<std::string> environmentWithout(const std::vector<std::string>& names);

private:
    int pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};
