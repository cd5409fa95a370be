#include "cli/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// What the signal handler removes. Written only with the signals blocked.
char pendingTemporary[PATH_MAX];
volatile sig_atomic_t havePendingTemporary = 0;

// Every signal that ends the process by default and can be caught, the
// faults and the real-time signals among them. Only a hidden name needs
// them: an unnamed file goes with the process.
constexpr int kFixedCleanupSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kFixedCleanupSignals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

// Async-signal-safe: unlink the name prepared beforehand, then die of the
// same signal as without us. A fault comes back as the faulting instruction
// runs again; anything else is raised again and arrives once we return.
extern "C" void removeTemporaryAndDie(int signal) {
    if (havePendingTemporary) unlink(pendingTemporary);
    raise(signal);  // the handler was installed with SA_RESETHAND
}

// A stack overflow's SIGSEGV finds no stack to run the handler on but this.
void ensureAlternateStack() {
    static char stack[64 * 1024];
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // someone has one
    stack_t ours {};
    ours.ss_sp = stack;
    ours.ss_size = sizeof stack;
    sigaltstack(&ours, nullptr);
}

void installCleanupHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ensureAlternateStack();
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    const sigset_t signals = cleanupSignals();
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&signals, s) != 1) continue;
        struct sigaction previous {};
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// Keeps the cleanup signals out while a hidden name comes or goes; they
// arrive once it is settled. (A fault meanwhile still ends the process.)
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanupSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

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

