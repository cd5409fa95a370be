#pragma once
// A session bus of the test's own: a dbus-daemon listening in a fresh
// directory, which DBUS_SESSION_BUS_ADDRESS then names for the test process
// and every child it starts. Nothing reaches the desktop's own bus. The
// daemon is ended by its process id and its directory removed.

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>

namespace testing_support {

class PrivateSessionBus {
public:
    PrivateSessionBus();  // returns once the daemon accepts connections, or has failed
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ready() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    const std::string& problem() const { return problem_; }  // why it is not ready
    // Sends the daemon a signal: SIGSTOP and SIGCONT to hold and free it,
    // SIGTERM to end it. False if it has already ended.
    bool signalDaemon(int number) { return daemon_ && daemon_->signal(number); }

private:
    bool makeDirectory();
    void startDaemon();

    std::string directory_;
    std::string address_;
    std::string problem_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace testing_support
