#include "app/desktop/SessionBusProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace session_bus {

namespace {

using Clock = std::chrono::steady_clock;

struct LocalSocket {
    std::string name;
    bool abstract = false;  // in the abstract namespace, not the file system
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

// Address values escape bytes as %XX.
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out += char(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// "unix:path=..." or "unix:abstract=..."; none for any other kind of entry.
std::optional<LocalSocket> localSocketOf(const std::string& entry) {
    if (entry.rfind("unix:", 0) != 0) return std::nullopt;
    for (const std::string& pair : split(entry.substr(5), ',')) {
        if (pair.rfind("path=", 0) == 0) return LocalSocket{unescaped(pair.substr(5)), false};
        if (pair.rfind("abstract=", 0) == 0) return LocalSocket{unescaped(pair.substr(9)), true};
    }
    return std::nullopt;
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd one{fd, events, 0};
        const int got = poll(&one, 1, millisecondsLeft(deadline));
        if (got > 0) return true;
        if (got == 0 || errno != EINTR) return false;
    }
}

// A local socket connects at once or not at all: one whose queue is full
// belongs to a bus that takes no one in, which counts as no answer.
bool connected(int fd, const LocalSocket& socketName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = socketName.abstract ? 1 : 0;  // an abstract name starts with a NUL
    if (socketName.name.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, socketName.name.data(), socketName.name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + socketName.name.size());
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// The client's opening: one NUL byte, then an EXTERNAL authentication by
// user id, which every bus answers with a line (OK or REJECTED).
std::string greeting() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string uid = std::to_string(getuid()), text(1, '\0');
    text += "AUTH EXTERNAL ";
    for (unsigned char c : uid) text += {hex[c >> 4], hex[c & 15]};
    return text + "\r\n";
}

bool answersGreeting(int fd, Clock::time_point deadline) {
    const std::string hello = greeting();
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != ssize_t(hello.size())) return false;
    char reply[64];
    while (ready(fd, POLLIN, deadline)) {
        const ssize_t got = recv(fd, reply, sizeof reply, 0);
        if (got > 0) return true;
        if (got == 0 || errno != EINTR) return false;
    }
    return false;
}

bool socketAnswers(const LocalSocket& socketName, Clock::time_point deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = connected(fd, socketName) && answersGreeting(fd, deadline);
    close(fd);
    return answered;
}

}  // namespace

std::optional<std::string> address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (!runtime || !*runtime) return std::nullopt;
    const std::string path = std::string(runtime) + "/bus";
    if (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    return "unix:path=" + path;
}

bool answers(const std::string& address, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool anyLocal = false;
    for (const std::string& entry : split(address, ';')) {
        const std::optional<LocalSocket> local = localSocketOf(entry);
        if (!local) continue;
        anyLocal = true;
        if (socketAnswers(*local, deadline)) return true;
    }
    return !anyLocal;
}

bool forgetIfSilent(std::chrono::milliseconds limit) {
    const std::optional<std::string> named = address();
    if (!named || answers(*named, limit)) return false;
    // An address of no known kind: libdbus refuses it at once, printing
    // nothing, and starts no bus of its own in its place.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return true;
}

}  // namespace session_bus
