/*
 * Keeps a person's programs as text files in one folder, each under its name plus .sbg. find(),
 * save() and remove() first pass the name through nameProblem(), and list() skips files whose
 * names fail it, so a name cannot lead out of the folder. Reading goes through one bounded read,
 * and a file it cannot take counts as not there. save() fills a temporary file beside the target
 * and renames it into place, so a reader meets the old text or the new. Nothing is cached: each
 * call goes to the disk again.
 */
#include "program/UserPrograms.h"
#include "program/DataFolder.h"

#include "program/ProgramParser.h"
#include "program/SequenceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace program {

namespace {

constexpr std::string_view kExtension = ".sbg";
// No newline, as firstDescription() has already split on it; \r is needed for files with CRLF line
// ends.
constexpr std::string_view kSpaces = " \t\r\v\f";

// Reads errno, so it must come before any other call that could change it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A regular file's text within the reader's bound; nothing for anything else
// (a FIFO would block the open, a device never end).
std::optional<std::string> boundedText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    // fstat() asks about the file already open, so the one checked is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > static_cast<off_t>(kMaxFileBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    // As large as the file says, so a listing of small files stays small;
    // one that grows while it is read is still cut at the bound.
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[16 * 1024];
    bool failed = false;
    // May run past the bound by up to one chunk, so that a file of exactly kMaxFileBytes passes
    // and a longer one is told apart below.
    while (text.size() <= kMaxFileBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any byte arrives; that is no failure.
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed || text.size() > kMaxFileBytes) return std::nullopt;
    return text;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// The first "##" line that says anything, as the reader keeps it.
std::string firstDescription(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // min() covers a last line without a newline, where end + 1 would pass the end of the
        // text.
        text.remove_prefix(std::min(end + 1, text.size()));
        // The first # on the line decides: # a ## b is passed over, while other text before ##
        // does no harm.
        const std::size_t hash = line.find('#');
        if (hash == std::string_view::npos || line.substr(hash, 2) != "##") continue;
        const std::string_view said = trimmed(line.substr(hash + 2));
        if (!said.empty()) return std::string(said.substr(0, detail::kMaxDescriptionBytes - 1));
    }
    return {};
}

std::optional<UserProgram> readProgram(const std::string& folder, std::string_view name) {
    UserProgram found{std::string(name), folder + "/" + std::string(name) + std::string(kExtension), {}};
    const std::optional<std::string> text = boundedText(found.path);
    if (!text) return std::nullopt;
    found.description = firstDescription(*text);
    return found;
}

// Made with the folders above it, private to the person as the XDG rules ask.
bool makeFolder(const std::string& folder, std::string& error) {
    // Starts past a leading slash, so /a/b makes /a, then /a/b. In the last round slash is npos
    // and substr() takes the whole path.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = systemError("cannot make " + part);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// Beside the file it becomes, hidden and without the extension, so no list
// shows it while it fills; made with the person's umask as any file is.
int createTemporary(const std::string& folder, std::string_view name, std::string& path) {
    // Process id and serial keep saves in other processes and threads apart. O_EXCL refuses a name
    // still taken, say by a leftover file, and the next serial is tried.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/." + std::string(name) + "." + std::to_string(::getpid()) + "-" +
               std::to_string(serial.fetch_add(1)) + ".part";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string userProgramsFolder() { return detail::dataFolder("programs"); }

// Returns why a name is refused, or an empty string when it will do. The empty test comes first
// because front() needs a character.
std::string nameProblem(std::string_view name) {
    if (name.empty()) return "a program's name cannot be empty";
    if (name.front() == '.') return "a program's name cannot start with '.'";
    if (name.find('/') != std::string_view::npos) return "a program's name cannot hold '/'";
    // Without the cast, bytes above 0x7f, as in UTF-8 names, could compare as negative and be
    // taken for control characters.
    if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "a program's name cannot hold control characters";
    if (name.size() > kMaxProgramNameBytes)
        return "a program's name is at most " + std::to_string(kMaxProgramNameBytes) + " bytes";
    return {};
}

UserPrograms::UserPrograms(std::string folder) : folder_(std::move(folder)) {}

std::string UserPrograms::pathOf(std::string_view name) const {
    return folder_ + "/" + std::string(name) + std::string(kExtension);
}

std::vector<UserProgram> UserPrograms::list() const {
    std::vector<UserProgram> found;
    if (folder_.empty()) return found;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file = entry->d_name;
        if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) continue;
        const std::string_view name = file.substr(0, file.size() - kExtension.size());
        if (!nameProblem(name).empty()) continue;
        // Folders and oversized files ending in .sbg drop out here. name points into entry, which
        // the next readdir() may overwrite; readProgram() makes its own copy.
        if (std::optional<UserProgram> program = readProgram(folder_, name)) found.push_back(std::move(*program));
    }
    ::closedir(dir);
    // readdir() promises no order; this one goes by bytes, so capitals come before small letters.
    std::ranges::sort(found, {}, &UserProgram::name);
    return found;
}

std::optional<UserProgram> UserPrograms::find(std::string_view name) const {
    if (folder_.empty() || !nameProblem(name).empty()) return std::nullopt;
    return readProgram(folder_, name);
}

bool UserPrograms::save(std::string_view name, std::string_view text, std::string& error) const {
    // The assignment also clears an old error when the name is good.
    if (error = nameProblem(name); !error.empty()) return false;
    if (folder_.empty()) {
        error = "no folder for programs: neither XDG_DATA_HOME nor HOME is an absolute path";
        return false;
    }
    // The same bound as in boundedText(), so a saved program is not too large to be read back.
    if (text.size() > kMaxFileBytes) {
        error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB; no program is that long";
        return false;
    }
    if (!makeFolder(folder_, error)) return false;
    std::string temporary;
    const int fd = createTemporary(folder_, name, temporary);
    if (fd < 0) {
        error = systemError("cannot write in " + folder_);
        return false;
    }
    // fsync() comes before the rename, or a crash could leave the name on a file whose text had
    // not reached the disk.
    bool saved = detail::writeAll(fd, text) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failed write.
    saved = ::close(fd) == 0 && saved;
    saved = saved && ::rename(temporary.c_str(), pathOf(name).c_str()) == 0;
    if (!saved) {
        // The message is made before unlink(), which may change errno.
        error = systemError("cannot save " + pathOf(name));
        ::unlink(temporary.c_str());
    }
    return saved;
}

bool UserPrograms::remove(std::string_view name, std::string& error) const {
    if (error = nameProblem(name); !error.empty()) return false;
    // A program that is not there is an error too, as unlink() then fails.
    if (folder_.empty() || ::unlink(pathOf(name).c_str()) != 0) {
        error = folder_.empty() ? "no folder for programs" : systemError("cannot remove " + pathOf(name));
        return false;
    }
    return true;
}

}  // namespace program
