#pragma once
// Whether the session bus answers at all, asked within a bound before Qt
// connects. Qt's connection waits without a limit for a bus that accepts the
// connection and then says nothing (a daemon stopped or stuck), which would
// hold the window's start for good; this asks only for the first line of the
// bus's greeting, then hangs up.

#include <chrono>
#include <optional>
#include <string>

namespace mpris {

// The bus address as libdbus would take it: DBUS_SESSION_BUS_ADDRESS, or the
// per-user socket in XDG_RUNTIME_DIR; none if neither is there.
std::optional<std::string> sessionBusAddress();

// False if no entry of `address` that names a local socket answers the
// greeting within `limit`. Addresses of other kinds are not asked: true.
bool busAnswers(const std::string& address, std::chrono::milliseconds limit);

}  // namespace mpris
