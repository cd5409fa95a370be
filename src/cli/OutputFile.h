#pragma once
// A file that appears under its name only when it is complete. The sound is
// written to a hidden temporary file beside the target (same directory, so
// the final rename is atomic); commit() makes it durable and renames it, and
// anything else — an error, the destructor, SIGINT, SIGTERM or SIGHUP —
// removes it. The target name is only ever passed to system calls, never to
// a shell, so any bytes in it are just a name.

#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Refuses an existing target unless replace; then creates the temporary
    // file. False with a message for the user in error().
    bool create(const std::string& target, bool replace);
    int fd() const { return fd_; }

    // Flushes to disk and renames onto the target. Without replace, a file
    // that appeared under the target name meanwhile is left alone.
    bool commit();
    void abandon();

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& message);

    std::string target_;
    std::string temporary_;
    bool replace_ = false;
    int fd_ = -1;
    std::string error_;
};
