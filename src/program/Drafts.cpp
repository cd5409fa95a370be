// Drafts on disk: one file each, "<id>.draft", a short header (the format's
// name, where the text came from, when it was saved) and then the text
// byte for byte. Written to a temporary name and renamed, so a draft is
// either the old one or the new one, never half of either.

#include "program/Drafts.h"
#include "program/DataFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace program {

namespace {

// The line break is part of the comparison, so a first line that merely starts with these words
// does not match.
constexpr std::string_view kMagic = "binaural-beats draft 1\n";
constexpr std::string_view kSuffix = ".draft";
constexpr std::size_t kLongestId = 100;

// With '/' and '.' excluded, an id is always a single file name inside the folder and cannot look
// like the temporary files that save makes.
bool validId(std::string_view id) {
    if (id.empty() || id.size() > kLongestId) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Reads errno, so it must be called before any other system call can overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The header, then the text: "origin <origin>\nsaved <seconds>\n\n<text>".
std::optional<Draft> parsed(std::string_view id, std::string_view bytes) {
    // The header ends at the first blank line and everything after it is the text, blank lines
    // included. Header lines with other keys are skipped, and a file that ends before the blank
    // line is not a draft.
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    Draft draft;
    draft.id = id;
    for (;;) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (line.empty()) break;
        if (line.substr(0, 7) == "origin ") draft.origin = line.substr(7);
        else if (line.substr(0, 6) == "saved ") draft.savedSeconds = std::strtoll(std::string(line.substr(6)).c_str(), nullptr, 10);
    }
    draft.text = bytes;
    return draft;
}

}  // namespace

std::string defaultDraftFolder() { return detail::dataFolder("drafts"); }

DraftStore::DraftStore(std::string folder) : folder_(std::move(folder)) {}

// Joins the time in microseconds, the process id and a counter, which separates two ids made in
// the same microsecond. Digits and '-' alone keep the result within what validId accepts.
std::string DraftStore::newId() {
    static std::atomic<unsigned> counter{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return std::to_string(micros) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Checks first, then writes the temporary file, flushes it and renames it. Until the rename
// succeeds, an earlier draft with this id stays untouched.
std::string DraftStore::save(const Draft& draft) const {
    if (!validId(draft.id)) return "a draft's id is letters, digits, '-' and '_'";
    // A line break here would be read back as the end of the origin line, and two in a row would
    // end the header early and push the rest into the text.
    if (draft.origin.find('\n') != std::string::npos) return "a draft's origin is one line";
    if (folder_.empty()) return "no folder for drafts: neither XDG_DATA_HOME nor HOME is an absolute path";
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return "cannot make " + folder_ + ": " + error.message();
    const std::string path = folder_ + "/" + draft.id + std::string(kSuffix);
    // It lies in the same folder so that the rename stays within one file system. The name does
    // not end in ".draft", so list passes over a leftover one, and the process id keeps two
    // processes from writing to the same file.
    const std::string temporary = folder_ + "/." + draft.id + ".tmp-" + std::to_string(::getpid());
    // Mode 0600 lets only the owner read or write the draft, and O_TRUNC clears what an
    // interrupted save may have left under this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return systemError("cannot write " + temporary);
    // Zero stands for "not set" and is replaced by the current time; any other value is kept, so a
    // draft can be saved again with its old date.
    const std::int64_t saved = draft.savedSeconds ? draft.savedSeconds : now();
    std::string header(kMagic);
    header += "origin " + draft.origin + "\nsaved " + std::to_string(saved) + "\n\n";
    // The data is flushed before the rename; otherwise a crash could leave the final name pointing
    // at a file whose contents never reached the disk.
    const bool written = detail::writeAll(fd, header) && detail::writeAll(fd, draft.text) && ::fsync(fd) == 0;
    // The message is made before close, which may change errno.
    const std::string writeError = written ? "" : systemError("cannot write " + temporary);
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Composed before unlink for the same reason: unlink could replace the rename's errno.
        const std::string message = written ? systemError("cannot rename to " + path) : writeError;
        ::unlink(temporary.c_str());
        return message;
    }
    return {};
}

// A folder that does not exist or cannot be opened gives an empty list and not an error, since the
// iterator reports through the error code and starts at its end.
std::vector<Draft> DraftStore::list() const {
    std::vector<Draft> drafts;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        // The size test also rejects a file called just ".draft", whose id would be empty.
        if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
        std::string ignored;
        // Goes through load, so files with an unusable id, an unreadable body or a wrong header
        // drop out here, and their messages are thrown away.
        if (auto draft = load(std::string_view(name).substr(0, name.size() - kSuffix.size()), ignored))
            drafts.push_back(std::move(*draft));
    }
    // Drafts saved in the same second are ordered by id, larger first, so the order does not
    // depend on how the directory is read.
    std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
        return a.savedSeconds != b.savedSeconds ? a.savedSeconds > b.savedSeconds : a.id > b.id;
    });
    return drafts;
}

// error is written only on failure. A rejected id is cut to the longest permitted length before it
// goes into the message.
std::optional<Draft> DraftStore::load(std::string_view id, std::string& error) const {
    if (!validId(id) || folder_.empty()) {
        error = "no draft " + std::string(id.substr(0, kLongestId));
        return std::nullopt;
    }
    const std::string path = folder_ + "/" + std::string(id) + std::string(kSuffix);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = systemError("cannot read " + path);
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    auto draft = parsed(id, bytes.str());
    if (!draft) error = path + " is not a draft";
    return draft;
}

// A file already gone counts as success, so discarding twice is harmless; an id that could never
// name a draft is still reported.
std::string DraftStore::discard(std::string_view id) const {
    if (!validId(id) || folder_.empty()) return "no draft " + std::string(id.substr(0, kLongestId));
    const std::string path = folder_ + "/" + std::string(id) + std::string(kSuffix);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return systemError("cannot remove " + path);
    return {};
}

}  // namespace program