std::string systemError() { return reasonInWords(errno); }

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A replaced file keeps its permission bits; anything else gets the umask's.
mode_t modeFor(const std::string& target, bool replace) {
    struct stat existing {};
    if (replace && lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 0777;
    return creationMode();
}

// Why the file system could never hold this name, or empty. Found before
// anything is rendered, so a long render is not thrown away at the end.
std::string nameTooLong(const std::string& target) {
    if (target.size() >= PATH_MAX)
        return "the path is " + std::to_string(target.size()) + " bytes long; the system takes at most " +
               std::to_string(PATH_MAX - 1);
    long limit = pathconf(directoryOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const std::size_t length = baseNameOf(target).size();
    if (length > static_cast<std::size_t>(limit))
        return "the file name is " + std::to_string(length) + " bytes long; its folder's file system takes at most " +
               std::to_string(limit);
    return {};
}

// Hidden and short enough for any file system's name limit; `unique` varies it.
std::string hiddenNameFor(const std::string& target, const std::string& unique) {
    return directoryOf(target) + "/." + baseNameOf(target).substr(0, 200) + "." + unique + ".part";
}

// Six letters or digits, different on every call.
std::string uniqueSuffix() {
    static std::uint64_t state = 0;
    if (state == 0) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        state = ((std::uint64_t(now.tv_nsec) << 20) ^ std::uint64_t(now.tv_sec) ^ (std::uint64_t(getpid()) << 40)) | 1;
    }
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (std::uint64_t bits = state >> 16; suffix.size() < 6; bits /= 62) suffix += kAlphabet[bits % 62];
    return suffix;
}

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file a name, never replacing one: through /proc, which
// any user may, or where /proc is missing through the descriptor itself.
int linkUnnamedFile(int fd, const char* name) {
    if (linkat(AT_FDCWD, procPathOf(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    const int reason = errno;
    if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
    errno = reason;
    return -1;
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

// Why --force may not replace what is at the target, or empty. Only a
// regular file is replaced: a link would be replaced itself rather than the
// file it names, and a device, FIFO or socket is no sound file to lose.
std::string notReplaceable(const std::string& target, mode_t type) {
    if (S_ISREG(type)) return {};
    if (S_ISDIR(type)) return quoted(target) + " is a directory";
    const char* what = S_ISLNK(type)    ? "a symbolic link; give the file it names"
                       : S_ISFIFO(type) ? "a FIFO"
                       : S_ISSOCK(type) ? "a socket"
                                        : "a device";
    return quoted(target) + " is " + what + "; --force replaces only a regular file";
}

std::string savingFailed(const std::string& target, int error) {
    return "cannot save " + quoted(target) + ": " +
           (error == EEXIST ? "it appeared meanwhile; add --force to replace it" : reasonInWords(error));
}

}  // namespace

std::string reasonInWords(int error) {
    if (error == ENOSPC) return "the disk is full";
    if (error == EDQUOT) return "the disk quota is used up";
    return std::strerror(error);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    abandon();
    return false;
}

bool OutputFile::create(const std::string& target, bool replace, Staging staging) {
    target_ = target;
    replace_ = replace;
    if (const std::string why = nameTooLong(target); !why.empty())
        return fail("cannot write " + quoted(target) + ": " + why);
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fail(quoted(target) + " is a directory");
        if (!replace) return fail(quoted(target) + " exists; add --force to replace it");
        if (const std::string why = notReplaceable(target, existing.st_mode); !why.empty()) return fail(why);
    } else if (errno == ENAMETOOLONG) {
        return fail("cannot write " + quoted(target) + ": a name in the path is longer than its file system takes");
    }
    const std::string directory = directoryOf(target);
    return staging == Staging::hiddenName ? createHidden(directory) : createUnnamed(directory);
}

bool OutputFile::createUnnamed(const std::string& directory) {
    fd_ = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // The file system (or an old kernel, which says EISDIR) cannot make unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return createHidden(directory);
        const std::string reason = systemError();
        return fail("cannot create a file in " + quoted(directory) + ": " + reason);
    }
    // Without /proc the file could only be named with a privilege we may
    // lack; find that out now rather than after the render.
    struct stat link {};
    if (lstat(procPathOf(fd_).c_str(), &link) != 0) {
        close(fd_);
        fd_ = -1;
        return createHidden(directory);
    }
    unnamed_ = true;
    return true;
}

bool OutputFile::createHidden(const std::string& directory) {
    std::string pattern = hiddenNameFor(target_, "XXXXXX");
    if (pattern.size() >= sizeof pendingTemporary) return fail(quoted(target_) + ": the path is too long");
    installCleanupHandlers();
    SignalsHeld held;
    std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
    fd_ = mkostemps(pendingTemporary, 5, O_CLOEXEC);
    if (fd_ < 0) {
        const std::string reason = systemError();
        return fail("cannot create a file in " + quoted(directory) + ": " + reason);
    }
    temporary_ = pendingTemporary;
    havePendingTemporary = 1;
    unnamed_ = false;
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) return fail("no file to save");
    // Whatever took the target's place during the render is looked at again.
    struct stat existing {};
    if (replace_ && lstat(target_.c_str(), &existing) == 0)
        if (const std::string why = notReplaceable(target_, existing.st_mode); !why.empty()) return fail(why);
    if (fchmod(fd_, modeFor(target_, replace_)) != 0 || fsync(fd_) != 0)
        return fail("saving " + quoted(target_) + " failed: " + systemError());
    if (unnamed_) return linkUnnamed();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail("saving " + quoted(target_) + " failed: " + systemError());
    return renameHidden();
}

// Without replace the link goes straight to the target name. A link cannot
// replace, so with replace it goes to a hidden name first and is renamed
// over the target; the signals wait meanwhile, and only SIGKILL in those few
// microseconds could leave the hidden name behind.
bool OutputFile::linkUnnamed() {
    if (!replace_) {
        if (linkUnnamedFile(fd_, target_.c_str()) != 0) return fail(savingFailed(target_, errno));
    } else {
        SignalsHeld held;
        std::string hidden;
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            hidden = hiddenNameFor(target_, uniqueSuffix());
            linked = linkUnnamedFile(fd_, hidden.c_str());
            if (linked != 0 && errno != EEXIST) break;
        }
        if (linked != 0) return fail(savingFailed(target_, errno));
        temporary_ = hidden;
        if (rename(hidden.c_str(), target_.c_str()) != 0) return fail(savingFailed(target_, errno));
        temporary_.clear();
    }
    // Everything is on disk (fsync above); closing cannot lose any of it.
    close(fd_);
    fd_ = -1;
    return true;
}

bool OutputFile::renameHidden() {
    SignalsHeld held;
    const int renamed = replace_ ? rename(temporary_.c_str(), target_.c_str())
                                 : renameWithoutReplacing(temporary_.c_str(), target_.c_str());
    if (renamed != 0) return fail(savingFailed(target_, errno));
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
