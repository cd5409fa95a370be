#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What the signal handler removes. Written only with the signals blocked.
char pendingTemporary[PATH_MAX];
volatile sig_atomic_t havePendingTemporary = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: unlink, then die of the same signal as without us.
extern "C" void removeTemporaryAndDie(int signal) {
    if (havePendingTemporary) unlink(pendingTemporary);
    raise(signal);  // the handler was installed with SA_RESETHAND
}

void installCleanupHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) {
        struct sigaction previous {};
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// Keeps the cleanup signals out while the pending name changes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string systemError() { return std::strerror(errno); }

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// rename() that never replaces: the kernel's no-replace rename, or where the
// file system lacks it, a hard link (which fails on an existing name).
int renameWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    abandon();
    return false;
}

bool OutputFile::create(const std::string& target, bool replace) {
    target_ = target;
    replace_ = replace;
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fail(quoted(target) + " is a directory");
        if (!replace) return fail(quoted(target) + " exists; add --force to replace it");
    }

    // Hidden, unique, and short enough for any file system's name limit.
    std::string pattern = directoryOf(target) + "/." + baseNameOf(target).substr(0, 200) + ".XXXXXX.part";
    if (pattern.size() >= sizeof pendingTemporary) return fail(quoted(target) + ": the path is too long");
    installCleanupHandlers();
    SignalsHeld held;
    std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
    fd_ = mkostemps(pendingTemporary, 5, O_CLOEXEC);
    if (fd_ < 0) {
        const std::string reason = systemError();
        return fail("cannot create a file in " + quoted(directoryOf(target)) + ": " + reason);
    }
    temporary_ = pendingTemporary;
    havePendingTemporary = 1;
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) return fail("no file to save");
    if (fchmod(fd_, creationMode()) != 0 || fsync(fd_) != 0) return fail("saving " + quoted(target_) + " failed: " + systemError());
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail("saving " + quoted(target_) + " failed: " + systemError());

    SignalsHeld held;
    const int renamed = replace_ ? rename(temporary_.c_str(), target_.c_str())
                                 : renameWithoutReplacing(temporary_.c_str(), target_.c_str());
    if (renamed != 0) {
        const std::string reason = errno == EEXIST ? "it appeared meanwhile; add --force to replace it" : systemError();
        return fail("cannot save " + quoted(target_) + ": " + reason);
    }
    havePendingTemporary = 0;
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (temporary_.empty()) return;
    SignalsHeld held;
    unlink(temporary_.c_str());
    temporary_.clear();
    havePendingTemporary = 0;
}
