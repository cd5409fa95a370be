#pragma once
// Whether the session bus answers at all, asked within a bound before Qt
// connects. Qt's connection waits without a limit for a bus that accepts the
// connection and then says nothing (a daemon stopped or stuck), and Qt's own
// parts connect too (the accessibility bridge, as the first widget is made),
// which would hold the window's start for good. This asks only for the first
// line of the bus's greeting, then hangs up.

#include <chrono>
#include <optional>
#include <string>

namespace session_bus {

// A bus answers its greeting at once; one that has not within this is taken
// for none.
inline constexpr std::chrono::milliseconds kGreetingLimit{500};

// The bus address as libdbus would take it: DBUS_SESSION_BUS_ADDRESS, or the
// per-user socket in XDG_RUNTIME_DIR; none if neither is there.
std::optional<std::string> address();

// False if no entry of `address` that names a local socket answers the
// greeting within `limit`. Addresses of other kinds are not asked: true.
bool answers(const std::string& address, std::chrono::milliseconds limit);

// When there is a bus address and the bus does not answer, the environment
// is made to name none, so that nothing in the process waits on that bus and
// every connection to it fails at once; true when it did. Call it first in
// main: it sets the environment, which no other thread may be reading.
bool forgetIfSilent(std::chrono::milliseconds limit = kGreetingLimit);

}  // namespace session_bus
