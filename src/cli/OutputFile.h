#pragma once
// A file that appears under its name only when it is complete. The sound is
// written to an unnamed file in the target's folder (O_TMPFILE), which
// commit() makes durable and links into place; until then nothing is visible
// in the folder, and however the process ends — an error, any signal, even
// SIGKILL — the kernel frees what was written. Where the folder's file system
// cannot make unnamed files, a hidden temporary file beside the target stands
// in, renamed at commit and removed on an error, by the destructor, or on a
// signal that can be caught. The target name is only ever passed to system
// calls, never to a shell, so any bytes in it are just a name.

#include <string>

// A system error as the user reads it: a full disk says so.
std::string reasonInWords(int error);

class OutputFile {
public:
    // How the sound is kept until it is complete: unnamed where the file
    // system allows, or always under a hidden name.
    enum class Staging { unnamedWherePossible, hiddenName };

    OutputFile() = default;
    ~OutputFile();  // discards what was written unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Refuses a name the file system could never hold, and an existing
    // target unless replace; even then anything but a regular file (a
    // symbolic link included) is refused. Then creates the file to write.
    // False with a message for the user in error().
    bool create(const std::string& target, bool replace, Staging staging = Staging::unnamedWherePossible);
    int fd() const { return fd_; }
    bool unnamed() const { return unnamed_; }

    // Flushes to disk and puts the file under the target name. A replaced
    // file's permission bits are kept; a new file gets the umask's. Without
    // replace, a file that appeared under the target name meanwhile is left
    // alone.
    bool commit();
    void abandon();

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& message);
    bool createUnnamed(const std::string& directory);
    bool createHidden(const std::string& directory);
    bool linkUnnamed();
    bool renameHidden();

    std::string target_;
    std::string temporary_;  // the hidden name while one exists
    bool replace_ = false;
    bool unnamed_ = false;
    int fd_ = -1;
    std::string error_;
};
