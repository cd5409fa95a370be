/*
 * Finds the per-user data path from the environment and writes bytes to a descriptor until none
 * are left; neither function creates a folder.
 */
#include "program/DataFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace program::detail {

std::string dataFolder(std::string_view leaf) {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/binaural-beats/" + std::string(leaf);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure too, as retrying it could loop forever;
        // earlier bytes stay written.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace program::detail
