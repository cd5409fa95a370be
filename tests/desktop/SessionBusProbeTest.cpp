// The probe that keeps a silent bus from holding the window's start: the
// address forms libdbus takes lead to a live bus, and a bus that is missing
// or stopped is found not to answer, and then set aside from the environment.

#include "tests/desktop/PrivateSessionBus.h"
#include "tests/support/RowName.h"
#include "app/desktop/SessionBusProbe.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

using testing_support::RowName;

namespace {

// The socket's path in a daemon's printed address "unix:path=...,guid=...".
std::string pathIn(const std::string& address) {
    const std::string start = "unix:path=";
    const std::size_t end = address.find(',');
    return address.substr(start.size(), end == std::string::npos ? std::string::npos : end - start.size());
}

std::string everyByteEscaped(const std::string& text) {
    std::string escaped;
    char code[4];
    for (unsigned char c : text) {
        std::snprintf(code, sizeof code, "%%%02x", c);
        escaped += code;
    }
    return escaped;
}

struct AddressForm {
    const char* name;
    std::string (*form)(const std::string& printed);  // the address asked, from the daemon's
    bool stopped;                                      // the daemon is stopped first
    bool answers;
};

const AddressForm forms[] = {
    {"AsPrinted", [](const std::string& printed) { return printed; }, false, true},
    {"EveryByteEscaped",
     [](const std::string& printed) { return "unix:path=" + everyByteEscaped(pathIn(printed)); }, false, true},
    {"AfterAMissingSocket",
     [](const std::string& printed) { return "unix:path=/nonexistent/binaural/bus;" + printed; }, false, true},
    {"MissingSocket", [](const std::string&) { return std::string("unix:path=/nonexistent/binaural/bus"); }, false,
     false},
    // Not a local socket: not asked, Qt's own connection decides.
    {"OtherKindNotAsked", [](const std::string&) { return std::string("tcp:host=localhost,port=9"); }, false, true},
    {"Stopped", [](const std::string& printed) { return printed; }, true, false},
};

void PrintTo(const AddressForm& row, std::ostream* out) { *out << row.name; }

class SessionBusProbe : public ::testing::TestWithParam<AddressForm> {};

}  // namespace

TEST_P(SessionBusProbe, FindsWhetherTheBusAnswers) {
    testing_support::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    ASSERT_EQ(bus.address().rfind("unix:path=", 0), 0u) << bus.address();
    if (GetParam().stopped) {
        ASSERT_TRUE(bus.signalDaemon(SIGSTOP));
    }
    const std::string address = GetParam().form(bus.address());
    EXPECT_EQ(session_bus::answers(address, session_bus::kGreetingLimit), GetParam().answers) << address;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    EXPECT_EQ(session_bus::forgetIfSilent(), !GetParam().answers);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), GetParam().answers ? address : "disabled:");
    bus.signalDaemon(SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SessionBusProbe, ::testing::ValuesIn(forms), RowName());
