#pragma once
// The renderer run as a real child process: fork and exec, no shell, so the
// arguments reach it byte for byte. Standard output and error come back
// through pipes, which a file-size limit on the child does not cut short.

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOptions {
    long long fileSizeLimit = -1;  // bytes, RLIMIT_FSIZE; -1 for none
    int stderrFd = -1;             // e.g. a terminal; -1 captures it
};

struct ChildResult {
    int exitCode = -1;  // -1 if it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Starts path with args (argv[1...]); SIGINT, SIGTERM, SIGHUP, SIGXFSZ and
// SIGPIPE start at their defaults but for SIGXFSZ under a file-size limit,
// which is ignored, so writes past the limit fail with EFBIG as on a full disk.
class Child {
public:
    Child(const std::string& path, const std::vector<std::string>& args, const ChildOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    ChildResult wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;  // pipes from the child's standard output and error
    int errFd_ = -1;
};

ChildResult runChild(const std::string& path, const std::vector<std::string>& args,
                     const ChildOptions& options = {});
